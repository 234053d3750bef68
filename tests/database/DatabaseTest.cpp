#include "database/Database.h"

#include "../core/ScriptedUserInterface.h"
#include "core/Collation.h"
#include "core/DialogMemory.h"
#include "core/Dialogs.h"
#include "core/Utf8.h"
#include "database/FileKey.h"
#include "database/RecordDisplay.h"
#include "support/FakeClock.h"
#include "support/RecordBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <numeric>
#include <utility>

namespace jk::database {
namespace {

using test::RecordLine;

// Noon on 15 June 2024: the "today" of the tests that date keys.
const test::FakeClock& June15() {
    static const test::FakeClock clock(test::FakeClock::Local(2024, 6, 15, 12));
    return clock;
}

// A track with the fields that decide sorting and albums.
std::string Track(const std::string& key, const std::string& artist, const std::string& album,
                  const std::string& number, const std::string& title,
                  test::FieldValues more = {}) {
    return RecordLine({{AlbumArtist, artist},
                       {AlbumTitle, album},
                       {TrackNumber, number},
                       {TrackTitle, title},
                       {DatabaseKey, key},
                       {FileName, "/music/" + key + ".mp3"}},
                      more);
}

std::vector<std::string> Column(const Database& db, int field) {
    std::vector<std::string> values;
    for (int i = 0; i < db.Count(); ++i) {
        values.push_back(db.GetDbField(i, field));
    }
    return values;
}

class DatabaseTest : public ::testing::Test {
protected:
    void Add(const std::string& line) { db_.AppendRecord(line); }
    test::FakeClock clock_{test::FakeClock::Local(2024, 6, 15, 12)};
    Database db_{clock_};
};

// FindDbKey as a plain binary search of the key index.
int SearchKeyIndex(const Database& db, std::string_view key) {
    key = core::TrimView(key);
    if (key.empty()) {
        return -1;
    }
    auto key_of = [&db](int index) { return core::TrimView(db.GetDbFieldRaw(index, DatabaseKey)); };
    const std::vector<int>& index = db.KeyIndex();
    const auto it =
        std::lower_bound(index.begin(), index.end(), key, [&](int e, std::string_view k) {
            return CompareDbText(key_of(e), k) < 0;
        });
    return it == index.end() || CompareDbText(key_of(*it), key) != 0 ? -1 : *it;
}

// Keys found one by one and all at once, fresh from the index and after records changed
// without a rebuild, are those the binary search finds; KeyGeneration tells every change of a
// record's place or key, and only those.
TEST_F(DatabaseTest, KeyLookupsFindWhatTheBinarySearchOfTheKeyIndexFinds) {
    const std::vector<std::string> keys = {"K1",       "k2",      "Äpfel",   "äPFEL2",
                                           "Straße",   "STRASSE", "bad\xff", "bad\xfe",
                                           " Spaced ", "ΣΊΣΥΦΟΣ", "K1~st01"};
    for (std::size_t n = 0; n < keys.size(); ++n) {
        Add(Track(keys[n], "Artist", "Album", "01", "Title " + std::to_string(n)));
    }
    Add(Track("k1", "Artist", "Copy", "01", "Same key, other case")); // a duplicate key
    Add(Track("", "Artist", "Keyless", "01", "No key"));
    db_.RebuildDatabaseIndexes(true);
    std::deque<std::string> texts = {"", "  ", "K3", "bad\xfd", "straße", "strasse"};
    for (const std::string& key : keys) {
        texts.push_back(key);
        texts.push_back(core::Trim(key));
        texts.push_back(core::ToUpperUtf8(key));
        texts.push_back(core::ToLowerUtf8(key));
        texts.push_back("\t" + key + " ");
    }
    const std::vector<std::string_view> queries(texts.begin(), texts.end());
    auto expect_as_searched = [&](const char* when) {
        SCOPED_TRACE(when);
        // The queries above, and every record's own key in the order of the list (as a playlist
        // of a view lists them: runs of records one after the other, duplicate keys among them).
        std::vector<std::string> own_keys;
        for (int i = 0; i < db_.Count(); ++i) {
            own_keys.push_back(db_.GetDbField(i, DatabaseKey));
        }
        const std::vector<std::string_view> in_order(own_keys.begin(), own_keys.end());
        for (const std::vector<std::string_view>* list : {&queries, &in_order}) {
            std::vector<int> all;
            db_.FindDbKeys(*list, all);
            ASSERT_EQ(all.size(), list->size());
            for (std::size_t n = 0; n < list->size(); ++n) {
                const int searched = SearchKeyIndex(db_, (*list)[n]);
                EXPECT_EQ(db_.FindDbKey((*list)[n]), searched) << (*list)[n];
                EXPECT_EQ(all[n], searched) << (*list)[n];
            }
        }
    };
    expect_as_searched("fresh");
    EXPECT_GE(db_.FindDbKey("äpfel"), 0);
    EXPECT_EQ(db_.FindDbKey("K1"), db_.FindDbKey("k1"));

    std::uint64_t generation = db_.KeyGeneration();
    auto changed = [&] {
        const bool differs = db_.KeyGeneration() != generation;
        generation = db_.KeyGeneration();
        return differs;
    };
    EXPECT_TRUE(db_.SetDbField(db_.FindDbKey("k2"), "x", Comment));
    EXPECT_FALSE(changed());
    db_.SetMarksInViewOnly(0);
    EXPECT_FALSE(changed());
    EXPECT_TRUE(db_.SetDbField(db_.FindDbKey("k2"), "K2 renamed", DatabaseKey));
    EXPECT_TRUE(changed());
    expect_as_searched("a key changed");
    EXPECT_TRUE(db_.DeleteRecord(0));
    EXPECT_TRUE(changed());
    expect_as_searched("a record deleted");
    db_.AppendRecord(Track("K3", "Artist", "Album", "02", "Late"));
    EXPECT_TRUE(changed());
    expect_as_searched("a record appended");
    EXPECT_TRUE(db_.SetRecordLine(1, Track("K4", "Artist", "Album", "03", "Replaced")));
    EXPECT_TRUE(changed());
    db_.RebuildDatabaseIndexes(true);
    EXPECT_TRUE(changed());
    expect_as_searched("rebuilt");
    EXPECT_GE(db_.FindDbKey("k3"), 0);
    EXPECT_GE(db_.FindDbKey("k2 RENAMED"), 0);

    // Another database never shows a generation this one had.
    Database other(clock_);
    EXPECT_NE(other.KeyGeneration(), generation);
}

TEST_F(DatabaseTest, SetDbFieldStartsTheCountdownOnlyForRealChanges) {
    Add(Track("K1", "Abba", "Gold", "01", "Waterloo"));
    db_.RebuildDatabaseIndexes(true);
    db_.SetSaveCountdown(-1);

    EXPECT_FALSE(db_.SetDbField(0, "Waterloo", TrackTitle));
    EXPECT_EQ(db_.SaveCountdown(), -1);
    EXPECT_FALSE(db_.SetDbField(1, "x", TrackTitle));
    EXPECT_FALSE(db_.SetDbField(-1, "x", TrackTitle));
    EXPECT_FALSE(db_.SetDbField(0, "x", 56));
    EXPECT_EQ(db_.SaveCountdown(), -1);

    EXPECT_TRUE(db_.SetDbField(0, "SOS", TrackTitle));
    EXPECT_EQ(db_.SaveCountdown(), Database::kDefaultSaveDelay);
    EXPECT_EQ(db_.GetDbField(0, TrackTitle), "SOS");

    db_.SetSaveDelay(Database::kNeverSave);
    EXPECT_TRUE(db_.CopyDbField(0, 0, AlbumArtist) == false); // same value
    EXPECT_TRUE(db_.SetDbFieldFlag(0, true, Favorite));
    EXPECT_EQ(db_.SaveCountdown(), Database::kNeverSave);
    EXPECT_TRUE(db_.IsFavorite(0));
    EXPECT_EQ(db_.GetDbField(0, Favorite), "1");
    EXPECT_TRUE(db_.SetDbFieldFlag(0, false, Favorite));
    EXPECT_EQ(db_.GetDbField(0, Favorite), "");
}

TEST_F(DatabaseTest, IntegerZeroIsStoredEmpty) {
    Add(Track("K1", "A", "B", "01", "C", {{PlayCount, "4"}}));
    EXPECT_TRUE(db_.SetDbFieldInt(0, 0, PlayCount));
    EXPECT_EQ(db_.GetDbFieldRaw(0, PlayCount), "");
    EXPECT_EQ(db_.GetDbFieldInt(0, PlayCount), 0);
    EXPECT_FALSE(db_.DbFieldIsSet(0, PlayCount));
    EXPECT_TRUE(db_.SetDbFieldInt(0, 5000000000LL, CachedFileSize));
    EXPECT_EQ(db_.GetDbFieldInt(0, CachedFileSize), 5000000000LL);
}

TEST_F(DatabaseTest, ChangeInViewWhileSortPendingAsksForViewReload) {
    Add(Track("K1", "A", "B", "01", "C"));
    Add(Track("K2", "A", "B", "02", "D"));
    db_.RebuildDatabaseIndexes(true);
    db_.SetMarksInViewOnly(0);
    EXPECT_TRUE(db_.SetDbField(1, "x", Comment));
    EXPECT_FALSE(db_.ViewReloadPending()); // no sort pending
    db_.SetSortPending(true);
    EXPECT_TRUE(db_.SetDbField(1, "y", Comment));
    EXPECT_FALSE(db_.ViewReloadPending()); // not in view
    EXPECT_TRUE(db_.SetDbField(0, "y", Comment));
    EXPECT_TRUE(db_.ViewReloadPending());
}

TEST_F(DatabaseTest, KeysParentsAndSubTracks) {
    Add(Track("123456789LIVE", "DJ", "Set", "01", "Whole", {{FileName, "/usb/live.MP3"}}));
    Add(Track("123456789LIVE~st01", "DJ", "Set", "01", "Piece 1",
              {{SubTrack, "01"}, {FileName, "/usb/"}}));
    Add(Track("123456789LIVE~st02", "DJ", "Set", "01", "Piece 2",
              {{SubTrack, "02"}, {FileName, "/usb/"}}));
    // A key of another file that sorts between the parent's key and its sub-tracks' keys.
    Add(Track("123456789LIVEA", "DJ", "Other", "01", "Other", {{FileName, "/usb/a.wav"}}));
    Add(Track("555ORPHAN~st01", "X", "Y", "01", "Orphan", {{FileName, "/usb/"}}));
    db_.RebuildDatabaseIndexes(true);

    const int parent = db_.FindDbKey("123456789live");
    const int sub1 = db_.FindDbKey("123456789LIVE~ST01");
    const int sub2 = db_.FindDbKey("123456789LIVE~st02");
    const int other = db_.FindDbKey("123456789LIVEA");
    const int orphan = db_.FindDbKey("555ORPHAN~st01");
    ASSERT_GE(parent, 0);
    ASSERT_GE(sub1, 0);
    ASSERT_GE(sub2, 0);
    ASSERT_GE(other, 0);
    EXPECT_EQ(db_.FindDbKey("nothing"), -1);
    EXPECT_EQ(db_.FindDbKey(""), -1);

    EXPECT_FALSE(db_.IsSubTrack(parent));
    EXPECT_TRUE(db_.IsSubTrack(sub1));
    EXPECT_FALSE(db_.IsSubTrack(-1));
    EXPECT_EQ(db_.ParentIndex(sub2), parent);
    EXPECT_EQ(db_.ParentIndex(parent), parent);
    EXPECT_EQ(db_.ParentIndex(orphan), -1);
    EXPECT_EQ(db_.ParentIndex(-1), -1);

    EXPECT_EQ(db_.GetTrackFile(sub1), "/usb/live.MP3");
    EXPECT_EQ(db_.GetTrackFile(orphan), "");
    EXPECT_EQ(db_.GetTrackFile(-1), "");
    EXPECT_EQ(db_.TrackFileKind(sub1), FileKind::Mp3);
    EXPECT_EQ(db_.TrackFileKind(other), FileKind::Wav);
    EXPECT_EQ(db_.TrackFileKind(orphan), FileKind::Other);

    EXPECT_EQ(db_.NextSubTrack(parent), sub1);
    EXPECT_EQ(db_.NextSubTrack(sub1), sub2);
    EXPECT_EQ(db_.NextSubTrack(sub2), -1);
    EXPECT_EQ(db_.NextSubTrack(other), -1);

    db_.SetSubTracksField(parent, "Live!", Comment);
    EXPECT_EQ(db_.GetDbField(sub1, Comment), "Live!");
    EXPECT_EQ(db_.GetDbField(sub2, Comment), "Live!");
    EXPECT_EQ(db_.GetDbField(parent, Comment), "");
    EXPECT_EQ(db_.GetDbField(other, Comment), "");
}

TEST_F(DatabaseTest, RemovingAParentRemovesItsSubTracksInOneRebuild) {
    for (const bool through_mark_for_removal : {true, false}) {
        Database db(jk::test::RealClock());
        db.AppendRecord(Track("K", "A", "B", "01", "Parent"));
        db.AppendRecord(Track("K~st01", "A", "B", "01", "S1", {{SubTrack, "01"}}));
        db.AppendRecord(Track("K~st02", "A", "B", "01", "S2", {{SubTrack, "02"}}));
        db.AppendRecord(Track("KA", "A", "B", "02", "Neighbour"));
        db.AppendRecord(Track("L", "A", "B", "03", "Keep"));
        db.RebuildDatabaseIndexes(true);
        if (through_mark_for_removal) {
            db.MarkForRemoval(db.FindDbKey("K"));
        } else {
            db.SetMark(db.FindDbKey("K"), RecordMark::DeleteFile);
        }
        EXPECT_TRUE(db.RemovalPending());
        db.RebuildDatabaseIndexes(false);
        EXPECT_FALSE(db.RemovalPending());
        EXPECT_EQ(Column(db, DatabaseKey), (std::vector<std::string>{"KA", "L"}));
        EXPECT_EQ(db.FindDbKey("K~st01"), -1);
        EXPECT_EQ(db.FindDbKey("L"), 1);
    }
}

TEST_F(DatabaseTest, MarksAreOneBytePerRecord) {
    Add(Track("K1", "A", "B", "01", "C"));
    db_.SetMark(0, RecordMark::Changed);
    db_.SetMark(0, RecordMark::InView);
    EXPECT_TRUE(db_.HasMark(0, RecordMark::Changed));
    EXPECT_FALSE(db_.RemovalPending());
    db_.ClearMark(0, RecordMark::Changed);
    EXPECT_EQ(db_.Marks(0), MarkBit(RecordMark::InView));
    db_.ClearMarks(0);
    EXPECT_EQ(db_.Marks(0), 0);
    db_.SetMark(5, RecordMark::Remove); // outside: nothing happens
    EXPECT_FALSE(db_.RemovalPending());
    EXPECT_FALSE(db_.HasMark(5, RecordMark::Remove));
}

TEST_F(DatabaseTest, SortsByGroupAlbumAndTrackIgnoringCase) {
    Add(Track("K1", "émile", "Deux", "02", "b"));
    Add(Track("K2", "Zoe", "Z", "01", "z"));
    Add(Track("K3", "Émile", "deux", "01", "a"));
    Add(Track("K4", "Eve", "Un", "01", "x"));
    Add(Track("K5", "Émile", "Autre", "01", "y"));
    db_.RebuildDatabaseIndexes(true);
    // "É" sorts with the e's (before "Eve"), not after "Z".
    EXPECT_EQ(Column(db_, DatabaseKey), (std::vector<std::string>{"K5", "K3", "K1", "K4", "K2"}));
    // "émile" and "Émile" are one group; "deux" and "Deux" one album.
    const Filis f = db_.GetFilis(2);
    EXPECT_EQ(f.first_of_group, 0);
    EXPECT_EQ(f.last_of_group, 2);
    EXPECT_EQ(f.first_of_album, 1);
    EXPECT_EQ(f.last_of_album, 2);
    EXPECT_EQ(db_.GetFilis(3).first_of_group, 3);
    EXPECT_EQ(db_.GetFilis(3).last_of_group, 3);
    std::vector<int> album;
    db_.GetAlbumDbIndexes(1, album);
    EXPECT_EQ(album, (std::vector<int>{1, 2}));
    EXPECT_TRUE(db_.AlbumIndex().empty()); // mode 0 keeps albums contiguous
}

// A re-sort reuses the sort pieces of the titles it made before: a changed title, records gone
// and a changed locale must still sort as a fresh database would.
TEST_F(DatabaseTest, ReSortsFollowChangedTitlesRemovalsAndTheLocale) {
    const std::string saved_locale = core::CollationLocale();
    core::SetCollationLocale("en_US");
    Add(Track("K1", "Artist", "Album", "", "Zebra"));
    Add(Track("K2", "Artist", "Album", "", "Ängel"));
    Add(Track("K3", "Artist", "Album", "", "Mond"));
    Add(Track("K4", "Artist", "Album", "", "Öl"));
    db_.SetViewMode(ViewMode::Tracks); // tracks by title
    db_.RebuildDatabaseIndexes(true);
    EXPECT_EQ(Column(db_, TrackTitle), (std::vector<std::string>{"Ängel", "Mond", "Öl", "Zebra"}));
    // The same position now holds another title.
    db_.SetDbField(db_.FindDbKey("K3"), "Aal", TrackTitle);
    db_.RebuildDatabaseIndexes(true);
    EXPECT_EQ(Column(db_, TrackTitle), (std::vector<std::string>{"Aal", "Ängel", "Öl", "Zebra"}));
    // Positions shift after a removal; a record line replaced whole.
    db_.MarkForRemoval(db_.FindDbKey("K2"));
    db_.SetRecordLine(db_.FindDbKey("K1"), Track("K1", "Artist", "Album", "", "Birke"));
    db_.RebuildDatabaseIndexes(true);
    EXPECT_EQ(Column(db_, TrackTitle), (std::vector<std::string>{"Aal", "Birke", "Öl"}));
    // Swedish puts ö after z.
    Add(Track("K5", "Artist", "Album", "", "Zeder"));
    core::SetCollationLocale("sv_SE");
    db_.RebuildDatabaseIndexes(true);
    EXPECT_EQ(Column(db_, TrackTitle), (std::vector<std::string>{"Aal", "Birke", "Zeder", "Öl"}));
    core::SetCollationLocale(saved_locale);
}

TEST_F(DatabaseTest, AlbumIndexesPerViewMode) {
    // Same album spread over composers: in mode 2 the album is not contiguous in the list.
    Add(Track("K1", "Orchestra", "Works", "03", "Third", {{Composer, "Bach"}}));
    Add(Track("K2", "orchestra", "WORKS", "01", "First", {{Composer, "Mozart"}}));
    Add(Track("K3", "Orchestra", "Works", "02", "Second", {{Composer, "Adams"}}));
    Add(Track("K4", "Orchestra", "Other", "01", "Else", {{Composer, "Bach"}}));
    for (const ViewMode mode : kViewModes) {
        db_.SetViewMode(mode);
        db_.RebuildDatabaseIndexes(true);
        std::vector<int> album;
        db_.GetAlbumDbIndexes(db_.FindDbKey("K1"), album);
        std::vector<std::string> titles;
        for (int i : album) {
            titles.push_back(db_.GetDbField(i, TrackTitle));
        }
        EXPECT_EQ(titles, (std::vector<std::string>{"First", "Second", "Third"})) << ToInt(mode);
        EXPECT_EQ(db_.AlbumIndex().empty(),
                  mode == ViewMode::AlbumArtist || mode == ViewMode::Albums)
            << ToInt(mode);
    }
    std::vector<int> none = {7};
    db_.GetAlbumDbIndexes(-1, none);
    EXPECT_TRUE(none.empty());
}

TEST_F(DatabaseTest, MonthCataloguedSortsNewestFirst) {
    Add(Track("K1", "A", "Old", "01", "a", {{CatMonth, "200301"}}));
    Add(Track("K2", "A", "New", "01", "b", {{CatMonth, "202405"}}));
    Add(Track("K3", "A", "Mid", "01", "c", {{CatMonth, "201912"}}));
    Add(Track("K4", "A", "Undated", "01", "d"));
    // No CatMonth: taken from the key's date (DOS date-time of 2021-03-04).
    const std::uint32_t dos = (41u << 25) | (3u << 21) | (4u << 16);
    Add(Track(std::to_string(dos) + "SONG", "A", "Keyed", "01", "e"));
    db_.SetViewMode(ViewMode::MonthCataloged);
    db_.RebuildDatabaseIndexes(true);
    EXPECT_EQ(Column(db_, AlbumTitle),
              (std::vector<std::string>{"New", "Keyed", "Mid", "Old", "Undated"}));
    EXPECT_EQ(db_.GetDbField(1, CatMonth), "202103");
    EXPECT_EQ(db_.GetFilis(0).last_of_group, 0);
}

TEST_F(DatabaseTest, TracksModeHasOneRange) {
    Add(Track("K1", "B", "X", "01", "b"));
    Add(Track("K2", "A", "Y", "01", "a"));
    db_.SetViewMode(ViewMode::Tracks);
    db_.RebuildDatabaseIndexes(true);
    EXPECT_EQ(Column(db_, TrackTitle), (std::vector<std::string>{"a", "b"}));
    const Filis f = db_.GetFilis(0);
    EXPECT_EQ(f.first_of_group, 0);
    EXPECT_EQ(f.last_of_album, 1);
}

TEST_F(DatabaseTest, RebuildOnlyWhenPendingAndShowsItsMessage) {
    std::vector<std::string> shown;
    bool hidden = false;
    db_.SetProgress(
        {[&](const std::string& message) { shown.push_back(message); }, [&] { hidden = true; }});
    Add(Track("K2", "B", "X", "01", "b"));
    Add(Track("K1", "A", "X", "01", "a"));
    db_.RebuildDatabaseIndexes(false); // nothing pending: no sort
    EXPECT_EQ(db_.GetDbField(0, DatabaseKey), "K2");
    EXPECT_TRUE(shown.empty());
    db_.SetMark(0, RecordMark::InView);
    db_.RebuildDatabaseIndexes(true);
    EXPECT_EQ(db_.GetDbField(0, DatabaseKey), "K1");
    EXPECT_EQ(db_.Marks(1), 0); // the sort clears marks
    EXPECT_EQ(shown, std::vector<std::string>{"Sorting Database by Album Artist"});
    EXPECT_TRUE(hidden);
    EXPECT_EQ(db_.SaveCountdown(), Database::kDefaultSaveDelay);
    EXPECT_FALSE(db_.SortPending());
}

TEST_F(DatabaseTest, CheckSortPositionNoticesMovesOnly) {
    Add(Track("K1", "A", "Album", "01", "a"));
    Add(Track("K2", "B", "Album", "01", "b"));
    Add(Track("K3", "C", "Album", "01", "c"));
    db_.RebuildDatabaseIndexes(true);

    db_.SetDbField(1, "a comment", Comment);
    db_.CheckSortPosition(1, 1);
    EXPECT_FALSE(db_.SortPending());

    db_.SetDbField(1, "Bb", AlbumArtist); // still between A and C
    db_.CheckSortPosition(1, 1);
    EXPECT_FALSE(db_.SortPending());

    db_.SetDbField(1, "A", AlbumArtist); // now shares the group of record 0
    db_.CheckSortPosition(1, 1);
    EXPECT_TRUE(db_.SortPending());
    EXPECT_TRUE(db_.ViewReloadPending());

    db_.RebuildDatabaseIndexes(false);
    db_.SetViewReloadPending(false);
    db_.SetDbField(0, "Z", AlbumArtist); // sorts after its neighbour
    db_.CheckSortPosition(0, 0);
    EXPECT_TRUE(db_.SortPending());

    db_.RebuildDatabaseIndexes(false);
    db_.AppendRecord(Track("K4", "D", "Album", "01", "d")); // FILIs no longer match
    db_.CheckSortPosition(0, 0);
    EXPECT_TRUE(db_.SortPending());
}

TEST_F(DatabaseTest, ViewNamesKindsAndCodes) {
    EXPECT_EQ(db_.ViewNames().size(), 84u);
    EXPECT_EQ(db_.ViewNames()[0], "Search Result");
    EXPECT_EQ(db_.ViewNames()[41], "Z");
    EXPECT_EQ(db_.ViewNames()[83], "View 84");
    EXPECT_TRUE(db_.HasAllTracksView());

    std::string views;
    EXPECT_TRUE(db_.AddViewCode(1, views));   // "~ New ~": stored codes
    EXPECT_FALSE(db_.AddViewCode(2, views));  // "~ All ~": computed
    EXPECT_FALSE(db_.AddViewCode(13, views)); // "Playlist"
    EXPECT_FALSE(db_.AddViewCode(20, views)); // "E": letter view
    EXPECT_TRUE(db_.AddViewCode(3, views));   // "My Music"
    EXPECT_EQ(views, "35");

    struct Case {
        std::string name;
        ViewKind kind;
    } cases[] = {
        {"~all~", ViewKind::vkAll},     {"ALL MUSIC", ViewKind::vkAll},
        {"~New~", ViewKind::vkNew},     {"playlist", ViewKind::vkPlaylist},
        {"#", ViewKind::vkDigits},      {"~ fav ~", ViewKind::vkFavorites},
        {"a-c", ViewKind::vkLetters},   {"C-A", ViewKind::vkUser},
        {"ABC", ViewKind::vkLetters},   {"7", ViewKind::vkLetters},
        {"12", ViewKind::vkUser},       {"No Genre", ViewKind::vkNoGenre},
        {"other", ViewKind::vkNoGenre}, {"", ViewKind::vkUser},
        {"-", ViewKind::vkUser},        {"Été", ViewKind::vkUser},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Database::ClassifyReservedViewName(c.name), c.kind) << c.name;
    }
    db_.SetViewName(2, "Everything");
    EXPECT_FALSE(db_.HasAllTracksView());
    db_.SetViewKinds({ViewKind::vkUser, ViewKind::vkUser, ViewKind::vkUser, ViewKind::vkGenre});
    EXPECT_FALSE(db_.AddViewCode(3, views = ""));
}

TEST_F(DatabaseTest, TextRoundTripIsByteForByte) {
    db_.SetViewMode(ViewMode::Composer);
    db_.SetViewName(83, "Späte Lieder");
    Add(Track("K2", "Bjørk", "Début", "01", "Human Behaviour", {{UserViews, "3\xC2\x85"}}));
    Add(Track("K1", "Abba", "Gold", "01", "Dancing Queen", {{Composer, "Andersson, Benny"}}));
    db_.RebuildDatabaseIndexes(true);
    const std::string text = db_.ToText();
    EXPECT_EQ(text.substr(0, 24), "DBV028\t2\tView Names\tSear");
    EXPECT_NE(text.find("\tView 83\tSpäte Lieder\tEnd\t\r\n"), std::string::npos);

    Database again(jk::test::RealClock());
    const LoadResult result = again.LoadFromText(text);
    EXPECT_EQ(result.status, LayoutStatus::Current);
    EXPECT_TRUE(result.has_view_names);
    EXPECT_FALSE(result.swap_artists);
    EXPECT_EQ(again.ViewMode(), ViewMode::Composer);
    EXPECT_EQ(again.ViewNames()[83], "Späte Lieder");
    ASSERT_EQ(again.Count(), 2);
    again.RebuildDatabaseIndexes(true);
    EXPECT_EQ(again.ToText(), text);
    EXPECT_EQ(again.GetDbField(again.FindDbKey("K2"), UserViews), "3\xC2\x85");
}

// Large files are parsed and indexed on two cores: the result must equal a small file's.
TEST_F(DatabaseTest, LargeDatabaseLoadsAndIndexesLikeASmallOne) {
    constexpr int kTracks = 30000;
    std::string text = "DBV028\t1\t\r\n";
    for (int n = kTracks - 1; n >= 0; --n) {
        const std::string key = "K" + std::to_string(n);
        text += Track(key, "Artist " + std::to_string(n % 97), "Album " + std::to_string(n % 13),
                      std::to_string(n % 20), "Title " + std::to_string(n)) +
                "\r\n";
    }
    Database db(jk::test::RealClock());
    ASSERT_EQ(db.LoadFromText(text).status, LayoutStatus::Current);
    ASSERT_EQ(db.Count(), kTracks);
    const std::string again = db.ToText();
    const auto records = [](const std::string& t) { return t.substr(t.find('\n')); };
    EXPECT_TRUE(records(again) == records(text)); // not EXPECT_EQ: a diff of 8 MB helps no one
    db.RebuildDatabaseIndexes(true);
    EXPECT_EQ(static_cast<int>(db.KeyIndex().size()), kTracks);
    for (int n : {0, 1, 12345, kTracks - 1}) {
        const int found = db.FindDbKey("K" + std::to_string(n));
        ASSERT_GE(found, 0);
        EXPECT_EQ(db.GetDbField(found, TrackTitle), "Title " + std::to_string(n));
    }
    // The indexes equal those built one after the other on one thread.
    std::vector<Filis> filis;
    for (int i = 0; i < db.Count(); ++i) {
        filis.push_back(db.GetFilis(i));
    }
    const auto keys = db.KeyIndex();
    db.BuildDBKeyIndex();
    db.BuildFILIs();
    EXPECT_EQ(db.KeyIndex(), keys);
    for (int i = 0; i < db.Count(); ++i) {
        const Filis f = db.GetFilis(i);
        const auto n = static_cast<std::size_t>(i);
        ASSERT_TRUE(f.first_of_group == filis[n].first_of_group &&
                    f.first_of_album == filis[n].first_of_album &&
                    f.last_of_group == filis[n].last_of_group &&
                    f.last_of_album == filis[n].last_of_album)
            << i;
    }
    EXPECT_GT(filis.back().first_of_group, 0); // real groups, not one span over everything
}

TEST_F(DatabaseTest, LoadingHeadersOfEveryKind) {
    struct Case {
        std::string text;
        LayoutStatus status;
        int records;
        ViewMode mode;
        bool swap;
    } cases[] = {
        {"", LayoutStatus::Empty, 0, ViewMode::AlbumArtist, false},
        {"\xEF\xBB\xBF", LayoutStatus::Empty, 0, ViewMode::AlbumArtist, false},
        {"\xEF\xBB\xBF"
         "DBV028\t3\tView Names\tOne\tEnd\t\r\n" +
             RecordLine({}) + "\r\n",
         LayoutStatus::Current, 1, ViewMode::Conductor, false},
        {"DBV028\tT\t\n" + RecordLine({}) + "\n" + RecordLine({}), LayoutStatus::Current, 2,
         ViewMode::TrackArtist, true},
        {"DBV028\ta\t\r\n", LayoutStatus::Current, 0, ViewMode::AlbumArtist, false},
        {"DBV028\t42\t\r\n", LayoutStatus::Current, 0, ViewMode::AlbumArtist, false},
        {"DBV027\t0\t\r\n" + RecordLine({}), LayoutStatus::Older, 1, ViewMode::AlbumArtist, false},
        {"DBV029\t0\t\r\n", LayoutStatus::Later, 0, ViewMode::AlbumArtist, false},
        {"garbage\r\n", LayoutStatus::Later, 0, ViewMode::AlbumArtist, false},
        {"DB\r\n", LayoutStatus::Older, 0, ViewMode::AlbumArtist, false},
    };
    for (const Case& c : cases) {
        Database db(jk::test::RealClock());
        db.SetViewMode(ViewMode::AlbumArtist);
        const LoadResult result = db.LoadFromText(c.text);
        EXPECT_EQ(result.status, c.status) << c.text;
        EXPECT_EQ(db.Count(), c.records) << c.text;
        EXPECT_EQ(db.ViewMode(), c.mode) << c.text;
        EXPECT_EQ(result.swap_artists, c.swap) << c.text;
    }
    Database named(jk::test::RealClock());
    ASSERT_EQ(
        named.LoadFromText("DBV028\t0\tView Names\tFirst\t\tThird\tEnd\tIgnored\t\r\n").status,
        LayoutStatus::Current);
    EXPECT_EQ(named.ViewNames()[0], "First");
    EXPECT_EQ(named.ViewNames()[1], "");
    EXPECT_EQ(named.ViewNames()[2], "Third");
    EXPECT_EQ(named.ViewNames()[3], "My Music");
}

TEST_F(DatabaseTest, DamagedLinesLoadAsTheyAre) {
    // The integrity check decides what to do with them; loading must not lose or split them.
    const std::string text = std::string("DBV028\t0\t\r\n") + "short\tline\r\n" +
                             std::string("\x01\xFF\xFE binary\0zero", 15) + "\r\n" +
                             RecordLine({}) + "extra\t";
    const LoadResult result = db_.LoadFromText(text);
    EXPECT_EQ(result.status, LayoutStatus::Current);
    ASSERT_EQ(db_.Count(), 3);
    EXPECT_EQ(db_.GetRecordLine(1).size(), 15u);
    EXPECT_EQ(TrackRecord(db_.GetRecordLine(2)).TabCount(), 56);
    db_.RebuildDatabaseIndexes(true);
    EXPECT_EQ(db_.Count(), 3);
    EXPECT_EQ(db_.GetRecordLine(7), "");
}

TEST_F(DatabaseTest, KeyIndexFollowsTheRecordsAfterASortMovesThem) {
    // Added against the sort order, so the rebuild moves every record.
    Add(Track("300ZED", "Zed", "Last", "01", "Z"));
    Add(Track("200MID", "Mid", "Middle", "01", "M"));
    Add(Track("100ABBA", "Abba", "First", "01", "A"));
    Add(Track("400ÉCLAIR", "Ångström", "Unicode", "01", "É"));
    db_.RebuildDatabaseIndexes(true);
    for (const char* key : {"300ZED", "200mid", "100Abba", "400éclair"}) {
        const int index = db_.FindDbKey(key);
        ASSERT_GE(index, 0) << key;
        EXPECT_EQ(jk::core::CompareIgnoreCase(db_.GetDbField(index, DatabaseKey), key), 0) << key;
    }
    EXPECT_EQ(db_.GetDbField(0, AlbumArtist), "Abba");
}

// --- The indexes against their plain definitions ---------------------------------------------
//
// The sort, the FILIs, the key index and the album index are built with folded texts, on two
// cores for a large list and the album index only when first asked for. Each must equal what
// the plain definitions give: every sort text built whole and ordered with CompareDbText by a
// stable sort, neighbours compared text by text.

// The definitions, computed on a copy of the database taken before its rebuild.
struct DefinedIndexes {
    std::vector<std::string> lines; // the records in sorted order (a missing CatMonth stored)
    std::vector<Filis> filis;
    std::vector<int> key_index;
    std::vector<AlbumIndexEntry> album_index;
};

std::string_view Trimmed(const Database& db, int i, int field) {
    std::string_view text = db.GetDbFieldRaw(i, field);
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) {
        text.remove_prefix(1);
    }
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) {
        text.remove_suffix(1);
    }
    return text;
}

