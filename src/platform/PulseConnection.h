#pragma once

// Internal to jk_platform: the pulse headers stay out of the public headers.

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace jk::platform {

// One connection to the sound server with its own event thread. The connection's callbacks run
// on that thread with its lock held; everything else that touches the connection's objects
// takes the lock first (Lock). No wait on the server lasts longer than the timeout it is given.
class PulseConnection {
public:
    static constexpr int kDefaultTimeoutMs = 2000;

    // A sink (an output device) as the server describes it.
    struct Sink {
        std::uint32_t index = PA_INVALID_INDEX;
        std::string name;        // the server's unique name, e.g. "alsa_output.pci-0000_00_1b.0"
        std::string description; // the readable name, e.g. "Built-in Audio Analog Stereo"
        pa_channel_map channel_map{};
        pa_cvolume volume{};
    };

    // Holds the connection's lock for a scope; does nothing on the event thread, which holds the
    // lock already (its callbacks may call code that locks).
    class Lock {
    public:
        explicit Lock(const PulseConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* mainloop_ = nullptr;
    };

    PulseConnection() = default;
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Connects to `server` ("" = the usual server: $PULSE_SERVER or the session's) as
    // `client_name`, waiting at most `timeout_ms`. Never starts a server. On failure returns
    // false with a readable `error` and leaves nothing behind.
    bool Connect(const std::string& server, const std::string& client_name, int timeout_ms,
                 std::string& error);
    // Ends the connection and its thread. Objects made on the context (streams) must be gone.
    // Must not be called on the event thread.
    void Disconnect();

    // True while connected and usable (takes the lock).
    bool IsReady() const;
    pa_threaded_mainloop* Mainloop() const { return mainloop_; }
    pa_context* Context() const { return context_; }
    // The server's last error as text (the lock must be held).
    std::string ErrorText() const;

    // With the lock held: waits until `done` returns true, the connection fails, or `timeout_ms`
    // pass. Returns what `done` says at the end. Must not be called on the event thread.
    bool WaitUntil(const std::function<bool()>& done, int timeout_ms);
    // With the lock held: waits for `operation` to complete and releases it. False when it was
    // cancelled, the connection failed or the time ran out (then the operation is cancelled, so
    // its callback never runs).
    bool WaitFor(pa_operation* operation, int timeout_ms);
    // Wakes every WaitUntil (for callbacks on the event thread).
    void Signal() const;

    // Lists the sinks in the server's order (by index) and names the default sink. Takes the
    // lock; false with `error` when the server does not answer in time.
    bool ListSinks(std::vector<Sink>& sinks, std::string& default_sink, int timeout_ms,
                   std::string& error);

    // Opens a corked playback stream of 16-bit stereo 44100 Hz on `sink` and closes it again:
    // whether the device takes that format. Takes the lock; false with `error` when it does not.
    bool TestPlayback(const std::string& sink, int timeout_ms, std::string& error);

    // The names shown for `sinks`: each sink's description, followed by its server name in
    // parentheses when another sink has the same description (two cards of one make).
    static std::vector<std::string> DisplayNames(const std::vector<Sink>& sinks);

    // Levels 0..65535 (full) against the server's volumes (PA_VOLUME_NORM = full); louder
    // server volumes read as full. Converting a level there and back gives the same level.
    static pa_volume_t ToServerVolume(int level);
    static int FromServerVolume(pa_volume_t volume);
    // The left and right levels of a volume: the loudest channel on each side; channels on
    // neither side (mono, centre) count for both.
    static void SidesOf(const pa_cvolume& volume, const pa_channel_map& map, int& left, int& right);
    // A volume for `map` with `left` on the left channels, `right` on the right ones and the
    // louder of the two on the others.
    static pa_cvolume MakeVolume(const pa_channel_map& map, int left, int right);

    // Called on the event thread, once, when an established connection fails (the server went
    // away or dropped us), with the reason.
    void SetLostCallback(std::function<void(const std::string& reason)> callback) {
        lost_callback_ = std::move(callback);
    }

private:
    static void ContextStateCallback(pa_context* context, void* self);

    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    bool was_ready_ = false;
    std::function<void(const std::string&)> lost_callback_;
};

} // namespace jk::platform
