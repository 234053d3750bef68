/*
 * Tests PitchShifter, an AudioSource that reads another source and raises or lowers its pitch by
 * the ratio these tests expect of 1 + pitch / 100, giving out as many frames as it took. Tones
 * come from ToneSource and are judged by their frequency, RMS level and largest step between
 * samples; RenderFrames pulls a number of frames in blocks of a given size. A pitch of 0 or a
 * switched-off shifter must pass samples through unchanged, and changing either while playing must
 * keep every frame without a click.
 */
#include "playback/PitchShifter.h"

#include "ToneSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace jk::playback {
namespace {

using test::Frequency;
using test::LeftRms;
using test::MaxStep;
using test::ToneSource;

TEST(PitchShifterTest, RatioFollowsTheSlider) {
    EXPECT_DOUBLE_EQ(PitchShifter::Ratio(0), 1.0);
    EXPECT_DOUBLE_EQ(PitchShifter::Ratio(10), 1.1);
    EXPECT_DOUBLE_EQ(PitchShifter::Ratio(-30), 0.7);
    // 99 is beyond the range, so the ratio is that of the highest pitch, 30.
    EXPECT_DOUBLE_EQ(PitchShifter::Ratio(99), 1.3);
    PitchShifter shifter;
    shifter.SetPitch(-45);
    // SetPitch clamps out-of-range values too, not only Ratio.
    EXPECT_EQ(shifter.Pitch(), PitchShifter::kMinPitch);
}

TEST(PitchShifterTest, ShiftsTheFrequencyAndKeepsTheLength) {
    struct Case {
        int pitch;
        double expected_hz;
    };
    for (const Case c : {Case{10, 1100}, Case{-10, 900}, Case{30, 1300}}) {
        const int total = kSampleRate;
        ToneSource sine({1000}, 10000, total);
        PitchShifter shifter(&sine);
        shifter.SetPitch(c.pitch);
        // Asks for twice the input, so a shifter that padded or lost frames would show in the
        // count.
        const auto out = RenderFrames(shifter, 2 * total, 1024);
        EXPECT_EQ(static_cast<int>(out.size() / 2), total) << "pitch " << c.pitch;
        // Frequency is taken from frame 8000 on, past the shifter's start-up.
        EXPECT_NEAR(Frequency(out, 8000, 36000), c.expected_hz, c.expected_hz * 0.01)
            << "pitch " << c.pitch;
        // The level is kept, and the tail came out too rather than silence.
        EXPECT_NEAR(LeftRms(out, 8000, 36000), 10000 / std::sqrt(2.0), 1000);
        // The last frames must still carry the tone, so what the shifter held back was given out
        // at the end.
        EXPECT_GT(LeftRms(out, total - 3000, total - 500), 3000) << "pitch " << c.pitch;
    }
}

TEST(PitchShifterTest, GivesFullBlocksAndExactlyAsManyFramesAsItTook) {
    // Single frames and two larger sizes, neither of which divides 20000, so the last block is
    // short.
    for (int block : {1, 333, 4096}) {
        ToneSource sine({1000}, 10000, 20000);
        PitchShifter shifter(&sine);
        shifter.SetPitch(-25);
        std::vector<std::int16_t> buffer(2 * static_cast<std::size_t>(block));
        // Full blocks until the first short one, which is the end.
        int total = 0;
        // got starts equal to block so the loop runs at least once.
        for (int got = block; got == block;) {
            got = shifter.Read(buffer.data(), block);
            total += got;
        }
        EXPECT_EQ(total, 20000) << "block " << block;
        // After the short block the source is spent and nothing more comes.
        EXPECT_EQ(shifter.Read(buffer.data(), block), 0) << "block " << block;
    }
}

TEST(PitchShifterTest, ZeroPitchAndSwitchedOffPassSamplesThroughExactly) {
    ToneSource reference({1000}, 12000, 9000);
    const auto expected = RenderFrames(reference, 20000, 512);
    for (bool enabled : {true, false}) {
        ToneSource sine({1000}, 12000, 9000);
        PitchShifter shifter(&sine);
        shifter.SetEnabled(enabled);
        shifter.SetPitch(enabled ? 0 : 20);
        // Reference and shifter are read in blocks of 512 and 700, and 20000 frames are asked of a
        // 9000-frame tone, so the exact match also covers block size and the end.
        EXPECT_EQ(RenderFrames(shifter, 20000, 700), expected) << "enabled " << enabled;
    }
}

TEST(PitchShifterTest, SwitchingWhilePlayingKeepsEveryFrameAndDoesNotClick) {
    const int total = 2 * kSampleRate;
    ToneSource sine({1000}, 10000, total);
    PitchShifter shifter(&sine);
    shifter.SetPitch(10);
    std::vector<std::int16_t> out;
    std::vector<std::int16_t> block(2 * 1000);
    // Off at 15000, on at 30000 (by moving the slider back from 0), off at 45000 (by the switch).
    for (;;) {
        const int got = shifter.Read(block.data(), 1000);
        out.insert(out.end(), block.begin(), block.begin() + 2 * got);
        if (got < 1000) {
            break;
        }
        const std::size_t at = out.size() / 2;
        // Switches happen between 1000-frame reads, so `at` meets 15000, 30000 and 45000 exactly.
        if (at == 15000) {
            shifter.SetPitch(0);
        } else if (at == 30000) {
            shifter.SetPitch(10);
        } else if (at == 45000) {
            shifter.SetEnabled(false);
        }
    }
    ASSERT_EQ(static_cast<int>(out.size() / 2), total);
    // A 1000-1100 Hz tone of 10000 moves at most about 1600 per sample; a click jumps further.
    EXPECT_LT(MaxStep(out, 0, total), 3000);
    EXPECT_NEAR(Frequency(out, 5000, 14000), 1100, 11);
    // While off the tone passes through exactly, hence a tolerance of 1 Hz against 11 Hz for the
    // shifted spans.
    EXPECT_NEAR(Frequency(out, 22000, 29000), 1000, 1);
    EXPECT_NEAR(Frequency(out, 36000, 44000), 1100, 11);
    // Well after the last switch-off the input comes through untouched and in step.
    ToneSource reference({1000}, 10000, total);
    const auto plain = RenderFrames(reference, total, 4096);
    // From frame 60000, 15000 frames after the switch-off, every left sample equals the plain
    // tone, so no delay is left behind.
    for (int i = 60000; i < total; ++i) {
        ASSERT_EQ(out[2 * i], plain[2 * i]) << "frame " << i;
    }
}

TEST(PitchShifterTest, RetuningWhileShiftingFollowsTheSlider) {
    const int total = kSampleRate;
    ToneSource sine({1000}, 10000, total);
    PitchShifter shifter(&sine);
    shifter.SetPitch(10);
    auto out = RenderFrames(shifter, total / 2, 1024);
    shifter.SetPitch(20);
    // Asks for more than remains; only the rest of the tone comes out, as the size check shows.
    const auto rest = RenderFrames(shifter, total, 1024);
    out.insert(out.end(), rest.begin(), rest.end());
    ASSERT_EQ(static_cast<int>(out.size() / 2), total);
    // The first half played at pitch 10 and the rest at 20; both windows keep clear of the change
    // at the half-way frame.
    EXPECT_NEAR(Frequency(out, 8000, 20000), 1100, 11);
    EXPECT_NEAR(Frequency(out, 32000, 42000), 1200, 12);
}

TEST(PitchShifterTest, NoInputGivesNothing) {
    PitchShifter shifter;
    shifter.SetPitch(10);
    std::int16_t buffer[8];
    // A shifter built without an input gives 0 frames and holds none, even with a pitch set.
    EXPECT_EQ(shifter.Read(buffer, 4), 0);
    EXPECT_EQ(shifter.HeldFrames(), 0);
}

} // namespace
} // namespace jk::playback