// The sort text of record i: each text it holds as its sort piece (the user's collation, then
// the folded text), the texts separated by tabs.
std::string DefinedSortText(Database& db, int i, ViewMode mode) {
    const std::string group = GetGroupValue(db, i, mode);
    auto f = [&](int field) { return std::string(Trimmed(db, i, field)); };
    auto p = [](const std::string& text) { return core::DisplaySortKey(text); };
    const std::string track =
        p(f(TrackNumber)) + '\t' + p(f(SubTrack)) + '\t' + p(f(TrackTitle)) + '\t';
    switch (mode) {
    case ViewMode::AlbumArtist:
    case ViewMode::TrackArtist:
        return p(group) + '\t' + p(f(AlbumTitle)) + '\t' + track;
    case ViewMode::Tracks: {
        const std::string artist = f(TrackArtist).empty() ? f(AlbumArtist) : f(TrackArtist);
        return p(group) + '\t' + p(f(TrackTitle)) + '\t' + p(f(AlbumTitle) + artist) + '\t';
    }
    case ViewMode::MonthCataloged: {
        const bool dated = group.size() == 9 && group.substr(4, 3) == " - ";
        std::string month = "~";
        if (dated) {
            const int number = std::stoi(group.substr(0, 4)) * 100 + std::stoi(group.substr(7));
            month = std::to_string(999999 - number);
            month.insert(0, 6 - month.size(), '0');
        }
        return month + '\t' + p(f(AlbumTitle) + f(AlbumArtist)) + '\t' + track;
    }
    default:
        return p(group) + '\t' + p(f(AlbumTitle) + f(AlbumArtist)) + '\t' + track;
    }
}

