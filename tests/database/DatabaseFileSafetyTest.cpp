// The database file against the ways a real user-files folder can be damaged, old or unusual.

#include "DatabaseFileTest.h"
#include "core/EventLog.h"

#include <sys/stat.h>

#include <chrono>

namespace jk::database::testing {
namespace {

using namespace std::chrono_literals;

// kTrackB cut by one tab: the integrity check drops it, so the open repairs the file.
std::string ShortRecord() {
    std::string record = kTrackB;
    record.pop_back();
    return record;
}

class DatabaseFileSafetyTest : public DatabaseFileTestBase {
protected:
    int CountLogged(const std::string& part) const {
        int n = 0;
        for (const std::string& line : log_) {
            n += line.find(part) != std::string::npos ? 1 : 0;
        }
        return n;
    }
    // The same for what the dialogs logged.
    int CountDialogsLogged(const std::string& part) const {
        int n = 0;
        for (const std::string& line : temp_log_) {
            n += line.find(part) != std::string::npos ? 1 : 0;
        }
        return n;
    }

    // Runs the one-second task for `seconds` seconds.
    void Tick(int seconds) {
        for (int s = 0; s < seconds; ++s) {
            now_point_ += 1s;
            file_->OneSecondTick(now_point_, false);
        }
    }

    std::chrono::system_clock::time_point now_point_ =
        std::chrono::system_clock::time_point{} + 1000s;
};

// A read-only file is the user's way of keeping it as it is: repairs stay in memory, the rename
// never replaces it, and the user is told once, not at every save or by a dialog at the close.
TEST_F(DatabaseFileSafetyTest, ReadOnlyDatabaseIsNeverReplacedAndSaidOnce) {
    const std::string text = MakeFileText({kTrackA, ShortRecord()});
    WriteDb(text);
    ASSERT_EQ(chmod(DbPath().c_str(), 0444), 0);
    struct stat before {};
    ASSERT_EQ(stat(DbPath().c_str(), &before), 0);

    ASSERT_TRUE(file_->OpenDatabase());
    EXPECT_EQ(db_.Count(), 1);
    db_.SetDbField(0, "A change", Comment);
    Tick(70);
    EXPECT_FALSE(file_->SaveDatabase(DbPath()));
    ASSERT_TRUE(file_->CloseDatabase());

    struct stat after {};
    ASSERT_EQ(stat(DbPath().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0444u);
    EXPECT_EQ(ReadFile(DbPath()), text);
    EXPECT_EQ(CountLogged("is read-only"), 1);
    EXPECT_TRUE(ui_.dialogs.empty());
    int notices = 0;
    for (const auto& call : ui_.panel) {
        notices += call.message.find("read-only") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(notices, 1);
    // The repaired records' original is still kept beside it.
    EXPECT_EQ(ReadFile(PathOf("Before Repair Database 2026-12-12 22-30-05.db")), text);

    // Made writable again, the next run saves.
    ASSERT_EQ(chmod(DbPath().c_str(), 0644), 0);
    MakeFile();
    ASSERT_TRUE(file_->OpenDatabase());
    db_.SetDbField(0, "Writable again", Comment);
    ASSERT_TRUE(file_->CloseDatabase());
    EXPECT_NE(ReadFile(DbPath()).find("Writable again"), std::string::npos);
}

// A user-files folder whose database lives elsewhere through a link: saving updates the target
// and the link stays; a save killed before its rename left a temporary file beside the target.
TEST_F(DatabaseFileSafetyTest, LinkedDatabaseUpdatesItsTargetAndKeepsTheLink) {
    const fs::path elsewhere = folder_ / "elsewhere";
    fs::create_directories(elsewhere);
    const fs::path target = elsewhere / "Jukora.db";
    core::WriteFileAtomically(target.string(), MakeFileText({kTrackA, ShortRecord()}));
    core::WriteFileAtomically((elsewhere / "Jukora.db.tmpAbC123").string(), "half a save");
    fs::create_symlink("elsewhere/Jukora.db", DbPath());

    ASSERT_TRUE(file_->OpenDatabase());
    EXPECT_FALSE(fs::exists(elsewhere / "Jukora.db.tmpAbC123"));
    ASSERT_EQ(db_.Count(), 1);
    db_.SetDbField(0, "Through the link", Comment);
    Tick(30);
    EXPECT_TRUE(fs::is_symlink(DbPath()));
    EXPECT_EQ(fs::read_symlink(DbPath()), fs::path("elsewhere/Jukora.db"));
    EXPECT_NE(ReadFile(target.string()).find("Through the link"), std::string::npos);
    ASSERT_TRUE(file_->CloseDatabase());
    EXPECT_TRUE(fs::is_symlink(DbPath()));

    // The next run reads what was saved through the link.
    MakeFile();
    ASSERT_TRUE(file_->OpenDatabase());
    EXPECT_EQ(db_.GetDbField(0, Comment), "Through the link");
}

// A NUL byte in a field of an otherwise whole record (current layout or one being converted)
// spoils one character: the record stays, the NUL becomes a blank, and the log says so.
TEST_F(DatabaseFileSafetyTest, NulByteInAFieldBecomesABlankAndTheRecordStays) {
    struct Case {
        const char* what;
        std::string header;
        int key_field;
        int name_field;
    };
    const Case cases[] = {
        {"current layout", "", DatabaseKey, FileName},
        {"layout 027, converted", "DBV027\t0\tView Names\tEnd\t", 12, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeFile();
        log_.clear();
        std::string record =
            MakeRecord({{c.key_field, "333KEYN"}, {c.name_field, "/m/n.mp3"}, {TrackTitle, "AB"}});
        record.replace(record.find("AB"), 2, std::string("A\0B", 3));
        ASSERT_EQ(std::count(record.begin(), record.end(), '\t'), kFieldCount);
        WriteDb(MakeFileText({record}, c.header));
        ASSERT_TRUE(file_->OpenDatabase());
        ASSERT_EQ(db_.Count(), 1);
        EXPECT_EQ(db_.GetDbField(0, DatabaseKey), "333KEYN");
        EXPECT_EQ(db_.GetDbField(0, TrackTitle), "A B");
        EXPECT_FALSE(db_.HasNul(0));
        EXPECT_EQ(CountLogged("NUL bytes replaced by blanks in database record : "), 1);
        EXPECT_TRUE(CountLogged("A?B") == 1);
        EXPECT_EQ(CountLogged("No binary data"), 0);
        EXPECT_EQ(CountLogged("incorrect number of fields"), 0);
        ASSERT_TRUE(file_->CloseDatabase());
        const std::string saved = ReadFile(DbPath());
        EXPECT_EQ(saved.find('\0'), std::string::npos);
        EXPECT_NE(saved.find("\tA B\t"), std::string::npos);
    }
}

// A 10 MB line of garbage is logged cut, with a marker: written whole, the log's size cut would
// take it and the entries around it out of the log at once.
TEST_F(DatabaseFileSafetyTest, HugeDamagedLineIsLoggedCutAndStaysInTheLog) {
    core::EventLog event_log(clock_);
    event_log.SetFileName(PathOf("Jukora.log"));
    event_log.SetTimeLocale("C");
    file_ = std::make_unique<DatabaseFile>(
        db_, clock_, *dialogs_, folder_.string(), DatabaseFileHooks{},
        [&event_log](const std::string& m, bool stamp, bool important) {
            event_log.Write(m, stamp, important);
        });
    std::string garbage(10 * 1024 * 1024, 'g');
    garbage.replace(0, 7, "garbage");
    WriteDb(MakeFileText({kTrackA, garbage, kTrackB}));
    ASSERT_TRUE(file_->OpenDatabase());
    EXPECT_EQ(db_.Count(), 2);
    ASSERT_TRUE(file_->CloseDatabase());
    event_log.Write("Afterwards", true, false);

    const std::string log = ReadFile(PathOf("Jukora.log"));
    EXPECT_LT(log.size(), core::EventLog::kSizeLimit);
    EXPECT_NE(
        log.find("Database row 1 had incorrect number of fields. Should be 55 ; Actual = 0 ."),
        std::string::npos);
    const std::size_t row = log.find(" Row data = garbage");
    ASSERT_NE(row, std::string::npos);
    const std::size_t marker = log.find(" ... [cut: 10485760 bytes in all]", row);
    ASSERT_NE(marker, std::string::npos);
    EXPECT_LT(marker - row, 600u);
    EXPECT_NE(log.find("Afterwards"), std::string::npos);
}

// Every change the open makes to a record is logged with the record's key, the field and both
// values, and the file as it was is kept whenever the open changed a record.
TEST_F(DatabaseFileSafetyTest, RepairsOfFieldsAreLoggedOneByOneAndTheOriginalKept) {
    struct Case {
        const char* what;
        std::string record;
        std::string header;
        std::vector<std::string> logged;
    };
    const std::string header_t = "DBV028\tT\tView Names\tEnd\t";
    const std::vector<Case> cases = {
        {"empty album artist",
         MakeRecord({{AlbumArtist, ""}, {DatabaseKey, "K1"}, {FileName, "/m/1.mp3"}}),
         "",
         {"Database record K1 : AlbumArtist changed from \"\" to \"! No Artist !\""}},
        {"track artist equal to the album artist",
         MakeRecord({{TrackArtist, "Artist"}, {DatabaseKey, "K2"}, {FileName, "/m/2.mp3"}}),
         "",
         {"Database record K2 : TrackArtist changed from \"Artist\" to \"\""}},
        {"numeric composer and a stray transposed flag",
         MakeRecord({{Composer, "1234"},
                     {ComposerTransposed, "1"},
                     {DatabaseKey, "K3"},
                     {FileName, "/m/3.mp3"}}),
         "",
         {"Database record K3 : ComposerTransposed changed from \"1\" to \"\"",
          "Database record K3 : Composer changed from \"1234\" to \"\""}},
        {"empty titles",
         MakeRecord(
             {{AlbumTitle, " "}, {TrackTitle, ""}, {DatabaseKey, "K4"}, {FileName, "/m/4.mp3"}}),
         "",
         {"Database record K4 : AlbumTitle changed from \" \" to \"! No Album !\"",
          "Database record K4 : TrackTitle changed from \"\" to \"! No Track !\""}},
        {"mode T exchanges the artists",
         MakeRecord({{AlbumArtist, "Singer"},
                     {TrackArtist, "Band"},
                     {DatabaseKey, "K5"},
                     {FileName, "/m/5.mp3"}}),
         header_t,
         {"Database record K5 : AlbumArtist changed from \"Singer\" to \"Band\"",
          "Database record K5 : TrackArtist changed from \"Band\" to \"Singer\""}},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        clock_.SetLocal(2026, 12, 12, 22, 30, ++run);
        MakeFile();
        log_.clear();
        const std::string text = MakeFileText({kTrackA, c.record}, c.header);
        WriteDb(text);
        ASSERT_TRUE(file_->OpenDatabase());
        EXPECT_EQ(db_.Count(), 2);
        for (const std::string& line : c.logged) {
            EXPECT_EQ(CountLogged(line), 1) << line;
        }
        char stamp[16];
        std::snprintf(stamp, sizeof stamp, "%02d", run);
        EXPECT_EQ(ReadFile(PathOf("Before Repair Database 2026-12-12 22-30-" + std::string(stamp) +
                                  ".db")),
                  text);
        ASSERT_TRUE(file_->CloseDatabase());
    }
}

// A change made by whoever the open calls (the genre lists clean up genre texts when the view
// names are shown) counts as a repair as well.
TEST_F(DatabaseFileSafetyTest, ChangesMadeByTheOpensHooksAreLoggedAndKeepTheOriginal) {
    DatabaseFileHooks hooks;
    hooks.show_view_names = [this] {
        for (int i = 0; i < db_.Count(); ++i) {
            if (db_.GetDbField(i, Genre) == "Rock, Default") {
                db_.SetDbField(i, "Rock", Genre);
            }
        }
    };
    MakeFile(hooks);
    const std::string record =
        MakeRecord({{Genre, "Rock, Default"}, {DatabaseKey, "G1"}, {FileName, "/m/g.mp3"}});
    const std::string text = MakeFileText({kTrackA, record});
    WriteDb(text);
    ASSERT_TRUE(file_->OpenDatabase());
    EXPECT_EQ(CountLogged("Database record G1 : Genre changed from \"Rock, Default\" to \"Rock\""),
              1);
    EXPECT_EQ(ReadFile(PathOf("Before Repair Database 2026-12-12 22-30-05.db")), text);

    // An open that changes nothing keeps no copy.
    ASSERT_TRUE(file_->CloseDatabase());
    fs::remove(PathOf("Before Repair Database 2026-12-12 22-30-05.db"));
    MakeFile(hooks);
    log_.clear();
    ASSERT_TRUE(file_->OpenDatabase());
    EXPECT_EQ(CountLogged("changed from"), 0);
    EXPECT_EQ(FilesIn(), (std::vector<std::string>{"Jukora.db", "UsedKeys.txt"}));
}

// A database from another system names its files "D:\Music\...": converted and checked, every
// record stays (off line, name as it was), so the user can move it to its file or re-scan.
TEST_F(DatabaseFileSafetyTest, RecordsWithAnotherSystemsFileNamesAreKeptOffLine) {
    // Layout 027: 7 file on line, 12 key, 20 file name.
    const std::vector<std::string> records = {
        MakeRecord({{7, "1"}, {12, "111SONG"}, {20, "D:\\Music\\Artist\\Album\\01 - Song.mp3"}}),
        MakeRecord({{7, "1"}, {12, "222MIX"}, {20, "E:\\Mixes\\Live Set.mp3"}}),
        MakeRecord({{12, "222MIX~st01"}, {20, "E:\\"}}),
        MakeRecord({{7, "1"}, {12, "333UNC"}, {20, "\\\\server\\share\\x.mp3"}}),
    };
    WriteDb(MakeFileText(records, "DBV027\t0\tView Names\tEnd\t"));
    ASSERT_TRUE(file_->OpenDatabase());
    ASSERT_EQ(db_.Count(), 4);
    const std::pair<const char*, const char*> names[] = {
        {"111SONG", "D:\\Music\\Artist\\Album\\01 - Song.mp3"},
        {"222MIX", "E:\\Mixes\\Live Set.mp3"},
        {"222MIX~st01", "E:\\"},
        {"333UNC", "\\\\server\\share\\x.mp3"},
    };
    for (const auto& [key, name] : names) {
        SCOPED_TRACE(key);
        const int i = db_.FindDbKey(key);
        ASSERT_GE(i, 0);
        EXPECT_EQ(db_.GetDbField(i, FileName), name);
        EXPECT_FALSE(db_.DbFieldIsSet(i, FileOnline));
    }
    EXPECT_EQ(CountLogged("File name of another system in database record, kept off line : "), 4);
    EXPECT_EQ(CountLogged("4 database records name their files in a form this system does not use"),
              1);
    EXPECT_EQ(CountLogged("Invalid file name"), 0);
    ASSERT_TRUE(file_->CloseDatabase());

    // Saved with every record, and the next open keeps them without changing anything.
    MakeFile();
    log_.clear();
    ASSERT_TRUE(file_->OpenDatabase());
    EXPECT_EQ(db_.Count(), 4);
    EXPECT_EQ(CountLogged("changed from"), 0);
}

// Killed before the repaired database was saved, every start repairs the same file again: it
// keeps one copy of that original, and a copy of each different original.
TEST_F(DatabaseFileSafetyTest, RepairCopyIsKeptOncePerDistinctOriginal) {
    const std::string text = MakeFileText({kTrackA, ShortRecord()});
    WriteDb(text);
    for (int start = 0; start < 3; ++start) {
        clock_.SetLocal(2026, 12, 12, 22, 30 + start, 5);
        MakeFile(); // a new run; the last one ended without saving
        ASSERT_TRUE(file_->OpenDatabase());
        EXPECT_EQ(db_.Count(), 1);
    }
    EXPECT_EQ(FilesIn(), (std::vector<std::string>{"Before Repair Database 2026-12-12 22-30-05.db",
                                                   "Jukora.db"}));
    EXPECT_EQ(CountLogged("kept already as "), 2);

    // Another damaged original gets its own copy.
    const std::string other = MakeFileText({kTrackB, ShortRecord()});
    WriteDb(other);
    clock_.SetLocal(2026, 12, 12, 22, 40, 5);
    MakeFile();
    ASSERT_TRUE(file_->OpenDatabase());
    EXPECT_EQ(FilesIn(), (std::vector<std::string>{"Before Repair Database 2026-12-12 22-30-05.db",
                                                   "Before Repair Database 2026-12-12 22-40-05.db",
                                                   "Jukora.db"}));
    EXPECT_EQ(ReadFile(PathOf("Before Repair Database 2026-12-12 22-30-05.db")), text);
    EXPECT_EQ(ReadFile(PathOf("Before Repair Database 2026-12-12 22-40-05.db")), other);
}

// Started hidden, nobody answers the questions of the open: the conversion goes ahead with its
// default answer, a refused file ends the start, and the log tells which answer was taken.
TEST_F(DatabaseFileSafetyTest, HiddenStartTakesTheDefaultAnswersOfTheOpen) {
    dialogs_->SetUnattended(true);
    WriteDb(MakeFileText({MakeRecord({{12, "111KEYA"}, {20, "/m/a.mp3"}})},
                         "DBV027\t0\tView Names\tEnd\t"));
    ASSERT_TRUE(file_->OpenDatabase());
    EXPECT_EQ(db_.Count(), 1);
    EXPECT_TRUE(ui_.dialogs.empty());
    EXPECT_EQ(CountDialogsLogged(
                  "No one to answer the question \"Your Jukora database will be updated to "
                  "version DBV028 ...\" : its default answer OK was taken"),
              1);
    EXPECT_EQ(CountLogged("refused by the user"), 0);
    ASSERT_TRUE(file_->CloseDatabase());
    EXPECT_EQ(ReadFile(DbPath()).substr(0, 6), "DBV028");

    const std::string later = "DBV029\t0\tView Names\tEnd\t\r\n" + kTrackA + "\r\n";
    WriteDb(later);
    MakeFile();
    log_.clear();
    EXPECT_FALSE(file_->OpenDatabase());
    EXPECT_TRUE(ui_.dialogs.empty());
    EXPECT_EQ(
        CountDialogsLogged("No one to answer the question \"The Jukora database is for a later "
                           "version of Jukora. ...\" : its default answer OK was taken"),
        1);
    EXPECT_EQ(ReadFile(DbPath()), later);
}

} // namespace
} // namespace jk::database::testing
