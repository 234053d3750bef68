/*
 * Checks the event log's line format, when entries are dropped or lost, its size cut and its
 * behaviour under two writing threads. It then checks the tracks-played file and the error counter
 * that ends the program after too many unhandled exceptions. The EventLog fixture builds a log on
 * a fake clock fixed at one moment and points it at a file in a temporary folder, so the stamp in
 * every line is known in advance. Tests that use the program-wide log through EventLog::Instance
 * save its file name first and put it back, because that instance outlives each test.
 */
#include "core/EventLog.h"
#include "core/ErrorCounter.h"
#include "core/TracksPlayedLog.h"
#include "support/FakeClock.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <vector>

namespace jk::core {
namespace {

namespace fs = std::filesystem;

// 5 March 2024, 14:07:09 local time: "03/05/24" and "14:07:09" in the C locale.
std::tm FixedTime() {
    // Fields are set by hand, so tm_wday and tm_yday must agree with the date. tm_mon counts from
    // zero, so 2 is March, and tm_year counts from 1900. tm_wday 2 is Tuesday. tm_yday is 31 days
    // of January plus 29 of February in 2024, plus 4 for the zero-based fifth, which gives 64.
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 7;
    t.tm_sec = 9;
    t.tm_wday = 2;
    t.tm_yday = 64;
    return t;
}

// The same moment on a clock.
test::FakeClock FixedClock() {
    // FakeClock::Local takes a one-based month, 3, where tm_mon took 2, so both helpers name the
    // same instant.
    return test::FakeClock(test::FakeClock::Local(2024, 3, 5, 14, 7, 9));
}

// Date and time each followed by two blanks, then T and the two version parts from SetVersion
// joined by a dot ("1.0" and "001" give T1.0.001), then four blanks before the message.
const std::string kStamp = "03/05/24  14:07:09  T1.0.001    ";

using test::ReadFile;

// Binary mode passes any carriage return through unchanged. getline drops each newline, so a final
// newline adds no empty element, while a blank line in the file shows up as an empty string.
std::vector<std::string> ReadLines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

using jk::test::TempFolder;

// Sets up `log` as the program sets up its log, with a fixed locale.
void Configure(EventLog& log, const fs::path& file) {
    // The file name must be set before writing, since entries written while it is unset are
    // dropped.
    log.SetFileName(file.string());
    log.SetVersion("1.0", "001");
    // The C locale fixes the date as month/day/two-digit year on every machine. A fatal assertion
    // in a helper returns only from the helper, so SetUp itself carries on.
    ASSERT_TRUE(log.SetTimeLocale("C"));
}

class EventLogTest : public ::testing::Test {
protected:
    void SetUp() override { Configure(log_, file_); }

