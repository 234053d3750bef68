#include "platform/NullOutput.h"

#include "OutputTestSupport.h"
#include "SoundServerSupport.h"

#include <gtest/gtest.h>

namespace jk::platform {
namespace {

using namespace jk::test; // the sound-server and output test helpers
using namespace std::chrono_literals;

// Gives `limit` frames in all, then nothing.
class ShortSource : public AudioPullSource {
public:
    explicit ShortSource(int limit) : left_(limit) {}
    int Read(std::int16_t* out, int frames) override {
        const int given = std::min(frames, left_);
        std::fill(out, out + 2 * given, std::int16_t{100});
        left_ -= given;
        return given;
    }

private:
    int left_;
};

TEST(NullOutput, ManualPaceTakesWhatIsAskedOnlyWhilePlaying) {
    NullOutput output(NullOutput::Pace::Manual);
    SineSource sine(440.0, 1000.0);
    output.SetSource(&sine);
    EXPECT_EQ(output.Advance(441), 0); // closed

    ASSERT_TRUE(output.Start());
    EXPECT_TRUE(output.IsOpen());
    // More than one buffer at once comes in buffer-sized pulls.
    EXPECT_EQ(output.Advance(441 * 10), 4410);
    EXPECT_EQ(sine.FramesRead(), 4410);
    EXPECT_EQ(output.PositionMs(), 100);

    ASSERT_TRUE(output.Pause());
    EXPECT_EQ(output.Advance(441), 0);
    ASSERT_TRUE(output.Resume());
    EXPECT_EQ(output.Advance(441), 441);
    EXPECT_EQ(output.PositionMs(), 110);

    ASSERT_TRUE(output.Discard());
    EXPECT_TRUE(output.IsPaused());
    EXPECT_EQ(output.PositionMs(), 110);
    EXPECT_EQ(output.Advance(441), 0);

    ASSERT_TRUE(output.Stop());
    EXPECT_EQ(output.PositionMs(), 0);
    EXPECT_EQ(output.FramesPulled(), 4851);
}

TEST(NullOutput, ASourceThatRunsOutPlaysSilenceAtTheSamePace) {
    NullOutput output(NullOutput::Pace::Manual);
    ShortSource source(1000);
    output.SetSource(&source);
    ASSERT_TRUE(output.Start());
    EXPECT_EQ(output.Advance(4410), 4410);
    EXPECT_EQ(output.PositionMs(), 100);
    EXPECT_EQ(output.FramesPulled(), 1000);
}

TEST(NullOutput, OperationsByCodeLeadToTheirStates) {
    NullOutput output(NullOutput::Pace::Manual);
    // Operations that do not apply (resume while playing, pause while stopped, start while
    // paused) leave the state as it is.
    const OperationStep steps[] = {
        {OutputOperation::Pause, false, false, false},
        {OutputOperation::Start, true, true, false},
        {OutputOperation::Resume, true, true, false},
        {OutputOperation::Pause, true, true, true},
        {OutputOperation::Start, true, true, true},
        {OutputOperation::Resume, true, true, false},
        {OutputOperation::Discard, true, true, true},
        {OutputOperation::Stop, true, false, false},
        {OutputOperation::Pause, true, false, false},
        {OutputOperation::Discard, true, false, false},
        {OutputOperation::Close, false, false, false},
    };
    ExpectOperationSteps(output, steps);
}

TEST(NullOutput, RealTimePaceKeepsOneQueueAheadAndFollowsTheClock) {
    // Declared first: the output's audio thread reads it until the output is gone.
    SineSource sine(440.0, 1000.0);
    NullOutput output;
    output.SetSource(&sine);
    ASSERT_TRUE(output.Start());
    const std::int64_t queue = static_cast<std::int64_t>(output.BufferSize()) *
                               output.NumBuffers() / AudioOutput::kBytesPerFrame;
    // The queue fills at once, then the device takes audio as it plays it.
    ASSERT_TRUE(WaitFor([&] { return sine.FramesRead() >= queue; }));
    const auto t0 = std::chrono::steady_clock::now();
    const std::int64_t p0 = output.PositionMs();
    std::this_thread::sleep_for(400ms);
    const std::int64_t p1 = output.PositionMs();
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    EXPECT_NEAR(static_cast<double>(p1 - p0), static_cast<double>(elapsed), 60.0);
    const std::int64_t piece = output.BufferSize() / AudioOutput::kBytesPerFrame;
    EXPECT_NEAR(static_cast<double>(sine.FramesRead() - p1 * kFramesPerMs),
                static_cast<double>(queue), static_cast<double>(2 * piece));

    // Paused: the clock stands and no more is taken once the queue is full.
    ASSERT_TRUE(output.Pause());
    const std::int64_t paused_at = output.PositionMs();
    const std::int64_t read_at_pause = sine.FramesRead();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(output.PositionMs(), paused_at);
    EXPECT_LE(sine.FramesRead() - read_at_pause, piece);

    // A discard empties the queue; the device refills it while it stays paused.
    ASSERT_TRUE(output.Discard());
    EXPECT_TRUE(output.IsPaused());
    EXPECT_TRUE(WaitFor([&] { return output.FramesQueued() >= queue - piece; }));
    EXPECT_EQ(output.PositionMs(), paused_at);
    ASSERT_TRUE(output.Resume());
    EXPECT_TRUE(WaitFor([&] { return output.PositionMs() > paused_at + 50; }));

    ASSERT_TRUE(output.Stop());
    EXPECT_EQ(output.PositionMs(), 0);
    EXPECT_EQ(output.FramesQueued(), 0);
    const std::int64_t read_at_stop = sine.FramesRead();
    std::this_thread::sleep_for(100ms);
    EXPECT_LE(sine.FramesRead() - read_at_stop, piece); // at most the piece under way
    ASSERT_TRUE(output.Close());
    EXPECT_FALSE(output.IsOpen());
}

} // namespace
} // namespace jk::platform
