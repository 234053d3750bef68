#include "playback/PitchShifter.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace jk::playback {
namespace {

constexpr float kScale = 32768.0f;
constexpr double kHalfPi = 1.57079632679489661923;

// A first-in first-out queue of interleaved samples that keeps its storage between uses, so the
// audio thread stops allocating once the queue has reached its working size.
template <typename T> class SampleFifo {
public:
    std::size_t Size() const { return data_.size() - read_; }
    const T* Front() const { return data_.data() + read_; }
    void Append(const T* items, std::size_t n) { data_.insert(data_.end(), items, items + n); }
    void Drop(std::size_t n) {
        read_ += std::min(n, Size());
        if (read_ == data_.size()) {
            data_.clear();
            read_ = 0;
        } else if (read_ > 4096 && read_ * 2 > data_.size()) {
            data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(read_));
            read_ = 0;
        }
    }
    void Clear() {
        data_.clear();
        read_ = 0;
    }

private:
    std::vector<T> data_;
    std::size_t read_ = 0;
};

// Rounds to the nearest sample value, clamped to the 16-bit range.
std::int16_t ToSample(float v) {
    const float clamped = std::clamp(v, -32768.0f, 32767.0f);
    return static_cast<std::int16_t>(clamped + (clamped >= 0.0f ? 0.5f : -0.5f));
}

} // namespace

struct PitchShifter::Shifter {
    Shifter() {
        stretch.setChannels(kChannels);
        stretch.setSampleRate(kSampleRate);
        stretch.setRate(1.0);
        stretch.setTempo(1.0);
    }

    void Reset() {
        stretch.clear();
        dry.Clear();
        ended = false;
    }

    soundtouch::SoundTouch stretch;
    SampleFifo<std::int16_t> dry; // frames taken and not given out yet, oldest first
    std::vector<std::int16_t> pull;
    std::vector<float> in;
    std::vector<float> wet;
    bool ended = false; // the input ran out and the shifter was flushed
};

PitchShifter::PitchShifter(AudioSource* input)
    : input_(input), shifter_(std::make_unique<Shifter>()) {}

PitchShifter::~PitchShifter() = default;

void PitchShifter::SetInput(AudioSource* input) {
    input_ = input;
}

void PitchShifter::SetPitch(int pitch) {
    pitch_.store(std::clamp(pitch, kMinPitch, kMaxPitch), std::memory_order_relaxed);
}

int PitchShifter::Pitch() const {
    return pitch_.load(std::memory_order_relaxed);
}

double PitchShifter::Ratio(int pitch) {
    return 1.0 + std::clamp(pitch, kMinPitch, kMaxPitch) / 100.0;
}

void PitchShifter::SetEnabled(bool enabled) {
    enabled_.store(enabled, std::memory_order_relaxed);
}

bool PitchShifter::Enabled() const {
    return enabled_.load(std::memory_order_relaxed);
}

void PitchShifter::RequestClear() {
    clear_requested_.store(true, std::memory_order_relaxed);
}

int PitchShifter::HeldFrames() const {
    return held_frames_.load(std::memory_order_relaxed);
}

void PitchShifter::StartShifting() {
    shifter_->Reset();
    applied_pitch_ = pitch_.load(std::memory_order_relaxed);
    shifter_->stretch.setPitch(Ratio(applied_pitch_));
    active_ = true;
    fading_in_ = stream_started_;
    fading_out_ = false;
    fade_pos_ = 0;
}

// Leaves shifting at once: the frames taken but not given out are owed unshifted.
void PitchShifter::StopShifting() {
    Shifter& s = *shifter_;
    backlog_.assign(s.dry.Front(), s.dry.Front() + s.dry.Size());
    backlog_pos_ = 0;
    s.Reset();
    active_ = false;
    fading_in_ = false;
    fading_out_ = false;
    fade_pos_ = 0;
}

void PitchShifter::ApplyRequests() {
    if (clear_requested_.exchange(false, std::memory_order_relaxed)) {
        shifter_->Reset();
        backlog_.clear();
        backlog_pos_ = 0;
        active_ = false;
        fading_in_ = false;
        fading_out_ = false;
        stream_started_ = false;
    }
    const int pitch = pitch_.load(std::memory_order_relaxed);
    const bool want = enabled_.load(std::memory_order_relaxed) && pitch != 0;
    if (want && !active_ && backlog_pos_ >= backlog_.size()) {
        StartShifting();
    } else if (want && active_) {
        if (pitch != applied_pitch_) {
            applied_pitch_ = pitch;
            shifter_->stretch.setPitch(Ratio(pitch));
        }
        if (fading_out_) {
            // Switched on again during the fade-out: turn it round from the level it reached.
            fade_pos_ = kSwitchFadeFrames - fade_pos_;
            fading_out_ = false;
            fading_in_ = true;
        }
    } else if (!want && active_ && !fading_out_) {
        if (!stream_started_) {
            StopShifting();
        } else {
            // Turn round a fade-in half done from the level it reached.
            fade_pos_ = fading_in_ ? kSwitchFadeFrames - fade_pos_ : 0;
            fading_in_ = false;
            fading_out_ = true;
        }
    }
}

