/*
 * An audio output that plays to nowhere: it pulls frames from the source, throws them away and
 * counts the frames heard. In RealTime pace, a player thread started by Start pulls a piece
 * whenever the queue has room and drains queued_ at kSampleRate frames per second of steady-clock
 * time; in Manual pace no thread runs and the caller drives playback with Advance. mutex_ guards
 * queued_, last_tick_, generation_ and quit_; Stop, Discard and Close increment generation_ so
 * that a piece pulled across such a call is not queued. Close stops and joins the thread, and the
 * destructor calls it.
 */
#include "platform/NullOutput.h"

#include <algorithm>
#include <chrono>
#include <pthread.h>

namespace jk::platform {

namespace {

using Clock = std::chrono::steady_clock;

// nanoseconds times kSampleRate over 10^9, truncated; half a second gives kSampleRate/2 frames.
std::int64_t FramesIn(Clock::duration elapsed) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() *
           AudioOutput::kSampleRate / 1'000'000'000;
}

// The inverse of FramesIn, also truncated toward zero.
Clock::duration DurationOf(std::int64_t frames) {
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::nanoseconds(frames * 1'000'000'000 / AudioOutput::kSampleRate));
}

} // namespace

NullOutput::NullOutput(Pace pace) : pace_(pace) {}

NullOutput::~NullOutput() {
    Close();
}

bool NullOutput::Start() {
    if (!open_.load()) {
        // The scratch buffer the source reads into, one output buffer's worth of frames.
        piece_.assign(static_cast<std::size_t>(BufferSize() / kBytesPerFrame) * kChannels, 0);
        {
            std::lock_guard lock(mutex_);
            quit_ = false;
            queued_ = 0;
            heard_.store(0);
            // The clock starts at open so that time before it is not counted as played.
            last_tick_ = Clock::now();
        }
        open_.store(true);
        if (pace_ == Pace::RealTime) {
            // Only RealTime pace needs the thread; Manual playback advances through Advance.
            player_ = std::thread(&NullOutput::PlayLoop, this);
        }
    }
    if (!started_.load()) {
        std::lock_guard lock(mutex_);
        // Restarting the clock here keeps the time spent stopped from counting as played.
        last_tick_ = Clock::now();
        paused_.store(false);
        started_.store(true);
    }
    wake_.notify_all();
    return true;
}

// Keeps the output open and the thread alive, but drops the queue and moves the position back to
// zero.
bool NullOutput::Stop() {
    {
        std::lock_guard lock(mutex_);
        started_.store(false);
        paused_.store(false);
        queued_ = 0;
        ++generation_;
        heard_.store(0);
    }
    wake_.notify_all();
    return true;
}

bool NullOutput::Pause() {
    std::lock_guard lock(mutex_);
    if (started_.load() && !paused_.load()) {
        // Credits the frames played up to now before the clock stops.
        TickLocked(Clock::now());
        paused_.store(true);
    }
    return true;
}

bool NullOutput::Resume() {
    {
        std::lock_guard lock(mutex_);
        if (started_.load() && paused_.load()) {
            // The clock restarts at now, so the paused time is not counted as played.
            last_tick_ = Clock::now();
            paused_.store(false);
        }
    }
    wake_.notify_all();
    return true;
}

bool NullOutput::Close() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    // Joined outside mutex_, since the thread needs mutex_ to see quit_ and leave its loop.
    if (player_.joinable()) {
        player_.join();
    }
    // The whole state is reset, so a later Start opens the output again.
    std::lock_guard lock(mutex_);
    open_.store(false);
    started_.store(false);
    paused_.store(false);
    queued_ = 0;
    ++generation_;
    heard_.store(0);
    return true;
}

// Pauses as well and drops the queued frames, but keeps heard_, so the position stays where
// playback stopped.
bool NullOutput::Discard() {
    {
        std::lock_guard lock(mutex_);
        if (started_.load() && !paused_.load()) {
            TickLocked(Clock::now());
            paused_.store(true);
        }
        queued_ = 0;
        ++generation_;
    }
    wake_.notify_all();
    return true;
}

std::int64_t NullOutput::PositionMs() const {
    std::lock_guard lock(mutex_);
    std::int64_t heard = heard_.load();
    if (pace_ == Pace::RealTime && started_.load() && !paused_.load()) {
        // Between two turns of the audio thread the clock still runs.
        heard += std::min(queued_, FramesIn(Clock::now() - last_tick_));
    }
    return heard * 1000 / kSampleRate;
}

std::int64_t NullOutput::FramesQueued() const {
    std::lock_guard lock(mutex_);
    return queued_;
}

// Pulls in pieces no larger than the scratch buffer; e.g. 1000 frames with 256-frame pieces pulls
// 256, 256, 256 and 232.
int NullOutput::Advance(int frames) {
    if (pace_ != Pace::Manual || !started_.load() || paused_.load() || frames <= 0) {
        return 0;
    }
    const int piece = static_cast<int>(piece_.size() / kChannels);
    int done = 0;
    while (done < frames) {
        const int taken = PullPiece(std::min(piece, frames - done));
        heard_.fetch_add(taken);
        done += taken;
    }
    return done;
}

// The source's answer is clamped to 0..frames; frames_pulled_ counts only what it really gave.
int NullOutput::PullPiece(int frames) {
    AudioPullSource* source = Source();
    const int got =
        source != nullptr ? std::clamp(source->Read(piece_.data(), frames), 0, frames) : 0;
    frames_pulled_.fetch_add(got);
    // What the source did not give plays as silence, as on a sound card.
    return frames;
}

// E.g. 100 frames due with 60 queued plays 60 and sets the clock to now, losing 40; with 500
// queued it plays 100 and moves the clock by exactly 100 frames, keeping the leftover fraction for
// the next turn.
void NullOutput::TickLocked(Clock::time_point now) {
    const std::int64_t due = FramesIn(now - last_tick_);
    const std::int64_t played = std::min(due, queued_);
    queued_ -= played;
    heard_.fetch_add(played);
    // Time the empty queue could not fill is lost, like an underrun on a sound card.
    last_tick_ = played < due ? now : last_tick_ + DurationOf(played);
}

void NullOutput::PlayLoop() {
    pthread_setname_np(pthread_self(), "jk-null-out");
    TakePriorityChange();
    ApplyThreadPriority(Priority());
    const int piece = static_cast<int>(piece_.size() / kChannels);
    // The queue holds at most NumBuffers pieces, as a sound card would buffer them.
    const std::int64_t capacity = static_cast<std::int64_t>(piece) * NumBuffers();
    std::unique_lock lock(mutex_);
    while (!quit_) {
        // A new thread priority is applied with mutex_ released.
        if (TakePriorityChange()) {
            lock.unlock();
            ApplyThreadPriority(Priority());
            lock.lock();
        }
        if (started_.load() && !paused_.load()) {
            TickLocked(Clock::now());
        }
        // Pulls another piece only while it still fits in the queue; otherwise the thread waits
        // for playback to make room.
        if (started_.load() && queued_ + piece <= capacity) {
            // The source is read without mutex_, so the generation is remembered; if Stop, Discard
            // or Close ran meanwhile, the pulled piece is dropped instead of queued.
            const std::uint64_t generation = generation_;
            lock.unlock();
            const int taken = PullPiece(piece);
            lock.lock();
            if (generation == generation_ && started_.load()) {
                queued_ += taken;
            }
            continue;
        }
        // Sleep until one piece has been heard, or until something changes.
        wake_.wait_for(lock, DurationOf(piece));
    }
}

} // namespace jk::platform
