/*
 * Tests MarqueeScroller, which decides when each of three marquees (artist, album, track) scrolls
 * text that is wider than it. The fixture measures text at 10 px per character and makes each
 * marquee 100 px wide. Each marquee keeps a countdown: kNeverScrolls when its text fits, and
 * kRestartTicks when it does not, after which Tick counts it down to a pass. Only one marquee
 * scrolls at a time, and a marquee whose countdown ends while another scrolls shows kWaiting. The
 * window reports the end of a pass through PassEnded, after which the countdown restarts; Run
 * plays the window's part.
 */
#include "playback/MarqueeScroller.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace jk;
using playback::Marquee;
using playback::MarqueeScroller;

namespace {

constexpr std::array<Marquee, 3> kAll{Marquee::Artist, Marquee::Album, Marquee::Track};

// Every character is 10 px wide; every marquee 100 px unless a test says otherwise.
class MarqueeScrollerTest : public ::testing::Test {
protected:
    MarqueeScrollerTest()
        : scroller_(
              [](Marquee, const std::string& text) { return static_cast<int>(text.size()) * 10; }) {
        for (Marquee marquee : kAll) {
            scroller_.SetMarqueeWidth(marquee, 100);
        }
    }

    // Runs `ticks` ticks as the window would: a pass lasts `pass_ticks` ticks of scrolling.
    // Returns the marquees in the order their passes started, and fails when two scroll at once.
    std::vector<Marquee> Run(int ticks, int pass_ticks) {
        std::vector<Marquee> starts;
        for (int t = 0; t < ticks; ++t) {
            scroller_.Tick();
            int scrolling = 0;
            for (int m = 0; m < 3; ++m) {
                if (!scroller_.IsScrolling(kAll[m])) {
                    // A marquee that is not scrolling resets its tick count, so the next tick on
                    // which it scrolls counts as the start of a new pass.
                    scrolled_for_[m] = 0;
                    continue;
                }
                ++scrolling;
                if (scrolled_for_[m] == 0) {
                    starts.push_back(kAll[m]);
                }
                // After pass_ticks ticks of scrolling, it reports the end of the pass, as the
                // window does when the text has gone round once.
                if (++scrolled_for_[m] == pass_ticks) {
                    scroller_.PassEnded(kAll[m]);
                    scrolled_for_[m] = 0;
                }
            }
            EXPECT_LE(scrolling, 1) << "tick " << t;
        }
        return starts;
    }

