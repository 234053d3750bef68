/*
 * Tests ViewBuilder, which turns a view and a view mode into the LibraryTree of master, group,
 * album and track nodes and marks the records in the view. SmallLibrary fills the database with
 * nine records that cover every view kind and mode, then rebuilds the indexes. It also offers
 * helpers that read group and child names back from the tree. The tests load views through the
 * fixture or through builder.LoadView. They then check membership, grouping, node texts and node
 * info, edit-view mode, and the filter and favourites switches. They also check how a selection is
 * carried over a rebuild, and that empty, closed or damaged databases still give a usable tree.
 */
#include "LibraryFixture.h"

#include "library/LibraryTree.h"
#include "library/TrackDisplay.h"
#include "library/ViewBuilder.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace jk::library::test {
namespace {

using namespace jk::database;

// Views of the default list.
constexpr int kMyMusic = 3;
constexpr int kRock = 4;
constexpr int kAll = 2;
constexpr int kOther = 12;
constexpr int kPlaylist = 13;
constexpr int kDigits = 15;
constexpr int kLetterA = 16;
constexpr int kLetterB = 17;

// Eight tracks and a sub-track, enough for every view kind and every mode.
struct SmallLibrary : LibraryFixture {
    // Nine records: eight tracks plus K05~st01, a sub-track of K05 with the same album and track
    // number.
    SmallLibrary() {
        const int fields[] = {AlbumArtist, AlbumTitle,  TrackNumber, SubTrack,
                              TrackTitle,  TrackArtist, Genre,       Year,
                              CatMonth,    Favorite,    UserViews,   DatabaseKey};
        // Each row lists its values in the order of the fields array above.
        const char* const rows[][std::size(fields)] = {
            {"Abba", "Gold", "01", "", "Dancing Queen", "", "Pop", "1976", "201905", "1", "5",
             "K01"},
            {"Abba", "Gold", "02", "", "Waterloo", "", "Pop, Rock", "1974", "201905", "", "",
             "K02"},
            {"Abba", "Arrival", "01", "", "Money", "", "Rock & Roll", "1976", "202001", "", "",
             "K03"},
            {"10cc", "Sheet Music", "01", "", "Wall Street Shuffle", "", "Rock", "1974", "202001",
             "", "5", "K04"},
            {"Beatles", "Help", "01", "", "Help", "", "", "", "201812", "", "", "K05"},
            {"Beatles", "Help", "01", "01", "Help part", "", "", "", "201812", "", "", "K05~st01"},
            {"Various", "Hits", "01", "", "Song A", "Zappa", "Pop", "", "201812", "1", "", "K06"},
            {"Various", "Hits", "02", "", "Song B", "Abba", "Jazz", "", "201812", "", "", "K07"},
            {"Beatles", "Gold", "01", "", "Yesterday", "", "Pop", "", "201812", "", "", "K08"},
        };
        for (const auto& row : rows) {
            // Each record starts empty and gets its fields one by one through SetDbField, so no
            // record-line layout is spelled out here.
            const int index = db.AppendRecord(RecordLine({}));
            for (std::size_t f = 0; f < std::size(fields); ++f) {
                db.SetDbField(index, row[f], fields[f]);
            }
        }
        // K01 plays 245 s; K02 is trimmed to 150 s + a 5 s fade of its 200 s.
        db.SetDbField(0, "245000", PlayingTime);
        db.SetDbField(0, "-1", FadeOutStart);
        db.SetDbField(1, "200000", PlayingTime);
        // 150 s of play plus the 5 s fade gives K02 a trimmed time of 155 s, which the node texts
        // show as 2:35.
        db.SetDbField(1, "150000", FadeOutStart);
        db.SetDbField(1, "5000", FadeOutDuration);
        db.SetDbField(3, "Gouldman, Graham", Composer);
        // The ComposerTransposed flag on K04 is what lets name transposition later show this
        // composer as "Graham Gouldman".
        db.SetDbField(3, "1", ComposerTransposed);
        db.SetDbField(4, "Martin", Conductor);
        // After the rebuild the records are in database order: 10cc first, then Abba's Arrival
        // before Gold, then the Beatles, then Various, as the kAll case lists them.
        db.RebuildDatabaseIndexes(true);
    }

    const LibraryTree& Tree() const { return builder.Tree(); }