DefinedIndexes DefineIndexes(const Database& before) {
    Database db = before;
    const ViewMode mode = db.ViewMode();
    // The month view stores the missing months before it sorts.
    if (mode == ViewMode::MonthCataloged) {
        StoreMissingCatMonths(db);
    }
    const int count = db.Count();
    DefinedIndexes defined;
    // Sort: one whole text per record, a stable sort.
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
        texts.push_back(DefinedSortText(db, i, mode));
    }
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return texts[static_cast<std::size_t>(a)] < texts[static_cast<std::size_t>(b)];
    });
    const int today = db.Today();
    const test::FakeClock same_day(
        test::FakeClock::Local(today / 10000, today / 100 % 100, today % 100, 12));
    Database sorted(same_day);
    sorted.SetViewMode(mode);
    sorted.SetNameTransposition(db.NameTransposition());
    for (int from : order) {
        defined.lines.push_back(db.GetRecordLine(from));
        sorted.AppendRecord(db.GetRecordLine(from));
    }
    // FILIs: group values and albums of neighbours compared.
    auto same_album = [&](int a, int b) {
        const std::string_view ta = Trimmed(sorted, a, AlbumTitle);
        const std::string_view tb = Trimmed(sorted, b, AlbumTitle);
        const std::string_view aa = Trimmed(sorted, a, AlbumArtist);
        const std::string_view ab = Trimmed(sorted, b, AlbumArtist);
        if (ta.size() == tb.size() && aa.size() == ab.size()) {
            return CompareDbText(ta, tb) == 0 && CompareDbText(aa, ab) == 0;
        }
        return CompareDbText(std::string(ta) + std::string(aa),
                             std::string(tb) + std::string(ab)) == 0;
    };
    // Forward, each record's group and album start; backward, their ends.
    defined.filis.assign(static_cast<std::size_t>(count), Filis{});
    std::vector<std::string> groups;
    for (int i = 0; i < count; ++i) {
        groups.push_back(GetGroupValue(sorted, i, mode));
    }
    auto same_group = [&](int a, int b) {
        return CompareDbText(groups[static_cast<std::size_t>(a)],
                             groups[static_cast<std::size_t>(b)]) == 0;
    };
    for (int i = 0; i < count; ++i) {
        Filis& f = defined.filis[static_cast<std::size_t>(i)];
        if (mode == ViewMode::Tracks) {
            f = Filis{0, 0, count - 1, count - 1};
            continue;
        }
        const Filis previous = i == 0 ? Filis{} : defined.filis[static_cast<std::size_t>(i - 1)];
        f.first_of_group = i > 0 && same_group(i - 1, i) ? previous.first_of_group : i;
        f.first_of_album =
            i > 0 && same_group(i - 1, i) && same_album(i - 1, i) ? previous.first_of_album : i;
    }
    for (int i = count - 1; i >= 0 && mode != ViewMode::Tracks; --i) {
        Filis& f = defined.filis[static_cast<std::size_t>(i)];
        const bool last = i == count - 1;
        const Filis after = last ? Filis{} : defined.filis[static_cast<std::size_t>(i + 1)];
        f.last_of_group = !last && same_group(i, i + 1) ? after.last_of_group : i;
        f.last_of_album =
            !last && same_group(i, i + 1) && same_album(i, i + 1) ? after.last_of_album : i;
    }
    // Key index: keys in order, the first record of equal keys.
    std::vector<int> keyed;
    for (int i = 0; i < count; ++i) {
        if (!Trimmed(sorted, i, DatabaseKey).empty()) {
            keyed.push_back(i);
        }
    }
    std::stable_sort(keyed.begin(), keyed.end(), [&](int a, int b) {
        return CompareDbText(Trimmed(sorted, a, DatabaseKey), Trimmed(sorted, b, DatabaseKey)) < 0;
    });
    for (std::size_t n = 0; n < keyed.size(); ++n) {
        if (n == 0 || CompareDbText(Trimmed(sorted, keyed[n - 1], DatabaseKey),
                                    Trimmed(sorted, keyed[n], DatabaseKey)) != 0) {
            defined.key_index.push_back(keyed[n]);
        }
    }
    // Album index: album, then track order.
    if (mode != ViewMode::AlbumArtist && mode != ViewMode::Albums) {
        struct Entry {
            std::string album;
            std::string track;
            int index;
        };
        std::vector<Entry> entries;
        for (int i = 0; i < count; ++i) {
            entries.push_back({std::string(Trimmed(sorted, i, AlbumArtist)) + '\t' +
                                   std::string(Trimmed(sorted, i, AlbumTitle)),
                               std::string(Trimmed(sorted, i, TrackNumber)) + '\t' +
                                   std::string(Trimmed(sorted, i, SubTrack)) + '\t' +
                                   std::string(Trimmed(sorted, i, TrackTitle)),
                               i});
        }
        // Album by the sort pieces of artist and title, then track order.
        auto pieces = [](const std::string& text) {
            std::string joined;
            std::size_t start = 0;
            for (std::size_t tab = text.find('\t'); true; tab = text.find('\t', start)) {
                const std::size_t end = tab == std::string::npos ? text.size() : tab;
                joined += core::DisplaySortKey(text.substr(start, end - start));
                if (tab == std::string::npos) {
                    return joined;
                }
                joined += '\t';
                start = tab + 1;
            }
        };
        std::vector<std::string> keys;
        for (const Entry& e : entries) {
            keys.push_back(pieces(e.album) + std::string(2, '\0') + pieces(e.track));
        }
        std::vector<std::size_t> by_key(entries.size());
        std::iota(by_key.begin(), by_key.end(), std::size_t{0});
        std::stable_sort(by_key.begin(), by_key.end(),
                         [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
        std::vector<Entry> sorted_entries;
        for (const std::size_t n : by_key) {
            sorted_entries.push_back(entries[n]);
        }
        entries = std::move(sorted_entries);
        for (const Entry& e : entries) {
            defined.album_index.push_back({e.album, e.index});
        }
    }
    return defined;
}

// Rebuilds `db` and expects every index as defined, and the album lookups to match them.
void ExpectIndexesAsDefined(Database& db, const std::string& label) {
    const DefinedIndexes defined = DefineIndexes(db);
    db.RebuildDatabaseIndexes(true);
    const int count = db.Count();
    ASSERT_EQ(count, static_cast<int>(defined.lines.size())) << label;
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(db.GetRecordLine(i), defined.lines[static_cast<std::size_t>(i)])
            << label << " record " << i;
        const Filis f = db.GetFilis(i);
        const Filis& d = defined.filis[static_cast<std::size_t>(i)];
        ASSERT_TRUE(f.first_of_group == d.first_of_group && f.last_of_group == d.last_of_group &&
                    f.first_of_album == d.first_of_album && f.last_of_album == d.last_of_album)
            << label << " FILIs of " << i << ": " << f.first_of_group << ' ' << f.first_of_album
            << ' ' << f.last_of_group << ' ' << f.last_of_album << " instead of "
            << d.first_of_group << ' ' << d.first_of_album << ' ' << d.last_of_group << ' '
            << d.last_of_album;
    }
    EXPECT_EQ(db.KeyIndex(), defined.key_index) << label;
    const std::vector<AlbumIndexEntry>& albums = db.AlbumIndex();
    ASSERT_EQ(albums.size(), defined.album_index.size()) << label;
    for (std::size_t n = 0; n < albums.size(); ++n) {
        ASSERT_EQ(albums[n].text, defined.album_index[n].text) << label << " album entry " << n;
        ASSERT_EQ(albums[n].index, defined.album_index[n].index) << label << " album entry " << n;
    }
    // Records' albums: the FILIs range in the album artist and albums modes, else the entries in
    // the index (of a large list, where albums are large, a sample).
    const ViewMode mode = db.ViewMode();
    std::vector<int> got;
    for (int i = 0; i<count; i += count> 1000 ? 97 : 1) {
        std::vector<int> expected;
        if (mode == ViewMode::AlbumArtist || mode == ViewMode::Albums) {
            const Filis& d = defined.filis[static_cast<std::size_t>(i)];
            for (int k = d.first_of_album; k <= d.last_of_album; ++k) {
                expected.push_back(k);
            }
        } else {
            const std::string album = std::string(Trimmed(db, i, AlbumArtist)) + '\t' +
                                      std::string(Trimmed(db, i, AlbumTitle));
            for (const AlbumIndexEntry& entry : defined.album_index) {
                if (CompareDbText(entry.text, album) == 0) {
                    expected.push_back(entry.index);
                }
            }
        }
        db.GetAlbumDbIndexes(i, got);
        ASSERT_EQ(got, expected) << label << " album of " << i;
    }
}

