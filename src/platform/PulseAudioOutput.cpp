/*
 * Plays through a PulseAudio-style server. Open connects, picks a sink, and makes a corked stream
 * sized so that the ring and the server's buffer together hold BufferSize() * NumBuffers() bytes;
 * it then starts the feeder thread. FeedLoop pulls blocks from the source into the ring under
 * feed_mutex_. PumpLocked runs from the server's write callback, or from the feeder, and moves
 * ring data into the stream under the connection lock. Start, Pause and Resume cork and uncork the
 * stream. Stop and Discard flush queued audio and raise generation_, so that a block being read is
 * thrown away. PositionMs comes from the server's timing reports, carried forward by the clock,
 * and never goes back. A lost stream is marked failed on the event thread and reported by the
 * feeder; the next Start opens afresh.
 */
#include "platform/PulseAudioOutput.h"

#include "platform/AudioRing.h"
#include "platform/PulseConnection.h"

#include <algorithm>
#include <chrono>
#include <pthread.h>
#include <vector>

namespace jk::platform {

namespace {

// How often the audio thread looks at its state when nothing wakes it.
constexpr auto kIdleWake = std::chrono::milliseconds(50);
// Longest time a position is carried forward by the clock alone.
constexpr std::uint64_t kMaxEstimateUsec = 2'000'000;

// A failed or terminated stream cannot play again, so waits end on these states as well as on
// READY.
bool IsLost(pa_stream_state_t state) {
    return state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED;
}

// Operations are sent without waiting: the returned reference is dropped at once, and a null
// result is ignored.
void Release(pa_operation* operation) {
    if (operation != nullptr) {
        pa_operation_unref(operation);
    }
}

} // namespace

PulseAudioOutput::PulseAudioOutput(std::string server, std::string client_name)
    : server_(std::move(server)), client_name_(std::move(client_name)) {}

PulseAudioOutput::~PulseAudioOutput() {
    CloseDevice();
}

void PulseAudioOutput::SetTimeoutMs(int timeout_ms) {
    // Values below 1 become 1; for example, 0 or -5 gives 1 ms.
    timeout_ms_ = std::max(timeout_ms, 1);
}

bool PulseAudioOutput::IsOpen() const {
    // A stream marked failed by the event thread counts as closed, which makes the next Start
    // reopen.
    return stream_ != nullptr && !failed_.load();
}

std::string PulseAudioOutput::DeviceName() const {
    std::lock_guard lock(names_mutex_);
    if (!device_name_.empty()) {
        return device_name_;
    }
    // Until a stream has opened, the name comes from the device number; for example, device 2
    // reads "Output device 2".
    return Device() == kWaveMapper ? std::string("Default output device")
                                   : "Output device " + std::to_string(Device());
}

std::string PulseAudioOutput::SinkName() const {
    std::lock_guard lock(names_mutex_);
    return stream_ != nullptr ? sink_name_ : std::string();
}

bool PulseAudioOutput::Open(bool reopen) {
    // Any earlier feeder, stream and connection are torn down first, so Open may be called on an
    // open device.
    CloseDevice();
    // The connection is in place before the stream exists: the stream's callbacks use it.
    connection_ = std::make_unique<PulseConnection>();
    std::string error;
    if (!connection_->Connect(server_, client_name_, timeout_ms_, error)) {
        connection_.reset();
        return Fail(error);
    }
    std::vector<PulseConnection::Sink> sinks;
    std::string default_sink;
    if (!connection_->ListSinks(sinks, default_sink, timeout_ms_, error)) {
        CloseDevice();
        return Fail(error);
    }
    if (sinks.empty()) {
        CloseDevice();
        return Fail("The sound server has no output device");
    }
    const std::vector<std::string> names = PulseConnection::DisplayNames(sinks);
    std::size_t chosen = 0;
    // For the default device, the server's default sink is looked up by name; if none matches, the
    // first sink in index order is used.
    if (Device() == kWaveMapper) {
        const auto found = std::find_if(sinks.begin(), sinks.end(), [&](const auto& sink) {
            return sink.name == default_sink;
        });
        chosen = found != sinks.end() ? static_cast<std::size_t>(found - sinks.begin()) : 0;
    } else if (const auto same =
                   std::find_if(sinks.begin(), sinks.end(),
                                [&](const auto& sink) { return sink.name == opened_sink_; });
               reopen && Device() == opened_device_ && same != sinks.end()) {
        // After a lost stream, a device chosen by number is found again by the sink name it opened
        // last time, since a restarted server may number its sinks differently.
        chosen = static_cast<std::size_t>(same - sinks.begin());
    } else if (static_cast<std::size_t>(Device()) < sinks.size()) {
        // Otherwise the number indexes the sinks as sorted by server index; for example, device 1
        // with three sinks picks the second.
        chosen = static_cast<std::size_t>(Device());
    } else {
        CloseDevice();
        return Fail("There is no output device number " + std::to_string(Device()) +
                    " (the sound server has " + std::to_string(sinks.size()) + ")");
    }
    {
        std::lock_guard lock(names_mutex_);
        device_name_ = names[chosen];
        sink_name_ = sinks[chosen].name;
    }
    opened_device_ = Device();
    opened_sink_ = sinks[chosen].name;

    // The queue is split between a short ring on our side and the server's buffer; together
    // they hold BufferSize() * NumBuffers() bytes.
    block_frames_ = BufferSize() / kBytesPerFrame;
    // For example, blocks of 1024 frames with 8 buffers give 8192 frames in total: the ring gets
    // min(2048, 4096) = 2048 and the server 6144. With 2 buffers, the ring gets min(2048, 1024) =
    // 1024 and the server 1024.
    const int total_frames = block_frames_ * NumBuffers();
    const int ring_frames = std::min(2 * block_frames_, total_frames / 2);
    const int server_frames = total_frames - ring_frames;

    pa_sample_spec sample_spec{};
    sample_spec.format = PA_SAMPLE_S16LE;
    sample_spec.rate = kSampleRate;
    sample_spec.channels = kChannels;
    pa_channel_map map;
    pa_channel_map_init_stereo(&map);
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    // tlength is the fill the server aims for, and minreq asks it to request at least one buffer
    // at a time; the -1 fields leave those choices to the server.
    attributes.tlength = static_cast<std::uint32_t>(server_frames * kBytesPerFrame);
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    attributes.minreq = static_cast<std::uint32_t>(BufferSize());
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    int left = kFullVolume;
    int right = kFullVolume;
    // The noted volume is given to the stream as it connects, so a level set while closed holds
    // from the first sample.
    StreamVolume(left, right);
    const pa_cvolume volume = PulseConnection::MakeVolume(map, left, right);

    bool ready = false;
    {
        PulseConnection::Lock lock(*connection_);
        // The ring is there before the server's first request for audio, and that request is
        // served once the audio thread has the first block.
        ring_ = std::make_unique<AudioRing>(ring_frames);
        // This is raised so the feeder's first push also pumps: the server's first write request
        // can come while the ring is still empty.
        want_pump_.store(true);
        base_usec_ = 0;
        last_position_.store(0);
        pa_proplist* properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "music");
        pa_proplist_sets(properties, PA_PROP_MEDIA_NAME, "Playback");
        stream_ = pa_stream_new_with_proplist(connection_->Context(), "Playback", &sample_spec,
                                              &map, properties);
        pa_proplist_free(properties);
        if (stream_ != nullptr) {
            pa_stream_set_state_callback(stream_, &PulseAudioOutput::StreamStateCallback, this);
            pa_stream_set_write_callback(stream_, &PulseAudioOutput::StreamWriteCallback, this);
            const auto flags = static_cast<pa_stream_flags_t>(
                PA_STREAM_START_CORKED | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
            // The default device is left to the server, which moves the stream along when the
            // user picks another default.
            const char* sink = Device() == kWaveMapper ? nullptr : sinks[chosen].name.c_str();
            if (pa_stream_connect_playback(stream_, sink, &attributes, flags, &volume, nullptr) ==
                0) {
                // The connection lock is held here; waiting on the mainloop releases it, so the
                // state callback can run and signal.
                connection_->WaitUntil(
                    [this] {
                        const pa_stream_state_t state = pa_stream_get_state(stream_);
                        return state == PA_STREAM_READY || IsLost(state);
                    },
                    timeout_ms_);
                ready = pa_stream_get_state(stream_) == PA_STREAM_READY;
            }
        }
        if (ready) {
            stream_index_.store(pa_stream_get_index(stream_));
            const char* sink = pa_stream_get_device_name(stream_);
            // The server may have put the stream on another sink than the one chosen, for example
            // for the default device. The names then follow the sink it really plays on.
            if (sink != nullptr && sink != sinks[chosen].name) {
                std::lock_guard names_lock(names_mutex_);
                sink_name_ = sink;
                const auto found = std::find_if(sinks.begin(), sinks.end(),
                                                [sink](const auto& s) { return s.name == sink; });
                if (found != sinks.end()) {
                    device_name_ = names[static_cast<std::size_t>(found - sinks.begin())];
                }
            }
        } else {
            // A stream still CREATING after the wait means the timeout ran out; any other state
            // takes the connection's error text.
            error = stream_ != nullptr && pa_stream_get_state(stream_) == PA_STREAM_CREATING
                        ? "no answer within " + std::to_string(timeout_ms_) + " ms"
                        : connection_->ErrorText();
        }
    }
    if (!ready) {
        CloseDevice();
        return Fail("Cannot open output device \"" + names[chosen] + "\": " + error);
    }
    {
        std::lock_guard lock(feed_mutex_);
        // quit_ is cleared under the feed lock, so the new feeder does not see the quit set by the
        // CloseDevice at the top of Open.
        quit_ = false;
        failure_.clear();
    }
    failed_.store(false);
    // The feeder starts only once the ring exists and block_frames_ is set, since it reads both.
    feeder_ = std::thread(&PulseAudioOutput::FeedLoop, this);
    return true;
}

void PulseAudioOutput::CloseDevice() {
    {
        std::lock_guard lock(feed_mutex_);
        quit_ = true;
    }
    feed_cv_.notify_all();
    // The feeder is joined before the stream goes, since it takes the connection lock and pumps
    // into the stream.
    if (feeder_.joinable()) {
        feeder_.join();
    }
    if (connection_ != nullptr) {
        PulseConnection::Lock lock(*connection_);
        if (timing_request_ != nullptr) {
            pa_operation_cancel(timing_request_);
            pa_operation_unref(timing_request_);
            timing_request_ = nullptr;
        }
        if (stream_ != nullptr) {
            // The callbacks are cleared before disconnecting, so the state change that
            // disconnecting causes does not reach MarkFailed or this object.
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_set_write_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
            stream_ = nullptr;
        }
    }
    if (connection_ != nullptr) {
        connection_->Disconnect();
        connection_.reset();
    }
    // The ring goes last, after neither the feeder nor the write callback can reach it.
    ring_.reset();
    stream_index_.store(UINT32_MAX);
    started_.store(false);
    paused_.store(false);
    // A lost stream stays lost (for Open's choice of sink) until a stream is open again.
    lost_ = lost_ || failed_.load();
    failed_.store(false);
    last_position_.store(0);
}

bool PulseAudioOutput::Start() {
    // A closed or failed device is opened here. After a loss, reopen is true, so a device chosen
    // by number is looked up by its old sink name.
    if (failed_.load() || stream_ == nullptr) {
        if (!Open(lost_ || failed_.load())) {
            return false;
        }
        // lost_ is cleared only after a successful open, so a retry that fails keeps searching by
        // name the next time.
        lost_ = false;
    }
    if (started_.load()) {
        return true;
    }
    PulseConnection::Lock lock(*connection_);
    paused_.store(false);
    started_.store(true);
    // The feeder is woken to fill the ring, and then the stream is uncorked; the server's write
    // requests are served from the ring.
    WakeFeeder();
    Cork(false);
    return true;
}

bool PulseAudioOutput::Stop() {
    // Stopping a closed or failed device only clears the flags and sends nothing.
    if (!IsOpen()) {
        started_.store(false);
        paused_.store(false);
        return true;
    }
    PulseConnection::Lock lock(*connection_);
    started_.store(false);
    paused_.store(false);
    Cork(true);
    // The queue is dropped so that the next Start begins with fresh audio. For example, if 12.5 s
    // were heard at Stop, base_usec_ becomes 12,500,000 and the next run reads 0 from there.
    DropQueuedLocked();
    // The next run counts its position from here.
    base_usec_ = HeardUsecLocked();
    last_position_.store(0);
    return true;
}

bool PulseAudioOutput::Pause() {
    // Calls that would not change the state return true and send nothing to the server.
    if (!IsOpen() || !started_.load() || paused_.load()) {
        return true;
    }
    PulseConnection::Lock lock(*connection_);
    paused_.store(true);
    Cork(true);
    return true;
}

bool PulseAudioOutput::Resume() {
    if (!IsOpen() || !started_.load() || !paused_.load()) {
        return true;
    }
    PulseConnection::Lock lock(*connection_);
    paused_.store(false);
    Cork(false);
    return true;
}

bool PulseAudioOutput::Close() {
    CloseDevice();
    return true;
}

bool PulseAudioOutput::Discard() {
    if (!IsOpen()) {
        return true;
    }
    PulseConnection::Lock lock(*connection_);
    // A playing output is paused first, so nothing of the old queue is heard while it empties.
    // started_ stays set, so the feeder refills the ring, and Resume plays on from there. The
    // position base is not moved here, unlike in Stop.
    if (started_.load() && !paused_.load()) {
        paused_.store(true);
        Cork(true);
    }
    DropQueuedLocked();
    return true;
}

std::int64_t PulseAudioOutput::PositionMs() const {
    if (!started_.load() || connection_ == nullptr || stream_ == nullptr) {
        // Without a stream, a started output returns its last position and a stopped one returns
        // 0.
        return started_.load() ? last_position_.load() : 0;
    }
    PulseConnection::Lock lock(*connection_);
    const std::uint64_t heard = HeardUsecLocked();
    // For example, heard 15,300,000 µs with a base of 12,500,000 gives 2800 ms; heard at or below
    // the base gives 0.
    const std::int64_t position =
        heard > base_usec_ ? static_cast<std::int64_t>((heard - base_usec_) / 1000) : 0;
    // Estimates between two reports of the server may run a little ahead; the position never
    // goes back.
    if (position > last_position_.load()) {
        last_position_.store(position);
    }
    return last_position_.load();
}

std::uint64_t PulseAudioOutput::HeardUsecLocked() const {
    if (stream_ == nullptr || pa_stream_get_state(stream_) != PA_STREAM_READY) {
        return base_usec_;
    }
    // Ask for a fresh report for the next call; one request at a time.
    if (timing_request_ != nullptr &&
        pa_operation_get_state(timing_request_) != PA_OPERATION_RUNNING) {
        pa_operation_unref(timing_request_);
        timing_request_ = nullptr;
    }
    if (timing_request_ == nullptr) {
        timing_request_ = pa_stream_update_timing_info(stream_, nullptr, nullptr);
    }
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    if (timing == nullptr) {
        return base_usec_;
    }
    const pa_sample_spec* sample_spec = pa_stream_get_sample_spec(stream_);
    const auto bytes_to_usec = [sample_spec](std::int64_t bytes) {
        return bytes > 0 ? pa_bytes_to_usec(static_cast<std::uint64_t>(bytes), sample_spec)
                         : std::uint64_t{0};
    };
    // What the server had taken from the stream, less what its device still held, was heard
    // at the moment of the report; since then the device went on playing.
    const std::uint64_t taken = bytes_to_usec(timing->read_index);
    // For example, a read index worth 10.0 s with 0.2 s still in the sink gives 9.8 s heard at the
    // time of the report.
    std::uint64_t heard = taken > timing->sink_usec ? taken - timing->sink_usec : 0;
    if (timing->playing != 0 && !paused_.load()) {
        // A report 30 ms old turns 9.8 s into 9.83 s. The age counts for at most 2 s, so a report
        // that stopped being renewed cannot carry the position on without end.
        heard += std::min<std::uint64_t>(pa_timeval_age(&timing->timestamp), kMaxEstimateUsec);
    }
    // The estimate is capped at what was written to the stream, so the position never leads the
    // audio sent.
    return std::min(heard, bytes_to_usec(timing->write_index));
}

void PulseAudioOutput::SetStreamVolume(int left, int right) {
    // The level is noted first, so it survives while the device is closed and is used by the next
    // Open.
    NoteStreamVolume(left, right);
    if (!IsOpen()) {
        return;
    }
    PulseConnection::Lock lock(*connection_);
    const pa_cvolume volume =
        PulseConnection::MakeVolume(*pa_stream_get_channel_map(stream_), left, right);
    // The stream's index is its sink input, so this sets the stream's own level; the answer is not
    // awaited.
    Release(pa_context_set_sink_input_volume(connection_->Context(), pa_stream_get_index(stream_),
                                             &volume, nullptr, nullptr));
}

void PulseAudioOutput::StreamVolume(int& left, int& right) const {
    std::lock_guard lock(volume_mutex_);
    left = volume_left_;
    right = volume_right_;
}

void PulseAudioOutput::NoteStreamVolume(int left, int right) {
    std::lock_guard lock(volume_mutex_);
    // For example, -10 becomes 0 and 70000 becomes 65535.
    volume_left_ = std::clamp(left, 0, kFullVolume);
    volume_right_ = std::clamp(right, 0, kFullVolume);
}

void PulseAudioOutput::Cork(bool cork) {
    // This needs the connection lock and an open stream. Corking pauses the server's playback and
    // keeps what it holds; the result is not awaited.
    Release(pa_stream_cork(stream_, cork ? 1 : 0, nullptr, nullptr));
}

void PulseAudioOutput::DropQueuedLocked() {
    {
        // Under the feed lock the audio thread cannot be between its check and its hand-over,
        // and the raised generation makes it drop a block it is still reading.
        std::lock_guard lock(feed_mutex_);
        // The ring is cleared under the feed lock before the server is flushed, so the feeder
        // cannot push an old block after the clear.
        ++generation_;
        ring_->Clear();
    }
    Release(pa_stream_flush(stream_, nullptr, nullptr));
    WakeFeeder();
}

// This runs on the event thread from the write callback, or on the feeder, and always with the
// connection lock held.
void PulseAudioOutput::PumpLocked() {
    if (stream_ == nullptr || ring_ == nullptr || pa_stream_get_state(stream_) != PA_STREAM_READY) {
        return;
    }
    std::size_t writable = pa_stream_writable_size(stream_);
    // The library returns (size_t)-1 on error; nothing is written then.
    if (writable == static_cast<std::size_t>(-1)) {
        return;
    }
    bool moved = false;
    while (writable >= static_cast<std::size_t>(kBytesPerFrame)) {
        const std::int16_t* data = nullptr;
        int frames = ring_->Peek(data);
        if (frames == 0) {
            // The server wants more than the ring holds: the audio thread hands the rest over
            // as soon as it has it.
            want_pump_.store(true);
            break;
        }
        // For example, 3000 readable frames with room for 2000 writes 2000; the rest waits for the
        // next request.
        frames = std::min<int>(frames, static_cast<int>(writable / kBytesPerFrame));
        const std::size_t bytes = static_cast<std::size_t>(frames) * kBytesPerFrame;
        // With no free callback, the library copies the data, so the frames can be consumed from
        // the ring right after.
        if (pa_stream_write(stream_, data, bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            break;
        }
        ring_->Consume(frames);
        writable -= bytes;
        moved = true;
    }
    if (moved) {
        // Room freed in the ring lets the feeder pull its next block.
        WakeFeeder();
    }
}

void PulseAudioOutput::WakeFeeder() {
    { std::lock_guard lock(feed_mutex_); }
    feed_cv_.notify_all();
}

void PulseAudioOutput::MarkFailed(const std::string& message) {
    started_.store(false);
    paused_.store(false);
    {
        std::lock_guard lock(feed_mutex_);
        // Only the first loss is kept: a second report leaves the message and wakes no one.
        if (failed_.load()) {
            return;
        }
        failure_ = message;
        failed_.store(true);
    }
    feed_cv_.notify_all();
}

void PulseAudioOutput::FeedLoop() {
    pthread_setname_np(pthread_self(), "jk-audio-out");
    TakePriorityChange();
    ApplyThreadPriority(Priority());
    // One block of block_frames_ frames for every channel, reused for each pull.
    std::vector<std::int16_t> block(static_cast<std::size_t>(block_frames_) * kChannels);
    std::unique_lock lock(feed_mutex_);
    while (!quit_) {
        // The failure is reported on this thread, not on the server's event thread, with no lock
        // held; the feeder then ends.
        if (failed_.load()) {
            const std::string message = failure_;
            lock.unlock();
            ReportError(message);
            return;
        }
        if (TakePriorityChange()) {
            lock.unlock();
            ApplyThreadPriority(Priority());
            lock.lock();
            continue;
        }
        // The feeder waits while stopped or while the ring has no room for a whole block. The 50
        // ms limit makes it look again even without a wake.
        if (!started_.load() || ring_->FreeFrames() < block_frames_) {
            feed_cv_.wait_for(lock, kIdleWake);
            continue;
        }
        // The generation is noted before unlocking. The source is read without the lock, so a slow
        // source does not hold up Stop or Discard.
        const std::uint64_t generation = generation_;
        lock.unlock();
        AudioPullSource* source = Source();
        int frames = source != nullptr ? source->Read(block.data(), block_frames_) : 0;
        // For example, with blocks of 1024 frames, a source returning 300 leaves the last 724
        // frames silent; a negative count is taken as 0 and gives a silent block.
        frames = std::clamp(frames, 0, block_frames_);
        // A source that ran out for now leaves silence: the device keeps its pace.
        std::fill(block.begin() + static_cast<std::ptrdiff_t>(frames) * kChannels, block.end(),
                  std::int16_t{0});
        lock.lock();
        if (quit_ || failed_.load() || generation != generation_ || !started_.load()) {
            continue; // discarded or stopped while the block was being read
        }
        // The whole block is always pushed, silence included.
        ring_->Push(block.data(), block_frames_);
        // The feed lock is let go before the connection lock is taken: DropQueuedLocked takes them
        // in the other order, so holding both here could deadlock.
        if (want_pump_.exchange(false)) {
            lock.unlock();
            {
                PulseConnection::Lock server_lock(*connection_);
                PumpLocked();
            }
            lock.lock();
        }
    }
}

void PulseAudioOutput::StreamStateCallback(pa_stream* stream, void* self) {
    // This runs on the server's event thread with the connection lock held; the signal wakes
    // Open's wait for the stream to be ready.
    auto* output = static_cast<PulseAudioOutput*>(self);
    if (output->connection_ != nullptr) {
        output->connection_->Signal();
    }
    const pa_stream_state_t state = pa_stream_get_state(stream);
    // A loss is acted on only for the stream this output holds now.
    if (IsLost(state) && output->stream_ == stream) {
        pa_context* context = pa_stream_get_context(stream);
        const char* reason = pa_strerror(pa_context_errno(context));
        // Whether the server itself went away (restarted, crashed) or only dropped the stream.
        const pa_context_state_t context_state = pa_context_get_state(context);
        const bool server_lost =
            context_state == PA_CONTEXT_FAILED || context_state == PA_CONTEXT_TERMINATED;
        output->MarkFailed("Output device \"" + output->DeviceName() + "\" stopped: " +
                           (server_lost ? "the connection to the sound server was lost ("
                                        : "the sound server dropped the stream (") +
                           (reason != nullptr ? reason : "unknown reason") + ")");
    }
}

void PulseAudioOutput::StreamWriteCallback(pa_stream* /*stream*/, std::size_t /*bytes*/,
                                           void* self) {
    // The write callback runs on the event thread with the connection lock held, which is what
    // PumpLocked requires.
    static_cast<PulseAudioOutput*>(self)->PumpLocked();
}

} // namespace jk::platform
