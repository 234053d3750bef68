/*
 * Checks how NextTrack picks the following track from several sources: direct requests, the play
 * history, the album selection, the playlist in order or shuffled, and library random play. The
 * fixture builds seven tracks in three albums and wires a Playlist, a PlayHistory, a seeded
 * RandomSource and a FakeClock into NextTrack. It then hands NextTrack the PlayerState of a fake
 * player, whose fields each test sets. Play() acts as the player does: it asks for a track, adds
 * the chosen key to the history and reports that a track started, so each call moves both the
 * playlist marks and the history on. States() reads the marks as one character per row: '0'
 * waiting, '1' played, '2' playing, as the expectations show.
 */
#include "playlists/NextTrack.h"

#include "PlaylistFixture.h"
#include "core/RandomSource.h"
#include "database/Volumes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace jk::playlists {
namespace {

using database::Favorite;
using KeyList = std::vector<std::string>;

// The player and windows as the choice sees them, set by each test.
struct FakePlayer {
    bool stopped = false;
    bool copying = false;
    bool active = true;
    std::vector<int> selected;
    // Handed out once: take_album_selection resets it, so a selection set by a test is offered to
    // one call only.
    std::optional<int> album_selection;
    std::map<std::string, int> status; // availability by key; 1 (fixed disk) when not listed
    // Keys listed here make make_available return false, so NextTrack gets a track it cannot play.
    std::set<std::string> unplayable;  // refused by IsTrackOnline
    std::vector<std::string> short_messages;
    std::vector<std::string> temp_messages;
    // Counts calls to clear_ab_loop; ALookAheadIsReturnedByTheNextCallWithoutAMessage checks the
    // total after five calls.
    int ab_loop_clears = 0;
    // Counts calls to leave_stopped_state, which also clears `stopped`.
    int left_stopped = 0;

