/*
 * Tests ToggleTrackFlag, which flips a flag field over a list of record indexes. The state of the
 * first valid record decides, and every listed record is given the inverse of that state. The
 * fixture holds four records: Favorite is set only on record 1 and DisableXFade only on record 0.
 * Each case copies these records into a fresh database, so every case starts from that same state.
 */
#include "library/TrackFlags.h"

#include "database/Database.h"
#include "database/TrackRecord.h"

#include "support/FakeClock.h"
#include "support/RecordBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jk::library {
namespace {

using database::DisableXFade;
using database::Favorite;

class TrackFlagsTest : public ::testing::Test {
protected:
    TrackFlagsTest() {
        for (int i = 0; i < 4; ++i) {
            db.AppendRecord(test::RecordLine(
                {{database::TrackTitle, "T" + std::to_string(i)},
                 {database::DatabaseKey, "KEY" + std::to_string(i) + "XXXXXXXXXXX"},
                 {Favorite, i == 1 ? "1" : ""},
                 {DisableXFade, i == 0 ? "1" : ""}}));
        }
    }
    database::Database db{jk::test::RealClock()};
};

TEST_F(TrackFlagsTest, TheFirstRecordDecidesAndTheWholeSetTakesItsInverse) {
    struct Case {
        std::vector<int> indexes;
        int field;
        bool result;
        std::vector<bool> after;
    };
    // Each case starts from: favourites {0,1,0,0}, crossfade disabled {1,0,0,0}.
    const Case cases[] = {
        {{0, 1, 2}, Favorite, true, {true, true, true, false}},      // mixed set made uniform
        {{1, 3}, Favorite, false, {false, false, false, false}},     // first set: all cleared
        {{0, 3}, DisableXFade, false, {false, false, false, false}}, // crossfade allowed again
        {{2}, DisableXFade, true, {true, false, true, false}},
        {{-1, 99, 3}, Favorite, true, {false, true, false, true}}, // outside indexes skipped
        {{}, Favorite, false, {false, true, false, false}},
    };
    // Case {1, 3}: record 1 is a favourite, so both records are cleared and false comes back; case
    // {2} on DisableXFade sets record 2 and leaves record 0 set because it is not in the list.
    for (const Case& c : cases) {
        // Copying the lines through GetRecordLine means no case sees the flags changed by the one
        // before.
        database::Database fresh{jk::test::RealClock()};
        for (int i = 0; i < db.Count(); ++i) {
            fresh.AppendRecord(db.GetRecordLine(i));
        }
        // For {-1, 99, 3} the outside indexes are passed over, record 3 decides, and as it is not
        // a favourite the result is true; an empty list changes nothing and gives false.
        EXPECT_EQ(ToggleTrackFlag(fresh, c.indexes, c.field), c.result);
        std::vector<bool> after;
        for (int i = 0; i < fresh.Count(); ++i) {
            after.push_back(fresh.DbFieldIsSet(i, c.field));
        }
        // The message names the first index, or -1 for the empty list, so a failing case can be
        // told apart.
        EXPECT_EQ(after, c.after) << "first index " << (c.indexes.empty() ? -1 : c.indexes[0]);
    }
}

} // namespace
} // namespace jk::library
