#include "jukebox/Jukebox.h"

#include "../core/ScriptedUserInterface.h"
#include "core/EventLog.h"
#include "platform/LinuxVolumeTable.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace jk;

namespace {

class FakeWindowHost : public jukebox::WindowHost {
public:
    std::vector<jukebox::MonitorInfo> monitors = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    int moved_left = -1;
    int moved_top = -1;
    bool timers = false;
    bool panels_enabled = false;
    bool maint_open = false;
    bool maint_window_open = false;
    int power_presses = 0;
    int raises = 0;
    int minimised = 0;
    int closed = 0;

    std::vector<jukebox::MonitorInfo> Monitors() override { return monitors; }
    void MoveWindowTo(int left, int top) override {
        moved_left = left;
        moved_top = top;
    }
    void SetTimersEnabled(bool enabled) override { timers = enabled; }
    void ArrangePanels() override {}
    void SetPanelsEnabled(bool enabled) override { panels_enabled = enabled; }
    void SetMaintPanelOpen(bool open) override { maint_open = open; }
    bool MaintWindowOpen() override { return maint_window_open; }
    void PressPowerButton() override { ++power_presses; }
    void MinimiseApplication() override { ++minimised; }
    void RaiseMainWindow() override { ++raises; }
    void CloseMainWindow() override { ++closed; }
};

class RecordingRunner : public platform::ProcessRunner {
public:
    std::vector<std::string> started;
    bool StartDetached(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& folder, std::string&) override {
        started.push_back(program + " " + (arguments.empty() ? "" : arguments[0]) + " in " +
                          folder);
        return true;
    }
};

class JukeboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("jk_jukebox_" + std::to_string(getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "home");
        info_.folders.user_files_folder = (root_ / "home").string() + "/";
        info_.folders.exe_folder = (root_).string() + "/";
        info_.folders.desktop_folder = (root_ / "Desktop").string() + "/";
        info_.version = core::ParseVersion("1.2.0.7");
        core::EventLog::Instance().SetFileName(Home("Jukora.log"));
        core::EventLog::Instance().SetEnabled(true);
    }
    void TearDown() override {
        core::EventLog::Instance().SetFileName("");
        fs::remove_all(root_);
    }

