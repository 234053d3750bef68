#include "playback/Equaliser.h"

#include <kissfft/kiss_fft.h>

#include <algorithm>
#include <cmath>

namespace jk::playback {
namespace {

constexpr int kDelayFrames = Equaliser::kKernelLength / 2; // 256: the filter's group delay
constexpr double kPi = 3.14159265358979323846;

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
    int discard = kDelayFrames; // filtered frames still to drop before output lines up
    SampleFifo<float> wet;      // filtered frames, aligned with the held dry frames
};

// The filtered and the unfiltered signal are aligned in time and alike in phase, so a linear
// crossfade keeps the level; the filter starts on the input it would have seen.
Equaliser::Equaliser(AudioSource* input)
    : DryWetStage(input, kSwitchFadeFrames, FadeShape::Linear, kDelayFrames),
      filter_(std::make_unique<Filter>()) {
    for (auto& gain : gains_db_) {
        gain.store(0.0f, std::memory_order_relaxed);
    }
}

Equaliser::~Equaliser() = default;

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

bool Equaliser::WetWanted() {
    return std::any_of(gains_db_.begin(), gains_db_.end(), [](const std::atomic<float>& gain) {
        return gain.load(std::memory_order_relaxed) != 0.0f;
    });
}

// Starts the filter on the frames that follow the last ones taken. The remembered history goes
// in first, so the filter starts as if it had been running all along; its output is dropped.
void Equaliser::StartWet(const std::int16_t* history, int history_frames) {
    Filter& f = *filter_;
    for (int n = 0; n < history_frames; ++n) {
        f.block[n] = kiss_fft_cpx{static_cast<float>(history[2 * n]),
                                  static_cast<float>(history[2 * n + 1])};
    }
    f.block_fill = history_frames;
    f.discard = kDelayFrames + history_frames;
}

void Equaliser::DropWet() {
    filter_->Reset();
}

void Equaliser::FillWet(int frames) {
    Filter& f = *filter_;
    const std::size_t want = static_cast<std::size_t>(frames) * kChannels;
    while (f.wet.Size() < want && !InputEnded()) {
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
        const int got = TakeInput(pull_.data(), need);
        for (int n = 0; n < got; ++n) {
            f.block[f.block_fill + n] = kiss_fft_cpx{static_cast<float>(pull_[2 * n]),
                                                     static_cast<float>(pull_[2 * n + 1])};
        }
        f.block_fill += got;
        if (got == need) {
            f.Process();
        }
    }
    if (InputEnded()) {
        // Push zeros through until every frame taken has come out filtered.
        const std::size_t held = static_cast<std::size_t>(DryFrames()) * kChannels;
        while (f.wet.Size() < held) {
            std::fill(f.block.begin() + f.block_fill, f.block.end(), kiss_fft_cpx{0.0f, 0.0f});
            f.Process();
        }
        f.wet.Truncate(held);
    }
}

int Equaliser::RenderWet(std::int16_t* out, int frames) {
    Filter& f = *filter_;
    FillWet(frames);
    const int n = static_cast<int>(std::min<std::size_t>(f.wet.Size() / kChannels, frames));
    MixWet(out, n, f.wet.Front(), 1.0f);
    f.wet.Drop(static_cast<std::size_t>(n) * kChannels);
    return n;
}

} // namespace jk::playback
