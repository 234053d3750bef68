#include "playback/AudioChain.h"

#include "core/RandomSource.h"
#include "platform/NullOutput.h"
#include "playback/DspPluginHost.h"
#include "support/TestSupport.h"

#include "ToneSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace jk::playback {
namespace {

namespace fs = std::filesystem;
using Samples = std::vector<std::int16_t>;
using Kind = AudioChain::EventKind;
using platform::NullOutput;

// The frame a time in ms stands for: the nearest one.
std::int64_t FrameOf(std::int64_t ms) {
    return (ms * 441 + 5) / 10;
}

std::size_t Frames(const Samples& samples) {
    return samples.size() / 2;
}

// Writes a 16-bit stereo 44100 Hz WAV whose frame f holds make(f) on both channels.
template <typename Make> void WriteWav(const std::string& path, int frames, Make make) {
    Samples samples;
    for (int f = 0; f < frames; ++f) {
        samples.push_back(make(f));
        samples.push_back(make(f));
    }
    WavFileWriter writer;
    writer.SetFileName(path);
    ASSERT_TRUE(writer.Open()) << writer.LastError();
    ASSERT_TRUE(writer.Write(samples.data(), frames)) << writer.LastError();
    ASSERT_TRUE(writer.Close()) << writer.LastError();
}

// Every frame of a file as the reader plays it.
Samples Decode(const std::string& path) {
    Samples all = jk::test::DecodeFile(path);
    EXPECT_FALSE(all.empty()) << path;
    return all;
}

const std::string kDspPlugin = std::string(JK_BIN_DIR) + "/plugins/dsp_test.so";

// Runs the test DSP plug-in's first module, which halves every sample (rounding towards zero),
// as the chain's DSP stage.
void StartHalvingPlugin(DspPluginHost& host, AudioChain& chain) {
    std::string error;
    host.SetInput(&chain.Equalizer());
    ASSERT_TRUE(host.Load(kDspPlugin, error)) << error;
    ASSERT_TRUE(host.SelectModule(0, error)) << error;
    ASSERT_TRUE(host.Init(nullptr, error)) << error;
    chain.SetDspStage(&host);
}

// A chain on a manual output: the test moves the device on and sees what it played through the
// meter tap, the way the meters see it.
class ManualChain {
public:
    ManualChain() {
        auto output = std::make_unique<NullOutput>(NullOutput::Pace::Manual);
        output_ = output.get();
        chain_ = std::make_unique<AudioChain>(std::move(output));
    }

    AudioChain& operator*() { return *chain_; }
    AudioChain* operator->() { return chain_.get(); }
    NullOutput& Output() { return *output_; }

    // Loads `path` into the current reader and starts it on its port and the device.
    void PlayFile(const std::string& path) {
        ASSERT_TRUE(chain_->CurrentReader().SetFileName(path)) << path;
        chain_->ReleasePort(chain_->CurrentPort());
        Start();
    }
    // Starts the device; the tick that follows finds its queue empty (a manual output hears
    // everything at once), so the meter tap hands on every frame as it is played.
    void Start() {
        ASSERT_TRUE(chain_->WaveDevDo(2));
        Tick();
    }
    // Plays `frames` frames and returns them as the device played them.
    Samples Play(int frames) {
        Samples played;
        Samples piece(2 * 1024);
        while (frames > 0) {
            const int n = std::min(frames, 1024);
            EXPECT_EQ(output_->Advance(n), n);
            EXPECT_EQ(chain_->Connector().CopyRecent(piece.data(), n), n);
            played.insert(played.end(), piece.begin(), piece.begin() + 2 * n);
            frames -= n;
        }
        return played;
    }
    // Runs the tick and keeps its events.
    void Tick() {
        for (AudioChain::Event& event : chain_->Tick()) {
            events_.push_back(std::move(event));
        }
    }
    std::vector<AudioChain::Event> TakeEvents() {
        Tick();
        return std::exchange(events_, {});
    }
    // Ticks until the render trigger reports its stop (20 s at most: a safety net, not a time
    // limit) and returns the events up to then.
    std::vector<AudioChain::Event> WaitForRenderEnd() {
        const auto stop = [this] {
            return std::any_of(events_.begin(), events_.end(),
                               [](const auto& e) { return e.kind == Kind::WFWTrgStop; });
        };
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!stop() && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            Tick();
        }
        return std::exchange(events_, {});
    }

private:
    NullOutput* output_ = nullptr;
    std::unique_ptr<AudioChain> chain_;
    std::vector<AudioChain::Event> events_;
};

