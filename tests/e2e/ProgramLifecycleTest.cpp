// Runs the real program binary: first start, stop markers, hand-over to the running instance,
// secondary instances, crashes and bad settings files.

#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using jk::test::Patience;
using jk::test::ProgramSandbox;
using namespace std::chrono_literals;

namespace {

// Starts the program and waits until its start-up has finished.
pid_t StartAndWait(ProgramSandbox& box, const std::vector<std::string>& args,
                   const std::string& log = "Jukora.log") {
    const pid_t pid = box.Start(args);
    EXPECT_TRUE(box.WaitForText(log, "Creating ModalTextEdit", Patience(5s)))
        << box.ReadHomeFile(log);
    // The window's timers run once the event loop is up; leave it a moment.
    std::this_thread::sleep_for(200ms);
    return pid;
}

// Stops the program through the stop marker and returns its exit code.
int StopThroughMarker(ProgramSandbox& box, pid_t pid) {
    std::ofstream(box.Home() / "Stop").close();
    return box.Wait(pid, Patience(2s));
}

size_t Find(const std::string& text, const std::string& what) {
    return text.find(what);
}

} // namespace

TEST(ProgramLifecycle, FirstStartWritesItsFilesAndStopsCleanlyThroughTheStopMarker) {
    ProgramSandbox box;
    const pid_t pid = StartAndWait(box, {});
    ASSERT_TRUE(fs::exists(box.Home() / "Jukora.ini"));
    // While it runs, a crash must be noticeable at the next start.
    EXPECT_NE(Find(box.ReadHomeFile("Jukora.ini"), "ShutDownOk=0"), std::string::npos);

    EXPECT_EQ(StopThroughMarker(box, pid), 0) << box.Output(0);
    EXPECT_TRUE(fs::exists(box.Home() / "Stopped"));
    EXPECT_FALSE(fs::exists(box.Home() / "Stop"));

    const std::string log = box.ReadHomeFile("Jukora.log");
    const char* in_order[] = {"------------------------------",
                              "Program Name = Jukora",
                              "Creating SplashForm",
                              "Creating MainForm",
                              "Program drive type = ",
                              "JK Monitor = 0",
                              "Jukora started",
                              "Program Path = ",
                              "free space = ",
                              "Creating ModalTextEdit",
                              "Freeing resources",
                              "Jukora closing",
                              "Jukora ended"};
    size_t at = 0;
    for (const char* line : in_order) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
        at = found;
    }

    const std::string ini = box.ReadHomeFile("Jukora.ini");
    for (const char* key : {"ShutDownOk=1", "Version=", "[SearchPanel]", "Delim3=-",
                            "NoOfBackups=15", "[DAE_CDReader]", "IgnoreSpeed=1", "[CrossFade]"}) {
        EXPECT_NE(Find(ini, key), std::string::npos) << key << "\n" << ini;
    }
}

TEST(ProgramLifecycle, NextStartTurnsStoppedIntoStartedAndRemovesIt) {
    ProgramSandbox box;
    std::ofstream(box.Home() / "Stop").close();
    std::ofstream(box.Home() / "Stopped").close();
    const pid_t pid = box.Start({});
    // "Stop" and "Stopped" together: the old "Stop" goes, "Stopped" becomes "Started", which the
    // running program deletes a second later.
    EXPECT_TRUE(box.WaitForText("Jukora.log", "Jukora started", Patience(5s)));
    EXPECT_TRUE(box.WaitForFile("Started", false, Patience(3s)));
    EXPECT_FALSE(fs::exists(box.Home() / "Stopped"));
    // The old "Stop" must not have stopped the new run.
    EXPECT_FALSE(box.WaitForFile("Stopped", true, 1500ms));
    EXPECT_EQ(StopThroughMarker(box, pid), 0);
}