// Records chosen to catch a fast sort or index that strays from CompareDbText: case and accents;
// characters whose folded form is shorter or longer ("ſ" and "s", the Kelvin sign and "k");
// Greek, CJK and emoji; invalid bytes, alone and where the last byte of an album title and the
// first of its artist make one character; NUL; equal texts; prefixes; padding; long common
// prefixes; sub-tracks; duplicate and missing keys; transposed names; months present, missing
// and taken from the key.
std::vector<std::string> TrickyRecords() {
    const std::string dated_key = std::to_string((41u << 25) | (3u << 21) | (4u << 16));
    return {
        Track("100A", "Émile", "Deux", "02", "b", {{CatMonth, "202401"}}),
        Track("100B", "émile", "deux", "01", "a", {{CatMonth, "202401"}}),
        Track("100C", "EMILE", "Deux", "01", "a", {{CatMonth, "202312"}}),
        Track("100D", "Zoë", "Zeta", "01", "z",
              {{Composer, "Bach, Johann"}, {ComposerTransposed, "1"}, {Year, "1980"}}),
        Track("100E", "zoë", "ZETA", "01", "Z",
              {{Composer, "bach, johann"}, {ComposerTransposed, "1"}, {Year, "1980"}}),
        // Neighbours that differ only in a transposed flag have different group values.
        Track("100E2", "zoë", "ZETA", "02", "Y", {{Composer, "bach, johann"}, {Year, "1980"}}),
        Track("100F", "Ørsted", "Σίσυφος", "03", "ΣΊΣΥΦΟΣ", {{Year, "1999"}, {Genre, "Jazz"}}),
        Track("100G", "ørsted", "σίσυφος", "03", "σίσυφος", {{Year, "1999"}, {Genre, "jazz"}}),
        Track("100H", "Straße", "ſtill", "01", "x", {{Genre, "Rock;Pop"}}),
        Track("100I", "STRASSE", "Still", "01", "x", {{Genre, "rock; pop"}}),
        // Same sizes, same joined text, different parts: two albums.
        Track("100J", "ſ", "ss", "01", "p"),
        Track("100K", "ss", "ſ", "02", "q"),
        Track("100L",
              "\xE2\x84\xAA"
              "elvin",
              "\xE2\x84\xAA", "01", "k1"),
        Track("100M", "kelvin", "k", "02", "k2"),
        // "Caf" + "é Noir" and "Caf\xC3" + "\xA9 Noir" are the same joined text.
        Track("100N", "\xA9 Noir", "Caf\xC3", "01", "one"),
        Track("100O", "é Noir", "Caf", "02", "two"),
        Track("100P", "\x82\xAC", "Price\xE2", "01", "three", {{TrackArtist, "\x82"}}),
        Track("100Q", "€", "Price", "02", "four"),
        Track("100R", "\xFFnd", "\xFE", "01", "invalid", {{Conductor, "\xC3"}}),
        Track("100S", "zzz", "\xFF", "01", "last", {{Conductor, "Ã"}}),
        Track("100T", "Nul", "Nul", "01", std::string("a\0b", 3)),
        Track("100U", "Nul", "Nul", "01", "a"),
        Track("100V", "Nul", "Nul", "01", std::string("a\x01", 2)),
        Track("100V2", "Nul", std::string("Nul\0!", 5), "01", "album after Nul"),
        Track("100W", "日本", "東京", "01", "😀", {{TrackArtist, "東京"}}),
        Track("100X", "日本", "東京", "01", "😀"),
        Track("100Y", "Abba", "Gold", "01", "Dancing Queen"),
        Track("100Z", "  ABBA ", " Gold  ", "1", "dancing queen"),
        Track("101A", "Abba Gold", "", "", ""),
        Track("101B", "A very long album artist name", "A very long album title, part one", "01",
              "A very long track title that goes on"),
        Track("101C", "A very long album artist name", "A very long album title, part two", "01",
              "A very long track title that goes on and on"),
        Track("101D", "A very long album artist name", "A very long album title, part one", "01",
              "A very long track title that goes on"),
        Track("200LIVE", "DJ", "Set", "01", "Whole", {{CatMonth, "2024"}}),
        Track("200LIVE~st02", "DJ", "Set", "01", "Piece 2", {{SubTrack, "02"}}),
        Track("200LIVE~st01", "DJ", "Set", "01", "Piece 1", {{SubTrack, "01"}}),
        Track("300DUP", "Dup", "Dup", "01", "first"),
        Track("300dup", "Dup", "Dup", "01", "first"),
        Track("", "No Key", "None", "01", "keyless"),
        Track(dated_key + "SONG", "Beatles, The", "Help!", "07", "Yesterday",
              {{AlbumArtistTransposed, "1"},
               {TrackArtist, "McCartney, Paul"},
               {TrackArtistTransposed, "1"}}),
        Track("400UNDATED", "Beatles, The", "Help!", "01", "Help!",
              {{AlbumArtistTransposed, "1"},
               {Conductor, "Martin, George"},
               {ConductorTransposed, "1"},
               {TrackArtist, "McCartney, Paul"},
               {TrackArtistTransposed, "1"}}),
        Track("400PLAIN", "Beatles, The", "Help!", "02", "Ticket",
              {{Conductor, "Martin, George"}, {TrackArtist, "McCartney, Paul"}}),
    };
}

