/*
 * Wraps a threaded mainloop and a context. Connect builds both, starts the loop thread and waits
 * until the context is ready. Code on other threads takes Lock around library calls. WaitUntil is
 * the one way to wait: every callback here (context state, operation state, the timer, the
 * listings) calls Signal, which wakes the waiter to check its condition again. ListSinks and
 * TestPlayback wait through it with a timeout. Static helpers convert between levels from 0 to
 * kFullLevel and the server's volume scale, side by side over a channel map.
 */
#include "platform/PulseConnection.h"

#include <algorithm>

namespace jk::platform {

namespace {

// The top of the level scale used by callers; ToServerVolume maps it to PA_VOLUME_NORM.
constexpr int kFullLevel = 65535;

// Lives on WaitUntil's stack; the timer callback sets expired and signals so the wait ends.
struct TimeoutFlag {
    const PulseConnection* connection;
    bool expired = false;
};

void TimeoutCallback(pa_mainloop_api* /*api*/, pa_time_event* /*event*/,
                     const struct timeval* /*when*/, void* userdata) {
    auto* flag = static_cast<TimeoutFlag*>(userdata);
    flag->expired = true;
    flag->connection->Signal();
}

void OperationStateCallback(pa_operation* /*operation*/, void* userdata) {
    static_cast<const PulseConnection*>(userdata)->Signal();
}

// Channel positions that count as the left side for volume; center, LFE and other positions count
// as neither side.
bool IsLeft(pa_channel_position_t position) {
    switch (position) {
    case PA_CHANNEL_POSITION_FRONT_LEFT:
    case PA_CHANNEL_POSITION_REAR_LEFT:
    case PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER:
    case PA_CHANNEL_POSITION_SIDE_LEFT:
    case PA_CHANNEL_POSITION_TOP_FRONT_LEFT:
    case PA_CHANNEL_POSITION_TOP_REAR_LEFT:
        return true;
    default:
        return false;
    }
}

bool IsRight(pa_channel_position_t position) {
    switch (position) {
    case PA_CHANNEL_POSITION_FRONT_RIGHT:
    case PA_CHANNEL_POSITION_REAR_RIGHT:
    case PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER:
    case PA_CHANNEL_POSITION_SIDE_RIGHT:
    case PA_CHANNEL_POSITION_TOP_FRONT_RIGHT:
    case PA_CHANNEL_POSITION_TOP_REAR_RIGHT:
        return true;
    default:
        return false;
    }
}

bool IsFinal(pa_context_state_t state) {
    return state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
}

// Points at the caller's vector and string, which the callbacks fill on the event thread while
// ListSinks waits.
struct SinkListing {
    const PulseConnection* connection;
    std::vector<PulseConnection::Sink>* sinks;
    std::string* default_sink;
};

void ServerInfoCallback(pa_context* /*context*/, const pa_server_info* info, void* userdata) {
    auto* listing = static_cast<SinkListing*>(userdata);
    if (info != nullptr && info->default_sink_name != nullptr) {
        *listing->default_sink = info->default_sink_name;
    }
    listing->connection->Signal();
}

// Called once for each sink and then once with eol set; each call signals so the waiter can check
// whether the operation has finished.
void SinkInfoCallback(pa_context* /*context*/, const pa_sink_info* info, int eol, void* userdata) {
    auto* listing = static_cast<SinkListing*>(userdata);
    if (eol == 0 && info != nullptr) {
        PulseConnection::Sink sink;
        sink.index = info->index;
        sink.name = info->name != nullptr ? info->name : "";
        // A sink without a description shows its name.
        sink.description = info->description != nullptr ? info->description : sink.name;
        sink.channel_map = info->channel_map;
        sink.volume = info->volume;
        listing->sinks->push_back(std::move(sink));
    }
    listing->connection->Signal();
}

} // namespace

PulseConnection::Lock::Lock(const PulseConnection& connection) {
    // On the mainloop thread (inside callbacks, where the lock is already held), or without a
    // mainloop, nothing is locked, so the same code works from callbacks and from outside.
    if (connection.mainloop_ != nullptr && !pa_threaded_mainloop_in_thread(connection.mainloop_)) {
        mainloop_ = connection.mainloop_;
        pa_threaded_mainloop_lock(mainloop_);
    }
}

PulseConnection::Lock::~Lock() {
    if (mainloop_ != nullptr) {
        pa_threaded_mainloop_unlock(mainloop_);
    }
}

PulseConnection::~PulseConnection() {
    Disconnect();
}

bool PulseConnection::Connect(const std::string& server, const std::string& client_name,
                              int timeout_ms, std::string& error) {
    // Any earlier connection is closed first.
    Disconnect();
    const std::string where = server.empty() ? std::string("the sound server") : server;
    mainloop_ = pa_threaded_mainloop_new();
    if (mainloop_ == nullptr) {
        error = "Cannot connect to " + where + ": out of resources";
        return false;
    }
    pa_threaded_mainloop_set_name(mainloop_, "jk-pulse");
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, client_name.c_str());
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "audio-x-generic");
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(mainloop_),
                                            client_name.c_str(), properties);
    pa_proplist_free(properties);
    if (context_ != nullptr) {
        // The callback is set before the loop starts, so no state change goes unseen.
        pa_context_set_state_callback(context_, &PulseConnection::ContextStateCallback, this);
    }
    if (context_ == nullptr || pa_threaded_mainloop_start(mainloop_) < 0) {
        error = "Cannot connect to " + where + ": out of resources";
        Disconnect();
        return false;
    }

    bool ready = false;
    {
        Lock lock(*this);
        // PA_CONTEXT_NOAUTOSPAWN: if no server runs, none is started, and the connect fails.
        if (pa_context_connect(context_, server.empty() ? nullptr : server.c_str(),
                               PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            error = "Cannot connect to " + where + ": " + ErrorText();
        } else {
            WaitUntil(
                [this] {
                    const pa_context_state_t state = pa_context_get_state(context_);
                    return state == PA_CONTEXT_READY || IsFinal(state);
                },
                timeout_ms);
            const pa_context_state_t state = pa_context_get_state(context_);
            ready = state == PA_CONTEXT_READY;
            if (ready) {
                // was_ready_ is set only once READY was reached, so ContextStateCallback reports a
                // loss only for a connection that had worked, not for a failed connect.
                was_ready_ = true;
            } else if (IsFinal(state)) {
                error = "Cannot connect to " + where + ": " + ErrorText();
            } else {
                error = "Cannot connect to " + where + ": no answer within " +
                        std::to_string(timeout_ms) + " ms";
            }
        }
    }
    if (!ready) {
        Disconnect();
    }
    return ready;
}