TEST(ProgramLifecycle, SecondStartHandsItsPathToTheRunningInstanceAndEnds) {
    ProgramSandbox box;
    const pid_t first = StartAndWait(box, {});
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(box.Run({"/music/Some Artist/01 - Song.mp3"}, Patience(2s)), 0) << box.Output(1);
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_LT(took, Patience(1s));
    EXPECT_TRUE(box.WaitForText("Jukora.log",
                                "Message received from another instance : "
                                "/music/Some Artist/01 - Song.mp3",
                                Patience(1s)));
    // Without arguments the second start only raises the running window.
    EXPECT_EQ(box.Run({}, Patience(2s)), 0);
    // Only one instance ever started up.
    const std::string log = box.ReadHomeFile("Jukora.log");
    EXPECT_EQ(log.find("Program Name = Jukora", log.find("Program Name = Jukora") + 1),
              std::string::npos);
    EXPECT_EQ(StopThroughMarker(box, first), 0);
}

TEST(ProgramLifecycle, SecondaryInstanceRunsBesideThePrimaryWithItsOwnFiles) {
    ProgramSandbox box;
    const std::string database_before = box.ReadHomeFile("Jukora.db");
    const pid_t primary = StartAndWait(box, {});
    const pid_t secondary = StartAndWait(box, {"/2"}, "Jukora2.log");
    EXPECT_NE(Find(box.ReadHomeFile("Jukora2.log"), "Database has 1 records"), std::string::npos);
    EXPECT_TRUE(fs::exists(box.Home() / "Jukora2.ini"));
    EXPECT_NE(Find(box.ReadHomeFile("Jukora2.log"), "Program Name = Jukora2"), std::string::npos);
    EXPECT_EQ(Find(box.ReadHomeFile("Jukora.log"), "Jukora2"), std::string::npos);

    // A hand-over to "/2" reaches the secondary instance, not the primary.
    EXPECT_EQ(box.Run({"/2", "/tmp/x.mp3"}, Patience(2s)), 0);
    EXPECT_TRUE(box.WaitForText("Jukora2.log", "another instance : /tmp/x.mp3", Patience(1s)));
    EXPECT_EQ(Find(box.ReadHomeFile("Jukora.log"), "/tmp/x.mp3"), std::string::npos);

    EXPECT_EQ(box.Wait(secondary, 100ms), -1); // still running: nothing stopped it
    // A secondary instance reads the database but never writes it.
    EXPECT_EQ(box.ReadHomeFile("Jukora.db"), database_before);
    EXPECT_EQ(Find(box.ReadHomeFile("Jukora2.log"), "Saving Database"), std::string::npos);
    EXPECT_EQ(StopThroughMarker(box, primary), 0);
    box.KillAll();
}

TEST(ProgramLifecycle, KilledInstanceLeavesNothingThatBlocksTheNextStart) {
    ProgramSandbox box;
    const pid_t first = StartAndWait(box, {});
    kill(first, SIGKILL);
    box.Wait(first, 5s);
    // The crash left "ShutDownOk" false and a stale socket file.
    EXPECT_NE(Find(box.ReadHomeFile("Jukora.ini"), "ShutDownOk=0"), std::string::npos);

    const pid_t second = box.Start({});
    ASSERT_TRUE(box.WaitForText("Jukora.log", "Creating ModalTextEdit", Patience(5s)));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(box.Run({"/a.mp3"}, Patience(2s)), 0);
    EXPECT_TRUE(box.WaitForText("Jukora.log", "another instance : /a.mp3", Patience(1s)));
    EXPECT_EQ(StopThroughMarker(box, second), 0);
}

TEST(ProgramLifecycle, GarbageSettingsFileIsKeptUntilShutDownWritesAGoodOne) {
    ProgramSandbox box;
    std::string garbage = "[Buttons]\nTrackEndAction=7\nRepeatOn=yes please\n";
    for (int i = 0; i < 300; ++i) {
        garbage += static_cast<char>((i * 37) % 256);
    }
    garbage += "\nno equals sign here\n[MainForm]\nWidthIndex=99\n";
    {
        std::ofstream out(box.Home() / "Jukora.ini", std::ios::binary);
        out << garbage;
    }
    const pid_t pid = StartAndWait(box, {});
    EXPECT_EQ(box.ReadHomeFile("Jukora.ini"), garbage);
    const std::string log = box.ReadHomeFile("Jukora.log");
    EXPECT_NE(Find(log, "TrackEndAction"), std::string::npos) << log;
    EXPECT_NE(Find(log, "ignored"), std::string::npos) << log;

    EXPECT_EQ(StopThroughMarker(box, pid), 0);
    const std::string ini = box.ReadHomeFile("Jukora.ini");
    EXPECT_NE(Find(ini, "TrackEndAction=0"), std::string::npos) << ini;
    EXPECT_NE(Find(ini, "WidthIndex=3"), std::string::npos) << ini;
    EXPECT_NE(Find(ini, "ShutDownOk=1"), std::string::npos) << ini;
    EXPECT_EQ(Find(ini, "no equals sign"), std::string::npos) << ini;
}

