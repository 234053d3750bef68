// The database file against the ways a real user-files folder can be damaged, old or unusual.

#include "DatabaseFileTest.h"
#include "core/EventLog.h"

#include <sys/stat.h>

#include <chrono>

namespace jk::database::testing {
namespace {

using namespace std::chrono_literals;

const std::string kTrackA = MakeRecord({{DatabaseKey, "111KEYA"}, {FileName, "/m/a.mp3"}});
const std::string kTrackB = MakeRecord(
    {{AlbumArtist, "Beta"}, {DatabaseKey, "222KEYB"}, {FileName, "/m/b.mp3"}, {UserViews, "3"}});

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
    core::EventLog event_log;
    event_log.SetFileName(PathOf("Jukora.log"));
    event_log.SetTimeLocale("C");
    file_ = std::make_unique<DatabaseFile>(
        db_, *dialogs_, folder_.string(), DatabaseFileHooks{},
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

} // namespace
} // namespace jk::database::testing
