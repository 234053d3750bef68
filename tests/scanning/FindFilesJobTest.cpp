// Searches of real generated collections: new records, names from tags and paths, repeated
// searches, moved and deleted files, duplicates, volumes mounted elsewhere, stopping, bad input.

#include "ScanFixture.h"

#include "core/DialogMemory.h"
#include "core/Dialogs.h"
#include "core/ScriptedUserInterface.h"
#include "database/FileKey.h"
#include "scanning/RemoveOrphans.h"
#include "support/FakeClock.h"
#include "support/RecordBuilder.h"

#include <algorithm>
#include <fstream>

namespace jk::scanning::test {
namespace {

using database::AlbumArtist;
using database::AlbumTitle;
using database::CatMonth;
using database::DatabaseKey;
using database::FileName;
using database::FileOnline;
using database::TrackNumber;
using database::TrackTitle;
using database::UserViews;
using database::VolumeLabel;

// Progress events of a search, kept for checks.
struct Recorder {
    // Every progress event, in the order received.
    std::vector<ScanEvent> events;
    // Only progress is set. The lambda captures this, so the Recorder must outlive any job that
    // uses these hooks.
    ScanHooks Hooks() {
        ScanHooks hooks;
        hooks.progress = [this](const ScanEvent& event) { events.push_back(event); };
        return hooks;
    }
    // True if any recorded event has this kind and exactly this text.
    bool Saw(ScanEventKind kind, const std::string& text) const {
        return std::any_of(events.begin(), events.end(),
                           [&](const ScanEvent& e) { return e.kind == kind && e.text == text; });
    }
};

using jk::test::RecordLine;

// A tagged file, an untagged file and a WAV are each named from tags when there are any, otherwise
// from the parts of their path; the .txt file is ignored.
TEST_F(ScanTest, NewFilesTakeNamesFromTagsOrElseFromThePath) {
    const std::string tagged = Place("fixed/Music/Some Folder/01 - Whatever.mp3",
                                     "-a 'Tag Artist' -A 'Tag Album' -t 'Tag Title' -T 3");
    const std::string untagged = Place("fixed/Music/Path Album/Path Artist - Path Title.mp3");
    const std::string wav = fixed_ + "/Music/Wav Album/Wav Artist - 07 Wav Title.wav";
    fs::create_directories(fs::path(wav).parent_path());
    // 22050 Hz and 10.5 seconds keep this WAV just inside the limits below which the status-line
    // test shows WAV files being discarded.
    ASSERT_TRUE(RunQuiet("sox -n -r 22050 -c 1 '" + wav + "' synth 10.5 sine 330"));
    Place("fixed/Music/Path Album/not music.txt");
    options_.search.panel.include_wav = true;
    options_.from_search_window = true;
    Recorder recorder;
    int cleared = 0;
    ScanHooks hooks = recorder.Hooks();
    // Counts how often the search asks the window to clear its search-result view codes.
    hooks.clear_search_view_codes = [&] { ++cleared; };

    // 3 = tagged + untagged + WAV; the .txt file adds nothing.
    EXPECT_EQ(Search({fixed_ + "/Music"}, hooks), 3);
    ASSERT_EQ(db_.Count(), 3);
    // The view codes are cleared once per search, not once per file.
    EXPECT_EQ(cleared, 1);

    EXPECT_EQ(Field(tagged, AlbumArtist), "Tag Artist");
    EXPECT_EQ(Field(tagged, AlbumTitle), "Tag Album");
    EXPECT_EQ(Field(tagged, TrackTitle), "Tag Title");
    // Tag track 3 is stored padded to two digits.
    EXPECT_EQ(Field(tagged, TrackNumber), "03");

    EXPECT_EQ(Field(untagged, AlbumArtist), "Path Artist");
    EXPECT_EQ(Field(untagged, AlbumTitle), "Path Album");
    EXPECT_EQ(Field(untagged, TrackTitle), "Path Title");
    // "Path Artist - Path Title" holds no number, so the track number stays empty.
    EXPECT_EQ(Field(untagged, TrackNumber), "");
    EXPECT_EQ(Field(untagged, DatabaseKey), database::MakeFileKey(untagged));
    // From index 10 on, the key holds the name's letters in upper case with blanks and punctuation
    // dropped: "Path Artist - Path Title" gives PATHARTISTPATHTITLE.
    EXPECT_EQ(Field(untagged, DatabaseKey).substr(10), "PATHARTISTPATHTITLE");

    EXPECT_EQ(Field(wav, AlbumArtist), "Wav Artist");
    EXPECT_EQ(Field(wav, TrackTitle), "Wav Title");
    // "07" between the artist and the title of the WAV's name becomes its track number.
    EXPECT_EQ(Field(wav, TrackNumber), "07");

    for (const std::string& path : {tagged, untagged}) {
        // The label comes from the fixed slot's identity. Drive type "3" is recorded here for the
        // fixed slot, and "2" for a removable slot in the mounted-elsewhere test.
        EXPECT_EQ(Field(path, VolumeLabel), "FIXEDDISK");
        EXPECT_EQ(Field(path, database::DriveType), "3");
        EXPECT_EQ(Field(path, FileOnline), "1");
        // No "UsedKeys.txt" yet: catalogued in the month of the file's date.
        EXPECT_EQ(Field(path, CatMonth), "202103");
        // The "~ New ~" view and the search-results view.
        EXPECT_EQ(Field(path, UserViews), database::ViewCode(1) + database::ViewCode(0));
    }
    EXPECT_TRUE(recorder.Saw(ScanEventKind::TempMessage, "Total of 3 files found ..."));
    // The window's status line tells the result.
    EXPECT_TRUE(recorder.Saw(ScanEventKind::StatusLine,
                             "Search completed: 3 new tracks, 0 updated, 0 skipped as "
                             "duplicates - Press Close"));
    EXPECT_TRUE(recorder.Saw(ScanEventKind::TempMessage,
                             "Search completed. \n3 new tracks added to \"Search Result\" "
                             "Library View"));
    const std::string log = Log();
    EXPECT_NE(log.find("Files scanned but discarded = 0"), std::string::npos);
    EXPECT_NE(log.find("Album Artist Zone = 2, Track Artist Zone = 4"), std::string::npos);
}

// A repeat search finds every file already catalogued: nothing new, the database text is
// byte-equal and nothing is orphaned.
TEST_F(ScanTest, ASecondSearchAddsAndChangesNothing) {
    Place("fixed/Music/A/Artist - One.mp3", "-a 'Tag Artist' -t One");
    Place("fixed/Music/B/Artist - Two.mp3");
    options_.from_search_window = true;
    ASSERT_EQ(Search({fixed_ + "/Music"}), 2);
    const std::string before = db_.ToText();
    EXPECT_EQ(Search({fixed_ + "/Music"}), 0);
    EXPECT_EQ(db_.ToText(), before);
    EXPECT_EQ(last_orphans_, 0);
}

TEST_F(ScanTest, NamesDerivedFromThePathFollowTheDelimiters) {
    struct Case {
        std::string file; // below the case's own folder
        std::array<std::string, 4> delims;
        int aa, at, tt, ta;
        std::string album_artist, album_title, title, number, track_artist;
    };
    const Case cases[] = {
        {"Album/Artist - Title.mp3",
         {"\\", "\\", "-", "~~"},
         2,
         1,
         3,
         4,
         "Artist",
         "Album",
         "Title",
         "",
         ""},
        {"Artist/Album/01 - Song.mp3",
         {"/", "\\", "~~", ""},
         0,
         1,
         2,
         4,
         "Artist",
         "Album",
         "Song",
         "01",
         ""},
        {"Album/Artist_Title.mp3",
         {"\\", "_", "", ""},
         1,
         0,
         2,
         3,
         "Artist",
         "Album",
         "Title",
         "",
         ""},
        // No tag and nothing for the album title from part 1.
        {"Band.mp3", {"~~", "", "", ""}, 0, 1, 0, 4, "Band", "! No ID3 Tag !", "Band", "", ""},
        {"Various/Mix/Singer -- 05 Tune.mp3",
         {"\\", "\\", "--", ""},
         0,
         1,
         3,
         2,
         "Various",
         "Mix",
         "Tune",
         "05",
         "Singer"},
    };
    // Each case gets its own folder (case1, case2, ...) and a cleared database, so each search
    // adds exactly one record.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        db_.Clear();
        const std::string folder = fixed_ + "/case" + std::to_string(++n);
        const std::string path = Place(folder + "/" + c.file);
        // Tags are switched off, so every field comes from the path, the delimiters and the part
        // buttons.
        options_.search.panel.check_tags = {false, false, false, false};
        options_.search.panel.delims = c.delims;
        options_.search.panel.aa_button = c.aa;
        options_.search.panel.at_button = c.at;
        options_.search.panel.tt_button = c.tt;
        options_.search.panel.ta_button = c.ta;
        ASSERT_EQ(Search({folder}), 1);
        EXPECT_EQ(Field(path, AlbumArtist), c.album_artist);
        EXPECT_EQ(Field(path, AlbumTitle), c.album_title);
        EXPECT_EQ(Field(path, TrackTitle), c.title);
        EXPECT_EQ(Field(path, TrackNumber), c.number);
        EXPECT_EQ(Field(path, database::TrackArtist), c.track_artist);
    }
}

// Files in a renamed folder keep their records and keys: the search counts 0 new and the count
// stays 2.
TEST_F(ScanTest, ARenamedFolderMovesItsRecords) {
    const std::string one = Place("fixed/Music/Old/One.mp3");
    const std::string two = Place("fixed/Music/Old/Two.mp3", "-t Two");
    ASSERT_EQ(Search({fixed_ + "/Music"}), 2);
    const std::string key_one = Field(one, DatabaseKey);
    const std::string key_two = Field(two, DatabaseKey);
    fs::rename(fixed_ + "/Music/Old", fixed_ + "/Music/New");

    options_.from_search_window = true;
    EXPECT_EQ(Search({fixed_ + "/Music"}), 0);
    ASSERT_EQ(db_.Count(), 2);
    EXPECT_EQ(Field(fixed_ + "/Music/New/One.mp3", DatabaseKey), key_one);
    EXPECT_EQ(Field(fixed_ + "/Music/New/Two.mp3", DatabaseKey), key_two);
    EXPECT_EQ(last_orphans_, 0);
}

TEST_F(ScanTest, RecordsOfDeletedFilesOnSearchedVolumesAreRemoved) {
    const std::string other = folder_.File("other");
    table_.AddSlot(other, platform::kDriveFixed);
    ASSERT_TRUE(platform::FolderVolumeTable::WriteIdentity(other, "OTHERDISK", 2));
    const std::string keep = Place("fixed/Music/Keep.mp3");
    const std::string gone = Place("fixed/Elsewhere/Gone.mp3");
    const std::string unsearched = Place("other/Music/Unsearched.mp3");
    // Both volumes are searched first, so all three files are catalogued.
    ASSERT_EQ(Search({fixed_, other}), 3);
    fs::remove(gone);
    fs::remove(unsearched);

    options_.from_search_window = true;
    // Only fixed/Music is searched, yet the record of Gone in fixed/Elsewhere is removed: orphans
    // are looked for across the searched volume, while the unsearched volume keeps its record.
    EXPECT_EQ(Search({fixed_ + "/Music"}), 0);
    EXPECT_EQ(last_orphans_, 1);
    EXPECT_GE(IndexOf(keep), 0);
    EXPECT_EQ(IndexOf(gone), -1);
    EXPECT_GE(IndexOf(unsearched), 0) << "its volume was not searched";

    // The function on its own: a volume that is not mounted loses nothing.
    fs::rename(other, folder_.File("other-away"));
    // Called directly for a volume whose folder has moved away, the function removes nothing.
    EXPECT_EQ(RemoveOrphans(db_, "OTHERDISK", table_), 0);
    EXPECT_GE(IndexOf(unsearched), 0);
}

TEST_F(ScanTest, DuplicateKeysKeepTheFirstFileAndAreReported) {
    const std::time_t when = LocalTime(2022, 5, 1);
    // The same name and time give the same key, and the second file is reported as a duplicate
    // instead of being catalogued.
    const std::string first = Place("fixed/Music/A/Same.mp3", "", when);
    const std::string second = Place("fixed/Music/B/Same.mp3", "", when);
    Recorder recorder;
    EXPECT_EQ(Search({fixed_ + "/Music"}, recorder.Hooks()), 1);
    EXPECT_GE(IndexOf(first), 0);
    EXPECT_EQ(IndexOf(second), -1);
    // Two report lines: the kept file first, then the skipped one; field 1 of each line is the
    // file's path.
    ASSERT_EQ(last_duplicates_.size(), 2u);
    EXPECT_TRUE(last_duplicates_[0].kept);
    EXPECT_EQ(database::GetLineField(last_duplicates_[0].line, 1), first);
    EXPECT_FALSE(last_duplicates_[1].kept);
    EXPECT_EQ(database::GetLineField(last_duplicates_[1].line, 1), second);
    EXPECT_TRUE(
        recorder.Saw(ScanEventKind::TempMessage, "Duplicate files exist - check Event Log"));

    // Report layout: a Using line, a Skipped line and a separator line, with each path ending in
    // '/'.
    const std::string expected = "\t- Using -\tFile : Same.mp3   --  Path : " + fixed_ +
                                 "/Music/A/\n\tSkipped -\tFile : Same.mp3   --  Path : " + fixed_ +
                                 "/Music/B/\n\t------------\n";
    std::string saved;
    ASSERT_TRUE(core::ReadWholeFile(user_files_ + "/DuplicateFiles.txt", saved));
    EXPECT_EQ(saved, expected);
    EXPECT_NE(Log().find("Skipped -\tFile : Same.mp3   --  Path : " + fixed_ + "/Music/B/"),
              std::string::npos);
}

// Keys are made from the name's letters and digits and a two-second time, so different files
// meet on one key: the same name in two folders, names that reduce to their track numbers, a
// copy of a collection whose files all got the time of the copy. Only a file of the same size
// is taken for a copy of the other; any other gets a unique key, so no music is lost.
TEST_F(ScanTest, DifferentFilesWithTheSameMadeKeyAreAllCatalogued) {
    // One time for every touched file, so the time part of the made keys is equal too.
    const std::string when = "2023-04-05 06:07:08";
    const auto touch = [&](const std::string& path) {
        ASSERT_TRUE(RunQuiet("touch -d '" + when + "' '" + path + "'"));
    };
    struct Pair {
        const char* name;
        std::string first;
        std::string second;
        std::string tags_first;
        std::string tags_second;
    };
    // Each pair's tags differ in length, so the files' sizes differ; the asserts below check this.
    const Pair pairs[] = {
        {"same name in two folders", "Night Ferry/01 Intro.mp3", "Save Point/01 Intro.mp3",
         "-t 'Intro'", "-t 'Intro (Extended Version)'"},
        {"names that reduce to track numbers", "Kaze/01 \u591c\u660e\u3051.mp3",
         "Rassvet/01 \u0420\u0430\u0441\u0441\u0432\u0435\u0442.mp3", "-t 'A'",
         "-t 'Longer title'"},
    };
    std::vector<std::string> expected;
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.name);
        const std::string a = Place(std::string("fixed/Music/") + pair.first, pair.tags_first);
        const std::string b = Place(std::string("fixed/Music/") + pair.second, pair.tags_second);
        touch(a);
        touch(b);
        ASSERT_EQ(database::MakeFileKey(a), database::MakeFileKey(b));
        ASSERT_NE(fs::file_size(a), fs::file_size(b));
        expected.push_back(a);
        expected.push_back(b);
    }
    {
        // Two recordings of one length tagged alike: the same size, other sound.
        const std::string a = Place("fixed/Music/Blue Hour/02 Theme.mp3", "-t 'Theme'");
        const std::string b = fixed_ + "/Music/Red Hour/02 Theme.mp3";
        fs::create_directories(fs::path(b).parent_path());
        fs::copy_file(a, b);
        // XOR with a nonzero mask changes one byte 200 bytes before the end, leaving the size the
        // same but the content different. The stream is positioned again before the put because an
        // fstream needs a seek between a read and a write.
        const auto size = static_cast<std::streamoff>(fs::file_size(b));
        std::fstream audio(b, std::ios::in | std::ios::out | std::ios::binary);
        audio.seekg(size - 200);
        const char byte = static_cast<char>(audio.get() ^ 0x5A);
        audio.seekp(size - 200);
        audio.put(byte);
        audio.close();
        touch(a);
        touch(b);
        // Equal key and equal size, yet both files must be catalogued: same size alone does not
        // make a duplicate.
        ASSERT_EQ(database::MakeFileKey(a), database::MakeFileKey(b));
        ASSERT_EQ(fs::file_size(a), fs::file_size(b));
        expected.push_back(a);
        expected.push_back(b);
    }
    // A copy of a collection made with plain "cp -r": every copied file has the same time.
    ASSERT_TRUE(RunQuiet("cp -r '" + fixed_ + "/Music/Night Ferry' '" + fixed_ +
                         "/Music/Night Ferry Copy' && cp -r '" + fixed_ + "/Music/Save Point' '" +
                         fixed_ + "/Music/Save Point Copy'"));
    const std::string copy_a = fixed_ + "/Music/Night Ferry Copy/01 Intro.mp3";
    const std::string copy_b = fixed_ + "/Music/Save Point Copy/01 Intro.mp3";
    touch(copy_a);
    touch(copy_b);
    // The copies are copies: same name, time and size as the originals.
    Recorder recorder;
    options_.from_search_window = true;
    // 6 = three pairs. Both copied Intros are skipped as duplicates of their originals, giving 4
    // report lines: each copy beside its original.
    EXPECT_EQ(Search({fixed_ + "/Music"}, recorder.Hooks()), 6);
    for (const std::string& path : expected) {
        EXPECT_GE(IndexOf(path), 0) << path;
    }
    EXPECT_EQ(IndexOf(copy_a), -1);
    EXPECT_EQ(IndexOf(copy_b), -1);
    ASSERT_EQ(last_duplicates_.size(), 4u); // each copy beside its original
    EXPECT_TRUE(recorder.Saw(ScanEventKind::TempMessage,
                             "Search completed. \n6 new tracks added to \"Search Result\" "
                             "Library View\n2 duplicate files skipped - see event log"));
    EXPECT_TRUE(recorder.Saw(ScanEventKind::StatusLine,
                             "Search completed: 6 new tracks, 0 updated, 2 skipped as "
                             "duplicates - Press Close"));
    // The first of a pair keeps the made key; the other's is made unique from its path, and
    // logged.
    for (std::size_t i = 0; i < expected.size(); i += 2) {
        const std::string made = database::MakeFileKey(expected[i]);
        EXPECT_EQ(Field(expected[i], DatabaseKey), made);
        // The path relative to the fixed volume, e.g. "Music/Save Point/01 Intro.mp3", salts the
        // made key.
        const std::string relative = expected[i + 1].substr(fixed_.size() + 1);
        EXPECT_EQ(Field(expected[i + 1], DatabaseKey), database::MakeUniqueFileKey(made, relative));
        EXPECT_NE(Log().find("Key " + made + " of " + expected[i + 1]), std::string::npos);
    }

    // The same keys at the next search: nothing new, nothing moved.
    const std::string before = db_.ToText();
    // The unique keys come out the same on the next search, so nothing changes.
    EXPECT_EQ(Search({fixed_ + "/Music"}), 0);
    EXPECT_TRUE(db_.ToText() == before);

    // A new file whose made key a catalogued file still in place has: a copy of it (same size)
    // is a duplicate, another file gets a unique key; neither takes the record away.
    const std::string later_copy = fixed_ + "/Music/Later/01 Intro.mp3";
    fs::create_directories(fs::path(later_copy).parent_path());
    // A byte-for-byte copy of expected[0] at the same time is a duplicate.
    fs::copy_file(expected[0], later_copy);
    touch(later_copy);
    const std::string other = Place("fixed/Music/Other/01 Intro.mp3", "-t 'Another intro, longer'");
    touch(other);
    ASSERT_NE(fs::file_size(other), fs::file_size(expected[0]));
    // 1 = only the different-size "Other" file is new.
    EXPECT_EQ(Search({fixed_ + "/Music"}), 1);
    EXPECT_GE(IndexOf(expected[0]), 0);
    EXPECT_EQ(IndexOf(later_copy), -1);
    EXPECT_EQ(
        Field(other, DatabaseKey),
        database::MakeUniqueFileKey(database::MakeFileKey(other), other.substr(fixed_.size() + 1)));

    // Only a file whose record's file is gone takes the record over: it moved.
    const std::string key = Field(expected[0], DatabaseKey);
    // With the original gone, the copy takes over its record and key, so the search reports 0 new
    // and the old path loses its record.
    fs::remove(expected[0]);
    EXPECT_EQ(Search({fixed_ + "/Music"}), 0);
    EXPECT_EQ(IndexOf(expected[0]), -1);
    EXPECT_EQ(Field(later_copy, DatabaseKey), key);
}