TEST_F(DatabaseTest, IndexesOfTrickyRecordsInEveryModeAreAsDefined) {
    for (const bool transposed : {false, true}) {
        for (const bool reversed : {false, true}) {
            for (const ViewMode mode : kViewModes) {
                Database db(June15());
                db.SetNameTransposition(transposed);
                std::vector<std::string> records = TrickyRecords();
                if (reversed) {
                    std::reverse(records.begin(), records.end());
                }
                for (const std::string& line : records) {
                    db.AppendRecord(line);
                }
                db.SetViewMode(mode);
                const std::string label = "mode " + std::to_string(ToInt(mode)) +
                                          (reversed ? " reversed" : "") +
                                          (transposed ? " transposed" : "");
                ExpectIndexesAsDefined(db, label);
                // Then from another mode's order, and once more with nothing to move.
                db.SetViewMode(ViewModeFromInt((ToInt(mode) + 4) % kViewModeCount));
                ExpectIndexesAsDefined(db, label + " then " + std::to_string(ToInt(db.ViewMode())));
                ExpectIndexesAsDefined(db, label + " again");
            }
        }
    }
}

// A list long enough to be read and sorted on two cores, with runs of equal sort texts that
// span both halves: equal texts must still keep their order.
TEST_F(DatabaseTest, IndexesOfALargeListAreAsDefined) {
    const std::vector<std::string> tricky = TrickyRecords();
    Database db(June15());
    for (int copy = 0; db.Count() < 21000; ++copy) {
        for (const std::string& line : tricky) {
            const std::string key = GetLineField(line, DatabaseKey);
            // Every third copy keeps the keys as they are: duplicates across the halves.
            db.AppendRecord(
                copy % 3 == 0 || key.empty()
                    ? line
                    : SetLineField(line, DatabaseKey, key + "-" + std::to_string(copy)));
        }
    }
    // Month first, while CatMonth is still to be stored, then modes of each kind of sort text
    // (year after tracks: every record's neighbour from another album), then month again with
    // nothing to store.
    using enum ViewMode;
    for (const ViewMode mode :
         {MonthCataloged, AlbumArtist, Tracks, YearRecorded, Composer, Genre, MonthCataloged}) {
        db.SetViewMode(mode);
        ExpectIndexesAsDefined(db, "mode " + std::to_string(ToInt(mode)));
    }
}

