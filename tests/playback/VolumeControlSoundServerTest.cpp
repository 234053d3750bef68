// The volume control driving a real sound server's lines: scripts/test starts a private server;
// without it this test skips.

#include "playback/VolumeControl.h"

#include "platform/MixerLines.h"
#include "platform/PulseAudioOutput.h"
#include "platform/SoundServerSupport.h"
#include "playback/SoundCardSelector.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <regex>

namespace jk::playback {
namespace {

using platform::MixerLevels;
using platform::MixerLine;

TEST(VolumeControlSoundServer, LevelsSetThroughTheControlReachTheSinkAndTheStream) {
    JK_REQUIRE_SOUND_SERVER();
    test::ScratchSink sink;
    ASSERT_TRUE(sink.Loaded());
    const int device = sink.DeviceIndex();
    platform::PulseAudioOutput output(test::TestSoundServer());
    output.SetDevice(device);
    ASSERT_TRUE(output.Start()) << output.LastError();
    platform::MixerLines mixer(&output, test::TestSoundServer());
    std::string error;
    ASSERT_TRUE(mixer.Open(device, error)) << error;
    ASSERT_TRUE(mixer.Set(MixerLine::Master, {40000, 20000}));
    ASSERT_TRUE(mixer.Set(MixerLine::Wave, {30000, 30000}));

    core::Settings settings;
    settings.volume.vol_control = 1; // the master line is the player's
    test::FakeClock clock;
    MixerVolumeLines lines(mixer);
    VolumeControl control(lines, settings, clock);
    int slider = -1;
    control.SetDisplayCallback([&](VolumeDisplay display, int level) {
        if (display == VolumeDisplay::PlayerSlider) {
            slider = level;
        }
    });

    // The master line keeps its balance; a fresh reader finds the levels on the server.
    control.MasterVolumeSldrChange(30000);
    EXPECT_TRUE(test::WaitFor([&] {
        platform::MixerLines reader(nullptr, test::TestSoundServer());
        MixerLevels levels;
        std::string reader_error;
        return reader.Open(device, reader_error) && reader.Get(MixerLine::Master, levels) &&
               levels == MixerLevels{30000, 15000};
    }));
    // The right button drags the opposite control: the stream's own volume.
    control.MasterVolumeSldrMouseDown(MouseButton::Right, false);
    EXPECT_EQ(slider, 30000);
    control.MasterVolumeSldrMouseMove(20000);
    control.MasterVolumeSldrMouseUp();
    EXPECT_TRUE(test::WaitFor([&] {
        return jk::test::SinkInputVolume(output.StreamIndex()) == MixerLevels{20000, 20000};
    }));
    EXPECT_EQ(slider, 30000);

    // Another program turns the device down: after the second is over, the slider follows.
    control.OneSecondTick();
    ASSERT_TRUE(test::RunQuiet("pactl set-sink-volume " + sink.Name() + " 16384 16384"));
    EXPECT_TRUE(test::WaitFor([&] {
        lines.DeliverChanges();
        return slider == 16384;
    }));
    EXPECT_EQ(control.RememberedSource(), VolumeSource::Outside);
    ASSERT_TRUE(output.Close());
}

TEST(VolumeControlSoundServer, TheNamedSinkIsChosenWithItsOwnMixer) {
    JK_REQUIRE_SOUND_SERVER();
    test::ScratchSink sink;
    ASSERT_TRUE(sink.Loaded());
    platform::AudioDevices devices;
    std::string error;
    ASSERT_TRUE(devices.Refresh(error, test::TestSoundServer())) << error;
    const int device = devices.FindSink(sink.Name());
    ASSERT_GE(device, 0);
    std::vector<std::string> log;
    const SoundCardSelector selector(
        [](int index) {
            std::string format_error;
            // A loaded machine (the whole suite in parallel, sanitizers) can take longer than
            // the program's two seconds to open a stream; that is not what is tested here.
            return platform::AudioDevices::TestFormat(index, format_error, test::TestSoundServer(),
                                                      10000);
        },
        [&log](const std::string& line) { log.push_back(line); });
    const SoundCardChoice choice = selector.SelectSoundCard(devices, devices.Name(device), -2);
    ASSERT_TRUE(choice.found);
    EXPECT_EQ(choice.device, device);
    EXPECT_EQ(log.back(), "Current WaveOut device = " + std::to_string(device) + ": \"" +
                              devices.Name(device) + "\"");
    const MixerChoice mixer = selector.SelectMixer(devices, choice.name);
    EXPECT_TRUE(mixer.resolved);
    EXPECT_EQ(mixer.mixer, device);
}

} // namespace
} // namespace jk::playback
