#include "playback/Equaliser.h"

#include "ToneSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace jk::playback {
namespace {

using test::LeftRms;
using test::MaxStep;
using test::ToneSource;

std::vector<std::int16_t> RenderAll(AudioSource& source, int block) {
    return RenderFrames(source, 10 * kSampleRate, block);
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
        // A flat curve does not filter at all.
        EXPECT_EQ(worst, 0) << "block " << block;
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
    // Off and on with the switch, or from the curve to a flat one and back.
    for (const bool by_curve : {false, true}) {
        SCOPED_TRACE(by_curve ? "flat curve" : "switch");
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
                if (by_curve) {
                    eq.SetBandGain(5, on ? 8 : 0);
                } else {
                    eq.SetEnabled(on);
                }
            }
        }
        ASSERT_EQ(static_cast<int>(out.size() / 2), total);
        // A 1400 Hz tone at +8 dB moves at most about 5000 per sample; a click would jump
        // further.
        EXPECT_LT(MaxStep(out, 0, total), 6500);
        // Long after the last switch-off the output is the input itself again.
        ToneSource reference({1400}, 8000, total);
        const auto plain = RenderAll(reference, 4096);
        const int last_off = 35000; // switched off at 7000, 21000, 35000
        for (int i = last_off + 2000; i < last_off + 6000; ++i) {
            ASSERT_EQ(out[2 * i], plain[2 * i]) << "frame " << i;
        }
    }
}

TEST(EqualiserTest, RequestClearDropsHeldFrames) {
    ToneSource ramp({}, 0, 20000);
    Equaliser eq(&ramp);
    // A flat curve does not filter and so holds nothing; a lift of the top band this slight
    // filters and still gives a ramp (which has almost nothing up there) back within 1.
    eq.SetBandGain(9, 0.01);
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
