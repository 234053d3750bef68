/*
 * Tests DspPluginHost, which pulls stereo 16-bit frames from an AudioSource, runs them through the
 * selected module of a loaded DSP plug-in, and hands the result on through Read. Synthetic sources
 * put a known value in each frame, so the output shows whether a frame was processed (halved),
 * repeated, dropped or passed through. The fixture loads the test plug-in and reads counters and
 * pointers that the plug-in records (init, config and quit counts, last parent and instance)
 * through Count and Call. The tests cover passthrough whenever no module runs, odd and oversized
 * blocks, the load/init/quit/unload lifecycle, refused files, and a race between an audio thread
 * reading and a control thread unloading.
 */
#include "playback/DspPluginHost.h"

#include "PluginTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace jk::playback {
namespace {

using test::kDspTestPlugin;

// Module numbers of the test plug-in.
constexpr int kHalve = 0;
constexpr int kFailsInit = 1;
constexpr int kRepeatFrames = 2;
constexpr int kKeepEveryOther = 3;
// This module reports more output frames than it was given; the host must still deliver each one
// in order.
constexpr int kClaimsTooMany = 4;
// Selecting this module fails, and the error names ModifySamples.
constexpr int kLacksModifySamples = 5;

// Frame n holds f(n) on the left and -f(n) on the right, for `frames` frames (-1: no end).
class MirroredSource : public AudioSource {
public:
    using Function = std::int16_t (*)(std::int64_t frame);
    // A negative frame count makes left_ negative, so Read never limits the count and the source
    // never ends.
    explicit MirroredSource(Function f, int frames = -1) : f_(f), left_(frames) {}
    int Read(std::int16_t* out, int frames) override {
        if (left_ >= 0) {
            // Clamps to the frames still left, so once left_ reaches 0 every Read returns 0, which
            // marks the end of input.
            frames = static_cast<int>(std::min<std::int64_t>(frames, left_));
            left_ -= frames;
        }
        for (int i = 0; i < frames; ++i) {
            out[2 * i] = f_(next_);
            // The right channel is the negation of the left, so a module that treats both channels
            // alike keeps out[2i+1] == -out[2i].
            out[2 * i + 1] = static_cast<std::int16_t>(-f_(next_));
            ++next_;
        }
        return frames;
    }

private:
    Function f_;
    std::int64_t left_;
    // Index of the next frame to produce, carried across calls so that consecutive reads continue
    // the sequence.
    std::int64_t next_ = 0;
};

// Counts up in even steps, so that every frame tells which input frame it came from.
class CountingSource : public MirroredSource {
public:
    explicit CountingSource(int frames = -1) : MirroredSource(Value, frames) {}
    static std::int16_t Value(std::int64_t frame) {
        // Wrapping at 15000 keeps the largest value, 2*14999+2 = 30000, within int16; being even
        // makes halving exact, e.g. frame 0 gives 2 and halved gives 1; never being 0 means a
        // halved frame always differs from the input.
        return static_cast<std::int16_t>(2 * (frame % 15000) + 2); // even, never 0
    }
};

// A 1 kHz sine at about -1.3 dBFS, the right channel in opposite phase.
class SineSource : public MirroredSource {
public:
    SineSource() : MirroredSource(Sample) {}
    static std::int16_t Sample(std::int64_t frame) {
        return static_cast<std::int16_t>(
            std::lround(28000.0 * std::sin(2.0 * std::numbers::pi * 1000.0 * frame / kSampleRate)));
    }
};

// Gives what passthrough must produce: the first `frames` frames of a fresh, unprocessed
// CountingSource.
std::vector<std::int16_t> Expected(int frames) {
    CountingSource source;
    return RenderFrames(source, frames);
}

class DspPluginHostTest : public test::PluginTest {
public:
    DspPluginHostTest() : PluginTest(kDspTestPlugin) {}

