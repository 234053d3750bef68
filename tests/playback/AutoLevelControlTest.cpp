/*
 * Checks the automatic level control. A reported clip cuts the pre-amp setting to 95 % of its
 * value, truncated, at most once per three seconds of the fake clock, and passes the new level to
 * the pre-amp callback. Clip marks stay until ClearMarks. With enable_avc off only the marks
 * change, and repeated cuts end at zero.
 */
#include "playback/AutoLevelControl.h"

#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace jk::playback {
namespace {

using namespace std::chrono_literals;

class AutoLevelControlTest : public ::testing::Test {
protected:
    AutoLevelControlTest() {
        control.SetMarksCallback(
            [this](bool left, bool right) { marks.emplace_back(left, right); });
        control.SetPreAmpCallback([this](int level) { applied.push_back(level); });
    }
    bool Clip(bool left, bool right) {
        return control.LAudioLevelGaugePcmOverflow(left, right, clock.TickNow());
    }

    // Declared before control, which is built from it; members are initialised in declaration
    // order.
    core::Settings settings;
    test::FakeClock clock;
    AutoLevelControl control{settings};
    std::vector<std::pair<bool, bool>> marks;
    std::vector<int> applied;
};

TEST_F(AutoLevelControlTest, ClippingLowersThePreAmpByFivePercentOncePerThreeSeconds) {
    settings.volume.pre_amp_volume = 16383;
    EXPECT_TRUE(Clip(true, false));
    EXPECT_EQ(settings.volume.pre_amp_volume, 15563); // Trunc(15563.85)
    EXPECT_EQ(applied, (std::vector<int>{15563}));
    EXPECT_EQ(marks.back(), std::make_pair(true, false));

    // 2999 ms after the first cut is inside the three-second hold-off; exactly 3000 ms is not.
    clock.Advance(2999ms);
    EXPECT_FALSE(Clip(false, true)) << "still within the hold-off";
    EXPECT_EQ(settings.volume.pre_amp_volume, 15563);
    EXPECT_FALSE(control.RightMarked());

    clock.Advance(1ms);
    EXPECT_TRUE(Clip(false, true));
    EXPECT_EQ(settings.volume.pre_amp_volume, 14784); // Trunc(14784.85)
    EXPECT_EQ(marks.back(), std::make_pair(true, true)) << "the marks stay until the next track";

    control.ClearMarks();
    EXPECT_EQ(marks.back(), std::make_pair(false, false));
    EXPECT_FALSE(Clip(false, false)) << "no clipping, nothing to do";
}

TEST_F(AutoLevelControlTest, WithoutTheOptionOnlyTheMarksShow) {
    settings.volume.enable_avc = false;
    settings.volume.pre_amp_volume = 20000;
    EXPECT_TRUE(Clip(true, true));
    EXPECT_EQ(settings.volume.pre_amp_volume, 20000);
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(marks.back(), std::make_pair(true, true));
}

TEST_F(AutoLevelControlTest, TheLevelSettlesAtZero) {
    settings.volume.pre_amp_volume = 19;
    EXPECT_TRUE(Clip(true, false));
    // 19 × 0.95 = 18.05, truncated to 18; truncation takes at least one step each time until the
    // level reaches 0.
    EXPECT_EQ(settings.volume.pre_amp_volume, 18);
    for (int i = 0; i < 100; ++i) {
        clock.Advance(3s);
        Clip(true, false);
    }
    EXPECT_EQ(settings.volume.pre_amp_volume, 0);
}

} // namespace
} // namespace jk::playback
