#pragma once

#include "platform/AudioOutput.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct pa_operation;
struct pa_stream;

namespace jk::platform {

class AudioRing;
class PulseConnection;

// The sound card through the sound server (PulseAudio, or PipeWire's pulse server). Opening
// connects to the server and makes one playback stream on the chosen sink; the audio thread
// pulls from the source into a ring, and the server takes from the ring as it plays. About
// BufferSize() * NumBuffers() bytes sit in the ring and the server's buffer together.
//
// No call waits on the server for longer than the connection timeout: a server that cannot be
// reached makes Start fail with a clear LastError(), and a server that goes away while playing
// stops the output and raises the error callback. The next Start connects afresh, so playing
// works again once the server is back; a device chosen by number is then found by its server
// name (a restarted server may number its devices otherwise).
class PulseAudioOutput final : public AudioOutput {
public:
    static constexpr int kDefaultTimeoutMs = 2000;
    // Volume of the stream's channels at full level.
    static constexpr int kFullVolume = 65535;

    // `server`: the server's address ("" = the usual one: $PULSE_SERVER or the session's
    // server). `client_name`: how mixers name this program.
    explicit PulseAudioOutput(std::string server = {}, std::string client_name = "Jukora");
    ~PulseAudioOutput() override;

    bool Start() override;
    bool Stop() override;
    bool Pause() override;
    bool Resume() override;
    bool Close() override;
    bool Discard() override;

    bool IsOpen() const override;
    bool IsPlaying() const override { return started_.load(); }
    bool IsPaused() const override { return started_.load() && paused_.load(); }
    std::int64_t PositionMs() const override;
    std::string DeviceName() const override;

    // Longest wait for the server when connecting and opening the stream (ms, at least 1).
    void SetTimeoutMs(int timeout_ms);
    const std::string& Server() const { return server_; }

    // The stream's own volume (the "wave" line), 0..kFullVolume per channel. It is kept while the
    // device is closed and given to the stream when it opens; while open it is sent to the
    // server at once (without waiting for the answer).
    void SetStreamVolume(int left, int right);
    void StreamVolume(int& left, int& right) const;
    // Notes a level the server reports for the stream (changed by another program) without
    // sending it back.
    void NoteStreamVolume(int left, int right);
    // The server's number for the open stream (its sink input), or UINT32_MAX while closed.
    std::uint32_t StreamIndex() const { return stream_index_.load(); }
    // Name of the sink the open stream plays on, "" while closed.
    std::string SinkName() const;

private:
    // `reopen`: the stream was lost (the server went away), and the same sink is wanted again.
    bool Open(bool reopen);
    void CloseDevice();
    void Cork(bool cork);
    // Drops the queued audio in the ring and in the server (connection lock held).
    void DropQueuedLocked();
    // Moves audio from the ring to the server as far as it takes it (connection lock held).
    void PumpLocked();
    void FeedLoop();
    // Stream time heard so far by the server's latest report, carried forward by the clock
    // while playing (connection lock held).
    std::uint64_t HeardUsecLocked() const;
    // Called on the server's event thread when the stream is lost.
    void MarkFailed(const std::string& message);
    void WakeFeeder();

    static void StreamStateCallback(pa_stream* stream, void* self);
    static void StreamWriteCallback(pa_stream* stream, std::size_t bytes, void* self);

    const std::string server_;
    const std::string client_name_;
    int timeout_ms_ = kDefaultTimeoutMs;

    std::unique_ptr<PulseConnection> connection_;
    pa_stream* stream_ = nullptr;
    std::unique_ptr<AudioRing> ring_;
    int block_frames_ = 0;
    std::string device_name_;
    std::string sink_name_;
    // The device number of the last open stream and the server name it stood for, to find the
    // same sink when the stream was lost and is opened again.
    int opened_device_ = kWaveMapper;
    std::string opened_sink_;
    bool lost_ = false; // the stream was lost and has not been opened again
    mutable std::mutex names_mutex_;

    std::thread feeder_;
    // Guards the feeder's waiting and each hand-over into the ring against a discard.
    std::mutex feed_mutex_;
    std::condition_variable feed_cv_;
    bool quit_ = false;            // under feed_mutex_
    std::string failure_;          // under feed_mutex_
    std::uint64_t generation_ = 0; // under feed_mutex_; raised by every discard
    std::atomic<bool> failed_{false};
    std::atomic<bool> started_{false};
    std::atomic<bool> paused_{false};
    std::atomic<bool> want_pump_{false};
    std::atomic<std::uint32_t> stream_index_{UINT32_MAX};

    // Stream time (server clock, microseconds) where the present run started.
    std::uint64_t base_usec_ = 0;
    mutable std::atomic<std::int64_t> last_position_{0};
    mutable pa_operation* timing_request_ = nullptr; // under the connection lock

    mutable std::mutex volume_mutex_;
    int volume_left_ = kFullVolume;
    int volume_right_ = kFullVolume;
};

} // namespace jk::platform
