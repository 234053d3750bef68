/*
 * Tests ViewBar, the row of view buttons over the list of views, and ViewModeSelector, which steps
 * the database's view mode. ViewBar keeps a current view and the index of the view shown on its
 * first button. The tests check how panel geometry sets the button count and how that count clamps
 * the first index. They also check how scrolling, held-button repeat, renaming, moving and
 * dropping tracks change those two values, and how captions are fitted using the Measure function.
 * ViewModeSelector tests cover the mode cycle, mode captions, and the countdown that turns several
 * quick clicks into one reload.
 */
#include "LibraryFixture.h"

#include "library/ViewBar.h"
#include "library/ViewModeSelector.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <string>

namespace jk::library::test {
namespace {

using database::ViewMode;

// Every character 7 pixels wide in the panel's font, 6 in Arial, 5 at 8 points.
int Measure(std::string_view text, const ViewBar::CaptionFont& font) {
    // The 8-point test comes first, so an 8-point Arial caption also measures 5 pixels per
    // character.
    const int per_char = font.points == 8 ? 5 : font.arial ? 6 : 7;
    return static_cast<int>(text.size()) * per_char;
}

TEST(ViewBarTest, LayoutClampsTheFirstIndex) {
    LibraryFixture f;
    ViewBar bar(f.views);
    bar.Restore(20, 80);
    EXPECT_EQ(bar.FirstIndex(), 66); // 84 - 18
    EXPECT_EQ(bar.CurrentView(), 20);
    // The returned count, 10, equals (1000 - 40 - 60) / 90.
    EXPECT_EQ(bar.SetupViewBtnPnl(1000, 40, 60, 90), 10);
    bar.LoadViewButtonBar(80);
    // With ten buttons the last start that fills them is 84 - 10 = 74, so the first index 80 is
    // clamped again.
    EXPECT_EQ(bar.FirstIndex(), 74);
    // Button 9 shows view 74 + 9 = 83, the last view; button 10 lies past the ten buttons.
    EXPECT_EQ(bar.ButtonView(9), 83);
    EXPECT_EQ(bar.ButtonView(10), -1);
    // 4000 / 50 would be 80 buttons, but the count stops at 18, and the first index clamps back to
    // 66.
    EXPECT_EQ(bar.SetupViewBtnPnl(4000, 0, 0, 50), 18);
    EXPECT_EQ(bar.FirstIndex(), 66);
    // Ten pixels hold no button, and a button width of 0 also gives no buttons.
    EXPECT_EQ(bar.SetupViewBtnPnl(10, 0, 0, 50), 0);
    EXPECT_EQ(bar.ButtonView(0), -1);
    EXPECT_EQ(bar.SetupViewBtnPnl(100, 0, 0, 0), 0);
    // Negative values are raised to 0.
    bar.Restore(-5, -5);
    EXPECT_EQ(bar.CurrentView(), 0);
    EXPECT_EQ(bar.FirstIndex(), 0);
}

TEST(ViewBarTest, SelectingMarksTheCurrentView) {
    LibraryFixture f;
    ViewBar bar(f.views);
    bar.Restore(0, 10);
    // Button 0 shows view 10, not the current view 0, so it is unmarked.
    EXPECT_FALSE(bar.IsButtonMarked(0));
    ASSERT_TRUE(bar.SelectButton(3));
    // With first index 10, button 3 is view 13.
    EXPECT_EQ(bar.CurrentView(), 13);
    for (int b = 0; b < ViewBar::kButtonCount; ++b) {
        EXPECT_EQ(bar.IsButtonMarked(b), b == 3) << b;
    }
    bar.ScrollForward(false);
    // One step forward moves view 13 from button 3 to button 2, and its mark follows.
    EXPECT_TRUE(bar.IsButtonMarked(2));
    // No button 18 exists, so the selection stays on view 13.
    EXPECT_FALSE(bar.SelectButton(18));
    EXPECT_EQ(bar.CurrentView(), 13);
}

TEST(ViewBarTest, ScrollingStepsAndStopsAtTheEnds) {
    LibraryFixture f;
    ViewBar bar(f.views);
    bar.SetupViewBtnPnl(500, 0, 0, 50); // 10 buttons
    bar.Restore(0, 0);
    // At first index 0 neither a step nor a page can go back, and both report false.
    EXPECT_FALSE(bar.ScrollBack(false));
    EXPECT_FALSE(bar.ScrollBack(true));
    EXPECT_TRUE(bar.ScrollForward(false));
    EXPECT_EQ(bar.FirstIndex(), 1);
    // A page moves nine views here: 1 to 10 now, and later 74 back to 65.
    EXPECT_TRUE(bar.ScrollForward(true));
    EXPECT_EQ(bar.FirstIndex(), 10);
    bar.LoadViewButtonBar(70);
    // From 70 a page would pass 74, the last full start for ten buttons, so it stops there.
    EXPECT_TRUE(bar.ScrollForward(true)); // only 4 more views to show
    EXPECT_EQ(bar.FirstIndex(), 74);
    EXPECT_FALSE(bar.ScrollForward(false));
    EXPECT_TRUE(bar.ScrollBack(true));
    EXPECT_EQ(bar.FirstIndex(), 65);
}

TEST(ViewBarTest, HeldScrollButtonRepeats) {
    LibraryFixture f;
    ViewBar bar(f.views);
    bar.SetupViewBtnPnl(500, 0, 0, 50); // 10 buttons
    bar.Restore(0, 70);
    // Pressing steps once straight away, before any tick.
    bar.PressScrollButton(true, false);
    EXPECT_EQ(bar.FirstIndex(), 71);
    for (int tick = 1; tick < 5; ++tick) {
        EXPECT_FALSE(bar.HiTimerTick()) << tick;
    }
    // The first repeat waits for the fifth tick; after that every tick steps.
    EXPECT_TRUE(bar.HiTimerTick()); // fifth tick
    EXPECT_EQ(bar.FirstIndex(), 72);
    EXPECT_TRUE(bar.HiTimerTick());
    EXPECT_TRUE(bar.HiTimerTick());
    EXPECT_EQ(bar.FirstIndex(), 74);
    // At 74 no step is possible, so the tick returns false and the repeat ends.
    EXPECT_FALSE(bar.HiTimerTick()); // the end: repeating stops
    EXPECT_FALSE(bar.ScrollRepeating());

    // Dragging over the other button: every third tick, until the mouse leaves.
    bar.DragOverScrollButton(false);
    bar.DragOverScrollButton(false); // further moves do not restart the delay
    EXPECT_FALSE(bar.HiTimerTick());
    EXPECT_FALSE(bar.HiTimerTick());
    // Back steps come every third tick, the first on the third tick after the drag.
    EXPECT_TRUE(bar.HiTimerTick());
    EXPECT_EQ(bar.FirstIndex(), 73);
    EXPECT_FALSE(bar.HiTimerTick());
    // Once stopped, later ticks move nothing.
    bar.StopScrollRepeat();
    for (int tick = 0; tick < 6; ++tick) {
        EXPECT_FALSE(bar.HiTimerTick());
    }
    EXPECT_EQ(bar.FirstIndex(), 73);
}

TEST(ViewBarTest, RenamingAndMovingFollowTheCurrentView) {
    LibraryFixture f;
    ViewBar bar(f.views);
    bar.Restore(3, 0);
    EXPECT_TRUE(bar.RenameButtonView(3, "Rock")); // the current view: reload
    // The new name "Rock" turns view 3 into a genre view.
    EXPECT_EQ(f.views.Kind(3), database::ViewKind::vkGenre);
    EXPECT_FALSE(bar.RenameButtonView(5, "Soft Blues")); // another view: no reload
    // An empty name is refused, and the old name is kept.
    EXPECT_FALSE(bar.RenameButtonView(3, ""));
    EXPECT_EQ(f.views.Name(3), "Rock");

    // MoveButtonView takes a button index; with first index 0, button 3 is view 3, and the current
    // view travels with the moved view.
    ASSERT_TRUE(bar.MoveButtonView(3, true)); // the current view moves left
    EXPECT_EQ(bar.CurrentView(), 2);
    EXPECT_EQ(f.views.Name(2), "Rock");
    EXPECT_TRUE(bar.IsButtonMarked(2));
    // Moving view 1 right swaps it with view 2, where "Rock" now sits, so the current view follows
    // to 1.
    ASSERT_TRUE(bar.MoveButtonView(1, false)); // its neighbour moves right onto it
    EXPECT_EQ(bar.CurrentView(), 1);
    EXPECT_EQ(f.views.Name(1), "Rock");
    // View 0 cannot move left, and view 83, the last, cannot move right.
    EXPECT_FALSE(bar.MoveButtonView(0, true));
    bar.LoadViewButtonBar(66);
    EXPECT_FALSE(bar.MoveButtonView(17, false)); // view 83
}

TEST(ViewBarTest, DroppingTracksOnAButton) {
    LibraryFixture f;
    f.Add({{database::DatabaseKey, "K1"}});
    f.Add({{database::DatabaseKey, "K2"}});
    ViewBar bar(f.views);
    bar.Restore(3, 0);
    // Index -1 is skipped, so two of the three entries count.
    ViewBar::DropResult result = bar.DropOnButton(3, "Abba", {0, 1, -1});
    EXPECT_EQ(result.processed, 2);
    EXPECT_EQ(result.message, "\"Abba\" added to \"My Music\" View");
    // Button 3 is the current view, so the caller is asked to reload it.
    EXPECT_TRUE(result.reload_current);
    // Record 1 now carries My Music's view code.
    EXPECT_EQ(f.db.GetDbField(1, database::UserViews), "5");
    // Dropping on a rule view changes nothing and gives no message.
    result = bar.DropOnButton(4, "Abba", {0}); // "Rock": a rule view
    EXPECT_EQ(result.processed, 0);
    EXPECT_TRUE(result.message.empty());
    EXPECT_EQ(f.db.GetDbField(0, database::UserViews), "5");
}

TEST(ViewBarTest, CaptionsFitTheirButtons) {
    LibraryFixture f;
    // Each rename sets up one way of fitting a caption: an ampersand, spaces to break at, a ^
    // break, and a word too long to break.
    ASSERT_TRUE(f.views.RenameView(0, "R&B"));
    ASSERT_TRUE(f.views.RenameView(1, "Rock and Roll Songs"));
    ASSERT_TRUE(f.views.RenameView(2, "Long^Name"));
    ASSERT_TRUE(f.views.RenameView(3, "Averyverylongname"));
    ViewBar bar(f.views);
    bar.Restore(0, 0);
    bar.RefreshViewButtons(Measure, 9 + 70, true); // room for 10 panel characters
    // An ampersand is doubled in the caption text.
    EXPECT_EQ(bar.Caption(0).text, "R&&B");
    EXPECT_EQ(bar.Caption(0).font, (ViewBar::CaptionFont{false, 9}));
    // Unbroken, the name needs 19 × 7 = 133 pixels, more than the 79 given, so it breaks at a
    // space and is set in 8-point Arial; the last argument true is what gives Arial, as the second
    // refresh shows.
    EXPECT_EQ(bar.Caption(1).text, "Rock and\nRoll Songs");
    EXPECT_EQ(bar.Caption(1).font, (ViewBar::CaptionFont{true, 8}));
    EXPECT_EQ(bar.Caption(2).text, "Long\nName"); // a forced break: no other break
    // With no space or ^ the word stays whole, even though 17 × 5 = 85 pixels exceed the width.
    EXPECT_EQ(bar.Caption(3).text, "Averyverylongname");
    EXPECT_EQ(bar.Caption(3).font.points, 8);
    // View 6 keeps its own name, and its caption needs neither a break nor a smaller font.
    EXPECT_EQ(bar.Caption(6).text, "R && B"); // fits in the panel's font
    bar.RefreshViewButtons(Measure, 9 + 70, false);
    EXPECT_EQ(bar.Caption(1).font, (ViewBar::CaptionFont{false, 8}));
    EXPECT_TRUE(bar.Caption(18).text.empty());
}

// --- View-mode selector ---------------------------------------------------------------------

TEST(ViewModeSelectorTest, CyclesThroughTheNineModes) {
    ViewMode mode = ViewMode::AlbumArtist;
    std::vector<int> forward;
    for (int i = 0; i < 9; ++i) {
        mode = ViewModeSelector::NextMode(mode, true);
        forward.push_back(database::ToInt(mode));
    }
    // Modes 7 and 6 come in that order, not by number, and the cycle wraps to 0 after 8.
    EXPECT_EQ(forward, (std::vector<int>{1, 2, 3, 4, 5, 7, 6, 8, 0}));
    // Stepping back from the first mode wraps to the last one.
    EXPECT_EQ(ViewModeSelector::NextMode(ViewMode::AlbumArtist, false), ViewMode::MonthCataloged);
    EXPECT_EQ(ViewModeSelector::NextMode(ViewMode::YearRecorded, false), ViewMode::Genre);
    // The ^ marks the same forced break that view captions use.
    EXPECT_EQ(ViewModeSelector::ModeCaption(ViewMode::MonthCataloged), "Month^Cataloged");
    EXPECT_EQ(
        ViewModeSelector::ModeCaption(ViewMode::AlbumArtist, ViewModeSelector::CaptionCase::Upper),
        "ALBUM^ARTIST");
    EXPECT_EQ(
        ViewModeSelector::ModeCaption(ViewMode::YearRecorded, ViewModeSelector::CaptionCase::Lower),
        "year^recorded");
}

TEST(ViewModeSelectorTest, QuickClicksCostOneReload) {
    database::Database db(jk::test::RealClock());
    ViewModeSelector selector(db);
    for (int i = 0; i < 3; ++i) {
        // Each click changes the mode at once but only restarts the countdown; five ticks between
        // clicks are not enough to reload.
        selector.Step(true);
        for (int tick = 0; tick < 5; ++tick) {
            EXPECT_FALSE(selector.Tick());
        }
    }
    // Three forward steps from the database's starting mode end at Conductor.
    EXPECT_EQ(db.ViewMode(), ViewMode::Conductor);
    EXPECT_TRUE(db.SortPending());
    int reloads = 0;
    for (int tick = 0; tick < 40; ++tick) {
        reloads += selector.Tick() ? 1 : 0;
        if (reloads == 1 && selector.Countdown() == 0) {
            // Five ticks ran after the last click, so a reload when the countdown reaches zero
            // comes twenty ticks after that click.
            EXPECT_EQ(5 + tick + 1, 20); // 20 ticks after the last click
            break;
        }
    }
    EXPECT_EQ(reloads, 1);
}

TEST(ViewModeSelectorTest, ForwardAndBackCancelsTheReload) {
    database::Database db(jk::test::RealClock());
    db.SetViewMode(ViewMode::AlbumArtist);
    ViewModeSelector selector(db);
    selector.Step(true);
    EXPECT_TRUE(selector.ReloadPending());
    selector.Step(false);
    // The back step returns to the first mode, so the pending reload is dropped and SortPending
    // returns to its earlier false.
    EXPECT_EQ(db.ViewMode(), ViewMode::AlbumArtist);
    EXPECT_FALSE(selector.ReloadPending());
    EXPECT_FALSE(db.SortPending()); // restored as it was
    // Twenty-five ticks run past the twenty-tick countdown, which shows no reload is left waiting.
    for (int tick = 0; tick < 25; ++tick) {
        EXPECT_FALSE(selector.Tick());
    }
}

TEST(ViewModeSelectorTest, PanelClickLoadsAtOnceWhenASortIsPending) {
    database::Database db(jk::test::RealClock());
    ViewModeSelector selector(db);
    // With nothing pending, a panel click has nothing to hurry.
    EXPECT_FALSE(selector.HurryReload());
    selector.Step(true);
    // A pending sort makes the click load now, and the countdown reload is dropped.
    EXPECT_TRUE(selector.HurryReload());
    EXPECT_FALSE(selector.ReloadPending());
    db.SetSortPending(false);
    db.SetViewReloadPending(true);
    // A pending view reload on its own also counts.
    EXPECT_TRUE(selector.HurryReload());
}

} // namespace
} // namespace jk::library::test
