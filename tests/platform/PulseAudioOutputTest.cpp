/*
 * Runs AudioDevices and PulseAudioOutput against a sound server: it lists sinks, opens devices by
 * number, steps through the operations by code and keeps position with the server's clock. For a
 * known level, the tone test records the sink's monitor with parec and measures loudness and pitch
 * from the raw file through LeftChannel. Private servers are killed, restarted with their sinks in
 * another order, or frozen. These runs check that a lost or hanging server is reported once
 * through the error callback and LastError. They also check that Start reconnects by itself.
 */
#include "platform/PulseAudioOutput.h"

#include "OutputTestSupport.h"
#include "SoundServerSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace jk::platform {
namespace {

using namespace jk::test; // the sound-server and output test helpers
using namespace std::chrono_literals;

// Reads raw 16-bit stereo from `path` and returns its left channel.
std::vector<std::int16_t> LeftChannel(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    std::vector<std::int16_t> left;
    // Each frame is four bytes, the left sample and then the right, each little-endian; the bound
    // i + 4 <= size drops a trailing partial frame.
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        const auto low = static_cast<unsigned char>(bytes[i]);
        const auto high = static_cast<unsigned char>(bytes[i + 1]);
        // For example, bytes 0x34 then 0x12 give 0x1234, and the cast keeps the sign, so 0xFF 0xFF
        // gives -1.
        left.push_back(static_cast<std::int16_t>(low | (high << 8)));
    }
    return left;
}

TEST(AudioDevices, ListsTheSinksWithUniqueNamesAndTheDefault) {
    JK_REQUIRE_SOUND_SERVER();
    AudioDevices devices;
    std::string error;
    ASSERT_TRUE(devices.Refresh(error, jk::test::TestSoundServer())) << error;
    const int a = devices.FindSink("jk_null_a");
    const int b = devices.FindSink("jk_null_b");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // Both null sinks describe themselves alike; the list still tells them apart.
    EXPECT_EQ(devices.Name(a), "Null Output (jk_null_a)");
    EXPECT_EQ(devices.Name(b), "Null Output (jk_null_b)");
    // Find looks a device up by its displayed name and returns the same index.
    EXPECT_EQ(devices.Find(devices.Name(b)), b);
    ASSERT_GE(devices.DefaultIndex(), 0);
    EXPECT_TRUE(devices.At(devices.DefaultIndex()).is_default);
    // A number one past the list gives an empty name rather than a failure.
    EXPECT_EQ(devices.Name(devices.Count()), "");
}

TEST(AudioDevices, FormatTestOpensTheDeviceAndRefusesAMissingOne) {
    JK_REQUIRE_SOUND_SERVER();
    AudioDevices devices;
    std::string error;
    ASSERT_TRUE(devices.Refresh(error, jk::test::TestSoundServer())) << error;
    EXPECT_TRUE(
        AudioDevices::TestFormat(devices.FindSink("jk_null_b"), error, jk::test::TestSoundServer()))
        << error;
    EXPECT_TRUE(
        AudioDevices::TestFormat(AudioOutput::kWaveMapper, error, jk::test::TestSoundServer()))
        << error;
    // Count() is one past the last device, so it names none.
    EXPECT_FALSE(AudioDevices::TestFormat(devices.Count(), error, jk::test::TestSoundServer()));
    EXPECT_NE(error.find("no output device number"), std::string::npos) << error;
}

TEST(AudioDevices, AServerThatIsNotThereGivesAnEmptyListAndAReason) {
    AudioDevices devices;
    std::string error;
    EXPECT_FALSE(devices.Refresh(error, "unix:/nonexistent/jk/native"));
    // When the refresh fails, the list stays empty and no default is set.
    EXPECT_EQ(devices.Count(), 0);
    EXPECT_EQ(devices.DefaultIndex(), -1);
    EXPECT_NE(error.find("unix:/nonexistent/jk/native"), std::string::npos) << error;
}

TEST(PulseAudioOutput, StartFailsWithAClearMessageWithoutAServer) {
    PulseAudioOutput output("unix:/nonexistent/jk/native");
    bool called = false;
    output.SetErrorCallback([&called](const std::string&) { called = true; });
    // The error callback is not used for this failure; the reason is left in LastError.
    EXPECT_FALSE(output.Start());
    EXPECT_FALSE(output.IsOpen());
    EXPECT_FALSE(output.IsPlaying());
    EXPECT_NE(output.LastError().find("Cannot connect to unix:/nonexistent/jk/native"),
              std::string::npos)
        << output.LastError();
    // A failed operation answers through its result, not through the callback.
    EXPECT_FALSE(called);
    // Operations on the closed device do nothing and succeed.
    EXPECT_TRUE(output.Pause());
    EXPECT_TRUE(output.Discard());
    EXPECT_TRUE(output.Stop());
    EXPECT_TRUE(output.Close());
}