// An output whose audio thread fills the whole queue the moment it starts, before the thread that
// started it runs on (as a fast chain on a busy machine does); nothing of it is heard yet.
class EagerOutput final : public platform::AudioOutput {
public:
    bool Start() override {
        started_ = true;
        Samples queue(static_cast<std::size_t>(BufferSize()) * NumBuffers() / 2);
        Source()->Read(queue.data(), static_cast<int>(queue.size() / 2));
        return true;
    }
    bool Stop() override { return !(started_ = false); }
    bool Pause() override { return true; }
    bool Resume() override { return true; }
    bool Close() override { return Stop(); }
    bool Discard() override { return true; }
    bool IsOpen() const override { return started_; }
    bool IsPlaying() const override { return started_; }
    bool IsPaused() const override { return false; }
    std::int64_t PositionMs() const override { return 0; }
    std::string DeviceName() const override { return "Eager output"; }

private:
    bool started_ = false;
};

class AudioChainTest : public ::testing::Test {
protected:
    // Makes `name` in the folder with sox from `input` (a file, or -n with the format) and
    // `effects`; a name ending in ".mp3" is then encoded by lame.
    std::string Make(const std::string& name, const std::string& input,
                     const std::string& effects) {
        const std::string path = folder_ / name;
        const bool mp3 = name.ends_with(".mp3");
        const std::string wav = mp3 ? path + ".wav" : path;
        EXPECT_TRUE(test::RunQuiet("sox -D " + input + " '" + wav + "' " + effects) &&
                    (!mp3 || test::RunQuiet("lame --quiet -b 160 '" + wav + "' '" + path + "'")))
            << name;
        return path;
    }
    std::string Constant(const std::string& name, int frames, std::int16_t value) {
        const std::string path = folder_ / name;
        WriteWav(path, frames, [value](int) { return value; });
        return path;
    }

    test::TempFolder folder_{"jk_chain"};
};

TEST_F(AudioChainTest, CrossfadeBetweenThePairsFollowsTheEnvelopesAndGains) {
    ManualChain chain;
    chain->SetBypassEq(true);
    chain->AFVol0().SetVolume(12288); // 0.75
    chain->AFVol1().SetVolume(8192);  // 0.5
    chain.PlayFile(Constant("old.wav", 88200, 10000));
    const Samples before = chain.Play(static_cast<int>(FrameOf(200)));
    EXPECT_EQ(before[2 * 100], 7500);

    // The player's crossfade: the pairs swap, the new current reader starts with a 200 ms
    // fade-in and the old one fades out now over 300 ms.
    chain->SwitchAudioIn();
    EXPECT_EQ(chain->CurrentPort(), 1);
    EXPECT_EQ(&chain->CurrentReader(), &chain->AF1());
    EXPECT_EQ(&chain->OtherVolume(), &chain->AFVol0());
    ASSERT_TRUE(chain->CurrentReader().SetFileName(Constant("new.wav", 88200, 16000)));
    chain->CurrentReader().SetFadeInLength(200);
    chain->ReleasePort(chain->CurrentPort());
    chain->OtherReader().FadeOutNow(300);
    const Samples got = chain.Play(static_cast<int>(FrameOf(500)));

    const double out_frames = static_cast<double>(FrameOf(300));
    const double in_frames = static_cast<double>(FrameOf(200));
    for (std::size_t i = 0; i < Frames(got); ++i) {
        const double f = static_cast<double>(i);
        const double old_gain = f < out_frames ? (out_frames - f) / out_frames : 0.0;
        const double new_gain = f < in_frames ? f / in_frames : 1.0;
        // Each reader rounds its envelope, then its volume stage rounds its gain.
        const int expected =
            VolumeStage::Scale(static_cast<int>(std::lround(10000 * old_gain)), 12288) +
            VolumeStage::Scale(static_cast<int>(std::lround(16000 * new_gain)), 8192);
        ASSERT_EQ(got[2 * i], expected) << "frame " << i;
        ASSERT_EQ(got[2 * i + 1], expected) << "frame " << i;
    }
    EXPECT_EQ(got.back(), 8000);

    // The end of the old track reaches the user-interface thread as the other port's closing.
    const std::vector<AudioChain::Event> events = chain.TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::WavMixerClosePort);
    EXPECT_EQ(events[0].index, 0);
    EXPECT_FALSE(chain->IsPortActive(0));
    EXPECT_TRUE(chain->IsPortActive(1));
    chain->SwitchAudioIn();
    EXPECT_EQ(chain->CurrentPort(), 0);
}

