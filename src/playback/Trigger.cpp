/*
 * Pulls fixed-size buffers from an AudioSource and writes them to an optional WavFileWriter,
 * driven either by its own thread or by Step calls. A state machine (Closed, Stopped, Started,
 * Paused) guarded by mutex_ decides whether pulls happen. io_mutex_ covers the source and writer,
 * and whenever both locks are held it is taken first. Each state change bumps generation_ and
 * wakes the thread. The event callbacks are called only after both locks are released.
 */
#include "playback/Trigger.h"

#include "playback/WavFileWriter.h"

#include <algorithm>
#include <chrono>

namespace jk::playback {

Trigger::Trigger(AudioSource* source, WavFileWriter* writer, Threading threading)
    : source_(source), writer_(writer), threading_(threading) {}

// quit_ is set under mutex_ so that the thread's wait predicates see it, whether the thread waits
// for a start or sits in its interval wait; then the thread is joined.
Trigger::~Trigger() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void Trigger::SetSource(AudioSource* source) {
    std::lock_guard<std::mutex> io(io_mutex_);
    source_ = source;
}

void Trigger::SetWriter(WavFileWriter* writer) {
    std::lock_guard<std::mutex> io(io_mutex_);
    writer_ = writer;
}

void Trigger::SetEvents(TriggerEvents events) {
    std::lock_guard<std::mutex> io(io_mutex_);
    events_ = std::move(events);
}

void Trigger::SetBufferSize(int bytes) {
    // Converts bytes to frames of kChannels 16-bit samples, rounding down and never below 1. A
    // size that is not a whole number of frames therefore reads back smaller from BufferSize.
    buffer_frames_.store(std::max(bytes / (kChannels * 2), 1), std::memory_order_relaxed);
}

int Trigger::BufferSize() const {
    return buffer_frames_.load(std::memory_order_relaxed) * kChannels * 2;
}

void Trigger::SetInterval(int ms) {
    // A negative interval becomes 0, meaning no wait between pulls.
    interval_ms_.store(std::max(ms, 0), std::memory_order_relaxed);
}

TriggerState Trigger::State() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

// Code 2 asks whether it is running (Started or Paused) and 3 whether it is paused; any other code
// is false.
bool Trigger::IsIn(int code) const {
    const TriggerState state = State();
    switch (code) {
    case 2:
        return state == TriggerState::Started || state == TriggerState::Paused;
    case 3:
        return state == TriggerState::Paused;
    default:
        return false;
    }
}

// Codes 5 and 6 both close. Unknown codes do nothing and return false.
bool Trigger::Perform(int code) {
    switch (code) {
    case 1:
        return Stop();
    case 2:
        return Start();
    case 3:
        return Pause();
    case 4:
        return Resume();
    case 5:
    case 6:
        return Close();
    default:
        return false;
    }
}

// Every caller holds mutex_, so Run's predicates see the new generation. The counter lets Run's
// timed wait end early on any state change.
void Trigger::Notify() {
    ++generation_;
    wake_.notify_all();
}

// Any state but Closed already counts as open. Otherwise a writer that is absent, already open or
// opens now moves the trigger to Stopped. A failed open reports the writer's error once the locks
// are dropped.
bool Trigger::Open() {
    std::string error;
    {
        std::lock_guard<std::mutex> io(io_mutex_);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (state_ != TriggerState::Closed) {
                return true;
            }
        }
        if (writer_ == nullptr || writer_->IsOpen() || writer_->Open()) {
            std::lock_guard<std::mutex> lock(mutex_);
            state_ = TriggerState::Stopped;
            Notify();
            return true;
        }
        error = writer_->LastError();
    }
    if (events_.on_error) {
        events_.on_error(error);
    }
    return false;
}

bool Trigger::Start() {
    {
        std::lock_guard<std::mutex> io(io_mutex_);
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ == TriggerState::Started) {
            return true;
        }
    }
    if (source_ == nullptr) {
        if (events_.on_error) {
            events_.on_error("the trigger has no source to pull");
        }
        return false;
    }
    // Moves a Closed trigger to Stopped first.
    if (!Open()) {
        return false;
    }
    {
        std::lock_guard<std::mutex> io(io_mutex_);
        std::lock_guard<std::mutex> lock(mutex_);
        // Checked again because the locks were free while Open ran.
        if (state_ == TriggerState::Started) {
            return true;
        }
        state_ = TriggerState::Started;
        Notify();
        // The thread is made once and lives until destruction; later starts only wake it.
        if (threading_ == Threading::OwnThread && !thread_.joinable()) {
            thread_ = std::thread(&Trigger::Run, this);
        }
    }
    if (events_.on_start) {
        events_.on_start();
    }
    return true;
}

