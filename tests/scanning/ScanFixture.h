#pragma once

// A music collection on disk for scanning tests: a tone encoded once per test program, copies of
// it placed in temporary folders that act as volumes, tags written by mid3v2, and a database,
// volumes and file reader to search them with.

#include "support/TestSupport.h"

#include "core/AtomicFile.h"
#include "core/EventLog.h"
#include "database/Database.h"
#include "database/TrackRecord.h"
#include "database/Volumes.h"
#include "metadata/FileInfo.h"
#include "platform/FolderVolumeTable.h"
#include "scanning/FindFilesJob.h"

#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utime.h>
#include <vector>

namespace jk::scanning::test {

namespace fs = std::filesystem;
using jk::test::RunQuiet;
using jk::test::TempFolder;

// A local time as time_t (for file times that give known keys and months).
inline std::time_t LocalTime(int year, int month, int day, int hour = 12, int minute = 0) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

class ScanTest : public ::testing::Test {
protected:
    static constexpr int kToday = 20240615;

    // The tone every music file is a copy of; made once for the whole test program.
    static const std::string& Tone() {
        static TempFolder folder("jk_scan_tone");
        static std::string tone;
        if (tone.empty()) {
            const std::string wav = folder.File("tone.wav");
            const std::string mp3 = folder.File("tone.mp3");
            if (RunQuiet("sox -n -r 44100 -c 1 '" + wav + "' synth 0.3 sine 440 && lame --quiet " +
                         "-b 64 '" + wav + "' '" + mp3 + "'")) {
                tone = mp3;
            }
        }
        return tone;
    }

    void SetUp() override {
        if (!RunQuiet("command -v sox") || !RunQuiet("command -v lame") ||
            !RunQuiet("command -v mid3v2") || Tone().empty()) {
            GTEST_SKIP() << "sox, lame or mid3v2 missing";
        }
        log_ = folder_.File("events.log");
        core::EventLog::Instance().SetFileName(log_);
        user_files_ = folder_.File("User Files");
        fs::create_directories(user_files_);
        fixed_ = folder_.File("fixed");
        table_.AddSlot(fixed_, platform::kDriveFixed);
        ASSERT_TRUE(platform::FolderVolumeTable::WriteIdentity(fixed_, "FIXEDDISK", 0x1234abcd));
        volumes_ = std::make_unique<database::Volumes>(db_, table_, drives_to_poll_, nullptr);
        options_.search.SetDefaults();
        options_.user_files_folder = user_files_;
        options_.today = kToday;
    }

    void TearDown() override { core::EventLog::Instance().SetFileName(""); }

    // A copy of the tone at `path` (made absolute below the temporary folder when relative),
    // tagged with mid3v2 `tags` when given, modified at `when` (a distinct time per call when 0,
    // so that files of the same name get different keys).
    std::string Place(const std::string& path, const std::string& tags = "", std::time_t when = 0) {
        const fs::path target = path[0] == '/' ? fs::path(path) : folder_.Path() / path;
        fs::create_directories(target.parent_path());
        fs::copy_file(Tone(), target, fs::copy_options::overwrite_existing);
        if (!tags.empty()) {
            EXPECT_TRUE(RunQuiet("mid3v2 " + tags + " '" + target.string() + "'"));
        }
        SetTime(target.string(), when != 0 ? when : LocalTime(2021, 3, 10) + 2 * ++placed_);
        return target.string();
    }

    static void SetTime(const std::string& path, std::time_t when) {
        utimbuf times{when, when};
        ASSERT_EQ(::utime(path.c_str(), &times), 0) << path;
    }

    // Runs a search over `folders` with options_ and returns its result.
    int Search(const std::vector<std::string>& folders, ScanHooks hooks = {}) {
        FindFilesOptions options = options_;
        options.folders = folders;
        FindFilesJob job(db_, *volumes_, table_, reader_, options, std::move(hooks));
        const int result = job.RunToEnd();
        last_discarded_ = job.Discarded();
        last_duplicates_ = job.Duplicates();
        last_orphans_ = job.OrphansRemoved();
        return result;
    }

    // The index of the record whose FileName is `path`; -1 when none.
    int IndexOf(const std::string& path) const {
        for (int i = 0; i < db_.Count(); ++i) {
            if (db_.GetDbField(i, database::FileName) == path) {
                return i;
            }
        }
        return -1;
    }

    std::string Field(const std::string& path, int field) const {
        return db_.GetDbField(IndexOf(path), field);
    }

    std::string Log() const {
        std::string text;
        core::ReadWholeFile(log_, text);
        return text;
    }

    TempFolder folder_{"jk_scan"};
    std::string log_;
    std::string user_files_;
    std::string fixed_;
    platform::FolderVolumeTable table_;
    std::string drives_to_poll_;
    database::Database db_;
    std::unique_ptr<database::Volumes> volumes_;
    metadata::FileInfoReader reader_;
    FindFilesOptions options_;
    int placed_ = 0;
    int last_discarded_ = 0;
    int last_orphans_ = 0;
    std::vector<DuplicateEntry> last_duplicates_;
};

} // namespace jk::scanning::test