    // Members are built in declaration order: the folder exists before file_ is formed from it,
    // and clock_ exists before log_ is constructed from it.
    TempFolder folder_;
    fs::path file_ = folder_.Path() / "Jukora.log";
    test::FakeClock clock_ = FixedClock();
    EventLog log_{clock_};
};

// The message loses its surrounding blanks and tabs. An important entry swaps the five-blank lead
// for three asterisks and a blank. The provider's text follows "    -  " in brackets, and with no
// provider the brackets stay, empty.
TEST_F(EventLogTest, StampedLineHasDateTimeVersionMessageAndContext) {
    log_.SetContextProvider([] { return std::string("MainForm . PlayBtn"); });
    log_.Write("  Program Name = Jukora \t", true, false);
    log_.Write("Unable to load skin", true, true);
    log_.SetContextProvider(nullptr);
    log_.Write("Jukora started", true, false);

    const std::vector<std::string> expected = {
        "     " + kStamp + "Program Name = Jukora    -  (MainForm . PlayBtn)",
        "*** " + kStamp + "Unable to load skin    -  (MainForm . PlayBtn)",
        "     " + kStamp + "Jukora started    -  ()",
    };
    EXPECT_EQ(ReadLines(file_), expected);
    // Every entry, the last one included, ends in a newline.
    EXPECT_EQ(ReadFile(file_).back(), '\n');
}

TEST_F(EventLogTest, DateLineFollowsTheClockPastMidnight) {
    // Going one second past 23:59:59 on 31 December changes day, month and year. Each line must
    // therefore show what the clock gives at that write.
    clock_.SetLocal(2024, 12, 31, 23, 59, 59);
    log_.Write("last of the year", true, false);
    clock_.Advance(std::chrono::seconds(1));
    log_.Write("first of the next", true, false);

    const std::vector<std::string> expected = {
        "     12/31/24  23:59:59  T1.0.001    last of the year    -  ()",
        "     01/01/25  00:00:00  T1.0.001    first of the next    -  ()",
    };
    EXPECT_EQ(ReadLines(file_), expected);
}

// With no stamp, each CR and LF becomes a blank instead of a line break, and leading blanks are
// kept. For example, "a\r\nb\n" gives "a", two blanks, "b", one blank. An empty message gives an
// empty line with no lead, even when important.
TEST_F(EventLogTest, LinesWithoutStamp) {
    struct Case {
        std::string message;
        bool important;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"a\rb", false, "     a b"},
        {"a\r\nb\n", false, "     a  b "},
        {"  kept as given ", false, "       kept as given "},
        {"<<", true, "*** <<"},
        {"", false, ""},
        {"", true, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(log_.FormatLine(c.message, false, c.important), c.expected) << c.message;
    }
}

// Even with a stamp requested, an empty message writes only its newline, so the file can hold
// blank lines.
TEST_F(EventLogTest, EmptyMessageWritesEmptyLineEvenWithStamp) {
    log_.Write("", true, false);
    log_.Write("", true, true);
    EXPECT_EQ(ReadFile(file_), "\n\n");
}

TEST_F(EventLogTest, CarriageReturnBecomesBlankInFile) {
    log_.Write("a\rb", false, false);
    EXPECT_EQ(ReadFile(file_), "     a b\n");
}

// With recording off, only entries marked important reach the file.
TEST_F(EventLogTest, DisabledRecordingWritesOnlyImportantEntries) {
    log_.SetEnabled(false);
    log_.Write("ordinary", false, false);
    log_.Write("important", false, true);
    EXPECT_EQ(ReadFile(file_), "*** important\n");
}

// The early entry is dropped, not held back: it never appears once the name is set, and the
// listener counts only the late one.
TEST_F(EventLogTest, EntriesBeforeFileNameIsSetAreDropped) {
    EventLog fresh(clock_);
    int heard = 0;
    fresh.SetLineListener([&](const std::string&) { ++heard; });
    fresh.Write("early", false, true);
    fresh.SetFileName(file_.string());
    fresh.Write("late", false, false);
    EXPECT_EQ(ReadFile(file_), "     late\n");
    EXPECT_EQ(heard, 1);
}

// The missing folder makes opening fail. Write must neither throw nor call the listener, so
// listeners hear only lines that reached the file.
TEST_F(EventLogTest, UnwritableFileLosesEntrySilently) {
    log_.SetFileName((folder_.Path() / "missing folder" / "Jukora.log").string());
    int heard = 0;
    log_.SetLineListener([&](const std::string&) { ++heard; });
    EXPECT_NO_THROW(log_.Write("lost", true, true));
    EXPECT_EQ(heard, 0);
}

// The listener reads the file from inside the callback, which shows the line and its newline are
// on disk before listeners run. The line it receives has no newline. A null listener stops further
// calls.
TEST_F(EventLogTest, ListenerHearsLineAfterItIsInTheFile) {
    std::vector<std::string> heard;
    std::string file_at_call;
    log_.SetLineListener([&](const std::string& line) {
        heard.push_back(line);
        file_at_call = ReadFile(file_);
    });
    log_.Write("one", false, false);
    EXPECT_EQ(heard, std::vector<std::string>{"     one"});
    EXPECT_EQ(file_at_call, "     one\n");

    log_.SetLineListener(nullptr);
    log_.Write("two", false, false);
    EXPECT_EQ(heard.size(), 1u);
}

// Writes `count` numbered lines whose total size is exactly `total` bytes.
void WriteNumberedLog(const fs::path& path, int count, size_t total) {
    std::string content;
    const size_t per_line = total / count;
    for (int i = 0; i < count; ++i) {
        char head[16];
        std::snprintf(head, sizeof head, "line%04d ", i);
        std::string line = head;
        const size_t wanted = (i == count - 1) ? total - content.size() : per_line;
        // Resizing to one less than wanted leaves room for the newline. The nine-byte head is
        // padded with x.
        line.resize(wanted - 1, 'x');
        content += line + '\n';
    }
    ASSERT_EQ(content.size(), total);
    std::ofstream(path, std::ios::binary) << content;
}

TEST_F(EventLogTest, OversizedLogLosesOldestThirtyPercentPlusOneLine) {
    WriteNumberedLog(file_, 1000, 1'000'001);
    log_.Write("after cut", false, false);

    const std::vector<std::string> lines = ReadLines(file_);
    ASSERT_EQ(lines.size(), 1000u - 301u + 1u);
    EXPECT_EQ(lines.front().substr(0, 9), "line0301 ");
    EXPECT_EQ(lines[lines.size() - 2].substr(0, 9), "line0999 ");
    EXPECT_EQ(lines.back(), "     after cut");
}

// Exactly 1,000,000 bytes is not over the limit, so all 1000 lines stay and the new one follows.
TEST_F(EventLogTest, LogAtLimitIsNotCut) {
    WriteNumberedLog(file_, 1000, 1'000'000);
    log_.Write("appended", false, false);
    const std::vector<std::string> lines = ReadLines(file_);
    ASSERT_EQ(lines.size(), 1001u);
    EXPECT_EQ(lines.front().substr(0, 9), "line0000 ");
}

// With no newline to cut at, the whole oversized content goes and only the new entry remains.
TEST_F(EventLogTest, OversizedLogWithoutLineEndsIsEmptiedBeforeAppending) {
    std::ofstream(file_, std::ios::binary) << std::string(1'000'001, 'x');
    log_.Write("fresh", false, false);
    EXPECT_EQ(ReadFile(file_), "     fresh\n");
}

// Two threads write 200 stamped lines each. Every line read back must start with the full stamp
// and end with the empty context, which fails if two writes mix within a line. The fixed clock
// gives every line the same stamp.
TEST_F(EventLogTest, ConcurrentWritersProduceWholeLines) {
    constexpr int kPerThread = 200;
    auto writer = [&](const std::string& who) {
        for (int i = 0; i < kPerThread; ++i) {
            log_.Write(who + std::to_string(i), true, false);
        }
    };
    std::thread a(writer, "worker");
    writer("ui");
    a.join();

    const std::vector<std::string> lines = ReadLines(file_);
    ASSERT_EQ(lines.size(), 2u * kPerThread);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("     " + kStamp, 0), 0u) << line;
        EXPECT_EQ(line.substr(line.size() - 9), "    -  ()") << line;
    }
}