TEST(PulseAudioOutput, StartFailsForADeviceNumberThatDoesNotExist) {
    JK_REQUIRE_SOUND_SERVER();
    PulseAudioOutput output(jk::test::TestSoundServer());
    // 999 names no sink, so Start fails when opening and the message names the number.
    output.SetDevice(999);
    EXPECT_FALSE(output.Start());
    EXPECT_NE(output.LastError().find("no output device number 999"), std::string::npos)
        << output.LastError();
}

// The operations by their codes, each followed by the state the device must be in.
TEST(PulseAudioOutput, OperationsByCodeLeadToTheirStates) {
    JK_REQUIRE_SOUND_SERVER();
    AudioDevices devices;
    std::string error;
    ASSERT_TRUE(devices.Refresh(error, jk::test::TestSoundServer())) << error;
    SineSource sine(440.0, 8000.0);
    PulseAudioOutput output(jk::test::TestSoundServer());
    output.SetDevice(devices.FindSink("jk_null_a"));
    output.SetSource(&sine);

    // Discard leaves the device paused, and Start on a paused device keeps it paused. Resume after
    // Stop does nothing, and Start after Close opens the device again.
    const OperationStep steps[] = {
        {OutputOperation::Start, true, true, false},  {OutputOperation::Pause, true, true, true},
        {OutputOperation::Resume, true, true, false}, {OutputOperation::Discard, true, true, true},
        {OutputOperation::Start, true, true, true},   {OutputOperation::Resume, true, true, false},
        {OutputOperation::Stop, true, false, false},  {OutputOperation::Resume, true, false, false},
        {OutputOperation::Start, true, true, false},  {OutputOperation::Close, false, false, false},
        {OutputOperation::Start, true, true, false},
    };
    // Wrapped so that a failed step ends the test before the name checks.
    ASSERT_NO_FATAL_FAILURE(ExpectOperationSteps(output, steps));
    EXPECT_EQ(output.DeviceName(), "Null Output (jk_null_a)");
    EXPECT_EQ(output.SinkName(), "jk_null_a");
    // The source is pulled on the output's own schedule, so the test only waits for some frames to
    // be read.
    EXPECT_TRUE(WaitFor([&sine] { return sine.FramesRead() > 0; }));
}

TEST(PulseAudioOutput, PositionFollowsTheClockStopsInPauseAndRestartsAfterStop) {
    JK_REQUIRE_SOUND_SERVER();
    jk::test::ScratchSink sink;
    ASSERT_TRUE(sink.Loaded());
    SineSource sine(440.0, 8000.0);
    PulseAudioOutput output(jk::test::TestSoundServer());
    output.SetDevice(sink.DeviceIndex());
    output.SetSource(&sine);
    ASSERT_TRUE(output.Start()) << output.LastError();
    sink.Wake();
    ASSERT_TRUE(WaitFor([&output] { return output.PositionMs() > 20; }));

    const auto t0 = std::chrono::steady_clock::now();
    const std::int64_t p0 = output.PositionMs();
    double ahead_sum = 0.0;
    for (int i = 0; i < 6; ++i) {
        std::this_thread::sleep_for(100ms);
        // Each sample turns the frames read into ms and subtracts what has been heard, giving how
        // far ahead the source is pulled.
        ahead_sum += static_cast<double>(sine.FramesRead() / kFramesPerMs - output.PositionMs());
    }
    const std::int64_t p1 = output.PositionMs();
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    // Over the six samples, about 600 ms, the position must advance with the wall clock to within
    // 100 ms.
    EXPECT_NEAR(static_cast<double>(p1 - p0), static_cast<double>(elapsed), 100.0);
    // The source is pulled about one queue ahead of what is heard, never more.
    const double ahead = ahead_sum / 6;
    // One queue ahead means more than half a queue, and less than a queue plus 100 ms of slack.
    EXPECT_GT(ahead, output.QueueMs() / 2.0);
    EXPECT_LT(ahead, output.QueueMs() + 100.0);

    ASSERT_TRUE(output.Pause());
    // The wait lets the pause settle before the baseline is taken.
    std::this_thread::sleep_for(100ms);
    const std::int64_t paused_at = output.PositionMs();
    const std::int64_t read_at_pause = sine.FramesRead();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(output.PositionMs(), paused_at);
    // A paused device takes at most what fills its ring.
    EXPECT_LE(sine.FramesRead() - read_at_pause, 2 * AudioOutput::kDefaultBufferSize);

    ASSERT_TRUE(output.Discard());
    // Throwing the queued audio away keeps the position where the pause left it.
    EXPECT_EQ(output.PositionMs(), paused_at);
    ASSERT_TRUE(output.Resume());
    // Resume carries on from the paused position.
    EXPECT_TRUE(WaitFor([&] { return output.PositionMs() > paused_at + 200; }));

    ASSERT_TRUE(output.Stop());
    // Stop resets the position to zero, and the next Start counts from there, so 200 ms later it
    // is still under 300.
    EXPECT_EQ(output.PositionMs(), 0);
    ASSERT_TRUE(output.Start());
    std::this_thread::sleep_for(200ms);
    EXPECT_LT(output.PositionMs(), 300);
    ASSERT_TRUE(output.Close());
    EXPECT_EQ(output.PositionMs(), 0);
}