TEST_F(ScanTest, AVolumeMountedElsewhereKeepsItsRecords) {
    const std::string mount_a = folder_.File("mntA");
    const std::string mount_b = folder_.File("mntB");
    // Both slots are removable, but only mntA carries the volume identity at first.
    table_.AddSlot(mount_a, platform::kDriveRemovable);
    table_.AddSlot(mount_b, platform::kDriveRemovable);
    ASSERT_TRUE(platform::FolderVolumeTable::WriteIdentity(mount_a, "MUSICDISK", 7));
    const std::string x = Place("mntA/Music/X.mp3");
    Place("mntA/Music/Y.mp3", "-t Why");
    Place("mntA/Other/Z.mp3");
    options_.from_search_window = true;
    ASSERT_EQ(Search({mount_a}), 3);
    const std::string key_x = Field(x, DatabaseKey);
    // Removable drives are recorded as drive type "2".
    EXPECT_EQ(Field(x, database::DriveType), "2");

    // Moving the folder puts the same volume under another mount point.
    fs::rename(mount_a, mount_b);
    // A new time would give X a new key from its name and time: the path keeps the old one.
    SetTime(mount_b + "/Music/X.mp3", LocalTime(2023, 1, 1));
    EXPECT_EQ(Search({mount_b + "/Music"}), 0);
    EXPECT_EQ(db_.Count(), 3);
    EXPECT_EQ(last_orphans_, 0);
    EXPECT_EQ(Field(mount_b + "/Music/X.mp3", DatabaseKey), key_x);
    EXPECT_EQ(Field(mount_b + "/Music/X.mp3", FileOnline), "1");
}

