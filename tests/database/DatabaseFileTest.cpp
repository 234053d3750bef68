// Opening, repairing, saving and backing up the database file.

#include "DatabaseFileTest.h"

#include <chrono>

namespace jk::database::testing {
namespace {

using namespace std::chrono_literals;

// Tests of opening, refusing, repairing, saving and backing up the database file through the
// shared fixture. Each test writes the file text with WriteDb, builds a DatabaseFile with MakeFile
// (optionally with hooks), then calls OpenDatabase and checks db_, the dialogs recorded in ui_,
// the log and the folder's files. When a test writes a new file or needs fresh hooks, MakeFile
// must come after WriteDb and before the open. Timed saves run only through OneSecondTick, which
// the tests call with time points they advance themselves. The copies and backups expected below
// all carry one fixed time stamp in their names.
class DatabaseFileTest : public DatabaseFileTestBase {};

// --- Refusals --------------------------------------------------------------------------------

TEST_F(DatabaseFileTest, LaterLayoutIsRefusedAndTheFileLeftUntouched) {
    // DBV029 is one past the DBV028 that saving writes (see the mode T test), so this layout must
    // be refused.
    const std::string text = "DBV029\t0\tView Names\tEnd\t\r\n" + kTrackA + "\r\n";
    WriteDb(text);
    EXPECT_FALSE(file_->OpenDatabase());
    EXPECT_FALSE(file_->IsOpen());
    EXPECT_EQ(db_.Count(), 0);
    ASSERT_EQ(ui_.dialogs.size(), 1u);
    // rfind with position 0 returns 0 only when the message starts with the given text.
    EXPECT_EQ(ui_.dialogs[0].message.rfind("The Jukora database is for a later version of Jukora."
                                           "\n\nEither update your version of Jukora",
                                           0),
              0u);
    EXPECT_EQ(ui_.dialogs[0].kind, core::DlgKind::Warning);
    EXPECT_EQ(ui_.dialogs[0].buttons, core::mbOK);
    // Nothing that could follow writes over it.
    EXPECT_FALSE(file_->SaveDatabase(DbPath()));
    // The backup is refused as well, so the refused file is never copied as a good database.
    EXPECT_FALSE(file_->BackupDBFile());
    // A tick with the real time must not start a save of the empty in-memory database.
    file_->OneSecondTick(std::chrono::system_clock::now(), false);
    EXPECT_TRUE(file_->CloseDatabase());
    EXPECT_EQ(ReadFile(DbPath()), text);
    // Only the database is in the folder: no UsedKeys.txt, no backup, no temporary file and no
    // copy was made.
    EXPECT_EQ(FilesIn(), std::vector<std::string>{"Jukora.db"});
}

TEST_F(DatabaseFileTest, UnreadableTextIsRefusedWithAMessageAndNeverOverwritten) {
    struct Case {
        const char* what;
        std::string text;
        const char* message_part;
    };
    // Each case must be refused with a dialog naming the reason, and the file must be left byte
    // for byte as written.
    const std::vector<Case> cases = {
        {"foreign header", "Artist\tAlbum\t\r\n" + kTrackA + "\r\n", "is not a Jukora database"},
        {"missing header", kTrackA + "\r\n" + kTrackB + "\r\n", "is not a Jukora database"},
        {"binary bytes",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0\0\x03\x00>\x00\n\xff\xfe",
                     19),
         "is not a Jukora database"},
        {"header cut short", "DBV02\r\n", "is not a Jukora database"},
        {"layout too old", "DBV017\tA\t\r\n" + kTrackA + "\r\n", "older than this version"},
    };
    // ui_ and important_log_ outlive the iterations, so they are cleared, and a new DatabaseFile
    // is made after the write so no state from the last refusal carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui_.dialogs.clear();
        important_log_.clear();
        WriteDb(c.text);
        MakeFile();
        EXPECT_FALSE(file_->OpenDatabase());
        EXPECT_EQ(db_.Count(), 0);
        ASSERT_EQ(ui_.dialogs.size(), 1u);
        EXPECT_NE(ui_.dialogs[0].message.find(c.message_part), std::string::npos);
        EXPECT_NE(ui_.dialogs[0].message.find("left as it is"), std::string::npos);
        // Each refusal writes exactly one entry to the important log.
        EXPECT_EQ(important_log_.size(), 1u);
        EXPECT_TRUE(file_->CloseDatabase());
        EXPECT_EQ(ReadFile(DbPath()), c.text);
        EXPECT_EQ(FilesIn(), std::vector<std::string>{"Jukora.db"});
    }
}