TEST_F(AudioChainTest, SeekWhilePlayingLandsOnTheRightSampleThroughTheStages) {
    // A ramp: the left sample tells the frame. The equaliser runs flat and the pitch shifter is
    // on at 0, so both are in the path without changing a sample by more than one step.
    const std::string ramp = folder_ / "ramp.wav";
    WriteWav(ramp, 88200, [](int f) { return static_cast<std::int16_t>(f % 30000); });
    ManualChain chain;
    chain.PlayFile(ramp);
    chain.Play(static_cast<int>(FrameOf(300)));

    // As the player seeks a playing track: pause, seek, discard the queued audio, resume.
    for (const std::int64_t ms : {1234, 20, 1990}) {
        ASSERT_TRUE(chain->WaveDevDo(3));
        ASSERT_TRUE(chain->CurrentReader().Seek(ms));
        ASSERT_TRUE(chain->WaveDevDo(6));
        EXPECT_TRUE(chain->IsInWaveDev(3));
        ASSERT_TRUE(chain->WaveDevDo(4));
        const Samples got = chain.Play(100);
        for (int i = 0; i < 100; ++i) {
            const std::int64_t expected = (FrameOf(ms) + i) % 30000;
            ASSERT_NEAR(got[2 * static_cast<std::size_t>(i)], expected, 1)
                << "seek to " << ms << " ms, frame " << i;
        }
    }
}

TEST_F(AudioChainTest, GaplessPartsPlayBackToBackAcrossTheSwitchOfPairs) {
    // One tone cut inside an MPEG frame into two MP3 files (the reader's own tests show that the
    // parts decode to the tone without a gap); the second part starts on the other pair the
    // moment the first has given its last frame, and the chain must neither lose nor add a
    // frame there.
    const std::string tone =
        Make("tone.wav", "-n -r 44100 -c 2 -b 16", "synth 2.6 sine 440 vol 0.5");
    const int cut = 57330;
    const std::string first =
        Make("a.mp3", "'" + tone + "'", "trim 0 " + std::to_string(cut) + "s");
    const std::string second = Make("b.mp3", "'" + tone + "'", "trim " + std::to_string(cut) + "s");
    Samples parts = Decode(first);
    ASSERT_EQ(Frames(parts), static_cast<std::size_t>(cut));
    const Samples rest = Decode(second);
    parts.insert(parts.end(), rest.begin(), rest.end());
    ASSERT_EQ(Frames(parts), Frames(Decode(tone)));

    ManualChain chain;
    chain->SetBypassEq(true);
    chain.PlayFile(first);
    Samples joined = chain.Play(cut);
    chain->SwitchAudioIn();
    ASSERT_TRUE(chain->CurrentReader().SetFileName(second));
    chain->ReleasePort(chain->CurrentPort());
    const Samples tail = chain.Play(static_cast<int>(Frames(rest)) + 100);
    joined.insert(joined.end(), tail.begin(), tail.end());

    ASSERT_EQ(joined.size(), parts.size() + 200);
    EXPECT_TRUE(std::equal(parts.begin(), parts.end(), joined.begin()));
    EXPECT_TRUE(
        std::all_of(joined.end() - 200, joined.end(), [](std::int16_t s) { return s == 0; }));
    // The first part's end reaches the user-interface thread as its port's closing, the second
    // part's end as the other port's.
    const std::vector<AudioChain::Event> events = chain.TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, Kind::WavMixerClosePort);
    EXPECT_EQ(events[0].index, 0);
    EXPECT_EQ(events[1].kind, Kind::WavMixerClosePort);
    EXPECT_EQ(events[1].index, 1);
}

