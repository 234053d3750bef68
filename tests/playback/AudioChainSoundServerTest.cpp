// The whole chain playing through a real sound server: scripts/test starts a private one with
// the null sinks these tests use; without it they skip.

#include "playback/AudioChain.h"

#include "MonitorRecorder.h"
#include "platform/PulseAudioOutput.h"
#include "platform/SoundServerSupport.h"
#include "playback/DspPluginHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace jk::playback {
namespace {

using platform::PulseAudioOutput;
using Kind = AudioChain::EventKind;
using namespace std::chrono_literals;

constexpr int kFramesPerMs = kSampleRate / 1000;
constexpr double kToneAmplitude = 8192.0; // a quarter of full scale: room for +8 dB

struct Tone {
    bool found = false;
    double frequency = 0; // Hz
    double level_db = 0;  // RMS against that of a sine of kToneAmplitude
};

// Measures the tone in a recording over 500 ms, starting 200 ms after it set in (past the
// recorder's start and the pitch shifter's run-in).
Tone MeasureTone(const std::vector<std::int16_t>& left) {
    std::size_t onset = 0;
    while (onset < left.size() && std::abs(left[onset]) < 800) {
        ++onset;
    }
    const std::size_t begin = onset + 200 * kFramesPerMs;
    const std::size_t end = begin + 500 * kFramesPerMs;
    Tone tone;
    if (end > left.size()) {
        return tone;
    }
    double sum = 0;
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (std::size_t i = begin; i < end; ++i) {
        sum += static_cast<double>(left[i]) * left[i];
        const double a = left[i - 1];
        const double b = left[i];
        if (a < 0 && b >= 0) {
            // Where the wave crosses zero, between the two samples.
            last = static_cast<double>(i - 1) + (-a) / (b - a);
            first = first < 0 ? last : first;
            ++crossings;
        }
    }
    tone.found = crossings > 1;
    tone.frequency = tone.found ? (crossings - 1) * kSampleRate / (last - first) : 0;
    const double rms = std::sqrt(sum / static_cast<double>(end - begin));
    tone.level_db = 20.0 * std::log10(rms / (kToneAmplitude / std::sqrt(2.0)));
    return tone;
}

// Level of the tone in `mp3` as the reader decodes it (the encoder moves it a little), in the
// terms of MeasureTone.
double DecodedLevelDb(const std::string& mp3) {
    AudioFileReader reader;
    EXPECT_TRUE(reader.SetFileName(mp3));
    reader.Seek(1000);
    const std::vector<std::int16_t> second = RenderFrames(reader, kSampleRate);
    double sum = 0;
    for (std::size_t i = 0; i < second.size(); i += 2) {
        sum += static_cast<double>(second[i]) * second[i];
    }
    const double rms = std::sqrt(sum / static_cast<double>(second.size() / 2));
    return 20.0 * std::log10(rms / (kToneAmplitude / std::sqrt(2.0)));
}

const std::string kDspPlugin = std::string(JK_BIN_DIR) + "/plugins/dsp_test.so";

class AudioChainSoundServerTest : public ::testing::Test {
protected:
    // A tone MP3 of `seconds` at kToneAmplitude, after `silence` seconds of silence.
    std::string ToneMp3(int frequency, double seconds, double silence = 0) {
        const std::string name = "tone" + std::to_string(frequency) + "_" +
                                 std::to_string(static_cast<int>(silence * 1000)) + ".mp3";
        return test::MakeSoundFile(folder_.Path(), name, "-n -r 44100 -c 2 -b 16",
                                   "synth " + std::to_string(seconds) + " sine " +
                                       std::to_string(frequency) + " vol 0.25 pad " +
                                       std::to_string(silence) + " 0");
    }

    // A chain whose output plays on `device` of `server`.
    static std::unique_ptr<AudioChain> MakeChain(const std::string& server, int device) {
        auto chain = std::make_unique<AudioChain>(std::make_unique<PulseAudioOutput>(server));
        if (device >= 0) {
            chain->WaveOut().SetDevice(device);
        }
        return chain;
    }

