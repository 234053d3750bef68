#include "playback/Equaliser.h"

#include <kissfft/kiss_fft.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace jk::playback {
namespace {

constexpr int kDelayFrames = Equaliser::kKernelLength / 2; // 256: the filter's group delay
constexpr double kPi = 3.14159265358979323846;

// A first-in first-out queue of interleaved samples that keeps its storage between uses, so the
// audio thread stops allocating once the queue has reached its working size.
template <typename T> class SampleFifo {
public:
    std::size_t Size() const { return data_.size() - read_; }
    const T* Front() const { return data_.data() + read_; }
    void Append(const T* items, std::size_t n) { data_.insert(data_.end(), items, items + n); }
    void AppendZeros(std::size_t n) { data_.resize(data_.size() + n, T{}); }
    // Position `at` (counted from the front) for filling in what AppendZeros added.
    T* Back(std::size_t at) { return data_.data() + read_ + at; }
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
    void Truncate(std::size_t n) {
        if (n < Size()) {
            data_.resize(read_ + n);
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

// Impulse response of an ideal low-pass with cut-off `fc` Hz at tap offset `m` from the centre.
double LowPass(double fc, int m) {
    const double cut = std::min(fc, kSampleRate / 2.0) / kSampleRate; // cycles per sample
    if (m == 0) {
        return 2.0 * cut;
    }
    return std::sin(2.0 * kPi * cut * m) / (kPi * m);
}

} // namespace

// Both channels go through one complex FFT: left as the real part, right as the imaginary part.
// The kernel is real, so filtering the complex signal filters each part on its own.
struct Equaliser::Filter {
    Filter()
        : forward(kiss_fft_alloc(kFftLength, 0, nullptr, nullptr)),
          inverse(kiss_fft_alloc(kFftLength, 1, nullptr, nullptr)), kernel(kFftLength),
          time(kFftLength), freq(kFftLength) {
        // Each band's windowed band-pass taps, so that a new curve is only a weighted sum.
        for (int b = 0; b < kBands; ++b) {
            band_taps[b].resize(kKernelLength);
            for (int n = 0; n < kKernelLength; ++n) {
                const int m = n - kDelayFrames;
                const double window = 0.5 - 0.5 * std::cos(2.0 * kPi * n / (kKernelLength - 1));
                band_taps[b][n] =
                    window * (LowPass(kBandEdges[b + 1], m) - LowPass(kBandEdges[b], m));
            }
        }
        block.assign(kBlockFrames, kiss_fft_cpx{0.0f, 0.0f});
        overlap.assign(kFftLength - kBlockFrames, kiss_fft_cpx{0.0f, 0.0f});
    }
    ~Filter() {
        kiss_fft_free(forward);
        kiss_fft_free(inverse);
    }
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    // Makes the kernel's spectrum for the band gains (dB). A flat curve gives an exact delay.
    void Design(const std::array<float, kBands>& gains_db) {
        std::vector<double> taps(kKernelLength, 0.0);
        taps[kDelayFrames] = 1.0;
        for (int b = 0; b < kBands; ++b) {
            const double excess = std::pow(10.0, gains_db[b] / 20.0) - 1.0;
            if (excess == 0.0) {
                continue;
            }
            for (int n = 0; n < kKernelLength; ++n) {
                taps[n] += excess * band_taps[b][n];
            }
        }
        std::fill(time.begin(), time.end(), kiss_fft_cpx{0.0f, 0.0f});
        for (int n = 0; n < kKernelLength; ++n) {
            // The inverse transform scales by the FFT length; divide it out here once.
            time[n].r = static_cast<float>(taps[n] / kFftLength);
        }
        kiss_fft(forward, time.data(), kernel.data());
    }

    // Filters the full input block onto `wet` (interleaved), dropping the first `discard` frames.
    void Process() {
        std::copy(block.begin(), block.end(), time.begin());
        std::fill(time.begin() + kBlockFrames, time.end(), kiss_fft_cpx{0.0f, 0.0f});
        kiss_fft(forward, time.data(), freq.data());
        for (std::size_t k = 0; k < freq.size(); ++k) {
            const kiss_fft_cpx a = freq[k];
            const kiss_fft_cpx b = kernel[k];
            freq[k].r = a.r * b.r - a.i * b.i;
            freq[k].i = a.r * b.i + a.i * b.r;
        }
        kiss_fft(inverse, freq.data(), time.data());
        const int skip = std::min(discard, kBlockFrames);
        discard -= skip;
        const std::size_t first = wet.Size();
        wet.AppendZeros(static_cast<std::size_t>(kBlockFrames - skip) * kChannels);
        float* out = wet.Back(first);
        for (int n = 0; n < kBlockFrames; ++n) {
            const kiss_fft_cpx y{time[n].r + overlap[n].r, time[n].i + overlap[n].i};
            if (n >= skip) {
                *out++ = y.r;
                *out++ = y.i;
            }
        }
        std::copy(time.begin() + kBlockFrames, time.end(), overlap.begin());
        block_fill = 0;
    }

    void Reset() {
        std::fill(overlap.begin(), overlap.end(), kiss_fft_cpx{0.0f, 0.0f});
        block_fill = 0;
        discard = kDelayFrames;
        wet.Clear();
        dry.Clear();
        ended = false;
    }

    kiss_fft_cfg forward;
    kiss_fft_cfg inverse;
    std::array<std::vector<double>, kBands> band_taps;
    std::vector<kiss_fft_cpx> kernel;
    std::vector<kiss_fft_cpx> time;
    std::vector<kiss_fft_cpx> freq;
    std::vector<kiss_fft_cpx> block; // input frames of the block being filled (left, right)
    std::vector<kiss_fft_cpx> overlap;
    int block_fill = 0;
    int discard = kDelayFrames;   // filtered frames still to drop before output lines up
    SampleFifo<float> wet;        // filtered frames, aligned with `dry`
    SampleFifo<std::int16_t> dry; // input frames taken and not given out yet
    bool ended = false;           // the input ran out; what is held drains
};

Equaliser::Equaliser(AudioSource* input) : input_(input), filter_(std::make_unique<Filter>()) {
    for (auto& gain : gains_db_) {
        gain.store(0.0f, std::memory_order_relaxed);
    }
    StartFilter();
}

Equaliser::~Equaliser() = default;

void Equaliser::SetInput(AudioSource* input) {
    input_ = input;
}

void Equaliser::SetBandGain(int band, double gain_db) {
    if (band < 0 || band >= kBands || std::isnan(gain_db)) {
        return;
    }
    gains_db_[band].store(static_cast<float>(std::clamp(gain_db, kMinGainDb, kMaxGainDb)),
                          std::memory_order_relaxed);
    gains_generation_.fetch_add(1, std::memory_order_release);
}

double Equaliser::BandGain(int band) const {
    if (band < 0 || band >= kBands) {
        return 0.0;
    }
    return gains_db_[band].load(std::memory_order_relaxed);
}

void Equaliser::SetGains(const std::array<double, kBands>& gains_db) {
    for (int b = 0; b < kBands; ++b) {
        const double g = std::isnan(gains_db[b]) ? 0.0 : gains_db[b];
        gains_db_[b].store(static_cast<float>(std::clamp(g, kMinGainDb, kMaxGainDb)),
                           std::memory_order_relaxed);
    }
    gains_generation_.fetch_add(1, std::memory_order_release);
}

void Equaliser::SetEnabled(bool enabled) {
    enabled_.store(enabled, std::memory_order_relaxed);
}

bool Equaliser::Enabled() const {
    return enabled_.load(std::memory_order_relaxed);
}

void Equaliser::RequestClear() {
    clear_requested_.store(true, std::memory_order_relaxed);
}

int Equaliser::HeldFrames() const {
    return held_frames_.load(std::memory_order_relaxed);
}

void Equaliser::ResetFilterState() {
    filter_->Reset();
    fading_in_ = false;
    fading_out_ = false;
    fade_pos_ = 0;
}

// Starts the filter on the frames that follow the last ones taken. The remembered history goes
// in first, so the filter starts as if it had been running all along; its output is dropped.
void Equaliser::StartFilter() {
    ResetFilterState();
    Filter& f = *filter_;
    const int history_frames = static_cast<int>(history_.size()) / kChannels;
    for (int n = 0; n < history_frames; ++n) {
        f.block[n] = kiss_fft_cpx{static_cast<float>(history_[2 * n]),
                                  static_cast<float>(history_[2 * n + 1])};
    }
    f.block_fill = history_frames;
    f.discard = kDelayFrames + history_frames;
    active_ = true;
}

void Equaliser::ApplyRequests() {
    if (clear_requested_.exchange(false, std::memory_order_relaxed)) {
        history_.clear();
        backlog_.clear();
        backlog_pos_ = 0;
        active_ = false;
        stream_started_ = false;
        ResetFilterState();
    }
    const bool want = enabled_.load(std::memory_order_relaxed);
    if (want && !active_ && backlog_pos_ >= backlog_.size()) {
        StartFilter();
        fading_in_ = stream_started_;
        fade_pos_ = 0;
    } else if (want && fading_out_) {
        // Switched on again during the fade-out: turn it round from the level it reached.
        fade_pos_ = kSwitchFadeFrames - fade_pos_;
        fading_out_ = false;
        fading_in_ = true;
    } else if (!want && active_ && !fading_out_) {
        if (!stream_started_) {
            // Nothing filtered was heard yet: hand the frames taken over unfiltered at once.
            Filter& f = *filter_;
            backlog_.assign(f.dry.Front(), f.dry.Front() + f.dry.Size());
            backlog_pos_ = 0;
            ResetFilterState();
            active_ = false;
        } else {
            // Turn round a fade-in half done from the level it reached.
            fade_pos_ = fading_in_ ? kSwitchFadeFrames - fade_pos_ : 0;
            fading_in_ = false;
            fading_out_ = true;
        }
    }
}

void Equaliser::RememberHistory(const std::int16_t* frames, int count) {
    const std::size_t keep = static_cast<std::size_t>(kDelayFrames) * kChannels;
    const std::size_t add = static_cast<std::size_t>(count) * kChannels;
    if (add >= keep) {
        history_.assign(frames + add - keep, frames + add);
        return;
    }
    history_.insert(history_.end(), frames, frames + add);
    if (history_.size() > keep) {
        history_.erase(history_.begin(),
                       history_.begin() + static_cast<std::ptrdiff_t>(history_.size() - keep));
    }
}

bool Equaliser::FillWet(int frames) {
    Filter& f = *filter_;
    const std::size_t want = static_cast<std::size_t>(frames) * kChannels;
    while (f.wet.Size() < want && !f.ended) {
        if (gains_generation_.load(std::memory_order_acquire) != applied_generation_) {
            applied_generation_ = gains_generation_.load(std::memory_order_acquire);
            std::array<float, kBands> gains{};
            for (int b = 0; b < kBands; ++b) {
                gains[b] = gains_db_[b].load(std::memory_order_relaxed);
            }
            f.Design(gains);
        }
        const int need = kBlockFrames - f.block_fill;
        pull_.resize(static_cast<std::size_t>(need) * kChannels);
        const int got = input_ ? std::clamp(input_->Read(pull_.data(), need), 0, need) : 0;
        for (int n = 0; n < got; ++n) {
            f.block[f.block_fill + n] = kiss_fft_cpx{static_cast<float>(pull_[2 * n]),
                                                     static_cast<float>(pull_[2 * n + 1])};
        }
        f.block_fill += got;
        f.dry.Append(pull_.data(), static_cast<std::size_t>(got) * kChannels);
        RememberHistory(pull_.data(), got);
        if (got < need) {
            f.ended = true;
        } else {
            f.Process();
        }
    }
    if (f.ended) {
        // Push zeros through until every frame taken has come out filtered.
        while (f.wet.Size() < f.dry.Size()) {
            std::fill(f.block.begin() + f.block_fill, f.block.end(), kiss_fft_cpx{0.0f, 0.0f});
            f.Process();
        }
        f.wet.Truncate(f.dry.Size());
    }
    return f.ended;
}

int Equaliser::ReadDry(std::int16_t* out, int frames) {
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
        const int got =
            input_ ? std::clamp(input_->Read(rest, frames - done), 0, frames - done) : 0;
        RememberHistory(rest, got);
        done += got;
        if (done < frames) {
            // The input ran out: whatever comes next is a new stream.
            history_.clear();
            stream_started_ = false;
            return done;
        }
    }
    stream_started_ = stream_started_ || done > 0;
    return done;
}

int Equaliser::Read(std::int16_t* out, int frames) {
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

    Filter& f = *filter_;
    const bool ended = FillWet(frames);
    const int n = static_cast<int>(std::min<std::size_t>(f.wet.Size() / kChannels, frames));
    const float* wet = f.wet.Front();
    const std::int16_t* dry = f.dry.Front();
    int switched_off_at = -1;
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < kChannels; ++c) {
            const std::size_t s = static_cast<std::size_t>(i) * kChannels + c;
            float v = wet[s];
            if (fading_in_ || fading_out_) {
                const float w = (fade_pos_ + 0.5f) / kSwitchFadeFrames;
                const float wet_weight = fading_in_ ? w : 1.0f - w;
                v = dry[s] + (wet[s] - dry[s]) * wet_weight;
            }
            if (switched_off_at >= 0) {
                v = dry[s];
            }
            out[s] = ToSample(v);
        }
        if ((fading_in_ || fading_out_) && ++fade_pos_ >= kSwitchFadeFrames) {
            if (fading_out_ && switched_off_at < 0) {
                switched_off_at = i + 1;
            }
            fading_in_ = false;
            fading_out_ = false;
        }
    }
    f.wet.Drop(static_cast<std::size_t>(n) * kChannels);
    f.dry.Drop(static_cast<std::size_t>(n) * kChannels);
    stream_started_ = stream_started_ || n > 0;

    int done = n;
    if (switched_off_at >= 0) {
        // The fade to the unfiltered signal is complete: the frames taken but not given out are
        // owed unfiltered, then the input passes straight through.
        backlog_.assign(f.dry.Front(), f.dry.Front() + f.dry.Size());
        backlog_pos_ = 0;
        const bool input_ended = ended;
        ResetFilterState();
        active_ = false;
        if (input_ended && backlog_.empty()) {
            history_.clear();
            stream_started_ = false;
        } else if (done < frames) {
            done += ReadDry(out + static_cast<std::size_t>(done) * kChannels, frames - done);
        }
    } else if (ended && f.wet.Size() == 0) {
        // Drained to the end of the input: the next Read starts a new stream.
        history_.clear();
        stream_started_ = false;
        StartFilter();
    }
    held_frames_.store(active_ ? static_cast<int>(f.dry.Size() / kChannels)
                               : static_cast<int>((backlog_.size() - backlog_pos_) / kChannels),
                       std::memory_order_relaxed);
    return done;
}

} // namespace jk::playback
