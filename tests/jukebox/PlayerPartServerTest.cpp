// The player part over a sound server of the test's own that goes away and comes back: the
// program keeps running, and the volume controls reach the server again by themselves.
#include "jukebox/Jukebox.h"

#include "../core/ScriptedUserInterface.h"
#include "../platform/SoundServerSupport.h"
#include "NullWindowHost.h"
#include "core/EventLog.h"
#include "platform/LinuxVolumeTable.h"
#include "platform/MixerLines.h"
#include "platform/ProcessRunner.h"
#include "support/FakeClock.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace jk {
namespace {

// Runs the program's timer duties for `seconds` (ten ticks a second), returning the longest a
// single duty took, in ms.
double RunDuties(jukebox::Jukebox& box, int seconds) {
    double longest = 0;
    for (int second = 0; second < seconds; ++second) {
        for (int tick = 0; tick < 10; ++tick) {
            const auto start = std::chrono::steady_clock::now();
            box.HiTick();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(
                                            std::chrono::steady_clock::now() - start)
                                            .count());
        }
        const auto start = std::chrono::steady_clock::now();
        box.OneSecondTick();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(
                                        std::chrono::steady_clock::now() - start)
                                        .count());
    }
    return longest;
}

TEST(PlayerPartServerTest, TheVolumeControlsComeBackWithARestartedSoundServer) {
    JK_REQUIRE_SOUND_SERVER(); // the program that runs the shared server runs this one too
    test::PrivateSoundServer server;
    ASSERT_TRUE(server.Ready());
    test::TempFolder home;
    const std::string saved_server = test::TestSoundServer();
    setenv("PULSE_SERVER", server.Address().c_str(), 1);
    unsetenv(jukebox::PlayerPart::kOutputVariable);
    core::EventLog::Instance().SetFileName(home / "Jukora.log");
    core::EventLog::Instance().SetEnabled(true);

    jukebox::StartupInfo info;
    info.folders.user_files_folder = home.Path().string() + "/";
    info.folders.exe_folder = info.folders.user_files_folder;
    info.version = core::ParseVersion("1.0.0.1");
    core::ScriptedUserInterface ui;
    jukebox::NullHost host;
    platform::PosixProcessRunner runner;
    platform::LinuxVolumeTable volumes;
    {
        jukebox::Jukebox box(info, ui, host, runner, volumes, test::RealClock());
        box.CreateSteps();
        ASSERT_TRUE(box.ProgramInit());
        playback::VolumeControl& volume = *box.Player().Volume();
        ASSERT_EQ(volume.MyGetVolume(1) > 0, true);

        server.Kill();
        // Nothing hangs while the server is away, and the program keeps its duties.
        EXPECT_LT(RunDuties(box, 6), 1000.0);
        ASSERT_TRUE(server.Restart());
        // A few seconds later the master line is reached again: a level set now reaches the
        // restarted server's sink.
        RunDuties(box, 6);
        EXPECT_NE(test::ReadFile(home / "Jukora.log")
                      .find("Sound server back: the volume controls are reached again"),
                  std::string::npos);
        volume.MySetVolume(1, 20000);
        EXPECT_TRUE(test::WaitFor([&] {
            return test::CommandOutput("pactl -s " + server.Address() +
                                       " get-sink-volume jk_private")
                       .find("20000") != std::string::npos;
        }));
        box.ShutDownProgram();
    }
    core::EventLog::Instance().SetFileName("");
    setenv("PULSE_SERVER", saved_server.c_str(), 1);
    setenv(jukebox::PlayerPart::kOutputVariable, "null", 1);
}

} // namespace
} // namespace jk