// The parts of a rebuild, called on their own, give what the rebuild gave.
TEST_F(DatabaseTest, IndexBuildersOnTheirOwnMatchTheRebuild) {
    for (const ViewMode mode : kViewModes) {
        Database db(June15());
        for (const std::string& line : TrickyRecords()) {
            db.AppendRecord(line);
        }
        db.SetViewMode(mode);
        const DefinedIndexes defined = DefineIndexes(db);
        db.DoAppropriateDbSort();
        for (int i = 0; i < db.Count(); ++i) {
            ASSERT_EQ(db.GetRecordLine(i), defined.lines[static_cast<std::size_t>(i)])
                << ToInt(mode);
        }
        db.BuildDBKeyIndex();
        EXPECT_EQ(db.KeyIndex(), defined.key_index) << ToInt(mode);
        db.BuildFILIs();
        for (int i = 0; i < db.Count(); ++i) {
            const Filis f = db.GetFilis(i);
            const Filis& d = defined.filis[static_cast<std::size_t>(i)];
            ASSERT_TRUE(f.first_of_group == d.first_of_group &&
                        f.last_of_group == d.last_of_group &&
                        f.first_of_album == d.first_of_album && f.last_of_album == d.last_of_album)
                << ToInt(mode) << ' ' << i;
        }
        db.MakeAlbumIndex();
        ASSERT_EQ(db.AlbumIndex().size(), defined.album_index.size()) << ToInt(mode);
        for (std::size_t n = 0; n < defined.album_index.size(); ++n) {
            EXPECT_EQ(db.AlbumIndex()[n].text, defined.album_index[n].text) << ToInt(mode);
            EXPECT_EQ(db.AlbumIndex()[n].index, defined.album_index[n].index) << ToInt(mode);
        }
    }
}

