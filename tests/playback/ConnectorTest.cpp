#include "playback/Connector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace jk::playback {
namespace {

// An endless stereo sine with its own amplitude per channel; amplitude 32767 with `square` set
// gives a wave flattened at full scale.
class SineSource : public AudioSource {
public:
    SineSource(double hz, double left, double right, bool square = false)
        : hz_(hz), amplitude_{left, right}, square_(square) {}

    int Read(std::int16_t* out, int frames) override {
        for (int i = 0; i < frames; ++i) {
            double v = std::sin(2 * M_PI * hz_ * (position_ + i) / kSampleRate);
            if (square_) {
                v = v >= 0 ? 1.0 : -1.0;
            }
            for (int c = 0; c < kChannels; ++c) {
                out[2 * i + c] = static_cast<std::int16_t>(std::lround(amplitude_[c] * v));
            }
        }
        position_ += frames;
        return frames;
    }

private:
    double hz_;
    double amplitude_[kChannels];
    bool square_;
    long position_ = 0;
};

std::vector<std::int16_t> Pull(Connector& connector, int frames) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * kChannels);
    EXPECT_EQ(connector.Read(out.data(), frames), frames);
    return out;
}

TEST(ConnectorTest, PassesFramesThroughUnchanged) {
    SineSource reference(440, 12000, -7000);
    std::vector<std::int16_t> expected(2 * 3000);
    reference.Read(expected.data(), 3000);
    SineSource sine(440, 12000, -7000);
    Connector connector(&sine);
    EXPECT_EQ(Pull(connector, 3000), expected);
    Connector unconnected;
    std::int16_t buffer[4];
    EXPECT_EQ(unconnected.Read(buffer, 2), 0);
}

TEST(ConnectorTest, LevelsFollowEachChannelsAmplitude) {
    struct Case {
        double left;
        double right;
    };
    for (const Case c : {Case{10000, 2500}, Case{0, 32000}, Case{32767, 1}}) {
        SineSource sine(441, c.left, c.right); // 100 frames per period: the peak is sampled
        Connector connector(&sine);
        Pull(connector, 4410);
        const auto levels = connector.ReadLevels(1000);
        EXPECT_NEAR(levels.level[0], c.left, 1);
        EXPECT_NEAR(levels.level[1], c.right, 1);
        EXPECT_EQ(levels.peak[0], levels.level[0]);
        EXPECT_FALSE(levels.clipped[0]); // a sine touching full scale once a period is no clip
    }
}

TEST(ConnectorTest, GaugesHoldBetweenBlocksAndFallBackWhenAudioStops) {
    SineSource sine(441, 16000, 16000);
    Connector connector(&sine);
    Pull(connector, 1024);
    EXPECT_EQ(connector.ReadLevels(0).level[0], 16000);
    // The next block is late by less than the stale time: the gauge holds.
    EXPECT_EQ(connector.ReadLevels(100).level[0], 16000);
    // No audio for a second: the gauge falls 24 dB while the peak marker holds...
    const auto quiet = connector.ReadLevels(1100);
    EXPECT_NEAR(quiet.level[0], 16000 * std::pow(10.0, -24.0 / 20), 20);
    EXPECT_EQ(quiet.peak[0], 16000);
    // ... then the marker falls from the end of its hold.
    const auto later = connector.ReadLevels(3100);
    EXPECT_NEAR(later.peak[0], 16000 * std::pow(10.0, -48.0 / 20), 3);
}

TEST(ConnectorTest, GaugesFallWhenSilenceFlows) {
    SineSource sine(441, 16000, 16000);
    Connector connector(&sine);
    Pull(connector, 1024);
    EXPECT_EQ(connector.ReadLevels(0).level[1], 16000);
    SineSource silence(441, 0, 0);
    connector.SetInput(&silence);
    Pull(connector, 1024);
    EXPECT_NEAR(connector.ReadLevels(500).level[1], 16000 * std::pow(10.0, -12.0 / 20), 20);
}

TEST(ConnectorTest, ClippingIsReportedOncePerChannel) {
    SineSource square(100, 32767, 20000, true);
    Connector connector(&square);
    Pull(connector, 2000);
    auto levels = connector.ReadLevels(0);
    EXPECT_TRUE(levels.clipped[0]);
    EXPECT_FALSE(levels.clipped[1]);
    levels = connector.ReadLevels(10);
    EXPECT_FALSE(levels.clipped[0]); // reported, then cleared
}