TEST_F(ScanTest, RecordsOfAnotherDiskInARemovableDriveGoOffLine) {
    const std::string usb = folder_.File("usb");
    table_.AddSlot(usb, platform::kDriveRemovable);
    ASSERT_TRUE(platform::FolderVolumeTable::WriteIdentity(usb, "DISKTWO", 9));
    // An online record of DiskOne at a path under the usb slot.
    db_.AppendRecord(RecordLine({{AlbumArtist, "Old"},
                                 {DatabaseKey, "OLDKEY"},
                                 {FileName, usb + "/Music/old.mp3"},
                                 {VolumeLabel, "DiskOne"},
                                 {database::DriveType, "2"},
                                 {FileOnline, "1"}}));
    db_.AppendRecord(RecordLine({{AlbumArtist, "Fixed"},
                                 {DatabaseKey, "FIXEDKEY"},
                                 {FileName, fixed_ + "/Music/fixed.mp3"},
                                 {VolumeLabel, "ELSEWHERE"},
                                 {FileOnline, "1"}}));
    db_.RebuildDatabaseIndexes(true);
    const std::string found = Place("usb/Music/new.mp3");
    EXPECT_EQ(Search({usb + "/Music"}), 1);
    // The removable drive now holds DISKTWO, so DiskOne's record goes offline (empty FileOnline).
    // The fixed-path record with another label stays online.
    EXPECT_EQ(db_.GetDbField(db_.FindDbKey("OLDKEY"), FileOnline), "");
    EXPECT_EQ(db_.GetDbField(db_.FindDbKey("FIXEDKEY"), FileOnline), "1");
    EXPECT_EQ(Field(found, VolumeLabel), "DISKTWO");
}

