/*
 * Checks MixerLines against a live sound server: the device's master level, plus a wave level for
 * the stream when a PulseAudioOutput is given. Each test opens lines on a sink and sets or reads
 * levels. It then confirms them on its own by parsing pactl listings through RawVolume and
 * SinkInputVolume. ChangeCounter records the change callback per line, so the tests can see that
 * only changes made by other programs are reported. The later tests kill and restart a private
 * server to check Connected, Reopen, and how the wave level outlives both the stream and the
 * server.
 */
#include "platform/MixerLines.h"
#include "platform/PulseAudioOutput.h"

#include "SoundServerSupport.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using jk::platform::MixerLevels;
using jk::platform::MixerLine;
using jk::platform::MixerLines;
using jk::platform::PulseAudioOutput;
using jk::test::CommandOutput;
using jk::test::WaitFor;

// The server's raw left and right volume in the "Volume:" line of a pactl listing (stereo).
MixerLevels RawVolume(const std::string& listing) {
    // The captures are the raw numbers before each slash; the percent and dB figures that pactl
    // prints after them are skipped. Only the first Volume line in the text is read, which is why
    // callers pass text that starts at the entry they want.
    static const std::regex kVolume(R"(Volume: front-left: (\d+) /.*front-right: (\d+) /)");
    std::smatch match;
    if (!std::regex_search(listing, match, kVolume)) {
        // No match gives {-1, -1}, which no real level equals, so a comparison inside WaitFor just
        // keeps failing.
        return {-1, -1};
    }
    return {std::stoi(match[1]), std::stoi(match[2])};
}

// The raw volume of sink input `index` as pactl lists it.
MixerLevels SinkInputVolume(std::uint32_t index) {
    const std::string listing = CommandOutput("pactl list sink-inputs");
    // The trailing newline pins the number, so a search for input 1 cannot stop at the header of
    // input 12.
    const std::size_t at = listing.find("Sink Input #" + std::to_string(index) + "\n");
    if (at == std::string::npos) {
        return {-1, -1};
    }
    // From the header on, the first Volume line is this input's, and RawVolume reads only the
    // first match.
    return RawVolume(listing.substr(at));
}

// Counts the change reports of a MixerLines, per line.
struct ChangeCounter {
    // Atomic because the tests poll these counts with WaitFor while reports arrive from the lines.
    std::atomic<int> master{0};
    std::atomic<int> wave{0};
    MixerLines::ChangeCallback Callback() {
        // Any line other than Master is counted as wave.
        return [this](MixerLine line) { (line == MixerLine::Master ? master : wave).fetch_add(1); };
    }
};

TEST(MixerLines, MasterLevelsReachTheServerAndOtherProgramsChangesAreReported) {
    JK_REQUIRE_SOUND_SERVER();
    jk::test::ScratchSink sink;
    ASSERT_TRUE(sink.Loaded());
    const int device = sink.DeviceIndex();
    // No output is given, so only the device's master line exists, as the next two checks show.
    MixerLines lines(nullptr, jk::test::TestSoundServer());
    std::string error;
    ASSERT_TRUE(lines.Open(device, error)) << error;
    EXPECT_TRUE(lines.HasLine(MixerLine::Master));
    EXPECT_FALSE(lines.HasLine(MixerLine::Wave));
    EXPECT_EQ(lines.DeviceName(), "Null Output (" + sink.Name() + ")");
    MixerLevels levels;
    ASSERT_TRUE(lines.Get(MixerLine::Master, levels));
    // A freshly loaded sink starts at full level, 65535 per channel on the line's scale.
    EXPECT_EQ(levels, (MixerLevels{65535, 65535}));
    ChangeCounter changes;
    lines.SetChangeCallback(changes.Callback());

    // Left and right as given: the caller keeps the balance.
    ASSERT_TRUE(lines.Set(MixerLine::Master, {40000, 20000}));
    ASSERT_TRUE(lines.Get(MixerLine::Master, levels));
    EXPECT_EQ(levels, (MixerLevels{40000, 20000}));
    EXPECT_TRUE(WaitFor([&] {
        // The server's scale has 65536 steps to the line's 65535, so 40000 × 65536 / 65535 ≈
        // 40000.6 is listed as 40001, while 20000 ≈ 20000.3 stays 20000.
        return RawVolume(CommandOutput("pactl get-sink-volume " + sink.Name())) ==
               (MixerLevels{40001, 20000});
    }));
    // A second reader finds the levels on the server, unchanged by the trip.
    MixerLines reader(nullptr, jk::test::TestSoundServer());
    ASSERT_TRUE(reader.Open(device, error)) << error;
    ASSERT_TRUE(reader.Get(MixerLine::Master, levels));
    // On the way back 40001 × 65535 / 65536 ≈ 40000.4 reads as 40000, so a second reader sees the
    // level exactly as it was set.
    EXPECT_EQ(levels, (MixerLevels{40000, 20000}));

    // Another program turns the device down: the change is reported, and only that one.
    ASSERT_TRUE(jk::test::RunQuiet("pactl set-sink-volume " + sink.Name() + " 32768 16384"));
    EXPECT_TRUE(WaitFor([&changes] { return changes.master.load() > 0; }));
    ASSERT_TRUE(lines.Get(MixerLine::Master, levels));
    // The server's 32768 maps to 32768 × 65535 / 65536 = 32767.5 and reads as 32768.
    EXPECT_EQ(levels, (MixerLevels{32768, 16384}));
    // Exactly one report: the Set made through these lines came after the callback was installed
    // but raised none.
    EXPECT_EQ(changes.master.load(), 1);
    EXPECT_EQ(changes.wave.load(), 0);
}

