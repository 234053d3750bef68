#pragma once

#include "platform/AudioOutput.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace jk::platform {

// An output device that plays into nothing: for tests and for machines without a sound server.
// It pulls its source like a sound card would and throws the audio away.
//
// RealTime: an audio thread of its own keeps BufferSize() * NumBuffers() bytes pulled ahead and
// plays them at 44100 frames a second by the steady clock, so positions and latency behave as
// on a real device. Manual: no thread; the test moves the device on with Advance, which pulls on
// the calling thread, as much as asked and at once.
class NullOutput final : public AudioOutput {
public:
    enum class Pace { RealTime, Manual };

    explicit NullOutput(Pace pace = Pace::RealTime);
    ~NullOutput() override;

    bool Start() override;
    bool Stop() override;
    bool Pause() override;
    bool Resume() override;
    bool Close() override;
    bool Discard() override;

    bool IsOpen() const override { return open_.load(); }
    bool IsPlaying() const override { return started_.load(); }
    bool IsPaused() const override { return started_.load() && paused_.load(); }
    std::int64_t PositionMs() const override;
    std::string DeviceName() const override { return "Null output"; }

    // Manual pace only: while started and not paused, pulls `frames` frames from the source (in
    // pieces of at most one buffer), counts them as heard and returns how many were pulled; 0
    // otherwise.
    int Advance(int frames);
    // Frames taken from the source since the output was made.
    std::int64_t FramesPulled() const { return frames_pulled_.load(); }
    // Frames pulled but not heard yet (RealTime); always 0 in Manual pace.
    std::int64_t FramesQueued() const;

private:
    void PlayLoop();
    // Pulls one piece of `frames` frames; returns `frames` (what the source lacks is silence).
    int PullPiece(int frames);
    // Moves what the clock says was heard since the last tick out of the queue (mutex_ held).
    void TickLocked(std::chrono::steady_clock::time_point now);

    const Pace pace_;
    std::vector<std::int16_t> piece_;
    std::thread player_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false;                               // under mutex_
    std::int64_t queued_ = 0;                         // under mutex_: frames pulled, not yet heard
    std::uint64_t generation_ = 0;                    // under mutex_: raised by every discard
    std::chrono::steady_clock::time_point last_tick_; // under mutex_
    std::atomic<bool> open_{false};
    std::atomic<bool> started_{false};
    std::atomic<bool> paused_{false};
    std::atomic<std::int64_t> heard_{0};
    std::atomic<std::int64_t> frames_pulled_{0};
};

} // namespace jk::platform
