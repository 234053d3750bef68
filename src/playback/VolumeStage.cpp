/*
 * Applies a gain to audio pulled through the chain: Read takes frames from the input, and
 * ApplyVolume runs each sample through Scale, the integer rounding and clipping step. Input and
 * volume are atomics, each loaded once per Read.
 */
#include "playback/VolumeStage.h"

#include <algorithm>

namespace jk::playback {

VolumeStage::VolumeStage(AudioSource* input, int volume)
    : input_(input), volume_(std::clamp(volume, 0, kMaxVolume)) {}

void VolumeStage::SetInput(AudioSource* input) {
    input_.store(input);
}

AudioSource* VolumeStage::Input() const {
    return input_.load();
}

void VolumeStage::SetVolume(int volume) {
    volume_.store(std::clamp(volume, 0, kMaxVolume));
}

int VolumeStage::Volume() const {
    return volume_.load();
}

std::int16_t VolumeStage::Scale(std::int32_t sample, int volume) {
    // 64-bit: a mixed sum times the largest volume does not fit 32 bits.
    const std::int64_t product = std::int64_t{sample} * volume;
    constexpr std::int64_t kHalf = kUnityVolume / 2;
    // Halves round away from zero because the magnitude is rounded: volume 8192 turns 3 into
    // (24576 + 8192) / 16384 = 2, and -3 into -2.
    const std::int64_t rounded =
        product >= 0 ? (product + kHalf) / kUnityVolume : -((-product + kHalf) / kUnityVolume);
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(rounded, -32768, 32767));
}

void VolumeStage::ApplyVolume(std::int16_t* samples, std::size_t count, int volume) {
    if (volume == kUnityVolume) {
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = Scale(samples[i], volume);
    }
}

int VolumeStage::Read(std::int16_t* out, int frames) {
    AudioSource* input = input_.load();
    if (input == nullptr || out == nullptr || frames <= 0) {
        return 0;
    }
    // A negative count from the input becomes 0 and a larger one is cut to `frames`, so no more
    // than the request is scaled.
    const int got = std::clamp(input->Read(out, frames), 0, frames);
    ApplyVolume(out, static_cast<std::size_t>(got) * kChannels, volume_.load());
    return got;
}

} // namespace jk::playback