TEST_F(ScanTest, TheCataloguedMonthComesFromUsedKeys) {
    const std::string listed = Place("fixed/Music/Listed.mp3", "", LocalTime(2019, 8, 20));
    const std::string unlisted = Place("fixed/Music/Unlisted.mp3", "", LocalTime(2019, 8, 20));
    // Only Listed's key, plus another key, is written to UsedKeys.
    ASSERT_TRUE(database::WriteUsedKeys(user_files_ + "/UsedKeys.txt",
                                        {database::MakeFileKey(listed), "0000000XYZ"}));
    EXPECT_EQ(Search({fixed_ + "/Music"}), 2);
    // A listed key takes the month of its file's date.
    EXPECT_EQ(Field(listed, CatMonth), "201908");
    // An unlisted key gets another month, not its file's.
    EXPECT_EQ(Field(unlisted, CatMonth), "202406");
}

TEST_F(ScanTest, KeysAndSubTracksFromTheTags) {
    // Pieces of the description are split by "[||]" and fields within a piece by "[|]".
    const std::string sub_tracks = "JKSubTracks:SubTrack=1[|]Track=Intro[|]Start=0[|]Length=100"
                                   "[||]SubTrack=2[|]AlbArtist=Guest[|]Track=Main[|]Start=100[|]"
                                   "Length=200";
    const std::string path =
        Place("fixed/Music/Live/Set.mp3",
              "-a 'Live Band' --TXXX 'JKTag:MYKEY' --TXXX '" + sub_tracks + "'");
    options_.single_file = path;
    // single_file with no folders reads one file: 3 = the file + its two sub-tracks.
    EXPECT_EQ(Search({}), 3);
    options_.single_file.clear();
    EXPECT_EQ(Field(path, DatabaseKey), "MYKEY");
    // A sub-track's key is the file's key + "~st" + a two-digit number.
    const int first = db_.FindDbKey("MYKEY~st01");
    const int second = db_.FindDbKey("MYKEY~st02");
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_EQ(db_.GetDbField(first, TrackTitle), "Intro");
    // A sub-track takes the file's album artist unless its own piece sets AlbArtist.
    EXPECT_EQ(db_.GetDbField(first, AlbumArtist), "Live Band");
    EXPECT_EQ(db_.GetDbField(second, AlbumArtist), "Guest");
    EXPECT_EQ(db_.GetDbField(first, FileName), fixed_ + "/");
    // Sub-tracks share the file's catalogued month.
    EXPECT_EQ(db_.GetDbField(first, CatMonth), Field(path, CatMonth));

    // A piece added to the description is found by a search for sub-tracks.
    ASSERT_TRUE(RunQuiet("mid3v2 --TXXX '" + sub_tracks +
                         "[||]SubTrack=3[|]Track=Encore[|]Start=300' '" + path + "'"));
    // Without the sub-track option the changed file adds nothing; with it, the new third piece
    // adds one record.
    EXPECT_EQ(Search({fixed_ + "/Music"}), 0) << "without the sub-track search";
    options_.search.search_sub_tracks = true;
    EXPECT_EQ(Search({fixed_ + "/Music"}), 1);
    EXPECT_EQ(db_.GetDbField(db_.FindDbKey("MYKEY~st03"), TrackTitle), "Encore");
}