TEST(PulseAudioOutput, TheDeviceHearsTheToneAtItsLevelAndFrequency) {
    JK_REQUIRE_SOUND_SERVER();
    jk::test::ScratchSink sink;
    ASSERT_TRUE(sink.Loaded());
    const int device = sink.DeviceIndex();
    ASSERT_GE(device, 0);
    jk::test::TempFolder folder("jk_tone");
    const std::string recording = folder / "monitor.raw";

    jk::test::BackgroundProcess recorder(
        {"sh", "-c",
         "exec parec -d " + sink.Name() +
             ".monitor --raw --format=s16le --rate=44100 --channels=2 --latency-msec=20 > " +
             recording});
    ASSERT_TRUE(recorder.Started());
    // Waiting until the monitor is recording keeps the tone's onset from being missed.
    ASSERT_TRUE(WaitFor([&sink] { return sink.MonitorRunning(); }))
        << "parec did not start recording";
    sink.Wake();

    constexpr double kFrequency = 1000.0;
    constexpr double kAmplitude = 16384.0; // half of full scale
    SineSource sine(kFrequency, kAmplitude);
    PulseAudioOutput output(jk::test::TestSoundServer());
    output.SetDevice(device);
    output.SetSource(&sine);
    ASSERT_TRUE(output.Start()) << output.LastError();
    std::this_thread::sleep_for(1000ms);
    // exec made the shell become parec, so SIGINT reaches the recorder itself and ends the raw
    // file before the output closes.
    recorder.Stop(SIGINT);
    output.Close();

    const std::vector<std::int16_t> left = LeftChannel(recording);
    std::size_t first = 0;
    // Leading silence is skipped: the onset is the first sample whose magnitude is 1000 or more.
    while (first < left.size() && std::abs(left[first]) < 1000) {
        ++first;
    }
    // A steady stretch after the onset: 300 ms, starting 50 ms in.
    const std::size_t begin = first + 50 * kFramesPerMs;
    // Both offsets are in frames, so the window is 300 ms long and begins 50 ms after the onset.
    const std::size_t count = 300 * kFramesPerMs;
    ASSERT_GE(left.size(), begin + count) << "the recording holds too little of the tone";
    // sum collects squares for the RMS, and crossings counts only rises through zero, one per
    // cycle.
    double sum = 0.0;
    int crossings = 0;
    for (std::size_t i = begin; i < begin + count; ++i) {
        sum += static_cast<double>(left[i]) * left[i];
        if (i > begin && left[i - 1] < 0 && left[i] >= 0) {
            ++crossings;
        }
    }
    const double rms = std::sqrt(sum / static_cast<double>(count));
    const double expected = kAmplitude / std::sqrt(2.0);
    // A sine of peak A has an RMS of A / √2, about 11585 here; the measured level must be within 1
    // dB of that.
    EXPECT_NEAR(20.0 * std::log10(rms / expected), 0.0, 1.0) << "rms " << rms;
    const double seconds = static_cast<double>(count) / AudioOutput::kSampleRate;
    // 300 ms of a 1000 Hz tone holds about 300 rising crossings, and the rate must come within 1%
    // of the frequency.
    EXPECT_NEAR(crossings / seconds, kFrequency, kFrequency * 0.01);
}

