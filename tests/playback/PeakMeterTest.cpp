/*
 * Tests PeakMeter, which scans a sound file for its largest sample and turns it into a gain of
 * 32767 / peak, held at kMaxGain at most. Most tests use manual threading: the test calls Start,
 * then Step until Busy goes false, and reads the outcome once through TakeResult. Two tests let
 * the meter scan on its own thread and poll MeasuredGain instead. The fixture makes tones with sox
 * and lame in a temporary folder and points the event log there, so failures can be found in the
 * log text; a fake clock makes the timing exact.
 */
#include "playback/PeakMeter.h"

#include "core/AtomicFile.h"
#include "core/EventLog.h"
#include "playback/AudioFileReader.h"
#include "support/FakeClock.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace jk;
using playback::PeakMeter;
using playback::PeakResult;
using playback::Trigger;
namespace fs = std::filesystem;

namespace {

class PeakMeterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every input is made with sox or lame, so without either tool no test can run.
        if (!test::RunQuiet("command -v sox") || !test::RunQuiet("command -v lame")) {
            GTEST_SKIP() << "sox or lame missing";
        }
        log_ = folder_ / "events.log";
        // The log goes into this test's folder so Log can read what the meter reported.
        core::EventLog::Instance().SetFileName(log_);
    }
    // Clears the log file name so it no longer points into this test's folder.
    void TearDown() override { core::EventLog::Instance().SetFileName(""); }

    // A 16-bit stereo 44100 Hz WAV made by sox from `synth` (the synth arguments and effects).
    std::string Tone(const std::string& name, const std::string& synth) {
        const std::string path = folder_ / name;
        // -D turns off sox's dither, so a tone at a given gain has exactly the expected peak.
        EXPECT_TRUE(test::RunQuiet("sox -D -n -r 44100 -c 2 -b 16 '" + path + "' synth " + synth))
            << name;
        return path;
    }
    std::string Mp3(const std::string& wav, const std::string& name) {
        const std::string path = folder_ / name;
        // Encodes at a fixed 192 kbit/s; the decoded MP3 peak differs a little from the WAV's,
        // which the MP3 test allows for.
        EXPECT_TRUE(test::RunQuiet("lame --quiet -b 192 '" + wav + "' '" + path + "'")) << name;
        return path;
    }

    // Measures `path` in manual mode to the end.
    static PeakResult MeasureManually(PeakMeter& meter, const std::string& path) {
        // A failed Start leaves nothing to step; otherwise Step runs until the scan is done or
        // Step reports no more work.
        if (meter.Start(path)) {
            while (meter.Busy() && meter.Step()) {
            }
        }
        EXPECT_FALSE(meter.Busy()) << path;
        // MeasuredGain is read before TakeResult, because taking the result resets it to
        // kNoResult, as the failure test checks.
        EXPECT_NE(meter.MeasuredGain(), PeakMeter::kNoResult) << path;
        std::optional<PeakResult> result = meter.TakeResult();
        EXPECT_TRUE(result.has_value()) << path;
        // value_or lets the caller's checks run on a default result when none came; the EXPECT
        // above has already reported that.
        return result.value_or(PeakResult{});
    }

    // The largest absolute sample of the file as the player's reader decodes it.
    static int DecodedPeak(const std::string& path) {
        playback::AudioFileReader reader;
        EXPECT_TRUE(reader.SetFileName(path)) << path;
        int peak = 0;
        std::vector<std::int16_t> buffer(2 * 4096);
        // Read counts frames: 4096 stereo frames fill 2 * 4096 samples, so 2 * got samples are
        // valid after each call.
        for (int got; (got = reader.Read(buffer.data(), 4096)) > 0;) {
            for (int i = 0; i < 2 * got; ++i) {
                // The sample is widened to int first, so -32768 gives 32768.
                peak = std::max(peak, std::abs(static_cast<int>(buffer[i])));
            }
        }
        return peak;
    }

    std::string Log() const {
        std::string text;
        core::ReadWholeFile(log_, text);
        return text;
    }

    test::TempFolder folder_{"jk_peak"};
    std::string log_;
};