// A locale the system cannot load makes SetTimeLocale return false. The C locale set in SetUp
// stays in force, as the date and time text shows.
TEST_F(EventLogTest, UnknownLocaleIsRefusedAndCurrentOneKept) {
    EXPECT_FALSE(log_.SetTimeLocale("xx_NOWHERE.UTF-8"));
    EXPECT_EQ(log_.DateText(FixedTime()), "03/05/24");
    EXPECT_EQ(log_.TimeText(FixedTime()), "14:07:09");
}

// WriteLog with one argument writes an empty line. With false and true it writes an unstamped
// important entry. The program log's name is put back so later tests see it as before.
TEST_F(EventLogTest, WriteLogGoesToTheProgramLog) {
    EventLog& program_log = EventLog::Instance();
    const std::string saved = program_log.FileName();
    program_log.SetFileName(file_.string());
    WriteLog("");
    WriteLog("via instance", false, true);
    program_log.SetFileName(saved);
    EXPECT_EQ(ReadFile(file_), "\n*** via instance\n");
}

// --- Tracks Played -------------------------------------------------------------------------

TEST(TracksPlayedLogTest, LineFields) {
    // A line is the date, two blanks, the time, then band, track artist, album and title, each
    // followed by a tab. An empty track artist falls back to the band. Tabs, CRs and LFs in the
    // title become blanks, so "Two\tLines\r\n" gives "Two Lines" and two blanks.
    struct Case {
        std::string track_artist;
        std::string title;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Guest", "Song", "d  t\tBand\tGuest\tAlbum\tSong\t"},
        {"", "Song", "d  t\tBand\tBand\tAlbum\tSong\t"},
        {"Guest", "Two\tLines\r\n", "d  t\tBand\tGuest\tAlbum\tTwo Lines  \t"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TracksPlayedLog::FormatLine("d", "t", "Band", c.track_artist, "Album", c.title),
                  c.expected);
    }
}

// LogTrackPlayed writes nothing and returns false while the event log's recording is off. Lines
// carry the event log's date and time text but no version.
TEST(TracksPlayedLogTest, AppendsOnlyWhileRecordingIsEnabled) {
    TempFolder folder;
    const test::FakeClock clock = FixedClock();
    EventLog log(clock);
    Configure(log, folder.Path() / "Jukora.log");
    const fs::path file = folder.Path() / TracksPlayedLog::kFileName;
    TracksPlayedLog played(file.string(), log);

    EXPECT_TRUE(played.LogTrackPlayed("Band", "", "Album", "First"));
    log.SetEnabled(false);
    EXPECT_FALSE(played.LogTrackPlayed("Band", "", "Album", "Skipped"));
    log.SetEnabled(true);
    EXPECT_TRUE(played.LogTrackPlayed("Band", "Guest", "Album", "Second"));

    EXPECT_EQ(ReadFile(file), "03/05/24  14:07:09\tBand\tBand\tAlbum\tFirst\t\n"
                              "03/05/24  14:07:09\tBand\tGuest\tAlbum\tSecond\t\n");
}

