/*
 * Checks VolumeStage's Scale arithmetic case by case, then Read, where the stage pulls interleaved
 * stereo frames from an AudioSource, scales each sample and returns the frame count, and finally
 * volume clamping and input replacement.
 */
#include "playback/VolumeStage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace jk::playback {
namespace {

// Gives the samples it holds, then nothing.
class ListSource : public AudioSource {
public:
    explicit ListSource(std::vector<std::int16_t> samples) : samples_(std::move(samples)) {}
    int Read(std::int16_t* out, int frames) override {
        int done = 0;
        // Each frame needs a whole left/right pair, so an odd trailing sample is never given.
        while (done < frames && next_ + 1 < samples_.size()) {
            out[2 * done] = samples_[next_++];
            out[2 * done + 1] = samples_[next_++];
            ++done;
        }
        return done;
    }

private:
    std::vector<std::int16_t> samples_;
    std::size_t next_ = 0;
};

TEST(VolumeStageTest, ScalesRoundsAndClips) {
    struct Case {
        std::int32_t sample;
        int volume;
        std::int16_t expected;
    };
    // 8192 halves a sample, so unity is twice that; 32768 doubles a sample, so 20000 becomes 40000
    // and is clipped to 32767.
    const Case cases[] = {
        {1000, kUnityVolume, 1000},
        {-32768, kUnityVolume, -32768},
        {1000, 8192, 500},
        {3, 8192, 2},   // 1.5 rounds away from zero
        {-3, 8192, -2}, // -1.5 as well
        {5, 4096, 1},   // 1.25
        {-7, 4096, -2}, // -1.75
        {12345, 0, 0},
        {1, 65535, 4}, // 3.99994
        {20000, 32768, 32767},
        {-20000, 32768, -32768},
        {60000, 16384, 32767}, // a mixed sum beyond 16 bits is clipped too
        {32767, 24000, 32767},
        {10000, 24000, 14648}, // 14648.4
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VolumeStage::Scale(c.sample, c.volume), c.expected)
            << c.sample << " x " << c.volume;
    }
}

TEST(VolumeStageTest, PassesItsInputOnScaled) {
    ListSource source({100, -100, 30000, -30000, 7, 8});
    VolumeStage stage(&source, 32768);
    // The 1234 filler shows which of the four frames Read wrote.
    std::vector<std::int16_t> out(8, 1234);
    // The input runs out after three frames: the stage says so and leaves the rest alone.
    EXPECT_EQ(stage.Read(out.data(), 4), 3);
    // At 32768 each sample doubles, so 30000 and -30000 clip to the 16-bit limits while 7 and 8
    // become 14 and 16.
    EXPECT_EQ(out, (std::vector<std::int16_t>{200, -200, 32767, -32768, 14, 16, 1234, 1234}));
    EXPECT_EQ(stage.Read(out.data(), 4), 0);
}

TEST(VolumeStageTest, VolumeIsClampedAndInputReplaceable) {
    VolumeStage stage;
    EXPECT_EQ(stage.Volume(), kUnityVolume);
    std::vector<std::int16_t> out(4);
    // Without an input the stage yields zero frames.
    EXPECT_EQ(stage.Read(out.data(), 2), 0); // no input
    stage.SetVolume(70000);
    EXPECT_EQ(stage.Volume(), VolumeStage::kMaxVolume);
    stage.SetVolume(-3);
    EXPECT_EQ(stage.Volume(), 0);

    ListSource source({500, 600});
    stage.SetInput(&source);
    EXPECT_EQ(stage.Input(), &source);
    stage.SetVolume(0);
    // The frame still counts as read, although volume 0 silences it.
    EXPECT_EQ(stage.Read(out.data(), 2), 1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
}

} // namespace
} // namespace jk::playback
