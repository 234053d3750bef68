/*
 * Fills the device list from the sound server through a PulseConnection that lives only for the
 * call, and answers lookups on that list by position, display name or sink name. Each lookup
 * returns the first match's index, or -1. TestFormat is static and asks the server for its sinks
 * afresh, so its index counts in the server's present order, not in any list an object holds.
 */
#include "platform/AudioDevices.h"

#include "platform/PulseConnection.h"

#include <algorithm>

namespace jk::platform {

namespace {
const char* const kClientName = "Jukora";
}

bool AudioDevices::Refresh(std::string& error, const std::string& server, int timeout_ms) {
    // Cleared first, so every failure below leaves an empty list.
    devices_.clear();
    PulseConnection connection;
    if (!connection.Connect(server, kClientName, timeout_ms, error)) {
        return false;
    }
    std::vector<PulseConnection::Sink> sinks;
    std::string default_sink;
    if (!connection.ListSinks(sinks, default_sink, timeout_ms, error)) {
        return false;
    }
    const std::vector<std::string> names = PulseConnection::DisplayNames(sinks);
    for (std::size_t i = 0; i < sinks.size(); ++i) {
        // names[i] is taken as the display name of sinks[i]; a device is default when its sink
        // name equals the server's default sink name.
        devices_.push_back(Device{names[i], sinks[i].name, sinks[i].name == default_sink});
    }
    return true;
}

const AudioDevices::Device& AudioDevices::At(int index) const {
    // Out-of-range indexes get this shared empty device, so Name() can return a reference without
    // a valid position.
    static const Device kNone;
    return index >= 0 && index < Count() ? devices_[static_cast<std::size_t>(index)] : kNone;
}

int AudioDevices::DefaultIndex() const {
    // If several devices are marked default, the first wins.
    const auto found = std::find_if(devices_.begin(), devices_.end(),
                                    [](const Device& device) { return device.is_default; });
    return found != devices_.end() ? static_cast<int>(found - devices_.begin()) : -1;
}

int AudioDevices::Find(const std::string& name) const {
    const auto found = std::find_if(devices_.begin(), devices_.end(),
                                    [&name](const Device& device) { return device.name == name; });
    return found != devices_.end() ? static_cast<int>(found - devices_.begin()) : -1;
}

int AudioDevices::FindSink(const std::string& sink) const {
    const auto found = std::find_if(devices_.begin(), devices_.end(),
                                    [&sink](const Device& device) { return device.sink == sink; });
    return found != devices_.end() ? static_cast<int>(found - devices_.begin()) : -1;
}

bool AudioDevices::TestFormat(int index, std::string& error, const std::string& server,
                              int timeout_ms) {
    PulseConnection connection;
    if (!connection.Connect(server, kClientName, timeout_ms, error)) {
        return false;
    }
    std::string sink;
    // A negative index leaves `sink` empty, which is what TestPlayback gets for the default
    // device; only a non-negative index needs the sink list.
    if (index >= 0) {
        std::vector<PulseConnection::Sink> sinks;
        std::string default_sink;
        if (!connection.ListSinks(sinks, default_sink, timeout_ms, error)) {
            return false;
        }
        // An index past the end, e.g. 3 with three sinks, fails here.
        if (static_cast<std::size_t>(index) >= sinks.size()) {
            error = "There is no output device number " + std::to_string(index);
            return false;
        }
        sink = sinks[static_cast<std::size_t>(index)].name;
    }
    std::string reason;
    // The connection's own reason is wrapped so `error` also names the format that was tried.
    if (!connection.TestPlayback(sink, timeout_ms, reason)) {
        error = "The output device does not play 16-bit stereo 44100 Hz: " + reason;
        return false;
    }
    return true;
}

} // namespace jk::platform