// Renders `track` offline on a manual output with the same settings, for comparison.
Samples OfflineRender(const std::string& track, int pitch,
                      const std::array<double, Equaliser::kBands>& gains, int frames) {
    ManualChain chain;
    chain->PitchControl().SetPitch(pitch);
    chain->Equalizer().SetGains(gains);
    chain.PlayFile(track);
    return chain.Play(frames);
}

TEST_F(AudioChainTest, RenderingToFilesWritesEachTrackAndStopsAtItsEnd) {
    const std::array<double, Equaliser::kBands> gains{6, 4, 2, 0, -2, -4, 3, 5, -6, 1};
    constexpr int kPitch = 7;
    const std::string tracks[] = {
        Make("chirp.mp3", "-n -r 44100 -c 2 -b 16", "synth 1.5 sine 200:5000 vol 0.4"),
        Make("tone.wav", "-n -r 32000 -c 1 -b 16", "synth 1.2 sine 700 vol 0.4"),
    };
    ManualChain chain;
    chain->PitchControl().SetPitch(kPitch);
    chain->Equalizer().SetGains(gains);
    // Files are rendered from the equaliser: a DSP plug-in only acts on what is played.
    DspPluginHost dsp;
    ASSERT_NO_FATAL_FAILURE(StartHalvingPlugin(dsp, *chain));
    chain->SetRenderToFile(true);
    EXPECT_EQ(chain->OutputLatency(), 0);

    int number = 0;
    for (const std::string& track : tracks) {
        SCOPED_TRACE(track);
        const std::string target = folder_ / ("rendered" + std::to_string(++number) + ".wav");
        // As the player loads a track and plays it to a file: the reader gets the file, the
        // writer its name; the port is held while the reader is placed, the trigger restarted
        // and the port released.
        chain->HoldPort(chain->CurrentPort());
        ASSERT_TRUE(chain->CurrentReader().SetFileName(track));
        chain->WaveFileWriter().SetFileName(target);
        ASSERT_TRUE(chain->CurrentReader().Seek(0));
        ASSERT_TRUE(chain->WaveDevDo(1));
        ASSERT_TRUE(chain->WaveDevDo(2));
        EXPECT_TRUE(chain->IsInWaveDev(2)); // waiting for its port
        chain->ReleasePort(chain->CurrentPort());

        const std::vector<AudioChain::Event> events = chain.WaitForRenderEnd();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].kind, Kind::WavMixerClosePort);
        EXPECT_EQ(events[0].index, chain->CurrentPort());
        EXPECT_EQ(events[1].kind, Kind::WFWTrgStop);
        EXPECT_EQ(events[1].cause, TriggerStopCause::SourceEnded);
        EXPECT_EQ(events[1].message, "");
        // The trigger stopped by itself and its file is already finished.
        EXPECT_FALSE(chain->IsInWaveDev(2));
        EXPECT_EQ(chain->WFWTrg().State(), TriggerState::Closed);

        const Samples written = Decode(target);
        const int length = static_cast<int>(Frames(Decode(track)));
        ASSERT_EQ(Frames(written), static_cast<std::size_t>(length));
        const Samples offline = OfflineRender(track, kPitch, gains, length);
        ASSERT_EQ(written.size(), offline.size());
        int worst = 0;
        for (std::size_t i = 0; i < written.size(); ++i) {
            worst = std::max(worst, std::abs(written[i] - offline[i]));
        }
        EXPECT_EQ(worst, 0);
    }
    chain->SetRenderToFile(false);
    EXPECT_FALSE(chain->RenderToFile());
}

