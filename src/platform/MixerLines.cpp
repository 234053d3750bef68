/*
 * Tracks and sets the master (sink) and wave (stream) volume of one PulseAudio output over a
 * connection of its own. OpenDevice connects, picks a sink, caches its name, channel map and
 * levels under mutex_, then subscribes to sink, sink-input and server events. The static callbacks
 * run on the connection's event thread, refresh that cache and call Notify only when levels really
 * differ from what is cached. Get answers from the cache; Set writes the cache and then sends the
 * new volume without waiting for a reply. Close must detach the subscribe callback before
 * disconnecting, because the callbacks reach this object through the `self` pointer.
 */
#include "platform/MixerLines.h"

#include "platform/PulseAudioOutput.h"
#include "platform/PulseConnection.h"

#include <algorithm>
#include <vector>

namespace jk::platform {

namespace {

const char* const kClientName = "Jukora volume";

// Pins each side into 0..kFullLevel, e.g. {-5, 70000} becomes {0, 65535}.
MixerLevels Clamped(MixerLevels levels) {
    levels.left = std::clamp(levels.left, 0, MixerLines::kFullLevel);
    levels.right = std::clamp(levels.right, 0, MixerLines::kFullLevel);
    return levels;
}

// Rebuilds a PulseAudio channel map from the stored positions; more than PA_CHANNELS_MAX positions
// are cut to that many.
pa_channel_map MapOf(const std::vector<int>& positions) {
    pa_channel_map map;
    pa_channel_map_init(&map);
    map.channels =
        static_cast<std::uint8_t>(std::min<std::size_t>(positions.size(), PA_CHANNELS_MAX));
    for (std::size_t i = 0; i < map.channels; ++i) {
        map.map[i] = static_cast<pa_channel_position_t>(positions[i]);
    }
    return map;
}

// Copies only the first `channels` entries of the fixed-size map array.
std::vector<int> PositionsOf(const pa_channel_map& map) {
    return std::vector<int>(map.map, map.map + map.channels);
}

} // namespace

MixerLines::MixerLines(PulseAudioOutput* wave_output, std::string server)
    : wave_output_(wave_output), server_(std::move(server)) {}

MixerLines::~MixerLines() {
    Close();
}

// Passes no sink name, so the device is found by its number alone, or as the default when the
// number is negative.
bool MixerLines::Open(int device, std::string& error, int timeout_ms) {
    return OpenDevice(device, {}, error, timeout_ms);
}

bool MixerLines::Reopen(std::string& error, int timeout_ms) {
    // For the default device no name is kept, so Reopen follows whatever the default is now; for a
    // numbered device the sink name found last time is tried before the number.
    const std::string sink = opened_device_ < 0 ? std::string() : opened_sink_;
    return OpenDevice(opened_device_, sink, error, timeout_ms);
}

bool MixerLines::OpenDevice(int device, const std::string& sink_name, std::string& error,
                            int timeout_ms) {
    // Starts from a closed state, so a failed open leaves no master line and no old connection.
    Close();
    // Recorded before connecting, so a later Reopen can retry even when this attempt fails.
    opened_device_ = device;
    opened_sink_ = sink_name;
    auto connection = std::make_unique<PulseConnection>();
    // Set before connecting: the event thread reads it from then on.
    connection->SetLostCallback([this](const std::string&) {
        std::lock_guard lock(mutex_);
        has_master_ = false;
        connected_ = false;
    });
    // On any early return the local connection is destroyed here and connection_ stays null from
    // the Close above.
    if (!connection->Connect(server_, kClientName, timeout_ms, error)) {
        return false;
    }
    std::vector<PulseConnection::Sink> sinks;
    std::string default_sink;
    if (!connection->ListSinks(sinks, default_sink, timeout_ms, error)) {
        return false;
    }
    // sinks.size() serves as "not found" for both searches below.
    std::size_t chosen = sinks.size();
    if (device < 0) {
        chosen = static_cast<std::size_t>(
            std::find_if(sinks.begin(), sinks.end(),
                         [&](const auto& sink) { return sink.name == default_sink; }) -
            sinks.begin());
    } else {
        // The name is tried first; the number is used only when no sink has that name, e.g. name
        // absent, device 2 and three sinks gives index 2.
        chosen = static_cast<std::size_t>(
            std::find_if(sinks.begin(), sinks.end(),
                         [&](const auto& sink) { return sink.name == sink_name; }) -
            sinks.begin());
        if (chosen >= sinks.size() && static_cast<std::size_t>(device) < sinks.size()) {
            chosen = static_cast<std::size_t>(device);
        }
    }
    if (chosen >= sinks.size()) {
        error = device < 0 ? std::string("The sound server has no default output device")
                           : "There is no output device number " + std::to_string(device);
        return false;
    }
    const PulseConnection::Sink& sink = sinks[chosen];
    // Keeps the name really found, so a later Reopen can find this sink by name even if the server
    // renumbers its sinks.
    opened_sink_ = sink.name;
    {
        std::lock_guard lock(mutex_);
        follow_default_ = device < 0;
        sink_index_ = sink.index;
        sink_name_ = sink.name;
        // Display names are built over the whole list and indexed by the sink's position, so this
        // name matches the one given to it there.
        device_name_ = PulseConnection::DisplayNames(sinks)[chosen];
        channel_positions_ = PositionsOf(sink.channel_map);
        PulseConnection::SidesOf(sink.volume, sink.channel_map, master_.left, master_.right);
        master_known_ = true;
        has_master_ = true;
        connected_ = true;
        // While set, SinkInputInfoCallback records wave levels but does not raise the change
        // callback.
        opening_ = true;
    }

    bool subscribed = false;
    {
        // The context is shared with the event thread, so installing the callback and subscribing
        // happen under the connection's lock.
        PulseConnection::Lock lock(*connection);
        // The callback is installed before subscribing so that no event arriving right after the
        // subscription is missed.
        pa_context_set_subscribe_callback(
            connection->Context(),
            [](pa_context* context, pa_subscription_event_type_t event, std::uint32_t index,
               void* self) { SubscribeCallback(context, static_cast<int>(event), index, self); },
            this);
        const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK |
                                                              PA_SUBSCRIPTION_MASK_SINK_INPUT |
                                                              PA_SUBSCRIPTION_MASK_SERVER);
        // Only the subscription decides whether Open succeeds; the wave query below may fail
        // without failing Open.
        subscribed = connection->WaitFor(
            pa_context_subscribe(connection->Context(), mask, nullptr, nullptr), timeout_ms);
        // The wave line as the server has it now, when the stream is open.
        if (subscribed && wave_output_ != nullptr && wave_output_->StreamIndex() != UINT32_MAX) {
            // Fetches the stream's current level; the answer arrives in SinkInputInfoCallback.
            connection->WaitFor(pa_context_get_sink_input_info(connection->Context(),
                                                               wave_output_->StreamIndex(),
                                                               &SinkInputInfoCallback, this),
                                timeout_ms);
        }
        if (!subscribed) {
            error = "The sound server does not report volume changes: " + connection->ErrorText();
        }
    }
    {
        std::lock_guard lock(mutex_);
        // Cleared only after the initial queries have been waited for.
        opening_ = false;
    }
    // Stored even on failure so that Close below tears it down through the usual path.
    connection_ = std::move(connection);
    // The error text was set above; Close removes the master line the lock block just published.
    if (!subscribed) {
        Close();
    }
    return subscribed;
}