TEST(ConnectorTest, SpectrumShowsAToneInItsBand) {
    SineSource sine(1000, 16384, 16384); // -6 dB
    Connector connector(&sine);
    Pull(connector, 4096);
    constexpr int kBands = 20;
    float bands[kBands];
    connector.ReadSpectrum(0, bands, kBands);
    // Log bands from 40 Hz to 22050 Hz: 1000 Hz lies in band floor(20 * ln(25) / ln(551.25)).
    const int band = static_cast<int>(kBands * std::log(1000.0 / 40) / std::log(22050.0 / 40));
    EXPECT_NEAR(bands[band], -6.0, 1.5);
    for (int b = 0; b < kBands; ++b) {
        if (std::abs(b - band) > 2) {
            EXPECT_LT(bands[b], -40) << "band " << b;
        }
    }
    // Audio stops: the band falls at its rate once the stale time is over.
    connector.ReadSpectrum(200, bands, kBands);
    EXPECT_NEAR(bands[band], -6.0, 1.5);
    connector.ReadSpectrum(700, bands, kBands);
    EXPECT_NEAR(bands[band], -6.0 - 30.0, 2.0);
    // Half the frequency scale's range: the same tone moves up the display.
    connector.SetFrequencyScale(2.0);
    Pull(connector, 1024);
    connector.ReadSpectrum(800, bands, kBands);
    const int scaled = static_cast<int>(kBands * std::log(1000.0 / 40) / std::log(11025.0 / 40));
    EXPECT_NEAR(bands[scaled], -6.0, 1.5);
}

TEST(ConnectorTest, VisDataHasTheLatestWaveformAndItsSpectrum) {
    Connector connector;
    Connector::VisData data;
    EXPECT_FALSE(connector.ReadVisData(data));
    SineSource sine(1000, 32767, 8192);
    std::vector<std::int16_t> frames(2 * 3000);
    sine.Read(frames.data(), 3000);
    connector.Feed(frames.data(), 3000);
    ASSERT_TRUE(connector.ReadVisData(data));
    for (int i = 0; i < Connector::kVisSamples; ++i) {
        const int source = 3000 - Connector::kVisSamples + i;
        EXPECT_EQ(static_cast<std::int8_t>(data.waveform[0][i]),
                  std::clamp<long>(std::lround(frames[2 * source] / 256.0), -128, 127));
        EXPECT_EQ(static_cast<std::int8_t>(data.waveform[1][i]),
                  std::lround(frames[2 * source + 1] / 256.0));
    }
    // 1000 Hz falls on bin 1000 / (44100 / 1152) = 26.1; the left channel is 12 dB louder.
    const auto& left = data.spectrum[0];
    const auto strongest = std::max_element(left.begin(), left.end()) - left.begin();
    EXPECT_EQ(strongest, 26);
    EXPECT_GE(left[26], 250);
    EXPECT_NEAR(data.spectrum[1][26], left[26] - 255 * 12 / 60, 6);
    EXPECT_LT(left[200], 30);
    // The pre-amplifier's volume scales both.
    Connector::VisData half;
    ASSERT_TRUE(connector.ReadVisData(half, kUnityVolume / 2));
    EXPECT_NEAR(static_cast<std::int8_t>(half.waveform[1][100]),
                static_cast<std::int8_t>(data.waveform[1][100]) / 2.0, 1);
    EXPECT_NEAR(half.spectrum[1][26], data.spectrum[1][26] - 255 * 6 / 60, 2);
}

TEST(ConnectorTest, ReadersSeeWholeFramesWhileTheAudioThreadWrites) {
    // The writer feeds frames whose left sample is the negated right one; a torn copy would mix
    // two writes and break that.
    Connector connector;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::vector<std::int16_t> block(2 * 512);
        for (int round = 0; round < 400; ++round) {
            for (int i = 0; i < 512; ++i) {
                const auto v = static_cast<std::int16_t>((round * 512 + i) % 30000);
                block[2 * i] = v;
                block[2 * i + 1] = static_cast<std::int16_t>(-v);
            }
            connector.Feed(block.data(), 512);
        }
        done = true;
    });
    std::vector<std::int16_t> copy(2 * Connector::kHistoryFrames);
    int reads = 0;
    while (!done || reads == 0) {
        const int got = connector.CopyRecent(copy.data(), Connector::kHistoryFrames);
        for (int i = 0; i < got; ++i) {
            ASSERT_EQ(copy[2 * i], -copy[2 * i + 1]);
            if (i > 0 && copy[2 * i] != 0) {
                ASSERT_EQ(copy[2 * i], copy[2 * (i - 1)] + 1) << "frames out of order";
            }
        }
        ++reads;
    }
    writer.join();
    EXPECT_EQ(connector.CopyRecent(copy.data(), 10), 10);
    connector.Reset();
    EXPECT_EQ(connector.CopyRecent(copy.data(), 10), 0);
    Connector::VisData data;
    EXPECT_FALSE(connector.ReadVisData(data));
}

} // namespace
} // namespace jk::playback
