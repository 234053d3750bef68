/*
 * Tests the helpers that turn a database record into display text: artist, composer and conductor
 * names with optional first-name-first transposition, placeholders for empty fields, the group
 * value for each view mode, and the month catalogued. A fixture appends three records to a
 * database that runs on a fake clock. The tests address these records by position, so the append
 * order in SetUp fixes which record is 0, 1 and 2. The last test checks that reading a group value
 * never writes, and that StoreMissingCatMonths is the pass that stores months and arms the save
 * countdown.
 */
#include "database/RecordDisplay.h"

#include "database/Database.h"
#include "support/FakeClock.h"
#include "support/RecordBuilder.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>

namespace jk::database {
namespace {

using test::RecordLine;

class RecordDisplayTest : public ::testing::Test {
protected:
    // Record positions follow the append order: the tests rely on record 0 being fully filled,
    // record 1 nearly empty and record 2 holding a damaged month.
    void SetUp() override {
        // 0: names stored surname first with their flags set
        db_.AppendRecord(RecordLine({{AlbumArtist, "Karajan, Herbert von"},
                                     {AlbumArtistTransposed, "1"},
                                     {TrackArtist, "Mutter, Anne-Sophie"},
                                     {TrackArtistTransposed, "1"},
                                     {Composer, "Bach, Johann Sebastian"},
                                     {ComposerTransposed, "1"},
                                     {Conductor, " Solti, Georg "},
                                     {ConductorTransposed, "1"},
                                     {Year, "1985"},
                                     {Genre, "classical;Baroque ,  Choral"},
                                     {CatMonth, "199911"},
                                     {DatabaseKey, "K0"}}));
        // 1: nearly empty; its key dates it to March 2021
        const std::uint32_t dos = (41u << 25) | (3u << 21) | (4u << 16);
        // The constant packs 41 at bit 25, 3 at bit 21 and 4 at bit 16, and the key is its decimal
        // text followed by "X"; the tests expect this record to group as "2021 - 03".
        db_.AppendRecord(
            RecordLine({{AlbumArtist, "Abba"}, {DatabaseKey, std::to_string(dos) + "X"}}));
        // 2: no key date and a damaged month
        db_.AppendRecord(
            RecordLine({{AlbumArtist, "Solo"}, {CatMonth, "19x9"}, {DatabaseKey, "K2"}}));
    }
    // Today is 15 June 2024.
    test::FakeClock clock_{test::FakeClock::Local(2024, 6, 15, 12)};
    // The database is built on the fake clock, so any date it depends on is fixed rather than
    // taken from the day the test runs.
    Database db_{clock_};
};

// Both settings are checked against record 0. With transposition off, the stored surname-first
// text comes back unchanged, and the conductor is trimmed of its blanks. With transposition on,
// each flagged name is turned around, e.g. "Bach, Johann Sebastian" becomes "Johann Sebastian
// Bach".
TEST_F(RecordDisplayTest, NamesFollowTheTranspositionSetting) {
    struct Case {
        bool transposition;
        std::string track_artist, composer, conductor, group0;
    } cases[] = {
        {false, "Mutter, Anne-Sophie", "Bach, Johann Sebastian", "Solti, Georg",
         "Karajan, Herbert von"},
        {true, "Anne-Sophie Mutter", "Johann Sebastian Bach", "Georg Solti", "Herbert von Karajan"},
    };
    for (const Case& c : cases) {
        // The setting is held by the database, so each loop iteration sets it explicitly instead
        // of relying on the previous case.
        db_.SetNameTransposition(c.transposition);
        EXPECT_EQ(GetTrackArtist(db_, 0, false), c.track_artist);
        EXPECT_EQ(GetComposer(db_, 0), c.composer);
        EXPECT_EQ(GetConductor(db_, 0), c.conductor);
        // The group values for the two artist modes follow the same setting as the single-field
        // getters.
        EXPECT_EQ(GetGroupValue(db_, 0, ViewMode::AlbumArtist), c.group0);
        EXPECT_EQ(GetGroupValue(db_, 0, ViewMode::TrackArtist), c.track_artist);
        // The combined display always shows first names first when flagged.
        EXPECT_EQ(GetArtistForDisplay(db_, 0), "Herbert von Karajan (Anne-Sophie Mutter)");
    }
}

TEST_F(RecordDisplayTest, FallbacksOfEmptyValues) {
    // The second argument chooses a fallback: with true, an empty track artist is replaced by the
    // album artist "Abba"; with false, it stays empty.
    EXPECT_EQ(GetTrackArtist(db_, 1, false), "");
    EXPECT_EQ(GetTrackArtist(db_, 1, true), "Abba");
    EXPECT_EQ(GetYear(db_, 1), "! No Year !");
    EXPECT_EQ(GetGenre(db_, 1), "! No Genre !");
    EXPECT_EQ(GetArtistForDisplay(db_, 1), "Abba");
    // Genre text is split at ';' and ',', each part is trimmed, and the parts are rejoined with ",
    // ": "classical;Baroque ,  Choral" becomes "classical, Baroque, Choral".
    EXPECT_EQ(GetGenre(db_, 0), "classical, Baroque, Choral");
    EXPECT_EQ(GetYear(db_, 0), "1985");
}

TEST_F(RecordDisplayTest, GroupValuePerMode) {
    // Both arrays are indexed by ToInt(mode), so their entries must follow the numbering of the
    // modes. "1999 - 11" is the stored "199911" split into year and month.
    const std::string expected0[] = {"Karajan, Herbert von",
                                     "Mutter, Anne-Sophie",
                                     "Bach, Johann Sebastian",
                                     "Solti, Georg",
                                     "Albums",
                                     "Tracks",
                                     "1985",
                                     "classical, Baroque, Choral",
                                     "1999 - 11"};
    // Record 1 shows placeholders for its empty composer, conductor, year and genre. Its track
    // artist falls back to the album artist, and its month comes from the date packed into its
    // key.
    const std::string expected1[] = {"Abba",     "Abba",   "! No Composer !", "! No Conductor !",
                                     "Albums",   "Tracks", "! No Year !",     "! No Genre !",
                                     "2021 - 03"};
    for (const ViewMode mode : kViewModes) {
        EXPECT_EQ(GetGroupValue(db_, 0, mode), expected0[ToInt(mode)]) << ToInt(mode);
        EXPECT_EQ(GetGroupValue(db_, 1, mode), expected1[ToInt(mode)]) << ToInt(mode);
    }
    // Index -1 gives "! None !" in a name mode, while Albums mode returns its fixed text even for
    // index 5, which is past the three records.
    EXPECT_EQ(GetGroupValue(db_, -1, ViewMode::AlbumArtist), "! None !");
    EXPECT_EQ(GetGroupValue(db_, 5, ViewMode::Albums), "Albums");
}

TEST_F(RecordDisplayTest, MonthCataloguedIsTakenFromTheKeyAndStoredOnlyByItsOwnPass) {
    // Starting the countdown at -1 makes any later arming visible: it must still be -1 after the
    // reads below.
    db_.SetSaveCountdown(-1);
    const std::string damaged = db_.GetDbField(2, CatMonth);
    // Reading the group value never writes.
    EXPECT_EQ(GetGroupValue(db_, 1, ViewMode::MonthCataloged), "2021 - 03");
    // Record 2 has neither a date in its key nor a valid month, so both halves of the group text
    // are empty.
    EXPECT_EQ(GetGroupValue(db_, 2, ViewMode::MonthCataloged), " - ");
    EXPECT_EQ(db_.GetDbField(1, CatMonth), "");
    EXPECT_EQ(db_.GetDbField(2, CatMonth), damaged);
    EXPECT_EQ(db_.SaveCountdown(), -1);

    // The pass returns 2 changes: record 1 gains "202103" from its key and record 2 loses its
    // damaged month. Record 0's six-digit month is left alone.
    EXPECT_EQ(StoreMissingCatMonths(db_), 2);
    EXPECT_EQ(db_.GetDbField(0, CatMonth), "199911"); // six digits: kept
    EXPECT_EQ(db_.GetDbField(1, CatMonth), "202103");
    // No date in the key: the damaged month is cleared and the record joins the undated group.
    EXPECT_EQ(db_.GetDbField(2, CatMonth), "");
    EXPECT_EQ(GetGroupValue(db_, 2, ViewMode::MonthCataloged), " - ");
    EXPECT_EQ(db_.SaveCountdown(), Database::kDefaultSaveDelay);
    // A second pass finds nothing left to change.
    EXPECT_EQ(StoreMissingCatMonths(db_), 0);
}

} // namespace
} // namespace jk::database
