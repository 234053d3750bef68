/*
 * Tests the decision functions behind the library tree's level buttons, keys and clicks, each fed
 * directly by a table of cases. LevelButtons::Faces maps level flags to the buttons that look
 * pressed. AllArtists, AllAlbums and AllTracks turn a press, the current flags and the view mode
 * into a LevelChange: whether anything changes, how the tree folds, the new flags and how the
 * selection climbs. Climb applies such a climb to a real tree built through LibraryFixture.
 * LibTreeKeyDown and LibTreeClickSelected decide what a key or a click on the selected row does.
 */
#include "LibraryFixture.h"

#include "library/LevelButtons.h"
#include "library/TreeNavigation.h"

#include <gtest/gtest.h>

#include <string>

namespace jk::library::test {
namespace {

using database::ViewMode;

// Writes the flags as three digits in the order album_nodes_on, hide_album_nodes, track_nodes_on;
// e.g. {true, false, true} gives "101". It serves both as a failure label and as the way expected
// and actual flags are compared.
std::string Describe(const LevelFlags& f) {
    return std::to_string(f.album_nodes_on) + std::to_string(f.hide_album_nodes) +
           std::to_string(f.track_nodes_on);
}

// Going by the cases, the groups button looks pressed only when albums and tracks are both off.
// Albums looks pressed only when album nodes are on and not hidden, and tracks follows
// track_nodes_on alone. So {true, true, false} shows no button pressed.
TEST(LevelButtonsTest, TheFacesShowWhichLevelIsOn) {
    const struct {
        LevelFlags flags;
        LevelButtonFaces faces;
    } cases[] = {
        {LevelFlags{false, false, false}, {true, false, false}},
        {LevelFlags{true, false, false}, {false, true, false}},
        {LevelFlags{true, true, false}, {false, false, false}}, // albums hidden: none pressed
        {LevelFlags{false, false, true}, {false, false, true}},
        {LevelFlags{true, false, true}, {false, true, true}},
        {LevelFlags{true, true, true}, {false, false, true}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LevelButtons::Faces(c.flags), c.faces) << Describe(c.flags);
    }
}

TEST(LevelButtonsTest, EachPressGivesItsFoldFlagsAndClimb) {
    using F = TreeFold;
    using C = SelectionClimb;
    enum Button { Groups, Albums, Tracks };
    // Builds an expected change whose changes field is true. A default LevelChange{} stands for a
    // press with no effect, such as the groups button in the albums and tracks modes.
    const auto change = [](F fold, LevelFlags flags, C climb) {
        return LevelChange{true, fold, flags, climb};
    };
    const struct {
        Button button;
        LevelFlags now;
        ViewMode mode;
        LevelChange expected;
    } cases[] = {
        // Groups: everything folds to the group rows, except where there are no groups.
        {Groups, LevelFlags{true, false, true}, ViewMode::AlbumArtist,
         change(F::CollapseAll, LevelFlags{false, false, false}, C::ToGroup)},
        {Groups, LevelFlags{true, false, true}, ViewMode::Albums, LevelChange{}},
        {Groups, LevelFlags{false, false, true}, ViewMode::Tracks, LevelChange{}},
        // Albums with the track level on: the album rows hide (not in the album mode) or show.
        {Albums, LevelFlags{true, false, true}, ViewMode::Genre,
         change(F::Keep, LevelFlags{true, true, true}, C::AlbumToGroup)},
        {Albums, LevelFlags{true, true, true}, ViewMode::Genre,
         change(F::Keep, LevelFlags{true, false, true}, C::Stay)},
        {Albums, LevelFlags{true, false, true}, ViewMode::Albums,
         change(F::Keep, LevelFlags{true, false, true}, C::Stay)},
        // Albums without tracks: on (folded to the albums) or off again.
        {Albums, LevelFlags{false, false, false}, ViewMode::AlbumArtist,
         change(F::AlbumsOnly, LevelFlags{true, false, false}, C::Stay)},
        {Albums, LevelFlags{false, false, false}, ViewMode::Tracks,
         change(F::Keep, LevelFlags{true, false, false}, C::Stay)},
        {Albums, LevelFlags{true, false, false}, ViewMode::Albums,
         change(F::AlbumsOnly, LevelFlags{true, false, false}, C::Stay)},
        {Albums, LevelFlags{true, true, false}, ViewMode::Composer,
         change(F::CollapseAll, LevelFlags{false, true, false}, C::AlbumToGroup)},
        // Tracks off again: to the groups when albums were hidden, else to the albums.
        {Tracks, LevelFlags{true, true, true}, ViewMode::AlbumArtist,
         change(F::CollapseAll, LevelFlags{false, true, false}, C::ToGroup)},
        {Tracks, LevelFlags{true, false, true}, ViewMode::AlbumArtist,
         change(F::AlbumsOnly, LevelFlags{true, false, false}, C::TrackToAlbum)},
        // Tracks on, and always on in the track mode.
        {Tracks, LevelFlags{false, true, false}, ViewMode::Conductor,
         change(F::ExpandAll, LevelFlags{true, true, true}, C::Stay)},
        {Tracks, LevelFlags{true, false, true}, ViewMode::Tracks,
         change(F::ExpandAll, LevelFlags{true, false, true}, C::Stay)},
    };
    for (const auto& c : cases) {
        // Picks the function for the pressed button; each receives only the current flags and view
        // mode.
        const LevelChange got = c.button == Groups   ? LevelButtons::AllArtists(c.now, c.mode)
                                : c.button == Albums ? LevelButtons::AllAlbums(c.now, c.mode)
                                                     : LevelButtons::AllTracks(c.now, c.mode);
        const std::string what = "button " + std::to_string(c.button) + ", flags " +
                                 Describe(c.now) + ", mode " +
                                 std::to_string(database::ToInt(c.mode));
        // The parts are compared one by one so that a failure names the part that differs.
        EXPECT_EQ(got.changes, c.expected.changes) << what;
        EXPECT_EQ(got.fold, c.expected.fold) << what;
        EXPECT_EQ(Describe(got.flags), Describe(c.expected.flags)) << what;
        EXPECT_EQ(got.climb, c.expected.climb) << what;
    }
}

// A one-track library is enough to give one group, one album and one track below it. The group is
// found by its kind rather than by its row, because the root also holds the master row.
TEST(LevelButtonsTest, TheSelectionClimbsThroughARealTree) {
    LibraryFixture f;
    f.Add({{database::AlbumArtist, "Abba"},
           {database::AlbumTitle, "Gold"},
           {database::TrackTitle, "Waterloo"},
           {database::DatabaseKey, "K01"}});
    f.Load(2, database::ViewMode::AlbumArtist);
    const LibraryTree& tree = f.builder.Tree();
    NodeId group = kNoNode;
    for (int row = 0; row < tree.ChildCount(kNoNode); ++row) {
        if (LibraryTree::Kind(tree.Child(kNoNode, row)) == NodeKind::Group) {
            group = tree.Child(kNoNode, row);
        }
    }
    ASSERT_NE(group, kNoNode);
    const NodeId album = tree.Child(group, 0);
    const NodeId track = tree.Child(album, 0);
    ASSERT_EQ(LibraryTree::Kind(track), NodeKind::Track);
    // Per the cases, ToGroup lifts a track or an album to its group and leaves a group or the
    // master row in place. AlbumToGroup moves only albums, TrackToAlbum moves only tracks, and
    // Stay moves nothing.
    const struct {
        NodeId from;
        SelectionClimb climb;
        NodeId to;
    } cases[] = {
        {track, SelectionClimb::ToGroup, group},
        {album, SelectionClimb::ToGroup, group},
        {group, SelectionClimb::ToGroup, group},
        {track, SelectionClimb::AlbumToGroup, track},
        {album, SelectionClimb::AlbumToGroup, group},
        {track, SelectionClimb::TrackToAlbum, album},
        {album, SelectionClimb::TrackToAlbum, album},
        {track, SelectionClimb::Stay, track},
        {tree.MasterNode(), SelectionClimb::ToGroup, tree.MasterNode()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LevelButtons::Climb(tree, c.from, c.climb), c.to)
            << static_cast<int>(c.climb) << " from kind "
            << static_cast<int>(LibraryTree::Kind(c.from));
    }
}

// Each position reads, per the cases, as: whether there is a current row, the top-level row index
// it lies in, whether it is that top-level row itself, and the count of top-level rows.
TEST(TreeNavigationTest, KeysOpenRowsAndJumpBetweenGroups) {
    using K = TreeKeyAction::Kind;
    // Five top-level rows; the current row is inside group row 2, or is row 2 itself.
    const TreeKeyPosition inside{true, 2, false, 5};
    const TreeKeyPosition on_group{true, 2, true, 5};
    const TreeKeyPosition first{true, 0, true, 5};
    const TreeKeyPosition last{true, 4, true, 5};
    const TreeKeyPosition none{false, -1, false, 5};
    // Without the jump flag, page keys are not handled and are left to other handling. With it,
    // PageDown selects the next top-level row, and PageUp selects the row's own group from inside
    // it, else the previous one. At either end the key is handled without a move. With no current
    // row, PageDown selects row 1 and PageUp does nothing. Space toggles with or without shift,
    // but needs a row.
    const struct {
        const char* what;
        TreeKey key;
        bool jump;
        TreeKeyPosition at;
        TreeKeyAction action;
    } cases[] = {
        {"space opens or closes", TreeKey::Space, false, inside, {K::ToggleExpanded, -1}},
        {"space with shift too", TreeKey::Space, true, on_group, {K::ToggleExpanded, -1}},
        {"space without a row", TreeKey::Space, false, none, {K::NotHandled, -1}},
        {"page down alone scrolls", TreeKey::PageDown, false, inside, {K::NotHandled, -1}},
        {"other keys", TreeKey::Other, true, inside, {K::NotHandled, -1}},
        {"next group", TreeKey::PageDown, true, inside, {K::SelectTopRow, 3}},
        {"next group from a group", TreeKey::PageDown, true, on_group, {K::SelectTopRow, 3}},
        {"up to its own group", TreeKey::PageUp, true, inside, {K::SelectTopRow, 2}},
        {"previous group", TreeKey::PageUp, true, on_group, {K::SelectTopRow, 1}},
        {"nothing before the first", TreeKey::PageUp, true, first, {K::Handled, -1}},
        {"nothing after the last", TreeKey::PageDown, true, last, {K::Handled, -1}},
        {"down without a row", TreeKey::PageDown, true, none, {K::SelectTopRow, 1}},
        {"up without a row", TreeKey::PageUp, true, none, {K::Handled, -1}},
    };
    // The whole action, kind and target row together, must match; -1 marks actions that carry no
    // row.
    for (const auto& c : cases) {
        EXPECT_EQ(LibTreeKeyDown(c.key, c.jump, c.at), c.action) << c.what;
    }
}

// The selected row is given as its kind, whether it is open, and, judging by the case names,
// whether the track list shows it.
TEST(TreeNavigationTest, AClickOnTheSelectedRowOpensOrClosesIt) {
    using S = SelectedClick;
    // Per the cases, a closed group opens, or shows the album rows when they are hidden. A closed
    // album opens only when the track list is not showing it. An open row closes only when the
    // level below it is off. Tracks and the master row never change.
    const struct {
        const char* what;
        SelectedRow row;
        LevelFlags flags;
        SelectedClick click;
    } cases[] = {
        {"closed group opens",
         {NodeKind::Group, false, true},
         LevelFlags{false, false, false},
         S::Expand},
        {"closed group with hidden albums shows them",
         {NodeKind::Group, false, true},
         LevelFlags{true, true, true},
         S::ShowAlbumRows},
        {"closed album stays while the track list shows it",
         {NodeKind::Album, false, true},
         LevelFlags{true, false, false},
         S::Nothing},
        {"closed album opens without the track list",
         {NodeKind::Album, false, false},
         LevelFlags{true, false, false},
         S::Expand},
        {"closed track",
         {NodeKind::Track, false, false},
         LevelFlags{true, false, true},
         S::Nothing},
        {"open album closes when tracks are off",
         {NodeKind::Album, true, true},
         LevelFlags{true, false, false},
         S::Collapse},
        {"open album stays when tracks are on",
         {NodeKind::Album, true, true},
         LevelFlags{true, false, true},
         S::Nothing},
        {"open group closes when albums are off",
         {NodeKind::Group, true, true},
         LevelFlags{false, false, false},
         S::Collapse},
        {"open group stays when albums are on",
         {NodeKind::Group, true, true},
         LevelFlags{true, false, false},
         S::Nothing},
        {"master row", {NodeKind::Master, true, true}, LevelFlags{false, false, false}, S::Nothing},
    };
    // Each case's description labels any mismatch.
    for (const auto& c : cases) {
        EXPECT_EQ(LibTreeClickSelected(c.row, c.flags), c.click) << c.what;
    }
}

} // namespace
} // namespace jk::library::test