void MixerLines::Close() {
    // The subscribe callback is removed under the lock before disconnecting, so no event calls
    // into this object while it closes.
    if (connection_ != nullptr) {
        {
            PulseConnection::Lock lock(*connection_);
            pa_context_set_subscribe_callback(connection_->Context(), nullptr, nullptr);
        }
        connection_->Disconnect();
        connection_.reset();
    }
    // The cached state is reset even when there was no connection, so Close can always be called
    // again.
    std::lock_guard lock(mutex_);
    connected_ = false;
    has_master_ = false;
    master_known_ = false;
    sink_index_ = UINT32_MAX;
    sink_name_.clear();
    device_name_.clear();
    channel_positions_.clear();
}

bool MixerLines::Connected() const {
    std::lock_guard lock(mutex_);
    return connected_;
}

bool MixerLines::HasLine(MixerLine line) const {
    // The wave line depends only on the output being present, not on the server connection.
    if (line == MixerLine::Wave) {
        return wave_output_ != nullptr;
    }
    std::lock_guard lock(mutex_);
    return has_master_;
}

bool MixerLines::Get(MixerLine line, MixerLevels& levels) const {
    if (line == MixerLine::Wave) {
        if (wave_output_ == nullptr) {
            return false;
        }
        // Wave levels come from the output's own record, so no server query and no mutex_ are
        // needed.
        wave_output_->StreamVolume(levels.left, levels.right);
        return true;
    }
    std::lock_guard lock(mutex_);
    if (!has_master_) {
        return false;
    }
    levels = master_;
    return true;
}

