/*
 * Checks the default settings of AudioOutput (through NullOutput) and how its setters clamp
 * values, and that a thread's priority can always be set back to Normal. Also checks AudioRing, a
 * fixed-size ring of stereo 16-bit frames: Push stores as many frames as fit, Peek exposes only
 * the frames that lie in one contiguous piece, and Consume frees them. The last test passes 200000
 * frames through the ring from a producer thread to a consumer thread and checks their order.
 */
#include "platform/AudioOutput.h"
#include "platform/AudioRing.h"
#include "platform/NullOutput.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

namespace {

using jk::platform::AudioOutput;
using jk::platform::AudioRing;
using jk::platform::NullOutput;
using jk::platform::OutputPriority;

// QueueMs counts whole milliseconds: 30 × 4096 = 122880 bytes is 30720 four-byte frames, 696.5 ms
// at 44100 Hz, reported as 696.
TEST(AudioOutput, DefaultQueueIsThirtyBuffersOf4096Bytes) {
    NullOutput output;
    EXPECT_EQ(output.BufferSize(), 4096);
    EXPECT_EQ(output.NumBuffers(), 30);
    // 122880 bytes of 16-bit stereo at 44100 Hz.
    EXPECT_EQ(output.QueueMs(), 696);
    EXPECT_EQ(output.Device(), AudioOutput::kWaveMapper);
    EXPECT_EQ(output.Priority(), OutputPriority::TimeCritical);
}

TEST(AudioOutput, BufferSettingsAreHeldToWholeFramesWithinTheirRange) {
    struct Case {
        int asked;
        int size;
    };
    // 0 and 100 rise to the 512 floor, 4099 comes down to 4096, and 1 << 20 falls to the 65536
    // ceiling.
    const Case sizes[] = {{0, 512}, {100, 512}, {4099, 4096}, {16384, 16384}, {1 << 20, 65536}};
    NullOutput output;
    for (const Case& c : sizes) {
        output.SetBufferSize(c.asked);
        EXPECT_EQ(output.BufferSize(), c.size) << c.asked;
    }
    // The buffer count is held between 2 and 256, and a negative device falls back to kWaveMapper.
    output.SetNumBuffers(1);
    EXPECT_EQ(output.NumBuffers(), 2);
    output.SetNumBuffers(1000);
    EXPECT_EQ(output.NumBuffers(), 256);
    output.SetDevice(-7);
    EXPECT_EQ(output.Device(), AudioOutput::kWaveMapper);
}

TEST(AudioOutput, ThreadPriorityCanAlwaysReturnToNormal) {
    // Runs on its own thread so that the test runner's thread keeps its priority; the result of
    // raising it is ignored.
    std::thread worker([] {
        // Raising may be refused without the right to do it; going back never is.
        AudioOutput::ApplyThreadPriority(OutputPriority::TimeCritical);
        EXPECT_TRUE(AudioOutput::ApplyThreadPriority(OutputPriority::Normal));
    });
    worker.join();
}

TEST(AudioRing, KeepsFramesInOrderAcrossTheWrap) {
    // Capacity is 5 frames of two samples each, and all 5 can be filled, as FreeFrames reaching 0
    // with 5 available shows. Trace: frames (1,2),(3,4),(5,6) go in, two are consumed, then (7,8)
    // to (13,14) fill the slots after (5,6) and wrap to the start. Peek therefore gives 3 frames
    // up to the end of the storage, then 2 from the start.
    AudioRing ring(5);
    std::vector<std::int16_t> in(32);
    std::iota(in.begin(), in.end(), 1);
    EXPECT_EQ(ring.Push(in.data(), 3), 3);
    const std::int16_t* data = nullptr;
    ASSERT_EQ(ring.Peek(data), 3);
    EXPECT_EQ(data[0], 1);
    ring.Consume(2);
    // Four more fit (one frame is still queued); only the first two lie in one piece.
    EXPECT_EQ(ring.Push(in.data() + 6, 6), 4);
    EXPECT_EQ(ring.FreeFrames(), 0);
    EXPECT_EQ(ring.AvailableFrames(), 5);
    ASSERT_EQ(ring.Peek(data), 3);
    EXPECT_EQ(data[0], 5);
    EXPECT_EQ(data[2], 7);
    ring.Consume(3);
    ASSERT_EQ(ring.Peek(data), 2);
    EXPECT_EQ(data[0], 11);
    EXPECT_EQ(data[3], 14);
    ring.Clear();
    EXPECT_EQ(ring.AvailableFrames(), 0);
    EXPECT_EQ(ring.FreeFrames(), 5);
    ring.Consume(10); // more than there is: nothing happens
    EXPECT_EQ(ring.FreeFrames(), 5);
}

TEST(AudioRing, HandsEveryFrameOverBetweenTwoThreads) {
    constexpr int kFrames = 200000;
    AudioRing ring(1000);
    std::thread producer([&ring] {
        // Frame n carries n & 0x7fff and its complement, so the consumer can check both the order
        // and the pairing of samples. Blocks of 97 frames in a 1000-frame ring keep splitting at
        // different points around the wrap.
        std::vector<std::int16_t> block(2 * 97);
        int next = 0;
        while (next < kFrames) {
            const int count = std::min(97, kFrames - next);
            for (int i = 0; i < count; ++i) {
                block[2 * i] = static_cast<std::int16_t>((next + i) & 0x7fff);
                block[2 * i + 1] = static_cast<std::int16_t>(~(next + i) & 0x7fff);
            }
            int pushed = 0;
            // A full ring takes only part of a block; the loop retries with the remainder until
            // all of it is in.
            while (pushed < count) {
                pushed += ring.Push(block.data() + 2 * pushed, count - pushed);
                if (pushed < count) {
                    std::this_thread::yield();
                }
            }
            next += count;
        }
    });
    int expected = 0;
    bool in_order = true;
    while (expected < kFrames) {
        const std::int16_t* data = nullptr;
        const int count = ring.Peek(data);
        for (int i = 0; i < count; ++i) {
            // Once a mismatch is seen, in_order stays false and && skips the remaining
            // comparisons.
            in_order = in_order && data[2 * i] == ((expected + i) & 0x7fff) &&
                       data[2 * i + 1] == (~(expected + i) & 0x7fff);
        }
        ring.Consume(count);
        expected += count;
        if (count == 0) {
            std::this_thread::yield();
        }
    }
    producer.join();
    EXPECT_TRUE(in_order);
    EXPECT_EQ(ring.AvailableFrames(), 0);
}

} // namespace
