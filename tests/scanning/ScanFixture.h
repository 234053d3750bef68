#pragma once

// A music collection on disk for scanning tests: a tone encoded once per test program, copies of
// it placed in temporary folders that act as volumes, tags written by mid3v2, and a database,
// volumes and file reader to search them with.

#include "support/FakeClock.h"
#include "support/TestSupport.h"

#include "../metadata/Id3v2TestSupport.h"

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
#include <fstream>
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
    std::tm t = jk::test::LocalTm(year, month, day, hour, minute);
    return std::mktime(&t);
}

class ScanTest : public ::testing::Test {
protected:
    static constexpr int kToday = 20240615;

    // The tone every music file is a copy of; made once for the whole test program.
    static const std::string& Tone() { return jk::test::SharedToneMp3(); }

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

    // Music files of every kind a search meets, below `folder` (relative to the temporary
    // folder): ID3v2.4 and 2.3 tags, an ID3v1 tag only, no tag, an album artist of the
    // program's own frame, a stored key, sub-tracks, a link, a WAV file, names with commas, blanks
    // and underscores, and two files whose information cannot be read (empty, garbage behind a tag
    // that holds a key). Returns the paths of all of them.
    std::vector<std::string> PlaceVariety(const std::string& folder) {
        const std::string base = folder + "/";
        std::vector<std::string> paths = {
            Place(base + "Artist One/Album A/01 - First.mp3",
                  "-a 'Smith, John' -A 'Album A' -t First -T 1/9 -y 2001 -g Jazz "
                  "--TCOM 'Bach, J.S.' --TPE3 'Karajan, H.'"),
            Place(base + "Artist One/Album A/02-Second.mp3"),
            Place(base + "Artist Two/Live/Set Piece.mp3",
                  "-a Soloist -A Live -t 'Set Piece' --TXXX 'JKAlbumArtist:Orchestra' "
                  "--TXXX 'JKSubTracks:SubTrack=1[|]Track=Intro[|]Start=0[|]Length=100'"),
            Place(base + "Artist Two/Live/Untagged Song.mp3"),
            Place(base + "Various/Old/07 - Version One.mp3"),
            Place(base + "Various/Old/Keyed.mp3", "-a 'Same' -t Keyed --TXXX 'JKTag:KEYED123'"),
            Place(base + "Odd_Name, The/Album  Two/03 - Song_Title.mp3"),
            Place(base + "Odd_Name, The/Same/Same - Same.mp3", "-a Same -t Same"),
        };
        // Version 2.3, written by hand: mid3v2 writes 2.4.
        {
            using metadata::test::TextFrame;
            const metadata::Bytes tag = metadata::test::Tag(
                metadata::test::Join({TextFrame("TPE1", "Artist One"), TextFrame("TIT2", "Second"),
                                      TextFrame("TALB", "Album_A"), TextFrame("TCON", "(8)")}),
                3);
            const metadata::Bytes audio = metadata::test::ReadBytes(paths[1]);
            metadata::test::WriteBytes(paths[1], metadata::test::Join({tag, audio}));
        }
        // An ID3v1 tag only: title, artist, album, year, comment with the track number 7.
        {
            std::string v1 = "TAG";
            for (const auto& [text, size] : {std::pair<std::string, std::size_t>{"Version One", 30},
                                             {"Old Artist", 30},
                                             {"Old Album", 30},
                                             {"1999", 4},
                                             {"a comment", 28}}) {
                v1 += text;
                v1.resize(v1.size() + size - text.size(), '\0');
            }
            v1 += std::string{'\0', '\7', '\x11'};
            std::ofstream(paths[4], std::ios::binary | std::ios::app) << v1;
        }
        // A symbolic link standing for a shortcut (taken with "IncludeShortCuts").
        const std::string link = folder_.File(base + "Links/Linked Song.mp3");
        fs::create_directories(fs::path(link).parent_path());
        fs::create_symlink(paths[0], link);
        paths.push_back(link);
        const std::string wav = folder_.File(base + "Wavs/Wav Artist - 07 Wav Title.wav");
        fs::create_directories(fs::path(wav).parent_path());
        EXPECT_TRUE(RunQuiet("sox -n -r 22050 -c 1 '" + wav + "' synth 10.5 sine 330"));
        paths.push_back(wav);
        const std::string empty = folder_.File(base + "Broken/empty.mp3");
        fs::create_directories(fs::path(empty).parent_path());
        std::ofstream(empty).flush();
        paths.push_back(empty);
        const std::string garbage = folder_.File(base + "Broken/garbage.mp3");
        {
            using metadata::test::TextFrame;
            metadata::Bytes bytes = metadata::test::Tag(
                metadata::test::Join(
                    {TextFrame("TIT2", "Garbage"),
                     metadata::test::Frame(
                         "TXXX", metadata::test::ToBytes(std::string_view("\0JKTag\0G1", 9)))}),
                3);
            bytes.resize(bytes.size() + 3000, 0x55);
            metadata::test::WriteBytes(garbage, bytes);
        }
        paths.push_back(garbage);
        // Files changed after they were placed get a time of their own again.
        for (const std::size_t i : {std::size_t{1}, std::size_t{4}, paths.size() - 3,
                                    paths.size() - 2, paths.size() - 1}) {
            SetTime(paths[i], LocalTime(2021, 3, 10) + 2 * ++placed_);
        }
        return paths;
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
    // Today is kToday, the catalogued month of new records.
    jk::test::FakeClock clock_{
        jk::test::FakeClock::Local(kToday / 10000, kToday / 100 % 100, kToday % 100, 12)};
    database::Database db_{clock_};
    std::unique_ptr<database::Volumes> volumes_;
    metadata::FileInfoReader reader_;
    FindFilesOptions options_;
    int placed_ = 0;
    int last_discarded_ = 0;
    int last_orphans_ = 0;
    std::vector<DuplicateEntry> last_duplicates_;
};

} // namespace jk::scanning::test
