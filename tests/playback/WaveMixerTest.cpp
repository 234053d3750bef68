#include "playback/WaveMixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace jk::playback {
namespace {

// Gives `frames` frames of `value` (the left sample counts up from it so that the position can
// be seen), then ends. Counts what it was asked for.
class CountingSource : public AudioSource {
public:
    CountingSource(std::int16_t value, int frames) : value_(value), left_(frames) {}
    int Read(std::int16_t* out, int frames) override {
        ++reads_;
        if (during_read_) {
            during_read_();
        }
        const int give = std::min(frames, left_);
        for (int i = 0; i < give; ++i) {
            out[2 * i] = static_cast<std::int16_t>(value_ + given_ + i);
            out[2 * i + 1] = value_;
        }
        left_ -= give;
        given_ += give;
        return give;
    }
    int Given() const { return given_; }
    int Reads() const { return reads_; }
    void Refill(int frames) { left_ = frames; }
    // Runs inside Read, as a user-interface call racing the audio thread would.
    std::function<void()> during_read_;

private:
    std::int16_t value_;
    int left_;
    int given_ = 0;
    int reads_ = 0;
};

std::vector<std::int16_t> Render(WaveMixer& mixer, int frames) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * 2, 999);
    EXPECT_EQ(mixer.Read(out.data(), frames), frames);
    return out;
}

class WaveMixerTest : public ::testing::Test {
protected:
    void SetUp() override {
        mixer_.SetPortClosedHandler([this](int port) { closed_.push_back(port); });
    }
    WaveMixer mixer_;
    std::vector<int> closed_;
};

TEST_F(WaveMixerTest, PortsStartHeldAndTheOutputNeverStarves) {
    CountingSource source(100, 1000);
    mixer_.SetInput(0, &source);
    EXPECT_TRUE(mixer_.IsHeld(0));
    EXPECT_FALSE(mixer_.IsActive(0));
    EXPECT_EQ(Render(mixer_, 64), std::vector<std::int16_t>(128, 0));
    EXPECT_EQ(source.Reads(), 0);

    // Released but without an input: still inactive, still silence.
    mixer_.Release(1);
    EXPECT_FALSE(mixer_.IsActive(1));
    EXPECT_EQ(Render(mixer_, 64), std::vector<std::int16_t>(128, 0));
    EXPECT_TRUE(closed_.empty());
}

TEST_F(WaveMixerTest, SumsBothPortsWithClippingAndOutputVolume) {
    CountingSource a(1000, 100);
    CountingSource b(30000, 100);
    mixer_.SetInput(0, &a);
    mixer_.SetInput(1, &b);
    mixer_.Release(0);
    mixer_.Release(1);
    EXPECT_TRUE(mixer_.IsActive(0));
    EXPECT_TRUE(mixer_.IsActive(1));
    std::vector<std::int16_t> out = Render(mixer_, 4);
    EXPECT_EQ(out[0], 31000);
    EXPECT_EQ(out[1], 31000);
    EXPECT_EQ(out[2], 31002);
    CountingSource loud(30000, 100);
    mixer_.SetInput(0, &loud);
    mixer_.Release(0);
    out = Render(mixer_, 1);
    EXPECT_EQ(out[1], 32767);

    mixer_.SetVolume(8192);
    out = Render(mixer_, 1);
    EXPECT_EQ(out[1], 30000); // (30000 + 30000) / 2, no clipping before the volume
    mixer_.SetVolume(100000);
    EXPECT_EQ(mixer_.Volume(), WaveMixer::kMaxVolume);
}

TEST_F(WaveMixerTest, HoldStopsTakingDataAndReleaseResumes) {
    CountingSource source(0, 10000);
    mixer_.SetInput(0, &source);
    mixer_.Release(0);
    Render(mixer_, 100);
    EXPECT_EQ(source.Given(), 100);

    mixer_.Hold(0);
    EXPECT_TRUE(mixer_.IsHeld(0));
    EXPECT_FALSE(mixer_.IsActive(0));
    EXPECT_EQ(Render(mixer_, 100), std::vector<std::int16_t>(200, 0));
    EXPECT_EQ(source.Given(), 100);

    // Nothing was kept back: playing goes on with the input's next frame.
    mixer_.Release(0);
    const std::vector<std::int16_t> out = Render(mixer_, 10);
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(source.Given(), 110);
    EXPECT_TRUE(closed_.empty());
}

