/*
 * Tests of sound card and mixer selection over a made-up list of three devices, with the format
 * test and the log replaced by the fixture's lambdas. They cover choosing a card by name, falling
 * back to the next card or to the default device, the list offered for pre-listening, the mixer
 * lookup and the logged line search. The last test covers the free functions that turn a priority
 * level and a buffer position into output settings and apply a choice to an output.
 */
#include "playback/SoundCardSelector.h"

#include "platform/NullOutput.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace jk::playback {
namespace {

using platform::AudioDevices;
using platform::OutputPriority;
using Lines = std::vector<std::string>;

AudioDevices ThreeCards() {
    return AudioDevices({{"Built-in Audio", "alsa_output.pci", true},
                         {"USB Headset", "alsa_output.usb", false},
                         {"HDMI Output", "alsa_output.hdmi", false}});
}

class SoundCardSelectorTest : public ::testing::Test {
protected:
    // The format test counts its calls per device. A device passes its first test only if it is in
    // `good`, and any later test only if it is also in `opens`. So `good` decides which devices
    // are listed, and `opens` decides which ones can be opened afterwards.
    SoundCardSelector Selector() {
        return SoundCardSelector(
            [this](int index) {
                ++tests[index];
                return good.count(index) > 0 && (tests[index] == 1 || opens.count(index) > 0);
            },
            [this](const std::string& line) { log.push_back(line); });
    }

    std::set<int> good{0, 1, 2};  // devices that pass the format test when listed
    std::set<int> opens{0, 1, 2}; // devices that pass it again when opened
    // Calls of the format test so far, by device index.
    std::map<int, int> tests;
    Lines log;
};

TEST_F(SoundCardSelectorTest, TheNamedCardIsChosenAndEveryUsableOneListed) {
    // Device 1 fails the listing test, so only 0 and 2 appear in `listed` and in the pre-listen
    // names.
    good = {0, 2};
    const SoundCardChoice choice = Selector().SelectSoundCard(ThreeCards(), "HDMI Output", 0);
    EXPECT_TRUE(choice.found);
    EXPECT_EQ(choice.device, 2);
    EXPECT_EQ(choice.name, "HDMI Output");
    EXPECT_EQ(choice.listed, (std::vector<int>{0, 2}));
    EXPECT_EQ(choice.pre_listen_names, (Lines{"Built-in Audio", "HDMI Output"}));
    EXPECT_TRUE(choice.pre_listen_possible);
    EXPECT_EQ(choice.pre_listen_device, 0);
    // The log starts with an empty line, then lists only the devices that passed.
    EXPECT_EQ(log, (Lines{"", "WaveOut devices = 3", "WaveOut device 0 = \"Built-in Audio\"",
                          "WaveOut device 2 = \"HDMI Output\"",
                          "Current WaveOut device = 2: \"HDMI Output\""}));
}

TEST_F(SoundCardSelectorTest, AnUnknownNameTakesTheFirstAndAFailedOpenTheNext) {
    // Device 0 is listed but fails when opened. The unknown name "None" makes device 0 the first
    // choice, so the selector moves on to device 1.
    opens = {1, 2};
    const SoundCardChoice choice = Selector().SelectSoundCard(ThreeCards(), "None", 1);
    EXPECT_EQ(choice.device, 1);
    EXPECT_EQ(choice.name, "USB Headset");
    EXPECT_EQ(choice.pre_listen_device, kNoPreListenId) << "the player's own device";
}

TEST_F(SoundCardSelectorTest, WhenNoneOpensTheDefaultDeviceIsUsed) {
    // The named card and both later ones fail, and the earlier card 0 is not taken as the choice.
    // The result is the default device, which the log shows as -1 with the first card's name.
    opens = {0}; // the named card and those after it fail to open
    const SoundCardChoice choice = Selector().SelectSoundCard(ThreeCards(), "USB Headset", -2);
    EXPECT_TRUE(choice.found);
    EXPECT_EQ(choice.device, platform::AudioOutput::kWaveMapper);
    EXPECT_EQ(choice.name, "Built-in Audio");
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2],
              "Could not locate a valid WaveOut device. Selecting -1: \"Built-in Audio\"");
    EXPECT_EQ(log.back(), "Current WaveOut device = -1: \"Built-in Audio\"");
}

