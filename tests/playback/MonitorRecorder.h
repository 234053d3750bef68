#pragma once

// Hearing what a sink played: parec records the sink's monitor while the test plays, and the
// recording is measured afterwards. Also the sound files those tests play, made with sox (and
// lame for MP3).

#include "platform/SoundServerSupport.h"
#include "playback/AudioSource.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace jk::test {

// Makes `name` in `folder` with sox from `input` and `effects` ("-n" and "synth ..." for a
// tone); a name ending in ".mp3" is then encoded by lame at `bit_rate` kbit/s. Returns the path.
inline std::string MakeSoundFile(const std::filesystem::path& folder, const std::string& name,
                                 const std::string& input, const std::string& effects,
                                 int bit_rate = 192) {
    const std::string path = folder / name;
    const bool mp3 = name.ends_with(".mp3");
    const std::string wav = mp3 ? path + ".wav" : path;
    EXPECT_TRUE(RunQuiet("sox -D " + input + " " + Quote(wav) + " " + effects) &&
                (!mp3 || RunQuiet("lame --quiet -b " + std::to_string(bit_rate) + " " + Quote(wav) +
                                  " " + Quote(path))))
        << name;
    return path;
}

// The left channel of a raw 16-bit stereo recording.
inline std::vector<std::int16_t> RecordedLeft(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> left;
    left.reserve(bytes.size() / 4);
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        left.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    return left;
}

// Records the monitor of `sink` into `path` (raw 16-bit stereo at 44100 Hz) from construction
// until Stop. The constructor returns once the recorder runs, with the sink woken, so that what
// is played from then on is heard at once.
class MonitorRecorder {
public:
    static constexpr std::uintmax_t kFrameBytes = 4;
    static constexpr std::uintmax_t kFramesPerMs = playback::kSampleRate / 1000;

    MonitorRecorder(const ScratchSink& sink, std::string path)
        : path_(std::move(path)),
          process_({"sh", "-c",
                    "exec parec -d " + sink.Name() +
                        ".monitor --raw --format=s16le --rate=44100 --channels=2 "
                        "--latency-msec=20 > " +
                        Quote(path_)}) {
        EXPECT_TRUE(process_.Started());
        running_ = WaitFor([&sink] { return sink.MonitorRunning(); });
        EXPECT_TRUE(running_) << "parec did not start recording";
        sink.Wake();
        // After the wake the monitor takes a moment to flow again: what played meanwhile would
        // be missing from the start of the recording.
        std::error_code error;
        const auto size = [&] { return std::filesystem::file_size(path_, error); };
        const std::uintmax_t woken = size();
        EXPECT_TRUE(WaitFor([&] { return size() >= woken + 8 * kFrameBytes * kFramesPerMs; }))
            << "the recording does not grow";
    }

    bool Running() const { return running_; }
    // Ends the recording and returns its left channel.
    std::vector<std::int16_t> Stop() {
        process_.Stop(SIGINT);
        return RecordedLeft(path_);
    }

private:
    std::string path_;
    BackgroundProcess process_;
    bool running_ = false;
};

// Amplitude of the component at `hz` in `left` over samples [from, to): the window should hold
// a whole number of its periods (then other tones of whole periods do not leak in).
inline double ToneAmplitude(const std::vector<std::int16_t>& left, std::size_t from, std::size_t to,
                            double hz) {
    double re = 0;
    double im = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double phase =
            2 * std::numbers::pi * hz * static_cast<double>(i - from) / playback::kSampleRate;
        re += left[i] * std::cos(phase);
        im += left[i] * std::sin(phase);
    }
    return 2 * std::hypot(re, im) / static_cast<double>(to - from);
}

// Root mean square of `left` over samples [from, to).
inline double Rms(const std::vector<std::int16_t>& left, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) {
        sum += static_cast<double>(left[i]) * left[i];
    }
    return std::sqrt(sum / static_cast<double>(to - from));
}

// Frequency in Hz of `left` over samples [from, to), from its upward zero crossings
// (interpolated between samples); 0 with fewer than two crossings.
inline double CrossingFrequency(const std::vector<std::int16_t>& left, std::size_t from,
                                std::size_t to) {
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        const double a = left[i - 1];
        const double b = left[i];
        if (a < 0 && b >= 0) {
            last = static_cast<double>(i - 1) + a / (a - b);
            first = first < 0 ? last : first;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * playback::kSampleRate / (last - first) : 0;
}

} // namespace jk::test
