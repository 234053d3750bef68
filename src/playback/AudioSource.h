#pragma once

#include <cstdint>
#include <vector>

namespace jk::playback {

// Every stage of the audio chain passes 16-bit stereo frames at 44100 Hz, interleaved L, R.
inline constexpr int kSampleRate = 44100;
inline constexpr int kChannels = 2;
// Volume factor that leaves samples unchanged (volumes run 0..65535 around it).
inline constexpr int kUnityVolume = 16384;

// A stage the next one pulls audio from. Stages own no thread: the output's audio thread (or a
// test rendering offline) calls Read, and every stage pulls from the one before it.
class AudioSource {
public:
    virtual ~AudioSource() = default;
    // Writes up to `frames` frames (2 * frames samples) to `out` and returns how many it wrote.
    // Fewer than asked means the source ran out for now (a closed port, the end of a file);
    // 0 when it has nothing at all. Never blocks on the user-interface thread and never throws.
    virtual int Read(std::int16_t* out, int frames) = 0;
};

// Pulls `frames` frames from `source` into a buffer (offline rendering for tests and benchmarks);
// stops early when the source gives nothing. `block` is the size of each pull in frames.
std::vector<std::int16_t> RenderFrames(AudioSource& source, int frames, int block = 1024);

} // namespace jk::playback