TEST_F(WaveMixerTest, PortClosesOnceWhenItsInputEnds) {
    CountingSource ending(500, 150);
    CountingSource other(7, 100000);
    mixer_.SetInput(0, &ending);
    mixer_.SetInput(1, &other);
    mixer_.Release(0);
    mixer_.Release(1);
    Render(mixer_, 100);
    EXPECT_TRUE(closed_.empty());
    const std::vector<std::int16_t> out = Render(mixer_, 100);
    // 50 frames of the ending input, then only the other port.
    EXPECT_EQ(out[2 * 49 + 1], 507);
    EXPECT_EQ(out[2 * 50 + 1], 7);
    EXPECT_EQ(closed_, std::vector<int>{0});
    EXPECT_FALSE(mixer_.IsActive(0));
    EXPECT_FALSE(mixer_.IsHeld(0));
    EXPECT_TRUE(mixer_.IsActive(1));
    const int reads = ending.Reads();
    Render(mixer_, 100);
    EXPECT_EQ(closed_.size(), 1u);
    EXPECT_EQ(ending.Reads(), reads); // a closed port is not pulled

    // Release opens it again (a new file was loaded); it can end and close again.
    ending.Refill(10);
    mixer_.Release(0);
    EXPECT_TRUE(mixer_.IsActive(0));
    Render(mixer_, 100);
    EXPECT_EQ(closed_, (std::vector<int>{0, 0}));
}

TEST_F(WaveMixerTest, EndFoundWhileThePortWasReleasedAgainDoesNotCloseIt) {
    // The user-interface thread holds the port, loads a new file and releases it while the
    // audio thread is still pulling the old input's last frames.
    CountingSource source(0, 10);
    source.during_read_ = [&] {
        mixer_.Hold(0);
        mixer_.Release(0);
    };
    mixer_.SetInput(0, &source);
    mixer_.Release(0);
    Render(mixer_, 100);
    EXPECT_TRUE(closed_.empty());
    EXPECT_TRUE(mixer_.IsActive(0));

    source.during_read_ = nullptr;
    Render(mixer_, 100);
    EXPECT_EQ(closed_, std::vector<int>{0});
}

TEST_F(WaveMixerTest, HandlerMayCallBackIntoTheMixer) {
    CountingSource source(0, 10);
    mixer_.SetInput(1, &source);
    mixer_.SetPortClosedHandler([this](int port) {
        closed_.push_back(port);
        EXPECT_FALSE(mixer_.IsActive(port));
        mixer_.Hold(port);
    });
    mixer_.Release(1);
    Render(mixer_, 100);
    EXPECT_EQ(closed_, std::vector<int>{1});
    EXPECT_TRUE(mixer_.IsHeld(1));
}

TEST_F(WaveMixerTest, AFollowerTakesOverInsideTheReadWhereItsLeaderEnds) {
    // Three parts in turn on the two ports: each starts on the frame after the last one's end,
    // inside one read, also on a port that closed before.
    CountingSource first(1000, 150);
    CountingSource second(5000, 120);
    CountingSource third(9000, 500);
    mixer_.SetInput(0, &first);
    mixer_.SetInput(1, &second);
    mixer_.Release(0);
    mixer_.SetFollower(1, 0);
    EXPECT_EQ(mixer_.Leader(1), 0);
    EXPECT_FALSE(mixer_.IsActive(1));
    std::vector<std::int16_t> out = Render(mixer_, 100);
    EXPECT_EQ(second.Reads(), 0) << "it waits";
    out = Render(mixer_, 100);
    EXPECT_EQ(out[2 * 49], 1000 + 149);
    EXPECT_EQ(out[2 * 50], 5000);
    EXPECT_EQ(out[2 * 99], 5000 + 49);
    EXPECT_EQ(closed_, std::vector<int>{0});
    EXPECT_FALSE(mixer_.IsActive(0));
    EXPECT_TRUE(mixer_.IsActive(1));
    EXPECT_EQ(mixer_.Leader(1), -1);

    // The closed port lines up behind the playing one.
    mixer_.SetInput(0, &third);
    mixer_.Hold(0);
    mixer_.SetFollower(0, 1);
    out = Render(mixer_, 100);
    EXPECT_EQ(out[2 * 69], 5000 + 119);
    EXPECT_EQ(out[2 * 70], 9000);
    EXPECT_EQ(closed_, (std::vector<int>{0, 1}));
    EXPECT_TRUE(mixer_.IsActive(0));

    // A hold cancels a follow: the leader's end is then followed by silence.
    CountingSource fourth(3000, 100);
    mixer_.SetInput(1, &fourth);
    mixer_.Hold(1);
    mixer_.SetFollower(1, 0);
    mixer_.Hold(1);
    EXPECT_EQ(mixer_.Leader(1), -1);
    out = Render(mixer_, 500);
    EXPECT_EQ(out[2 * 469], 9000 + 499);
    EXPECT_EQ(out[2 * 470], 0);
    EXPECT_EQ(fourth.Reads(), 0);
}

TEST_F(WaveMixerTest, BadPortNumbersAreIgnored) {
    CountingSource source(0, 10);
    mixer_.SetInput(2, &source);
    mixer_.Release(-1);
    mixer_.Hold(5);
    EXPECT_EQ(mixer_.Input(2), nullptr);
    EXPECT_FALSE(mixer_.IsActive(2));
    EXPECT_FALSE(mixer_.IsHeld(7));
    Render(mixer_, 10);
    EXPECT_EQ(source.Reads(), 0);
}

} // namespace
} // namespace jk::playback
