#include "playback/PitchShifter.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <vector>

namespace jk::playback {
namespace {

// The shifting library works on floats in -1..1.
constexpr float kScale = 32768.0f;

} // namespace

struct PitchShifter::Shifter {
    Shifter() {
        stretch.setChannels(kChannels);
        stretch.setSampleRate(kSampleRate);
        stretch.setRate(1.0);
        stretch.setTempo(1.0);
    }

    soundtouch::SoundTouch stretch;
    std::vector<std::int16_t> pull;
    std::vector<float> in;
    std::vector<float> wet;
};

// The shifted and the unshifted signal are unrelated in phase, so an equal-power crossfade keeps
// the level; the shifter needs no history to start.
PitchShifter::PitchShifter(AudioSource* input)
    : DryWetStage(input, kSwitchFadeFrames, FadeShape::EqualPower, 0),
      shifter_(std::make_unique<Shifter>()) {}

PitchShifter::~PitchShifter() = default;

void PitchShifter::SetPitch(int pitch) {
    pitch_.store(std::clamp(pitch, kMinPitch, kMaxPitch), std::memory_order_relaxed);
}

int PitchShifter::Pitch() const {
    return pitch_.load(std::memory_order_relaxed);
}

double PitchShifter::Ratio(int pitch) {
    return 1.0 + std::clamp(pitch, kMinPitch, kMaxPitch) / 100.0;
}

bool PitchShifter::WetWanted() {
    return Pitch() != 0;
}

void PitchShifter::UpdateWet() {
    const int pitch = Pitch();
    if (pitch != applied_pitch_) {
        applied_pitch_ = pitch;
        shifter_->stretch.setPitch(Ratio(pitch));
    }
}

void PitchShifter::StartWet(const std::int16_t* /*history*/, int /*history_frames*/) {
    applied_pitch_ = Pitch();
    shifter_->stretch.setPitch(Ratio(applied_pitch_));
}

void PitchShifter::DropWet() {
    shifter_->stretch.clear();
}

void PitchShifter::FillWet(int frames) {
    Shifter& s = *shifter_;
    const int chunk = std::max(frames, 256);
    s.pull.resize(static_cast<std::size_t>(chunk) * kChannels);
    s.in.resize(s.pull.size());
    while (!InputEnded() && static_cast<int>(s.stretch.numSamples()) < frames) {
        const int got = TakeInput(s.pull.data(), chunk);
        const std::size_t samples = static_cast<std::size_t>(got) * kChannels;
        for (std::size_t i = 0; i < samples; ++i) {
            s.in[i] = s.pull[i] / kScale;
        }
        if (got > 0) {
            s.stretch.putSamples(s.in.data(), static_cast<unsigned>(got));
        }
        if (got < chunk && DryFrames() > 0) {
            // The input ended: push the held audio out. The library pads with silence and trims
            // what it gives to the length the input had.
            s.stretch.flush();
        }
    }
}

int PitchShifter::RenderWet(std::int16_t* out, int frames) {
    Shifter& s = *shifter_;
    FillWet(frames);
    s.wet.resize(static_cast<std::size_t>(frames) * kChannels);
    int n = static_cast<int>(s.stretch.receiveSamples(s.wet.data(), static_cast<unsigned>(frames)));
    const int dry_frames = DryFrames();
    if (InputEnded() && s.stretch.numSamples() == 0 && n < std::min(dry_frames, frames)) {
        // The library gave a frame or two less than it took: finish the stream with silence so
        // the frame count stays exact.
        std::fill(s.wet.begin() + static_cast<std::ptrdiff_t>(n) * kChannels,
                  s.wet.begin() +
                      static_cast<std::ptrdiff_t>(std::min(dry_frames, frames)) * kChannels,
                  0.0f);
        n = std::min(dry_frames, frames);
    }
    n = std::min(n, dry_frames);
    MixWet(out, n, s.wet.data(), kScale);
    return n;
}

} // namespace jk::playback