    MarqueeScroller scroller_;
    // Ticks each marquee has scrolled in its current pass, indexed in kAll order.
    std::array<int, 3> scrolled_for_{};
};

TEST_F(MarqueeScrollerTest, SettingATextRestartsItsCountdownByWhetherItFits) {
    struct Case {
        std::string text;
        int countdown;
    };
    // "Ten chars." is 100 px and fits exactly, while "Eleven char" is 110 px and needs scrolling.
    const Case cases[] = {
        {"", MarqueeScroller::kNeverScrolls},
        {"Ten chars.", MarqueeScroller::kNeverScrolls}, // exactly the width
        {"Eleven char", MarqueeScroller::kRestartTicks},
        {"A title far wider than its marquee", MarqueeScroller::kRestartTicks},
    };
    for (const Case& c : cases) {
        scroller_.SetMarqueeText(Marquee::Track, c.text);
        EXPECT_EQ(scroller_.Text(Marquee::Track), c.text);
        EXPECT_EQ(scroller_.Countdown(Marquee::Track), c.countdown) << c.text;
        EXPECT_FALSE(scroller_.IsScrolling(Marquee::Track));
    }
}

TEST_F(MarqueeScrollerTest, ALongTitleScrollsNineteenTicksAfterAChangeAndAgainAfterItsPass) {
    scroller_.SetMarqueeText(Marquee::Artist, "A title far wider than its marquee");
    // After 18 ticks the countdown has not run out; the 19th tick starts the pass.
    for (int t = 0; t < 18; ++t) {
        scroller_.Tick();
    }
    EXPECT_FALSE(scroller_.IsScrolling(Marquee::Artist));
    scroller_.Tick();
    EXPECT_TRUE(scroller_.IsScrolling(Marquee::Artist));
    // The pass outlasts the countdown: the marquee rests at 0 until the window reports its end.
    for (int t = 0; t < 40; ++t) {
        scroller_.Tick();
    }
    EXPECT_TRUE(scroller_.IsScrolling(Marquee::Artist));
    EXPECT_EQ(scroller_.Countdown(Marquee::Artist), 0);
    scroller_.PassEnded(Marquee::Artist);
    // The tick after PassEnded resets the countdown to kRestartTicks, and 19 more ticks start the
    // next pass.
    scroller_.Tick();
    EXPECT_EQ(scroller_.Countdown(Marquee::Artist), MarqueeScroller::kRestartTicks);
    for (int t = 0; t < 19; ++t) {
        scroller_.Tick();
    }
    EXPECT_TRUE(scroller_.IsScrolling(Marquee::Artist));

    // The same text set again stops the pass and waits the whole delay again.
    scroller_.SetMarqueeText(Marquee::Artist, "A title far wider than its marquee");
    EXPECT_FALSE(scroller_.IsScrolling(Marquee::Artist));
    EXPECT_EQ(scroller_.Countdown(Marquee::Artist), MarqueeScroller::kRestartTicks);
}

TEST_F(MarqueeScrollerTest, LongTitlesSetTogetherScrollOneAtATimeInTurn) {
    for (Marquee marquee : kAll) {
        scroller_.SetMarqueeText(marquee, "A title far wider than its marquee");
    }
    // Passes both shorter and longer than the countdown's 1.1 s after the start.
    for (const int pass_ticks : {5, 40}) {
        const std::vector<Marquee> starts = Run(400, pass_ticks);
        ASSERT_GE(starts.size(), 6u) << pass_ticks;
        // Pass starts repeat with period 3, so each marquee gets a turn in a fixed rotation, and
        // the first three starts are distinct.
        for (std::size_t i = 3; i < starts.size(); ++i) {
            EXPECT_EQ(starts[i], starts[i - 3]) << "pass " << i << ", pass ticks " << pass_ticks;
        }
        EXPECT_NE(starts[0], starts[1]);
        EXPECT_NE(starts[1], starts[2]);
        EXPECT_NE(starts[0], starts[2]);
    }
}

TEST_F(MarqueeScrollerTest, ATitleThatFitsNeverScrollsBesideALongOne) {
    scroller_.SetMarqueeText(Marquee::Artist, "Short");
    scroller_.SetMarqueeText(Marquee::Track, "A title far wider than its marquee");
    // With 12-tick passes over 300 ticks, the fitting artist title is never handed a turn.
    const std::vector<Marquee> starts = Run(300, 12);
    ASSERT_FALSE(starts.empty());
    for (Marquee marquee : starts) {
        EXPECT_EQ(marquee, Marquee::Track);
    }
    EXPECT_EQ(scroller_.Countdown(Marquee::Artist), MarqueeScroller::kNeverScrolls);
}

TEST_F(MarqueeScrollerTest, ANewTextWhileWaitingItsTurnStartsTheDelayAgain) {
    scroller_.SetMarqueeText(Marquee::Artist, "A title far wider than its marquee");
    for (int t = 0; t < 19; ++t) {
        scroller_.Tick();
    }
    ASSERT_TRUE(scroller_.IsScrolling(Marquee::Artist));
    // The album's countdown runs out while the artist's pass is still going, so it waits; a new
    // text then discards the wait and restarts its full delay.
    scroller_.SetMarqueeText(Marquee::Album, "Another long album title here");
    for (int t = 0; t < 19; ++t) {
        scroller_.Tick();
    }
    ASSERT_EQ(scroller_.Countdown(Marquee::Album), MarqueeScroller::kWaiting);
    scroller_.SetMarqueeText(Marquee::Album, "A changed long album title");
    EXPECT_EQ(scroller_.Countdown(Marquee::Album), MarqueeScroller::kRestartTicks);
    EXPECT_FALSE(scroller_.IsScrolling(Marquee::Album));
}

TEST_F(MarqueeScrollerTest, AResizeRestartsOnlyWhenTheTextStartsOrStopsFitting) {
    scroller_.SetMarqueeText(Marquee::Album, "Twelve chars");
    for (int t = 0; t < 19; ++t) {
        scroller_.Tick();
    }
    ASSERT_TRUE(scroller_.IsScrolling(Marquee::Album));
    // "Twelve chars" is 120 px: at 110 it still overflows and keeps scrolling, at 120 it fits and
    // stops, and at 80 it overflows again and restarts the countdown.
    scroller_.SetMarqueeWidth(Marquee::Album, 110); // still too narrow: the pass goes on
    EXPECT_TRUE(scroller_.IsScrolling(Marquee::Album));
    scroller_.SetMarqueeWidth(Marquee::Album, 120);
    EXPECT_FALSE(scroller_.IsScrolling(Marquee::Album));
    EXPECT_EQ(scroller_.Countdown(Marquee::Album), MarqueeScroller::kNeverScrolls);
    scroller_.SetMarqueeWidth(Marquee::Album, 80);
    EXPECT_EQ(scroller_.Countdown(Marquee::Album), MarqueeScroller::kRestartTicks);
}

TEST_F(MarqueeScrollerTest, AMessageIsCentredInTheAlbumMarqueeAndClearsTheOthers) {
    struct Case {
        int album_width;
        std::string text;
        std::size_t blanks;
    };
    // The padding is (width - text width) / 20 blanks, half the spare space in 10 px blanks,
    // rounded down, 0 when the text is too wide, and at most 100.
    const Case cases[] = {
        {100, "Ready", 2},              // (100 - 50) / 20
        {100, "Playlist Empty", 0},     // wider than the marquee
        {109, "1234567", 1},            // (109 - 70) / 20, rounded down
        {5000, "End of Playlist", 100}, // at most 100 blanks
    };
    for (const Case& c : cases) {
        scroller_.SetMarqueeText(Marquee::Artist, "Artist");
        scroller_.SetMarqueeText(Marquee::Track, "Track");
        scroller_.SetMarqueeWidth(Marquee::Album, c.album_width);
        scroller_.SetMarqueeMsg(c.text);
        EXPECT_EQ(scroller_.Text(Marquee::Album), std::string(c.blanks, ' ') + c.text)
            << c.album_width << " " << c.text;
        EXPECT_EQ(scroller_.Text(Marquee::Artist), "");
        EXPECT_EQ(scroller_.Text(Marquee::Track), "");
    }
}

} // namespace
