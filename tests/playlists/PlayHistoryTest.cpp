/*
 * Checks PlayHistory, a list of recently played keys with a position used for stepping back and
 * forward, against a database of sixty tracks. Adding a key ignores empty keys and a repeat of the
 * last key, and keeps only the newest kMaxKeys (50). Stepping back with a track playing skips that
 * track's own entry. While stepped back, adding does not grow the list but drops keys the database
 * no longer has, keeping the position on the same key.
 */
#include "playlists/PlayHistory.h"

#include "PlaylistFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jk::playlists {
namespace {

using KeyList = std::vector<std::string>;

class PlayHistoryTest : public ::testing::Test {
protected:
    PlayHistoryTest() {
        // Sixty tracks, more than the fifty-key limit, so trimming can be seen.
        for (int n = 0; n < 60; ++n) {
            tracks_.Add(Key(n), "Artist", "Album", std::to_string(n), "Title " + Key(n));
        }
        tracks_.Rebuild();
    }
    // Keys run from K100 (n = 0) to K159 (n = 59).
    static std::string Key(int n) { return "K" + std::to_string(100 + n); }

    test::TrackDatabase tracks_;
    PlayHistory history_;
};

TEST_F(PlayHistoryTest, NeverTheSameKeyTwiceInARowAndNeverMoreThanFifty) {
    history_.AddToPlayHistory(Key(0), tracks_.db);
    history_.AddToPlayHistory(Key(0), tracks_.db);
    // Both the repeat of K100 and the empty key are ignored.
    history_.AddToPlayHistory("", tracks_.db);
    EXPECT_EQ(history_.Keys(), (KeyList{Key(0)}));
    history_.AddToPlayHistory(Key(1), tracks_.db);
    history_.AddToPlayHistory(Key(0), tracks_.db); // not in a row: kept
    EXPECT_EQ(history_.Keys(), (KeyList{Key(0), Key(1), Key(0)}));

    // The first add (K100) repeats the last key and is ignored; the rest give 3 + 59 = 62 keys,
    // trimmed to the newest 50, K110 to K159.
    for (int n = 0; n < 60; ++n) {
        history_.AddToPlayHistory(Key(n), tracks_.db);
    }
    ASSERT_EQ(history_.Count(), PlayHistory::kMaxKeys);
    EXPECT_EQ(history_.Keys().front(), Key(10));
    EXPECT_EQ(history_.Keys().back(), Key(59));
    EXPECT_TRUE(history_.AtEnd());
}

TEST_F(PlayHistoryTest, StepsBackAndForwardAndAddsNothingWhileSteppingBack) {
    for (int n = 0; n < 4; ++n) {
        history_.AddToPlayHistory(Key(n), tracks_.db);
    }
    // Previous while the fourth plays: back past its own entry to the third.
    history_.StepBack(true);
    EXPECT_EQ(history_.Position(), 2);
    // The player loads the third track: the history stays as it is.
    EXPECT_EQ(history_.GetNextInPlayHistory(), Key(2));
    // While stepped back, loading the track at the position adds nothing.
    history_.AddToPlayHistory(Key(2), tracks_.db);
    EXPECT_EQ(history_.Count(), 4);
    EXPECT_EQ(history_.GetNextInPlayHistory(), Key(3));
    // Past the last entry an empty key is returned.
    EXPECT_EQ(history_.GetNextInPlayHistory(), "");

    struct Case {
        int position;
        bool playing;
        int after;
    };
    // From the end (position 4) with a track playing the step skips the playing entry to 2,
    // without one it goes to 3, from 1 with one playing it goes to 0, and at 0 it stays.
    const Case cases[] = {{4, true, 2}, {4, false, 3}, {1, true, 0}, {0, false, 0}};
    for (const Case& c : cases) {
        history_.MoveToEnd();
        // Single steps with nothing playing move one entry at a time down to the case's start.
        while (history_.Position() > c.position) {
            history_.StepBack(false);
        }
        history_.StepBack(c.playing);
        EXPECT_EQ(history_.Position(), c.after) << c.position << " " << c.playing;
    }
}

TEST_F(PlayHistoryTest, KeysGoneFromTheDatabaseAreDropped) {
    // Load drops the empty key but keeps "GONE", which is not in the database, and puts the
    // position at the end (4, the count).
    history_.Load({Key(0), "", "GONE", Key(1), Key(2)});
    EXPECT_EQ(history_.Keys(), (KeyList{Key(0), "GONE", Key(1), Key(2)}));
    EXPECT_EQ(history_.Position(), 4);

    // Stepping back to Key(1) and losing "GONE" before it keeps the position on Key(1).
    history_.StepBack(true);
    // Stepped back, this adds nothing but drops "GONE"; K101 moves to index 1 and the position
    // follows it there.
    history_.AddToPlayHistory(Key(5), tracks_.db);
    EXPECT_EQ(history_.Keys(), (KeyList{Key(0), Key(1), Key(2)}));
    EXPECT_EQ(history_.GetNextInPlayHistory(), Key(1));

    history_.MoveToEnd();
    // At the end the add appends again.
    history_.AddToPlayHistory(Key(5), tracks_.db);
    EXPECT_EQ(history_.Keys(), (KeyList{Key(0), Key(1), Key(2), Key(5)}));
}

TEST_F(PlayHistoryTest, LoadKeepsTheNewestFifty) {
    KeyList keys;
    // Fifty-five keys, K100 to K154; Load keeps the newest fifty, K105 to K154.
    for (int n = 0; n < 55; ++n) {
        keys.push_back(Key(n));
    }
    history_.Load(keys);
    EXPECT_EQ(history_.Count(), 50);
    EXPECT_EQ(history_.Keys().front(), Key(5));
    EXPECT_TRUE(history_.AtEnd());
}

} // namespace
} // namespace jk::playlists