TEST(MixerLines, WaveLineIsTheStreamsVolumeAndOutlivesTheStream) {
    JK_REQUIRE_SOUND_SERVER();
    jk::test::ScratchSink sink;
    ASSERT_TRUE(sink.Loaded());
    const int device = sink.DeviceIndex();
    PulseAudioOutput output(jk::test::TestSoundServer());
    output.SetDevice(device);
    ASSERT_TRUE(output.Start()) << output.LastError();
    // Given the output, the lines gain a wave line that stands for that output's stream.
    MixerLines lines(&output, jk::test::TestSoundServer());
    std::string error;
    ASSERT_TRUE(lines.Open(device, error)) << error;
    ASSERT_TRUE(lines.HasLine(MixerLine::Wave));
    ChangeCounter changes;
    lines.SetChangeCallback(changes.Callback());

    ASSERT_TRUE(lines.Set(MixerLine::Wave, {20000, 10000}));
    EXPECT_TRUE(WaitFor([&] {
        // These levels survive the scaling unchanged, since 20000 × 65536 / 65535 ≈ 20000.3 and
        // 10000 ≈ 10000.2.
        return SinkInputVolume(output.StreamIndex()) == (MixerLevels{20000, 10000});
    }));
    // The device's own level is another line.
    MixerLevels levels;
    ASSERT_TRUE(lines.Get(MixerLine::Master, levels));
    // Setting the wave line left the sink's own level at full.
    EXPECT_EQ(levels, (MixerLevels{65535, 65535}));

    ASSERT_TRUE(jk::test::RunQuiet("pactl set-sink-input-volume " +
                                   std::to_string(output.StreamIndex()) + " 32768 16384"));
    EXPECT_TRUE(WaitFor([&changes] { return changes.wave.load() > 0; }));
    ASSERT_TRUE(lines.Get(MixerLine::Wave, levels));
    EXPECT_EQ(levels, (MixerLevels{32768, 16384}));

    // The stream opened next starts at the level the line had (level 32768 is the server's
    // 32769: the line's 65535 steps stretched over the server's 65536).
    ASSERT_TRUE(output.Close());
    // With the stream closed, the wave level is still held and can be read.
    ASSERT_TRUE(lines.Get(MixerLine::Wave, levels));
    EXPECT_EQ(levels, (MixerLevels{32768, 16384}));
    ASSERT_TRUE(output.Start()) << output.LastError();
    // The new stream gets 32768 × 65536 / 65535 ≈ 32768.5, which the server lists as 32769.
    EXPECT_EQ(SinkInputVolume(output.StreamIndex()), (MixerLevels{32769, 16384}));
    // Only the pactl change counted; neither the Set nor the new stream's start produced a report.
    EXPECT_EQ(changes.wave.load(), 1);
    EXPECT_EQ(changes.master.load(), 0);
}