void PulseConnection::Disconnect() {
    if (mainloop_ == nullptr) {
        return;
    }
    if (context_ != nullptr) {
        {
            Lock lock(*this);
            // The callback is cleared first, so the state change caused by disconnecting reports
            // no loss.
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
    }
    // The loop thread is stopped only after the lock is released; the library does not allow
    // stopping with it held.
    pa_threaded_mainloop_stop(mainloop_);
    pa_threaded_mainloop_free(mainloop_);
    mainloop_ = nullptr;
    was_ready_ = false;
}

bool PulseConnection::IsReady() const {
    if (context_ == nullptr) {
        return false;
    }
    Lock lock(*this);
    return pa_context_get_state(context_) == PA_CONTEXT_READY;
}

std::string PulseConnection::ErrorText() const {
    if (context_ == nullptr) {
        return "not connected";
    }
    const char* text = pa_strerror(pa_context_errno(context_));
    return text != nullptr ? text : "unknown error";
}

bool PulseConnection::WaitUntil(const std::function<bool()>& done, int timeout_ms) {
    // The caller must hold the lock, which the mainloop wait releases. A negative timeout counts
    // as 0; 2000 ms puts the deadline 2,000,000 µs ahead.
    if (done()) {
        return true;
    }
    TimeoutFlag flag{this};
    const pa_usec_t deadline =
        pa_rtclock_now() + static_cast<pa_usec_t>(std::max(timeout_ms, 0)) * PA_USEC_PER_MSEC;
    pa_time_event* timer = pa_context_rttime_new(context_, deadline, &TimeoutCallback, &flag);
    // The loop also ends when the context fails, since no further signals would come for the
    // condition.
    while (!done() && !flag.expired && !IsFinal(pa_context_get_state(context_))) {
        pa_threaded_mainloop_wait(mainloop_);
    }
    // The timer is freed before the flag goes out of scope, whether it fired or not.
    if (timer != nullptr) {
        pa_threaded_mainloop_get_api(mainloop_)->time_free(timer);
    }
    // The condition is checked again, so one met just as the timer fired still counts as done.
    return done();
}

bool PulseConnection::WaitFor(pa_operation* operation, int timeout_ms) {
    // The reference is always released here; a null operation means the request could not be sent,
    // which counts as a failure.
    if (operation == nullptr) {
        return false;
    }
    pa_operation_set_state_callback(operation, &OperationStateCallback, this);
    WaitUntil([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; },
              timeout_ms);
    const pa_operation_state_t state = pa_operation_get_state(operation);
    if (state == PA_OPERATION_RUNNING) {
        // An operation still running at the timeout is cancelled, so its callbacks cannot run
        // later against caller data that is gone, such as ListSinks's listing.
        pa_operation_cancel(operation);
    }
    pa_operation_set_state_callback(operation, nullptr, nullptr);
    pa_operation_unref(operation);
    return state == PA_OPERATION_DONE;
}

void PulseConnection::Signal() const {
    if (mainloop_ != nullptr) {
        pa_threaded_mainloop_signal(mainloop_, 0);
    }
}

bool PulseConnection::ListSinks(std::vector<Sink>& sinks, std::string& default_sink, int timeout_ms,
                                std::string& error) {
    sinks.clear();
    default_sink.clear();
    if (context_ == nullptr) {
        error = "Not connected to the sound server";
        return false;
    }
    Lock lock(*this);
    SinkListing listing{this, &sinks, &default_sink};
    // Server info comes first, for the default sink's name, and then the sink list; if either
    // fails or times out, the list is left empty.
    if (!WaitFor(pa_context_get_server_info(context_, &ServerInfoCallback, &listing), timeout_ms) ||
        !WaitFor(pa_context_get_sink_info_list(context_, &SinkInfoCallback, &listing),
                 timeout_ms)) {
        error = "The sound server did not list its devices: " + ErrorText();
        sinks.clear();
        return false;
    }
    // Sinks are sorted by server index, so device numbers follow the server's order.
    std::sort(sinks.begin(), sinks.end(),
              [](const Sink& a, const Sink& b) { return a.index < b.index; });
    return true;
}

// Opens a corked stream on `sink` ("" is the default) and closes it again, returning whether the
// server made it ready within the timeout.
bool PulseConnection::TestPlayback(const std::string& sink, int timeout_ms, std::string& error) {
    if (context_ == nullptr) {
        error = "Not connected to the sound server";
        return false;
    }
    Lock lock(*this);
    pa_sample_spec sample_spec{};
    sample_spec.format = PA_SAMPLE_S16LE;
    sample_spec.rate = 44100;
    sample_spec.channels = 2;
    pa_stream* stream = pa_stream_new(context_, "Format test", &sample_spec, nullptr);
    if (stream == nullptr) {
        error = ErrorText();
        return false;
    }
    pa_stream_set_state_callback(
        stream, [](pa_stream*, void* self) { static_cast<PulseConnection*>(self)->Signal(); },
        this);
    bool ready = false;
    if (pa_stream_connect_playback(stream, sink.empty() ? nullptr : sink.c_str(), nullptr,
                                   PA_STREAM_START_CORKED, nullptr, nullptr) == 0) {
        WaitUntil(
            [stream] {
                const pa_stream_state_t state = pa_stream_get_state(stream);
                return state == PA_STREAM_READY || state == PA_STREAM_FAILED ||
                       state == PA_STREAM_TERMINATED;
            },
            timeout_ms);
        ready = pa_stream_get_state(stream) == PA_STREAM_READY;
        if (!ready) {
            error = pa_stream_get_state(stream) == PA_STREAM_CREATING
                        ? "no answer within " + std::to_string(timeout_ms) + " ms"
                        : ErrorText();
        }
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
    } else {
        error = ErrorText();
    }
    // The callback is cleared again for the path where connecting failed.
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_unref(stream);
    return ready;
}

pa_volume_t PulseConnection::ToServerVolume(int level) {
    const auto clamped = static_cast<std::uint64_t>(std::clamp(level, 0, kFullLevel));
    // The arithmetic is done in 64 bits, since 65535 * PA_VOLUME_NORM does not fit in 32. Rounding
    // to nearest maps 65535 to PA_VOLUME_NORM exactly and 32768 to 32769.
    return static_cast<pa_volume_t>((clamped * PA_VOLUME_NORM + kFullLevel / 2) / kFullLevel);
}

int PulseConnection::FromServerVolume(pa_volume_t volume) {
    const std::uint64_t level =
        (static_cast<std::uint64_t>(volume) * kFullLevel + PA_VOLUME_NORM / 2) / PA_VOLUME_NORM;
    // Volumes above PA_VOLUME_NORM (a boost by the server) are capped at kFullLevel;
    // PA_VOLUME_NORM itself rounds to 65535.
    return static_cast<int>(std::min<std::uint64_t>(level, kFullLevel));
}

void PulseConnection::SidesOf(const pa_cvolume& volume, const pa_channel_map& map, int& left,
                              int& right) {
    // Each side takes its loudest channel. A side with no channel copies the other, so a left-only
    // map gives right = left. With neither side, both take the loudest other channel, such as
    // mono, or 0 when there are no channels.
    left = -1;
    right = -1;
    int other = -1;
    const int channels = std::min<int>(volume.channels, map.channels);
    for (int i = 0; i < channels; ++i) {
        const int level = FromServerVolume(volume.values[i]);
        if (IsLeft(map.map[i])) {
            left = std::max(left, level);
        } else if (IsRight(map.map[i])) {
            right = std::max(right, level);
        } else {
            other = std::max(other, level);
        }
    }
    if (left < 0 && right < 0) {
        left = right = std::max(other, 0);
    } else if (left < 0) {
        left = right;
    } else if (right < 0) {
        right = left;
    }
}

pa_cvolume PulseConnection::MakeVolume(const pa_channel_map& map, int left, int right) {
    pa_cvolume volume;
    pa_cvolume_init(&volume);
    volume.channels = map.channels;
    for (int i = 0; i < map.channels; ++i) {
        // Channels that are neither left nor right, such as center, get the louder of the two
        // sides.
        int level = std::max(left, right);
        if (IsLeft(map.map[i])) {
            level = left;
        } else if (IsRight(map.map[i])) {
            level = right;
        }
        volume.values[i] = ToServerVolume(level);
    }
    return volume;
}

std::vector<std::string> PulseConnection::DisplayNames(const std::vector<Sink>& sinks) {
    std::vector<std::string> names;
    names.reserve(sinks.size());
    for (const Sink& sink : sinks) {
        // Descriptions shared by more than one sink get the sink's name added; for example, two
        // sinks described "Built-in Audio" become "Built-in Audio (name)" each.
        const auto same = std::count_if(sinks.begin(), sinks.end(), [&sink](const Sink& other) {
            return other.description == sink.description;
        });
        names.push_back(same > 1 ? sink.description + " (" + sink.name + ")" : sink.description);
    }
    return names;
}

void PulseConnection::ContextStateCallback(pa_context* context, void* self) {
    auto* connection = static_cast<PulseConnection*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    // Runs on the event thread with the lock held, on every state change. A loss is reported once
    // for each connection that had been ready, and lost_callback_ runs with that lock held.
    if (connection->was_ready_ && IsFinal(state)) {
        connection->was_ready_ = false;
        if (connection->lost_callback_) {
            const char* text = pa_strerror(pa_context_errno(context));
            connection->lost_callback_(text != nullptr ? text : "connection lost");
        }
    }
    connection->Signal();
}

} // namespace jk::platform