    // Loads the test plug-in and starts `module` in `host`.
    void Start(DspPluginHost& host, int module, void* parent = nullptr) {
        LoadAndSelect(host, module);
        std::string error;
        // A failed ASSERT here returns only from this helper, so callers that depend on a running
        // module check IsRunning or the output themselves.
        ASSERT_TRUE(host.Init(parent, error)) << error;
    }
};

TEST_F(DspPluginHostTest, HalvesARenderedSine) {
    SineSource sine;
    DspPluginHost host(&sine);
    // The address of this local serves as a distinctive parent pointer; TestLastParent shows that
    // Init passed it to the plug-in unchanged.
    int parent = 0;
    Start(host, kHalve, &parent);
    EXPECT_TRUE(host.IsRunning());
    EXPECT_EQ(host.Description(), "Jukora test DSP");
    ASSERT_EQ(host.ModuleCount(), 6);
    EXPECT_EQ(host.ModuleDescriptions()[kHalve], "Halve the level");
    EXPECT_EQ(Call<void* (*)()>("TestLastParent")(), &parent);
    EXPECT_NE(Call<void* (*)()>("TestLastInstance")(), nullptr);

    // Blocks of an odd size and one larger than the host's own block.
    std::vector<std::int16_t> out = RenderFrames(host, 4000, 999);
    const std::vector<std::int16_t> big =
        RenderFrames(host, DspPluginHost::kBlockFrames + 100, DspPluginHost::kBlockFrames + 100);
    out.insert(out.end(), big.begin(), big.end());
    ASSERT_EQ(out.size(), static_cast<std::size_t>(4000 + DspPluginHost::kBlockFrames + 100) * 2);
    for (std::size_t frame = 0; frame < out.size() / 2; ++frame) {
        const double half = SineSource::Sample(static_cast<std::int64_t>(frame)) / 2.0;
        // A tolerance of 1 allows for rounding when an odd sine sample is halved.
        ASSERT_LE(std::abs(out[2 * frame] - half), 1.0) << "frame " << frame;
        ASSERT_LE(std::abs(out[2 * frame + 1] + half), 1.0) << "frame " << frame;
    }
}

TEST_F(DspPluginHostTest, PassesThroughWhenNothingProcesses) {
    struct Case {
        const char* what;
        void (*arrange)(DspPluginHost& host, DspPluginHostTest& test);
    };
    const Case cases[] = {
        {"nothing loaded", [](DspPluginHost&, DspPluginHostTest&) {}},
        {"loaded, no module started",
         [](DspPluginHost& host, DspPluginHostTest& test) { test.LoadAndSelect(host, kHalve); }},
        {"disabled",
         [](DspPluginHost& host, DspPluginHostTest& test) {
             test.Start(host, kHalve);
             host.SetEnabled(false);
         }},
        {"quit",
         [](DspPluginHost& host, DspPluginHostTest& test) {
             test.Start(host, kHalve);
             host.Quit();
         }},
        {"unloaded",
         [](DspPluginHost& host, DspPluginHostTest& test) {
             test.Start(host, kHalve);
             host.Unload();
         }},
        {"Init failed",
         [](DspPluginHost& host, DspPluginHostTest& test) {
             test.LoadAndSelect(host, kFailsInit);
             std::string error;
             EXPECT_FALSE(host.Init(nullptr, error));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountingSource source;
        DspPluginHost host(&source);
        c.arrange(host, *this);
        // Each arrangement leaves the host either not running or disabled, and the output must
        // then match the input frame for frame across blocks of 700.
        EXPECT_FALSE(host.IsRunning() && host.Enabled());
        EXPECT_EQ(RenderFrames(host, 3000, 700), Expected(3000));
    }
}

TEST_F(DspPluginHostTest, EnablingAgainResumesProcessing) {
    CountingSource source;
    DspPluginHost host(&source);
    Start(host, kHalve);
    host.SetEnabled(false);
    EXPECT_EQ(RenderFrames(host, 100), Expected(100));
    host.SetEnabled(true);
    const std::vector<std::int16_t> out = RenderFrames(host, 100);
    ASSERT_EQ(out.size(), 200u);
    // Processing picks up at input frame 100, so no frames were lost or replayed while disabled,
    // and the zero quit count shows that disabling did not quit the module.
    EXPECT_EQ(out[0], CountingSource::Value(100) / 2);
    EXPECT_EQ(Count("TestQuitCount"), 0);
}

TEST_F(DspPluginHostTest, LifecycleCallsInitConfigAndQuitOnce) {
    CountingSource source;
    DspPluginHost host(&source);
    Start(host, kHalve);
    // kHalve has settings, so Configure succeeds and calls the plug-in's config entry once.
    EXPECT_TRUE(host.Configure());
    EXPECT_EQ(Count("TestConfigCount"), 1);
    RenderFrames(host, 10);
    // Loading again ends the running plug-in first.
    Start(host, kRepeatFrames);
    EXPECT_FALSE(host.Configure()); // this module has no settings
    EXPECT_EQ(Count("TestInitCount"), 2);
    EXPECT_EQ(Count("TestQuitCount"), 1);
    host.Quit();
    // A second Quit does nothing, and Unload after Quit does not quit again; only the scoped host
    // destroyed while running adds the third quit.
    host.Quit();
    EXPECT_EQ(Count("TestQuitCount"), 2);
    host.Unload();
    EXPECT_FALSE(host.IsLoaded());
    EXPECT_EQ(host.ModuleCount(), 0);
    EXPECT_EQ(Count("TestQuitCount"), 2);
    {
        DspPluginHost dropped(&source);
        Start(dropped, kHalve);
    }
    EXPECT_EQ(Count("TestQuitCount"), 3);
}

TEST_F(DspPluginHostTest, MoreFramesThanGivenAreKeptForTheNextRead) {
    // Both modules turn each input frame into two output frames, and the blocks vary from 1 to
    // 5000 frames, so surplus frames must carry over between reads in order.
    for (const int module : {kRepeatFrames, kClaimsTooMany}) {
        SCOPED_TRACE(module);
        CountingSource source;
        DspPluginHost host(&source);
        Start(host, module);
        std::vector<std::int16_t> out;
        for (const int block : {1, 333, 1000, 5000, 64, 2}) {
            const std::vector<std::int16_t> piece = RenderFrames(host, block, block);
            ASSERT_EQ(piece.size(), static_cast<std::size_t>(block) * 2);
            out.insert(out.end(), piece.begin(), piece.end());
        }
        for (std::size_t frame = 0; frame < out.size() / 2; ++frame) {
            // Integer division maps output frames 0 and 1 to input frame 0, frames 2 and 3 to
            // input frame 1, and so on.
            ASSERT_EQ(out[2 * frame], CountingSource::Value(static_cast<std::int64_t>(frame / 2)))
                << "frame " << frame;
        }
    }
}

TEST_F(DspPluginHostTest, FewerFramesThanGivenStillFillTheRequest) {
    CountingSource source;
    DspPluginHost host(&source);
    Start(host, kKeepEveryOther);
    // The module gives back fewer frames than it receives, so the host must pull more input until
    // each request of 1000 frames is full.
    const std::vector<std::int16_t> out = RenderFrames(host, 3000, 1000);
    ASSERT_EQ(out.size(), 6000u);
    // Every frame kept is a later input frame than the one before, and at most one was dropped
    // in between (blocks of odd length start their count afresh).
    EXPECT_EQ(out[0], CountingSource::Value(0));
    for (std::size_t frame = 1; frame < out.size() / 2; ++frame) {
        // Values rise by 2 per input frame, so half the difference is the gap in input index; 3000
        // output frames use at most 6000 input frames, so the wrap at 15000 never occurs here.
        const int step = (out[2 * frame] - out[2 * frame - 2]) / 2;
        ASSERT_TRUE(step == 1 || step == 2) << "frame " << frame << " step " << step;
        ASSERT_EQ(out[2 * frame + 1], -out[2 * frame]);
    }
}

TEST_F(DspPluginHostTest, InputThatEndsGivesWhatThereWas) {
    CountingSource source(1500);
    DspPluginHost host(&source);
    Start(host, kKeepEveryOther);
    std::int16_t out[2 * 1000];
    // The 1500-frame source yields 750 kept frames; the first read returns them short of 1000, and
    // the next returns 0 because input has ended.
    EXPECT_EQ(host.Read(out, 1000), 750);
    EXPECT_EQ(host.Read(out, 1000), 0);
}

TEST_F(DspPluginHostTest, FailuresSayWhyAndLeaveNothingRunning) {
    CountingSource source;
    DspPluginHost host(&source);
    std::string error;
    ASSERT_TRUE(host.Load(kDspTestPlugin, error)) << error;
    // Init without a selected module fails; index 6 is one past the six modules; kFailsInit can be
    // selected, but its Init result is reported and nothing is left running.
    EXPECT_FALSE(host.Init(nullptr, error));
    EXPECT_NE(error.find("no module"), std::string::npos) << error;
    EXPECT_FALSE(host.SelectModule(6, error));
    EXPECT_NE(error.find("no module 6"), std::string::npos) << error;
    EXPECT_FALSE(host.SelectModule(kLacksModifySamples, error));
    EXPECT_NE(error.find("ModifySamples"), std::string::npos) << error;
    ASSERT_TRUE(host.SelectModule(kFailsInit, error)) << error;
    EXPECT_FALSE(host.Init(nullptr, error));
    EXPECT_NE(error.find("Init returned 1"), std::string::npos) << error;
    EXPECT_FALSE(host.IsRunning());
    EXPECT_TRUE(host.IsLoaded());
    host.Unload();
    EXPECT_FALSE(host.SelectModule(0, error));
    EXPECT_NE(error.find("no DSP plug-in is loaded"), std::string::npos) << error;
    EXPECT_EQ(Count("TestQuitCount"), 0); // a module that did not start is not quit
}

TEST_F(DspPluginHostTest, BadPlugInFilesAreRefused) {
    test::TempFolder folder;
    // Each damaged file must be refused by Load, after which Init fails and the host passes audio
    // through unchanged; the init counter staying 0 shows that none of them reached the test
    // plug-in's init.
    for (const test::BadPlugIn& bad :
         BadPlugIns(folder, test::kVisTestPlugin, "winampDSPGetHeader2", "0x10")) {
        SCOPED_TRACE(bad.path + " fault " + std::to_string(bad.fault));
        CountingSource source;
        DspPluginHost host(&source);
        ExpectRefused(host, bad);
        std::string error;
        EXPECT_FALSE(host.Init(nullptr, error));
        EXPECT_EQ(RenderFrames(host, 500), Expected(500));
    }
    EXPECT_EQ(Count("TestInitCount"), 0);
}

// The audio thread keeps pulling while the controlling thread loads, starts, switches, stops
// and unloads the plug-in: every frame comes out whole, either processed or not.
TEST_F(DspPluginHostTest, UnloadWhileAnotherThreadPulls) {
    control_.Close(); // so that every Unload really unmaps the plug-in
    CountingSource source;
    DspPluginHost host(&source);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> halved{0};
    std::atomic<int> wrong{0};
    // The audio thread tracks the input frame index itself and classifies each frame as halved on
    // both channels or untouched; any other content, such as a frame mixed from both states or
    // corrupted, counts as wrong.
    std::thread audio([&] {
        std::vector<std::int16_t> block(2 * 257);
        std::int64_t frame = 0;
        while (!stop.load()) {
            const int got = host.Read(block.data(), 257);
            for (int i = 0; i < got; ++i, ++frame) {
                const std::int16_t value = CountingSource::Value(frame);
                if (block[2 * i] == value / 2 && block[2 * i + 1] == -value / 2) {
                    halved.fetch_add(1);
                } else if (block[2 * i] != value || block[2 * i + 1] != -value) {
                    wrong.fetch_add(1);
                }
            }
            reads.fetch_add(1);
        }
    });
    // Lets the audio thread through a few more reads.
    const auto let_audio_run = [&] {
        // Waits until the audio thread has finished three more reads, so that each state change is
        // exercised while reads are going on.
        const int target = reads.load() + 3;
        while (reads.load() < target) {
            std::this_thread::yield();
        }
    };
    for (int round = 0; round < 20; ++round) {
        std::string error;
        ASSERT_TRUE(host.Load(kDspTestPlugin, error)) << error;
        ASSERT_TRUE(host.SelectModule(kHalve, error)) << error;
        ASSERT_TRUE(host.Init(nullptr, error)) << error;
        let_audio_run();
        host.SetEnabled(false);
        let_audio_run();
        host.SetEnabled(true);
        let_audio_run();
        // Even rounds quit before unloading, odd rounds unload a running module, so both paths
        // race with Read.
        if (round % 2 == 0) {
            host.Quit();
            let_audio_run();
        }
        host.Unload();
        let_audio_run();
    }
    stop.store(true);
    audio.join();
    // No frame may be damaged, and at least some must have been processed, or the test would not
    // have exercised the plug-in.
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(halved.load(), 0);
}

} // namespace
} // namespace jk::playback
