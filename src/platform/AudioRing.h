#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace jk::platform {

// A lock-free ring of 16-bit stereo frames between one producer thread and one consumer. The
// producer calls only FreeFrames and Push; the consumer only AvailableFrames, Peek, Consume and
// Clear. Each side may be any thread as long as no two threads act on the same side at once.
class AudioRing {
public:
    // `capacity` in frames (at least 1).
    explicit AudioRing(int capacity);

    int Capacity() const { return capacity_; }

    // Producer side.
    int FreeFrames() const;
    // Copies up to `count` frames from `frames`; returns how many fitted.
    int Push(const std::int16_t* frames, int count);

    // Consumer side.
    int AvailableFrames() const;
    // Points `data` at the oldest frames and returns how many lie there in one piece (fewer than
    // AvailableFrames when the frames wrap around the end).
    int Peek(const std::int16_t*& data) const;
    // Drops `count` frames from the front (at most what is available).
    void Consume(int count);
    // Drops everything queued at this moment.
    void Clear();

private:
    int capacity_;
    std::vector<std::int16_t> samples_;
    // Frame counts since the start; their difference is the fill.
    std::atomic<std::uint64_t> written_{0};
    std::atomic<std::uint64_t> read_{0};
};

} // namespace jk::platform
