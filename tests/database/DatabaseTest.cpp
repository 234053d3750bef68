#include "database/Database.h"

#include "../core/ScriptedUserInterface.h"
#include "core/DialogMemory.h"
#include "core/Dialogs.h"
#include "core/Utf8.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>

namespace jk::database {
namespace {

std::string Rec(std::initializer_list<std::pair<int, std::string>> fields) {
    std::array<std::string, kFieldCount> values;
    for (const auto& [number, value] : fields) {
        values[static_cast<std::size_t>(number - 1)] = value;
    }
    std::string line;
    for (const std::string& value : values) {
        line += value + '\t';
    }
    return line;
}

// A track with the fields that decide sorting and albums.
std::string Track(const std::string& key, const std::string& artist, const std::string& album,
                  const std::string& number, const std::string& title,
                  std::initializer_list<std::pair<int, std::string>> more = {}) {
    std::string line = Rec({{AlbumArtist, artist},
                            {AlbumTitle, album},
                            {TrackNumber, number},
                            {TrackTitle, title},
                            {DatabaseKey, key},
                            {FileName, "/music/" + key + ".mp3"}});
    for (const auto& [field, value] : more) {
        line = SetLineField(line, field, value);
    }
    return line;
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
    Database db_;
};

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
        Database db;
        db.AppendRecord(Track("K", "A", "B", "01", "Parent"));
        db.AppendRecord(Track("K~st01", "A", "B", "01", "S1", {{SubTrack, "01"}}));
        db.AppendRecord(Track("K~st02", "A", "B", "01", "S2", {{SubTrack, "02"}}));
        db.AppendRecord(Track("KA", "A", "B", "02", "Neighbour"));
        db.AppendRecord(Track("L", "A", "B", "03", "Keep"));
        db.RebuildDatabaseIndexes(true);
        if (through_mark_for_removal) {
            db.MarkForRemoval(db.FindDbKey("K"));
        } else {
            db.SetMark(db.FindDbKey("K"), MarkDeleteFile);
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
    db_.SetMark(0, MarkChanged);
    db_.SetMark(0, MarkInView);
    EXPECT_TRUE(db_.HasMark(0, MarkChanged));
    EXPECT_FALSE(db_.RemovalPending());
    db_.ClearMark(0, MarkChanged);
    EXPECT_EQ(db_.Marks(0), MarkInView);
    db_.ClearMarks(0);
    EXPECT_EQ(db_.Marks(0), 0);
    db_.SetMark(5, MarkRemove); // outside: nothing happens
    EXPECT_FALSE(db_.RemovalPending());
    EXPECT_FALSE(db_.HasMark(5, MarkRemove));
}

TEST_F(DatabaseTest, SortsByGroupAlbumAndTrackIgnoringCase) {
    Add(Track("K1", "émile", "Deux", "02", "b"));
    Add(Track("K2", "Zoe", "Z", "01", "z"));
    Add(Track("K3", "Émile", "deux", "01", "a"));
    Add(Track("K4", "Eve", "Un", "01", "x"));
    Add(Track("K5", "Émile", "Autre", "01", "y"));
    db_.RebuildDatabaseIndexes(true);
    EXPECT_EQ(Column(db_, DatabaseKey), (std::vector<std::string>{"K4", "K2", "K5", "K3", "K1"}));
    // "émile" and "Émile" are one group; "deux" and "Deux" one album.
    const Filis f = db_.GetFilis(4);
    EXPECT_EQ(f.first_of_group, 2);
    EXPECT_EQ(f.last_of_group, 4);
    EXPECT_EQ(f.first_of_album, 3);
    EXPECT_EQ(f.last_of_album, 4);
    EXPECT_EQ(db_.GetFilis(0).last_of_group, 0);
    std::vector<int> album;
    db_.GetAlbumDbIndexes(3, album);
    EXPECT_EQ(album, (std::vector<int>{3, 4}));
    EXPECT_TRUE(db_.AlbumIndex().empty()); // mode 0 keeps albums contiguous
}

TEST_F(DatabaseTest, AlbumIndexesPerViewMode) {
    // Same album spread over composers: in mode 2 the album is not contiguous in the list.
    Add(Track("K1", "Orchestra", "Works", "03", "Third", {{Composer, "Bach"}}));
    Add(Track("K2", "orchestra", "WORKS", "01", "First", {{Composer, "Mozart"}}));
    Add(Track("K3", "Orchestra", "Works", "02", "Second", {{Composer, "Adams"}}));
    Add(Track("K4", "Orchestra", "Other", "01", "Else", {{Composer, "Bach"}}));
    for (const int mode : {0, 1, 2, 3, 4, 5, 6, 7, 8}) {
        db_.SetViewMode(mode);
        db_.RebuildDatabaseIndexes(true);
        std::vector<int> album;
        db_.GetAlbumDbIndexes(db_.FindDbKey("K1"), album);
        std::vector<std::string> titles;
        for (int i : album) {
            titles.push_back(db_.GetDbField(i, TrackTitle));
        }
        EXPECT_EQ(titles, (std::vector<std::string>{"First", "Second", "Third"})) << mode;
        EXPECT_EQ(db_.AlbumIndex().empty(), mode == 0 || mode == 4) << mode;
    }
    std::vector<int> none = {7};
    db_.GetAlbumDbIndexes(-1, none);
    EXPECT_TRUE(none.empty());
}

TEST_F(DatabaseTest, MonthCataloguedSortsNewestFirst) {
    db_.SetToday(20240615);
    Add(Track("K1", "A", "Old", "01", "a", {{CatMonth, "200301"}}));
    Add(Track("K2", "A", "New", "01", "b", {{CatMonth, "202405"}}));
    Add(Track("K3", "A", "Mid", "01", "c", {{CatMonth, "201912"}}));
    Add(Track("K4", "A", "Undated", "01", "d"));
    // No CatMonth: taken from the key's date (DOS date-time of 2021-03-04).
    const std::uint32_t dos = (41u << 25) | (3u << 21) | (4u << 16);
    Add(Track(std::to_string(dos) + "SONG", "A", "Keyed", "01", "e"));
    db_.SetViewMode(8);
    db_.RebuildDatabaseIndexes(true);
    EXPECT_EQ(Column(db_, AlbumTitle),
              (std::vector<std::string>{"New", "Keyed", "Mid", "Old", "Undated"}));
    EXPECT_EQ(db_.GetDbField(1, CatMonth), "202103");
    EXPECT_EQ(db_.GetFilis(0).last_of_group, 0);
}

TEST_F(DatabaseTest, TracksModeHasOneRange) {
    Add(Track("K1", "B", "X", "01", "b"));
    Add(Track("K2", "A", "Y", "01", "a"));
    db_.SetViewMode(5);
    db_.RebuildDatabaseIndexes(true);
    EXPECT_EQ(Column(db_, TrackTitle), (std::vector<std::string>{"a", "b"}));
    const Filis f = db_.GetFilis(0);
    EXPECT_EQ(f.first_of_group, 0);
    EXPECT_EQ(f.last_of_album, 1);
}

TEST_F(DatabaseTest, RebuildOnlyWhenPendingAndShowsItsMessage) {
    core::ScriptedUserInterface ui;
    core::DialogMemory memory;
    core::Dialogs dialogs(ui, memory, [](const std::string&, bool, bool) {});
    db_.SetDialogs(&dialogs);
    Add(Track("K2", "B", "X", "01", "b"));
    Add(Track("K1", "A", "X", "01", "a"));
    db_.RebuildDatabaseIndexes(false); // nothing pending: no sort
    EXPECT_EQ(db_.GetDbField(0, DatabaseKey), "K2");
    EXPECT_TRUE(ui.panel.empty());
    db_.SetMark(0, MarkInView);
    db_.RebuildDatabaseIndexes(true);
    EXPECT_EQ(db_.GetDbField(0, DatabaseKey), "K1");
    EXPECT_EQ(db_.Marks(1), 0); // the sort clears marks
    ASSERT_FALSE(ui.panel.empty());
    EXPECT_EQ(ui.panel.front().message, "Sorting Database by Album Artist");
    EXPECT_FALSE(dialogs.TempMsgVisible());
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
    db_.SetViewMode(2);
    db_.SetViewName(83, "Späte Lieder");
    Add(Track("K2", "Bjørk", "Début", "01", "Human Behaviour", {{UserViews, "3\xC2\x85"}}));
    Add(Track("K1", "Abba", "Gold", "01", "Dancing Queen", {{Composer, "Andersson, Benny"}}));
    db_.RebuildDatabaseIndexes(true);
    const std::string text = db_.ToText();
    EXPECT_EQ(text.substr(0, 24), "DBV028\t2\tView Names\tSear");
    EXPECT_NE(text.find("\tView 83\tSpäte Lieder\tEnd\t\r\n"), std::string::npos);

    Database again;
    const LoadResult result = again.LoadFromText(text);
    EXPECT_EQ(result.status, LayoutStatus::Current);
    EXPECT_TRUE(result.has_view_names);
    EXPECT_FALSE(result.swap_artists);
    EXPECT_EQ(again.ViewMode(), 2);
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
    Database db;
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
        int mode;
        bool swap;
    } cases[] = {
        {"", LayoutStatus::Empty, 0, 0, false},
        {"\xEF\xBB\xBF", LayoutStatus::Empty, 0, 0, false},
        {"\xEF\xBB\xBF"
         "DBV028\t3\tView Names\tOne\tEnd\t\r\n" +
             Rec({}) + "\r\n",
         LayoutStatus::Current, 1, 3, false},
        {"DBV028\tT\t\n" + Rec({}) + "\n" + Rec({}), LayoutStatus::Current, 2, 1, true},
        {"DBV028\ta\t\r\n", LayoutStatus::Current, 0, 0, false},
        {"DBV028\t42\t\r\n", LayoutStatus::Current, 0, 0, false},
        {"DBV027\t0\t\r\n" + Rec({}), LayoutStatus::Older, 1, 0, false},
        {"DBV029\t0\t\r\n", LayoutStatus::Later, 0, 0, false},
        {"garbage\r\n", LayoutStatus::Later, 0, 0, false},
        {"DB\r\n", LayoutStatus::Older, 0, 0, false},
    };
    for (const Case& c : cases) {
        Database db;
        db.SetViewMode(0);
        const LoadResult result = db.LoadFromText(c.text);
        EXPECT_EQ(result.status, c.status) << c.text;
        EXPECT_EQ(db.Count(), c.records) << c.text;
        EXPECT_EQ(db.ViewMode(), c.mode) << c.text;
        EXPECT_EQ(result.swap_artists, c.swap) << c.text;
    }
    Database named;
    named.LoadFromText("DBV028\t0\tView Names\tFirst\t\tThird\tEnd\tIgnored\t\r\n");
    EXPECT_EQ(named.ViewNames()[0], "First");
    EXPECT_EQ(named.ViewNames()[1], "");
    EXPECT_EQ(named.ViewNames()[2], "Third");
    EXPECT_EQ(named.ViewNames()[3], "My Music");
}

TEST_F(DatabaseTest, DamagedLinesLoadAsTheyAre) {
    // The integrity check decides what to do with them; loading must not lose or split them.
    const std::string text = std::string("DBV028\t0\t\r\n") + "short\tline\r\n" +
                             std::string("\x01\xFF\xFE binary\0zero", 15) + "\r\n" + Rec({}) +
                             "extra\t";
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

} // namespace
} // namespace jk::database