TEST_F(SoundCardSelectorTest, OneCardLeavesNoPreListenAndNoneIsNoSoundCard) {
    // With one usable card the choice is still found, but the pre-listen list holds only "None".
    good = {1};
    SoundCardChoice choice = Selector().SelectSoundCard(ThreeCards(), "USB Headset", 0);
    EXPECT_TRUE(choice.found);
    EXPECT_EQ(choice.pre_listen_names, (Lines{"None"}));
    EXPECT_FALSE(choice.pre_listen_possible);
    EXPECT_EQ(choice.pre_listen_device, kNoPreListenId);

    // With no usable card, or no devices at all, the log stops after the device count.
    good.clear();
    log.clear();
    choice = Selector().SelectSoundCard(ThreeCards(), "USB Headset", 0);
    EXPECT_FALSE(choice.found);
    EXPECT_EQ(log, (Lines{"", "WaveOut devices = 3", "No valid sound card found"}));

    log.clear();
    choice = Selector().SelectSoundCard(AudioDevices(), "", 0);
    EXPECT_FALSE(choice.found);
    EXPECT_EQ(log, (Lines{"", "WaveOut devices = 0", "No valid sound card found"}));
}

TEST_F(SoundCardSelectorTest, TheMixerIsFoundByNameIgnoringCaseAndBlanks) {
    // Every mixer is logged before the match, and the match ignores case and the surrounding
    // spaces.
    const MixerChoice choice = Selector().SelectMixer(ThreeCards(), "  usb HEADSET ");
    EXPECT_EQ(choice.mixer, 1);
    EXPECT_TRUE(choice.resolved);
    EXPECT_EQ(log, (Lines{"Mixers = 3", "Mixer 0 = \"Built-in Audio\"", "Mixer 1 = \"USB Headset\"",
                          "Mixer 2 = \"HDMI Output\"", "Mixer selected = 1: \"USB Headset\""}));
    log.clear();
    // A name that matches nothing falls back to mixer 0, with `resolved` false.
    const MixerChoice first = Selector().SelectMixer(ThreeCards(), "Elsewhere");
    EXPECT_EQ(first.mixer, 0);
    EXPECT_FALSE(first.resolved);
    EXPECT_EQ(log.back(), "Mixer name not resolved. Using 0: \"Built-in Audio\"");
}

TEST_F(SoundCardSelectorTest, TheLineSearchIsLogged) {
    // With both flags true, each destination and connection found is logged as well; with both
    // false, only the four headline lines appear.
    Selector().LogLines("USB Headset", true, true);
    EXPECT_EQ(log, (Lines{"Locating Master Volume control", "Mixer dest. 0 = USB Headset (4)",
                          "Master Volume destination = 0", "Locating WaveOut control",
                          "Mixer conn. 0 = Wave (4104)", "WaveOut connection = 0"}));
    log.clear();
    Selector().LogLines("USB Headset", false, false);
    EXPECT_EQ(log, (Lines{"Locating Master Volume control", "Master Volume destination = 0",
                          "Locating WaveOut control", "WaveOut connection = 0"}));
}

// Priority levels 1 to 4 map in order, and levels 0 and 5 outside that range give Highest. Buffer
// positions 1 to 7 map to the table, 0 gives the smallest size and 9 the largest.
TEST(SoundCardSettings, PriorityLevelsAndBufferSizes) {
    const std::pair<int, OutputPriority> priorities[] = {
        {1, OutputPriority::TimeCritical}, {2, OutputPriority::Highest},
        {3, OutputPriority::AboveNormal},  {4, OutputPriority::Normal},
        {0, OutputPriority::Highest},      {5, OutputPriority::Highest},
    };
    for (const auto& [level, priority] : priorities) {
        EXPECT_EQ(OutputPriorityOf(level), priority) << level;
    }
    platform::NullOutput output(platform::NullOutput::Pace::Manual);
    // Level 4 applied to a real output gives Normal, as in the table.
    SetWOPriority(4, output);
    EXPECT_EQ(output.Priority(), OutputPriority::Normal);

    const std::pair<int, int> sizes[] = {{1, 2048},  {2, 4096},  {3, 8192}, {4, 12288}, {5, 16384},
                                         {6, 24576}, {7, 32768}, {0, 2048}, {9, 32768}};
    for (const auto& [position, bytes] : sizes) {
        EXPECT_EQ(BufferBytesForUpDown(position), bytes) << position;
    }

    // Only the device is set; ApplySoundCard copies it and the buffer size onto the output.
    SoundCardChoice choice;
    choice.device = 2;
    ApplySoundCard(choice, 8192, output);
    EXPECT_EQ(output.Device(), 2);
    EXPECT_EQ(output.BufferSize(), 8192);
}

} // namespace
} // namespace jk::playback
