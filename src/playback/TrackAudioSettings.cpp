/*
 * Derives a track's gain, stage volume, pitch and equaliser offsets from a database record line,
 * then pushes them into the audio chain, the pitch control and the equaliser. FromRecord only
 * computes the values; ApplyTrackVolume and LoadTrackAudioSettings only write values already
 * computed.
 */
#include "playback/TrackAudioSettings.h"

#include "database/TrackRecord.h"
#include "playback/AudioChain.h"
#include "playback/MasterPitch.h"

#include <algorithm>
#include <cmath>

namespace jk::playback {

namespace {

constexpr int kMaxStageVolume = 65535;
constexpr int kMaxOffset = 24;

// The field is read as a 64-bit integer and clamped before narrowing, so a huge stored value
// cannot wrap the int.
int ClampedField(std::string_view line, int field, int low, int high) {
    return static_cast<int>(
        std::clamp<std::int64_t>(database::GetLineFieldInt(line, field), low, high));
}

} // namespace

double TrackAudioSettings::TrackGain(std::string_view line) {
    if (database::LineFieldIsSet(line, database::DisableNorm)) {
        return 1.0;
    }
    const double gain = database::GetLineFieldFloat(line, database::PresetVolume);
    // 0 is "not measured"; a negative gain has no square root and would silence the track.
    return std::isfinite(gain) && gain > 0.0 ? gain : 1.0;
}

int TrackAudioSettings::NormalizeTrackVolume(double gain, bool auto_normalize) {
    // With gain 4 and normalising on, a = 2 and 2 × 16384 × 0.95 = 31129.6 rounds to 31130.
    // Without normalising, 15564.8 rounds to 15565, the default stage_volume.
    const double a = auto_normalize && gain > 0.0 ? std::sqrt(gain) : 1.0;
    const double value = std::round(a * kUnity * kHeadroom);
    // The upper clamp is reached from about gain 17.7 (a ≈ 4.21); every gain above that plays at
    // full scale.
    return static_cast<int>(std::clamp(value, 0.0, double{kMaxStageVolume}));
}

TrackAudioSettings TrackAudioSettings::FromRecord(std::string_view line, bool auto_normalize) {
    TrackAudioSettings settings;
    settings.gain = TrackGain(line);
    settings.stage_volume = NormalizeTrackVolume(settings.gain, auto_normalize);
    settings.pitch =
        ClampedField(line, database::PresetPitch, PitchShifter::kMinPitch, PitchShifter::kMaxPitch);
    for (int band = 0; band < EqualiserBands::kBands; ++band) {
        settings.eq_offsets[band] =
            ClampedField(line, database::Eq1 + band, -kMaxOffset, kMaxOffset);
    }
    return settings;
}

void ApplyTrackVolume(AudioChain& chain, int stage_volume, int pre_amp_volume) {
    // The reader and the volume stage are given the same value.
    chain.CurrentVolume().SetVolume(stage_volume);
    chain.CurrentReader().SetVolume(stage_volume);
    chain.WavMixer().SetVolume(pre_amp_volume);
}

void LoadTrackAudioSettings(const TrackAudioSettings& settings, int pre_amp_volume,
                            AudioChain& chain, MasterPitch& pitch, EqualiserBands& bands) {
    ApplyTrackVolume(chain, settings.stage_volume, pre_amp_volume);
    pitch.SetPosition(settings.pitch);
    bands.SetOffsets(settings.eq_offsets);
}

} // namespace jk::playback