TEST(PulseAudioOutput, AServerThatDiesMidPlayRaisesTheErrorAndStopsTheOutput) {
    JK_REQUIRE_SOUND_SERVER(); // the same program that runs the shared server runs this one
    jk::test::PrivateSoundServer server;
    ASSERT_TRUE(server.Ready()) << "could not start a private sound server";
    SineSource sine(440.0, 8000.0);
    PulseAudioOutput output(server.Address());
    // The callback and the test thread both use errors, so both lock this mutex.
    std::mutex mutex;
    std::vector<std::string> errors;
    output.SetErrorCallback([&](const std::string& message) {
        std::lock_guard lock(mutex);
        errors.push_back(message);
    });
    output.SetSource(&sine);
    ASSERT_TRUE(output.Start()) << output.LastError();
    // The default device, as the server chose it.
    EXPECT_EQ(output.SinkName(), "jk_private");
    server.Wake();
    ASSERT_TRUE(WaitFor([&output] { return output.PositionMs() > 100; }));

    server.Kill();
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard lock(mutex);
        return !errors.empty();
    }));
    // The loss closes the output by itself, without any call from the test.
    EXPECT_FALSE(output.IsPlaying());
    EXPECT_FALSE(output.IsOpen());
    {
        std::lock_guard lock(mutex);
        // There is exactly one report of the loss, and LastError holds the same text.
        ASSERT_EQ(errors.size(), 1U);
        EXPECT_NE(errors[0].find("Output device \"Null Output\" stopped"), std::string::npos)
            << errors[0];
        EXPECT_EQ(output.LastError(), errors[0]);
    }
    // The source is no longer pulled, and every operation answers at once.
    const std::int64_t read = sine.FramesRead();
    EXPECT_TRUE(output.Pause());
    EXPECT_TRUE(output.Stop());
    // With the server gone, Start fails and says so through its result.
    EXPECT_FALSE(output.Start());
    EXPECT_NE(output.LastError().find("Cannot connect"), std::string::npos) << output.LastError();
    EXPECT_TRUE(output.Close());
    // No frames were read after the loss, whatever was called in between.
    EXPECT_EQ(sine.FramesRead(), read);
}

TEST(PulseAudioOutput, StartPlaysAgainOnceARestartedServerIsBack) {
    JK_REQUIRE_SOUND_SERVER();
    jk::test::PrivateSoundServer server;
    ASSERT_TRUE(server.Ready()) << "could not start a private sound server";
    SineSource sine(440.0, 8000.0);
    PulseAudioOutput output(server.Address());
    std::atomic<int> errors{0};
    output.SetErrorCallback([&errors](const std::string&) { errors.fetch_add(1); });
    output.SetSource(&sine);
    // Set before Start, so it applies to the stream that is about to open.
    output.SetStreamVolume(30000, 20000);
    ASSERT_TRUE(output.Start()) << output.LastError();
    server.Wake();
    ASSERT_TRUE(WaitFor([&output] { return output.PositionMs() > 100; }));

    server.Kill();
    ASSERT_TRUE(WaitFor([&errors] { return errors.load() > 0; }));
    EXPECT_FALSE(output.IsOpen());
    EXPECT_NE(output.LastError().find(
                  "stopped: the connection to the sound server was lost (Connection terminated)"),
              std::string::npos)
        << output.LastError();
    // Play pressed before the server is back.
    EXPECT_FALSE(output.Start());
    // Start fails at once while the server is away and names the connection failure.
    EXPECT_NE(output.LastError().find("Cannot connect"), std::string::npos) << output.LastError();
    ASSERT_TRUE(server.Restart()) << "the private sound server did not come back";

    // Without Close or any other help from the caller.
    ASSERT_TRUE(output.Start()) << output.LastError();
    EXPECT_TRUE(output.IsOpen());
    EXPECT_TRUE(output.IsPlaying());
    EXPECT_EQ(output.SinkName(), "jk_private");
    // UINT32_MAX would mean no stream index was taken.
    ASSERT_NE(output.StreamIndex(), UINT32_MAX);
    const std::string inputs =
        CommandOutput("pactl -s " + server.Address() + " list short sink-inputs");
    // In the short listing each line begins with the index and a tab, so the tab keeps the search
    // from matching a longer number.
    EXPECT_NE(inputs.find(std::to_string(output.StreamIndex()) + "\t"), std::string::npos)
        << inputs;
    server.Wake();
    const std::int64_t read = sine.FramesRead();
    EXPECT_TRUE(WaitFor([&output] { return output.PositionMs() > 100; }))
        << output.PositionMs() << " ms";
    // The server takes the audio as it plays, so the source is pulled on.
    EXPECT_TRUE(WaitFor([&] { return sine.FramesRead() > read; }));
    // The stream's volume outlived the server.
    int left = 0;
    int right = 0;
    output.StreamVolume(left, right);
    EXPECT_EQ(left, 30000);
    EXPECT_EQ(right, 20000);
    // Only the loss used the callback; the failed Start answered through its result.
    EXPECT_EQ(errors.load(), 1);
    EXPECT_TRUE(output.Close());
}