    // Builds the callbacks NextTrack reads. Each lambda captures this and `db` by reference, so
    // the FakePlayer and database must outlive the NextTrack holding the state. Field changes made
    // after SetPlayerState are seen at the next call.
    PlayerState State(const database::Database& db) {
        PlayerState state;
        state.stopped = [this] { return stopped; };
        state.copying_to_wav = [this] { return copying; };
        state.main_window_active = [this] { return active; };
        state.selected_rows = [this] { return selected; };
        state.take_album_selection = [this] {
            std::optional<int> taken = album_selection;
            album_selection.reset();
            return taken;
        };
        state.clear_ab_loop = [this] { ++ab_loop_clears; };
        // Looks up the availability by the key of the record at `index`; a key not in `status`
        // counts as on fixed disk.
        state.availability = [this, &db](int index) {
            const auto it = status.find(db.GetDbField(index, database::DatabaseKey));
            return it == status.end() ? database::kTrackOnFixedDisk : it->second;
        };
        state.make_available = [this](const std::string& key) { return !unplayable.contains(key); };
        state.show_short_message = [this](const std::string& text) {
            short_messages.push_back(text);
        };
        state.show_temp_message = [this](const std::string& text, int) {
            temp_messages.push_back(text);
        };
        state.leave_stopped_state = [this] {
            stopped = false;
            ++left_stopped;
        };
        return state;
    }
};

// Pearson's statistic of observed counts against expected weights.
double ChiSquare(const std::vector<int>& counts, const std::vector<double>& weights) {
    double total_weight = 0;
    int total = 0;
    for (std::size_t n = 0; n < counts.size(); ++n) {
        total_weight += weights[n];
        total += counts[n];
    }
    double chi = 0;
    for (std::size_t n = 0; n < counts.size(); ++n) {
        // The total is spread by weight: with 6000 draws and weights 1, 3, 1, 1 (sum 6), the
        // favourite expects 3000 and the others 1000 each.
        const double expected = total * weights[n] / total_weight;
        chi += (counts[n] - expected) * (counts[n] - expected) / expected;
    }
    return chi;
}

// Albums are Gold (A1–A3), Jazz (Q1, Q2) and Live (L1, L2); the library random tests rely on this
// grouping and on A2 being the one favourite.
class NextTrackTest : public ::testing::Test {
protected:
    NextTrackTest() {
        tracks_.Add("A1", "Abba", "Gold", "01", "Waterloo");
        tracks_.Add("A2", "Abba", "Gold", "02", "Dancing Queen", {{Favorite, "1"}});
        tracks_.Add("A3", "Abba", "Gold", "03", "Chiquitita");
        tracks_.Add("Q1", "Queen", "Jazz", "01", "Mustapha");
        tracks_.Add("Q2", "Queen", "Jazz", "02", "Fat Bottomed Girls");
        tracks_.Add("L1", "Queen", "Live", "01", "We Will Rock You");
        tracks_.Add("L2", "Queen", "Live", "02", "Let Me Entertain You");
        // Runs after the last Add, so Index and the library view see all seven tracks.
        tracks_.Rebuild();
        next_.SetPlayerState(player_.State(tracks_.db));
    }
    int Index(const std::string& key) const { return tracks_.Index(key); }
    // Appends rows in the given order, so row n holds keys[n].
    void AddKeys(const KeyList& keys) {
        for (const std::string& key : keys) {
            playlist_.AddItemToPlayList(Index(key));
        }
    }
    // A normal call as the player makes it when the track changes; the player then loads the
    // track, which enters the history. "-" when nothing was chosen or it cannot play.
    std::string Play() {
        // false asks for a real choice; true is the look-ahead that only peeks, as
        // ALookAheadIsReturnedByTheNextCallWithoutAMessage shows.
        const int index = next_.GetNextTrackToPlay(false);
        if (index < 0) {
            return "-";
        }
        const std::string key = tracks_.db.GetDbField(index, database::DatabaseKey);
        // The key enters the history only here, after a choice, so a "-" result leaves the history
        // unchanged.
        history_.AddToPlayHistory(key, tracks_.db);
        next_.FirstTrackStarted();
        return key;
    }
    std::string States() const {
        std::string states;
        for (const PlaylistEntry& entry : playlist_.Entries()) {
            // The row marks are stored as character values, so each casts straight to the
            // character that the expectations compare.
            states += static_cast<char>(entry.state);
        }
        return states;
    }
    void AllWaiting() {
        // Resets every mark so each shuffle trial draws from all rows afresh.
        for (int row = 0; row < playlist_.RowCount(); ++row) {
            playlist_.SetState(row, EntryState::Waiting);
        }
    }
    void EnableLibraryRandom() {
        next_.ToggleLibRandom();
        // Library random play chooses nothing until this delay has passed since switching on, so
        // the clock is moved past it at once.
        clock_.Advance(std::chrono::seconds(NextTrack::kLibRandomDelaySeconds));
    }

