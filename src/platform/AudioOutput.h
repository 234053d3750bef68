#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace jk::platform {

// What an output pulls its audio from: 16-bit stereo frames at 44100 Hz, interleaved L, R.
class AudioPullSource {
public:
    virtual ~AudioPullSource() = default;
    // Writes up to `frames` frames (2 * frames samples) to `out` and returns how many it wrote.
    // Fewer than asked means the source ran out for now: the output plays silence for the rest,
    // so the device keeps running like a sound card does. Called on the output's audio thread
    // only; must not block for long and must not throw.
    virtual int Read(std::int16_t* out, int frames) = 0;
};

// Operations on an output device, numbered as the player addresses them.
enum class OutputOperation {
    Stop = 1,    // stop, discarding queued audio
    Start = 2,   // start (opens the device first when it is closed)
    Pause = 3,   // pause at once; queued audio is kept
    Resume = 4,  // resume after a pause
    Close = 5,   // stop and release the device
    Discard = 6, // discard queued audio and stay (or become) paused
};

// State queries, numbered like the operations that lead to the state.
enum class OutputQuery {
    Playing = 2, // started (also while paused)
    Paused = 3,  // started and paused
};

// Priority of the output's audio thread, from the most urgent down.
enum class OutputPriority { TimeCritical, Highest, AboveNormal, Normal };

// A wave-output device. The device pulls audio from its source on an audio thread of its own
// and keeps about BufferSize() * NumBuffers() bytes queued ahead of what is heard, so the
// player's latency arithmetic holds. Every method is for one controlling thread (the
// user-interface thread); none of them waits on the sound server for longer than a connection
// timeout.
class AudioOutput {
public:
    // Device index of the system's default device (the "wave mapper").
    static constexpr int kWaveMapper = -1;
    static constexpr int kDefaultBufferSize = 4096;
    static constexpr int kDefaultNumBuffers = 30;
    static constexpr int kMinBufferSize = 512;
    static constexpr int kMaxBufferSize = 65536;
    static constexpr int kMinNumBuffers = 2;
    static constexpr int kMaxNumBuffers = 256;
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;
    static constexpr int kBytesPerFrame = 4;

    // Receives a clear message when the device fails while it plays (the sound server went
    // away, the device was removed). Called once per failure on the output's audio thread, after
    // the output has stopped: it must return quickly and must not call this output (hand the
    // message to the user-interface thread instead).
    using ErrorCallback = std::function<void(const std::string& message)>;

    AudioOutput() = default;
    virtual ~AudioOutput() = default;
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // The source to pull from; not owned, null plays silence. It must stay alive until it is
    // replaced or the output is closed; a Read already under way may finish after the
    // replacement returns (only Close waits for it).
    void SetSource(AudioPullSource* source) { source_.store(source); }
    AudioPullSource* Source() const { return source_.load(); }

    // The operations. Each returns true when the device is in the asked state afterwards; on
    // failure it returns false and LastError() tells why (the error callback is not called for
    // these). Operations that do not apply to the present state succeed without effect (pause
    // while stopped, resume while not paused, start while started). Stop, Pause and Discard
    // return at once; a Read under way on the audio thread may finish after they return.
    virtual bool Start() = 0;
    virtual bool Stop() = 0;
    virtual bool Pause() = 0;
    virtual bool Resume() = 0;
    virtual bool Close() = 0;
    virtual bool Discard() = 0;
    // Carries out an operation by its code.
    bool Perform(OutputOperation operation);

    // Open means the device is held (between a Start and a Close).
    virtual bool IsOpen() const = 0;
    virtual bool IsPlaying() const = 0;
    virtual bool IsPaused() const = 0;
    bool Is(OutputQuery query) const;

    // Milliseconds of audio heard since the device was started from stopped; frozen while
    // paused, 0 after Stop and Close. A discard keeps it.
    virtual std::int64_t PositionMs() const = 0;

    // Size of one buffer in bytes (rounded down to whole frames, clamped to kMinBufferSize ..
    // kMaxBufferSize) and the number of buffers (clamped to kMinNumBuffers .. kMaxNumBuffers).
    // Together they give the audio queued ahead of the listener; they take effect the next time
    // the device opens.
    void SetBufferSize(int bytes);
    int BufferSize() const { return buffer_size_; }
    void SetNumBuffers(int count);
    int NumBuffers() const { return num_buffers_; }
    // Milliseconds the queue of BufferSize() * NumBuffers() bytes holds.
    int QueueMs() const;

    // The device to use from the next open: an index into the device list (AudioDevices), or
    // kWaveMapper for the default device. An index that does not exist makes the open fail.
    void SetDevice(int index) { device_ = index < 0 ? kWaveMapper : index; }
    int Device() const { return device_; }
    // Name of the device in use, or of the one the next open will use when it is known.
    virtual std::string DeviceName() const = 0;

    // Priority of the audio thread; applied at once when the thread runs, else when it starts.
    // Raising it above normal needs the right to do so (a real-time limit or being root);
    // without it the thread keeps the best priority it may have and the output plays on.
    void SetPriority(OutputPriority priority);
    OutputPriority Priority() const { return priority_.load(); }

    void SetErrorCallback(ErrorCallback callback);
    // Why the last operation failed, or the last failure reported to the error callback.
    std::string LastError() const;

    // Applies `priority` to the calling thread as far as it is allowed to; true when the whole
    // request took effect.
    static bool ApplyThreadPriority(OutputPriority priority);

protected:
    // Records `message` as the last error; returns false so that operations can end with it.
    bool Fail(const std::string& message);
    // Records `message` and hands it to the error callback (on the calling thread).
    void ReportError(const std::string& message);
    // True once each time the priority changed since the audio thread last applied it.
    bool TakePriorityChange() { return priority_changed_.exchange(false); }

private:
    std::atomic<AudioPullSource*> source_{nullptr};
    int buffer_size_ = kDefaultBufferSize;
    int num_buffers_ = kDefaultNumBuffers;
    int device_ = kWaveMapper;
    std::atomic<OutputPriority> priority_{OutputPriority::TimeCritical};
    std::atomic<bool> priority_changed_{true};
    mutable std::mutex error_mutex_;
    ErrorCallback error_callback_;
    std::string last_error_;
};

} // namespace jk::platform