TEST(PulseAudioOutput, ARestartedServerThatNumbersItsDevicesOtherwiseStillPlaysOnTheSameOne) {
    JK_REQUIRE_SOUND_SERVER();
    jk::test::PrivateSoundServer server({"jk_first", "jk_second"});
    ASSERT_TRUE(server.Ready()) << "could not start a private sound server";
    AudioDevices devices;
    std::string error;
    ASSERT_TRUE(devices.Refresh(error, server.Address())) << error;
    // The first listing fixes the numbering: jk_second is number 1.
    ASSERT_EQ(devices.FindSink("jk_second"), 1);
    PulseAudioOutput output(server.Address());
    std::atomic<int> errors{0};
    output.SetErrorCallback([&errors](const std::string&) { errors.fetch_add(1); });
    output.SetDevice(1);
    ASSERT_TRUE(output.Start()) << output.LastError();
    EXPECT_EQ(output.SinkName(), "jk_second");

    server.Kill();
    ASSERT_TRUE(WaitFor([&errors] { return errors.load() > 0; }));
    // The player closes the device after the loss.
    EXPECT_TRUE(output.Close());
    // The sinks come back in the reverse order, so number 1 now belongs to jk_first.
    ASSERT_TRUE(server.Restart({"jk_second", "jk_first"}));
    ASSERT_TRUE(output.Start()) << output.LastError();
    // Start after Close, with no new SetDevice, finds the device it had by its sink name.
    EXPECT_EQ(output.SinkName(), "jk_second");
    EXPECT_EQ(output.DeviceName(), "Null Output (jk_second)");

    // A device chosen anew is taken by its number.
    ASSERT_TRUE(output.Close());
    // Setting the number again makes 1 mean whatever sink now holds it, here jk_first.
    output.SetDevice(1);
    ASSERT_TRUE(output.Start()) << output.LastError();
    EXPECT_EQ(output.SinkName(), "jk_first");
    EXPECT_TRUE(output.Close());
}

TEST(PulseAudioOutput, AServerThatHangsNeverHoldsTheCallerBeyondTheTimeout) {
    JK_REQUIRE_SOUND_SERVER();
    jk::test::PrivateSoundServer server;
    ASSERT_TRUE(server.Ready()) << "could not start a private sound server";
    SineSource sine(440.0, 8000.0);
    PulseAudioOutput output(server.Address());
    // Each wait on the server is cut off at 300 ms.
    output.SetTimeoutMs(300);
    output.SetSource(&sine);
    ASSERT_TRUE(output.Start()) << output.LastError();
    server.Wake();
    ASSERT_TRUE(WaitFor([&output] { return output.PositionMs() > 50; }));

    // From here the server stops answering while its connection stays open.
    server.Freeze();
    // Nothing the player does waits for an answer from the server.
    EXPECT_TRUE(output.Pause());
    EXPECT_TRUE(output.Resume());
    EXPECT_TRUE(output.Discard());
    // The position is answered without asking the server.
    EXPECT_GE(output.PositionMs(), 0);
    EXPECT_TRUE(output.Stop());
    EXPECT_TRUE(output.Close());
    // Opening again gives up after the timeout.
    EXPECT_FALSE(output.Start());
    // The message states the timeout that was given.
    EXPECT_NE(output.LastError().find("no answer within 300 ms"), std::string::npos)
        << output.LastError();
    AudioDevices devices;
    std::string error;
    // Refresh keeps the same 300 ms limit, given as its third argument.
    EXPECT_FALSE(devices.Refresh(error, server.Address(), 300));
    // Thaw lets the frozen server run again.
    server.Thaw();
}

} // namespace
} // namespace jk::platform