// A sort works a group value out again only where a field GroupValueFields names differs from
// the neighbour's: every other field must leave the value as it is.
TEST_F(DatabaseTest, GroupValueFieldsAreAllTheGroupValueReads) {
    const std::string base = Track("K1", "Beatles, The", "Help!", "07", "Yesterday",
                                   {{TrackArtist, "McCartney, Paul"},
                                    {Composer, "Lennon, John"},
                                    {Conductor, "Martin, George"},
                                    {Year, "1965"},
                                    {Genre, "Pop;Rock"},
                                    {CatMonth, "202401"},
                                    {AlbumArtistTransposed, "1"},
                                    {TrackArtistTransposed, "1"},
                                    {ComposerTransposed, "1"},
                                    {ConductorTransposed, "1"}});
    for (const bool transposed : {false, true}) {
        for (const ViewMode mode : kViewModes) {
            std::vector<int> fields;
            const bool reusable = GroupValueFields(mode, fields);
            EXPECT_EQ(reusable, mode != ViewMode::MonthCataloged) << ToInt(mode);
            if (!reusable) {
                continue;
            }
            for (int field = 1; field <= kFieldCount; ++field) {
                if (std::find(fields.begin(), fields.end(), field) != fields.end()) {
                    continue;
                }
                Database db(jk::test::RealClock());
                db.SetNameTransposition(transposed);
                db.AppendRecord(base);
                const std::string before = GetGroupValue(db, 0, mode);
                for (const char* value : {"", "1", "Other, Name"}) {
                    db.SetDbField(0, value, field);
                    EXPECT_EQ(GetGroupValue(db, 0, mode), before)
                        << "mode " << ToInt(mode) << " field " << field << " value " << value;
                }
            }
        }
    }
    std::vector<int> fields = {1};
    EXPECT_FALSE(GroupValueFields(ViewMode::MonthCataloged, fields));
    EXPECT_TRUE(fields.empty());
}

