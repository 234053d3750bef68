#pragma once

#include "playback/AudioSource.h"

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace jk::playback {

// The two-port wave mixer (`WavMixer`): sums what ports 0 and 1 pull from their inputs, scales
// the sum by its output volume (16384 = unity, 0 .. 65535; rounded to nearest, halves away from
// zero) and clips it to 16 bits. Read always fills the whole request, with silence where no port
// plays, so the output never starves.
//
// A port is active when it has an input, is not held and its input has not ended. Ports start
// held. Hold stops a port taking data; the mixer keeps no audio of its own between reads, so a
// held port has nothing left over when it is released. Release makes the port active again,
// also after its input ended (a new file has been loaded). When an active port's input gives
// fewer frames than asked, the input has ended: the port closes (it contributes silence and is
// no longer active) and the port-closed handler is called once for it. A Hold or Release made
// while a Read was pulling the port wins over what that Read found, so a port released for a
// new file is never closed by the end of the file it played before.
//
// Threads: the user-interface thread sets inputs, holds and releases; the audio thread calls
// Read. The lock is held only to copy and update port states, never while pulling inputs.
// Inputs are not owned and must stay alive while reads can reach them.
class WaveMixer : public AudioSource {
public:
    static constexpr int kPorts = 2;
    static constexpr int kMaxVolume = 65535;

    // Receives the number of a port whose input ended. Called on the audio thread, outside the
    // mixer's lock, once per end; it may call Hold, Release or IsActive but should only hand
    // the news over to the user-interface thread.
    using PortClosedHandler = std::function<void(int port)>;

    WaveMixer();

    // Null = no input (the port is inactive). Ports outside 0 .. kPorts - 1 are ignored.
    void SetInput(int port, AudioSource* input);
    AudioSource* Input(int port) const;

    void Hold(int port);
    void Release(int port);
    bool IsHeld(int port) const;

    // Lines the held `port` up to take over from `leader` without a gap: when the leader's input
    // ends inside a Read, the rest of that Read comes from `port`, which from then on plays as a
    // released port (the leader closes and is reported as usual). Until then `port` stays held
    // and inactive. A leader of -1 (or any invalid one, or the port itself) cancels; so does a
    // Hold, Release or new input on `port`.
    void SetFollower(int port, int leader);
    // The port `port` follows, or -1.
    int Leader(int port) const;
    // Has an input, is not held and its input has not ended.
    bool IsActive(int port) const;

    void SetPortClosedHandler(PortClosedHandler handler);

    // Output level, 16384 = unity; clamped to 0 .. kMaxVolume.
    void SetVolume(int volume);
    int Volume() const;

    // Always `frames` frames (0 only for a null buffer or frames <= 0).
    int Read(std::int16_t* out, int frames) override;

private:
    struct Port {
        AudioSource* input = nullptr;
        bool held = true;
        bool closed = false;
        int leader = -1; // the port this one takes over from, or -1
        // Counts SetInput, Hold, Release and SetFollower calls.
        std::uint64_t generation = 0;
    };

    static bool Valid(int port) { return port >= 0 && port < kPorts; }

    mutable std::mutex mutex_;
    std::array<Port, kPorts> ports_;
    PortClosedHandler closed_handler_;
    int volume_ = kUnityVolume;
    // Audio thread only.
    std::array<std::vector<std::int16_t>, kPorts> buffers_;
    std::vector<std::int32_t> sum_;
};

} // namespace jk::playback