TEST_F(PeakMeterTest, GainOfTonesOfKnownPeakLevel) {
    // Amplitudes relative to full scale; sox scales by 32768. The gain is 32767 / peak, at most 4,
    // and it follows the louder channel.
    struct Case {
        const char* name;
        const char* synth;
        double amplitude;
    };
    // In the two remix cases one tone goes to each channel, one scaled by 0.1 and the other by
    // 0.5, so the louder channel peaks at 0.5 whichever side it is on.
    const Case cases[] = {
        {"minus6.wav", "2 sine 1000 gain -6", std::pow(10.0, -6.0 / 20.0)},
        {"minus9.wav", "2 sine 1000 gain -9", std::pow(10.0, -9.0 / 20.0)},
        {"minus20.wav", "2 sine 1000 gain -20", std::pow(10.0, -20.0 / 20.0)},
        {"full.wav", "2 sine 1000 gain 0", 1.0},
        {"right_louder.wav", "2 sine 1000 sine 500 remix 1v0.1 2v0.5", 0.5},
        {"left_louder.wav", "2 sine 1000 sine 500 remix 1v0.5 2v0.1", 0.5},
    };
    PeakMeter meter(test::RealClock(), Trigger::Threading::Manual);
    for (const Case& c : cases) {
        const PeakResult result = MeasureManually(meter, Tone(c.name, c.synth));
        // Worked: -6 dB is 10^(-6/20) ≈ 0.5012 of full scale, a peak of about 16423 and a gain of
        // 32767 / 16423 ≈ 1.9952; -20 dB gives a peak of about 3277 and a raw gain of 10, cut to
        // 4.
        const double expected = std::min(4.0, 32767.0 / (c.amplitude * 32768.0));
        EXPECT_FALSE(result.failed) << c.name;
        EXPECT_NEAR(result.gain, expected, expected * 0.001) << c.name;
        EXPECT_NEAR(result.peak, c.amplitude * 32768.0, c.amplitude * 32768.0 * 0.001) << c.name;
    }
    // -20 dBFS would need a gain of 10: it is held at the maximum.
    EXPECT_EQ(MeasureManually(meter, folder_ / "minus20.wav").gain, PeakMeter::kMaxGain);
}

TEST_F(PeakMeterTest, Mp3GainFollowsThePeakOfTheDecodedAudio) {
    PeakMeter meter(test::RealClock(), Trigger::Threading::Manual);
    for (const char* level : {"-6", "-9"}) {
        const std::string wav =
            Tone(std::string("tone") + level + ".wav", std::string("3 sine 1000 gain ") + level);
        const std::string mp3 = Mp3(wav, std::string("tone") + level + ".mp3");
        // The peak from the player's own reader is the reference, so the check does not depend on
        // how lame rounds.
        const int decoded = DecodedPeak(mp3);
        const PeakResult result = MeasureManually(meter, mp3);
        EXPECT_FALSE(result.failed) << level;
        EXPECT_EQ(result.peak, decoded) << level;
        const double expected = 32767.0 / decoded;
        EXPECT_NEAR(result.gain, expected, expected * 0.001) << level;
        // The encoder moves the peak a little, not far.
        EXPECT_NEAR(result.gain, PeakMeter::GainForPeak(DecodedPeak(wav)), expected * 0.05)
            << level;
    }
}

TEST_F(PeakMeterTest, SilenceGivesUnityGain) {
    PeakMeter meter(test::RealClock(), Trigger::Threading::Manual);
    // vol 0 makes every sample zero; a zero peak gives unity gain rather than a division by zero.
    const PeakResult result = MeasureManually(meter, Tone("silence.wav", "1.5 sine 1000 vol 0"));
    EXPECT_FALSE(result.failed);
    EXPECT_EQ(result.peak, 0);
    EXPECT_EQ(result.gain, 1.0);
}

TEST_F(PeakMeterTest, FilesThatCannotBeOpenedGiveUnityGainAndAreLogged) {
    const std::string empty = folder_ / "empty.mp3";
    const std::string garbage_mp3 = folder_ / "garbage.mp3";
    const std::string garbage_wav = folder_ / "garbage.wav";
    ASSERT_TRUE(core::WriteFileAtomically(empty, ""));
    // 5000 bytes of one letter: enough to read, but not audio.
    ASSERT_TRUE(core::WriteFileAtomically(garbage_mp3, std::string(5000, 'x')));
    ASSERT_TRUE(core::WriteFileAtomically(garbage_wav, "RIFF\x10\0\0\0WAVEjunkjunkjunk"));
    const std::string missing = folder_ / "missing.mp3";

    PeakMeter meter(test::RealClock(), Trigger::Threading::Manual);
    // folder_ / "" names the folder itself, a directory rather than a file.
    for (const std::string& path : {missing, empty, garbage_mp3, garbage_wav, folder_ / ""}) {
        EXPECT_FALSE(meter.Start(path)) << path;
        EXPECT_FALSE(meter.Busy()) << path;
        // On failure the result is ready at once: MeasuredGain shows 1.0 until TakeResult, then
        // kNoResult.
        EXPECT_EQ(meter.MeasuredGain(), 1.0) << path;
        const std::optional<PeakResult> result = meter.TakeResult();
        ASSERT_TRUE(result.has_value()) << path;
        EXPECT_TRUE(result->failed) << path;
        EXPECT_FALSE(result->error.empty()) << path;
        EXPECT_EQ(result->gain, 1.0) << path;
        EXPECT_EQ(meter.MeasuredGain(), PeakMeter::kNoResult) << path;
        // Every kind of failure must put both the error marker and a message naming the exact path
        // into the log.
        EXPECT_NE(Log().find("*** "), std::string::npos);
        EXPECT_NE(Log().find("Error occurred trying to scan file \"" + path + "\""),
                  std::string::npos)
            << path;
    }
    // Failures do not count in the time per file.
    EXPECT_EQ(meter.FilesMeasured(), 0);
    // A failed file neither counts nor moves the average.
    EXPECT_EQ(meter.AverageSeconds(), PeakMeter::kInitialAverageSeconds);
}