TEST(MixerLines, LinesOfAServerThatWentAwayAreNotConnectedAndReopenOnceItIsBack) {
    JK_REQUIRE_SOUND_SERVER();
    jk::test::PrivateSoundServer server;
    ASSERT_TRUE(server.Ready()) << "could not start a private sound server";
    PulseAudioOutput output(server.Address());
    ASSERT_TRUE(output.Start()) << output.LastError();
    MixerLines lines(&output, server.Address());
    // Nothing is connected before Open, even though the output is already playing.
    EXPECT_FALSE(lines.Connected());
    std::string error;
    ASSERT_TRUE(lines.Open(-1, error)) << error;
    EXPECT_TRUE(lines.Connected());
    ChangeCounter changes;
    lines.SetChangeCallback(changes.Callback());

    server.Kill();
    // The loss of the server is noticed without any call from the test; WaitFor polls until
    // Connected turns false.
    ASSERT_TRUE(WaitFor([&lines] { return !lines.Connected(); }));
    EXPECT_FALSE(lines.HasLine(MixerLine::Master));
    // With the server gone there is no master line, so setting it fails.
    EXPECT_FALSE(lines.Set(MixerLine::Master, {100, 100}));
    // The wave level waits in the output for the next stream.
    EXPECT_TRUE(lines.Set(MixerLine::Wave, {30000, 30000}));
    // While the server is away, opening fails at once with the reason.
    EXPECT_FALSE(lines.Reopen(error));
    // The failure comes back at once, with the connection error in the text.
    EXPECT_NE(error.find("Cannot connect"), std::string::npos) << error;
    EXPECT_FALSE(lines.Connected());

    ASSERT_TRUE(server.Restart()) << "the private sound server did not come back";
    ASSERT_TRUE(lines.Reopen(error)) << error;
    EXPECT_TRUE(lines.Connected());
    EXPECT_EQ(lines.DeviceName(), "Null Output");
    ASSERT_TRUE(lines.Set(MixerLine::Master, {40000, 20000}));
    const std::string pactl = "pactl -s " + server.Address() + " ";
    EXPECT_TRUE(WaitFor([&] {
        // pactl -s aims at the private server rather than the shared test server.
        return RawVolume(CommandOutput(pactl + "get-sink-volume jk_private")) ==
               (MixerLevels{40001, 20000});
    }));
    // Other programs' changes are reported again, the stream's too once it is back.
    ASSERT_TRUE(jk::test::RunQuiet(pactl + "set-sink-volume jk_private 32768 16384"));
    EXPECT_TRUE(WaitFor([&changes] { return changes.master.load() > 0; }));
    MixerLevels levels;
    ASSERT_TRUE(lines.Get(MixerLine::Master, levels));
    EXPECT_EQ(levels, (MixerLevels{32768, 16384}));
    // The output stopped when the server went away, so it is started again to give the wave line a
    // stream.
    ASSERT_TRUE(output.Start()) << output.LastError();
    ASSERT_TRUE(jk::test::RunQuiet(pactl + "set-sink-input-volume " +
                                   std::to_string(output.StreamIndex()) + " 16384 16384"));
    EXPECT_TRUE(WaitFor([&changes] { return changes.wave.load() > 0; }));
    ASSERT_TRUE(lines.Get(MixerLine::Wave, levels));
    EXPECT_EQ(levels, (MixerLevels{16384, 16384}));
    EXPECT_TRUE(output.Close());
}

TEST(MixerLines, ReopenFindsTheSameDeviceOnAServerThatNumbersItsDevicesOtherwise) {
    JK_REQUIRE_SOUND_SERVER();
    jk::test::PrivateSoundServer server({"jk_first", "jk_second"});
    ASSERT_TRUE(server.Ready()) << "could not start a private sound server";
    MixerLines lines(nullptr, server.Address());
    std::string error;
    // Number 1 is the second of the two sinks the server was started with.
    ASSERT_TRUE(lines.Open(1, error)) << error;
    EXPECT_EQ(lines.DeviceName(), "Null Output (jk_second)");

    server.Kill();
    ASSERT_TRUE(WaitFor([&lines] { return !lines.Connected(); }));
    ASSERT_TRUE(server.Restart({"jk_second", "jk_first"}));
    // Reopen follows the device it had, not its number: after the restart jk_second is listed
    // first, yet it is found again.
    ASSERT_TRUE(lines.Reopen(error)) << error;
    EXPECT_EQ(lines.DeviceName(), "Null Output (jk_second)");
    // Open takes the number as given.
    ASSERT_TRUE(lines.Open(1, error)) << error;
    // The same number 1 now names jk_first, the first sink after the restart.
    EXPECT_EQ(lines.DeviceName(), "Null Output (jk_first)");
}

TEST(MixerLines, ADeviceThatIsNotThereHasNoMasterLine) {
    JK_REQUIRE_SOUND_SERVER();
    MixerLines lines(nullptr, jk::test::TestSoundServer());
    std::string error;
    EXPECT_FALSE(lines.Open(999, error));
    // The error names the missing device number.
    EXPECT_NE(error.find("no output device number 999"), std::string::npos) << error;
    EXPECT_FALSE(lines.HasLine(MixerLine::Master));
    MixerLevels levels{1, 2};
    EXPECT_FALSE(lines.Get(MixerLine::Master, levels));
    // A failed Get leaves the caller's levels as they were.
    EXPECT_EQ(levels, (MixerLevels{1, 2}));
    EXPECT_FALSE(lines.Set(MixerLine::Master, {100, 100}));
    // Without an output there is no wave line either, so both sets fail.
    EXPECT_FALSE(lines.Set(MixerLine::Wave, {100, 100}));
}

TEST(MixerLines, WithoutAServerOnlyTheWaveLineRemains) {
    PulseAudioOutput output("unix:/nonexistent/jk/native");
    MixerLines lines(&output, "unix:/nonexistent/jk/native");
    std::string error;
    EXPECT_FALSE(lines.Open(-1, error));
    EXPECT_NE(error.find("Cannot connect"), std::string::npos) << error;
    EXPECT_FALSE(lines.HasLine(MixerLine::Master));
    // The wave level is kept for the stream to come, clamped to the line's range.
    ASSERT_TRUE(lines.Set(MixerLine::Wave, {70000, -5}));
    MixerLevels levels;
    ASSERT_TRUE(lines.Get(MixerLine::Wave, levels));
    EXPECT_EQ(levels, (MixerLevels{65535, 0}));
}

} // namespace