    std::string NameOf(NodeId node) const {
        TNodeInfo info;
        Tree().GetNodeInfo(node, info);
        return info.name;
    }
    // Names of the group rows, in order.
    std::vector<std::string> Groups() const {
        std::vector<std::string> names;
        // Row 0 under the root holds the master node, so group rows start at row 1.
        for (int row = 1; row < Tree().ChildCount(kNoNode); ++row) {
            names.push_back(NameOf(Tree().Child(kNoNode, row)));
        }
        return names;
    }
    // Names of the children of a node.
    std::vector<std::string> Children(NodeId parent) const {
        std::vector<std::string> names;
        for (int row = 0; row < Tree().ChildCount(parent); ++row) {
            names.push_back(NameOf(Tree().Child(parent, row)));
        }
        return names;
    }
    NodeId GroupNamed(const std::string& name) const {
        // Gives kNoNode when no group has that name.
        for (int row = 1; row < Tree().ChildCount(kNoNode); ++row) {
            if (NameOf(Tree().Child(kNoNode, row)) == name) {
                return Tree().Child(kNoNode, row);
            }
        }
        return kNoNode;
    }
    NodeId TrackWithKey(const std::string& key, NodeKind kind = NodeKind::Track) const {
        // FindNode maps the record's database index to the node of the given kind that shows it.
        return Tree().FindNode(db.FindDbKey(key), kind);
    }
};

using Keys = std::vector<std::string>;

// --- Membership per kind ---------------------------------------------------------------------

TEST(ViewBuilderTest, MembershipPerViewKind) {
    SmallLibrary f;
    // The renames change the views' kinds: "~FAV~" makes view 20 the favourites view, and "a - c"
    // makes view 21 a view of album artists from A to C.
    ASSERT_TRUE(f.views.RenameView(20, "~FAV~")); // was "E"
    ASSERT_TRUE(f.views.RenameView(21, "a - c")); // was "F"
    struct Case {
        int view;
        ViewMode mode;
        Keys keys;
    };
    const Case cases[] = {
        {kAll,
         ViewMode::AlbumArtist,
         {"K04", "K03", "K01", "K02", "K08", "K05", "K05~st01", "K06", "K07"}},
        {kMyMusic, ViewMode::AlbumArtist, {"K04", "K01"}},
        {kRock, ViewMode::AlbumArtist, {"K03", "K04"}}, // "Pop, Rock" does not begin with Rock
        {20, ViewMode::AlbumArtist, {"K01", "K06"}},    // favourites
        {kOther, ViewMode::AlbumArtist, {"K05", "K05~st01"}},
        {kLetterA, ViewMode::AlbumArtist, {"K03", "K01", "K02"}},
        {kLetterB, ViewMode::AlbumArtist, {"K08", "K05", "K05~st01"}},
        {21, ViewMode::AlbumArtist, {"K03", "K01", "K02", "K08", "K05", "K05~st01"}},
        {kDigits, ViewMode::AlbumArtist, {"K04"}},
        {kDigits, ViewMode::YearRecorded, {"K02", "K04", "K01", "K03"}}, // every year
        {kLetterA, ViewMode::TrackArtist, {"K03", "K01", "K02", "K07"}}, // by track artist
        {83, ViewMode::AlbumArtist, {}},
        {99, ViewMode::AlbumArtist, {}}, // no such view
    };
    // Membership follows the mode's grouping field. The digits view holds 10cc by album artist,
    // but every record with a year in YearRecorded mode. In TrackArtist mode, letter A takes Song
    // B by its track artist, while K01 to K03, which have no track artist, match through their
    // album artist.
    for (const Case& c : cases) {
        const LoadViewResult result = f.Load(c.view, c.mode);
        // A view with no members, even a view number that does not exist, is still built.
        EXPECT_TRUE(result.built);
        Keys keys = f.KeysInView();
        Keys expected = c.keys;
        // For these two views only the set of keys is compared, not their order.
        if (c.view == kRock || c.view == kDigits) {
            std::sort(keys.begin(), keys.end());
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(keys, expected) << "view " << c.view << " mode " << ToInt(c.mode);
    }
}

TEST(ViewBuilderTest, GenreViewMatchesTheFirstItemOrOneAfterASemicolon) {
    LibraryFixture f;
    const char* const genres[] = {
        "rock",      " Rock & Roll", "Pop;Rock",    "Pop; Rock", "Pop, Rock",
        "Hard Rock", "Électro",      "pop;électro", "ÉLECTRO-x", ""};
    int key = 0;
    for (const char* genre : genres) {
        f.Add({{AlbumArtist, "A"}, {Genre, genre}, {DatabaseKey, "K" + std::to_string(key++)}});
    }
    f.genres.RebuildGenreLists(f.db); // "Électro" becomes a custom genre
    ASSERT_TRUE(f.views.RenameView(5, "électro"));
    // ViewNamesChange follows the rename so that Kind(5) reflects the new name.
    f.views.ViewNamesChange();
    ASSERT_EQ(f.views.Kind(5), ViewKind::vkGenre);
    f.db.RebuildDatabaseIndexes(true);
    auto genres_in_view = [&f] {
        std::vector<std::string> in;
        for (int i = 0; i < f.db.Count(); ++i) {
            if (f.db.HasMark(i, database::RecordMark::InView)) {
                in.push_back(f.db.GetDbField(i, Genre));
            }
        }
        std::sort(in.begin(), in.end());
        return in;
    };
    // Matching ignores case; "Hard Rock" and "Pop, Rock" fail because Rock is not their first
    // item.
    f.Load(kRock);
    // RebuildGenreLists joined the items with ", ": only the first item can match now.
    EXPECT_EQ(genres_in_view(), (Keys{"Rock & Roll", "rock"}));
    // Writing "Pop;Rock" back after the rebuild restores the semicolon, and the item after it now
    // matches.
    f.db.SetDbField(f.db.FindDbKey("K2"), "Pop;Rock", Genre);
    f.Load(kRock);
    EXPECT_EQ(genres_in_view(), (Keys{"Pop;Rock", "Rock & Roll", "rock"}));
    f.Load(5);
    // Case is ignored for É as well, and "ÉLECTRO-x" matches by its start, while "pop;électro" was
    // rejoined with ", " and no longer matches.
    EXPECT_EQ(genres_in_view(), (Keys{"ÉLECTRO-x", "Électro"}));
}

TEST(ViewBuilderTest, PlaylistViewAdmitsEachEntryOnce) {
    SmallLibrary f;
    // Keys match regardless of case, a repeated key counts once, and an unknown key is skipped.
    f.Load(kPlaylist, ViewMode::AlbumArtist, {"K02", "k07", "K02", "missing"});
    EXPECT_EQ(f.KeysInView(), (Keys{"K02", "K07"}));
    f.Load(kPlaylist, ViewMode::AlbumArtist, {});
    EXPECT_TRUE(f.KeysInView().empty());
    EXPECT_EQ(f.Tree().ChildCount(kNoNode), 1); // the master node only
}

TEST(ViewBuilderTest, FavouritesOnlyNarrowsEveryView) {
    SmallLibrary f;
    f.builder.SetFavoritesOnly(true);
    LoadViewResult result = f.Load(kAll);
    EXPECT_EQ(f.KeysInView(), (Keys{"K01", "K06"}));
    // With favourites only on, the result sets filter_message; with it off the flag stays false.
    EXPECT_TRUE(result.filter_message);
    f.Load(kLetterA);
    EXPECT_EQ(f.KeysInView(), (Keys{"K01"}));
    f.builder.SetFavoritesOnly(false);
    result = f.Load(kLetterA);
    EXPECT_FALSE(result.filter_message);
}

TEST(ViewBuilderTest, FilterNarrowsAndItsActionsRewriteCodes) {
    SmallLibrary f;
    ViewFilter& filter = f.builder.Filter();
    filter.on = true;
    filter.passes = [&f](int index) { return f.db.GetDbField(index, Genre) != "Rock"; };
    f.Load(kMyMusic);
    // K04's genre is Rock, so only K01 of My Music passes.
    EXPECT_EQ(f.KeysInView(), (Keys{"K01"}));
    f.Load(kAll); // the whole database, filtered
    // Only K04 fails, leaving eight of the nine records.
    EXPECT_EQ(f.KeysInView().size(), 8u);

    // Replace View: the filter's result becomes the view's membership.
    filter.passes = [&f](int index) { return f.db.GetDbField(index, Genre) == "Jazz"; };
    filter.whole_database = true;
    filter.replace_view = true;
    // With replace_view and whole_database set, the Jazz record becomes My Music's only member.
    // Its view code is written to K07 and removed from K01, and both switches are turned off after
    // the action.
    const LoadViewResult result = f.Load(kMyMusic);
    EXPECT_TRUE(result.filter_action_done);
    EXPECT_FALSE(filter.on);
    EXPECT_FALSE(filter.replace_view);
    EXPECT_EQ(f.KeysInView(), (Keys{"K07"}));
    EXPECT_EQ(f.db.GetDbField(f.db.FindDbKey("K07"), UserViews), "5");
    EXPECT_EQ(f.db.GetDbField(f.db.FindDbKey("K01"), UserViews), "");
    f.Load(kMyMusic); // unfiltered now: the new membership
    EXPECT_EQ(f.KeysInView(), (Keys{"K07"}));
}

TEST(ViewBuilderTest, EditViewModeShowsEverythingAndEndsOnRuleViews) {
    SmallLibrary f;
    f.builder.SetEditViewMode(true);
    f.Load(kMyMusic);
    EXPECT_EQ(f.KeysInView(), (Keys{"K04", "K01"})); // the marks keep the membership
    EXPECT_EQ(f.Groups().size(), 4u);                // but every group is shown
    const NodeId abba = f.GroupNamed("Abba");
    // Abba shows both its albums, although only Gold has a member.
    EXPECT_EQ(f.Tree().ChildCount(abba), 2);
    // Abba has three tracks, one of them in My Music.
    EXPECT_EQ(f.Tree().NodeText(abba, 3), "   1 / 3");
    const LoadViewResult result = f.Load(kAll);
    // Loading a rule view ends edit-view mode and reports that it did.
    EXPECT_TRUE(result.edit_view_switched_off);
    EXPECT_FALSE(f.builder.EditViewMode());
}

TEST(ViewBuilderTest, EditViewModeIsRefusedForReservedViews) {
    SmallLibrary f;
    f.builder.Filter().on = true;
    f.builder.SetFavoritesOnly(true);
    EXPECT_FALSE(f.builder.ToggleEditViewMode(kAll));
    EXPECT_FALSE(f.builder.ToggleEditViewMode(kRock));
    // The refused views left the filter and favourites switches as they were.
    EXPECT_TRUE(f.builder.Filter().on); // nothing changed
    EXPECT_TRUE(f.builder.ToggleEditViewMode(kPlaylist));
    EXPECT_TRUE(f.builder.EditViewMode());
    // Accepting the switch turns the filter and favourites-only off.
    EXPECT_FALSE(f.builder.Filter().on);
    EXPECT_FALSE(f.builder.FavoritesOnly());
    EXPECT_TRUE(f.builder.ToggleEditViewMode(kMyMusic));
    EXPECT_FALSE(f.builder.EditViewMode());
}

TEST(ViewBuilderTest, ViewAfterASearch) {
    LibraryFixture f;
    // With no view renamed the answer is 0; once view 0 is renamed it moves to 1, and with views 0
    // and 1 both renamed it is -1.
    EXPECT_EQ(f.views.ViewAfterSearch(), 0);
    ASSERT_TRUE(f.views.RenameView(0, "Found"));
    EXPECT_EQ(f.views.ViewAfterSearch(), 1);
    ASSERT_TRUE(f.views.RenameView(1, "Fresh"));
    EXPECT_EQ(f.views.ViewAfterSearch(), -1);
}

// --- Grouping per mode -----------------------------------------------------------------------

TEST(ViewBuilderTest, GroupsPerMode) {
    SmallLibrary f;
    struct Case {
        ViewMode mode;
        Keys groups;
    };
    const Case cases[] = {
        {ViewMode::AlbumArtist, {"10cc", "Abba", "Beatles", "Various"}},
        {ViewMode::TrackArtist, {"10cc", "Abba", "Beatles", "Zappa"}},
        {ViewMode::Composer, {"! No Composer !", "Gouldman, Graham"}},
        {ViewMode::Conductor, {"! No Conductor !", "Martin"}},
        {ViewMode::Albums, {"Albums"}},
        {ViewMode::Tracks, {"Tracks"}},
        {ViewMode::YearRecorded, {"! No Year !", "1974", "1976"}},
        {ViewMode::Genre, {"! No Genre !", "Jazz", "Pop", "Pop, Rock", "Rock", "Rock & Roll"}},
        {ViewMode::MonthCataloged, {"2020 - 01", "2019 - 05", "2018 - 12"}}, // newest month first
    };
    // Records lacking the field fall under a "! No ... !" group that sorts first. Genres group by
    // the whole stored string, so "Pop, Rock" has its own group. Months read year - month from
    // CatMonth, so 201905 shows as "2019 - 05".
    for (const Case& c : cases) {
        f.Load(kAll, c.mode);
        EXPECT_EQ(f.Groups(), c.groups) << "mode " << ToInt(c.mode);
    }
}

TEST(ViewBuilderTest, AlbumsAndTracksComeFromTheRuns) {
    SmallLibrary f;
    f.Load(kAll, ViewMode::AlbumArtist);
    const NodeId abba = f.GroupNamed("Abba");
    EXPECT_EQ(f.Children(abba), (Keys{"Arrival", "Gold"}));
    // Gold's tracks come in track-number order.
    EXPECT_EQ(f.Children(f.Tree().Child(abba, 1)), (Keys{"Dancing Queen", "Waterloo"}));

    // Albums: one hidden group; two albums titled "Gold" by different artists stay apart.
    f.Load(kAll, ViewMode::Albums);
    const NodeId albums = f.Tree().Child(kNoNode, 1);
    EXPECT_TRUE(f.Tree().IsRowHidden(albums));
    // Albums sort by title, and the two "Gold" albums stay apart because their album artists
    // differ; column 2 of the second one shows Beatles.
    EXPECT_EQ(f.Children(albums), (Keys{"Arrival", "Gold", "Gold", "Help", "Hits", "Sheet Music"}));
    EXPECT_EQ(f.Tree().NodeText(f.Tree().Child(albums, 2), 2), "Beatles");
    EXPECT_EQ(f.Tree().NodeText(albums, 0), ""); // hidden rows have no text
    // Six albums and nine records; the time adds K01's 245 s and K02's trimmed 155 s, which is 400
    // s, or 6:40.
    EXPECT_EQ(f.Tree().NodeText(f.Tree().MasterNode(), 1), "Albums = 6   Tracks = 9   Time = 6:40");

    // Tracks: a flat list by title under a hidden group and a hidden album.
    f.Load(kAll, ViewMode::Tracks);
    const NodeId tracks_group = f.Tree().Child(kNoNode, 1);
    const NodeId all_tracks = f.Tree().Child(tracks_group, 0);
    // The hidden group's one child is the hidden album that holds every track.
    EXPECT_EQ(f.Tree().ChildCount(tracks_group), 1);
    EXPECT_TRUE(f.Tree().IsRowHidden(all_tracks));
    EXPECT_EQ(f.Children(all_tracks),
              (Keys{"Dancing Queen", "Help", "Help part", "Money", "Song A", "Song B",
                    "Wall Street Shuffle", "Waterloo", "Yesterday"}));
    EXPECT_FALSE(f.builder.Flags().show_track_numbers); // the Tracks mode turned them off
    EXPECT_EQ(f.Tree().NodeText(f.Tree().MasterNode(), 1), "Tracks = 9   Time = 6:40");
    f.Load(kAll, ViewMode::Genre);
    // The first count names the mode's grouping: six genre groups here.
    EXPECT_EQ(f.Tree().NodeText(f.Tree().MasterNode(), 1), "Genre = 6   Tracks = 9   Time = 6:40");
}

TEST(ViewBuilderTest, ModeChangeResetsTheLevelFlags) {
    SmallLibrary f;
    f.Load(kAll, ViewMode::AlbumArtist);
    LevelFlags& flags = f.builder.Flags();
    flags.track_nodes_on = true;
    // With track nodes on, the whole tree is expanded.
    EXPECT_EQ(f.Load(kAll, ViewMode::AlbumArtist).expansion, TreeExpansion::All);
    EXPECT_EQ(f.Load(kAll, ViewMode::Albums).expansion,
              TreeExpansion::RootsOneLevel); // tracks off, albums on
    EXPECT_FALSE(flags.track_nodes_on);
    EXPECT_TRUE(flags.album_nodes_on);
    flags.album_nodes_on = false;
    // With neither tracks nor albums on, the tree stays collapsed.
    EXPECT_EQ(f.Load(kAll, ViewMode::AlbumArtist).expansion, TreeExpansion::Collapsed);
    f.Load(kAll, ViewMode::Composer);
    EXPECT_FALSE(flags.hide_album_nodes); // cleared while tracks are not expanded
    flags.track_nodes_on = true;
    f.Load(kAll, ViewMode::Conductor);
    // With tracks expanded, Conductor mode hides the album nodes, so the first group's first child
    // row is hidden.
    EXPECT_TRUE(flags.hide_album_nodes);
    EXPECT_TRUE(f.Tree().IsRowHidden(f.Tree().Child(f.Tree().Child(kNoNode, 1), 0)));
}

// --- The tree as a model -----------------------------------------------------------------------

TEST(ViewBuilderTest, EveryNodeKnowsItsParentAndRow) {
    SmallLibrary f;
    for (const ViewMode mode : kViewModes) {
        f.Load(kMyMusic, mode);
        f.Load(kAll, mode);
        const LibraryTree& tree = f.Tree();
        int tracks = 0;
        // A depth-first walk with an explicit stack checks every parent and row link and counts
        // the track nodes, which must equal the nine records in every mode.
        std::vector<NodeId> pending{kNoNode};
        while (!pending.empty()) {
            const NodeId parent = pending.back();
            pending.pop_back();
            for (int row = 0; row < tree.ChildCount(parent); ++row) {
                const NodeId child = tree.Child(parent, row);
                ASSERT_NE(child, kNoNode);
                EXPECT_EQ(tree.Parent(child), parent);
                EXPECT_EQ(tree.Row(child), row);
                EXPECT_LE(tree.FirstIndex(child), tree.LastIndex(child));
                tracks += LibraryTree::Kind(child) == NodeKind::Track ? 1 : 0;
                pending.push_back(child);
            }
            // One past the last row yields kNoNode.
            EXPECT_EQ(tree.Child(parent, tree.ChildCount(parent)), kNoNode);
        }
        EXPECT_EQ(tracks, f.db.Count()) << "mode " << ToInt(mode);
    }
    const LibraryTree& tree = f.Tree();
    EXPECT_EQ(tree.Row(kNoNode), -1);
    // Ids that belong to no node give empty defaults: row -1, no children, no parent and no text.
    EXPECT_EQ(tree.Row(0xFFFFFFFFFFFFFFF1ull), -1);
    EXPECT_EQ(tree.ChildCount(0xFFFFFFFFFFFFFFF2ull), 0);
    EXPECT_EQ(tree.Parent(0xFFFFFFFFFFFFFFF3ull), kNoNode);
    EXPECT_EQ(tree.NodeText(0xFFFFFFFFFFFFFFF3ull, 0), "");
    EXPECT_EQ(tree.Child(kNoNode, -1), kNoNode);
}

TEST(ViewBuilderTest, NodeTexts) {
    SmallLibrary f;
    f.Load(kMyMusic, ViewMode::AlbumArtist);
    const LibraryTree& tree = f.Tree();
    const NodeId master = tree.MasterNode();
    EXPECT_EQ(tree.NodeText(master, 0), "My Music");
    // My Music holds two album artists (10cc and Abba), two albums and two tracks; only K01 has a
    // time, 245 s.
    EXPECT_EQ(tree.NodeText(master, 1),
              "Album Artists = 2   Albums = 2   Tracks = 2   Time = 4:05");
    const NodeId abba = f.GroupNamed("Abba");
    EXPECT_EQ(tree.NodeText(abba, 0), "Abba");
    EXPECT_EQ(tree.NodeText(abba, 3), "   1 / 3");
    EXPECT_EQ(tree.NodeText(abba, 7), "4:05");
    EXPECT_EQ(tree.NodeText(abba, 11), "Pop");

    f.Load(kAll, ViewMode::AlbumArtist);
    const NodeId gold = f.Tree().Child(f.GroupNamed("Abba"), 1);
    // In "~ All ~" both Gold tracks are members, so the count stands alone, with no total.
    EXPECT_EQ(tree.NodeText(gold, 3), "   2");
    EXPECT_EQ(tree.NodeText(gold, 6), "1976");
    EXPECT_EQ(tree.NodeText(gold, 7), "6:40"); // 245 s and the trimmed 155 s
    EXPECT_EQ(tree.NodeText(gold, 11), "Pop, Rock");
    const NodeId waterloo = tree.Child(gold, 1);
    // The track number and the title, two spaces apart.
    EXPECT_EQ(tree.NodeText(waterloo, 0), "02  Waterloo");
    // The trimmed 155 s, not the full 200 s.
    EXPECT_EQ(tree.NodeText(waterloo, 7), "2:35");
    EXPECT_EQ(tree.NodeText(waterloo, 9), "x");
    EXPECT_EQ(tree.NodeText(waterloo, 10), "c");
    EXPECT_EQ(tree.NodeText(waterloo, 14), "");
    // The 155 s trim comes back in milliseconds and negated.
    EXPECT_EQ(GetTrimmedTime(f.db, LibraryTree::NodeData(waterloo)), -155000);

    const NodeId part = f.TrackWithKey("K05~st01");
    // A sub-track shows its track and sub-track numbers joined by " - ".
    EXPECT_EQ(tree.NodeText(part, 0), "01 - 01  Help part");
    const NodeId shuffle = f.TrackWithKey("K04");
    EXPECT_EQ(tree.NodeText(shuffle, 11), "Gouldman, Graham");
    f.db.SetNameTransposition(true);
    // No reload happens between the two reads, so switching transposition on changes the text
    // straight away.
    EXPECT_EQ(tree.NodeText(shuffle, 11), "Graham Gouldman");
}

TEST(ViewBuilderTest, TimeTexts) {
    EXPECT_EQ(TimeText(245), "4:05");
    EXPECT_EQ(TimeText(5), "0:05");
    EXPECT_EQ(TimeText(3725), "1:02:05");
    EXPECT_EQ(TimeText(200 * 3600), "200:00:00");
    // Negative seconds print as 0:00, and 200 hours above still print in full.
    EXPECT_EQ(TimeText(-3), "0:00");
}

// --- Node info and selection -----------------------------------------------------------------

TEST(ViewBuilderTest, NodeInfoOfEachKind) {
    SmallLibrary f;
    f.Load(kMyMusic, ViewMode::AlbumArtist);
    TNodeInfo info;
    ASSERT_TRUE(f.Tree().GetNodeInfo(f.GroupNamed("Abba"), info));
    EXPECT_EQ(info.kind, NodeKind::Group);
    EXPECT_EQ(info.level, kLevelGroup);
    EXPECT_EQ(info.tree_kind, TreeKind::LibTree);
    // The group spans Abba's records in database order, K03 to K02, even in My Music; all_in_view
    // is 0 with only one of the three in the view.
    EXPECT_EQ(info.first_index, f.db.FindDbKey("K03"));
    EXPECT_EQ(info.last_index, f.db.FindDbKey("K02"));
    EXPECT_EQ(info.database_index, info.first_index);
    EXPECT_EQ(info.all_in_view, 0);
    EXPECT_EQ(info.name, "Abba");

    // Arrival has no members in My Music, so Gold is Abba's first child there.
    const NodeId gold = f.Tree().Child(f.GroupNamed("Abba"), 0);
    ASSERT_TRUE(f.Tree().GetNodeInfo(gold, info));
    EXPECT_EQ(info.kind, NodeKind::Album);
    EXPECT_EQ(info.level, kLevelAlbum);
    EXPECT_EQ(info.name, "Gold");
    // Gold spans two records, K01 and K02.
    EXPECT_EQ(info.last_index - info.first_index, 1);

    ASSERT_TRUE(f.Tree().GetNodeInfo(f.Tree().MasterNode(), info));
    EXPECT_EQ(info.kind, NodeKind::Master);
    EXPECT_EQ(info.level, kLevelMaster);
    EXPECT_EQ(info.database_index, 0);
    EXPECT_EQ(info.first_index, 0);
    // The master node covers records 0 to 8, all nine.
    EXPECT_EQ(info.last_index, 8);
    EXPECT_EQ(info.name, "My Music");

    f.Load(kAll, ViewMode::AlbumArtist);
    ASSERT_TRUE(f.Tree().GetNodeInfo(f.TrackWithKey("K05~st01"), info));
    EXPECT_EQ(info.kind, NodeKind::Track);
    EXPECT_EQ(info.level, kLevelTrack);
    EXPECT_EQ(info.is_sub_track, 1);
    EXPECT_EQ(info.name, "Help part");
    EXPECT_EQ(info.first_index, info.last_index);

    EXPECT_FALSE(f.Tree().GetNodeInfo(kNoNode, info));
    // For kNoNode the info is reset to Nothing and -1 as well as false being returned.
    EXPECT_EQ(info.kind, NodeKind::Nothing);
    EXPECT_EQ(info.database_index, -1);

    // Lacks own name: a group of track artists holding a record without one.
    f.Load(kAll, ViewMode::TrackArtist);
    ASSERT_TRUE(f.Tree().GetNodeInfo(f.GroupNamed("Abba"), info));
    // K01 to K03 have no track artist, so the Abba group in TrackArtist mode holds records without
    // a name of their own.
    EXPECT_EQ(info.lacks_own_name, 1);
    ASSERT_TRUE(f.Tree().GetNodeInfo(f.GroupNamed("Zappa"), info));
    EXPECT_EQ(info.lacks_own_name, 0);
    f.Load(kAll, ViewMode::Composer);
    ASSERT_TRUE(f.Tree().GetNodeInfo(f.GroupNamed("Gouldman, Graham"), info));
    EXPECT_EQ(info.lacks_own_name, 0);
    ASSERT_TRUE(f.Tree().GetNodeInfo(f.GroupNamed("! No Composer !"), info));
    EXPECT_EQ(info.lacks_own_name, 1);

    EXPECT_TRUE(GetTrackRowNodeInfo(f.db, TreeKind::TrackList, 0, 0, info));
    EXPECT_EQ(info.tree_kind, TreeKind::TrackList);
    EXPECT_EQ(info.database_index, 0);
    // Index 9 is one past the last record.
    EXPECT_FALSE(GetTrackRowNodeInfo(f.db, TreeKind::Playlist, 9, 0, info));
}

TEST(ViewBuilderTest, SelectionSurvivesAResort) {
    SmallLibrary f;
    f.Load(kAll, ViewMode::AlbumArtist);
    const NodeId beatles = f.GroupNamed("Beatles");
    ASSERT_NE(beatles, kNoNode);
    // A new artist sorting first moves every group down by one.
    f.Add(
        {{AlbumArtist, "Aaron"}, {AlbumTitle, "One"}, {TrackTitle, "First"}, {DatabaseKey, "K00"}});
    // Sort pending is set so that the load takes in the new record's place.
    f.db.SetSortPending(true);
    // The old node id is passed as the selection to carry; the result names Beatles but with the
    // new tree's id.
    LoadViewResult result = f.builder.LoadView(kAll, {}, beatles);
    EXPECT_EQ(LibraryTree::Kind(result.select), NodeKind::Group);
    EXPECT_EQ(f.NameOf(result.select), "Beatles");
    EXPECT_NE(result.select, beatles);

    // A track, after a change of mode; an album of another view.
    const NodeId money = f.TrackWithKey("K03");
    result = f.builder.LoadView(kAll, {}, money);
    f.db.SetViewMode(ViewMode::Tracks);
    f.db.SetSortPending(true);
    // The mode changes between the two loads, yet the track is found again by its record.
    result = f.builder.LoadView(kAll, {}, money);
    EXPECT_EQ(LibraryTree::Kind(result.select), NodeKind::Track);
    EXPECT_EQ(f.NameOf(result.select), "Money");
    f.Load(kAll, ViewMode::AlbumArtist);
    const NodeId sheet = f.Tree().Child(f.GroupNamed("10cc"), 0);
    result = f.builder.LoadView(kMyMusic, {}, sheet);
    // 10cc's Sheet Music is in My Music too, so the album is found in the other view.
    EXPECT_EQ(f.NameOf(result.select), "Sheet Music");

    // A track not in the new view, after the last track shown of its album: the first node.
    const NodeId waterloo = f.TrackWithKey("K02");
    result = f.builder.LoadView(kMyMusic, {}, waterloo);
    EXPECT_EQ(result.select, f.Tree().MasterNode());
    // A selection whose record went away: the first node.
    const NodeId yesterday = f.TrackWithKey("K08");
    f.Load(kAll, ViewMode::AlbumArtist);
    f.db.MarkForRemoval(f.db.FindDbKey("K08"));
    result = f.builder.LoadView(kAll, {}, f.TrackWithKey("K08"));
    // The record marked for removal is gone after the reload, and its old node falls back to the
    // master node.
    EXPECT_EQ(result.select, f.Tree().MasterNode());
    EXPECT_EQ(f.db.FindDbKey("K08"), -1);
    result = f.builder.LoadView(kAll, {}, yesterday); // a stale id from an older tree
    // An id from an older tree still gives a node rather than kNoNode.
    EXPECT_NE(result.select, kNoNode);
}

TEST(ViewBuilderTest, FindNodeWalksToTheNearestShownNode) {
    SmallLibrary f;
    f.Load(kMyMusic, ViewMode::AlbumArtist); // shows 10cc/Sheet Music/K04 and Abba/Gold/K01
    const LibraryTree& tree = f.Tree();
    EXPECT_EQ(tree.FindNode(-1, NodeKind::Track), kNoNode);
    // For the master kind, any index gives the master node.
    EXPECT_EQ(tree.FindNode(5, NodeKind::Master), tree.MasterNode());
    const int k03 = f.db.FindDbKey("K03"); // Abba/Arrival: not shown, before Abba/Gold
    EXPECT_EQ(f.NameOf(tree.FindNode(k03, NodeKind::Group)), "Abba");
    EXPECT_EQ(f.NameOf(tree.FindNode(k03, NodeKind::Album)), "Abba"); // the group, just before
    const int k08 = f.db.FindDbKey("K08"); // Beatles: after the last shown group
    EXPECT_EQ(tree.FindNode(k08, NodeKind::Track), kNoNode);
    const int k02 = f.db.FindDbKey("K02"); // after the last shown track of Abba/Gold
    EXPECT_EQ(tree.FindNode(k02, NodeKind::Track), kNoNode);
}

// --- Bad input -----------------------------------------------------------------------------------

TEST(ViewBuilderTest, EmptyAndClosedDatabasesGiveTheMasterNodeOnly) {
    LibraryFixture f;
    // An empty database: nothing is built, only the master node exists, and its info holds -1
    // indexes.
    LoadViewResult result = f.builder.LoadView(kAll, {}, kNoNode);
    EXPECT_FALSE(result.built);
    EXPECT_EQ(result.select, f.builder.Tree().MasterNode());
    EXPECT_EQ(f.builder.Tree().ChildCount(kNoNode), 1);
    TNodeInfo info;
    EXPECT_TRUE(f.builder.Tree().GetNodeInfo(result.select, info));
    EXPECT_EQ(info.database_index, -1);
    EXPECT_EQ(info.first_index, -1);
    EXPECT_EQ(f.builder.Tree().NodeText(result.select, 0), "~ All ~");

    f.Add({{AlbumArtist, "Abba"}, {DatabaseKey, "K1"}});
    f.db.SetMark(0, RecordMark::Changed);
    f.builder.SetDatabaseOpen(false);
    result = f.builder.LoadView(kAll, {}, kNoNode);
    EXPECT_FALSE(result.built);
    // A closed database skips the load, and the untouched Changed mark shows the records were left
    // alone.
    EXPECT_EQ(f.db.Marks(0), MarkBit(RecordMark::Changed)); // not touched
    f.builder.SetDatabaseOpen(true);
    result = f.builder.LoadView(kAll, {}, kNoNode); // records added without a rebuild
    EXPECT_TRUE(result.built);
    // The master node plus the Abba group.
    EXPECT_EQ(f.builder.Tree().ChildCount(kNoNode), 2);
}

TEST(ViewBuilderTest, DamagedRecordsLoadInEveryMode) {
    LibraryFixture f;
    // Four damaged lines and one good record make up the database.
    f.db.AppendRecord("not a record");
    f.db.AppendRecord("");
    f.db.AppendRecord(std::string(80, '\t'));
    f.db.AppendRecord("Abba\tGold\t01\t\tSong\t\xFF\xFE\t");
    f.Add({{AlbumArtist, "Abba"}, {DatabaseKey, "K1"}, {UserViews, "5"}});
    for (const ViewMode mode : kViewModes) {
        for (int view : {kAll, kMyMusic, kDigits, kLetterA, kOther, kRock}) {
            f.Load(view, mode);
            const LibraryTree& tree = f.builder.Tree();
            std::vector<NodeId> pending{kNoNode};
            while (!pending.empty()) {
                const NodeId parent = pending.back();
                pending.pop_back();
                for (int row = 0; row < tree.ChildCount(parent); ++row) {
                    const NodeId child = tree.Child(parent, row);
                    // Every column's text and every node's info are read; nothing is checked
                    // except that the reads complete.
                    for (int column = 0; column < LibraryTree::kColumnCount; ++column) {
                        tree.NodeText(child, column);
                    }
                    TNodeInfo info;
                    tree.GetNodeInfo(child, info);
                    pending.push_back(child);
                }
            }
        }
    }
    f.Load(kAll, ViewMode::AlbumArtist);
    // All five records, the damaged ones too, are in "~ All ~".
    EXPECT_EQ(f.KeysInView().size(), 5u);
}

TEST(ViewBuilderTest, CodesOutsideTheValidRangeAreIgnored) {
    LibraryFixture f;
    f.Add({{AlbumArtist, "A"}, {DatabaseKey, "K1"}, {UserViews, "\xC2\x85"}}); // view 83
    f.Add({{AlbumArtist, "B"}, {DatabaseKey, "K2"}, {UserViews, "\xC2\x86\xC3\xBF\x01\xFF"}});
    f.Add({{AlbumArtist, "C"}, {DatabaseKey, "K3"}, {UserViews, "1"}}); // below view 0
    f.db.RebuildDatabaseIndexes(true);
    // Only K1's code is in range, so view 83 holds just K1.
    f.Load(83);
    EXPECT_EQ(f.KeysInView(), (Keys{"K1"}));
    f.Load(0);
    EXPECT_TRUE(f.KeysInView().empty());
    f.views.SetViewMembershipChanged();
    f.views.RebuildUsedViewCodes();
    // Rebuilding the used codes keeps only the one in range.
    EXPECT_EQ(f.views.UsedViewCodes(), "\xC2\x85");
}

} // namespace
} // namespace jk::library::test
