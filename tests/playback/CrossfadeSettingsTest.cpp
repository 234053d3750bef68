/*
 * Tests CrossfadeSettings against its defaults, the rule that fade-out never exceeds before-end
 * (moving one past the other drags the other along), the clamping of each setter to its range, and
 * the inter-track label that rounds tenths of a second to whole seconds.
 */
#include "playback/CrossfadeSettings.h"

#include <gtest/gtest.h>

namespace jk::playback {
namespace {

TEST(CrossfadeSettings, FadeOutAndBeforeEndPushEachOther) {
    // Default keys give before-end 10000 and fade-out 2500, so fade-out starts inside the rule.
    CrossfadeSettings settings{core::Settings::CrossFadeKeys{}};
    EXPECT_EQ(settings.BeforeEnd(), 10000);
    EXPECT_EQ(settings.FadeOut(), 2500);

    // Raising fade-out to 12000 past before-end 10000 drags before-end up to 12000; lowering
    // before-end to 4000 then pulls fade-out down to 4000.
    settings.SetFadeOut(12000);
    EXPECT_EQ(settings.FadeOut(), 12000);
    EXPECT_EQ(settings.BeforeEnd(), 12000);
    settings.SetBeforeEnd(4000);
    EXPECT_EQ(settings.BeforeEnd(), 4000);
    EXPECT_EQ(settings.FadeOut(), 4000);

    // Within the rule neither moves the other.
    settings.SetFadeOut(1000);
    EXPECT_EQ(settings.BeforeEnd(), 4000);
    settings.SetBeforeEnd(15000);
    EXPECT_EQ(settings.FadeOut(), 1000);

    core::Settings::CrossFadeKeys keys;
    keys.before_end = 5000;
    // With only before_end stored as 5000, a fade-out of 8000 still pushes before-end up to match.
    CrossfadeSettings dialog(keys);
    dialog.SetFadeOut(8000);
    EXPECT_EQ(dialog.BeforeEnd(), 8000);
}

TEST(CrossfadeSettings, ValuesStayInTheirRanges) {
    CrossfadeSettings settings;
    // Each setter clamps to its range: before-end at most 15000, fade-out at least 0, fade-in at
    // most 5000, inter-track delay at most 600 tenths.
    settings.SetBeforeEnd(20000);
    EXPECT_EQ(settings.BeforeEnd(), 15000);
    settings.SetFadeOut(-1);
    EXPECT_EQ(settings.FadeOut(), 0);
    settings.SetFadeIn(9000);
    EXPECT_EQ(settings.FadeIn(), 5000);
    settings.SetInterTrackDelay(601);
    EXPECT_EQ(settings.InterTrackDelay(), 600);

    // Stored values that break the rule are mended on the way in.
    core::Settings::CrossFadeKeys keys;
    keys.before_end = 1000;
    keys.fade_out = 3000;
    // When loading, a fade-out of 3000 above a before-end of 1000 is mended by raising before-end,
    // not by lowering fade-out.
    const CrossfadeSettings loaded(keys);
    EXPECT_EQ(loaded.BeforeEnd(), 3000);
    EXPECT_EQ(loaded.FadeOut(), 3000);
}

TEST(CrossfadeSettings, InterTrackLabel) {
    const std::string label = "8 secs between tracks if inter-track delay enabled.";
    struct Case {
        int tenths;
        const char* text;
    };
    // The leading number of the label is replaced by the rounded seconds, e.g. 15 tenths is 1.5 s,
    // which becomes 2, while 14 tenths becomes 1.
    const Case cases[] = {
        {80, "8 secs between tracks if inter-track delay enabled."},
        {0, "0 secs between tracks if inter-track delay enabled."},
        {600, "60 secs between tracks if inter-track delay enabled."},
        {15, "2 secs between tracks if inter-track delay enabled."}, // halves away from zero
        {14, "1 secs between tracks if inter-track delay enabled."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CrossfadeSettings::InterTrackLabel(c.tenths, label), c.text) << c.tenths;
    }
    // A label with no blank gives back only the number: 30 tenths becomes "3".
    EXPECT_EQ(CrossfadeSettings::InterTrackLabel(30, "blank-less"), "3");
}

} // namespace
} // namespace jk::playback