    std::string Home(const std::string& name) const { return (root_ / "home" / name).string(); }
    std::string Read(const std::string& name) const {
        std::ifstream in(Home(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(Home(name), std::ios::binary) << text;
    }
    std::unique_ptr<jukebox::Jukebox> Make() {
        return std::make_unique<jukebox::Jukebox>(info_, ui_, host_, runner_, volumes_);
    }
    static jukebox::Jukebox::Clock::time_point Now() { return jukebox::Jukebox::Clock::now(); }

    fs::path root_;
    jukebox::StartupInfo info_;
    core::ScriptedUserInterface ui_;
    FakeWindowHost host_;
    RecordingRunner runner_;
    platform::LinuxVolumeTable volumes_;
};

TEST_F(JukeboxTest, StartUpAndShutDownKeepTheSettingsFileInStep) {
    Write("EventLog1.txt", "old");
    Write("RestartPlaylist.jkr", "old");
    auto box = Make();
    box->FormCreate();
    EXPECT_FALSE(fs::exists(Home("EventLog1.txt")));
    EXPECT_FALSE(fs::exists(Home("RestartPlaylist.jkr")));
    // Created empty before anything reads it, then marked as running.
    EXPECT_NE(Read("Jukora.ini").find("ShutDownOk=0"), std::string::npos);
    EXPECT_NE(Read("Jukora.ini").find("Version=1.2.007"), std::string::npos);
    EXPECT_TRUE(box->FirstRunOfVersion());
    EXPECT_TRUE(host_.timers);

    ASSERT_TRUE(box->ProgramInit());
    EXPECT_TRUE(box->Initialised());
    EXPECT_TRUE(host_.panels_enabled);

    box->ShutDownProgram();
    EXPECT_TRUE(box->Terminating());
    EXPECT_FALSE(host_.timers);
    EXPECT_EQ(host_.closed, 1);
    const std::string ini = Read("Jukora.ini");
    EXPECT_NE(ini.find("ShutDownOk=1"), std::string::npos);
    EXPECT_NE(ini.find("IgnoreSpeed=1"), std::string::npos);
    EXPECT_NE(ini.find("[SearchPanel]"), std::string::npos);
    box->ShutDownProgram(); // a second request changes nothing
    EXPECT_EQ(host_.closed, 1);

    // The next run of the same version is not a first run and sees the clean shut-down.
    auto again = Make();
    again->FormCreate();
    EXPECT_FALSE(again->FirstRunOfVersion());
    EXPECT_TRUE(again->PreviousShutDownClean());
}

TEST_F(JukeboxTest, NewVersionResetsSkinsPluginsAndDialogAnswersButKeepsTheRest) {
    Write("Jukora.ini",
          "[Program]\nShutDownOk=1\nVersion=1.1.003\n[Skins]\nSkinFileName=/x.skn\nLoadSkins=1\n"
          "[Plugin]\nLoadVIS=1\nLoadDSP=1\n[MainForm]\nDialogUserMR=0000000000000000000600\n"
          "[Backup]\nNoOfBackups=7\n");
    Write("DefaultSkin.bml", "bitmaps");
    auto box = Make();
    box->FormCreate();
    ASSERT_TRUE(box->ProgramInit());
    EXPECT_TRUE(box->FirstRunOfVersion());
    EXPECT_FALSE(fs::exists(Home("DefaultSkin.bml")));
    EXPECT_EQ(box->DialogAnswers().Encode(), std::string(22, '0'));
    EXPECT_EQ(box->Settings().backup.no_of_backups, 7);
    EXPECT_TRUE(box->Settings().skins.skin_file_name.empty());
    EXPECT_FALSE(box->Settings().plugin.load_vis);
}

TEST_F(JukeboxTest, SettingsFileIsEchoedIntoTheLog) {
    Write("Jukora.ini", "[Backup]\nNoOfBackups=9\n\n[Buttons]\nRepeatOn=1\n");
    auto box = Make();
    box->FormCreate();
    const std::string log = Read("Jukora.log");
    EXPECT_NE(log.find("     Jukora.ini :\n"), std::string::npos) << log;
    EXPECT_NE(log.find("              [Backup]\n"), std::string::npos) << log;
    EXPECT_NE(log.find("     \tNoOfBackups=9\n"), std::string::npos) << log;
}

TEST_F(JukeboxTest, WindowGoesToTheMonitorHoldingItsPosition) {
    Write("Jukora.ini", "[MainForm]\nNormalLeft=2000\nNormalTop=100\n");
    Make()->FormCreate();
    EXPECT_EQ(host_.moved_left, 2000);
    EXPECT_NE(Read("Jukora.log").find("JK Monitor = 1"), std::string::npos);

    // A position on no monitor puts the window at the top-left corner of monitor 0.
    Write("Jukora.ini", "[MainForm]\nNormalLeft=-5000\nNormalTop=100\n");
    Make()->FormCreate();
    EXPECT_EQ(host_.moved_left, 0);
    EXPECT_EQ(host_.moved_top, 0);
}

TEST_F(JukeboxTest, StopMarkersAreHandledOnceASecond) {
    auto box = Make();
    box->FormCreate();
    ASSERT_TRUE(box->ProgramInit());
    Write("Started", "");
    box->OneSecondTimerTimer(Now());
    EXPECT_FALSE(fs::exists(Home("Started")));
    EXPECT_EQ(host_.power_presses, 0);

    Write("Stop", "");
    box->OneSecondTimerTimer(Now());
    EXPECT_FALSE(fs::exists(Home("Stop")));
    EXPECT_TRUE(fs::exists(Home("Stopped")));
    EXPECT_EQ(host_.power_presses, 1);
}

TEST_F(JukeboxTest, StopMarkersAtStartUp) {
    struct Case {
        bool stop;
        bool stopped;
    } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const auto& c : cases) {
        fs::remove(Home("Started"));
        if (c.stop) {
            Write("Stop", "");
        }
        if (c.stopped) {
            Write("Stopped", "");
        }
        Make()->FormCreate();
        EXPECT_FALSE(fs::exists(Home("Stop")));
        EXPECT_FALSE(fs::exists(Home("Stopped")));
        EXPECT_EQ(fs::exists(Home("Started")), c.stop || c.stopped);
    }
}

TEST_F(JukeboxTest, MaintenancePanelClosesAfterFifteenQuietSeconds) {
    auto box = Make();
    box->FormCreate();
    ASSERT_TRUE(box->ProgramInit());
    box->OpenMaintPanelBtnClick();
    EXPECT_TRUE(host_.maint_open);

    // An open log window keeps the panel open however long it stays.
    host_.maint_window_open = true;
    for (int i = 0; i < 30; ++i) {
        box->OneSecondTimerTimer(Now());
    }
    EXPECT_TRUE(host_.maint_open);

    host_.maint_window_open = false;
    for (int i = 0; i < 14; ++i) {
        box->OneSecondTimerTimer(Now());
    }
    EXPECT_TRUE(host_.maint_open);
    box->OneSecondTimerTimer(Now());
    EXPECT_FALSE(host_.maint_open);
    EXPECT_EQ(box->MaintPanelCountdown(), 0);
}

// Genre numbers in tags are named from "ID3V1GenreList.txt" beside the program, loaded at
// start-up; without the file the standard list stands in and the log says so.
TEST_F(JukeboxTest, GenreNumbersAreNamedFromTheProgramsGenreList) {
    if (!jk::test::RunQuiet("command -v sox && command -v lame && command -v mid3v2")) {
        GTEST_SKIP() << "sox, lame or mid3v2 missing";
    }
    const std::string mp3 = (root_ / "tone.mp3").string();
    ASSERT_TRUE(jk::test::RunQuiet("sox -n -r 44100 -c 1 '" + (root_ / "tone.wav").string() +
                                   "' synth 0.5 sine 440 && lame --quiet -b 64 '" +
                                   (root_ / "tone.wav").string() + "' '" + mp3 +
                                   "' && mid3v2 -g '(1)' '" + mp3 + "'"));
    std::ofstream(root_ / "ID3V1GenreList.txt", std::ios::binary)
        << "Zeroth Sound\r\nFirst; Custom Sound\r\n";
    auto box = Make();
    box->FormCreate();
    metadata::TMyMpegInfo info;
    ASSERT_TRUE(box->FileInfo().ReadFileInfo(mp3, info));
    EXPECT_EQ(info.genre, "First Custom Sound");
    EXPECT_EQ(box->FileInfo().Genres().Count(), 2);

    fs::remove(root_ / "ID3V1GenreList.txt");
    auto standard = Make();
    standard->FormCreate();
    info = metadata::TMyMpegInfo();
    ASSERT_TRUE(standard->FileInfo().ReadFileInfo(mp3, info));
    EXPECT_EQ(info.genre, *metadata::GenreList::BuiltIn().NameOf(1));
    EXPECT_NE(Read("Jukora.log").find("Genre list file not found"), std::string::npos);
}

TEST_F(JukeboxTest, InstanceMessagesWaitForTheEndOfStartUp) {
    auto box = Make();
    box->FormCreate();
    const platform::InstanceMessage path{platform::InstanceMessage::Kind::CopyData, 3232,
                                         "/music/a.mp3"};
    EXPECT_EQ(box->HandleInstanceMessage(path), 0);
    ASSERT_TRUE(box->ProgramInit());
    EXPECT_EQ(box->HandleInstanceMessage(path), 1);
    EXPECT_EQ(box->HandleInstanceMessage({platform::InstanceMessage::Kind::Activate, 0, ""}), 1);
    EXPECT_EQ(host_.raises, 1);
    box->ShutDownProgram();
    EXPECT_EQ(box->HandleInstanceMessage(path), 0);
}

TEST_F(JukeboxTest, StartupScriptIsStartedInTheUserFilesFolder) {
    auto box = Make();
    box->FormCreate();
    ASSERT_TRUE(box->ProgramInit());
    EXPECT_TRUE(runner_.started.empty());

    Write("Startup.bat", "echo hello\n");
    auto with_script = Make();
    with_script->FormCreate();
    ASSERT_TRUE(with_script->ProgramInit());
    ASSERT_EQ(runner_.started.size(), 1u);
    EXPECT_EQ(runner_.started[0],
              "/bin/sh " + Home("Startup.bat") + " in " + info_.folders.user_files_folder);
}

TEST_F(JukeboxTest, UnhandledExceptionsAreCountedDownOnceASecond) {
    auto box = Make();
    box->FormCreate();
    ASSERT_TRUE(box->ProgramInit());
    int terminated = 0;
    box->Errors().SetTerminate([&terminated] { ++terminated; });
    for (int i = 0; i < 10; ++i) {
        box->Errors().AppException("LibTree", "std::runtime_error", "boom");
        box->OneSecondTimerTimer(Now());
    }
    EXPECT_EQ(terminated, 0);
    // The red message went to the temporary message panel.
    EXPECT_EQ(ui_.panel_text, "Error recorded - check Event Log");
}

TEST_F(JukeboxTest, HelpOnTheFirstStartAdviceSaysWhereHelpIs) {
    auto box = Make();
    box->FormCreate();
    ui_.QueueAnswer(core::mrHelp); // the empty-database advice
    ASSERT_TRUE(box->ProgramInit());
    ASSERT_EQ(ui_.dialogs.size(), 2u);
    EXPECT_EQ(ui_.dialogs[0].message.rfind("Before Jukora can play any music files", 0), 0u);
    const std::string readme = info_.folders.exe_folder + "README.md";
    EXPECT_EQ(ui_.dialogs[1].message, jukebox::Jukebox::HelpLocationMessage(readme));
    EXPECT_NE(ui_.dialogs[1].message.find("\n" + readme + "\n"), std::string::npos);
    EXPECT_EQ(ui_.dialogs[1].buttons, unsigned(core::mbOK));
    // Help is not OK: the search window stays shut.
    EXPECT_EQ(box->SearchRequestedAtStart(), 0);
    box->ShutDownProgram();
}

} // namespace
