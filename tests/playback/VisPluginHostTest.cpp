/*
 * Tests VisPluginHost, which loads a visualisation plug-in, selects one of its modules and runs it
 * on a thread of its own. Each Render gets spectrum and waveform rows, taken either from a data
 * source the test sets or from a Connector. The test plug-in exports Test* functions that the
 * fixture calls to read back what it recorded and to set its delay and the rows it asks for; what
 * it records includes render, init, quit and config counts, the bytes it saw and calls from a
 * foreign thread. EventLog collects the host's activate and quit events under a mutex, so tests
 * can wait for them from their own thread.
 */
#include "playback/VisPluginHost.h"

#include "PluginTestSupport.h"
#include "playback/VolumeStage.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace jk::playback {
namespace {

using test::kVisTestPlugin;

// Module numbers of the test plug-in.
constexpr int kCounts = 0;
constexpr int kFailsInit = 1;
constexpr int kEndsOnThirdRender = 2;
constexpr int kLacksRender = 3;

// Values of the kind argument of TestSeenByte, choosing the spectrum or the waveform row.
constexpr int kSpectrum = 0;
constexpr int kWaveform = 1;

// Only a guard against a hang: every wait ends as soon as what it waits for has happened.
constexpr auto kPatience = std::chrono::seconds(20);

// Spectrum and waveform rows that tell every byte apart.
Connector::VisData Pattern() {
    Connector::VisData data;
    for (int c = 0; c < kChannels; ++c) {
        for (int i = 0; i < Connector::kVisSamples; ++i) {
            // Masking keeps each value in a byte. At index 10 the spectrum bytes are 10 and 110
            // and the waveform bytes 37 and 87, the values the row cases rely on.
            data.spectrum[c][i] = static_cast<unsigned char>((i + 100 * c) & 0xff);
            data.waveform[c][i] = static_cast<unsigned char>((3 * i + 7 + 50 * c) & 0xff);
        }
    }
    return data;
}

// The host's events as they arrive on its thread.
class EventLog {
public:
    // The handlers run on the host's thread. Each one changes the counts under the mutex and then
    // notifies, so a waiting test wakes up.
    void Attach(VisPluginHost& host) {
        host.SetOnPlugInActivate([this] {
            std::lock_guard lock(mutex_);
            ++activations_;
            changed_.notify_all();
        });
        host.SetOnPlugInQuit([this](const std::string& reason) {
            std::lock_guard lock(mutex_);
            quits_.push_back(reason);
            changed_.notify_all();
        });
    }
    // Returns false if fewer than count quits arrive within kPatience.
    bool WaitForQuits(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return quits_.size() >= count; });
    }
    bool WaitForActivations(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return activations_ >= count; });
    }
    int Activations() {
        std::lock_guard lock(mutex_);
        return activations_;
    }
    std::vector<std::string> Quits() {
        std::lock_guard lock(mutex_);
        return quits_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int activations_ = 0;
    std::vector<std::string> quits_;
};

class VisPluginHostTest : public test::PluginTest {
public:
    VisPluginHostTest() : PluginTest(kVisTestPlugin) {}

    // The log is attached only after the base SetUp, to the host this fixture owns.
    void SetUp() override {
        PluginTest::SetUp();
        events_.Attach(host_);
    }

    int Seen(int kind, int channel, int index) {
        // The byte the plug-in last saw at (kind, channel, index) in the rows it was given.
        return Call<int (*)(int, int, int)>("TestSeenByte")(kind, channel, index);
    }

    // Has the host hand `data` to every Render; `data` must outlive the module's run.
    void Give(const Connector::VisData& data) {
        // Copies the whole rows on every request. Because the lambda holds a reference, data must
        // outlive the run.
        host_.SetDataSource([&data](Connector::VisData& rows) {
            rows = data;
            return true;
        });
    }

    // Loads the test plug-in and starts `module`.
    void Start(int module, void* parent = nullptr) {
        LoadAndSelect(host_, module);
        std::string error;
        // On failure the host's own message explains the failed assertion.
        ASSERT_TRUE(host_.Start(parent, error)) << error;
    }
    // Polls the plug-in's render count every millisecond until it reaches count or kPatience runs
    // out.
    bool WaitForRenders(int count) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (Count("TestRenderCount") < count) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    EventLog events_;
    VisPluginHost host_; // after the log: it goes first and raises its last event into it
};

