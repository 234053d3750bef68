#pragma once

#include "platform/AudioDevices.h"
#include "platform/AudioOutput.h"

#include <functional>
#include <string>
#include <vector>

namespace jk::playback {

// The name the pre-listen list shows for "no device".
inline constexpr char kNoPreListenDevice[] = "None";
// "PLDeviceID" of no pre-listen device.
inline constexpr int kNoPreListenId = -2;

// What SelectSoundCard decided.
struct SoundCardChoice {
    // A usable device exists; false ends the program with the "could not locate a suitable
    // Sound Card" message.
    bool found = false;
    // The device for the output: an index into the device list, or AudioOutput::kWaveMapper
    // when no listed device opened.
    int device = platform::AudioOutput::kWaveMapper;
    // Its name, which becomes "SoundCardName".
    std::string name;
    // The devices that play 16-bit stereo 44100 Hz, in list order: the player's list.
    std::vector<int> listed;
    // The pre-listen list: the listed devices' names, or only "None" with fewer than two.
    std::vector<std::string> pre_listen_names;
    // The pre-listen device ("PLDeviceID"): kNoPreListenId when there is none, when it is not
    // a listed device, or when it is the player's own device.
    int pre_listen_device = kNoPreListenId;
    bool pre_listen_possible = false; // two devices or more: the pre-listen panel is enabled
};

// What SelectMixer decided. On this system every output device is its own mixer (the mixers are
// the device list again): its master destination is the device's volume (type 4, speakers) and
// its only wave-output connection is this program's stream on it (type 4104).
struct MixerChoice {
    int mixer = 0;         // index into the device list; 0 when the list is empty
    bool resolved = false; // found by name rather than taken as the first
    std::string name;
};

// Chooses the player's sound card and its mixer and writes what it finds to the event log, in
// the log's own words. The sound server is reached only through the device list it is given and
// the injected format test, so the choice can be tested without a server.
class SoundCardSelector {
public:
    // Whether device `index` (AudioOutput::kWaveMapper = the default device) plays 16-bit
    // stereo 44100 Hz; in the program platform::AudioDevices::TestFormat.
    using FormatTest = std::function<bool(int index)>;
    // Writes one line to the event log (an empty text writes an empty line).
    using Log = std::function<void(const std::string& line)>;

    static constexpr int kSpeakersType = 4;
    static constexpr int kWaveOutType = 4104;

    SoundCardSelector(FormatTest format_test, Log log)
        : format_test_(std::move(format_test)), log_(std::move(log)) {}

    // `SelectSoundCard`: lists the devices that pass the format test, picks the one named
    // `sound_card_name` ("SoundCardName"; the first listed when none matches) and takes the
    // first of the listed devices from there on that passes the test again when opened; the
    // default device when none does. `pre_listen_id` is "PLDeviceID".
    SoundCardChoice SelectSoundCard(const platform::AudioDevices& devices,
                                    const std::string& sound_card_name, int pre_listen_id) const;

    // `SelectMixer`: the mixer whose trimmed name equals `output_name` (the output device's
    // name) ignoring case, else mixer 0.
    MixerChoice SelectMixer(const platform::AudioDevices& devices,
                            const std::string& output_name) const;

    // Logs the search for the master and the wave line of mixer `mixer` named `name`: one
    // destination (the device) when `has_master`, one connection (the stream) when `has_wave`;
    // the index logged is 0 either way (0 also when none was found).
    void LogLines(const std::string& name, bool has_master, bool has_wave) const;

private:
    void Write(const std::string& line) const;

    FormatTest format_test_;
    Log log_;
};

// The output device takes the choice: its device, queued audio discarded, and the buffer size
// "WaveOutBufferSize" (bytes).
void ApplySoundCard(const SoundCardChoice& choice, int buffer_bytes, platform::AudioOutput& output);

// The output priority of a level: 1 time-critical, 2 highest, 3 above normal, 4 normal,
// anything else highest. The settings' "Priority" 1, 2, 3 ("Highest", "High", "Normal") are
// levels 1 to 3; rendering to files uses level 3.
platform::OutputPriority OutputPriorityOf(int level);
// `SetWOPriority`: the output's audio thread takes the priority of `level` at once.
void SetWOPriority(int level, platform::AudioOutput& output);

// The buffer size the "Performance" page stores: the up-down positions 1 .. 7 are 2, 4, 8, 12,
// 16, 24 and 32 KB (a position outside gives the nearest end), KB × 1024 bytes.
int BufferBytesForUpDown(int position);

} // namespace jk::playback