TEST_F(PeakMeterTest, FileCutShortWhileMeasuredFailsWithUnityGain) {
    const std::string path = Tone("cut.wav", "3 sine 1000 gain -6");
    PeakMeter meter(test::RealClock(), Trigger::Threading::Manual);
    ASSERT_TRUE(meter.Start(path));
    // One Step shows the scan is mid-file before the file shrinks, so the failure comes from a
    // read and not from Start.
    ASSERT_TRUE(meter.Step());
    ASSERT_TRUE(meter.Busy());
    fs::resize_file(path, 1000); // another program rewrites the file
    while (meter.Busy() && meter.Step()) {
    }
    const std::optional<PeakResult> result = meter.TakeResult();
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->failed);
    EXPECT_EQ(result->gain, 1.0);
    // The logged text is the one ErrorMessage builds for this path.
    EXPECT_NE(Log().find(PeakMeter::ErrorMessage(path)), std::string::npos);
}

TEST_F(PeakMeterTest, AverageSecondsPerFileStartsFromTheFirstAndWeighsAtMost99Files) {
    // 0.05 s scans in a few steps; the measured time comes from the fake clock, not from the scan
    // itself.
    const std::string path = Tone("short.wav", "0.05 sine 1000 gain -6");
    test::FakeClock clock;
    PeakMeter meter(clock, Trigger::Threading::Manual);
    EXPECT_EQ(meter.AverageSeconds(), 8.0);
    auto measure = [&](std::int64_t ms) {
        ASSERT_TRUE(meter.Start(path));
        // The time the clock moves between Start and the last Step is what result->seconds
        // reports.
        clock.Advance(std::chrono::milliseconds(ms));
        while (meter.Busy() && meter.Step()) {
        }
        const std::optional<PeakResult> result = meter.TakeResult();
        ASSERT_TRUE(result.has_value());
        EXPECT_DOUBLE_EQ(result->seconds, ms / 1000.0);
    };
    // The first file replaces the initial 8 seconds; the next ones are averaged in.
    measure(2000);
    EXPECT_DOUBLE_EQ(meter.AverageSeconds(), 2.0);
    measure(4000);
    // Worked: the running mean of 2 and 4 seconds is 3; adding 6 gives 4.
    EXPECT_DOUBLE_EQ(meter.AverageSeconds(), 3.0);
    measure(6000);
    EXPECT_DOUBLE_EQ(meter.AverageSeconds(), 4.0);

    // After 100 files of 1 second, a file of 101 seconds counts as one of 100 (weight 99), not
    // one of 101.
    PeakMeter capped(clock, Trigger::Threading::Manual);
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(capped.Start(path));
        clock.Advance(std::chrono::milliseconds(1000));
        while (capped.Busy() && capped.Step()) {
        }
        capped.TakeResult();
    }
    EXPECT_DOUBLE_EQ(capped.AverageSeconds(), 1.0);
    ASSERT_TRUE(capped.Start(path));
    clock.Advance(std::chrono::milliseconds(101000));
    while (capped.Busy() && capped.Step()) {
    }
    // Worked: with the count held at 100, the new mean is (1 * 99 + 101) / 100 = 2.0, where an
    // uncapped mean would be (100 + 101) / 101 ≈ 1.99; FilesMeasured still counts all 101.
    EXPECT_DOUBLE_EQ(capped.AverageSeconds(), 2.0);
    EXPECT_EQ(capped.FilesMeasured(), 101);
}