TEST_F(ScanTest, AFolderOnADriveThatIsNotReadyWaitsUntilItIsOrIsSkipped) {
    const std::string usb = folder_.File("usb");
    table_.AddSlot(usb, platform::kDriveRemovable);
    Place("fixed/Music/Here.mp3");
    for (const bool insert : {true, false}) {
        SCOPED_TRACE(insert ? "disk inserted" : "folder skipped");
        db_.Clear();
        // With the folder removed the slot has no identity, so its drive reads as not ready.
        fs::remove_all(usb);
        Recorder recorder;
        FindFilesOptions options = options_;
        options.folders = {usb + "/Music", fixed_ + "/Music"};
        FindFilesJob job(db_, *volumes_, table_, reader_, options, recorder.Hooks());
        // Steps until the job starts waiting on the unready drive.
        while (job.Step() && !job.Waiting()) {
        }
        ASSERT_TRUE(job.Waiting());
        // Step keeps returning true while waiting, and the job stays waiting.
        EXPECT_TRUE(job.Step());
        EXPECT_TRUE(job.Waiting()) << "still not ready";
        if (insert) {
            ASSERT_TRUE(platform::FolderVolumeTable::WriteIdentity(usb, "LATE", 3));
            Place("usb/Music/Late.mp3");
        } else {
            job.SkipWaitingFolder();
        }
        // Once the disk is in, or the folder is skipped, the job never waits again.
        while (job.Step()) {
            EXPECT_FALSE(job.Waiting());
        }
        // 2 = Here + Late when the disk arrives; 1 = Here when the folder is skipped.
        EXPECT_EQ(job.Result(), insert ? 2 : 1);
        // The folder tree is refreshed only when the late disk was read.
        EXPECT_EQ(recorder.Saw(ScanEventKind::RefreshFolderTree, ""), insert);
        EXPECT_TRUE(recorder.Saw(ScanEventKind::TempMessage,
                                 "Drive " + usb +
                                     "/Music is not ready.\nInsert disk or press "
                                     "Escape."));
    }
}

