/*
 * Keeps stereo frames as interleaved samples in one vector, with two ever-growing 64-bit counters
 * for frames written and read. The fill is their difference, and a frame's slot is its counter
 * modulo the capacity. Push copies in up to two pieces, and Peek and Consume let the consumer read
 * in place before releasing slots.
 */
#include "platform/AudioRing.h"

#include <algorithm>
#include <cstring>

namespace jk::platform {

namespace {
constexpr int kSamplesPerFrame = 2;
}

AudioRing::AudioRing(int capacity)
    : capacity_(std::max(capacity, 1)),
      samples_(static_cast<std::size_t>(capacity_) * kSamplesPerFrame) {}

int AudioRing::FreeFrames() const {
    const std::uint64_t written = written_.load(std::memory_order_relaxed);
    const std::uint64_t read = read_.load(std::memory_order_acquire);
    // Acquiring read_ ensures the consumer is done with the slots it released before they are
    // overwritten.
    return capacity_ - static_cast<int>(written - read);
}

int AudioRing::Push(const std::int16_t* frames, int count) {
    count = std::min(count, FreeFrames());
    if (count <= 0) {
        return 0;
    }
    const std::uint64_t written = written_.load(std::memory_order_relaxed);
    const int start = static_cast<int>(written % static_cast<std::uint64_t>(capacity_));
    // With capacity 8, written 14 and count 5, start is 6: two frames go to slots 6–7 and the
    // other three to slots 0–2.
    const int first = std::min(count, capacity_ - start);
    std::memcpy(&samples_[static_cast<std::size_t>(start) * kSamplesPerFrame], frames,
                static_cast<std::size_t>(first) * kSamplesPerFrame * sizeof(std::int16_t));
    if (count > first) {
        std::memcpy(samples_.data(), frames + static_cast<std::ptrdiff_t>(first) * kSamplesPerFrame,
                    static_cast<std::size_t>(count - first) * kSamplesPerFrame *
                        sizeof(std::int16_t));
    }
    // Release publishes the copied samples before the new count, so a consumer acquiring written_
    // sees them filled.
    written_.store(written + static_cast<std::uint64_t>(count), std::memory_order_release);
    return count;
}

int AudioRing::AvailableFrames() const {
    const std::uint64_t written = written_.load(std::memory_order_acquire);
    const std::uint64_t read = read_.load(std::memory_order_relaxed);
    return static_cast<int>(written - read);
}

int AudioRing::Peek(const std::int16_t*& data) const {
    const int available = AvailableFrames();
    const std::uint64_t read = read_.load(std::memory_order_relaxed);
    const int start = static_cast<int>(read % static_cast<std::uint64_t>(capacity_));
    data = &samples_[static_cast<std::size_t>(start) * kSamplesPerFrame];
    // Stops at the buffer's end; once that run is consumed, the next Peek starts at slot 0.
    return std::min(available, capacity_ - start);
}

void AudioRing::Consume(int count) {
    // A negative count drops nothing, and read_ never passes written_.
    count = std::clamp(count, 0, AvailableFrames());
    read_.store(read_.load(std::memory_order_relaxed) + static_cast<std::uint64_t>(count),
                std::memory_order_release);
}

void AudioRing::Clear() {
    read_.store(written_.load(std::memory_order_acquire), std::memory_order_release);
}

} // namespace jk::platform