TEST_F(PeakMeterTest, PausesBetweenBuffersOnlyWhileThePlayerPlays) {
    // 3 s are several buffers of 16384 frames.
    const std::string path = Tone("paced.wav", "3 sine 1000 gain -6");
    PeakMeter meter(test::RealClock(), Trigger::Threading::Manual);
    meter.SetPlayingInterval(25);
    ASSERT_TRUE(meter.Start(path));
    // AppliedInterval is the pause in ms now used between buffers; the set 25 ms applies only
    // while the player plays.
    EXPECT_EQ(meter.AppliedInterval(), 0); // the player is idle: full speed
    ASSERT_TRUE(meter.Step());
    meter.SetPlayerPlaying(true); // the flag applies at once, mid-file
    EXPECT_EQ(meter.AppliedInterval(), 25);
    ASSERT_TRUE(meter.Step());
    EXPECT_EQ(meter.AppliedInterval(), 25);
    meter.SetPlayingInterval(40); // the settings slider moved
    EXPECT_EQ(meter.AppliedInterval(), 40);
    meter.SetPlayerPlaying(false); // paused or stopped
    ASSERT_TRUE(meter.Step());
    EXPECT_EQ(meter.AppliedInterval(), 0);
    // A file started while the player plays is paced from its first buffer.
    meter.SetPlayerPlaying(true);
    const PeakResult result = MeasureManually(meter, path);
    EXPECT_EQ(meter.AppliedInterval(), 40);
    // 1.9952 is the gain of a -6 dB tone, so pacing leaves the measurement unchanged.
    EXPECT_NEAR(result.gain, 1.9952, 0.002);
}

TEST_F(PeakMeterTest, OwnThreadMeasuresWhilePacedAndPublishesTheGain) {
    const std::string path = Tone("thread.wav", "3 sine 1000 gain -6");
    // Without the Manual argument the meter scans on its trigger's own thread.
    PeakMeter meter(test::RealClock());
    meter.SetPlayerPlaying(true);
    meter.SetPlayingInterval(1);
    ASSERT_TRUE(meter.Start(path));
    EXPECT_FALSE(meter.Step()); // the trigger's own thread pulls
    // Wait for the thread; the deadline only keeps a broken build from hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The gain is published from the meter's thread, so it is polled rather than taken through
    // TakeResult.
    while (meter.MeasuredGain() == PeakMeter::kNoResult &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_NEAR(meter.MeasuredGain(), 1.9952, 0.002);
    EXPECT_FALSE(meter.Busy());
    EXPECT_EQ(meter.FilesMeasured(), 1);
    const std::optional<PeakResult> result = meter.TakeResult();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->path, path);
    // A result is handed out once; a second TakeResult finds nothing.
    EXPECT_FALSE(meter.TakeResult().has_value());
}

TEST_F(PeakMeterTest, CancelAbandonsTheFileWithoutResult) {
    const std::string path = Tone("cancel.wav", "3 sine 1000 gain -6");
    PeakMeter manual(test::RealClock(), Trigger::Threading::Manual);
    ASSERT_TRUE(manual.Start(path));
    ASSERT_TRUE(manual.Step());
    // Cancel mid-file throws the partial scan away: no result, and FilesMeasured stays 0.
    manual.Cancel();
    EXPECT_FALSE(manual.Busy());
    EXPECT_FALSE(manual.Step());
    EXPECT_EQ(manual.MeasuredGain(), PeakMeter::kNoResult);
    EXPECT_FALSE(manual.TakeResult().has_value());
    EXPECT_EQ(manual.FilesMeasured(), 0);
    // The meter measures again afterwards, and Cancel without a file under way keeps a result.
    EXPECT_NEAR(MeasureManually(manual, path).gain, 1.9952, 0.002);
    ASSERT_TRUE(manual.Start(path));
    while (manual.Busy() && manual.Step()) {
    }
    manual.Cancel();
    // Cancel only drops work under way; a finished result still waiting for TakeResult survives
    // it.
    EXPECT_TRUE(manual.TakeResult().has_value());

    // On its own thread, paced slowly, cancelled at any point (or destroyed while running).
    for (int round = 0; round < 5; ++round) {
        PeakMeter meter(test::RealClock());
        meter.SetPlayerPlaying(true);
        meter.SetPlayingInterval(20);
        ASSERT_TRUE(meter.Start(path));
        // Sleeps of 0 to 12 ms meet the paced scan at different points.
        std::this_thread::sleep_for(std::chrono::milliseconds(round * 3));
        // Odd rounds are not cancelled: the meter is destroyed at the end of the round while its
        // thread may still be scanning.
        if (round % 2 == 0) {
            meter.Cancel();
            EXPECT_FALSE(meter.Busy());
            EXPECT_EQ(meter.MeasuredGain(), PeakMeter::kNoResult);
            EXPECT_FALSE(meter.TakeResult().has_value());
        }
    }
    // Neither Cancel nor destruction mid-scan is logged as a failure.
    EXPECT_EQ(Log().find("Error occurred"), std::string::npos);
}

} // namespace