TEST_F(ScanTest, AStoppedSearchLeavesTheDatabaseExactlyAsItWas) {
    Place("fixed/Music/A/One.mp3", "-a Artist -t One");
    Place("fixed/Music/A/Two.mp3");
    const std::string gone = Place("fixed/Music/B/Three.mp3");
    options_.from_search_window = true;
    options_.search.refresh_names = true;
    ASSERT_EQ(Search({fixed_ + "/Music"}), 3);
    // Changes a search would make: a new file, a moved folder, a vanished file.
    Place("fixed/Music/C/Four.mp3", "-t Four");
    fs::rename(fixed_ + "/Music/A", fixed_ + "/Music/A2");
    fs::remove(gone);
    const std::string before = db_.ToText();
    ScanHooks hooks;
    // The hook edits db_ directly, so the equality check after every stop also covers what it
    // changed.
    hooks.clear_search_view_codes = [&] {
        for (int i = 0; i < db_.Count(); ++i) {
            std::string views = db_.GetDbField(i, UserViews);
            if (database::RemoveViewCode(0, views)) {
                db_.SetDbField(i, views, UserViews);
            }
        }
    };

    // How many steps come before the merge.
    int steps_before_merge = 0;
    {
        // A copy loaded from the same text lets the steps before the merge be counted without
        // touching db_.
        database::Database copy(jk::test::RealClock());
        ASSERT_EQ(copy.LoadFromText(before).status, database::LayoutStatus::Current);
        copy.RebuildDatabaseIndexes(false);
        database::Volumes volumes(copy, table_, drives_to_poll_, nullptr);
        FindFilesOptions options = options_;
        options.folders = {fixed_ + "/Music"};
        FindFilesJob job(copy, volumes, table_, reader_, options);
        while (job.Phase() < ScanPhase::Merging && job.Step()) {
            ++steps_before_merge;
        }
        // At least six steps come before the merge, so the loop below stops the job at several
        // points.
        ASSERT_GT(steps_before_merge, 5);
    }
    int asked = 0;
    hooks.confirm_stop = [&](const std::string& what) {
        ++asked;
        EXPECT_EQ(what, FindFilesJob::kStopSearching);
        return true;
    };
    // One run per possible stop point, from before the first step to the last step before the
    // merge.
    for (int k = 0; k < steps_before_merge; ++k) {
        SCOPED_TRACE("stopped after " + std::to_string(k) + " steps");
        FindFilesOptions options = options_;
        options.folders = {fixed_ + "/Music"};
        FindFilesJob job(db_, *volumes_, table_, reader_, options, hooks);
        for (int i = 0; i < k; ++i) {
            job.Step();
        }
        // The stop goes through confirm_stop, which answers Yes here.
        job.RequestStop();
        while (job.Step()) {
        }
        EXPECT_EQ(job.Result(), -1);
        EXPECT_TRUE(job.Cancelled());
        // ASSERT ends the test at the first stop point that changed the database.
        ASSERT_EQ(db_.ToText(), before);
    }
    // Exactly one question per run.
    EXPECT_EQ(asked, steps_before_merge);

    // Answering No goes on.
    hooks.confirm_stop = [](const std::string&) { return false; };
    FindFilesOptions options = options_;
    options.folders = {fixed_ + "/Music"};
    FindFilesJob job(db_, *volumes_, table_, reader_, options, hooks);
    job.Step();
    job.RequestStop();
    // Result 1 = Four. The count is 3 because One and Two moved with A, Three is removed as the
    // one orphan and Four is added.
    EXPECT_EQ(job.RunToEnd(), 1);
    EXPECT_EQ(db_.Count(), 3);
    EXPECT_EQ(job.OrphansRemoved(), 1);
}