bool MixerLines::Set(MixerLine line, MixerLevels levels) {
    levels = Clamped(levels);
    if (line == MixerLine::Wave) {
        if (wave_output_ == nullptr) {
            return false;
        }
        wave_output_->SetStreamVolume(levels.left, levels.right);
        return true;
    }
    std::string sink;
    pa_channel_map map;
    {
        std::lock_guard lock(mutex_);
        // Without a connection or a known sink there is nothing to send the level to.
        if (!has_master_ || connection_ == nullptr) {
            return false;
        }
        // The cache is updated before sending, so Get answers the new level at once, and the
        // server's report of this change compares equal in SinkInfoCallback and raises no
        // callback.
        master_ = levels;
        sink = sink_name_;
        // The name and map are copied under mutex_ and used after it is released, so mutex_ and
        // the connection lock are never held together here.
        map = MapOf(channel_positions_);
    }
    const pa_cvolume volume = PulseConnection::MakeVolume(map, levels.left, levels.right);
    PulseConnection::Lock lock(*connection_);
    // The request is not waited for: false only when it could not be issued, and the operation is
    // released at once.
    pa_operation* operation = pa_context_set_sink_volume_by_name(
        connection_->Context(), sink.c_str(), &volume, nullptr, nullptr);
    if (operation == nullptr) {
        return false;
    }
    pa_operation_unref(operation);
    return true;
}

std::string MixerLines::DeviceName() const {
    std::lock_guard lock(mutex_);
    return device_name_;
}

void MixerLines::SetChangeCallback(ChangeCallback callback) {
    std::lock_guard lock(mutex_);
    callback_ = std::move(callback);
}

// The callback is copied under mutex_ and called outside it, so it may call Get or Set, which take
// mutex_, without deadlocking.
void MixerLines::Notify(MixerLine line) {
    ChangeCallback callback;
    {
        std::lock_guard lock(mutex_);
        callback = callback_;
    }
    if (callback) {
        callback(line);
    }
}