TEST_F(VisPluginHostTest, RendersAtItsPaceOnItsOwnThreadWithTheDataGiven) {
    const Connector::VisData pattern = Pattern();
    Give(pattern);
    constexpr int kDelayMs = 20;
    // Asks the module to wait 20 ms between renders. The minimum interval checked after Stop rests
    // on this.
    Call<void (*)(int)>("TestSetDelay")(kDelayMs);
    int parent = 0;
    Start(kCounts, &parent);
    ASSERT_TRUE(events_.WaitForActivations(1));
    ASSERT_TRUE(WaitForRenders(4));
    EXPECT_TRUE(host_.IsRunning());
    EXPECT_EQ(host_.Description(), "Jukora test visualisation");
    EXPECT_EQ(host_.ModuleDescriptions()[kCounts], "Count renders");
    // The parent pointer given to Start reaches the plug-in unchanged.
    EXPECT_EQ(Call<void* (*)()>("TestLastParent")(), &parent);
    EXPECT_NE(Call<void* (*)()>("TestLastInstance")(), nullptr);
    EXPECT_EQ(Count("TestLastRate"), kSampleRate);
    EXPECT_EQ(Count("TestLastChannels"), kChannels);
    for (const int index : {0, 1, 255, 300, 575}) {
        for (int c = 0; c < kChannels; ++c) {
            EXPECT_EQ(Seen(kSpectrum, c, index), pattern.spectrum[c][index]) << c << " " << index;
            EXPECT_EQ(Seen(kWaveform, c, index), pattern.waveform[c][index]) << c << " " << index;
        }
    }
    host_.Stop();
    EXPECT_FALSE(host_.IsRunning());
    // Never two calls closer than the module asked for (a lower bound only; the clock the
    // plug-in reads ticks in microseconds).
    EXPECT_GE(Call<long long (*)()>("TestMinIntervalUs")(), kDelayMs * 1000 - 1);
    // The plug-in counted no calls from a foreign thread.
    EXPECT_EQ(Count("TestForeignThreadCalls"), 0);
    EXPECT_EQ(Count("TestInitCount"), 1);
    EXPECT_EQ(Count("TestQuitCount"), 1);
    // A quit caused by Stop carries an empty reason.
    EXPECT_EQ(events_.Quits(), std::vector<std::string>{""});
    EXPECT_EQ(events_.Activations(), 1);
}

TEST_F(VisPluginHostTest, RowsFollowWhatTheModuleAskedFor) {
    const Connector::VisData pattern = Pattern();
    Give(pattern);
    struct Case {
        int rows;
        int spectrum0; // row 0, byte 10
        int waveform0;
        int spectrum1; // row 1, byte 10
        int waveform1;
    };
    // Byte 10: spectrum 10 and 110; waveform 37 and 87 (both positive), mixed 60 and 62.
    const Case cases[] = {
        {2, 10, 37, 110, 87},
        {1, 60, 62, 0, 0},
        {0, 0, 0, 0, 0},
    };
    // The quit log is shared by all cases, so each case waits for one more quit than the case
    // before.
    std::size_t quits = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        // Clears what the plug-in recorded in the previous case.
        Call<void (*)()>("TestReset")();
        // The module asks for c.rows spectrum rows and c.rows waveform rows. With 2 rows each
        // channel arrives as it is. With 1 row the two channels are averaged: (10 + 110) / 2 = 60
        // and (37 + 87) / 2 = 62. With 0 rows every byte read back is 0.
        Call<void (*)(int, int)>("TestSetChannels")(c.rows, c.rows);
        Start(kCounts);
        ASSERT_TRUE(WaitForRenders(1));
        host_.Stop();
        ASSERT_TRUE(events_.WaitForQuits(++quits));
        EXPECT_EQ(Seen(kSpectrum, 0, 10), c.spectrum0);
        EXPECT_EQ(Seen(kWaveform, 0, 10), c.waveform0);
        EXPECT_EQ(Seen(kSpectrum, 1, 10), c.spectrum1);
        EXPECT_EQ(Seen(kWaveform, 1, 10), c.waveform1);
    }
}

