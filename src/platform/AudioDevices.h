#pragma once

#include <string>
#include <vector>

namespace jk::platform {

// The output devices (the sound server's sinks) as a list taken at one moment. Device numbers
// are positions in this list, in the server's order; AudioOutput and MixerLines take the same
// numbers. The list is plain data: tests and machines without a server can fill it themselves.
class AudioDevices {
public:
    struct Device {
        std::string name; // what the user sees; unique within the list
        std::string sink; // the server's own name for it
        bool is_default = false;
    };

    static constexpr int kDefaultTimeoutMs = 2000;

    AudioDevices() = default;
    explicit AudioDevices(std::vector<Device> devices) : devices_(std::move(devices)) {}

    // Asks the sound server at `server` ("" = the usual one) for its devices, waiting at most
    // `timeout_ms`. On failure the list is empty and `error` says why.
    bool Refresh(std::string& error, const std::string& server = {},
                 int timeout_ms = kDefaultTimeoutMs);

    int Count() const { return static_cast<int>(devices_.size()); }
    // The device at `index`; an index outside the list gives an empty device.
    const Device& At(int index) const;
    const std::string& Name(int index) const { return At(index).name; }
    // Index of the server's default device (the "wave mapper"), or -1 when there is none.
    int DefaultIndex() const;
    // Index of the device called `name` (exact match), or -1.
    int Find(const std::string& name) const;
    // Index of the device whose server name is `sink`, or -1.
    int FindSink(const std::string& sink) const;

    // Tests whether device `index` (-1 = the default device) plays 16-bit stereo 44100 Hz: opens
    // a stream in that format on it and closes it again. False with `error` when it does not.
    static bool TestFormat(int index, std::string& error, const std::string& server = {},
                           int timeout_ms = kDefaultTimeoutMs);

private:
    std::vector<Device> devices_;
};

} // namespace jk::platform
