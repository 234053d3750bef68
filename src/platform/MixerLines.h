#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct pa_context;
struct pa_sink_info;
struct pa_sink_input_info;

namespace jk::platform {

class PulseAudioOutput;
class PulseConnection;

// The two volume controls of an output device, numbered as the volume settings count them.
enum class MixerLine {
    Wave = 0,   // this program's own stream on the device
    Master = 1, // the device itself (every program's sound)
};

// Left and right level of a line, each 0 (silent) .. 65535 (full).
struct MixerLevels {
    int left = 0;
    int right = 0;
    bool operator==(const MixerLevels&) const = default;
};

// The master and wave volume lines of one output device, over the sound server: master is the
// sink's volume, wave is the volume of the program's playback stream (kept by the output while
// its stream is closed). Reading answers from what the server last reported, without a round
// trip; setting sends the new levels at once without waiting for the server. Changes made
// elsewhere (another mixer, the desktop's volume keys) raise the change callback.
class MixerLines {
public:
    static constexpr int kFullLevel = 65535;
    static constexpr int kDefaultTimeoutMs = 2000;

    // Called on the sound server's event thread when a line changed outside this object, after
    // Get already answers with the new levels. It may call Get and Set; it must not call Open
    // or Close, and should hand the news to the user-interface thread.
    using ChangeCallback = std::function<void(MixerLine line)>;

    // `wave_output` carries the wave line (not owned; must outlive this object); without it
    // only the master line exists. `server`: the sound server's address ("" = the usual one).
    explicit MixerLines(PulseAudioOutput* wave_output = nullptr, std::string server = {});
    ~MixerLines();
    MixerLines(const MixerLines&) = delete;
    MixerLines& operator=(const MixerLines&) = delete;

    // Finds the lines of device `device` (a number from AudioDevices; -1 = the default device,
    // followed when the default changes) and reads their levels, waiting at most `timeout_ms`
    // for the server. On failure the master line is absent and `error` says why; the wave line
    // still works through the output.
    [[nodiscard]] bool Open(int device, std::string& error, int timeout_ms = kDefaultTimeoutMs);
    // Opens the device of the last Open again, as after the sound server was restarted. A
    // device chosen by number is found by its server name when that is still there (a server
    // that comes back may number its devices otherwise).
    [[nodiscard]] bool Reopen(std::string& error, int timeout_ms = kDefaultTimeoutMs);
    void Close();
    // True from a successful Open until Close or until the sound server goes away. Once it is
    // false the master line is absent and other programs' changes are no longer reported (the
    // wave line still works through the output); Reopen brings the lines back.
    bool Connected() const;

    bool HasLine(MixerLine line) const;
    // The line's levels; false (levels untouched) when the line is absent.
    bool Get(MixerLine line, MixerLevels& levels) const;
    // Sets the line's levels (each clamped to 0..65535); false when the line is absent. The
    // balance is the caller's: left and right are set as given.
    bool Set(MixerLine line, MixerLevels levels);
    // The device name (as AudioDevices names it) whose master line this is; "" when closed.
    std::string DeviceName() const;

    void SetChangeCallback(ChangeCallback callback);

private:
    static void SubscribeCallback(pa_context* context, int event, std::uint32_t index, void* self);
    static void SinkInfoCallback(pa_context* context, const pa_sink_info* info, int eol,
                                 void* self);
    static void SinkInputInfoCallback(pa_context* context, const pa_sink_input_info* info, int eol,
                                      void* self);
    // Open, preferring the sink called `sink_name` (when not "") to device number `device`.
    bool OpenDevice(int device, const std::string& sink_name, std::string& error, int timeout_ms);
    void Notify(MixerLine line);

    PulseAudioOutput* const wave_output_;
    const std::string server_;
    std::unique_ptr<PulseConnection> connection_;

    // The last Open's device number and the server name it found, for Reopen.
    int opened_device_ = -1;
    std::string opened_sink_;

    mutable std::mutex mutex_; // guards everything below
    bool connected_ = false;
    bool follow_default_ = false;
    bool has_master_ = false;
    bool master_known_ = false; // the first report after Open only fills the levels in
    bool opening_ = false;      // reports while Open reads the levels are not changes
    std::uint32_t sink_index_ = UINT32_MAX;
    std::string sink_name_;
    std::string device_name_;
    MixerLevels master_;
    std::vector<int> channel_positions_; // the sink's channel map, one position a channel
    ChangeCallback callback_;
};

} // namespace jk::platform
