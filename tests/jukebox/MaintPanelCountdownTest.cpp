/*
 * Tests MaintPanelCountdown by feeding it one-second ticks through the Panel fixture, whose two
 * callbacks report whether a log window is open and record each open or closed state the countdown
 * shows. The tests check four things: Toggle opens the panel, kSeconds quiet ticks close it, a
 * press or an open window restarts the count, and a second Toggle closes it at once.
 */
#include "jukebox/MaintPanelCountdown.h"

#include <gtest/gtest.h>

#include <vector>

namespace jk::jukebox {
namespace {

struct Panel {
    bool window_open = false;
    std::vector<bool> shown;
    // Both callbacks capture `this`: `shown` keeps every state the countdown reports, in order, so
    // a test can check the exact sequence of shows and hides.
    MaintPanelCountdown countdown{[this] { return window_open; },
                                  [this](bool open) { shown.push_back(open); }};

    void Seconds(int n) {
        for (int i = 0; i < n; ++i) {
            countdown.OneSecondTick({});
        }
    }
};

TEST(MaintPanelCountdownTest, ClosesAfterFifteenQuietSeconds) {
    Panel panel;
    panel.Seconds(30); // closed: nothing counts
    EXPECT_TRUE(panel.shown.empty());
    panel.countdown.Toggle();
    EXPECT_EQ(panel.shown, std::vector<bool>{true});
    // kSeconds - 1 ticks leave one second, so the panel is still open; the next tick reaches zero
    // and hides it.
    panel.Seconds(MaintPanelCountdown::kSeconds - 1);
    EXPECT_TRUE(panel.countdown.Open());
    panel.Seconds(1);
    EXPECT_FALSE(panel.countdown.Open());
    EXPECT_EQ(panel.countdown.SecondsLeft(), 0);
    EXPECT_EQ(panel.shown, (std::vector<bool>{true, false}));
}

TEST(MaintPanelCountdownTest, APressOrAnOpenWindowStartsTheCountAgain) {
    Panel panel;
    panel.countdown.Toggle();
    panel.Seconds(10);
    panel.countdown.Touched();
    EXPECT_EQ(panel.countdown.SecondsLeft(), MaintPanelCountdown::kSeconds);
    panel.Seconds(14);
    EXPECT_TRUE(panel.countdown.Open());

    // An open log window keeps the panel open however long it stays.
    panel.window_open = true;
    // While the window is open, ticks never close the panel; once it shuts, a full kSeconds run
    // closes it.
    panel.Seconds(60);
    EXPECT_TRUE(panel.countdown.Open());
    panel.window_open = false;
    panel.Seconds(MaintPanelCountdown::kSeconds);
    EXPECT_FALSE(panel.countdown.Open());

    // A press while closed does not open it or start a count.
    panel.countdown.Touched();
    EXPECT_EQ(panel.countdown.SecondsLeft(), 0);
}

TEST(MaintPanelCountdownTest, TheToolsButtonClosesItAtOnce) {
    Panel panel;
    panel.countdown.Toggle();
    panel.Seconds(3);
    panel.countdown.Toggle();
    EXPECT_FALSE(panel.countdown.Open());
    EXPECT_EQ(panel.countdown.SecondsLeft(), 0);
    panel.Seconds(MaintPanelCountdown::kSeconds);
    EXPECT_EQ(panel.shown, (std::vector<bool>{true, false}));
}

} // namespace
} // namespace jk::jukebox