TEST(ProgramLifecycle, UserFilesFolderThatCannotBeCreatedEndsWithAClearMessage) {
    ProgramSandbox box;
    std::ofstream(box.Root() / "a-file").close();
    box.env["JUKORA_HOME"] = (box.Root() / "a-file" / "User Files").string();
    const int code = box.Run({"/h"}, Patience(2s));
    EXPECT_EQ(code, 2);
    EXPECT_NE(box.Output(0).find("cannot start"), std::string::npos) << box.Output(0);
}

TEST(ProgramLifecycle, StartupScriptRunsInTheUserFilesFolder) {
    ProgramSandbox box;
    {
        std::ofstream script(box.Home() / "Startup.bat");
        script << "pwd > startup-ran.txt\n";
    }
    const pid_t pid = StartAndWait(box, {"/h"});
    EXPECT_TRUE(box.WaitForFile("startup-ran.txt", true, Patience(1s)));
    EXPECT_NE(box.ReadHomeFile("startup-ran.txt").find(box.Home().string()), std::string::npos);
    EXPECT_EQ(StopThroughMarker(box, pid), 0);
}

TEST(ProgramLifecycle, WithoutADisplayOnlyAHiddenStartRuns) {
    ProgramSandbox box;
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        box.env[name] = "";
    }
    EXPECT_EQ(box.Run({}, Patience(2s)), 3);
    EXPECT_NE(box.Output(0).find("no display"), std::string::npos) << box.Output(0);

    const pid_t hidden = StartAndWait(box, {"/h"});
    EXPECT_EQ(StopThroughMarker(box, hidden), 0) << box.Output(1);
}

// Started hidden, nobody can answer the questions of the database open: the conversion of an
// older database goes ahead with its default answer, and a refused database ends the start by
// itself with a non-zero exit status instead of waiting at a dialog nobody sees.
TEST(ProgramLifecycle, HiddenStartAnswersTheDatabaseQuestionsWithTheirDefaults) {
    ProgramSandbox box;
    // An older layout (027): its record fields are in the old order; 12 key, 20 file name.
    {
        std::string record;
        for (int field = 1; field <= 55; ++field) {
            record += field == 12 ? "1234567890OLD" : field == 20 ? "/music/old.mp3" : "";
            record += '\t';
        }
        std::ofstream(box.Home() / "Jukora.db", std::ios::binary)
            << "DBV027\t0\tView Names\tEnd\t\r\n"
            << record << "\r\n";
    }
    const pid_t pid = StartAndWait(box, {"/h"});
    EXPECT_EQ(StopThroughMarker(box, pid), 0);
    std::string log = box.ReadHomeFile("Jukora.log");
    EXPECT_NE(Find(log, "No one to answer the question \"Your Jukora database will be updated to "
                        "version DBV028 ...\" : its default answer OK was taken"),
              std::string::npos)
        << log;
    EXPECT_EQ(Find(log, "refused by the user"), std::string::npos) << log;
    const std::string saved = box.ReadHomeFile("Jukora.db");
    EXPECT_EQ(saved.substr(0, 6), "DBV028");
    EXPECT_NE(Find(saved, "1234567890OLD"), std::string::npos);

    // A database of a later layout is refused: the start ends on its own, with status 4.
    const std::string later = "DBV029\t0\tView Names\tEnd\t\r\n";
    std::ofstream(box.Home() / "Jukora.db", std::ios::binary | std::ios::trunc) << later;
    EXPECT_EQ(box.Run({"/h"}, Patience(5s)), 4) << box.Output(1);
    log = box.ReadHomeFile("Jukora.log");
    EXPECT_NE(Find(log, "\"The Jukora database is for a later version of Jukora. ...\" : its "
                        "default answer OK was taken"),
              std::string::npos)
        << log;
    EXPECT_EQ(box.ReadHomeFile("Jukora.db"), later);
}