// --- Unhandled exceptions ------------------------------------------------------------------

class ErrorCounterTest : public ::testing::Test {
protected:
    // Points the program-wide log at a temporary file and replaces both the red-message display
    // and the terminate action with recorders. Counting and shutdown can then be checked without
    // showing anything or ending the test process.
    void SetUp() override {
        saved_file_ = program_log_.FileName();
        program_log_.SetFileName(file_.string());
        counter_.SetRedMessage([this](const std::string& text, int seconds) {
            red_.push_back(text + " / " + std::to_string(seconds));
        });
        counter_.SetTerminate([this] { ++terminated_; });
    }
    // Puts the program log's file name back, since EventLog::Instance outlives the fixture.
    void TearDown() override { program_log_.SetFileName(saved_file_); }

    EventLog& program_log_ = EventLog::Instance();
    std::string saved_file_;
    TempFolder folder_;
    fs::path file_ = folder_.Path() / "Jukora.log";
    ErrorCounter counter_;
    std::vector<std::string> red_;
    int terminated_ = 0;
};

// Five exceptions without a tick stay within the limit, and the sixth ends the program. The
// numbers after "/" are the seconds passed to the display. The file holds six exception entries,
// the shutdown notice and a closing empty line, eight in all. An empty sender is written as
// "Sender unknown".
TEST_F(ErrorCounterTest, SixExceptionsWithinOneSecondEndTheProgram) {
    for (int i = 0; i < 5; ++i) {
        counter_.AppException("", "std::runtime_error", "boom");
    }
    EXPECT_EQ(terminated_, 0);
    counter_.AppException("PlayBtn", "std::logic_error", "last");
    EXPECT_EQ(terminated_, 1);

    ASSERT_EQ(red_.size(), 6u);
    EXPECT_EQ(red_.front(), "Error recorded - check Event Log / 4");
    EXPECT_EQ(red_.back(),
              "Excessive errors occurring - Jukora shutting down - Check Event Log. / 5");

    const std::vector<std::string> lines = ReadLines(file_);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0].rfind("*** ", 0), 0u);
    EXPECT_NE(lines[0].find("    Sender unknown : std::runtime_error : boom    -  ("),
              std::string::npos);
    EXPECT_NE(lines[5].find("    PlayBtn : std::logic_error : last    -  ("), std::string::npos);
    EXPECT_NE(lines[6].find("    Excessive errors occurring - Jukora shutting down - Check Event "
                            "Log.    -  ("),
              std::string::npos);
    EXPECT_EQ(lines[7], "");
}

// Each tick lowers the count by one, so one exception per second holds it at one and a minute of
// them never reaches the limit.
TEST_F(ErrorCounterTest, OneExceptionPerSecondNeverEndsTheProgram) {
    for (int second = 0; second < 60; ++second) {
        counter_.AppException("LibTree", "std::out_of_range", "index");
        EXPECT_EQ(counter_.Count(), 1);
        counter_.OneSecondTick();
    }
    EXPECT_EQ(terminated_, 0);
    EXPECT_EQ(counter_.Count(), 0);
}

// Two ticks after one exception leave the count at zero, not below. Five more exceptions then stay
// within the limit.
TEST_F(ErrorCounterTest, TickNeverGoesBelowZero) {
    counter_.AppException("", "Unknown", "");
    counter_.OneSecondTick();
    counter_.OneSecondTick();
    EXPECT_EQ(counter_.Count(), 0);
    for (int i = 0; i < 5; ++i) {
        counter_.AppException("", "Unknown", "");
    }
    EXPECT_EQ(terminated_, 0);
}

// An exception thrown by the display stays inside AppException, and the error is still counted.
TEST_F(ErrorCounterTest, ThrowingMessageDisplayDoesNotEscape) {
    counter_.SetRedMessage([](const std::string&, int) { throw std::runtime_error("display"); });
    EXPECT_NO_THROW(counter_.AppException("", "std::runtime_error", "boom"));
    EXPECT_EQ(counter_.Count(), 1);
}

// With no terminate action set, kMaxErrors + 1 exceptions end the process with code 1. The
// threadsafe style re-runs the test binary for the child instead of forking a process that may
// already have threads.
TEST(ErrorCounterDeathTest, DefaultTerminateEndsProcessWithCodeOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ErrorCounter counter;
            for (int i = 0; i <= ErrorCounter::kMaxErrors; ++i) {
                counter.AppException("", "std::runtime_error", "boom");
            }
        },
        ::testing::ExitedWithCode(1), "");
}

} // namespace
} // namespace jk::core
