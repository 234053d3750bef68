/*
 * Chooses the output device and its mixer from a device list and logs every step. SelectSoundCard
 * keeps the devices that pass the injected format test, finds the configured name among them, then
 * tests again from there to pick the device, falling back to kWaveMapper. It also decides the
 * pre-listen device. SelectMixer matches trimmed names while ignoring case. The free functions
 * apply a choice to an AudioOutput, map priority levels and turn the buffer up-down position into
 * bytes.
 */
#include "playback/SoundCardSelector.h"

#include "core/Utf8.h"

#include <algorithm>
#include <array>

namespace jk::playback {

namespace {

std::string Quoted(const std::string& name) {
    return "\"" + name + "\"";
}

// Strips leading and trailing bytes up to and including space, control characters included; blank
// text gives an empty string. The reverse search stops at `begin`, so it never crosses the start
// already trimmed.
std::string Trimmed(const std::string& text) {
    const auto blank = [](unsigned char c) { return c <= ' '; };
    auto begin = std::find_if_not(text.begin(), text.end(), blank);
    auto end = std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(begin), blank);
    return std::string(begin, end.base());
}

} // namespace

// Without a log function the lines are dropped.
void SoundCardSelector::Write(const std::string& line) const {
    if (log_) {
        log_(line);
    }
}

SoundCardChoice SoundCardSelector::SelectSoundCard(const platform::AudioDevices& devices,
                                                   const std::string& sound_card_name,
                                                   int pre_listen_id) const {
    SoundCardChoice choice;
    Write("");
    Write("WaveOut devices = " + std::to_string(devices.Count()));
    // Stays 0 when no name matches, so the search below starts at the first listed device.
    std::size_t wanted = 0; // position in `listed`
    for (int index = 0; index < devices.Count(); ++index) {
        if (!format_test_(index)) {
            continue;
        }
        // An exact, case-sensitive match. With duplicate names the last one listed wins.
        if (devices.Name(index) == sound_card_name) {
            wanted = choice.listed.size();
        }
        choice.listed.push_back(index);
        Write("WaveOut device " + std::to_string(index) + " = " + Quoted(devices.Name(index)));
    }

    // Pre-listen needs a second device. With one device, or none, the list shows only
    // kNoPreListenDevice.
    if (choice.listed.size() > 1) {
        choice.pre_listen_possible = true;
        for (int index : choice.listed) {
            choice.pre_listen_names.push_back(devices.Name(index));
        }
    } else {
        choice.pre_listen_names = {kNoPreListenDevice};
    }

    if (choice.listed.empty()) {
        Write("No valid sound card found");
        return choice;
    }
    choice.found = true;

    // Each device from `wanted` on is tested a second time, and devices before it are never tried.
    // With listed {1, 3, 5} and the name matching device 3, devices 3 and then 5 are tried. If
    // both fail, device stays kWaveMapper even though device 1 passed earlier.
    for (std::size_t at = wanted; at < choice.listed.size(); ++at) {
        if (format_test_(choice.listed[at])) {
            choice.device = choice.listed[at];
            break;
        }
    }
    if (choice.device == platform::AudioOutput::kWaveMapper) {
        // A negative DefaultIndex means the list has no default, so the name "Default" is logged
        // and stored.
        const int fallback = devices.DefaultIndex();
        choice.name = fallback >= 0 ? devices.Name(fallback) : std::string("Default");
        Write("Could not locate a valid WaveOut device. Selecting " +
              std::to_string(choice.device) + ": " + Quoted(choice.name));
    } else {
        choice.name = devices.Name(choice.device);
    }
    Write("Current WaveOut device = " + std::to_string(choice.device) + ": " + Quoted(choice.name));

    // Because of the short-circuit below, Name(pre_listen_id) is read only for an id among the
    // listed indices, so kNoPreListenId never reaches it.
    const bool listed =
        std::find(choice.listed.begin(), choice.listed.end(), pre_listen_id) != choice.listed.end();
    // Comparing names rather than indices also rejects a device that merely shares the chosen
    // device's name.
    if (choice.pre_listen_possible && listed && devices.Name(pre_listen_id) != choice.name) {
        choice.pre_listen_device = pre_listen_id;
    }
    return choice;
}

MixerChoice SoundCardSelector::SelectMixer(const platform::AudioDevices& devices,
                                           const std::string& output_name) const {
    MixerChoice choice;
    Write("Mixers = " + std::to_string(devices.Count()));
    for (int index = 0; index < devices.Count(); ++index) {
        Write("Mixer " + std::to_string(index) + " = " + Quoted(devices.Name(index)));
    }
    const std::string wanted = Trimmed(output_name);
    // The first match wins; when nothing matches, mixer keeps its default of 0 and resolved stays
    // false.
    for (int index = 0; index < devices.Count(); ++index) {
        if (core::EqualsIgnoreCase(Trimmed(devices.Name(index)), wanted)) {
            choice.mixer = index;
            choice.resolved = true;
            break;
        }
    }
    choice.name = devices.Name(choice.mixer);
    if (choice.resolved) {
        Write("Mixer selected = " + std::to_string(choice.mixer) + ": " + Quoted(choice.name));
    } else {
        Write("Mixer name not resolved. Using " + std::to_string(choice.mixer) + ": " +
              Quoted(choice.name));
    }
    return choice;
}

// The indices logged are fixed at 0; the flags only decide whether the destination and connection
// lines appear.
void SoundCardSelector::LogLines(const std::string& name, bool has_master, bool has_wave) const {
    Write("Locating Master Volume control");
    if (has_master) {
        Write("Mixer dest. 0 = " + name + " (" + std::to_string(kSpeakersType) + ")");
    }
    Write("Master Volume destination = 0");
    Write("Locating WaveOut control");
    if (has_wave) {
        Write("Mixer conn. 0 = Wave (" + std::to_string(kWaveOutType) + ")");
    }
    Write("WaveOut connection = 0");
}

void ApplySoundCard(const SoundCardChoice& choice, int buffer_bytes,
                    platform::AudioOutput& output) {
    output.SetDevice(choice.device);
    output.Discard();
    output.SetBufferSize(buffer_bytes);
}

platform::OutputPriority OutputPriorityOf(int level) {
    switch (level) {
    case 1:
        return platform::OutputPriority::TimeCritical;
    case 2:
        return platform::OutputPriority::Highest;
    case 3:
        return platform::OutputPriority::AboveNormal;
    case 4:
        return platform::OutputPriority::Normal;
    default:
        // Any other level, including 0 and negatives, gets Highest, the same as level 2.
        return platform::OutputPriority::Highest;
    }
}

void SetWOPriority(int level, platform::AudioOutput& output) {
    output.SetPriority(OutputPriorityOf(level));
}

int BufferBytesForUpDown(int position) {
    static constexpr std::array<int, 7> kKb{2, 4, 8, 12, 16, 24, 32};
    // Clamps to 1 .. 7, then makes it 0-based. Position 4 gives 12 KB, or 12288 bytes; 0 gives
    // 2048 and 9 gives 32768.
    const int at = std::clamp(position, 1, static_cast<int>(kKb.size())) - 1;
    return kKb[static_cast<std::size_t>(at)] * 1024;
}

} // namespace jk::playback
