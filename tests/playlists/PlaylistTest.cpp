/*
 * Tests the playlist against a real database of eight records built by the fixture: Abba's Gold
 * album, a Queen track, a live file with two sub-tracks, and a second file of Waterloo on another
 * album. Each test adds entries by database index, or appends raw entries whose keys may match no
 * record, and then checks keys, arrival sequence numbers, entry states, returned rows, and the
 * messages and counts reported through the hooks. Helpers flatten the entries into key lists,
 * sequence lists and a one-character-per-entry state string, so expectations read as short
 * literals. A few plain tests cover the free text, time and LED colour functions.
 */
#include "playlists/Playlist.h"

#include "PlaylistFixture.h"
#include "database/Volumes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace jk::playlists {
namespace {

using database::AlbumTitle;
using database::Favorite;
using database::Genre;
using database::PlayingTime;
using database::SubTrack;
using database::TrackArtist;
using database::TrackTitle;

// Each test gets a fresh database and an empty playlist bound to it. The hook callbacks append to
// messages_ and count structure changes and clears, so tests can check side effects as well as
// results.
class PlaylistTest : public ::testing::Test {
protected:
    PlaylistTest() {
        // The extra fields give the Gold tracks distinct genres and one favourite, which the genre
        // sort and cell text tests rely on.
        tracks_.Add("A1", "Abba", "Gold", "01", "Waterloo", {{Genre, "Pop"}});
        tracks_.Add("A2", "Abba", "Gold", "02", "Dancing Queen", {{Favorite, "1"}});
        tracks_.Add("A3", "Abba", "Gold", "03", "Chiquitita", {{Genre, "Disco"}});
        tracks_.Add("Q1", "Queen", "Jazz", "01", "Mustapha", {{Genre, "Rock"}});
        // A live album held in one file, with its two sub-tracks.
        tracks_.Add("L1", "Queen", "Live", "01", "Live Killers", {{PlayingTime, "600000"}});
        // These sort right after their parent L1, so L1 to L1~st02 is a range of three consecutive
        // indexes; the album tests assert this as an index gap of 2.
        tracks_.Add("L1~st01", "Queen", "Live", "01", "We Will Rock You", {{SubTrack, "01"}});
        tracks_.Add("L1~st02", "Queen", "Live", "01", "Let Me Entertain You", {{SubTrack, "02"}});
        // Another file of "Waterloo", differently cased.
        tracks_.Add("Z1", "Various", "Hits", "07", "WATERLOO", {{TrackArtist, "ABBA"}});
        // Rebuild must follow the adds. It sorts the records and marks each one in view, and the
        // playlist only takes records that are in view.
        tracks_.Rebuild();
        // track_queued is left empty; the other three hooks feed the counters and message log
        // below.
        playlist_.SetHooks({.show_message =
                                [this](const std::string& text, int seconds) {
                                    messages_.push_back({text, seconds});
                                },
                            .structure_changed = [this] { ++structure_changes_; },
                            .track_queued = {},
                            .cleared = [this] { ++cleared_; }});
    }
    // Indexes are only valid until the next Rebuild, which may move records, so tests look them up
    // again after each one.
    int Index(const std::string& key) const { return tracks_.Index(key); }
    // ASSERT_TRUE inside a void helper returns only from the helper. A failed add therefore stops
    // the remaining adds and reports the key, but the test itself goes on.
    void AddKeys(const std::vector<std::string>& keys) {
        for (const std::string& key : keys) {
            ASSERT_TRUE(playlist_.AddItemToPlayList(Index(key))) << key;
        }
    }
    std::vector<std::string> Keys() const {
        std::vector<std::string> keys;
        for (const PlaylistEntry& entry : playlist_.Entries()) {
            keys.push_back(entry.key);
        }
        return keys;
    }
    std::vector<int> Sequences() const {
        std::vector<int> numbers;
        for (const PlaylistEntry& entry : playlist_.Entries()) {
            numbers.push_back(entry.sequence);
        }
        return numbers;
    }
    // Casting each state to a char makes the expectations strings such as "102", so states are
    // written as '0', '1' and '2'.
    std::string States() const {
        std::string states;
        for (const PlaylistEntry& entry : playlist_.Entries()) {
            states += static_cast<char>(entry.state);
        }
        return states;
    }
    // Row i gets the state states[i]. Rows beyond the end of the string keep their state.
    void SetStates(const std::string& states) {
        for (int row = 0; row < static_cast<int>(states.size()); ++row) {
            playlist_.SetState(row, static_cast<EntryState>(states[static_cast<std::size_t>(row)]));
        }
    }