// The stop question runs an event loop of its own, whose timers keep stepping the job: the job
// stays where it was until the answer, and every answer, also one given after the window was
// closed, ends the search cleanly.
TEST_F(ScanTest, TheStopQuestionPausesTheSearchUntilItIsAnswered) {
    // 30 files spread over three album folders (i / 10 gives 0, 1, 2).
    for (int i = 0; i < 30; ++i) {
        Place("fixed/Music/Album " + std::to_string(i / 10) + "/Song " + std::to_string(i) +
              ".mp3");
    }
    options_.from_search_window = true;
    const std::string before = db_.ToText();
    struct Case {
        const char* name;
        bool answer;          // Yes stops
        bool close_meanwhile; // the window is closed while the question is open
        ScanPhase ask_in;     // the stop is requested once the job is in this phase
        int result;
        int records;
    };
    const Case cases[] = {
        {"No goes on", false, false, ScanPhase::Walking, 30, 30},
        {"Yes stops before the merge", true, false, ScanPhase::Keys, -1, 0},
        {"closed while asking", false, true, ScanPhase::Records, -1, 0},
        {"Yes while removing orphans keeps the merged records", true, false,
         ScanPhase::RemovingOrphans, 30, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(db_.LoadFromText(before).status, database::LayoutStatus::Current);
        db_.RebuildDatabaseIndexes(false);
        FindFilesOptions options = options_;
        options.folders = {fixed_ + "/Music"};
        // Declared before the hooks so the question lambda can reach the job created later.
        std::unique_ptr<FindFilesJob> job;
        int asked = 0;
        ScanHooks hooks;
        hooks.confirm_stop = [&](const std::string&) {
            ++asked;
            EXPECT_TRUE(job->Asking());
            const ScanPhase phase = job->Phase();
            const int read = job->FilesRead();
            const std::string text = db_.ToText();
            // While the question is open, steps return true but change no phase, count or record.
            for (int tick = 0; tick < 1000; ++tick) {
                EXPECT_TRUE(job->Step());
            }
            EXPECT_EQ(job->Phase(), phase);
            EXPECT_EQ(job->FilesRead(), read);
            EXPECT_TRUE(db_.ToText() == text);
            if (c.close_meanwhile) {
                // Cancel stands for closing the window; even with the answer No, that case ends at
                // -1 with no records.
                job->Cancel();
            }
            return c.answer;
        };
        job = std::make_unique<FindFilesJob>(db_, *volumes_, table_, reader_, options, hooks);
        // Steps until the case's phase is reached, then asks for the stop.
        while (job->Phase() < c.ask_in && job->Step()) {
        }
        ASSERT_EQ(job->Phase(), c.ask_in);
        job->RequestStop();
        while (job->Step()) {
        }
        EXPECT_EQ(asked, 1);
        EXPECT_FALSE(job->Asking());
        EXPECT_EQ(job->Result(), c.result);
        EXPECT_EQ(db_.Count(), c.records);
        // A stop asked for after the end asks nothing.
        job->RequestStop();
        EXPECT_FALSE(job->Step());
        EXPECT_EQ(asked, 1);
    }
}

TEST_F(ScanTest, TheProgramsDialogsShowProgressAndAskBeforeStopping) {
    Place("fixed/Music/One.mp3");
    // Records every dialog shown and answers with the queued results.
    core::ScriptedUserInterface ui;
    core::DialogMemory memory;
    core::Dialogs dialogs(ui, memory);
    std::vector<std::string> status;
    FindFilesOptions options = options_;
    options.folders = {fixed_ + "/Music"};
    options.from_search_window = true;
    {
        FindFilesJob job(db_, *volumes_, table_, reader_, options,
                         FindFilesJob::DialogHooks(
                             dialogs, [&](const std::string& text) { status.push_back(text); }));
        job.Step();
        job.RequestStop();
        // Each answer is queued before the Step that shows the stop question.
        ui.QueueAnswer(core::mrNo);
        job.Step();
        job.RequestStop();
        ui.QueueAnswer(core::mrYes);
        // The second question is answered Yes, so the job ends cancelled at -1.
        EXPECT_EQ(job.RunToEnd(), -1);
    }
    ASSERT_EQ(ui.dialogs.size(), 2u);
    // Both dialogs are stop questions with Yes and No buttons.
    EXPECT_EQ(ui.dialogs[0].message, "Do you want to stop searching for files?");
    EXPECT_EQ(ui.dialogs[0].buttons, unsigned{core::mbYes | core::mbNo});
    EXPECT_EQ(ui.panel_text, "File search cancelled");
    EXPECT_EQ(db_.Count(), 0);
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.front(), "Searching selected paths for music files - press Esc to interrupt");
    EXPECT_NE(Log().find("File search cancelled by user"), std::string::npos);

    FindFilesJob job(db_, *volumes_, table_, reader_, options,
                     FindFilesJob::DialogHooks(dialogs, {}));
    EXPECT_EQ(job.RunToEnd(), 1);
    EXPECT_EQ(ui.panel_text,
              "Search completed. \n1 new track added to \"Search Result\" Library View");
}

