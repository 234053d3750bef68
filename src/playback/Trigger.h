#pragma once

#include "playback/AudioSource.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace jk::playback {

class WavFileWriter;

// Why a trigger stopped.
enum class TriggerStopCause {
    Requested,   // Stop or Close was called
    SourceEnded, // the source gave fewer frames than asked: it ran out
    Error,       // the writer failed; the error event came first
};

// What the trigger is doing; the device-style queries map onto it (see IsIn).
enum class TriggerState { Closed, Stopped, Started, Paused };

// Events. Start, a requested stop and close are raised on the thread that called the operation;
// buffer ready, a stop at the end of the source and errors on the thread that pulled the buffer
// (the trigger's own thread, or the caller of Step). None is raised while the trigger holds a
// lock, so a handler may call any operation of the trigger, Close included.
struct TriggerEvents {
    std::function<void()> on_start;
    // The frames just pulled (and written, with a writer); valid during the call only.
    std::function<void(const std::int16_t* frames, int count)> on_buffer_ready;
    std::function<void(TriggerStopCause cause)> on_stop;
    std::function<void()> on_close;
    std::function<void(const std::string& message)> on_error;
};

// A trigger (`WFWTrg` while rendering the playlist to files; also the level measurement and the
// ripper): pulls its source in buffers of a set size, one after the other, and hands each to a
// WAV writer (when it has one) and to the buffer-ready event. In own-thread mode it pulls on a
// thread of its own, waiting the interval between buffers; in manual mode nothing happens until
// Step is called, which pulls one buffer (tests, and callers with a loop of their own).
//
// Operations: Open (opens the writer's file), Start (opens first when closed), Pause, Resume,
// Stop, Close (stops and finishes the writer's file). When the source runs out the trigger
// stops by itself with cause SourceEnded; the writer's file stays open until Close.
//
// Thread safety: every operation may be called from any thread, including from the event
// handlers. Stop, Pause and Close wait for a buffer being pulled to finish, so once they return
// the trigger no longer touches the source (the player may then seek it) nor the writer.
class Trigger {
public:
    enum class Threading { OwnThread, Manual };

    static constexpr int kDefaultBufferBytes = 8192;

    // `source` and `writer` are not owned; either may be null (no source: Start fails; no writer:
    // buffers only go to the event).
    explicit Trigger(AudioSource* source = nullptr, WavFileWriter* writer = nullptr,
                     Threading threading = Threading::OwnThread);
    // Stops the thread without raising events. The writer is left as it is.
    ~Trigger();
    Trigger(const Trigger&) = delete;
    Trigger& operator=(const Trigger&) = delete;

    // Set while closed or stopped.
    void SetSource(AudioSource* source);
    void SetWriter(WavFileWriter* writer);
    // Set before the first Start.
    void SetEvents(TriggerEvents events);

    // Buffer size in bytes of 16-bit stereo frames (4 bytes a frame); at least one frame.
    void SetBufferSize(int bytes);
    int BufferSize() const;
    // Milliseconds the own thread waits between buffers; 0 = none. Taken at the next buffer.
    void SetInterval(int ms);

    // Each returns whether the trigger is now in the state asked for. Open fails (error event)
    // when the writer cannot open its file; Start fails without a source or when opening fails.
    [[nodiscard]] bool Open();
    bool Start();
    bool Pause();
    bool Resume();
    bool Stop();
    // True when the writer finished its file (or there was none to finish).
    bool Close();

    // The device operation codes: 1 stop, 2 start, 3 pause, 4 resume, 5 and 6 close. Returns the
    // operation's result; false for any other code.
    bool Perform(int code);
    // The device queries: 2 = started (also while paused), 3 = paused; false for other codes.
    bool IsIn(int code) const;
    TriggerState State() const;

    // Manual mode: pulls one buffer when started and not paused. Returns whether it pulled.
    // In own-thread mode it does nothing and returns false.
    bool Step();

private:
    bool PullOneBuffer();
    void Run();
    bool StopFor(TriggerStopCause cause);
    void Notify();

    AudioSource* source_ = nullptr;
    WavFileWriter* writer_ = nullptr;
    const Threading threading_;
    TriggerEvents events_;
    std::atomic<int> buffer_frames_{kDefaultBufferBytes / 4};
    std::atomic<int> interval_ms_{0};

    mutable std::mutex mutex_; // state_, quit_, generation_
    std::condition_variable wake_;
    TriggerState state_ = TriggerState::Closed;
    bool quit_ = false;
    std::uint64_t generation_ = 0; // changes with every state change (wakes the interval wait)
    // Held while a buffer is pulled and written, and by operations that must not overlap one.
    std::mutex io_mutex_;
    std::vector<std::int16_t> buffer_;
    std::thread thread_;
};

} // namespace jk::playback
