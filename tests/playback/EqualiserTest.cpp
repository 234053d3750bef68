#include "playback/Equaliser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace jk::playback {
namespace {

// A finite stereo source: a sum of sines (same on both channels, the right one at half level so
// that a channel mix-up shows), or, with no tones, frame numbers as samples.
class ToneSource : public AudioSource {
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

    int Position() const { return position_; }

private:
    double Value(int frame) const {
        if (tones_.empty()) {
            return frame % 30000;
        }
        double v = 0;
        for (double f : tones_) {
            v += amplitude_ * std::sin(2 * M_PI * f * frame / kSampleRate);
        }
        return v;
    }

    std::vector<double> tones_;
    double amplitude_;
    int total_;
    int position_ = 0;
};

std::vector<std::int16_t> RenderAll(AudioSource& source, int block) {
    return RenderFrames(source, 10 * kSampleRate, block);
}

// Root mean square of the left channel over frames [from, to).
double LeftRms(const std::vector<std::int16_t>& s, int from, int to) {
    double sum = 0;
    for (int i = from; i < to; ++i) {
        sum += double(s[2 * i]) * s[2 * i];
    }
    return std::sqrt(sum / (to - from));
}

int MaxStep(const std::vector<std::int16_t>& s, int from, int to) {
    int step = 0;
    for (int i = from + 1; i < to; ++i) {
        step = std::max(step, std::abs(s[2 * i] - s[2 * (i - 1)]));
    }
    return step;
}

TEST(EqualiserTest, FlatCurveGivesTheInputBackWithoutDelay) {
    for (int block : {1, 300, 512, 4096}) {
        ToneSource reference({440, 3000, 12000}, 9000, 20000);
        const auto expected = RenderAll(reference, 4096);
        ToneSource tone({440, 3000, 12000}, 9000, 20000);
        Equaliser eq(&tone);
        // Full blocks until the first short one, which is the end.
        std::vector<std::int16_t> got;
        std::vector<std::int16_t> buffer(2 * static_cast<std::size_t>(block));
        for (int n = block; n == block;) {
            n = eq.Read(buffer.data(), block);
            got.insert(got.end(), buffer.begin(), buffer.begin() + 2 * n);
        }
        EXPECT_EQ(eq.Read(buffer.data(), block), 0);
        ASSERT_EQ(got.size(), expected.size()) << "block " << block;
        int worst = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            worst = std::max(worst, std::abs(got[i] - expected[i]));
        }
        EXPECT_LE(worst, 1) << "block " << block;
    }
}

TEST(EqualiserTest, SwitchedOffPassesSamplesThroughExactly) {
    ToneSource reference({}, 0, 7000);
    const auto expected = RenderAll(reference, 1000);
    ToneSource ramp({}, 0, 7000);
    Equaliser eq(&ramp);
    eq.SetBandGain(3, 8);
    eq.SetEnabled(false);
    EXPECT_EQ(RenderAll(eq, 333), expected);
}

struct BandCase {
    int band;
    double gain_db;
    double tone_hz;
    double expected_db;
};

TEST(EqualiserTest, BandGainChangesToneLevel) {
    const BandCase cases[] = {
        {5, 8, 1400, 8},    // tone inside the 1000-1800 Hz band
        {5, 8, 4500, 0},    // tone in another band is left alone
        {5, 8, 600, 0},     // ... also below the band
        {7, -8, 4500, -8},  // cuts work as boosts do
        {9, 6, 15000, 6},   // the top band runs to the Nyquist frequency
        {5, 8, 1000, 4.92}, // at an edge: the mean of the linear gains 2.51 and 1
    };
    for (const auto& c : cases) {
        ToneSource reference({c.tone_hz}, 4000, 22050);
        const auto plain = RenderAll(reference, 1024);
        ToneSource tone({c.tone_hz}, 4000, 22050);
        Equaliser eq(&tone);
        eq.SetBandGain(c.band, c.gain_db);
        const auto got = RenderAll(eq, 1024);
        ASSERT_EQ(got.size(), plain.size());
        const double db = 20 * std::log10(LeftRms(got, 2048, 20000) / LeftRms(plain, 2048, 20000));
        EXPECT_NEAR(db, c.expected_db, 0.5)
            << "band " << c.band << " gain " << c.gain_db << " tone " << c.tone_hz;
    }
}

TEST(EqualiserTest, GainsAreClampedAndBadBandsIgnored) {
    Equaliser eq;
    eq.SetBandGain(0, 100);
    eq.SetBandGain(1, -100);
    eq.SetBandGain(10, 5);
    eq.SetBandGain(-1, 5);
    EXPECT_EQ(eq.BandGain(0), Equaliser::kMaxGainDb);
    EXPECT_EQ(eq.BandGain(1), Equaliser::kMinGainDb);
    EXPECT_EQ(eq.BandGain(10), 0);
    eq.SetGains({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    EXPECT_EQ(eq.BandGain(9), 10);
    std::int16_t buffer[8];
    EXPECT_EQ(eq.Read(buffer, 4), 0); // no input: nothing, no crash
}

TEST(EqualiserTest, SwitchingWhilePlayingKeepsEveryFrameAndDoesNotClick) {
    const int total = 44100;
    ToneSource tone({1400}, 8000, total);
    Equaliser eq(&tone);
    eq.SetBandGain(5, 8);
    std::vector<std::int16_t> out;
    std::vector<std::int16_t> block(2 * 700);
    bool on = true;
    for (;;) {
        const int got = eq.Read(block.data(), 700);
        out.insert(out.end(), block.begin(), block.begin() + 2 * got);
        if (got < 700) {
            break;
        }
        if (out.size() / 2 % 7000 == 0) {
            on = !on;
            eq.SetEnabled(on);
        }
    }
    ASSERT_EQ(static_cast<int>(out.size() / 2), total);
    // A 1400 Hz tone at +8 dB moves at most about 5000 per sample; a click would jump further.
    EXPECT_LT(MaxStep(out, 0, total), 6500);
    // Long after the last switch-off the output is the input itself again.
    ToneSource reference({1400}, 8000, total);
    const auto plain = RenderAll(reference, 4096);
    const int last_off = 35000; // switched off at 7000, 21000, 35000
    for (int i = last_off + 2000; i < last_off + 6000; ++i) {
        ASSERT_EQ(out[2 * i], plain[2 * i]) << "frame " << i;
    }
}

TEST(EqualiserTest, RequestClearDropsHeldFrames) {
    ToneSource ramp({}, 0, 20000);
    Equaliser eq(&ramp);
    std::vector<std::int16_t> block(2 * 1000);
    ASSERT_EQ(eq.Read(block.data(), 1000), 1000);
    EXPECT_GT(eq.HeldFrames(), 0);
    const int next_unread = ramp.Position();
    eq.RequestClear();
    ASSERT_EQ(eq.Read(block.data(), 1000), 1000);
    EXPECT_NEAR(block[0], next_unread, 1);
    EXPECT_NEAR(block[2 * 999], next_unread + 999, 1);
}

} // namespace
} // namespace jk::playback
