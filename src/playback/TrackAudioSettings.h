#pragma once

#include "playback/EqualiserBands.h"

#include <array>
#include <string_view>

namespace jk::playback {

class AudioChain;
class MasterPitch;

// The audio settings a track record carries into the player when it is loaded: its
// normalisation gain, pitch and equaliser offsets. Deciding them is pure (FromRecord); applying
// them to the chain is Apply.
struct TrackAudioSettings {
    // Unity of the gain stages.
    static constexpr int kUnity = 16384;
    // Headroom taken off every track so that a normalised peak never clips.
    static constexpr double kHeadroom = 0.95;

    double gain = 1.0;        // the normalisation gain x (1 = unchanged)
    int stage_volume = 15565; // for the reader and its volume stage each: NormalizeTrackVolume(x)
    int pitch = 0;            // -30 .. +30
    EqualiserBands::Curve eq_offsets{};

    // From a record line: x := 1 when DisableNorm is set, else PresetVolume, where 0, empty,
    // unreadable, negative or not finite means 1; the stage volume from x and
    // "AutoNormalize"; PresetPitch clamped to -30 .. +30 (unreadable = 0); Eq1 .. Eq10 as
    // integers (unreadable = 0), clamped to -24 .. +24 so that no sum overflows.
    static TrackAudioSettings FromRecord(std::string_view line, bool auto_normalize);
    // The record's gain x as described for FromRecord.
    static double TrackGain(std::string_view line);
    // Round(a × 16384 × 0.95) with a = √x when normalising, else 1; clamped to the stages'
    // 0 .. 65535. So a track plays at x × 0.9025 of its level (0.9025 without normalisation).
    static int NormalizeTrackVolume(double gain, bool auto_normalize);

    bool operator==(const TrackAudioSettings&) const = default;
};

// `NormalizeTrackVolume` applied: the current reader's and the current volume stage's volume
// := `stage_volume`, the mixer's output volume := `pre_amp_volume` ("PreAmpVolume").
void ApplyTrackVolume(AudioChain& chain, int stage_volume, int pre_amp_volume);

// `LoadTrackAudioSettings` applied: the volumes as ApplyTrackVolume, the pitch slider to the
// track's pitch, the track's offsets to the equaliser bands.
void LoadTrackAudioSettings(const TrackAudioSettings& settings, int pre_amp_volume,
                            AudioChain& chain, MasterPitch& pitch, EqualiserBands& bands);

} // namespace jk::playback