TEST_F(VisPluginHostTest, MixedWaveformKeepsItsSign) {
    Connector::VisData given;
    // -100 and -50 stored as bytes. The one mixed row must read back as (-100 + -50) / 2 = -75
    // when taken as signed.
    given.waveform[0].fill(static_cast<unsigned char>(-100));
    given.waveform[1].fill(static_cast<unsigned char>(-50));
    Give(given);
    Call<void (*)(int, int)>("TestSetChannels")(1, 1);
    Start(kCounts);
    ASSERT_TRUE(WaitForRenders(1));
    host_.Stop();
    EXPECT_EQ(static_cast<signed char>(Seen(kWaveform, 0, 0)), -75);
}

TEST_F(VisPluginHostTest, TakesItsDataFromTheConnectorThroughThePreAmplifier) {
    Connector connector;
    // 2048 frames of a 2 kHz sine: left at amplitude 20000, right inverted at half that.
    std::vector<std::int16_t> tone(2 * 2048);
    for (int i = 0; i < 2048; ++i) {
        const double x = std::sin(2.0 * std::numbers::pi * 2000.0 * i / kSampleRate);
        tone[2 * i] = static_cast<std::int16_t>(std::lround(20000.0 * x));
        tone[2 * i + 1] = static_cast<std::int16_t>(std::lround(-10000.0 * x));
    }
    connector.Feed(tone.data(), 2048);
    VolumeStage pre_amp(nullptr, 8192);
    // The connector supplies the rows, with pre_amp given as the pre-amplifier.
    host_.SetConnector(&connector, &pre_amp);
    Start(kCounts);
    ASSERT_TRUE(WaitForRenders(1));
    host_.Stop();
    // With the host stopped the test may read the connector itself; the history is unchanged.
    Connector::VisData expected;
    // Reads the rows from the same history with the same 8192 argument; the plug-in must have seen
    // exactly these.
    ASSERT_TRUE(connector.ReadVisData(expected, 8192));
    int loud = 0;
    for (int c = 0; c < kChannels; ++c) {
        for (int i = 0; i < Connector::kVisSamples; ++i) {
            ASSERT_EQ(Seen(kSpectrum, c, i), expected.spectrum[c][i]) << c << " " << i;
            ASSERT_EQ(Seen(kWaveform, c, i), expected.waveform[c][i]) << c << " " << i;
            // Counts spectrum bytes above 128; the tone must produce some.
            loud += expected.spectrum[c][i] > 128 ? 1 : 0;
        }
    }
    EXPECT_GT(loud, 0); // the tone shows
}

TEST_F(VisPluginHostTest, WithoutDataTheRowsAreZero) {
    Connector connector; // has heard nothing
    host_.SetConnector(&connector);
    Start(kCounts);
    ASSERT_TRUE(WaitForRenders(1));
    host_.Stop();
    // Spot checks at both ends of the rows: the first byte of channel 0 and byte 575 of channel 1.
    EXPECT_EQ(Seen(kSpectrum, 0, 0), 0);
    EXPECT_EQ(Seen(kWaveform, 1, 575), 0);
}

TEST_F(VisPluginHostTest, APlugInThatEndsItselfRaisesQuit) {
    // A 1 ms delay lets the three renders finish quickly.
    Call<void (*)(int)>("TestSetDelay")(1);
    Start(kEndsOnThirdRender);
    ASSERT_TRUE(events_.WaitForQuits(1));
    const std::vector<std::string> quits = events_.Quits();
    // A module that ends itself gives a reason, unlike a quit caused by Stop.
    EXPECT_NE(quits[0].find("ended itself"), std::string::npos) << quits[0];
    EXPECT_EQ(Count("TestRenderCount"), 3);
    EXPECT_EQ(Count("TestQuitCount"), 1);
    EXPECT_EQ(Count("TestForeignThreadCalls"), 0);
    host_.Stop(); // nothing more to end
    host_.Unload();
    EXPECT_EQ(events_.Quits().size(), 1u);
    EXPECT_EQ(events_.Activations(), 1);
    EXPECT_FALSE(host_.IsRunning());
}