TEST_F(AudioChainTest, BadInputOnOnePortLeavesTheOtherPlaying) {
    std::string noise;
    core::RandomSource random(11);
    for (int i = 0; i < 30000; ++i) {
        noise.push_back(static_cast<char>(random()));
    }
    const std::string corrupt = folder_ / "corrupt.mp3";
    std::ofstream(corrupt, std::ios::binary) << noise;
    const std::string tone = Make("tone.mp3", "-n -r 44100 -c 2 -b 16", "synth 3 sine 440 vol 0.3");

    struct Case {
        const char* name;
        bool cut_while_playing; // else the file is refused when it is loaded
        const char* message;
    };
    for (const Case& c : {Case{"refused", false, "no MPEG audio frames found"},
                          Case{"cut while playing", true, "cut short"}}) {
        SCOPED_TRACE(c.name);
        ManualChain chain;
        chain->SetBypassEq(true);
        chain.PlayFile(Constant("steady.wav", 441000, 5000));
        chain->SwitchAudioIn();
        std::string path = corrupt;
        if (c.cut_while_playing) {
            path = folder_ / "playing.mp3";
            fs::remove(path);
            fs::copy_file(tone, path);
            ASSERT_TRUE(chain->CurrentReader().SetFileName(path));
        } else {
            EXPECT_FALSE(chain->CurrentReader().SetFileName(path));
        }
        chain->ReleasePort(1);
        const Samples both = chain.Play(22050);
        if (c.cut_while_playing) {
            EXPECT_NE(both[2 * 20000], 5000); // the tone plays over the steady level
            fs::resize_file(path, fs::file_size(path) / 5);
        }
        chain.Play(44100);
        // The other port plays on alone, sample for sample.
        const Samples after = chain.Play(4410);
        EXPECT_TRUE(
            std::all_of(after.begin(), after.end(), [](std::int16_t s) { return s == 5000; }));
        EXPECT_TRUE(chain->IsPortActive(0));
        EXPECT_FALSE(chain->IsPortActive(1));

        const std::vector<AudioChain::Event> events = chain.TakeEvents();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].kind, Kind::AF0Error);
        EXPECT_EQ(events[0].index, 1);
        EXPECT_EQ(events[0].component, "AF1");
        EXPECT_NE(events[0].message.find(c.message), std::string::npos) << events[0].message;
        EXPECT_NE(events[0].message.find(path), std::string::npos) << events[0].message;
        EXPECT_EQ(events[1].kind, Kind::WavMixerClosePort);
        EXPECT_EQ(events[1].index, 1);
    }
}

TEST_F(AudioChainTest, DeviceCodesActOnTheOutputOrOnTheRenderTrigger) {
    ManualChain chain;
    ASSERT_TRUE(chain->CurrentReader().SetFileName(Constant("steady.wav", 44100, 100)));
    chain->ReleasePort(0);
    struct Step {
        int operation;
        bool playing;
        bool paused;
    };
    // Carries out the operations and checks the state the queries report after each.
    auto run = [&chain](const char* what, std::initializer_list<Step> steps) {
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(what) + " operation " + std::to_string(step.operation));
            EXPECT_TRUE(chain->WaveDevDo(step.operation));
            EXPECT_EQ(chain->IsInWaveDev(2), step.playing);
            EXPECT_EQ(chain->IsInWaveDev(3), step.paused);
            // The output is left alone while files are rendered.
            EXPECT_EQ(chain.Output().IsPlaying(), !chain->RenderToFile() && step.playing);
        }
    };
    run("output", {{2, true, false},
                   {3, true, true},
                   {4, true, false},
                   {6, true, true},
                   {2, true, true},
                   {4, true, false},
                   {1, false, false},
                   {4, false, false},
                   {2, true, false},
                   {5, false, false}});
    EXPECT_FALSE(chain->WaveDevDo(7));
    EXPECT_NE(chain->LastDeviceError().find("7"), std::string::npos);
    EXPECT_FALSE(chain->IsInWaveDev(1));

    // Switching to files closes the output.
    chain->SetRenderToFile(true);
    EXPECT_FALSE(chain.Output().IsOpen());
    chain->WaveFileWriter().SetFileName(folder_ / "render.wav");
    chain->HoldPort(0);
    run("render", {{2, true, false},
                   {1, false, false},
                   {6, false, false},
                   {2, true, false},
                   {5, false, false}});

    // A start that waits for its port is carried out by the tick once the mixer has released
    // the port: the whole file is rendered.
    ASSERT_TRUE(chain->WaveDevDo(2));
    EXPECT_EQ(chain->WFWTrg().State(), TriggerState::Closed);
    chain->WavMixer().Release(0);
    const std::vector<AudioChain::Event> events = chain.WaitForRenderEnd();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, Kind::WFWTrgStop);
    EXPECT_EQ(Frames(Decode(folder_ / "render.wav")), 44100u);
    chain->SetRenderToFile(false);
    EXPECT_EQ(chain->WFWTrg().State(), TriggerState::Closed);
    EXPECT_FALSE(chain->IsInWaveDev(2));
}