bool Trigger::Pause() {
    std::lock_guard<std::mutex> io(io_mutex_);
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ == TriggerState::Started) {
        state_ = TriggerState::Paused;
        Notify();
    }
    // Also true when already paused; false from Stopped or Closed.
    return state_ == TriggerState::Paused;
}

bool Trigger::Resume() {
    std::lock_guard<std::mutex> io(io_mutex_);
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ == TriggerState::Paused) {
        state_ = TriggerState::Started;
        Notify();
    }
    return state_ == TriggerState::Started;
}

bool Trigger::StopFor(TriggerStopCause cause) {
    bool stopped = false;
    {
        std::lock_guard<std::mutex> io(io_mutex_);
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ == TriggerState::Started || state_ == TriggerState::Paused) {
            state_ = TriggerState::Stopped;
            Notify();
            stopped = true;
        }
    }
    // Stop always returns true, but on_stop fires only on a real change from Started or Paused, so
    // stopping twice reports once.
    if (stopped && events_.on_stop) {
        events_.on_stop(cause);
    }
    return true;
}

bool Trigger::Stop() {
    return StopFor(TriggerStopCause::Requested);
}

bool Trigger::Close() {
    bool was_running = false;
    bool was_open = false;
    bool finished = true;
    std::string error;
    {
        std::lock_guard<std::mutex> io(io_mutex_);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            was_running = state_ == TriggerState::Started || state_ == TriggerState::Paused;
            was_open = state_ != TriggerState::Closed;
            state_ = TriggerState::Closed;
            Notify();
        }
        if (writer_ != nullptr && writer_->IsOpen()) {
            // An open writer counts as open even when the state was already Closed.
            was_open = true;
            finished = writer_->Close();
            if (!finished) {
                error = writer_->LastError();
            }
        }
    }
    // Events come in the order stop, error, close.
    if (was_running && events_.on_stop) {
        events_.on_stop(TriggerStopCause::Requested);
    }
    if (!finished && events_.on_error) {
        events_.on_error(error);
    }
    if (was_open && events_.on_close) {
        events_.on_close();
    }
    return finished;
}

// False under OwnThread threading, where Run does the pulling.
bool Trigger::Step() {
    return threading_ == Threading::Manual && PullOneBuffer();
}

// Returns false when not Started; otherwise true after one pull, including a pull that stopped the
// trigger.
bool Trigger::PullOneBuffer() {
    int got = 0;
    bool written = true;
    bool stopped = false;
    std::string error;
    TriggerStopCause cause = TriggerStopCause::SourceEnded;
    {
        std::lock_guard<std::mutex> io(io_mutex_);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (state_ != TriggerState::Started || source_ == nullptr) {
                return false;
            }
        }
        const int frames = buffer_frames_.load(std::memory_order_relaxed);
        buffer_.resize(static_cast<std::size_t>(frames) * kChannels);
        // A negative count from the source is clamped to 0, so it ends the run as the end of the
        // source does.
        got = std::clamp(source_->Read(buffer_.data(), frames), 0, frames);
        if (got > 0 && writer_ != nullptr) {
            written = writer_->Write(buffer_.data(), got);
            if (!written) {
                error = writer_->LastError();
                cause = TriggerStopCause::Error;
            }
        }
        // A short read means the source is done. With 1024 asked and 300 got, those 300 frames are
        // written and passed on, then the trigger stops with SourceEnded.
        if (!written || got < frames) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (state_ == TriggerState::Started || state_ == TriggerState::Paused) {
                state_ = TriggerState::Stopped;
                Notify();
                stopped = true;
            }
        }
    }
    // on_buffer_ready gets the frames just pulled before on_error and on_stop are called.
    if (got > 0 && events_.on_buffer_ready) {
        events_.on_buffer_ready(buffer_.data(), got);
    }
    if (!written && events_.on_error) {
        events_.on_error(error);
    }
    if (stopped && events_.on_stop) {
        events_.on_stop(cause);
    }
    return true;
}

// Sleeps until Started or quit. It releases mutex_ for the pull because PullOneBuffer takes
// io_mutex_ before mutex_. It then waits interval milliseconds, unless a state change bumps
// generation_.
void Trigger::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || state_ == TriggerState::Started; });
        if (quit_) {
            return;
        }
        lock.unlock();
        PullOneBuffer();
        lock.lock();
        const int interval = interval_ms_.load(std::memory_order_relaxed);
        // With interval 0 it loops straight back and pulls again at once while Started.
        if (interval > 0 && !quit_ && state_ == TriggerState::Started) {
            const std::uint64_t generation = generation_;
            wake_.wait_for(lock, std::chrono::milliseconds(interval),
                           [&] { return quit_ || generation_ != generation; });
        }
    }
}

} // namespace jk::playback