TEST_F(VisPluginHostTest, AModuleWhoseInitFailsRaisesQuitWithTheReason) {
    Start(kFailsInit);
    ASSERT_TRUE(events_.WaitForQuits(1));
    const std::string reason = events_.Quits()[0];
    EXPECT_NE(reason.find("Init returned 7"), std::string::npos) << reason;
    host_.Stop();
    EXPECT_FALSE(host_.IsRunning());
    // Init failed, so there is no activation event even though a quit was raised.
    EXPECT_EQ(events_.Activations(), 0);
    EXPECT_EQ(Count("TestRenderCount"), 0);
    EXPECT_EQ(Count("TestQuitCount"), 0); // a module that did not start is not quit
}

TEST_F(VisPluginHostTest, UnloadingOrLoadingAgainEndsTheRunningModule) {
    Start(kCounts);
    ASSERT_TRUE(WaitForRenders(1));
    Start(kCounts); // a new load ends the running one first
    ASSERT_TRUE(events_.WaitForQuits(1));
    EXPECT_EQ(Count("TestQuitCount"), 1);
    ASSERT_TRUE(events_.WaitForActivations(2));
    host_.Unload();
    EXPECT_FALSE(host_.IsLoaded());
    EXPECT_FALSE(host_.IsRunning());
    EXPECT_EQ(Count("TestQuitCount"), 2);
    // Both ends were normal, so both reasons are empty.
    EXPECT_EQ(events_.Quits(), (std::vector<std::string>{"", ""}));
}

TEST_F(VisPluginHostTest, AHandlerMayStopTheHostFromItsThread) {
    // Stop is called inside the activate handler, on the host's own thread. The quit still arrives
    // with an empty reason.
    host_.SetOnPlugInActivate([this] { host_.Stop(); });
    Start(kCounts);
    ASSERT_TRUE(events_.WaitForQuits(1));
    EXPECT_EQ(events_.Quits()[0], "");
    // A second Stop does not quit the module again.
    host_.Stop();
    EXPECT_EQ(Count("TestQuitCount"), 1);
}

TEST_F(VisPluginHostTest, ConfigureCallsTheModulesConfig) {
    std::string error;
    ASSERT_TRUE(host_.Load(kVisTestPlugin, error)) << error;
    EXPECT_FALSE(host_.Configure()); // no module selected
    ASSERT_TRUE(host_.SelectModule(kCounts, error)) << error;
    EXPECT_TRUE(host_.Configure());
    ASSERT_TRUE(host_.SelectModule(kEndsOnThirdRender, error)) << error;
    EXPECT_FALSE(host_.Configure()); // it has none
    // Only the one successful Configure reached the plug-in.
    EXPECT_EQ(Count("TestConfigCount"), 1);
}

TEST_F(VisPluginHostTest, BadModulesAndCallsOutOfOrderSayWhy) {
    std::string error;
    EXPECT_FALSE(host_.Start(nullptr, error));
    EXPECT_NE(error.find("no visualisation plug-in is loaded"), std::string::npos) << error;
    ASSERT_TRUE(host_.Load(kVisTestPlugin, error)) << error;
    EXPECT_FALSE(host_.Start(nullptr, error));
    EXPECT_NE(error.find("no module"), std::string::npos) << error;
    // Module 4 does not exist; the error names its number.
    EXPECT_FALSE(host_.SelectModule(4, error));
    EXPECT_NE(error.find("no module 4"), std::string::npos) << error;
    // A module without a Render function cannot be selected, and the error names Render.
    EXPECT_FALSE(host_.SelectModule(kLacksRender, error));
    EXPECT_NE(error.find("Render"), std::string::npos) << error;
    EXPECT_FALSE(host_.IsRunning());
    EXPECT_EQ(Count("TestInitCount"), 0);
}

TEST_F(VisPluginHostTest, BadPlugInFilesAreRefused) {
    test::TempFolder folder;
    // BadPlugIns builds broken plug-in files from the DSP test plug-in. Each must be refused and
    // must leave Start failing, with no Init and no quit.
    for (const test::BadPlugIn& bad :
         BadPlugIns(folder, test::kDspTestPlugin, "winampVisGetHeader is not exported", "0x100")) {
        SCOPED_TRACE(bad.path + " fault " + std::to_string(bad.fault));
        ExpectRefused(host_, bad);
        std::string error;
        EXPECT_FALSE(host_.Start(nullptr, error));
    }
    EXPECT_EQ(Count("TestInitCount"), 0);
    EXPECT_TRUE(events_.Quits().empty());
}

} // namespace
} // namespace jk::playback
