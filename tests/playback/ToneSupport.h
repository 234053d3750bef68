#pragma once

// A tone source and measurements of the left channel, for the tests of stages that change tones.

#include "playback/AudioFileReader.h"
#include "playback/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace jk::test {

// A finite stereo source: a sum of sines (same on both channels, the right one at half level so
// that a channel mix-up shows), or, with no tones, frame numbers as samples (the right channel
// negated).
class ToneSource : public playback::AudioSource {
public:
    ToneSource(std::vector<double> tones_hz, double amplitude, int total_frames)
        : tones_(std::move(tones_hz)), amplitude_(amplitude), total_(total_frames) {}

    int Read(std::int16_t* out, int frames) override {
        const int n = std::clamp(total_ - position_, 0, frames);
        for (int i = 0; i < n; ++i) {
            const double v = Value(position_ + i);
            out[2 * i] = static_cast<std::int16_t>(std::lround(v));
            out[2 * i + 1] = static_cast<std::int16_t>(std::lround(tones_.empty() ? -v : v / 2));
        }
        position_ += n;
        return n;
    }

    // Frames given so far.
    int Position() const { return position_; }

private:
    double Value(int frame) const {
        if (tones_.empty()) {
            return frame % 30000;
        }
        double v = 0;
        for (double f : tones_) {
            v += amplitude_ * std::sin(2 * std::numbers::pi * f * frame / playback::kSampleRate);
        }
        return v;
    }

    std::vector<double> tones_;
    double amplitude_;
    int total_;
    int position_ = 0;
};

// Every frame of the file at `path` as the player's reader plays it, interleaved stereo; empty
// when the file cannot be opened.
inline std::vector<std::int16_t> DecodeFile(const std::string& path) {
    playback::AudioFileReader reader;
    std::vector<std::int16_t> all;
    if (!reader.SetFileName(path)) {
        return all;
    }
    std::vector<std::int16_t> block(2 * 4096);
    int got = 0;
    while ((got = reader.Read(block.data(), 4096)) > 0) {
        all.insert(all.end(), block.begin(), block.begin() + 2 * got);
    }
    return all;
}

// Root mean square of the left channel of interleaved stereo `s` over frames [from, to).
inline double LeftRms(const std::vector<std::int16_t>& s, int from, int to) {
    double sum = 0;
    for (int i = from; i < to; ++i) {
        sum += double(s[2 * i]) * s[2 * i];
    }
    return std::sqrt(sum / (to - from));
}

// The largest step between neighbouring left samples over frames [from, to): a click shows as a
// step larger than the tone itself makes.
inline int MaxStep(const std::vector<std::int16_t>& s, int from, int to) {
    int step = 0;
    for (int i = from + 1; i < to; ++i) {
        step = std::max(step, std::abs(s[2 * i] - s[2 * (i - 1)]));
    }
    return step;
}

// Frequency in Hz of the left channel over frames [from, to), from its upward zero crossings
// (interpolated between samples); 0 with fewer than two crossings.
inline double Frequency(const std::vector<std::int16_t>& s, int from, int to) {
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (int i = from + 1; i < to; ++i) {
        const double a = s[2 * (i - 1)];
        const double b = s[2 * i];
        if (a < 0 && b >= 0) {
            const double at = i - 1 + a / (a - b);
            if (first < 0) {
                first = at;
            }
            last = at;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * playback::kSampleRate / (last - first) : 0;
}

} // namespace jk::test