// Runs on the event thread for each subscribed event and only starts info queries; their answers
// arrive in the info callbacks.
void MixerLines::SubscribeCallback(pa_context* context, int event, std::uint32_t index,
                                   void* self) {
    auto* lines = static_cast<MixerLines*>(self);
    // The event value packs the facility (sink, sink input, server) and the kind of change (new,
    // change, remove) into separate bit fields.
    const int facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const int type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    pa_operation* operation = nullptr;
    if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT) {
        // Only changes to this program's own stream lead to a query.
        if (type == PA_SUBSCRIPTION_EVENT_CHANGE && lines->wave_output_ != nullptr &&
            index == lines->wave_output_->StreamIndex()) {
            operation =
                pa_context_get_sink_input_info(context, index, &SinkInputInfoCallback, self);
        }
    } else if (facility == PA_SUBSCRIPTION_EVENT_SINK || facility == PA_SUBSCRIPTION_EVENT_SERVER) {
        std::string name;
        {
            std::lock_guard lock(lines->mutex_);
            // When following the default, any sink or server event may mean the default changed,
            // so all count; otherwise only events on the chosen sink's index do.
            const bool ours = lines->follow_default_ || (facility == PA_SUBSCRIPTION_EVENT_SINK &&
                                                         index == lines->sink_index_);
            if (ours && type != PA_SUBSCRIPTION_EVENT_REMOVE) {
                // "@DEFAULT_SINK@" makes the server answer with whichever sink is the default now.
                name = lines->follow_default_ ? std::string("@DEFAULT_SINK@") : lines->sink_name_;
            } else if (ours) {
                // A removed sink ends the master line unless the default is followed, in which
                // case the next report refills it.
                lines->has_master_ = lines->follow_default_;
            }
        }
        // An empty name means the event was not about this line and no query is sent.
        if (!name.empty()) {
            operation =
                pa_context_get_sink_info_by_name(context, name.c_str(), &SinkInfoCallback, self);
        }
    }
    // Operations are released right away; the info callback still runs when the answer comes.
    if (operation != nullptr) {
        pa_operation_unref(operation);
    }
}

void MixerLines::SinkInfoCallback(pa_context* /*context*/, const pa_sink_info* info, int eol,
                                  void* self) {
    // The callback is called once more with eol set and no info at the end of the answer; that
    // call carries nothing.
    if (eol != 0 || info == nullptr) {
        return;
    }
    auto* lines = static_cast<MixerLines*>(self);
    MixerLevels levels;
    PulseConnection::SidesOf(info->volume, info->channel_map, levels.left, levels.right);
    bool changed = false;
    {
        std::lock_guard lock(lines->mutex_);
        // The index differs only when the default is followed and another sink became the default.
        if (info->index != lines->sink_index_) {
            // The default device changed: the master line is now that device's.
            lines->sink_index_ = info->index;
            lines->sink_name_ = info->name != nullptr ? info->name : "";
            lines->device_name_ = info->description != nullptr ? info->description : "";
        }
        lines->channel_positions_ = PositionsOf(info->channel_map);
        lines->has_master_ = true;
        // A report equal to the cache, such as the echo of Set, raises nothing; e.g. cached
        // 30000/30000 and reported 30000/29000 notifies.
        changed = lines->master_known_ && !(levels == lines->master_);
        lines->master_ = levels;
        lines->master_known_ = true;
    }
    if (changed) {
        lines->Notify(MixerLine::Master);
    }
}

void MixerLines::SinkInputInfoCallback(pa_context* /*context*/, const pa_sink_input_info* info,
                                       int eol, void* self) {
    auto* lines = static_cast<MixerLines*>(self);
    if (lines->connection_ != nullptr) {
        // Signals the connection on every call, including the final end-of-list call, before any
        // check can return.
        lines->connection_->Signal();
    }
    if (eol != 0 || info == nullptr || lines->wave_output_ == nullptr ||
        info->index != lines->wave_output_->StreamIndex()) {
        return;
    }
    MixerLevels levels;
    PulseConnection::SidesOf(info->volume, info->channel_map, levels.left, levels.right);
    MixerLevels known;
    // Compared with the output's own record, so a report of a level the output already holds, such
    // as one it set itself, is ignored.
    lines->wave_output_->StreamVolume(known.left, known.right);
    if (levels == known) {
        return;
    }
    // The output records the level set elsewhere, so later reads of the wave line return it.
    lines->wave_output_->NoteStreamVolume(levels.left, levels.right);
    bool opening = false;
    {
        std::lock_guard lock(lines->mutex_);
        // During Open the level is recorded but not reported as a change.
        opening = lines->opening_;
    }
    if (!opening) {
        lines->Notify(MixerLine::Wave);
    }
}

} // namespace jk::platform