    // Declaration order matters: members are built in this order, and playlist_ and next_ take
    // references to members declared above them.
    test::TrackDatabase tracks_;
    Playlist playlist_{tracks_.db};
    PlayHistory history_;
    // A fixed seed makes the shuffle and library draws repeat from run to run.
    core::RandomSource random_{20240615};
    jk::test::FakeClock clock_;
    FakePlayer player_;
    NextTrack next_{tracks_.db, playlist_, history_, random_, clock_};
};

TEST_F(NextTrackTest, ShuffleOffPlaysInDisplayOrderAndEndsAfterTheLastRow) {
    AddKeys({"A1", "A2", "A3"});
    EXPECT_EQ(Play(), "A1");
    // After one Play, row 0 is playing and the others wait.
    EXPECT_EQ(States(), "200");
    EXPECT_EQ(next_.LastSource(), ChoiceSource::Playlist);
    EXPECT_EQ(Play(), "A2");
    // The row that was playing is marked played when the next one starts.
    EXPECT_EQ(States(), "120");
    playlist_.ToggleWithSpace(0); // the first row waits again
    EXPECT_EQ(Play(), "A3");
    // Past the last row without Repeat: the end, though the first row still waits.
    EXPECT_EQ(Play(), "-");
    // The last row has been marked played and no row plays; row 0 was set waiting again but is not
    // revisited without Repeat.
    EXPECT_EQ(States(), "011");
    EXPECT_EQ(playlist_.PlayingRow(), -1);
    EXPECT_EQ(next_.LastSource(), ChoiceSource::None);
    EXPECT_TRUE(player_.short_messages.empty()); // the playlist sets its own message
}

TEST_F(NextTrackTest, ShuffleOffWithRepeatStartsOverPastTheLastRow) {
    AddKeys({"A1", "A2"});
    next_.SetRepeat(true);
    EXPECT_EQ(Play(), "A1");
    playlist_.ToggleWithSpace(1); // the second row is marked played before its turn
    EXPECT_EQ(Play(), "A2");      // shuffle off plays played rows too
    // Past the end the first row plays; the marks stay while a row still waits.
    EXPECT_EQ(Play(), "A1");
    // Row 0 plays again while row 1 keeps its played mark.
    EXPECT_EQ(States(), "21");

    // Every row played: nothing in order, so the marks are reset and the first row other than
    // the one that was playing plays.
    playlist_.SetState(0, EntryState::Played);
    playlist_.SetState(1, EntryState::Played);
    // Row 0 is set playing and then marked played, so no row waits when the choice is made.
    playlist_.SetPlayingRow(0);
    playlist_.SetState(0, EntryState::Played);
    EXPECT_EQ(next_.NextTrackFromPlaylist(), "A2");
    // Only row 1 is playing; the reset left row 0 waiting.
    EXPECT_EQ(States(), "02");
}

TEST_F(NextTrackTest, ShuffleTakesTheFirstSelectedWaitingAvailableRowFirst) {
    AddKeys({"A1", "A2", "A3", "Q1", "Q2"});
    next_.SetShuffle(true);
    // Of the selected rows, row 0 is played and row 2 (A3) is unavailable, so only rows 3 and 4
    // qualify.
    playlist_.SetState(0, EntryState::Played);
    player_.status["A3"] = database::kTrackUnavailable;
    player_.selected = {0, 2, 3, 4};
    EXPECT_EQ(Play(), "Q1");
    EXPECT_EQ(Play(), "Q2");
    // Nothing selected waits and can play: the random choice, which never takes an unavailable or
    // played row.
    EXPECT_EQ(Play(), "A2");
    EXPECT_EQ(Play(), "-");
    // Row 2 (A3) stays waiting because it is unavailable.
    EXPECT_EQ(States(), "11011");
}

TEST_F(NextTrackTest, ShuffleWithoutRepeatEndsWhenAllPlayedAndWithRepeatSkipsTheLastRow) {
    AddKeys({"A1", "A2", "A3"});
    next_.SetShuffle(true);
    std::set<std::string> played;
    for (int n = 0; n < 3; ++n) {
        // The set collects each key once, so three distinct keys prove no row played twice.
        played.insert(Play());
    }
    EXPECT_EQ(played, (std::set<std::string>{"A1", "A2", "A3"})); // never a row twice
    EXPECT_EQ(Play(), "-");

    // The same with Repeat: the marks are reset and the first row other than the last played.
    AllWaiting();
    next_.SetRepeat(true);
    for (int n = 0; n < 3; ++n) {
        Play();
    }
    const int last = playlist_.PlayingRow();
    ASSERT_GE(last, 0);
    // The expected row is row 0, or row 1 when row 0 was the last played.
    const std::string expected = playlist_.Entry(last == 0 ? 1 : 0).key;
    EXPECT_EQ(Play(), expected);
    const std::string states = States();
    // Three rows, one now playing, so the other two are waiting after the reset.
    EXPECT_EQ(std::count(states.begin(), states.end(), '0'), 2);
}

TEST_F(NextTrackTest, AFavouriteIsThreeTimesAsLikelyInShuffle) {
    AddKeys({"A1", "A2", "A3", "Q1"}); // A2 is a favourite
    next_.SetShuffle(true);
    std::vector<int> counts(4, 0);
    for (int trial = 0; trial < 6000; ++trial) {
        AllWaiting();
        // Called directly, without Play, so the history does not grow across trials.
        const std::string key = next_.NextTrackFromPlaylist();
        // Maps the chosen key back to its row to count it.
        ++counts[static_cast<std::size_t>(playlist_.LocateItemInPlayList(key))];
    }
    // 3 degrees of freedom: 16.27 is the 0.999 quantile. Equal chances are far off.
    EXPECT_LT(ChiSquare(counts, {1, 3, 1, 1}), 16.27);
    // With equal weights each row expects 1500; a favourite drawn near 3000 times alone adds about
    // 1500²/1500 = 1500.
    EXPECT_GT(ChiSquare(counts, {1, 1, 1, 1}), 100.0);
}

TEST_F(NextTrackTest, AFavouriteIsThreeTimesAsLikelyInLibraryRandomPlay) {
    next_.SetShuffle(true);
    // L2 drops out of the view, L1 is unavailable, and Q2, though only cached, can still be
    // chosen.
    tracks_.db.ClearMarks(Index("L2")); // not in the view
    player_.status["L1"] = database::kTrackUnavailable;
    player_.status["Q2"] = database::kTrackCachedOnly;
    std::map<std::string, int> counts;
    for (int trial = 0; trial < 6000; ++trial) {
        ++counts[next_.ChooseLibraryRandom()];
    }
    EXPECT_EQ(counts.size(), 5u); // neither L1 nor L2
    const std::vector<int> observed = {counts["A1"], counts["A2"], counts["A3"], counts["Q1"],
                                       counts["Q2"]};
    // Weights sum to 7: A2 expects about 6000·3/7 ≈ 2571 draws and the other four about 857 each.
    EXPECT_LT(ChiSquare(observed, {1, 3, 1, 1, 1}), 18.47); // 4 degrees of freedom, 0.999
    EXPECT_GT(ChiSquare(observed, {1, 1, 1, 1, 1}), 100.0);
}

TEST_F(NextTrackTest, LibraryRandomInAlbumOrderFinishesTheAlbumThenStartsAnother) {
    // L1 unavailable means that an album start for "Live" is L2.
    player_.status["L1"] = database::kTrackUnavailable; // "Live" starts at its second track
    EnableLibraryRandom();
    // The direct request starts on A2; library random play then follows album order to A3.
    next_.RequestDirect(Index("A2"));
    EXPECT_EQ(Play(), "A2");
    EXPECT_EQ(Play(), "A3");
    EXPECT_EQ(next_.LastSource(), ChoiceSource::LibraryRandom);
    EXPECT_EQ(player_.short_messages.back(), "Library Random");

    // Within an album the next track must follow; after an album's last playable track (A3, Q2,
    // L2) a new album starts.
    const std::map<std::string, std::string> following = {{"A1", "A2"}, {"A2", "A3"}, {"Q1", "Q2"}};
    const std::set<std::string> album_starts = {"A1", "Q1", "L2"};
    // The album is the key's first letter: A, Q or L.
    auto album = [](const std::string& key) { return key.substr(0, 1); };
    std::string last = "A3";
    std::set<std::string> albums_started;
    for (int n = 0; n < 40; ++n) {
        const std::string key = Play();
        const auto next = following.find(last);
        if (next != following.end()) {
            EXPECT_EQ(key, next->second) << "after " << last;
        } else {
            EXPECT_TRUE(album_starts.contains(key)) << key << " after " << last;
            // A new album is never the one just finished.
            EXPECT_NE(album(key), album(last)) << "after " << last;
            albums_started.insert(key);
        }
        last = key;
    }
    // Over 40 plays, all three album starts are reached.
    EXPECT_EQ(albums_started, album_starts);
}

TEST_F(NextTrackTest, LibraryRandomWaitsForItsConditions) {
    AddKeys({"A1"});
    EXPECT_EQ(Play(), "A1");
    player_.stopped = true;
    next_.ToggleLibRandom();
    // Switching on while stopped calls leave_stopped_state once.
    EXPECT_EQ(player_.left_stopped, 1); // switching on leaves the stopped state
    EXPECT_EQ(player_.temp_messages.back(), "Library Random Play Enabled");
    EXPECT_EQ(Play(), "-"); // not 3 seconds yet
    clock_.Advance(std::chrono::seconds(3));
    struct Case {
        bool stopped, copying, active;
        bool plays;
    };
    // Only the last case, not stopped, not copying and with the main window active, may choose a
    // track.
    const Case cases[] = {{true, false, true, false},
                          {false, true, true, false},
                          {false, false, false, false},
                          {false, false, true, true}};
    for (const Case& c : cases) {
        player_.stopped = c.stopped;
        player_.copying = c.copying;
        player_.active = c.active;
        // A bare call, without Play, leaves the history as it is between cases.
        EXPECT_EQ(next_.GetNextTrackToPlay(false) >= 0, c.plays)
            << c.stopped << c.copying << c.active;
    }
    next_.ToggleLibRandom();
    EXPECT_EQ(player_.temp_messages.back(), "Library Random Play Disabled");
    // With library random off, the single row has played and Repeat is off, so nothing follows.
    EXPECT_EQ(Play(), "-");
}

TEST_F(NextTrackTest, PreviousTwiceThenNextWalksTheHistoryBeforeThePlaylistGoesOn) {
    AddKeys({"A1", "A2", "A3", "Q1"});
    EXPECT_EQ(Play(), "A1");
    EXPECT_EQ(Play(), "A2");
    EXPECT_EQ(Play(), "A3");
    // true means a track is playing, so the step goes past A3's own entry to A2.
    next_.PreviousPressed(true);
    EXPECT_EQ(Play(), "A2");
    EXPECT_EQ(next_.LastSource(), ChoiceSource::PreviousTrack);
    EXPECT_EQ(player_.short_messages.back(), "Previous Track");
    // The playing row follows the history key back to row 1.
    EXPECT_EQ(playlist_.PlayingRow(), 1);
    next_.PreviousPressed(true);
    EXPECT_EQ(Play(), "A1");
    // Next walks forward through the history (A2, A3) before the playlist goes on with Q1.
    EXPECT_EQ(Play(), "A2");
    EXPECT_EQ(Play(), "A3");
    EXPECT_EQ(Play(), "Q1");
    EXPECT_EQ(next_.LastSource(), ChoiceSource::Playlist);
    // Tracks replayed while stepping back are not added again.
    EXPECT_EQ(history_.Keys(), (KeyList{"A1", "A2", "A3", "Q1"}));
}

TEST_F(NextTrackTest, NextBeforeTheFirstTrackReplaysTheLastOneOfThePreviousRun) {
    // The history from a previous run ends with L1.
    history_.Load({"Q1", "L1"});
    AddKeys({"A1"});
    // Before any track has started, Next returns true and the following choice replays the last
    // track of the previous run.
    EXPECT_TRUE(next_.NextPressed(false));
    EXPECT_EQ(Play(), "L1");
    EXPECT_FALSE(next_.FirstStart());
    // Once a track has started, Next returns false and the choice comes from the playlist.
    EXPECT_FALSE(next_.NextPressed(true));
    EXPECT_EQ(Play(), "A1");
}

TEST_F(NextTrackTest, ALookAheadIsReturnedByTheNextCallWithoutAMessage) {
    AddKeys({"A1", "A2"});
    next_.RequestDirect(Index("Q2"));
    // The look-ahead returns the request without showing a message or using it up.
    EXPECT_EQ(next_.GetNextTrackToPlay(true), Index("Q2"));
    EXPECT_TRUE(next_.ChoicePending());
    EXPECT_TRUE(player_.short_messages.empty());
    EXPECT_EQ(next_.GetNextTrackToPlay(false), Index("Q2"));
    EXPECT_FALSE(next_.ChoicePending());
    // The message is shown once, at the real call that takes the pending choice.
    EXPECT_EQ(player_.short_messages, (KeyList{"Library Direct"}));
    EXPECT_EQ(Play(), "A1");

    // A look-ahead that finds nothing leaves nothing pending.
    playlist_.ClearPlayList();
    EXPECT_EQ(next_.GetNextTrackToPlay(true), -1);
    EXPECT_FALSE(next_.ChoicePending());
    AddKeys({"A3"});
    EXPECT_EQ(Play(), "A3");
    // Five calls to GetNextTrackToPlay were made in this test, two of them look-aheads, and five
    // clears are expected.
    EXPECT_EQ(player_.ab_loop_clears, 5);
}

TEST_F(NextTrackTest, SourcesInTheirOrder) {
    AddKeys({"A1", "A2", "A3"});
    EXPECT_EQ(Play(), "A1");
    EXPECT_EQ(Play(), "A2");

    // The album selection comes before the playlist ...
    player_.album_selection = Index("L2");
    EXPECT_EQ(Play(), "L2");
    EXPECT_EQ(player_.short_messages.back(), "Album Selection");
    // Row 1 (A2), playing before, was marked played; row 2 still waits.
    EXPECT_EQ(States(), "110"); // the playing row was marked played
    // ... the history before the album selection ...
    player_.album_selection = Index("Q1");
    // With a selection pending, stepping back comes first: A2, then forward to L2, and only then
    // Q1.
    next_.PreviousPressed(true);
    EXPECT_EQ(Play(), "A2");
    EXPECT_EQ(Play(), "L2");
    EXPECT_EQ(Play(), "Q1");
    // ... and a direct request before everything, taking the history to its end.
    next_.PreviousPressed(true);
    next_.RequestDirect(Index("Q2"));
    EXPECT_EQ(Play(), "Q2");
    // The direct request also moves the history position to its end.
    EXPECT_TRUE(history_.AtEnd());
}

TEST_F(NextTrackTest, ARequestedRowPlaysNextAndEndsSteppingBack) {
    AddKeys({"A1", "A2", "A3", "Q1"});
    EXPECT_EQ(Play(), "A1");
    EXPECT_EQ(Play(), "A2");
    next_.PreviousPressed(true);
    // The requested row wins over stepping back through the history.
    playlist_.SetRequestedRow(3);
    EXPECT_EQ(Play(), "Q1");
    EXPECT_EQ(playlist_.RequestedRow(), -1);
    // Row 3 plays; rows 0 and 1 keep their played marks and row 2 still waits.
    EXPECT_EQ(States(), "1102");
    EXPECT_TRUE(history_.AtEnd());
}

TEST_F(NextTrackTest, ATrackThatCannotPlayIsPassedOverAtTheNextCall) {
    AddKeys({"A1", "A2"});
    player_.unplayable.insert("A1");
    // A1 is chosen and its row marked playing, but make_available refuses it, so the call returns
    // -1.
    EXPECT_EQ(Play(), "-");
    EXPECT_EQ(States(), "20");
    // The refused key is still recorded as the last played.
    EXPECT_EQ(next_.LastPlayedKey(), "A1");
    EXPECT_EQ(Play(), "A2");
    // The next call marks the refused row played and goes on to A2.
    EXPECT_EQ(States(), "12");
}

TEST_F(NextTrackTest, NothingFromThePlaylistWhileThePlayerIsStopped) {
    AddKeys({"A1"});
    player_.stopped = true;
    // An empty key means no choice; the row stays waiting.
    EXPECT_EQ(next_.NextTrackFromPlaylist(), "");
    EXPECT_EQ(States(), "0");
}

TEST_F(NextTrackTest, SwitchesTellWhatTheyDid) {
    // Each click flips the switch and shows a message naming its new state.
    next_.ShuffleBtnClick();
    next_.ShuffleBtnClick();
    next_.RepeatBtnClick();
    EXPECT_EQ(player_.temp_messages,
              (KeyList{"Playlist Shuffle On", "Playlist Shuffle Off", "Playlist Repeat On"}));
    EXPECT_FALSE(next_.Shuffle());
    EXPECT_TRUE(next_.Repeat());

    // Repeat clears the marks when every row has played.
    AddKeys({"A1", "A2"});
    playlist_.SetState(0, EntryState::Played);
    playlist_.SetState(1, EntryState::Played);
    next_.RepeatBtnClick();
    EXPECT_EQ(player_.temp_messages.back(), "Playlist Repeat Off");
    // Both rows were played, so turning Repeat off also resets them to waiting.
    EXPECT_EQ(States(), "00");
}

} // namespace
} // namespace jk::playlists