    // tracks_ is declared before playlist_, so it is constructed first. playlist_ takes tracks_.db
    // in its initializer, so the order of these two members matters.
    test::TrackDatabase tracks_;
    Playlist playlist_{tracks_.db};
    // Each message is logged as its text and the number of seconds passed with it.
    std::vector<std::pair<std::string, int>> messages_;
    int structure_changes_ = 0;
    int cleared_ = 0;
};

using KeyList = std::vector<std::string>;
using Rows = std::vector<int>;

// Arrival numbers start at 0. Indexes -1 and Count() are refused, and lookup by key ignores case:
// "q1" finds row 1. Node lookups outside the rows give -1.
TEST_F(PlaylistTest, NewEntriesWaitAndCountTheirArrival) {
    AddKeys({"A1", "Q1"});
    EXPECT_EQ(playlist_.Entries(), (std::vector<PlaylistEntry>{{"A1", EntryState::Waiting, 0},
                                                               {"Q1", EntryState::Waiting, 1}}));
    EXPECT_FALSE(playlist_.AddItemToPlayList(-1));
    EXPECT_FALSE(playlist_.AddItemToPlayList(tracks_.db.Count()));
    EXPECT_EQ(playlist_.RowCount(), 2);
    EXPECT_EQ(playlist_.LocateItemInPlayList("q1"), 1);
    EXPECT_EQ(playlist_.GetNodeFromIndex(2), -1);
    EXPECT_EQ(playlist_.GetNodeFromIndex(-1), -1);
}

// With L1 already at row 0, the three-record range adds only L1 again, at row 1, and returns {1}.
// Its message is shown for 3 seconds.
TEST_F(PlaylistTest, AnAlbumLeavesOutTheSubTracksOfAParentAlreadyListed) {
    const int live = Index("L1");
    const int last = Index("L1~st02");
    ASSERT_EQ(last - live, 2);

    // The parent is in the playlist already: the album adds it again but not its sub-tracks.
    AddKeys({"L1"});
    EXPECT_EQ(playlist_.AddItemsToPlayList("Live", live, last), (Rows{1}));
    EXPECT_EQ(Keys(), (KeyList{"L1", "L1"}));
    EXPECT_EQ(messages_.front(), (std::pair<std::string, int>{"Adding \"Live\" to playlist.", 3}));

    // A single sub-track always comes.
    EXPECT_EQ(playlist_.AddItemsToPlayList("We Will Rock You", last - 1, last - 1), (Rows{2}));
    EXPECT_EQ(Keys(), (KeyList{"L1", "L1", "L1~st01"}));

    // Without the parent listed, the whole album comes; the parent, added first, then keeps the
    // sub-tracks out.
    playlist_.ClearPlayList();
    EXPECT_EQ(cleared_, 1);
    // The range from live + 1 holds only the two sub-tracks, so both come, at rows 0 and 1. The
    // full range then adds just L1, at row 2.
    EXPECT_EQ(playlist_.AddItemsToPlayList("Live", live + 1, last), (Rows{0, 1}));
    EXPECT_EQ(playlist_.AddItemsToPlayList("Live", live, last), (Rows{2}));
}

// Clearing A2's marks takes it out of the view, so the three-record Gold range adds only A1 and
// A3, at rows 0 and 1.
TEST_F(PlaylistTest, OnlyRecordsInTheViewAreAddedAndAnEmptyAddSaysSo) {
    const int first = Index("A1");
    tracks_.db.ClearMarks(Index("A2"));
    EXPECT_EQ(playlist_.AddItemsToPlayList("Gold", first, first + 2), (Rows{0, 1}));
    EXPECT_EQ(Keys(), (KeyList{"A1", "A3"}));

    messages_.clear();
    tracks_.db.ClearMarks(Index("Q1"));
    // When nothing is added, the call returns no rows and a message is shown for 2 seconds.
    EXPECT_TRUE(playlist_.AddItemsToPlayList("Jazz", Index("Q1"), Index("Q1")).empty());
    EXPECT_EQ(messages_.back(), (std::pair<std::string, int>{"Nothing added to playlist.", 2}));
}

// Of the three A1 entries, only the one at row 4 goes. The remaining entries are renumbered 0 to
// 3, and the count goes into the final message.
TEST_F(PlaylistTest, RemovingALibraryTrackTakesOnlyItsLastOccurrence) {
    AddKeys({"A1", "Q1", "A1", "A2", "A1"});
    const int a1 = Index("A1");
    EXPECT_EQ(playlist_.RemoveItemsFromPlaylist("Waterloo", a1, a1), 3);
    EXPECT_EQ(Keys(), (KeyList{"A1", "Q1", "A1", "A2"}));
    EXPECT_EQ(Sequences(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(messages_.front().first, "Removing \"Waterloo\" from playlist.");
    EXPECT_EQ(messages_.back(),
              (std::pair<std::string, int>{"1 Item(s) removed from playlist.", 3}));

    // An album removes one entry per track; a track not listed removes nothing, and says so.
    EXPECT_EQ(playlist_.RemoveItemsFromPlaylist("Gold", a1, Index("A3")), 1);
    EXPECT_EQ(Keys(), (KeyList{"A1", "Q1"}));
    EXPECT_EQ(messages_.back().first, "2 Item(s) removed from playlist.");
    // L1 is not listed, so nothing is removed, the call gives -1 and the message counts 0.
    EXPECT_EQ(playlist_.RemoveItemsFromPlaylist("Jazz", Index("L1"), Index("L1")), -1);
    EXPECT_EQ(messages_.back().first, "0 Item(s) removed from playlist.");

    // "XX" matches no entry. Q1 and A1 empty the playlist.
    EXPECT_EQ(playlist_.RemoveKeysFromPlaylist("Saved", {"Q1", "A1", "XX"}), -1); // nothing left
    EXPECT_TRUE(playlist_.Empty());
}

// DeleteRows takes rows in any order and may be given rows that are out of range. It returns the
// row to select, or -1 when nothing is left or nothing was deleted. After each case, sequences
// must again equal the rows.
TEST_F(PlaylistTest, DeletingRowsSelectsTheRowAfterTheLastDeleted) {
    struct Case {
        Rows deleted;
        KeyList left;
        int select;
    };
    // Trace of {3, 1}: A2 and Q1 go, leaving A1 A3 L1. L1 followed the last deleted row (3) and is
    // now at row 2, so 2 is selected. In the last case, rows 7 and -1 are out of range, so nothing
    // changes.
    const Case cases[] = {
        {{1}, {"A1", "A3", "Q1", "L1"}, 1}, {{3, 1}, {"A1", "A3", "L1"}, 2},
        {{4}, {"A1", "A2", "A3", "Q1"}, 3}, // the last row: the new last row
        {{0, 1, 2, 3, 4}, {}, -1},          {{7, -1}, {"A1", "A2", "A3", "Q1", "L1"}, -1},
    };
    for (const Case& c : cases) {
        playlist_.ClearPlayList();
        AddKeys({"A1", "A2", "A3", "Q1", "L1"});
        EXPECT_EQ(playlist_.DeleteRows(c.deleted), c.select);
        EXPECT_EQ(Keys(), c.left);
        for (int row = 0; row < playlist_.RowCount(); ++row) {
            EXPECT_EQ(playlist_.Entry(row).sequence, row);
        }
    }
}

// The playing row is forgotten once its entry is deleted. The requested row moves up one when a
// row above it goes, and becomes -1 when its own entry goes.
TEST_F(PlaylistTest, DeletingThePlayingOrRequestedRowForgetsIt) {
    AddKeys({"A1", "A2", "A3"});
    playlist_.SetPlayingRow(1);
    playlist_.SetRequestedRow(2);
    EXPECT_EQ(playlist_.PlayingRow(), 1);
    playlist_.DeleteRows({1});
    EXPECT_EQ(playlist_.PlayingRow(), -1);
    EXPECT_EQ(playlist_.RequestedRow(), 1); // follows its entry
    playlist_.DeleteRows({1});
    EXPECT_EQ(playlist_.RequestedRow(), -1);
}

// SetPlayingRow(0) makes row 0 play. Clearing the icon leaves it at '1' while row 2 still reads
// '2', so PlayingRow falls back to row 2.
TEST_F(PlaylistTest, ThePlayingRowIsTheFirstPlayingEntryWhenItsOwnNoLongerPlays) {
    AddKeys({"A1", "A2", "A3"});
    playlist_.SetPlayingRow(0);
    playlist_.SetState(2, EntryState::Playing);
    EXPECT_EQ(playlist_.PlayingRow(), 0);
    playlist_.ClearPLPlayingIcon();
    EXPECT_EQ(States(), "102");
    EXPECT_EQ(playlist_.PlayingRow(), 2);
}

// The second A2 (row 3) and Z1 (row 4) go, which makes 2. The two orphans have no record to
// compare, so they differ by key and both stay. Sequences close up to 0 through 5.
TEST_F(PlaylistTest, RemovingDuplicatesKeepsTheFirstAndDropsOtherFilesOfTheSameSong) {
    AddKeys({"A2", "A1", "Q1", "A2", "Z1", "A3"});
    playlist_.AppendEntry({"GONE1", EntryState::Waiting, 6});
    playlist_.AppendEntry({"GONE2", EntryState::Waiting, 7});
    EXPECT_EQ(playlist_.RemoveDuplicates(), 2);
    // Z1 is "ABBA" - "WATERLOO", the same song as A1; orphans differ by their keys alone.
    EXPECT_EQ(Keys(), (KeyList{"A2", "A1", "Q1", "A3", "GONE1", "GONE2"}));
    EXPECT_EQ(Sequences(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

// "GONE" duplicates "gone" by key alone. The A1 added later duplicates "a1", because "a1" finds
// the same record. Both later entries go, which makes 2.
TEST_F(PlaylistTest, KeysDifferingOnlyInCaseAreDuplicatesAndAParentAddedInTheSameRangeCounts) {
    playlist_.AppendEntry({"gone", EntryState::Waiting, 0});
    playlist_.AppendEntry({"GONE", EntryState::Waiting, 1});
    playlist_.AppendEntry({"a1", EntryState::Waiting, 2});
    AddKeys({"A1"});
    EXPECT_EQ(playlist_.RemoveDuplicates(), 2);
    EXPECT_EQ(Keys(), (KeyList{"gone", "a1"}));

    // The parent comes in the range itself, before its sub-tracks; a parent listed in other case
    // counts too.
    playlist_.ClearPlayList();
    // Only L1 comes. The sub-tracks that follow in the range see their parent already listed.
    playlist_.AddItemsToPlayList("Live", Index("L1"), Index("L1~st02"));
    EXPECT_EQ(Keys(), (KeyList{"L1"}));
    playlist_.ClearPlayList();
    playlist_.AppendEntry({"l1", EntryState::Waiting, 0});
    // The lower-case "l1" entry keeps both sub-tracks out, so nothing is added.
    playlist_.AddItemsToPlayList("Live", Index("L1~st01"), Index("L1~st02"));
    EXPECT_EQ(Keys(), (KeyList{"l1"}));
}

// Artist and title compare ignoring case beyond plain ASCII too; a track artist stands for the
// album artist, and texts that differ in more than case stay.
TEST_F(PlaylistTest, SongsEqualIgnoringCaseOutsideAsciiAreDuplicates) {
    tracks_.Add("E1", "Édith Piaf", "Best", "01", "Non, je ne regrette rien");
    tracks_.Add("E2", "ÉDITH PIAF", "Live", "04", "NON, JE NE REGRETTE RIEN");
    tracks_.Add("E3", "Various", "Chansons", "09", "non, je ne regrette rien",
                {{TrackArtist, "édith piaf"}});
    tracks_.Add("E4", "Edith Piaf", "Other", "01", "Non, je ne regrette rien");
    tracks_.Add("E5", "Édith Piaf", "Best", "02", "La Vie en rosé");
    tracks_.Add("E6", "Édith Piaf", "Live", "05", "LA VIE EN ROSÉ");
    tracks_.Rebuild();
    AddKeys({"E1", "E2", "E3", "E4", "E5", "E6"});
    EXPECT_EQ(playlist_.RemoveDuplicates(), 3);
    EXPECT_EQ(Keys(), (KeyList{"E1", "E4", "E5"}));
}

// Rows remember the record their key found; the database moving its records under them must not
// make them show another record.
TEST_F(PlaylistTest, RowsFollowTheirRecordsWhenTheDatabaseChanges) {
    // Row 3 uses the lower-case key "q1", which finds the same record as Q1.
    AddKeys({"Q1", "A3", "Z1"});
    playlist_.AppendEntry({"q1", EntryState::Waiting, 3});
    // Records that sort first move every other record down.
    tracks_.Add("B1", "Aaron", "First", "01", "Opening");
    tracks_.Add("B2", "Aaron", "First", "02", "Second");
    tracks_.Rebuild();
    // B1 and B2 sort first, so every original record moves down two indexes. The playlist rows
    // must follow their records and not their old numbers.
    EXPECT_NE(Index("Q1"), 3); // the records did move
    EXPECT_EQ(playlist_.DatabaseIndexes(),
              (Rows{Index("Q1"), Index("A3"), Index("Z1"), Index("Q1")}));
    EXPECT_EQ(playlist_.Text(1, 1, false), "Chiquitita");
    // A record removed leaves an orphan; the others still find theirs.
    tracks_.db.MarkForRemoval(Index("A3"));
    tracks_.Rebuild();
    EXPECT_EQ(playlist_.DatabaseIndexes(), (Rows{Index("Q1"), -1, Index("Z1"), Index("Q1")}));
    EXPECT_TRUE(playlist_.IsOrphan(1));
    // Trace: 4 entries including the orphan. Q1, Z1 and q1 take 200 seconds each, the orphan adds
    // nothing, which gives 600.
    EXPECT_EQ(playlist_.GetPlayListInfo(true), (PlaylistInfo{4, 600}));
}

// Changes to the records between rebuilds: a key changed in place leaves its rows orphans until
// it is back, and a title changed in place sorts by the new title.
TEST_F(PlaylistTest, RowsSeeRecordsChangedInPlace) {
    // A key changed in place is seen at once, without a Rebuild. Row 0 becomes an orphan under
    // "Q9", while row 1 still finds A1.
    AddKeys({"Q1", "A1", "A3"});
    ASSERT_EQ(playlist_.DatabaseIndex(0), Index("Q1"));
    const int q1 = Index("Q1");
    ASSERT_TRUE(tracks_.db.SetDbField(q1, "Q9", database::DatabaseKey));
    EXPECT_EQ(playlist_.DatabaseIndex(0), -1);
    EXPECT_EQ(playlist_.DatabaseIndex(1), Index("A1"));
    // Restoring the key in lower case makes row 0 find the record again, because key lookup
    // ignores case.
    ASSERT_TRUE(tracks_.db.SetDbField(q1, "q1", database::DatabaseKey));
    EXPECT_EQ(playlist_.DatabaseIndex(0), q1);

    ASSERT_TRUE(tracks_.db.SetDbField(Index("A1"), "Aardvark", TrackTitle));
    playlist_.SortByColumn(1, -1); // Aardvark, Chiquitita, Mustapha
    EXPECT_EQ(Keys(), (KeyList{"A1", "A3", "Q1"}));
}

// These cases show that ToggleStateIcon flips '0' and '1' and turns a playing '2' into '0'.
// ToggleWithSpace leaves '2' alone and ignores row 5, which is out of range.
TEST_F(PlaylistTest, PlayedMarks) {
    AddKeys({"A1", "A2", "A3"});
    struct Case {
        const char* before;
        // A pointer to a member function lets one table cover both toggles.
        void (Playlist::*toggle)(int);
        int row;
        const char* after;
    };
    const Case cases[] = {
        {"012", &Playlist::ToggleStateIcon, 0, "112"},
        {"012", &Playlist::ToggleStateIcon, 1, "002"},
        {"012", &Playlist::ToggleStateIcon, 2, "010"},
        {"012", &Playlist::ToggleWithSpace, 0, "112"},
        {"012", &Playlist::ToggleWithSpace, 1, "002"},
        {"012", &Playlist::ToggleWithSpace, 2, "012"},
        {"012", &Playlist::ToggleWithSpace, 5, "012"},
    };
    for (const Case& c : cases) {
        SetStates(c.before);
        (playlist_.*c.toggle)(c.row);
        EXPECT_EQ(States(), c.after) << c.before << " row " << c.row;
    }

    // ClearPlayed turns played '1' into waiting '0' and leaves the playing entry alone.
    // ResetPlayList refuses and changes nothing while any entry waits.
    SetStates("121");
    playlist_.ClearPlayed();
    EXPECT_EQ(States(), "020");
    EXPECT_FALSE(playlist_.ResetPlayList()); // something waits already
    EXPECT_EQ(States(), "020");
    SetStates("121");
    // With no entry waiting, the reset sets every state to '0', including the playing one.
    EXPECT_TRUE(playlist_.ResetPlayList());
    EXPECT_EQ(States(), "000");
}

// Trace: the old numbers 9, 0, 4, 0 are ranked. The two 0s take 0 and 1 in row order, 4 takes 2
// and 9 takes 3, which gives {3, 0, 2, 1}.
TEST_F(PlaylistTest, RenumberingRanksTheOldNumbers) {
    playlist_.AppendEntry({"A1", EntryState::Waiting, 9});
    playlist_.AppendEntry({"A2", EntryState::Waiting, 0});
    playlist_.AppendEntry({"A3", EntryState::Waiting, 4});
    playlist_.AppendEntry({"Q1", EntryState::Waiting, 0});
    playlist_.RenumberPlaylist();
    // Equal numbers (a loaded file gives every entry 0) keep their row order.
    EXPECT_EQ(Sequences(), (std::vector<int>{3, 0, 2, 1}));
}

// The predicate decides whether a record can be played. A2 fails it and GONE has no record, so 2
// go and the rest are renumbered. A second call, with an empty predicate, finds nothing to remove.
TEST_F(PlaylistTest, OrphansAndUnplayableTracksGo) {
    AddKeys({"A1", "A2", "A3"});
    playlist_.AppendEntry({"GONE", EntryState::Waiting, 3});
    const int a2 = Index("A2");
    EXPECT_EQ(playlist_.RemovePlayListOrphans([a2](int index) { return index != a2; }), 2);
    EXPECT_EQ(Keys(), (KeyList{"A1", "A3"}));
    EXPECT_EQ(Sequences(), (std::vector<int>{0, 1}));
    EXPECT_EQ(playlist_.RemovePlayListOrphans({}), 0);
}

// Promote gathers the selection, in row order, into a block that starts one row above the first
// selected row. Demote gathers it into a block that ends one row below the last selected row.
// Trace for "up": rows 2 and 4 go to rows 1 and 2, giving A1 A3 L1 A2 Q1. When the block cannot
// move, the rows come back unchanged.
TEST_F(PlaylistTest, MovesKeepTheSelectionsOrderAndTheArrivalNumbers) {
    struct Case {
        const char* name;
        std::vector<int> (Playlist::*move)(std::vector<int>);
        Rows selected;
        KeyList after;
        Rows moved;
    };
    const Case cases[] = {
        {"up", &Playlist::Promote, {2, 4}, {"A1", "A3", "L1", "A2", "Q1"}, {1, 2}},
        {"up at top", &Playlist::Promote, {0, 2}, {"A1", "A2", "A3", "Q1", "L1"}, {0, 2}},
        {"down", &Playlist::Demote, {0, 1}, {"A3", "A1", "A2", "Q1", "L1"}, {1, 2}},
        {"down apart", &Playlist::Demote, {0, 2}, {"A2", "Q1", "A1", "A3", "L1"}, {2, 3}},
        {"down at bottom", &Playlist::Demote, {4}, {"A1", "A2", "A3", "Q1", "L1"}, {4}},
        {"top", &Playlist::MoveToTop, {3, 1}, {"A2", "Q1", "A1", "A3", "L1"}, {0, 1}},
        {"bottom", &Playlist::MoveToBottom, {0, 2}, {"A2", "Q1", "L1", "A1", "A3"}, {3, 4}},
        {"below playing", &Playlist::MoveBelowPlaying, {4}, {"A1", "A2", "L1", "A3", "Q1"}, {2}},
    };
    for (const Case& c : cases) {
        playlist_.ClearPlayList();
        AddKeys({"A1", "A2", "A3", "Q1", "L1"});
        // Row 1 plays in every case, so "below playing" puts L1 at row 2.
        playlist_.SetPlayingRow(1);
        EXPECT_EQ((playlist_.*c.move)(c.selected), c.moved) << c.name;
        EXPECT_EQ(Keys(), c.after) << c.name;
        // An entry's arrival number is its position in the order of adding, so a move must carry
        // each entry's sequence with it instead of renumbering.
        std::vector<int> arrival;
        for (const std::string& key : Keys()) {
            const KeyList added{"A1", "A2", "A3", "Q1", "L1"};
            arrival.push_back(
                static_cast<int>(std::find(added.begin(), added.end(), key) - added.begin()));
        }
        EXPECT_EQ(Sequences(), arrival) << c.name;
    }

    // Without a playing entry there is nothing to go below.
    playlist_.ClearPlayList();
    AddKeys({"A1", "A2"});
    // With nothing playing, the selected row comes back unchanged.
    EXPECT_EQ(playlist_.MoveBelowPlaying({0}), (Rows{0}));
    EXPECT_EQ(Keys(), (KeyList{"A1", "A2"}));
}

// On the last of 3 rows, a drop from y 194 down gives -1, and a point over no row gives -1 too.
// Otherwise the drop targets the row under the point.
TEST_F(PlaylistTest, DroppingLibraryItemsOnTheFirstRowOrUnderTheLast) {
    // Rows of 20 pixels in a pane 200 pixels high showing 3 rows.
    struct Case {
        int row_under_point;
        int y;
        int target;
    };
    const Case cases[] = {{0, 5, 0},    {2, 50, 2},   {2, 193, 2},
                          {2, 194, -1}, {2, 199, -1}, {-1, 120, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(DropTargetRow(c.row_under_point, 3, c.y, 200), c.target)
            << c.row_under_point << " at " << c.y;
    }
    // Not the last row: the bottom edge does not matter.
    EXPECT_EQ(DropTargetRow(1, 3, 199, 200), 1);

    AddKeys({"Q1", "L1", "Z1"});
    const int gold = Index("A1");
    // Inserting before row 0 puts Gold first. The new entries still get the next arrival numbers,
    // 3 to 5, after the existing 0 to 2.
    EXPECT_EQ(playlist_.AddItemsBefore("Gold", gold, gold + 2, DropTargetRow(0, 3, 5, 200)),
              (Rows{0, 1, 2}));
    EXPECT_EQ(Keys(), (KeyList{"A1", "A2", "A3", "Q1", "L1", "Z1"}));
    EXPECT_EQ(Sequences(), (std::vector<int>{3, 4, 5, 0, 1, 2}));
    // The drop point near the bottom of the last row gives -1, so Q1 is appended at row 6.
    EXPECT_EQ(
        playlist_.AddItemsBefore("Jazz", Index("Q1"), Index("Q1"), DropTargetRow(5, 6, 196, 200)),
        (Rows{6}));
    EXPECT_EQ(Keys().back(), "Q1");
}

// Entries go right after the playing row. An empty playlist just appends, and a playing last row
// leaves the new entry at the end.
TEST_F(PlaylistTest, PlayNextGoesAfterThePlayingRow) {
    const int q1 = Index("Q1");
    EXPECT_EQ(playlist_.AddItemsPlayNext("Jazz", q1, q1), (Rows{0})); // empty: just appended
    AddKeys({"A1", "A2"});
    playlist_.SetPlayingRow(0);
    EXPECT_EQ(playlist_.AddItemsPlayNext("Gold", Index("A3"), Index("A3")), (Rows{1}));
    EXPECT_EQ(Keys(), (KeyList{"Q1", "A3", "A1", "A2"}));
    playlist_.SetPlayingRow(3);
    EXPECT_EQ(playlist_.AddItemsPlayNext("Jazz", q1, q1), (Rows{4})); // nothing follows
}

TEST_F(PlaylistTest, SortingBySeqNoRestoresTheArrivalOrder) {
    AddKeys({"Q1", "A3", "A1", "Z1", "A2"});
    playlist_.AppendEntry({"GONE", EntryState::Waiting, 5});
    ASSERT_EQ(Keys(), (KeyList{"Q1", "A3", "A1", "Z1", "A2", "GONE"}));
    const KeyList arrival = Keys();

    int selected = 0; // "Q1" stays selected through every sort
    // SortByColumn returns the new row of the given row. Mustapha sorts to row 2, so the selection
    // follows Q1.
    selected = playlist_.SortByColumn(1, selected);
    // Title: Chiquitita, Dancing Queen, Mustapha, Waterloo, WATERLOO (tie: artist), orphan last.
    EXPECT_EQ(Keys(), (KeyList{"A3", "A2", "Q1", "A1", "Z1", "GONE"}));
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(playlist_.MainColumn(), 1);
    // A second sort on the same column reverses it, so the orphan now comes first.
    selected = playlist_.SortByColumn(1, selected);
    EXPECT_EQ(Keys(), (KeyList{"GONE", "Z1", "A1", "Q1", "A2", "A3"}));
    selected = playlist_.SortByColumn(3, selected); // album: Gold, Hits, Jazz
    EXPECT_EQ(Keys(), (KeyList{"A1", "A2", "A3", "Z1", "Q1", "GONE"}));
    EXPECT_EQ(playlist_.MainColumn(), 3);
    // Column 8 is sorted, but the main column used for searching falls back to titles.
    selected = playlist_.SortByColumn(8, selected);
    EXPECT_EQ(playlist_.MainColumn(), 1);

    // Column 0 sorts by arrival number, restoring the order of adding. Its second step reverses
    // that order.
    selected = playlist_.SortByColumn(0, selected);
    EXPECT_EQ(Keys(), arrival);
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(playlist_.NextSortStep(), 2);
    playlist_.SortByColumn(0, -1);
    EXPECT_EQ(Keys(), (KeyList{"GONE", "A2", "Z1", "A1", "A3", "Q1"}));
    EXPECT_EQ(playlist_.NextSortStep(), 1); // steps 1, 2 and then start over

    // Adding forgets the sorted column.
    AddKeys({"L1"});
    playlist_.AddItemsToPlayList("Jazz", Index("Q1"), Index("Q1"));
    EXPECT_EQ(playlist_.SortColumn(), -1);
    EXPECT_EQ(playlist_.NextSortStep(), 1);
}

// A2 has no genre and ends last both times. Ascending gives Pop, Rock, then A2; the second sort
// gives Rock, Pop, then A2.
TEST_F(PlaylistTest, AnEmptyFirstFieldSortsLastExceptDescending) {
    AddKeys({"Q1", "A2", "A1"}); // genres Rock, none, Pop
    playlist_.SortByColumn(4, -1);
    EXPECT_EQ(Keys(), (KeyList{"A1", "Q1", "A2"}));
    playlist_.SortByColumn(4, -1);
    EXPECT_EQ(Keys(), (KeyList{"Q1", "A1", "A2"}));
}

// The search ignores case, starts at the given row and includes it ("CHI" from row 2 finds row 2).
// An empty text finds nothing. Searching uses the main column, which is the sorted column for
// columns 1 to 4 and titles otherwise.
TEST_F(PlaylistTest, IncrementalSearchOnTheMainColumnWithOrphansMatchingAnything) {
    AddKeys({"A1", "Q1", "A3"});
    EXPECT_EQ(playlist_.FindIncremental("mus", 0), 1);
    EXPECT_EQ(playlist_.FindIncremental("CHI", 2), 2);
    EXPECT_EQ(playlist_.FindIncremental("xyz", 0), -1);
    EXPECT_EQ(playlist_.FindIncremental("", 0), -1);
    playlist_.SortByColumn(2, -1); // artist: Abba, Abba, Queen
    EXPECT_EQ(playlist_.FindIncremental("que", 0), 2);
    playlist_.SortByColumn(4, -1); // genre: Disco, Pop, Rock
    EXPECT_EQ(playlist_.FindIncremental("roc", 0), 2);
    playlist_.SortByColumn(5, -1); // beyond column 4: titles again
    EXPECT_EQ(playlist_.MainColumn(), 1);
    EXPECT_EQ(playlist_.FindIncremental("wat", 0), playlist_.LocateItemInPlayList("A1"));

    playlist_.AppendEntry({"GONE", EntryState::Waiting, 3});
    // The orphan has no text to compare, so even "xyz" stops at row 3.
    EXPECT_EQ(playlist_.FindIncremental("xyz", 0), 3);
}

// Trace: A1 200 + L1 600 + A2 200 = 1000 seconds over 3 waiting tracks. Passing true also counts
// the orphan, which adds no time. Once A1 plays it no longer waits: 2 tracks, 800 seconds, which
// is 13 minutes 20.
TEST_F(PlaylistTest, TotalsCountOnlyWaitingTracks) {
    AddKeys({"A1", "L1", "A2"});
    playlist_.AppendEntry({"GONE", EntryState::Waiting, 3});
    EXPECT_EQ(playlist_.GetPlayListInfo(false), (PlaylistInfo{3, 1000}));
    EXPECT_EQ(playlist_.GetPlayListInfo(true), (PlaylistInfo{4, 1000}));
    playlist_.SetPlayingRow(0);
    EXPECT_EQ(playlist_.GetPlayListInfo(false), (PlaylistInfo{2, 800}));
    EXPECT_EQ(TotalTimeText(playlist_.GetPlayListInfo(false).seconds), "00:13:20");

    SetStates("1111");
    EXPECT_EQ(playlist_.GetPlayListInfo(false), (PlaylistInfo{0, 0}));
    EXPECT_EQ(TotalTimeText(0), "00:00:00");
    playlist_.ClearPlayed();
    EXPECT_EQ(playlist_.GetPlayListInfo(false), (PlaylistInfo{3, 1000}));
}

// Hours are not capped at two digits, and negative times show as zero. The short message puts the
// new time into a "Playlist" text. Other texts are kept unless the flag is set, in which case the
// "Playlist" text is built anyway.
TEST(PlaylistTexts, TotalTimeAndShortMessage) {
    EXPECT_EQ(TotalTimeText(59), "00:00:59");
    EXPECT_EQ(TotalTimeText(3725), "01:02:05");
    EXPECT_EQ(TotalTimeText(100 * 3600 + 1), "100:00:01");
    EXPECT_EQ(TotalTimeText(-5), "00:00:00");
    EXPECT_EQ(ShortPlaylistMessage("Playlist 00:00:01", 61, false), "Playlist 00:01:01");
    EXPECT_EQ(ShortPlaylistMessage("Library Random", 61, false), "Library Random");
    EXPECT_EQ(ShortPlaylistMessage("Library Random", 61, true), "Playlist 00:01:01");
}

// Each case pairs a list of entry statuses with the colour expected. Both mixes of available and
// unavailable tracks share one value, while all-unavailable and empty lists each have their own.
TEST(PlaylistLed, ColourFollowsTheEntriesAvailability) {
    using database::kTrackCachedOnly;
    using database::kTrackOnFixedDisk;
    using database::kTrackOnline;
    using database::kTrackOnlineAndCached;
    using database::kTrackUnavailable;
    struct Case {
        std::vector<int> statuses;
        int colour;
    };
    const Case cases[] = {
        {{}, 8421504},
        {{kTrackOnFixedDisk, kTrackOnlineAndCached, kTrackCachedOnly}, 16744448},
        {{kTrackOnFixedDisk, kTrackOnline}, 9162544},
        {{kTrackOnline, kTrackUnavailable}, 16744646},
        {{kTrackOnFixedDisk, kTrackUnavailable}, 16744646},
        {{kTrackUnavailable, kTrackUnavailable}, 222439},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlaylistLedColour(c.statuses), c.colour);
    }
    EXPECT_EQ(kLedAllOffline & 0xFF, 231); // red in the lowest byte
}

// Column 0 shows sequence + 1. With the flag set, column 1 is prefixed by the track number and two
// spaces. A2's favourite shows as "*" in column 5, and 200000 in PlayingTime shows as "3:20".
// Orphans and column 14 give empty text, and captions run from column 0 to column 13.
TEST_F(PlaylistTest, CellTexts) {
    AddKeys({"Z1", "A2"});
    playlist_.AppendEntry({"GONE", EntryState::Waiting, 2});
    EXPECT_EQ(playlist_.Text(0, 0, false), "1");
    EXPECT_EQ(playlist_.Text(0, 1, false), "WATERLOO");
    EXPECT_EQ(playlist_.Text(0, 1, true), "07  WATERLOO");
    EXPECT_EQ(playlist_.Text(0, 2, false), "ABBA");
    EXPECT_EQ(playlist_.Text(1, 2, false), "Abba"); // no track artist: the album artist
    EXPECT_EQ(playlist_.Text(0, 3, false), "Hits");
    EXPECT_EQ(playlist_.Text(1, 5, false), "*");
    EXPECT_EQ(playlist_.Text(1, 8, false), "3:20");
    EXPECT_EQ(playlist_.Text(1, 9, false), "x");
    EXPECT_EQ(playlist_.Text(2, 0, false), "3");
    EXPECT_EQ(playlist_.Text(2, 1, false), "");
    EXPECT_EQ(playlist_.Text(0, 14, false), "");
    EXPECT_EQ(Playlist::ColumnCaption(0), "Seq No");
    EXPECT_EQ(Playlist::ColumnCaption(13), "Conductor");
}

// The adds made by AddKeys fall before the snapshot. The add, promote, delete and clear each count
// once, while a duplicate pass that removes nothing does not, which gives 4.
TEST_F(PlaylistTest, StructuralChangesAreReported) {
    AddKeys({"A1", "A2"});
    const int before = structure_changes_;
    playlist_.AddItemsToPlayList("Jazz", Index("Q1"), Index("Q1"));
    playlist_.Promote({2});
    playlist_.DeleteRows({0});
    playlist_.RemoveDuplicates(); // nothing to remove: no change
    playlist_.ClearPlayList();
    EXPECT_EQ(structure_changes_ - before, 4);
}

} // namespace
} // namespace jk::playlists