    // Plays `mp3` through a chain set up by `setup` to a sink of its own while parec records
    // the sink's monitor, until 1.2 s have been heard; returns the recording's left channel.
    std::vector<std::int16_t> PlayAndRecord(const std::string& mp3,
                                            const std::function<void(AudioChain&)>& setup) {
        test::ScratchSink sink;
        EXPECT_TRUE(sink.Loaded());
        test::MonitorRecorder recorder(sink, folder_ / "monitor.raw");
        std::unique_ptr<AudioChain> chain = MakeChain(test::TestSoundServer(), sink.DeviceIndex());
        setup(*chain);
        EXPECT_TRUE(chain->CurrentReader().SetFileName(mp3));
        chain->ReleasePort(chain->CurrentPort());
        EXPECT_TRUE(chain->WaveDevDo(2)) << chain->LastDeviceError();
        EXPECT_TRUE(test::WaitFor(
            [&] {
                chain->Tick();
                return chain->WaveOut().PositionMs() > 1200;
            },
            5000ms));
        std::vector<std::int16_t> left = recorder.Stop();
        EXPECT_TRUE(chain->WaveDevDo(5));
        EXPECT_TRUE(chain->Tick().empty());
        return left;
    }

    test::TempFolder folder_{"jk_chain_server"};
};

TEST_F(AudioChainSoundServerTest, TheRecordedToneFollowsPitchEqualiserAndDspStage) {
    JK_REQUIRE_SOUND_SERVER();
    const std::string tone1000 = ToneMp3(1000, 3.0);
    // 1000 Hz lies on the edge between two bands; 1400 Hz lies well inside the 1000-1800 Hz
    // band (filter 5, the sixth slider), so it takes that band's gain alone.
    const std::string tone1400 = ToneMp3(1400, 3.0);
    DspPluginHost dsp; // outlives the chains that use it
    struct Case {
        const char* name;
        const std::string& mp3;
        std::function<void(AudioChain&)> setup;
        double frequency;
        double level_db; // gain against the file's own level
    };
    const Case cases[] = {
        {"pitch 0, equaliser flat", tone1000, [](AudioChain&) {}, 1000.0, 0.0},
        {"pitch +10", tone1000, [](AudioChain& c) { c.PitchControl().SetPitch(10); }, 1100.0, 0.0},
        {"1000-1800 Hz band at +8 dB", tone1400,
         [](AudioChain& c) { c.Equalizer().SetBandGain(5, 8.0); }, 1400.0, 8.0},
        {"DSP plug-in halving", tone1000,
         [&](AudioChain& c) {
             // The test plug-in's first module halves every sample.
             std::string error;
             dsp.SetInput(&c.Equalizer());
             EXPECT_TRUE(dsp.Load(kDspPlugin, error) && dsp.SelectModule(0, error) &&
                         dsp.Init(nullptr, error))
                 << error;
             c.SetDspStage(&dsp);
         },
         1000.0, 20.0 * std::log10(0.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Tone tone = MeasureTone(PlayAndRecord(c.mp3, c.setup));
        ASSERT_TRUE(tone.found) << "the recording holds too little of the tone";
        EXPECT_NEAR(tone.frequency, c.frequency, c.frequency * 0.005);
        EXPECT_NEAR(tone.level_db, DecodedLevelDb(c.mp3) + c.level_db, 0.2);
    }
}

TEST_F(AudioChainSoundServerTest, MetersFollowWhatTheDeviceHasPlayedNotWhatItTookIn) {
    JK_REQUIRE_SOUND_SERVER();
    // One second of silence, then the tone.
    const std::string mp3 = ToneMp3(1000, 2.0, 1.0);
    test::ScratchSink sink;
    ASSERT_TRUE(sink.Loaded());
    sink.Wake();
    // The delay line learns the device's queue on every tick, which the program gives it each
    // 100 ms. A test thread kept off the processor for longer than that between two ticks (a
    // loaded machine) measures a case the program's timer never makes: that run is done again.
    constexpr auto kLongestTickGap = 150ms;
    for (int attempt = 1;; ++attempt) {
        std::unique_ptr<AudioChain> chain = MakeChain(test::TestSoundServer(), sink.DeviceIndex());
        ASSERT_TRUE(chain->CurrentReader().SetFileName(mp3));
        chain->ReleasePort(chain->CurrentPort());
        ASSERT_TRUE(chain->WaveDevDo(2)) << chain->LastDeviceError();
        std::vector<std::int16_t> recent(2 * Connector::kHistoryFrames);
        auto loudest = [&] {
            const int got = chain->Connector().CopyRecent(recent.data(), Connector::kHistoryFrames);
            int peak = 0;
            for (int i = 0; i < 2 * got; ++i) {
                peak =
                    std::max(peak, std::abs(static_cast<int>(recent[static_cast<std::size_t>(i)])));
            }
            return peak;
        };
        auto last_tick = std::chrono::steady_clock::now();
        auto longest_gap = std::chrono::steady_clock::duration::zero();
        auto note_gap = [&] {
            const auto now = std::chrono::steady_clock::now();
            longest_gap = std::max(longest_gap, now - last_tick);
            last_tick = now;
        };

        // The device takes the tone in well before it plays it (its queue is about 700 ms): the
        // meters stay quiet while the reader is already past the start of the tone.
        ASSERT_TRUE(test::WaitFor([&] {
            note_gap();
            chain->Tick();
            return chain->CurrentReader().Position() >= 1150;
        }));
        const int early = loudest();
        note_gap();
        if (longest_gap > kLongestTickGap && attempt < 3) {
            chain->WaveDevDo(5);
            continue;
        }
        EXPECT_LT(early, 100) << "heard position " << chain->WaveOut().PositionMs() << " ms";

        // Once the device has played the tone, the meters show it at its level.
        ASSERT_TRUE(test::WaitFor(
            [&] {
                chain->Tick();
                return chain->WaveOut().PositionMs() > 1400;
            },
            5000ms));
        EXPECT_NEAR(loudest(), kToneAmplitude, kToneAmplitude * 0.1);
        const Connector::Levels levels = chain->Connector().ReadLevels(0);
        EXPECT_NEAR(levels.level[0], kToneAmplitude, kToneAmplitude * 0.1);
        EXPECT_TRUE(chain->WaveDevDo(5));
        break;
    }
}

TEST_F(AudioChainSoundServerTest, AServerThatGoesAwayGivesWaveOutErrorWithoutAHang) {
    JK_REQUIRE_SOUND_SERVER(); // the program that runs the shared server runs this one too
    const std::string mp3 = ToneMp3(1000, 5.0);
    test::PrivateSoundServer server;
    ASSERT_TRUE(server.Ready()) << "could not start a private sound server";
    std::unique_ptr<AudioChain> chain = MakeChain(server.Address(), -1);
    ASSERT_TRUE(chain->CurrentReader().SetFileName(mp3));
    chain->ReleasePort(chain->CurrentPort());
    ASSERT_TRUE(chain->WaveDevDo(2)) << chain->LastDeviceError();
    server.Wake();
    ASSERT_TRUE(test::WaitFor([&] { return chain->WaveOut().PositionMs() > 100; }));

    server.Kill();
    std::vector<AudioChain::Event> events;
    ASSERT_TRUE(test::WaitFor([&] {
        for (AudioChain::Event& event : chain->Tick()) {
            events.push_back(std::move(event));
        }
        return !events.empty();
    }));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::WaveOutError);
    EXPECT_EQ(events[0].component, "WaveOut");
    EXPECT_NE(events[0].message.find("sound server"), std::string::npos) << events[0].message;

    // The player can still operate the device: nothing waits for the lost server, and a new
    // start fails with a reason.
    EXPECT_FALSE(chain->IsInWaveDev(2));
    EXPECT_TRUE(chain->WaveDevDo(1));
    EXPECT_TRUE(chain->WaveDevDo(5));
    EXPECT_FALSE(chain->WaveDevDo(2));
    EXPECT_NE(chain->LastDeviceError().find(server.Address()), std::string::npos)
        << chain->LastDeviceError();
    // The readers are untouched.
    EXPECT_TRUE(chain->CurrentReader().IsOpen());
    EXPECT_TRUE(chain->IsPortActive(chain->CurrentPort()));
}

} // namespace
} // namespace jk::playback