TEST_F(AudioChainTest, OutputLatencyCountsTheOutputQueue) {
    ManualChain chain;
    EXPECT_EQ(chain->OutputLatency(), 0); // no file
    ASSERT_TRUE(chain->CurrentReader().SetFileName(Constant("steady.wav", 4410, 1)));
    struct Case {
        int buffer_size;
        int buffers;
        int latency;
    };
    // 4096 x 30 bytes of 16-bit stereo at 44100 Hz; mono or low-rate files are converted, so
    // the file's own format does not enter.
    for (const Case& c : {Case{4096, 30, 696}, Case{8192, 30, 1393}, Case{2048, 4, 46}}) {
        chain->WaveOut().SetBufferSize(c.buffer_size);
        chain->WaveOut().SetNumBuffers(c.buffers);
        EXPECT_EQ(chain->OutputLatency(), c.latency) << c.buffer_size << " x " << c.buffers;
    }
    chain->SetRenderToFile(true);
    EXPECT_EQ(chain->OutputLatency(), 0);
}

TEST_F(AudioChainTest, MetersHearTheOutputAfterItsQueueAndTheDspPluginActsBeforeIt) {
    ManualChain chain;
    chain->SetBypassEq(true);
    DspPluginHost dsp;
    ASSERT_NO_FATAL_FAILURE(StartHalvingPlugin(dsp, *chain));
    ASSERT_TRUE(chain->CurrentReader().SetFileName(Constant("steady.wav", 441000, 9000)));
    chain->ReleasePort(0);
    ASSERT_TRUE(chain->WaveDevDo(2));
    // Until a tick has measured the device's queue the meters assume the full nominal queue:
    // what the device took in has not been heard yet.
    chain.Output().Advance(20000);
    Samples recent(2 * 2048);
    EXPECT_EQ(chain->Connector().CopyRecent(recent.data(), 2048), 0);
    // The manual device hears what it takes at once; from the next tick the meters follow.
    chain.Tick();
    chain.Output().Advance(1024);
    ASSERT_EQ(chain->Connector().CopyRecent(recent.data(), 2048), 2048);
    EXPECT_TRUE(
        std::all_of(recent.begin(), recent.end(), [](std::int16_t s) { return s == 4500; }));
    EXPECT_NEAR(chain->Connector().ReadLevels(0).level[0], 4500, 1);

    // The visualisation data passes the pre-amplifier at 24000 / 16384.
    EXPECT_EQ(chain->VISPreAMP().Volume(), AudioChain::kVisPreAmpVolume);
    Connector::VisData vis;
    ASSERT_TRUE(chain->Connector().ReadVisData(vis, chain->VISPreAMP().Volume()));
    // 4500 * 24000 / 16384 = 6591.8, as a signed 8-bit sample 6591.8 / 256 rounds to 26.
    EXPECT_EQ(static_cast<signed char>(vis.waveform[0][0]), 26);

    // Without the stage the equaliser feeds the output directly.
    chain->SetDspStage(nullptr);
    EXPECT_EQ(chain->DspStage(), nullptr);
    EXPECT_EQ(chain.Play(100)[0], 9000);
}

TEST_F(AudioChainTest, MetersWaitForAQueueTheDeviceFilledAsItStarted) {
    AudioChain chain(std::make_unique<EagerOutput>());
    ASSERT_TRUE(chain.CurrentReader().SetFileName(Constant("steady.wav", 44100, 9000)));
    chain.ReleasePort(0);
    ASSERT_TRUE(chain.WaveDevDo(2));
    Samples recent(2 * 2048);
    EXPECT_EQ(chain.Connector().CopyRecent(recent.data(), 2048), 0);
    // The tick measures the whole queue as not heard yet.
    chain.Tick();
    EXPECT_EQ(chain.Connector().CopyRecent(recent.data(), 2048), 0);
    EXPECT_EQ(chain.Connector().ReadLevels(0).level[0], 0);
}

} // namespace
} // namespace jk::playback