TEST_F(DatabaseTest, TodayFollowsTheClockPastMidnight) {
    // A file stamped ten seconds into 16 June 2024: its key's ten leading digits date it from
    // that day on; the day before, they would be a date to come, and the leading nine count.
    const std::string key =
        MakeFileKeyFromTime("/music/Song.mp3", ToDosDateTime(test::LocalTm(2024, 6, 16, 0, 0, 10)));
    ASSERT_EQ(key.size(), 14u);

    clock_.SetLocal(2024, 6, 15, 23, 59, 59);
    EXPECT_EQ(db_.Today(), 20240615);
    EXPECT_NE(KeyDate(key, db_.Today()), 20240616);
    clock_.Advance(std::chrono::seconds(1));
    EXPECT_EQ(db_.Today(), 20240616);
    EXPECT_EQ(KeyDate(key, db_.Today()), 20240616);
}

TEST_F(DatabaseTest, TheMonthPassStoresAMonthWhereItIsNotSixDigits) {
    const std::string dated = std::to_string((41u << 25) | (3u << 21) | (4u << 16)) + "SONG";
    // A month that is not six digits becomes the key's month, or nothing without a dated key.
    struct Case {
        std::string key;
        std::string month;
        bool stores;
        std::string after;
    } cases[] = {
        {dated, "202401", false, "202401"}, {dated, "", true, "202103"},
        {dated, "2024", true, "202103"},    {dated, " 202401 ", false, "202401"},
        {"UNDATED", "", false, ""},         {"", "abcdef", true, ""},
    };
    for (const Case& c : cases) {
        Add(Track(c.key, "A", "B", "01", "C", {{CatMonth, c.month}}));
    }
    std::vector<std::string> groups;
    for (int i = 0; i < db_.Count(); ++i) {
        groups.push_back(GetGroupValue(db_, i, ViewMode::MonthCataloged));
    }
    int stores = 0;
    for (const Case& c : cases) {
        stores += c.stores ? 1 : 0;
    }
    EXPECT_EQ(StoreMissingCatMonths(db_), stores);
    for (int i = 0; i < db_.Count(); ++i) {
        const Case& c = cases[static_cast<std::size_t>(i)];
        const std::string group =
            c.after.empty() ? " - " : c.after.substr(0, 4) + " - " + c.after.substr(4);
        // The value shown before the pass is the one the pass stores.
        EXPECT_EQ(groups[static_cast<std::size_t>(i)], group) << i;
        EXPECT_EQ(GetGroupValue(db_, i, ViewMode::MonthCataloged), group) << i;
        EXPECT_EQ(db_.GetDbField(i, CatMonth), c.after) << i;
    }
}

// The album index is built when first asked for after a rebuild, from the records as they are
// then, for the view mode of that rebuild; it stays as built until the next rebuild.
TEST_F(DatabaseTest, AlbumIndexIsBuiltOnFirstUseAfterARebuild) {
    Add(Track("K1", "Orchestra", "Works", "02", "Second", {{Composer, "Bach"}}));
    Add(Track("K2", "Orchestra", "Works", "01", "First", {{Composer, "Mozart"}}));
    Add(Track("K3", "Band", "Songs", "01", "Song", {{Composer, "Adams"}}));
    db_.SetViewMode(ViewMode::Composer);
    db_.RebuildDatabaseIndexes(true);
    const int song = db_.FindDbKey("K3");
    EXPECT_TRUE(db_.SetDbField(song, "Works", AlbumTitle));
    EXPECT_TRUE(db_.SetDbField(song, "Orchestra", AlbumArtist));
    std::vector<int> album;
    db_.GetAlbumDbIndexes(db_.FindDbKey("K1"), album);
    EXPECT_EQ(album, (std::vector<int>{db_.FindDbKey("K2"), song, db_.FindDbKey("K1")}));
    // Built now: a later change waits for the next rebuild.
    EXPECT_TRUE(db_.SetDbField(song, "Other", AlbumTitle));
    ASSERT_EQ(db_.AlbumIndex().size(), 3u);
    EXPECT_EQ(db_.AlbumIndex()[1].text, "Orchestra\tWorks");
    db_.GetAlbumDbIndexes(db_.FindDbKey("K1"), album);
    EXPECT_EQ(album.size(), 3u);

    // A mode change without a rebuild keeps the index of the rebuild's mode.
    db_.SetViewMode(ViewMode::AlbumArtist);
    db_.RebuildDatabaseIndexes(true);
    db_.SetViewMode(ViewMode::Composer);
    EXPECT_TRUE(db_.AlbumIndex().empty());
    db_.GetAlbumDbIndexes(0, album);
    EXPECT_TRUE(album.empty());

    // Emptied with the list; loading a text leaves it empty until a rebuild.
    db_.SetViewMode(ViewMode::Composer);
    db_.RebuildDatabaseIndexes(true);
    const std::string text = db_.ToText();
    db_.Clear();
    EXPECT_TRUE(db_.AlbumIndex().empty());
    ASSERT_EQ(db_.LoadFromText(text).status, LayoutStatus::Current);
    EXPECT_TRUE(db_.AlbumIndex().empty());
    db_.RebuildDatabaseIndexes(true);
    EXPECT_EQ(db_.AlbumIndex().size(), 3u);
}

} // namespace
} // namespace jk::database