// A directory where the database should be makes the read fail; the refusal must not remove or
// replace it.
TEST_F(DatabaseFileTest, DatabaseThatCannotBeReadIsRefused) {
    fs::create_directory(DbPath());
    EXPECT_FALSE(file_->OpenDatabase());
    ASSERT_EQ(ui_.dialogs.size(), 1u);
    EXPECT_NE(ui_.dialogs[0].message.find("could not be read"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(DbPath()));
}

// --- Empty databases -------------------------------------------------------------------------

TEST_F(DatabaseFileTest, EmptyOrMissingFileOpensEmptyAndCheckForDbHelpsTheUser) {
    // Three cases: an empty file, a file holding only line ends, and nullptr for no file at all;
    // each must open as an empty database without any dialog.
    for (const char* text : std::initializer_list<const char*>{"", "\r\n\r\n", nullptr}) {
        // SCOPED_TRACE cannot take a null pointer, so the missing case is labelled by hand.
        SCOPED_TRACE(text == nullptr ? "missing" : text);
        // The file from the last iteration is removed first, so the nullptr case really has no
        // file.
        fs::remove(DbPath());
        if (text != nullptr) {
            WriteDb(text);
        }
        int searches = 0;
        std::vector<int> topics;
        DatabaseFileHooks hooks;
        hooks.open_search_window = [&searches] { ++searches; };
        hooks.open_help = [&topics](int topic) { topics.push_back(topic); };
        MakeFile(hooks);
        ui_.dialogs.clear();
        ASSERT_TRUE(file_->OpenDatabase());
        EXPECT_TRUE(file_->IsOpen());
        EXPECT_EQ(db_.Count(), 0);
        EXPECT_TRUE(ui_.dialogs.empty());

        // The answers are queued before each call: OK for the first dialog, Help for the second,
        // so the two calls together must open the search window once and help topic 2000 once.
        ui_.QueueAnswer(core::mrOk);
        file_->CheckForDb();
        ui_.QueueAnswer(core::mrHelp);
        file_->CheckForDb();
        // Each CheckForDb on an empty database shows its dialog again, giving two dialogs for two
        // calls.
        ASSERT_EQ(ui_.dialogs.size(), 2u);
        EXPECT_EQ(ui_.dialogs[0].message.rfind("Before Jukora can play any music files", 0), 0u);
        EXPECT_EQ(ui_.dialogs[0].kind, core::DlgKind::Important);
        EXPECT_EQ(ui_.dialogs[0].align, core::DlgAlign::Left);
        EXPECT_EQ(ui_.dialogs[0].buttons, core::mbOK | core::mbHelp);
        EXPECT_FALSE(ui_.dialogs[0].offer_remember);
        EXPECT_EQ(searches, 1);
        EXPECT_EQ(topics, std::vector<int>{2000});
        file_->CloseDatabase();
    }
}

// With at least one record, CheckForDb shows nothing.
TEST_F(DatabaseFileTest, CheckForDbSaysNothingWhenThereAreRecords) {
    WriteDb(MakeFileText({kTrackA}));
    ASSERT_TRUE(file_->OpenDatabase());
    file_->CheckForDb();
    EXPECT_TRUE(ui_.dialogs.empty());
}

// --- Opening ---------------------------------------------------------------------------------

TEST_F(DatabaseFileTest, SavedDatabaseReopensAndSavesByteForByte) {
    // A view name with non-ASCII bytes must come back unchanged after a save and an open.
    std::string views_name = "Señor \xc3\xa9lan";
    db_.SetViewName(5, views_name);
    db_.SetViewMode(ViewMode::Genre);
    db_.AppendRecord(kTrackB);
    db_.AppendRecord(MakeRecord({{DatabaseKey, "333KEYC"},
                                 {FileName, "/m/c d/é.mp3"},
                                 {UserViews, "2\xc2\x85"},
                                 {Genre, "Rock"}}));
    db_.AppendRecord(kTrackA);
    // Sorting and indexing before the first save makes the written text match what the open
    // rebuilds, so the second save can be compared byte for byte.
    db_.RebuildDatabaseIndexes(true);
    ASSERT_TRUE(file_->SaveToFileCond(db_.ToText(), DbPath()));
    const std::string written = ReadFile(DbPath());

    db_.Clear();
    MakeFile();
    ASSERT_TRUE(file_->OpenDatabase());
    EXPECT_EQ(db_.ViewMode(), ViewMode::Genre);
    EXPECT_EQ(db_.ViewNames()[5], views_name);
    // LastCheckModified false shows the integrity check changed nothing, which is also why no copy
    // is kept below.
    EXPECT_FALSE(file_->LastCheckModified());
    ASSERT_TRUE(file_->SaveDatabase(DbPath()));
    EXPECT_EQ(ReadFile(DbPath()), written);
    // Nothing needed repair: no copy was kept.
    EXPECT_EQ(FilesIn(), (std::vector<std::string>{"Jukora.db", "UsedKeys.txt"}));
}

// A byte order mark and lines ended by a bare line feed are read as a normal file and are not
// counted as a repair.
TEST_F(DatabaseFileTest, ByteOrderMarkAndLineFeedsAreRead) {
    WriteDb("\xEF\xBB\xBF" + db_.MakeDBHeader() + "\n" + kTrackA + "\n" + kTrackB + "\n");
    ASSERT_TRUE(file_->OpenDatabase());
    EXPECT_EQ(db_.Count(), 2);
    EXPECT_FALSE(file_->LastCheckModified());
}

// Mode T in the header means the two artist fields are stored the other way round; the open
// exchanges and trims them.
TEST_F(DatabaseFileTest, ModeTSwapsArtistsAndIsSavedBackAsMode1) {
    const std::string header = "DBV028\tT\tView Names\tSearch Result\tEnd\t";
    WriteDb(MakeFileText(
        {MakeRecord({{AlbumArtist, " Track Person "},
                     {TrackArtist, " Album Person "},
                     {DatabaseKey, "1K"},
                     {FileName, "/m/1.mp3"}}),
         MakeRecord({{AlbumArtist, "Solo"}, {DatabaseKey, "2K"}, {FileName, "/m/2.mp3"}})},
        header));
    ASSERT_TRUE(file_->OpenDatabase());
    EXPECT_EQ(db_.ViewMode(), ViewMode::TrackArtist);
    const int swapped = db_.FindDbKey("1K");
    // The first record comes out with each artist moved to the other field and its outer blanks
    // removed.
    EXPECT_EQ(db_.GetDbFieldRaw(swapped, AlbumArtist), "Album Person");
    EXPECT_EQ(db_.GetDbFieldRaw(swapped, TrackArtist), "Track Person");
    EXPECT_EQ(db_.GetDbField(db_.FindDbKey("2K"), AlbumArtist), "Solo");
    // A record with no track artist keeps its album artist and stays without a track artist.
    EXPECT_EQ(db_.GetDbField(db_.FindDbKey("2K"), TrackArtist), "");
    // The exchange counts as a change, so a save is pending and the close writes the file.
    EXPECT_GT(db_.SaveCountdown(), 0);
    ASSERT_TRUE(file_->CloseDatabase());
    // Saved back, the header carries mode 1 instead of T.
    EXPECT_EQ(ReadFile(DbPath()).substr(0, 9), "DBV028\t1\t");
}

// Dropping the last character of kTrackB, which is a tab, leaves 54 tabs where 55 fields need 55,
// so the check removes the record.
TEST_F(DatabaseFileTest, RecordWith54TabsIsLoggedAndRemovedAndTheOriginalKept) {
    std::string short_record = kTrackB;
    short_record.pop_back();
    const std::string text = MakeFileText({kTrackA, short_record});
    WriteDb(text);
    ASSERT_TRUE(file_->OpenDatabase());
    EXPECT_EQ(db_.Count(), 1);
    // Rows are counted from 0 in the log, so the second line of records is row 1.
    EXPECT_TRUE(
        Logged("Database row 1 had incorrect number of fields. Should be 55 ; Actual = 54 ."));
    EXPECT_TRUE(Logged(" Row data = " + short_record));
    EXPECT_TRUE(file_->LastCheckModified());
    EXPECT_EQ(dialogs_->TempMsg(), "Database cleaned up - see event log");
    // The file as it was is kept before anything is saved over it.
    const std::string copy = "Before Repair Database 2026-12-12 22-30-05.db";
    EXPECT_EQ(ReadFile(PathOf(copy)), text);
    ASSERT_TRUE(file_->CloseDatabase());
    // After the close, the file holds only the record that survived the check.
    EXPECT_EQ(ReadFile(DbPath()), MakeFileText({kTrackA}));
}

// A directory with the copy's name makes keeping the original fail; the repaired database then
// stays in memory only.
TEST_F(DatabaseFileTest, RepairedDatabaseIsNeverSavedWhenTheOriginalCannotBeKept) {
    std::string short_record = kTrackB;
    short_record.pop_back();
    const std::string text = MakeFileText({kTrackA, short_record});
    WriteDb(text);
    // Something in the way of the copy.
    fs::create_directory(PathOf("Before Repair Database 2026-12-12 22-30-05.db"));
    ASSERT_TRUE(file_->OpenDatabase());
    EXPECT_EQ(db_.Count(), 1);
    ASSERT_EQ(ui_.dialogs.size(), 1u);
    EXPECT_NE(ui_.dialogs[0].message.find("will not be saved"), std::string::npos);
    // A save is still counted down, yet neither the 30 ticks nor the close may write over the
    // original.
    EXPECT_GT(db_.SaveCountdown(), 0);
    auto now = std::chrono::system_clock::time_point{} + 1000s;
    for (int second = 0; second < 30; ++second) {
        now += 1s;
        file_->OneSecondTick(now, false);
    }
    EXPECT_TRUE(file_->CloseDatabase());
    EXPECT_EQ(ReadFile(DbPath()), text);
}

// Lines: kTrackA, a line with no tabs, an empty line, a record with a NUL at byte 3, kTrackB, and
// the first 20 characters of kTrackB with no line end.
TEST_F(DatabaseFileTest, GarbageLinesAndATruncatedLastLineAreDroppedAndANulBecomesABlank) {
    std::string nul_record = MakeRecord({{DatabaseKey, "NULKEY"}, {FileName, "/m/n.mp3"}});
    // Byte 3 falls inside the album artist text, so the blank turns it into "Art st".
    nul_record[3] = '\0';
    const std::string text =
        MakeFileText({kTrackA, "garbage line", "", nul_record, kTrackB}) + kTrackB.substr(0, 20);
    WriteDb(text);
    ASSERT_TRUE(file_->OpenDatabase());
    // Three records stay: kTrackA, the NUL record and kTrackB; the garbage line and the cut last
    // line are dropped.
    EXPECT_EQ(db_.Count(), 3);
    EXPECT_GE(db_.FindDbKey("111KEYA"), 0);
    EXPECT_GE(db_.FindDbKey("222KEYB"), 0);
    EXPECT_EQ(db_.GetDbField(db_.FindDbKey("NULKEY"), AlbumArtist), "Art st");
    EXPECT_TRUE(Logged("NUL bytes replaced by blanks in database record : Art?st|Album||"));
    EXPECT_FALSE(Logged("No binary data"));
    // The garbage line has no tabs, so it is logged with 0 fields.
    EXPECT_TRUE(Logged("Actual = 0 ."));
    // The cut last line is logged with as many fields as tabs in its 20 characters.
    const auto cut_tabs = std::count(kTrackB.begin(), kTrackB.begin() + 20, '\t');
    EXPECT_TRUE(Logged("Actual = " + std::to_string(cut_tabs) + " ."));
}

// The integrity check's repairs, one damaged record each among good ones.
TEST_F(DatabaseFileTest, IntegrityCheckRepairs) {
    // One table row per repair: the records written, the record looked up after the open, the
    // field and value expected there, the record count left and a log part.
    struct Case {
        const char* what;
        std::vector<std::string> records;
        std::string key; // record looked at afterwards; empty: only the count matters
        int field;
        std::string value;
        int count;       // records left
        const char* log; // a part of the log expected, or null
    };
    // Among the cases, a second record with the same file name is dropped and the first (111KEYA)
    // kept, names differing only in case both stay, sub-tracks may share the file name "/", a
    // sub-track key with no parent record is dropped, a transposed flag is cleared only when the
    // name has no comma, a composer or conductor made only of a number is cleared while "Opus 7"
    // stays, and a track artist equal to the album artist is cleared unless it differs in case.
    const std::vector<Case> cases = {
        {"no file name",
         {kTrackA, MakeRecord({{DatabaseKey, "K"}})},
         "",
         0,
         "",
         1,
         "No filename found in database record : Artist|Album||"},
        {"no key",
         {kTrackA, MakeRecord({{FileName, "/m/k.mp3"}})},
         "",
         0,
         "",
         1,
         "No key found in database record : "},
        {"relative path is kept off line",
         {kTrackA, MakeRecord({{DatabaseKey, "K"}, {FileName, "m/k.mp3"}, {FileOnline, "1"}})},
         "K",
         FileOnline,
         "",
         2,
         "File name of another system in database record, kept off line : "},
        {"folder as a file is kept off line",
         {kTrackA, MakeRecord({{DatabaseKey, "K"}, {FileName, "/m/"}, {FileOnline, "1"}})},
         "K",
         FileOnline,
         "",
         2,
         "kept off line"},
        {"short path is good",
         {MakeRecord({{DatabaseKey, "K"}, {FileName, "/a.mp3"}})},
         "K",
         FileName,
         "/a.mp3",
         1,
         nullptr},
        {"same name twice",
         {kTrackA, MakeRecord({{DatabaseKey, "K"}, {FileName, "/m/a.mp3"}})},
         "111KEYA",
         FileName,
         "/m/a.mp3",
         1,
         "Duplicate file name in database record : "},
        {"names differing in case",
         {kTrackA, MakeRecord({{DatabaseKey, "K"}, {FileName, "/m/A.mp3"}})},
         "K",
         FileName,
         "/m/A.mp3",
         2,
         nullptr},
        {"sub-tracks share their volume's root",
         {kTrackA, MakeRecord({{DatabaseKey, "111KEYA~st01"}, {SubTrack, "01"}, {FileName, "/"}}),
          MakeRecord({{DatabaseKey, "111KEYA~st02"}, {SubTrack, "02"}, {FileName, "/"}})},
         "111KEYA~st02",
         FileName,
         "/",
         3,
         nullptr},
        {"orphan sub-track",
         {kTrackA, MakeRecord({{DatabaseKey, "9~st01"}, {FileName, "/"}})},
         "",
         0,
         "",
         1,
         "1 Orphan subtracks discarded"},
        {"view codes past the last view",
         {MakeRecord({{DatabaseKey, "K"},
                      {FileName, "/k"},
                      {UserViews, "3\xc2\x86\xc2\x85"
                                  "4\xff"}})},
         "K",
         UserViews,
         "3\xc2\x85"
         "4",
         1,
         nullptr},
        {"no artist",
         {MakeRecord({{DatabaseKey, "K"}, {FileName, "/k"}, {AlbumArtist, "  "}})},
         "K",
         AlbumArtist,
         "! No Artist !",
         1,
         nullptr},
        {"no album",
         {MakeRecord({{DatabaseKey, "K"}, {FileName, "/k"}, {AlbumTitle, ""}})},
         "K",
         AlbumTitle,
         "! No Album !",
         1,
         nullptr},
        {"no title",
         {MakeRecord({{DatabaseKey, "K"}, {FileName, "/k"}, {TrackTitle, ""}})},
         "K",
         TrackTitle,
         "! No Track !",
         1,
         nullptr},
        {"transposed without a comma",
         {MakeRecord({{DatabaseKey, "K"},
                      {FileName, "/k"},
                      {Composer, "Bach"},
                      {ComposerTransposed, "1"}})},
         "K",
         ComposerTransposed,
         "",
         1,
         nullptr},
        {"transposed with a comma",
         {MakeRecord({{DatabaseKey, "K"},
                      {FileName, "/k"},
                      {Conductor, "Solti, Georg"},
                      {ConductorTransposed, "1"}})},
         "K",
         ConductorTransposed,
         "1",
         1,
         nullptr},
        {"track artist same as album artist",
         {MakeRecord({{DatabaseKey, "K"}, {FileName, "/k"}, {TrackArtist, "Artist"}})},
         "K",
         TrackArtist,
         "",
         1,
         nullptr},
        {"track artist differing in case",
         {MakeRecord({{DatabaseKey, "K"}, {FileName, "/k"}, {TrackArtist, "ARTIST"}})},
         "K",
         TrackArtist,
         "ARTIST",
         1,
         nullptr},
        {"numeric composer",
         {MakeRecord({{DatabaseKey, "K"}, {FileName, "/k"}, {Composer, "-12"}})},
         "K",
         Composer,
         "",
         1,
         nullptr},
        {"numeric conductor",
         {MakeRecord({{DatabaseKey, "K"}, {FileName, "/k"}, {Conductor, "7"}})},
         "K",
         Conductor,
         "",
         1,
         nullptr},
        {"composer with digits",
         {MakeRecord({{DatabaseKey, "K"}, {FileName, "/k"}, {Composer, "Opus 7"}})},
         "K",
         Composer,
         "Opus 7",
         1,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log_.clear();
        // db_ is shared by all cases and a new DatabaseFile is made for each, so the records of
        // the last case are cleared first.
        db_.Clear();
        WriteDb(MakeFileText(c.records));
        MakeFile();
        ASSERT_TRUE(file_->OpenDatabase());
        EXPECT_EQ(db_.Count(), c.count);
        if (!c.key.empty()) {
            const int index = db_.FindDbKey(c.key);
            ASSERT_GE(index, 0);
            EXPECT_EQ(db_.GetDbField(index, c.field), c.value);
        }
        if (c.log != nullptr) {
            EXPECT_TRUE(Logged(c.log));
        }
        file_->CloseDatabase();
    }
}

// With a name for every one of kViewCount views there is no all-tracks view, and a record without
// view codes is put in the first view.
TEST_F(DatabaseFileTest, EmptyViewsBecomeTheFirstViewWithoutAnAllTracksView) {
    std::string names_header = "DBV028\t0\tView Names\t";
    for (int v = 0; v < kViewCount; ++v) {
        names_header += "View " + std::to_string(v) + "\t";
    }
    names_header += "End\t";
    WriteDb(MakeFileText({MakeRecord({{DatabaseKey, "K"}, {FileName, "/k"}})}, names_header));
    ASSERT_TRUE(file_->OpenDatabase());
    EXPECT_FALSE(db_.HasAllTracksView());
    // The first view is stored in the record as the code "2".
    EXPECT_EQ(db_.GetDbField(0, UserViews), "2");
}

// The hooks record their order; the open calls show_view_names twice, around the open and mode
// calls, and updates the volumes last.
TEST_F(DatabaseFileTest, OpenRunsTheHooksAndIndexesTheList) {
    std::vector<std::string> calls;
    DatabaseFileHooks hooks;
    hooks.show_view_names = [&calls] { calls.push_back("names"); };
    hooks.view_mode_changed = [&calls] { calls.push_back("mode"); };
    hooks.update_volume_status = [&calls] { calls.push_back("volumes"); };
    hooks.open_changed = [&calls](bool open) { calls.push_back(open ? "open" : "closed"); };
    MakeFile(hooks);
    // kTrackB is written first, so finding 111KEYA at index 0 shows the open sorted the records.
    WriteDb(MakeFileText({kTrackB, kTrackA}));
    ASSERT_TRUE(file_->OpenDatabase());
    EXPECT_EQ(calls, (std::vector<std::string>{"names", "open", "mode", "names", "volumes"}));
    EXPECT_TRUE(Logged("Database has 2 records"));
    EXPECT_EQ(db_.GetDbField(0, DatabaseKey), "111KEYA");
    EXPECT_EQ(db_.FindDbKey("222KEYB"), 1);
    EXPECT_EQ(db_.FilisCount(), 2);
    EXPECT_FALSE(db_.SortPending());
    // A second open of an open database returns true and runs no hook, so the call list stays at
    // five.
    EXPECT_TRUE(file_->OpenDatabase()); // already open: nothing happens
    EXPECT_EQ(calls.size(), 5u);
    file_->CloseDatabase();
    // The close calls open_changed with false.
    EXPECT_EQ(calls.back(), "closed");
}

// Only the temporary name of the save's own form is removed; the file with another suffix after
// ".tmp" stays.
TEST_F(DatabaseFileTest, StaleTemporaryFilesOfAKilledSaveAreRemovedAtOpen) {
    WriteDb(MakeFileText({kTrackA}));
    core::WriteFileAtomically(PathOf("Jukora.db.tmpAbC123"), "DBV028\thalf");
    core::WriteFileAtomically(PathOf("Jukora.db.tmp-keep-me"), "not ours");
    ASSERT_TRUE(file_->OpenDatabase());
    EXPECT_EQ(db_.Count(), 1);
    EXPECT_FALSE(fs::exists(PathOf("Jukora.db.tmpAbC123")));
    EXPECT_TRUE(fs::exists(PathOf("Jukora.db.tmp-keep-me")));
}

// --- Saving ----------------------------------------------------------------------------------

TEST_F(DatabaseFileTest, SaveCountdownSavesTwentySecondsAfterTheLastChange) {
    // A save is made first so the file text is a fixed point to compare with during the countdown.
    WriteDb(MakeFileText({kTrackA, kTrackB}));
    ASSERT_TRUE(file_->OpenDatabase());
    ASSERT_TRUE(file_->SaveDatabase(DbPath()));
    // Any countdown left from the open is cleared, so the count starts from the change below.
    db_.SetSaveCountdown(-1);
    const std::string before = ReadFile(DbPath());
    auto now = std::chrono::system_clock::time_point{} + 1000s;
    // A tick before the change sets the time the next ticks are measured from.
    file_->OneSecondTick(now, false);
    ASSERT_TRUE(db_.SetDbField(0, "Changed", Comment));
    // A change starts the countdown at 20 seconds.
    EXPECT_EQ(db_.SaveCountdown(), 20);
    // Ticks 1 to 19 bring it down to 1 and must leave the file untouched.
    for (int second = 1; second < 20; ++second) {
        now += 1s;
        file_->OneSecondTick(now, false);
        ASSERT_EQ(ReadFile(DbPath()), before) << second;
    }
    now += 1s;
    // The 20th tick reaches 0 and saves.
    file_->OneSecondTick(now, false);
    EXPECT_EQ(db_.SaveCountdown(), 0);
    EXPECT_NE(ReadFile(DbPath()).find("Changed"), std::string::npos);
    // The save also writes UsedKeys.txt, here holding the key of the second record.
    EXPECT_NE(ReadFile(PathOf("UsedKeys.txt")).find("222KEYB"), std::string::npos);
}

// While music plays the countdown is held at or below kPlayingPutOff, so 60 playing ticks save
// nothing.
TEST_F(DatabaseFileTest, SaveIsPutOffWhilePlayingAndDoneWithinFiveSecondsAfter) {
    WriteDb(MakeFileText({kTrackA}));
    ASSERT_TRUE(file_->OpenDatabase());
    db_.SetSaveCountdown(-1);
    auto now = std::chrono::system_clock::time_point{} + 1000s;
    ASSERT_TRUE(db_.SetDbField(0, "While playing", Comment));
    for (int second = 0; second < 60; ++second) {
        now += 1s;
        file_->OneSecondTick(now, true);
    }
    EXPECT_EQ(ReadFile(DbPath()).find("While playing"), std::string::npos);
    EXPECT_GT(db_.SaveCountdown(), 0);
    EXPECT_LE(db_.SaveCountdown(), DatabaseFile::kPlayingPutOff);
    int seconds_after = 0;
    // The loop stops at 10 ticks so a save that never comes fails the checks below instead of
    // looping.
    while (ReadFile(DbPath()).find("While playing") == std::string::npos && seconds_after < 10) {
        now += 1s;
        file_->OneSecondTick(now, false); // stopped or paused
        ++seconds_after;
    }
    // The save comes between one and five ticks after playing stops.
    EXPECT_GE(seconds_after, 1);
    EXPECT_LE(seconds_after, 5);
}

// The countdown goes by the time between ticks, not by their number: 15 seconds in one late tick
// take 20 down to 5.
TEST_F(DatabaseFileTest, CountdownFollowsTheClockWhenTicksComeLate) {
    WriteDb(MakeFileText({kTrackA}));
    ASSERT_TRUE(file_->OpenDatabase());
    auto now = std::chrono::system_clock::time_point{} + 1000s;
    file_->OneSecondTick(now, false);
    db_.SetDbField(0, "Late", Comment);
    now += 15s;
    file_->OneSecondTick(now, false);
    EXPECT_EQ(db_.SaveCountdown(), 5);
}

// On a network drive a change sets the countdown to kNeverSave, so 100 ticks write nothing; only
// the close saves.
TEST_F(DatabaseFileTest, NetworkFolderNeverSavesByCountdownButSavesAtClose) {
    WriteDb(MakeFileText({kTrackA}));
    file_->SetOnNetworkDrive(true);
    ASSERT_TRUE(file_->OpenDatabase());
    db_.SetSaveCountdown(-1);
    db_.SetDbField(0, "Net", Comment);
    EXPECT_EQ(db_.SaveCountdown(), Database::kNeverSave);
    auto now = std::chrono::system_clock::time_point{} + 1000s;
    for (int second = 0; second < 100; ++second) {
        now += 1s;
        file_->OneSecondTick(now, false);
    }
    EXPECT_EQ(ReadFile(DbPath()).find("Net"), std::string::npos);
    file_->CloseDatabase();
    EXPECT_NE(ReadFile(DbPath()).find("Net"), std::string::npos);
}

// A countdown of 0 means no save is pending; the write time is set back an hour so an unchanged
// time after the close proves nothing was written.
TEST_F(DatabaseFileTest, CloseSavesOnlyWhenASaveIsPending) {
    WriteDb(MakeFileText({kTrackA}));
    ASSERT_TRUE(file_->OpenDatabase());
    db_.SetSaveCountdown(0);
    const auto before = fs::last_write_time(DbPath());
    fs::last_write_time(DbPath(), before - 1h);
    EXPECT_TRUE(file_->CloseDatabase());
    EXPECT_EQ(fs::last_write_time(DbPath()), before - 1h);
    EXPECT_FALSE(file_->IsOpen());
}

// A list given as lines is written with CRLF after each line and leaves UsedKeys.txt alone.
TEST_F(DatabaseFileTest, SaveToFileCondWritesListsAndUpdatesUsedKeysForTheDatabaseOnly) {
    core::WriteFileAtomically(PathOf("UsedKeys.txt"), "000OLDKEY\r\n");
    WriteDb(MakeFileText({kTrackA}));
    ASSERT_TRUE(file_->OpenDatabase());
    ASSERT_TRUE(file_->SaveToFileCond(std::vector<std::string>{"a", "b"}, PathOf("list.jkl")));
    EXPECT_EQ(ReadFile(PathOf("list.jkl")), "a\r\nb\r\n");
    EXPECT_EQ(ReadFile(PathOf("UsedKeys.txt")), "000OLDKEY\r\n");
    ASSERT_TRUE(file_->SaveDatabase(DbPath()));
    // Saving the database adds its key after the keys already in UsedKeys.txt.
    EXPECT_EQ(ReadFile(PathOf("UsedKeys.txt")), "000OLDKEY\r\n111KEYA\r\n");
    // A path whose folder does not exist makes the save return false.
    EXPECT_FALSE(file_->SaveToFileCond("x", PathOf("no such folder/x.db")));
}

// --- Backups ---------------------------------------------------------------------------------

TEST_F(DatabaseFileTest, BackupKeepsTheNewestNoOfBackups) {
    // Three older backups exist; with NoOfBackups at 2, the new backup and the newest old one stay
    // and the two older ones are removed.
    WriteDb(MakeFileText({kTrackA}));
    ASSERT_TRUE(file_->OpenDatabase());
    for (const char* name :
         {"Database 2025-01-02 10-00-00 .bkp", "Database 2026-03-04 10-00-00 .bkp",
          "Database 2024-12-31 23-59-59 .bkp"}) {
        core::WriteFileAtomically(PathOf(name), "old");
    }
    file_->SetNoOfBackups(2);
    ASSERT_TRUE(file_->BackupDBFile());
    EXPECT_TRUE(Logged("Backing up database"));
    EXPECT_EQ(FilesIn(),
              (std::vector<std::string>{"Database 2026-03-04 10-00-00 .bkp",
                                        "Database 2026-12-12 22-30-05 .bkp", "Jukora.db"}));
    // The backup holds the database file's text.
    EXPECT_EQ(ReadFile(PathOf("Database 2026-12-12 22-30-05 .bkp")), MakeFileText({kTrackA}));
}

// NoOfBackups 0 still keeps the backup just made and removes every older one.
TEST_F(DatabaseFileTest, BackupWithNoOfBackupsZeroKeepsTheOneJustMade) {
    WriteDb(MakeFileText({kTrackA}));
    ASSERT_TRUE(file_->OpenDatabase());
    core::WriteFileAtomically(PathOf("Database 2025-01-02 10-00-00 .bkp"), "old");
    file_->SetNoOfBackups(0);
    ASSERT_TRUE(file_->BackupDBFile());
    EXPECT_EQ(FilesIn(),
              (std::vector<std::string>{"Database 2026-12-12 22-30-05 .bkp", "Jukora.db"}));
}

// With no open database the backup returns false and writes nothing.
TEST_F(DatabaseFileTest, BackupNeedsAnOpenDatabase) {
    EXPECT_FALSE(file_->BackupDBFile());
    EXPECT_TRUE(FilesIn().empty());
}

// --- Secondary instance ----------------------------------------------------------------------

TEST_F(DatabaseFileTest, SecondaryInstanceNeverWritesAndFollowsThePrimarysSaves) {
    // The file has a damaged record, so the check repairs it in memory, but with saving off no
    // copy of the original is kept.
    std::string short_record = kTrackB;
    short_record.pop_back();
    const std::string text = MakeFileText({kTrackA, short_record});
    WriteDb(text);
    int reloads = 0;
    DatabaseFileHooks hooks;
    hooks.reload_view = [&reloads] { ++reloads; };
    MakeFile(hooks);
    file_->SetSavingAllowed(false);
    ASSERT_TRUE(file_->OpenDatabase());
    EXPECT_EQ(db_.Count(), 1);

    // Neither the countdown of 30 ticks nor any explicit save, backup or list write may touch the
    // folder.
    auto now = std::chrono::system_clock::time_point{} + 1000s;
    db_.SetDbField(0, "Secondary change", Comment);
    for (int second = 0; second < 30; ++second) {
        now += 1s;
        file_->OneSecondTick(now, false);
    }
    EXPECT_FALSE(file_->SaveDatabase(DbPath()));
    EXPECT_FALSE(file_->BackupDBFile());
    EXPECT_FALSE(file_->SaveToFileCond("x", PathOf("list.jkl")));
    EXPECT_TRUE(file_->CloseDatabase());
    EXPECT_EQ(ReadFile(DbPath()), text);
    // No UsedKeys.txt and no copy were written.
    EXPECT_EQ(FilesIn(), std::vector<std::string>{"Jukora.db"});

    // The primary saves: the secondary reloads at its next tick.
    ASSERT_TRUE(file_->OpenDatabase());
    // One tick before the write and one after it let the secondary see the file change between two
    // ticks.
    reloads = 0;
    now += 1s;
    file_->OneSecondTick(now, false);
    // Writing the file stands for a save by the primary instance.
    WriteDb(MakeFileText({kTrackA, kTrackB}));
    now += 1s;
    file_->OneSecondTick(now, false);
    EXPECT_TRUE(file_->IsOpen());
    EXPECT_EQ(db_.Count(), 2);
    // The changed file is reloaded once, through reload_view, bringing both records in.
    EXPECT_EQ(reloads, 1);
    now += 1s;
    file_->OneSecondTick(now, false);
    // A further tick with no new change does not reload again.
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(FilesIn(), std::vector<std::string>{"Jukora.db"});
}

// The clean-up message points to the log, which says what was done, and goes after a few
// seconds instead of staying over the library.
TEST_F(DatabaseFileTest, TheCleanUpIsLoggedAndItsMessageGoesAway) {
    // The damaged record makes the open repair the database.
    std::string short_record = kTrackB;
    short_record.pop_back();
    WriteDb(MakeFileText({kTrackA, short_record}));
    ASSERT_TRUE(file_->OpenDatabase());
    EXPECT_EQ(dialogs_->TempMsg(), "Database cleaned up - see event log");
    EXPECT_TRUE(Logged("Database cleaned up : records repaired or removed"));
    // The message goes away after five seconds.
    EXPECT_EQ(dialogs_->TempMsgCountdown(), 5);
}

} // namespace
} // namespace jk::database::testing