void PitchShifter::FillWet(int frames) {
    Shifter& s = *shifter_;
    const int chunk = std::max(frames, 256);
    s.pull.resize(static_cast<std::size_t>(chunk) * kChannels);
    s.in.resize(s.pull.size());
    while (!s.ended && static_cast<int>(s.stretch.numSamples()) < frames) {
        const int got = input_ ? std::clamp(input_->Read(s.pull.data(), chunk), 0, chunk) : 0;
        const std::size_t samples = static_cast<std::size_t>(got) * kChannels;
        s.dry.Append(s.pull.data(), samples);
        for (std::size_t i = 0; i < samples; ++i) {
            s.in[i] = s.pull[i] / kScale;
        }
        if (got > 0) {
            s.stretch.putSamples(s.in.data(), static_cast<unsigned>(got));
        }
        if (got < chunk) {
            // Push the held audio out: the library pads with silence and trims what it gives
            // to the length the input had.
            s.ended = true;
            if (s.dry.Size() > 0) {
                s.stretch.flush();
            }
        }
    }
}

int PitchShifter::ReadDry(std::int16_t* out, int frames) {
    int done = 0;
    if (backlog_pos_ < backlog_.size()) {
        const std::size_t owed = (backlog_.size() - backlog_pos_) / kChannels;
        const int n = static_cast<int>(std::min<std::size_t>(owed, frames));
        std::memcpy(out, backlog_.data() + backlog_pos_,
                    static_cast<std::size_t>(n) * kChannels * sizeof(std::int16_t));
        backlog_pos_ += static_cast<std::size_t>(n) * kChannels;
        if (backlog_pos_ >= backlog_.size()) {
            backlog_.clear();
            backlog_pos_ = 0;
        }
        done = n;
    }
    if (done < frames) {
        std::int16_t* rest = out + static_cast<std::size_t>(done) * kChannels;
        done += input_ ? std::clamp(input_->Read(rest, frames - done), 0, frames - done) : 0;
        if (done < frames) {
            stream_started_ = false; // the input ran out: what follows is a new stream
            return done;
        }
    }
    stream_started_ = stream_started_ || done > 0;
    return done;
}

int PitchShifter::Read(std::int16_t* out, int frames) {
    if (out == nullptr || frames <= 0) {
        return 0;
    }
    ApplyRequests();
    if (!active_) {
        const int done = ReadDry(out, frames);
        held_frames_.store(static_cast<int>((backlog_.size() - backlog_pos_) / kChannels),
                           std::memory_order_relaxed);
        return done;
    }

    Shifter& s = *shifter_;
    FillWet(frames);
    s.wet.resize(static_cast<std::size_t>(frames) * kChannels);
    int n = static_cast<int>(s.stretch.receiveSamples(s.wet.data(), static_cast<unsigned>(frames)));
    const int dry_frames = static_cast<int>(s.dry.Size() / kChannels);
    if (s.ended && s.stretch.numSamples() == 0 && n < std::min(dry_frames, frames)) {
        // The library gave a frame or two less than it took: finish the stream with silence so
        // the frame count stays exact.
        std::fill(s.wet.begin() + static_cast<std::ptrdiff_t>(n) * kChannels,
                  s.wet.begin() +
                      static_cast<std::ptrdiff_t>(std::min(dry_frames, frames)) * kChannels,
                  0.0f);
        n = std::min(dry_frames, frames);
    }
    n = std::min(n, dry_frames);

    const std::int16_t* dry = s.dry.Front();
    int switched_off_at = -1;
    for (int i = 0; i < n; ++i) {
        // Equal-power crossfade: the two signals are unrelated, so their powers add.
        float wet_weight = 1.0f;
        float dry_weight = 0.0f;
        if (fading_in_ || fading_out_) {
            const double w = (fade_pos_ + 0.5) / kSwitchFadeFrames;
            const double angle = (fading_in_ ? w : 1.0 - w) * kHalfPi;
            wet_weight = static_cast<float>(std::sin(angle));
            dry_weight = static_cast<float>(std::cos(angle));
        }
        for (int c = 0; c < kChannels; ++c) {
            const std::size_t k = static_cast<std::size_t>(i) * kChannels + c;
            float v = s.wet[k] * kScale * wet_weight + dry[k] * dry_weight;
            if (switched_off_at >= 0) {
                v = dry[k];
            }
            out[k] = ToSample(v);
        }
        if ((fading_in_ || fading_out_) && ++fade_pos_ >= kSwitchFadeFrames) {
            if (fading_out_ && switched_off_at < 0) {
                switched_off_at = i + 1;
            }
            fading_in_ = false;
            fading_out_ = false;
        }
    }
    s.dry.Drop(static_cast<std::size_t>(n) * kChannels);
    stream_started_ = stream_started_ || n > 0;

    int done = n;
    if (switched_off_at >= 0) {
        const bool input_ended = s.ended;
        StopShifting();
        if (input_ended && backlog_.empty()) {
            stream_started_ = false;
        } else if (done < frames) {
            done += ReadDry(out + static_cast<std::size_t>(done) * kChannels, frames - done);
        }
    } else if (s.ended && s.dry.Size() == 0) {
        // Every frame taken has been given out: anything more the library holds is padding, and
        // the next Read starts a new stream.
        s.Reset();
        stream_started_ = false;
        StartShifting();
    }
    held_frames_.store(active_ ? static_cast<int>(s.dry.Size() / kChannels)
                               : static_cast<int>((backlog_.size() - backlog_pos_) / kChannels),
                       std::memory_order_relaxed);
    return done;
}

} // namespace jk::playback