// The status line ends with the result: what was discarded and why, and a stopped search says
// so instead of keeping its last count of tags to read.
TEST_F(ScanTest, TheStatusLineTellsTheResultAndWhyFilesWereDiscarded) {
    Place("fixed/Music/Good.mp3");
    const std::string short_wav = fixed_ + "/Music/Short.wav";
    const std::string coarse_wav = fixed_ + "/Music/Coarse.wav";
    // 5 seconds at 44100 Hz and 12 seconds at 11025 Hz: each WAV fails exactly one limit.
    ASSERT_TRUE(RunQuiet("sox -n -r 44100 -c 1 '" + short_wav + "' synth 5 sine 330"));
    ASSERT_TRUE(RunQuiet("sox -n -r 11025 -c 1 '" + coarse_wav + "' synth 12 sine 330"));
    const std::string garbage = fixed_ + "/Music/Garbage.mp3";
    // 4000 'x' bytes with no valid MPx header.
    std::ofstream(garbage) << std::string(4000, 'x');
    options_.search.panel.include_wav = true;
    options_.from_search_window = true;
    Recorder recorder;
    // Only Good is catalogued; the other three files are counted as discarded.
    EXPECT_EQ(Search({fixed_ + "/Music"}, recorder.Hooks()), 1);
    ASSERT_FALSE(recorder.events.empty());
    // Reads recorder by reference, so assigning its events later lets this lambda check the
    // stopped run too.
    const auto last_status = [&] {
        for (auto it = recorder.events.rbegin(); it != recorder.events.rend(); ++it) {
            if (it->kind == ScanEventKind::StatusLine) {
                return it->text;
            }
        }
        return std::string();
    };
    EXPECT_EQ(last_status(), "Search completed: 1 new track, 0 updated, 0 skipped as duplicates, "
                             "3 discarded (1 WAV sampled below 22050 Hz, 1 WAV shorter than 10 "
                             "seconds, 1 invalid MPx header) - Press Close");
    EXPECT_NE(Log().find("WAV shorter than 10 seconds, ignored - " + short_wav), std::string::npos);
    EXPECT_NE(Log().find("WAV sampled below 22050 Hz, ignored - " + coarse_wav), std::string::npos);

    // Stopped while tags are read: the count of tags to read does not stay.
    options_.search.search_sub_tracks = true;
    Recorder stopped;
    FindFilesOptions options = options_;
    options.folders = {fixed_ + "/Music"};
    ScanHooks hooks = stopped.Hooks();
    hooks.confirm_stop = [](const std::string&) { return true; };
    FindFilesJob job(db_, *volumes_, table_, reader_, options, hooks);
    // Steps into ReadingTags, then one more step to emit the "ID3 Tags to read" status.
    while (job.Phase() != ScanPhase::ReadingTags && job.Step()) {
    }
    job.Step();
    ASSERT_TRUE(std::any_of(stopped.events.begin(), stopped.events.end(), [](const ScanEvent& e) {
        return e.kind == ScanEventKind::StatusLine && e.text.ends_with(" ID3 Tags to read");
    }));
    job.RequestStop();
    EXPECT_EQ(job.RunToEnd(), -1);
    // Reuses last_status for the stopped run.
    recorder.events = stopped.events;
    EXPECT_EQ(last_status(), "File search cancelled");
    EXPECT_EQ(job.ResultSummary(), "File search cancelled");
}

TEST_F(ScanTest, BadInputIsLoggedAndSkippedAndNothingIsLost) {
    Place("fixed/Music/Good/One.mp3", "-t One");
    Place("fixed/Music/Good/Two.mp3");
    options_.from_search_window = true;
    ASSERT_EQ(Search({fixed_ + "/Music"}), 2);
    const std::string good_text = db_.ToText();

    fs::create_directories(fixed_ + "/Music/Bad");
    // An empty file and a file of zeros, each logged as ignored.
    std::ofstream(fixed_ + "/Music/Bad/empty.mp3").flush();
    std::ofstream(fixed_ + "/Music/Bad/zeros.mp3") << std::string(4096, '\0');
    // A byte that is not valid UTF-8 in the name; the log shows it escaped as \xFF.
    const std::string bad_name = fixed_ + "/Music/Bad/name\xff.mp3";
    fs::copy_file(Tone(), bad_name);
    // A link back to Music would make the walk loop; it is logged instead.
    fs::create_directory_symlink(fixed_ + "/Music", fixed_ + "/Music/Bad/loop");
    const std::string vanishing = Place("fixed/Music/Bad/Vanishing.mp3");
    const std::string fine = Place("fixed/Music/Bad/Fine.mp3");

    FindFilesOptions options = options_;
    options.folders = {fixed_ + "/Music"};
    FindFilesJob job(db_, *volumes_, table_, reader_, options);
    // The file list is taken by the Keys phase; removing Vanishing afterwards makes it disappear
    // before it is read.
    while (job.Phase() < ScanPhase::Keys && job.Step()) {
    }
    fs::remove(vanishing);
    // 1 = Fine; the count is 3 = the two Good files + Fine.
    EXPECT_EQ(job.RunToEnd(), 1);
    EXPECT_EQ(job.Discarded(), 3);
    EXPECT_EQ(db_.Count(), 3);
    EXPECT_GE(IndexOf(fine), 0);

    const std::string log = Log();
    for (const std::string& text :
         {std::string("Bad/empty.mp3\" ignored."), std::string("Bad/zeros.mp3\" ignored."),
          std::string("Bad/name\\xFF.mp3"), std::string("Bad/loop"),
          std::string("Bad/Vanishing.mp3")}) {
        EXPECT_NE(log.find(text), std::string::npos) << text;
    }
    // The records made before are all still there, unchanged.
    for (const auto line : database::SplitLines(good_text)) {
        EXPECT_NE(db_.ToText().find(std::string(line)), std::string::npos) << line;
    }
}

} // namespace
} // namespace jk::scanning::test
