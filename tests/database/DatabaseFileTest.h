/*
 * Gives each database-file test its own temporary folder, a database, scripted dialogs and three
 * logs, plus helpers that build record lines and whole file texts. SetUp creates the folder and
 * the dialogs, connects the database's progress to them, then builds the DatabaseFile. MakeFile
 * can be called again later to simulate a new program run over the same folder and database.
 * TearDown destroys the file object before it deletes the folder.
 */
#pragma once

// Shared set-up of the database file tests: a user-files folder of its own, a database, scripted
// dialogs and the log lines written.

#include "../core/ScriptedUserInterface.h"
#include "core/AtomicFile.h"
#include "core/DialogMemory.h"
#include "core/Dialogs.h"
#include "database/Database.h"
#include "database/DatabaseFile.h"
#include "support/FakeClock.h"
#include "support/RecordBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace jk::database::testing {

namespace fs = std::filesystem;

inline std::string FixtureDir() {
    return std::string(JK_TEST_DATA_DIR);
}

using jk::test::ReadFile;

// A record: every field empty but a key, a file name and the names, then `values` applied.
inline std::string MakeRecord(jk::test::FieldValues values) {
    return jk::test::RecordLine({{AlbumArtist, "Artist"},
                                 {AlbumTitle, "Album"},
                                 {TrackTitle, "Title"},
                                 {FadeOutStart, "-1"}},
                                values);
}

// Two good records.
inline const std::string kTrackA = MakeRecord({{DatabaseKey, "111KEYA"}, {FileName, "/m/a.mp3"}});
inline const std::string kTrackB = MakeRecord(
    {{AlbumArtist, "Beta"}, {DatabaseKey, "222KEYB"}, {FileName, "/m/b.mp3"}, {UserViews, "3"}});

// The header this program writes for `db`, then the records, CR LF ended.
inline std::string MakeFileText(const std::vector<std::string>& records,
                                const std::string& header = {}) {
    // An empty `header` means the header a fresh real-clock database writes, so callers cannot ask
    // for a header line that is empty.
    std::string text = header.empty() ? Database(jk::test::RealClock()).MakeDBHeader() : header;
    text += "\r\n";
    for (const std::string& r : records) {
        text += r + "\r\n";
    }
    return text;
}

class DatabaseFileTestBase : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and this counter together name the folder, so parallel test processes and
        // the successive tests of one process never share one. For example, the second test in
        // process 4242 gets jk_dbfile_4242_1.
        static std::atomic<int> serial{0};
        folder_ = fs::temp_directory_path() /
                  ("jk_dbfile_" + std::to_string(getpid()) + "_" + std::to_string(serial++));
        // Clears anything left by an earlier run that got the same process id and counter.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        dialogs_ = std::make_unique<core::Dialogs>(
            ui_, memory_, [this](const std::string& m, bool, bool) { temp_log_.push_back(m); });
        // This needs dialogs_, so it comes after the dialogs are made.
        db_.SetProgress(dialogs_->LargeProgress());
        MakeFile();
    }

    void TearDown() override {
        file_.reset();
        // The error_code overload keeps a failed removal from throwing during TearDown.
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    // A fresh DatabaseFile (a new program run) over the same folder and database.
    void MakeFile(DatabaseFileHooks hooks = {}) {
        // Assigning here destroys any previous DatabaseFile. Every message goes to log_, and those
        // flagged important also go to important_log_.
        file_ = std::make_unique<DatabaseFile>(db_, clock_, *dialogs_, folder_.string(),
                                               std::move(hooks),
                                               [this](const std::string& m, bool, bool important) {
                                                   log_.push_back(m);
                                                   if (important) {
                                                       important_log_.push_back(m);
                                                   }
                                               });
    }

    std::string DbPath() const { return (folder_ / "Jukora.db").string(); }
    std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }
    void WriteDb(const std::string& text) const { core::WriteFileAtomically(DbPath(), text); }

    // Searches only log_ for `part` as a substring, not important_log_ or temp_log_.
    bool Logged(const std::string& part) const {
        for (const std::string& line : log_) {
            if (line.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    std::vector<std::string> FilesIn() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        // The order of directory_iterator is unspecified, so the names are sorted to make
        // comparisons stable.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder_;
    core::ScriptedUserInterface ui_;
    core::DialogMemory memory_;
    std::unique_ptr<core::Dialogs> dialogs_;
    // Dates the copies and backups.
    jk::test::FakeClock clock_{jk::test::FakeClock::Local(2026, 12, 12, 22, 30, 5)};
    // Uses the real clock, while clock_ is given only to the DatabaseFile.
    Database db_{jk::test::RealClock()};
    std::unique_ptr<DatabaseFile> file_;
    std::vector<std::string> log_;
    std::vector<std::string> important_log_;
    std::vector<std::string> temp_log_;
};

} // namespace jk::database::testing
