/*
 * Tests the jukebox's start-up, one-second tick and shut-down against fakes. FakeWindowHost
 * records what the program asks of its window. RecordingRunner records the processes it would
 * start. ScriptedUserInterface answers dialogs from a queue. Each test works in a fresh temporary
 * folder whose "home" subfolder is the user-files folder, so Jukora.ini, Jukora.log and the marker
 * files can be read back as plain text. The order every test keeps is CreateSteps, then
 * ProgramInit, then any OneSecondTick calls, then ShutDownProgram. AvailabilityTest stands a
 * folder in for a removable disk and renames it to take the disk out.
 */
#include "jukebox/Jukebox.h"

#include "../core/ScriptedUserInterface.h"
#include "core/EventLog.h"
#include "platform/FolderVolumeTable.h"
#include "platform/LinuxVolumeTable.h"
#include "support/FakeClock.h"
#include "support/OneTrackDatabase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace jk;

namespace {

// Each override either stores its argument or counts the call, and each query returns a field the
// test sets beforehand. The default monitors are 1920x1080 at the origin and 1280x1024 just right
// of it, so x runs 1920..3200 on monitor 1.
class FakeWindowHost : public jukebox::WindowHost {
public:
    std::vector<jukebox::MonitorInfo> monitors = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    // Stays -1 until the program moves the window, so a test can tell "moved to 0" from "never
    // moved".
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
    // What the window reports at shut-down and what start-up gave it.
    std::optional<jukebox::WindowLayout> layout_now;
    std::optional<jukebox::WindowLayout> applied;
    int idle_seconds = 0;
    bool library_window_open = false;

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
    std::optional<jukebox::WindowLayout> CurrentLayout() override { return layout_now; }
    // Restoring a layout also goes through MoveWindowTo, so moved_left and moved_top show the
    // restored position whichever path the program takes.
    void ApplyLayout(const jukebox::WindowLayout& layout) override {
        applied = layout;
        MoveWindowTo(layout.normal.left, layout.normal.top);
    }
    int IdleSeconds() override { return idle_seconds; }
    bool LibraryWindowOpen() override { return library_window_open; }
};

// Records "program firstArgument in folder" for each start instead of running anything, and always
// reports success; arguments after the first are not recorded.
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
        // The pid and the test name in the folder name keep parallel test processes and separate
        // tests out of each other's files; anything left from an earlier crash is removed first.
        root_ = fs::temp_directory_path() /
                ("jk_jukebox_" + std::to_string(getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "home");
        // These folder strings end in "/"; the start-up script test compares against
        // user_files_folder exactly as written here.
        info_.folders.user_files_folder = (root_ / "home").string() + "/";
        info_.folders.exe_folder = (root_).string() + "/";
        info_.folders.desktop_folder = (root_ / "Desktop").string() + "/";
        // Written to the settings file as "Version=1.2.007", the form the first test looks for.
        info_.version = core::ParseVersion("1.2.0.7");
        // The event log is one object for the whole process: pointing it at this test's home lets
        // Read("Jukora.log") see this run's lines. TearDown clears the name before the folder is
        // deleted.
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
    // Each call builds a new Jukebox over the same fixture objects, so a second Make models a
    // restart that sees the files the first one left. host_ and ui_ keep what earlier boxes
    // recorded.
    std::unique_ptr<jukebox::Jukebox> Make(const core::Clock& clock = jk::test::RealClock()) {
        return std::make_unique<jukebox::Jukebox>(info_, ui_, host_, runner_, volumes_, clock);
    }

    fs::path root_;
    jukebox::StartupInfo info_;
    core::ScriptedUserInterface ui_;
    FakeWindowHost host_;
    RecordingRunner runner_;
    platform::LinuxVolumeTable volumes_;
};

TEST_F(JukeboxTest, StartUpAndShutDownKeepTheSettingsFileInStep) {
    // Files left by an earlier run, which CreateSteps is expected to delete.
    Write("EventLog1.txt", "old");
    Write("RestartPlaylist.jkr", "old");
    auto box = Make();
    box->CreateSteps();
    EXPECT_FALSE(fs::exists(Home("EventLog1.txt")));
    EXPECT_FALSE(fs::exists(Home("RestartPlaylist.jkr")));
    // Created empty before anything reads it, then marked as running.
    EXPECT_NE(Read("Jukora.ini").find("ShutDownOk=0"), std::string::npos);
    EXPECT_NE(Read("Jukora.ini").find("Version=1.2.007"), std::string::npos);
    // No settings file existed before, so this counts as the first run of version 1.2.0.7.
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
    again->CreateSteps();
    EXPECT_FALSE(again->FirstRunOfVersion());
    EXPECT_TRUE(again->PreviousShutDownClean());
}

// Without a sound server a visible start warns that there is no sound card and ends; a hidden
// start ("/h") plays into the null output instead and says so in the event log.
TEST_F(JukeboxTest, WithoutASoundServerAVisibleStartWarnsAndEndsWhileAHiddenOneGoesOn) {
    // A server address where nothing answers; the tests' own choice of output is set aside.
    const std::string saved_output = std::getenv(jukebox::PlayerPart::kOutputVariable)
                                         ? std::getenv(jukebox::PlayerPart::kOutputVariable)
                                         : "";
    // The sound server address and the output variable are saved so that other tests in this
    // process get them back at the end.
    const char* saved_server = std::getenv("PULSE_SERVER");
    const std::string server_value = saved_server != nullptr ? saved_server : "";
    unsetenv(jukebox::PlayerPart::kOutputVariable);
    // A Unix socket path inside the test folder where nothing listens, so connecting to the sound
    // server fails.
    setenv("PULSE_SERVER", ("unix:" + (root_ / "no-server").string()).c_str(), 1);
    {
        auto box = Make();
        box->CreateSteps();
        // A visible start gives up in ProgramInit once it finds no sound output, and shows the
        // no-sound-card dialog.
        EXPECT_FALSE(box->ProgramInit());
        ASSERT_FALSE(ui_.dialogs.empty());
        EXPECT_EQ(ui_.dialogs.back().message, jukebox::PlayerPart::kNoSoundCardMessage);
        EXPECT_NE(Read("Jukora.log").find("No valid sound card found"), std::string::npos);
        EXPECT_FALSE(box->Player().Ready());
    }
    // The same setting the "/h" command-line switch gives.
    info_.command_line.start_hidden = true;
    {
        auto box = Make();
        box->CreateSteps();
        EXPECT_TRUE(box->ProgramInit());
        EXPECT_TRUE(box->Player().Ready());
        EXPECT_NE(Read("Jukora.log").find("the player plays into the null output"),
                  std::string::npos);
        box->ShutDownProgram();
    }
    // The output variable is put back only if it was set, since an empty saved value cannot be
    // told from an unset one.
    if (saved_server != nullptr) {
        setenv("PULSE_SERVER", server_value.c_str(), 1);
    } else {
        unsetenv("PULSE_SERVER");
    }
    if (!saved_output.empty()) {
        setenv(jukebox::PlayerPart::kOutputVariable, saved_output.c_str(), 1);
    }
}

// The program reads the time only from the clock it is given: the database dates new keys by
// that clock's day, also across midnight.
TEST_F(JukeboxTest, ThePartsReadTheTimeFromTheClockTheProgramIsGiven) {
    // One second before midnight at the end of a year. Today() is a yyyymmdd number, so one second
    // and one tick later 20301231 becomes 20310101, which shows the database takes its date from
    // this clock.
    jk::test::FakeClock clock(jk::test::FakeClock::Local(2030, 12, 31, 23, 59, 59));
    auto box = Make(clock);
    box->CreateSteps();
    ASSERT_TRUE(box->ProgramInit());
    EXPECT_EQ(box->Db().Today(), 20301231);
    clock.Advance(std::chrono::seconds(1));
    box->OneSecondTick();
    EXPECT_EQ(box->Db().Today(), 20310101);
    box->ShutDownProgram();
}

TEST_F(JukeboxTest, NewVersionResetsSkinsPluginsAndDialogAnswersButKeepsTheRest) {
    // A settings file from the older version 1.1.003 that holds skin, plugin, dialog-answer and
    // backup settings.
    Write("Jukora.ini",
          "[Program]\nShutDownOk=1\nVersion=1.1.003\n[Skins]\nSkinFileName=/x.skn\nLoadSkins=1\n"
          "[Plugin]\nLoadVIS=1\nLoadDSP=1\n[MainForm]\nDialogUserMR=0000000000000000000600\n"
          "[Backup]\nNoOfBackups=7\n");
    Write("DefaultSkin.bml", "bitmaps");
    auto box = Make();
    box->CreateSteps();
    ASSERT_TRUE(box->ProgramInit());
    EXPECT_TRUE(box->FirstRunOfVersion());
    EXPECT_FALSE(fs::exists(Home("DefaultSkin.bml")));
    // All 22 remembered answers are cleared to "0", while the backup count below is kept.
    EXPECT_EQ(box->DialogAnswers().Encode(), std::string(22, '0'));
    EXPECT_EQ(box->Settings().backup.no_of_backups, 7);
    EXPECT_TRUE(box->Settings().skins.skin_file_name.empty());
    EXPECT_FALSE(box->Settings().plugin.load_vis);
}

TEST_F(JukeboxTest, RememberedDialogAnswersSurviveARestart) {
    // Slot 2 remembers "Yes" (6), slot 15 "OK" (1); the same version, so nothing is reset.
    const std::string remembered = "0600000000000010000000";
    Write("Jukora.ini", "[Program]\nShutDownOk=1\nVersion=1.2.007\n[MainForm]\nDialogUserMR=" +
                            remembered + "\n");
    auto box = Make();
    box->CreateSteps();
    ASSERT_TRUE(box->ProgramInit());
    // Slot n is character n-1 of the string: slot 2 is the "6" at index 1, and slot 15 is the "1"
    // at index 14.
    EXPECT_EQ(box->DialogAnswers().Answer(2), 6);
    EXPECT_EQ(box->DialogAnswers().Answer(15), 1);
    // An answer remembered during the run joins them.
    EXPECT_TRUE(box->DialogAnswers().Remember(3, 7));
    box->ShutDownProgram();
    EXPECT_NE(Read("Jukora.ini").find("DialogUserMR=0670000000000010000000"), std::string::npos)
        << Read("Jukora.ini");

    auto again = Make();
    again->CreateSteps();
    ASSERT_TRUE(again->ProgramInit());
    EXPECT_EQ(again->DialogAnswers().Encode(), "0670000000000010000000");
    again->ShutDownProgram();
}

TEST_F(JukeboxTest, SettingsFileIsEchoedIntoTheLog) {
    // CreateSteps alone is enough to copy the settings file into the log.
    Write("Jukora.ini", "[Backup]\nNoOfBackups=9\n\n[Buttons]\nRepeatOn=1\n");
    auto box = Make();
    box->CreateSteps();
    const std::string log = Read("Jukora.log");
    // The echo has a header line indented five spaces, section lines indented fourteen spaces, and
    // key lines behind five spaces and a tab.
    EXPECT_NE(log.find("     Jukora.ini :\n"), std::string::npos) << log;
    EXPECT_NE(log.find("              [Backup]\n"), std::string::npos) << log;
    EXPECT_NE(log.find("     \tNoOfBackups=9\n"), std::string::npos) << log;
}

TEST_F(JukeboxTest, WindowGoesToTheMonitorHoldingItsPosition) {
    // Left 2000 lies in 1920..3200, so the window goes to monitor 1 and the log names that
    // monitor.
    Write("Jukora.ini", "[MainForm]\nNormalLeft=2000\nNormalTop=100\n");
    Make()->CreateSteps();
    EXPECT_EQ(host_.moved_left, 2000);
    EXPECT_NE(Read("Jukora.log").find("JK Monitor = 1"), std::string::npos);

    // A position on no monitor puts the window at the top-left corner of monitor 0.
    Write("Jukora.ini", "[MainForm]\nNormalLeft=-5000\nNormalTop=100\n");
    Make()->CreateSteps();
    EXPECT_EQ(host_.moved_left, 0);
    EXPECT_EQ(host_.moved_top, 0);
}

// Checks PlaceOnMonitors by itself, with no Jukebox, over the same two monitors as FakeWindowHost.
TEST(WindowPlacement, TheWindowLandsWhollyOnTheMonitorHoldingItsCorner) {
    const std::vector<jukebox::MonitorInfo> monitors = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    const jukebox::WindowRect default_size{0, 0, 1024, 720};
    // Worked cases: a window at left 3000 and 800 wide ends past 3200, so it moves to
    // 3200-800=2400. A window at 1900,1000 has its corner on monitor 0, so it moves to
    // 1920-800=1120 and 1080-600=480. A window larger than its monitor shrinks to the monitor. A
    // saved size of 0x0 takes the 1024x720 default and keeps its position.
    const struct {
        const char* what;
        jukebox::WindowRect saved;
        int monitor;
        jukebox::WindowRect placed;
    } cases[] = {
        {"fits where it was", {2000, 100, 800, 600}, 1, {2000, 100, 800, 600}},
        {"hangs off the right edge", {3000, 100, 800, 600}, 1, {2400, 100, 800, 600}},
        {"hangs off the bottom of monitor 0", {1900, 1000, 800, 600}, 0, {1120, 480, 800, 600}},
        {"larger than the screen now", {100, 100, 2500, 1500}, 0, {0, 0, 1920, 1080}},
        {"on a screen that has gone", {-5000, 100, 800, 600}, 0, {0, 0, 800, 600}},
        {"never saved a size", {100, 50, 0, 0}, 0, {100, 50, 1024, 720}},
    };
    for (const auto& c : cases) {
        const auto placement = jukebox::PlaceOnMonitors(c.saved, default_size, monitors);
        EXPECT_EQ(placement.monitor, c.monitor) << c.what;
        EXPECT_EQ(placement.rect, c.placed) << c.what;
    }
    // Without any monitor known the saved rectangle stays.
    EXPECT_EQ(jukebox::PlaceOnMonitors({-50, -60, 300, 200}, default_size, {}).rect,
              (jukebox::WindowRect{-50, -60, 300, 200}));
}

TEST_F(JukeboxTest, WindowLayoutIsSavedAtShutDownAndGivenBackAtStart) {
    // A playlist layout saved earlier; this window has no playlist columns and must keep it.
    std::string playlist;
    // A playlist column list where entry i has width 40+i%15 and position i%15. The window reports
    // no playlist columns, so this line must survive shut-down unchanged, and read back entry 3 is
    // {43,3}.
    for (int i = 0; i < 4 * core::ColumnWidths::kPlayListColumns; ++i) {
        playlist += std::to_string(40 + i % 15) + "," + std::to_string(i % 15) + ",";
    }
    Write("Jukora.ini", "[Program]\nShutDownOk=1\nVersion=1.2.007\n[MainForm]\nWidthIndex=1\n"
                        "[Display]\nPLColWidths=" +
                            playlist + "\n");
    jukebox::WindowLayout layout;
    layout.normal = {1950, 40, 1100, 760};
    layout.maximised = true;
    // Only three library-tree places are given. The saved line continues with width 0 at the next
    // position ("0,3,"), and on the way back the list is filled out to 14 places, the last being
    // {0,13}. The two columns[1] places are filled out to 13.
    layout.columns[0] = {{250, 1}, {90, 0}, {60, 2}};
    layout.columns[1] = {{300, 0}, {150, 1}};
    core::PanelWidths::Layout panels;
    panels[core::PanelWidths::kLibHeader] = {30, true};
    panels[core::PanelWidths::kLibTree] = {280, true};
    panels[core::PanelWidths::kTrackList] = {0, false};
    panels[core::PanelWidths::kPlaylistMaster] = {400, true};
    layout.panels = panels;
    // What the window reports when shut-down asks for its current layout.
    host_.layout_now = layout;

    auto box = Make();
    box->CreateSteps();
    ASSERT_TRUE(box->ProgramInit());
    box->ShutDownProgram();
    const std::string ini = Read("Jukora.ini");
    for (const char* line : {"NormalLeft=1950\n", "NormalTop=40\n", "NormalWidth=1100\n",
                             "NormalHeight=760\n", "FullScreen=1\n", "WidthIndex=1\n"}) {
        EXPECT_NE(ini.find(line), std::string::npos) << line << ini;
    }
    EXPECT_NE(ini.find("PLColWidths=" + playlist + "\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("LTColWidths=250,1,90,0,60,2,0,3,"), std::string::npos) << ini;

    // The restarted box is checked only through what it hands to ApplyLayout, which comes from the
    // settings file the first box wrote.
    host_.layout_now.reset();
    auto again = Make();
    again->CreateSteps();
    ASSERT_TRUE(host_.applied);
    const jukebox::WindowLayout& back = *host_.applied;
    EXPECT_EQ(back.normal, layout.normal);
    EXPECT_TRUE(back.maximised);
    ASSERT_EQ(back.columns[0].size(), 14u);
    EXPECT_EQ(back.columns[0][0], (core::ColumnPlace{250, 1}));
    EXPECT_EQ(back.columns[0][1], (core::ColumnPlace{90, 0}));
    EXPECT_EQ(back.columns[0][13], (core::ColumnPlace{0, 13}));
    ASSERT_EQ(back.columns[1].size(), 13u);
    EXPECT_EQ(back.columns[1][1], (core::ColumnPlace{150, 1}));
    ASSERT_EQ(back.columns[2].size(), 15u);
    EXPECT_EQ(back.columns[2][3], (core::ColumnPlace{43, 3}));
    EXPECT_TRUE(back.columns[3].empty());
    ASSERT_TRUE(back.panels);
    EXPECT_EQ(*back.panels, panels);
    EXPECT_NE(Read("Jukora.log").find("JK Monitor = 1"), std::string::npos);
    again->ShutDownProgram();
}

TEST_F(JukeboxTest, EventRecordingSwitchedByTheUserIsKept) {
    auto box = Make();
    box->CreateSteps();
    ASSERT_TRUE(box->ProgramInit());
    // Turning recording off also turns off the shared event log at once.
    box->SetEventRecording(false);
    EXPECT_FALSE(core::EventLog::Instance().Enabled());
    box->ShutDownProgram();
    EXPECT_NE(Read("Jukora.ini").find("EnableEventLog=0"), std::string::npos);

    // Re-enabled by hand so the next start has to read EnableEventLog=0 from the settings file to
    // turn it off. The last line re-enables it again for the tests that follow.
    core::EventLog::Instance().SetEnabled(true);
    auto again = Make();
    again->CreateSteps();
    ASSERT_TRUE(again->ProgramInit());
    EXPECT_FALSE(core::EventLog::Instance().Enabled());
    again->ShutDownProgram();
    core::EventLog::Instance().SetEnabled(true);
}

// A library of one track on a removable volume that a folder stands for: renaming the folder
// away takes the disk out, renaming it back puts it in again.
class AvailabilityTest : public JukeboxTest {
protected:
    void SetUp() override {
        JukeboxTest::SetUp();
        // The disk is a folder registered as a removable slot. Renaming it to away_ makes it
        // vanish from the table.
        disk_ = (root_ / "media" / "usb").string() + "/";
        away_ = (root_ / "media" / "usb-away").string();
        table_.AddSlot(disk_, platform::kDriveRemovable);
        // The volume identity and a track file are written on the "disk", and a one-track database
        // names that file with volume label "SONGS", drive type "2" and online "1". The library
        // starts with the track on line.
        ASSERT_TRUE(platform::FolderVolumeTable::WriteIdentity(disk_, "Songs", 0x12345678u));
        std::ofstream(disk_ + "01 - Track.mp3") << "x";
        Write("Jukora.db",
              test::OneTrackDatabase(disk_ + "01 - Track.mp3", {{database::VolumeLabel, "SONGS"},
                                                                {database::DriveType, "2"},
                                                                {database::FileOnline, "1"}}));
    }

    // Uses table_ in place of the fixture's Linux table. The library events are hooked up after
    // ProgramInit, so the counters count only changes made later in the test.
    std::unique_ptr<jukebox::Jukebox> Start() {
        auto box = std::make_unique<jukebox::Jukebox>(info_, ui_, host_, runner_, table_,
                                                      jk::test::RealClock());
        box->CreateSteps();
        EXPECT_TRUE(box->ProgramInit());
        jukebox::LibraryPanesEvents events;
        events.tree_rebuilt = [this](const library::LoadViewResult&) { ++reloads_; };
        events.availability_changed = [this] { ++availability_changes_; };
        events.mode_caption_marked = [this](bool marked) { marks_.push_back(marked); };
        box->Library().SetEvents(std::move(events));
        return box;
    }

    // One-second ticks until a drive poll has run and its result was taken over.
    static void PollOnce(jukebox::Jukebox& box) {
        for (int second = 0; second < database::Volumes::kPollEverySeconds; ++second) {
            box.OneSecondTick();
        }
        while (box.Volumes().PollRunning()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        box.OneSecondTick();
    }

    static bool Online(jukebox::Jukebox& box) { return box.Volumes().IsOnline(0); }

    // True when any recorded panel call showed exactly `text` as a lime message.
    bool PanelShowed(const std::string& text) const {
        for (const auto& call : ui_.panel) {
            if (call.shown && call.message == text && call.kind == core::TempMsgKind::Lime) {
                return true;
            }
        }
        return false;
    }

    platform::FolderVolumeTable table_;
    std::string disk_;
    std::string away_;
    int reloads_ = 0;
    int availability_changes_ = 0;
    std::vector<bool> marks_;
};

TEST_F(AvailabilityTest, ADiskTakenOutAndPutBackReachesTheView) {
    auto box = Start();
    ASSERT_TRUE(Online(*box));

    // Renaming the folder away takes the disk out; the next poll has to notice it.
    fs::rename(disk_, away_);
    PollOnce(*box);
    EXPECT_FALSE(Online(*box));
    EXPECT_EQ(availability_changes_, 1);
    // Off line now: the icon says so, and nothing had to be reloaded.
    EXPECT_EQ(box->Volumes().TrackStatusToIcon(0), 26);
    EXPECT_EQ(reloads_, 0);
    EXPECT_FALSE(box->Db().ViewReloadPending());

    fs::rename(away_, disk_);
    PollOnce(*box);
    EXPECT_TRUE(Online(*box));
    EXPECT_EQ(availability_changes_, 2);
    EXPECT_EQ(box->Volumes().TrackStatusToIcon(0), 35);
    // Plain availability changes never mark the mode caption.
    EXPECT_TRUE(marks_.empty());
    box->ShutDownProgram();
}

TEST_F(AvailabilityTest, AFilterHidingOfflineTracksReloadsAtOnceOrWhenTheUserIsIdle) {
    auto box = Start();
    // With the filter on, as the test name says, a change in availability needs the view reloaded.
    box->Library().Builder().Filter().on = true;

    // Nothing else open: the view follows at once.
    fs::rename(disk_, away_);
    PollOnce(*box);
    EXPECT_FALSE(Online(*box));
    EXPECT_EQ(reloads_, 1);
    EXPECT_FALSE(box->Db().ViewReloadPending());

    // The search window is open: the reload waits, and the mode caption blinks.
    host_.library_window_open = true;
    fs::rename(away_, disk_);
    PollOnce(*box);
    EXPECT_TRUE(Online(*box));
    EXPECT_EQ(reloads_, 1);
    EXPECT_TRUE(box->Db().ViewReloadPending());
    // While a reload waits, each tick flips the caption: marked, then plain with the "Reload View"
    // panel shown, then marked again.
    EXPECT_TRUE(box->Library().ModeCaptionMarked());
    EXPECT_FALSE(PanelShowed("Reload View"));
    box->OneSecondTick();
    EXPECT_FALSE(box->Library().ModeCaptionMarked());
    EXPECT_TRUE(PanelShowed("Reload View"));
    box->OneSecondTick();
    EXPECT_TRUE(box->Library().ModeCaptionMarked());

    // Idle for long enough, but the window is still open: still waiting.
    host_.idle_seconds = jukebox::LibraryPanes::kIdleReloadSeconds + 1;
    box->OneSecondTick();
    EXPECT_EQ(reloads_, 1);
    // Closed: the next second reloads, and the caption looks normal again.
    host_.library_window_open = false;
    // Once the window is closed and the user has been idle past kIdleReloadSeconds, the next tick
    // reloads. Later ticks reload nothing more.
    box->OneSecondTick();
    EXPECT_EQ(reloads_, 2);
    EXPECT_FALSE(box->Db().ViewReloadPending());
    EXPECT_FALSE(box->Library().ModeCaptionMarked());
    ASSERT_FALSE(marks_.empty());
    EXPECT_FALSE(marks_.back());
    box->OneSecondTick();
    EXPECT_EQ(reloads_, 2);
    box->ShutDownProgram();
}

TEST_F(AvailabilityTest, AClickOnTheModeCaptionReloadsAPendingView) {
    auto box = Start();
    box->Library().Builder().Filter().on = true;
    host_.library_window_open = true;
    fs::rename(disk_, away_);
    PollOnce(*box);
    ASSERT_TRUE(box->Db().ViewReloadPending());
    // Stands for the click on the mode caption: it reloads at once, even with the library window
    // still open.
    box->Library().LoadPendingView();
    EXPECT_EQ(reloads_, 1);
    EXPECT_FALSE(box->Db().ViewReloadPending());
    EXPECT_FALSE(box->Library().ModeCaptionMarked());
    box->ShutDownProgram();
}

TEST_F(JukeboxTest, StopMarkersAreHandledOnceASecond) {
    auto box = Make();
    box->CreateSteps();
    ASSERT_TRUE(box->ProgramInit());
    // A "Started" marker is removed on the next tick without pressing the power button.
    Write("Started", "");
    box->OneSecondTick();
    EXPECT_FALSE(fs::exists(Home("Started")));
    EXPECT_EQ(host_.power_presses, 0);

    // A "Stop" marker is removed, a "Stopped" marker is written, and the power button is pressed
    // once, all within one tick.
    Write("Stop", "");
    box->OneSecondTick();
    EXPECT_FALSE(fs::exists(Home("Stop")));
    EXPECT_TRUE(fs::exists(Home("Stopped")));
    EXPECT_EQ(host_.power_presses, 1);
}

TEST_F(JukeboxTest, StopMarkersLeftOverAreTakenUpAtStartUp) {
    // A "Stop" left from an earlier run is removed at start-up, and a "Started" marker is written,
    // so the new run does not stop itself.
    Write("Stop", "");
    Make()->CreateSteps();
    EXPECT_FALSE(fs::exists(Home("Stop")));
    EXPECT_TRUE(fs::exists(Home("Started")));
}

TEST_F(JukeboxTest, MaintenancePanelClosesAfterFifteenQuietSeconds) {
    auto box = Make();
    box->CreateSteps();
    ASSERT_TRUE(box->ProgramInit());
    box->ToggleMaintPanel();
    EXPECT_TRUE(host_.maint_open);

    // An open log window keeps the panel open however long it stays.
    host_.maint_window_open = true;
    // Thirty ticks with the log window open leave the panel open.
    for (int i = 0; i < 30; ++i) {
        box->OneSecondTick();
    }
    EXPECT_TRUE(host_.maint_open);

    host_.maint_window_open = false;
    // The quiet count starts once the window closes: after 14 ticks the panel is still open, and
    // the 15th closes it.
    for (int i = 0; i < 14; ++i) {
        box->OneSecondTick();
    }
    EXPECT_TRUE(host_.maint_open);
    box->OneSecondTick();
    EXPECT_FALSE(host_.maint_open);
    // The tools button opens it again.
    box->ToggleMaintPanel();
    EXPECT_TRUE(host_.maint_open);
    box->ShutDownProgram();
}

// Genre numbers in tags are named from "ID3V1GenreList.txt" beside the program, loaded at
// start-up; without the file the standard list stands in and the log says so.
TEST_F(JukeboxTest, GenreNumbersAreNamedFromTheProgramsGenreList) {
    // The test needs external tools to make a tagged MP3 and skips itself when any is missing.
    if (!jk::test::RunQuiet("command -v sox && command -v lame && command -v mid3v2")) {
        GTEST_SKIP() << "sox, lame or mid3v2 missing";
    }
    const std::string mp3 = (root_ / "tone.mp3").string();
    // "(1)" stores the genre as the number 1, so the name has to come from a genre list.
    ASSERT_TRUE(jk::test::RunQuiet("sox -n -r 44100 -c 1 '" + (root_ / "tone.wav").string() +
                                   "' synth 0.5 sine 440 && lame --quiet -b 64 '" +
                                   (root_ / "tone.wav").string() + "' '" + mp3 +
                                   "' && mid3v2 -g '(1)' '" + mp3 + "'"));
    // A two-line list with CRLF line ends. Entry 1 "First; Custom Sound" is expected to read back
    // as "First Custom Sound", and the list to count two names.
    std::ofstream(root_ / "ID3V1GenreList.txt", std::ios::binary)
        << "Zeroth Sound\r\nFirst; Custom Sound\r\n";
    auto box = Make();
    box->CreateSteps();
    metadata::TMyMpegInfo info;
    ASSERT_TRUE(box->FileInfo().ReadFileInfo(mp3, info));
    EXPECT_EQ(info.genre, "First Custom Sound");
    EXPECT_EQ(box->FileInfo().Genres().Count(), 2);

    fs::remove(root_ / "ID3V1GenreList.txt");
    auto standard = Make();
    standard->CreateSteps();
    info = metadata::TMyMpegInfo();
    ASSERT_TRUE(standard->FileInfo().ReadFileInfo(mp3, info));
    // With the file gone, number 1 is named from the built-in list, and the log notes that the
    // file was not found.
    EXPECT_EQ(info.genre, *metadata::GenreList::BuiltIn().NameOf(1));
    EXPECT_NE(Read("Jukora.log").find("Genre list file not found"), std::string::npos);
}

TEST_F(JukeboxTest, InstanceMessagesWaitForTheEndOfStartUp) {
    auto box = Make();
    box->CreateSteps();
    const platform::InstanceMessage path{platform::InstanceMessage::Kind::CopyData, 3232,
                                         "/music/a.mp3"};
    // A message that arrives before ProgramInit returns 0. After start-up it returns 1, and after
    // shut-down 0 again.
    EXPECT_EQ(box->HandleInstanceMessage(path), 0);
    ASSERT_TRUE(box->ProgramInit());
    EXPECT_EQ(box->HandleInstanceMessage(path), 1);
    // An activate message raises the main window.
    EXPECT_EQ(box->HandleInstanceMessage({platform::InstanceMessage::Kind::Activate, 0, ""}), 1);
    EXPECT_EQ(host_.raises, 1);
    box->ShutDownProgram();
    EXPECT_EQ(box->HandleInstanceMessage(path), 0);
}

TEST_F(JukeboxTest, StartupScriptIsStartedInTheUserFilesFolder) {
    auto box = Make();
    box->CreateSteps();
    ASSERT_TRUE(box->ProgramInit());
    // With no Startup.bat in the user-files folder, nothing is started.
    EXPECT_TRUE(runner_.started.empty());

    Write("Startup.bat", "echo hello\n");
    auto with_script = Make();
    with_script->CreateSteps();
    ASSERT_TRUE(with_script->ProgramInit());
    ASSERT_EQ(runner_.started.size(), 1u);
    // The script is run by /bin/sh, by its full path, with the user-files folder as its working
    // folder.
    EXPECT_EQ(runner_.started[0],
              "/bin/sh " + Home("Startup.bat") + " in " + info_.folders.user_files_folder);
}

TEST_F(JukeboxTest, UnhandledExceptionsAreCountedDownOnceASecond) {
    auto box = Make();
    box->CreateSteps();
    ASSERT_TRUE(box->ProgramInit());
    int terminated = 0;
    // The terminate action is swapped for a counter so that a wrong count cannot end the test
    // process.
    box->Errors().SetTerminate([&terminated] { ++terminated; });
    // Ten exceptions, one in each second, must not add up to a forced end.
    for (int i = 0; i < 10; ++i) {
        box->Errors().AppException("LibTree", "std::runtime_error", "boom");
        box->OneSecondTick();
    }
    EXPECT_EQ(terminated, 0);
    // The red message went to the temporary message panel.
    EXPECT_EQ(ui_.panel_text, "Error recorded - check Event Log");
}

TEST_F(JukeboxTest, HelpOnTheFirstStartAdviceSaysWhereHelpIs) {
    auto box = Make();
    box->CreateSteps();
    // The queued Help answer goes to the first dialog, the empty-database advice. The second
    // dialog then says where README.md is, with an OK button only.
    ui_.QueueAnswer(core::mrHelp); // the empty-database advice
    ASSERT_TRUE(box->ProgramInit());
    ASSERT_EQ(ui_.dialogs.size(), 2u);
    EXPECT_EQ(ui_.dialogs[0].message.rfind("Before Jukora can play any music files", 0), 0u);
    const std::string readme = info_.folders.exe_folder + "README.md";
    EXPECT_EQ(ui_.dialogs[1].message, jukebox::Jukebox::HelpLocationMessage(readme));
    EXPECT_NE(ui_.dialogs[1].message.find("\n" + readme + "\n"), std::string::npos);
    EXPECT_EQ(ui_.dialogs[1].buttons, unsigned(core::mbOK));
    // Help is not OK: the search window stays shut.
    EXPECT_EQ(box->SearchRequestedAtStart(), jukebox::SearchRequest::None);
    box->ShutDownProgram();
}

} // namespace
