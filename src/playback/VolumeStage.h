#pragma once

#include "playback/AudioSource.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace jk::playback {

// A volume stage of the chain (`AFVol0`, `AFVol1`, `VISPreAMP`): passes its input on with every
// sample multiplied by volume / 16384, rounded to nearest (halves away from zero) and clipped to
// the 16-bit range. The volume runs 0 .. 65535, so a stage can also amplify up to four times.
//
// Threads: the volume and the input may be changed from any thread while the audio thread
// reads; a Read uses the values it found when it started. The input is not owned and must
// outlive the stage (or be replaced) while reads can happen.
class VolumeStage : public AudioSource {
public:
    static constexpr int kMaxVolume = 65535;

    explicit VolumeStage(AudioSource* input = nullptr, int volume = kUnityVolume);

    // Null = no input: Read gives nothing.
    void SetInput(AudioSource* input);
    AudioSource* Input() const;

    // Clamped to 0 .. kMaxVolume; 16384 = unity.
    void SetVolume(int volume);
    int Volume() const;

    // Pulls up to `frames` frames from the input and scales them; returns what the input gave.
    int Read(std::int16_t* out, int frames) override;

    // round(sample * volume / 16384), halves away from zero, clipped to -32768 .. 32767.
    // `volume` is used as given (callers clamp it).
    static std::int16_t Scale(std::int32_t sample, int volume);
    // Scales `count` samples in place (nothing to do at unity).
    static void ApplyVolume(std::int16_t* samples, std::size_t count, int volume);

private:
    std::atomic<AudioSource*> input_;
    std::atomic<int> volume_;
};

} // namespace jk::playback
