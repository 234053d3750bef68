/*
 * Passes audio from an input unchanged while measuring it for the displays. On the audio side,
 * Read pulls from the input, and Feed records each channel's peak, runs of full-scale samples and
 * the latest frames. Those frames go into a ring of atomics guarded by a sequence counter. On the
 * display side, ReadLevels, ReadSpectrum and ReadVisData copy the frames back through CopyRecent
 * and turn them into gauge levels with falling peaks, log-spaced spectrum bands and 8-bit
 * visualisation data. They keep plain state between calls.
 */
#include "playback/Connector.h"

#include <kissfft/kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <thread>

namespace jk::playback {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Masking replaces a modulo, which requires kHistoryFrames to be a power of two.
constexpr std::uint32_t kHistoryMask = Connector::kHistoryFrames - 1;

// Left goes in the low half and right in the high half, so one frame is stored and loaded as a
// single atomic word.
std::uint32_t Pack(std::int16_t left, std::int16_t right) {
    return static_cast<std::uint16_t>(left) |
           (std::uint32_t{static_cast<std::uint16_t>(right)} << 16);
}

std::int16_t Left(std::uint32_t word) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(word & 0xFFFFu));
}

std::int16_t Right(std::uint32_t word) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(word >> 16));
}

// Factor by which a level falls over `ms` milliseconds at `db_per_second`.
double FallFactor(double db_per_second, std::int64_t ms) {
    // Turns a dB fall into an amplitude factor: 20 dB a second over 500 ms gives 10^-0.5, about
    // 0.316.
    return std::pow(10.0, -db_per_second * static_cast<double>(ms) / 1000.0 / 20.0);
}

} // namespace

// A windowed real FFT of one length, with its scratch, for one reader thread.
struct Connector::Analyser {
    explicit Analyser(int fft_length)
        : length(fft_length), config(kiss_fftr_alloc(fft_length, 0, nullptr, nullptr)),
          window(fft_length), time(fft_length), freq(fft_length / 2 + 1),
          frames(static_cast<std::size_t>(fft_length) * kChannels) {
        for (int n = 0; n < length; ++n) {
            // This is the Hann window the reference level below assumes.
            window[n] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * kPi * n / length));
        }
    }
    ~Analyser() { kiss_fftr_free(config); }
    Analyser(const Analyser&) = delete;
    Analyser& operator=(const Analyser&) = delete;

    // Magnitudes in dB relative to a full-scale sine, of `frames` mixed with the given weights
    // for left and right; `magnitudes_db` gets length / 2 + 1 values.
    void Analyse(int count, float left_weight, float right_weight,
                 std::vector<float>& magnitudes_db) {
        // Missing frames (less heard so far) count as silence at the start.
        const int missing = length - count;
        // CopyRecent delivers frames oldest first, so the newest frame lands at the end of the
        // window.
        for (int n = 0; n < length; ++n) {
            float v = 0.0f;
            if (n >= missing) {
                const std::size_t k = static_cast<std::size_t>(n - missing) * kChannels;
                v = frames[k] * left_weight + frames[k + 1] * right_weight;
            }
            time[n] = v * window[n];
        }
        kiss_fftr(config, time.data(), freq.data());
        // A full-scale sine gives |X| = 32768 * length / 4 under the Hann window.
        const double reference = kFullScale * static_cast<double>(length) / 4.0;
        magnitudes_db.resize(freq.size());
        for (std::size_t k = 0; k < freq.size(); ++k) {
            // Magnitudes below 1e-9 of the reference get -180 dB instead of the log of zero.
            const double magnitude = std::hypot(freq[k].r, freq[k].i) / reference;
            magnitudes_db[k] =
                static_cast<float>(magnitude > 1e-9 ? 20.0 * std::log10(magnitude) : -180.0);
        }
    }

    int length;
    kiss_fftr_cfg config;
    std::vector<float> window;
    std::vector<float> time;
    std::vector<kiss_fft_cpx> freq;
    std::vector<std::int16_t> frames;
    std::vector<float> magnitudes;
};

Connector::Connector(AudioSource* input)
    : input_(input), spectrum_(std::make_unique<Analyser>(kSpectrumFftLength)),
      vis_(std::make_unique<Analyser>(kVisFftLength)) {
    for (auto& word : history_) {
        word.store(0, std::memory_order_relaxed);
    }
    for (int c = 0; c < kChannels; ++c) {
        pending_peak_[c].store(0, std::memory_order_relaxed);
        clipped_[c].store(false, std::memory_order_relaxed);
    }
}

Connector::~Connector() = default;

void Connector::SetInput(AudioSource* input) {
    input_ = input;
}

int Connector::Read(std::int16_t* out, int frames) {
    if (input_ == nullptr || out == nullptr || frames <= 0) {
        return 0;
    }
    // The clamp keeps a negative or oversized count from making Feed read outside the block.
    const int got = std::clamp(input_->Read(out, frames), 0, frames);
    Feed(out, got);
    return got;
}

void Connector::Feed(const std::int16_t* frames, int count) {
    if (frames == nullptr || count <= 0) {
        return;
    }
    std::array<int, kChannels> peak{};
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < kChannels; ++c) {
            // The magnitude is computed in int, so -32768 gives 32768 without overflow.
            const int s = frames[2 * i + c];
            const int magnitude = s < 0 ? -s : s;
            peak[c] = std::max(peak[c], magnitude);
            if (magnitude >= kFullScale - 1) {
                // clip_run_ carries across calls, so a run split between blocks still counts. The
                // == test sets the flag once per run.
                if (++clip_run_[c] == kClipRun) {
                    clipped_[c].store(true, std::memory_order_relaxed);
                }
            } else {
                clip_run_[c] = 0;
            }
        }
    }
    for (int c = 0; c < kChannels; ++c) {
        int seen = pending_peak_[c].load(std::memory_order_relaxed);
        // This is a compare-exchange maximum: a failed exchange reloads seen, and the loop ends
        // once the stored peak is at least this block's. A peak not yet taken by ReadLevels is
        // therefore never lowered.
        while (peak[c] > seen &&
               !pending_peak_[c].compare_exchange_weak(seen, peak[c], std::memory_order_relaxed)) {
        }
    }

    // Only the last kHistoryFrames frames can matter to a reader.
    const int skip = std::max(0, count - kHistoryFrames);
    const std::uint64_t written = written_.load(std::memory_order_relaxed);
    const std::uint32_t sequence = sequence_.load(std::memory_order_relaxed);
    // An odd sequence marks a write in progress; readers that see it odd, or see it change, retry.
    // The fence orders the odd value before the history stores.
    sequence_.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (int i = skip; i < count; ++i) {
        const std::uint64_t at = written + static_cast<std::uint64_t>(i);
        history_[static_cast<std::uint32_t>(at) & kHistoryMask].store(
            Pack(frames[2 * i], frames[2 * i + 1]), std::memory_order_relaxed);
    }
    // written_ advances by the full count, so frames keep their ring slots even when skip leaves
    // the oldest ones unwritten.
    written_.store(written + static_cast<std::uint64_t>(count), std::memory_order_relaxed);
    // The even value, stored with release, publishes the frames and written_ to readers that
    // acquire it.
    sequence_.store(sequence + 2, std::memory_order_release);
}

int Connector::CopyRecent(std::int16_t* out, int frames) const {
    if (out == nullptr || frames <= 0) {
        return 0;
    }
    frames = std::min(frames, kHistoryFrames);
    for (;;) {
        const std::uint32_t before = sequence_.load(std::memory_order_acquire);
        if (before & 1u) {
            std::this_thread::yield();
            continue;
        }
        const std::uint64_t written = written_.load(std::memory_order_relaxed);
        // Copies the newest n frames, oldest first; with nothing written it returns 0.
        const int n = static_cast<int>(std::min<std::uint64_t>(written, frames));
        const std::uint64_t start = written - static_cast<std::uint64_t>(n);
        for (int i = 0; i < n; ++i) {
            const std::uint32_t word =
                history_[static_cast<std::uint32_t>(start + i) & kHistoryMask].load(
                    std::memory_order_relaxed);
            out[2 * i] = Left(word);
            out[2 * i + 1] = Right(word);
        }
        // An unchanged sequence after the fence means no write overlapped the copy.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence_.load(std::memory_order_relaxed) == before) {
            return n;
        }
    }
}

// Empties the history with the same sequence protocol as Feed, so readers never see a half-reset
// ring.
void Connector::Reset() {
    const std::uint32_t sequence = sequence_.load(std::memory_order_relaxed);
    sequence_.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    written_.store(0, std::memory_order_relaxed);
    sequence_.store(sequence + 2, std::memory_order_release);
    for (int c = 0; c < kChannels; ++c) {
        pending_peak_[c].store(0, std::memory_order_relaxed);
        clipped_[c].store(false, std::memory_order_relaxed);
        clip_run_[c] = 0;
    }
}

Connector::Levels Connector::ReadLevels(std::int64_t now_ms) {
    // elapsed is 0 on the first call and never negative if the clock steps back.
    const std::int64_t elapsed =
        levels_ms_ < 0 ? 0 : std::max<std::int64_t>(0, now_ms - levels_ms_);
    levels_ms_ = now_ms;
    const std::uint64_t written = written_.load(std::memory_order_relaxed);
    const bool fresh = written != levels_written_;
    levels_written_ = written;
    if (fresh) {
        levels_fresh_ms_ = now_ms;
    }
    // Between two blocks of audio the gauges hold; only a real pause lets them fall.
    const bool falling = !fresh && now_ms - levels_fresh_ms_ >= kStaleMs;
    const double fall = FallFactor(kFallDbPerSecond, elapsed);

    Levels levels;
    for (int c = 0; c < kChannels; ++c) {
        // Each block's peak is taken once, whether or not this reading is fresh.
        const int peak = pending_peak_[c].exchange(0, std::memory_order_relaxed);
        if (fresh) {
            // The level jumps up to a new peak at once but falls only at the fall rate.
            level_[c] = std::max<double>(peak, level_[c] * fall);
        } else if (falling) {
            level_[c] *= fall;
        }
        // Below one sample step the level snaps to 0, so the decay ends in silence.
        if (level_[c] < 1.0) {
            level_[c] = 0.0;
        }
        if (level_[c] >= peak_[c]) {
            peak_[c] = level_[c];
            peak_set_ms_[c] = now_ms;
        } else if (now_ms - peak_set_ms_[c] > kPeakHoldMs) {
            // Fall from the end of the hold, not from the previous call.
            const std::int64_t hold_end = peak_set_ms_[c] + kPeakHoldMs;
            // With a 1000 ms hold set at 0, a previous call at 900 and this one at 1100, elapsed
            // is 200 but the peak falls for only 100 ms.
            const std::int64_t since = std::min(elapsed, now_ms - hold_end);
            peak_[c] = std::max(level_[c], peak_[c] * FallFactor(kFallDbPerSecond, since));
            if (peak_[c] < 1.0) {
                peak_[c] = 0.0;
            }
        }
        levels.level[c] = static_cast<int>(std::lround(std::min<double>(level_[c], kFullScale)));
        levels.peak[c] = static_cast<int>(std::lround(std::min<double>(peak_[c], kFullScale)));
        // Clearing on read reports each clip once.
        levels.clipped[c] = clipped_[c].exchange(false, std::memory_order_relaxed);
    }
    return levels;
}

void Connector::SetFrequencyScale(double scale) {
    // A scale of 2 limits the spectrum to 11025 Hz.
    if (std::isnan(scale)) {
        scale = 1.0;
    }
    frequency_scale_.store(std::clamp(scale, 1.0, 8.0), std::memory_order_relaxed);
}

void Connector::ReadSpectrum(std::int64_t now_ms, float* bands_db, int count) {
    if (bands_db == nullptr || count < 1) {
        return;
    }
    const std::int64_t elapsed =
        spectrum_ms_ < 0 ? 0 : std::max<std::int64_t>(0, now_ms - spectrum_ms_);
    spectrum_ms_ = now_ms;
    const std::uint64_t written = written_.load(std::memory_order_relaxed);
    if (written != spectrum_written_) {
        spectrum_fresh_ms_ = now_ms;
        spectrum_written_ = written;
    }
    // Without new frames for kStaleMs, or before any, the FFT is skipped and every band falls
    // toward the floor.
    const bool stale = now_ms - spectrum_fresh_ms_ >= kStaleMs || written == 0;

    Analyser& a = *spectrum_;
    std::vector<float>& magnitudes = a.magnitudes;
    if (!stale) {
        const int got = CopyRecent(a.frames.data(), a.length);
        a.Analyse(got, 0.5f, 0.5f, magnitudes);
    }

    if (static_cast<int>(bands_.size()) != count) {
        bands_.assign(static_cast<std::size_t>(count), static_cast<float>(kSpectrumFloorDb));
    }
    const double top = kSampleRate / 2.0 / frequency_scale_.load(std::memory_order_relaxed);
    // Band edges are spaced evenly on a log scale: with a 20 Hz low edge, a 20480 Hz top and 10
    // bands the ratio is 2, so band 0 covers 20 to 40 Hz.
    const double ratio = std::pow(top / kSpectrumLowHz, 1.0 / count);
    const double bin_hz = static_cast<double>(kSampleRate) / a.length;
    const int last_bin = a.length / 2;
    const float fall = static_cast<float>(kSpectrumFallDbPerSecond * elapsed / 1000.0);
    for (int b = 0; b < count; ++b) {
        float raw = static_cast<float>(kSpectrumFloorDb);
        if (!stale) {
            const double low = kSpectrumLowHz * std::pow(ratio, b);
            const double high = low * ratio;
            // A band takes the loudest bin from ceil(low / bin_hz) up to, but not including,
            // ceil(high / bin_hz).
            int first = static_cast<int>(std::ceil(low / bin_hz));
            int end = static_cast<int>(std::ceil(high / bin_hz));
            if (end <= first) {
                // Narrower than a bin: the bin nearest the band's middle.
                first = static_cast<int>(std::lround(std::sqrt(low * high) / bin_hz));
                end = first + 1;
            }
            first = std::clamp(first, 0, last_bin);
            // These clamps keep at least one bin within 0 .. length / 2.
            end = std::clamp(end, first + 1, last_bin + 1);
            for (int k = first; k < end; ++k) {
                raw = std::max(raw, magnitudes[static_cast<std::size_t>(k)]);
            }
        }
        raw = std::clamp(raw, static_cast<float>(kSpectrumFloorDb), 0.0f);
        // A band rises at once but falls by at most the fall rate times the elapsed time.
        bands_[b] = std::max(raw, bands_[b] - fall);
        bands_db[b] = bands_[b];
    }
}

bool Connector::ReadVisData(VisData& data, int volume) {
    Analyser& a = *vis_;
    const int got = CopyRecent(a.frames.data(), a.length);
    data = VisData{};
    if (got == 0) {
        return false;
    }
    // The display follows the volume: 8192 gives 0.5, with the gain clamped to 0 .. 2.
    const double gain = std::clamp(volume, 0, 2 * kUnityVolume) / static_cast<double>(kUnityVolume);
    // Waveform: the latest kVisSamples frames, 8 bits signed.
    const int missing = a.length - got;
    for (int i = 0; i < kVisSamples; ++i) {
        // Copied frames run from 0 to got - 1, so n equals got - kVisSamples + i; negative n is
        // silence.
        const int n = a.length - kVisSamples + i - missing;
        for (int c = 0; c < kChannels; ++c) {
            const double v =
                n < 0 ? 0.0 : a.frames[static_cast<std::size_t>(n) * kChannels + c] * gain;
            // Dividing by 256 keeps 8 bits: 32767 rounds to 128 and is clipped to 127, stored as a
            // two's-complement byte.
            const long byte = std::clamp(std::lround(v / 256.0), -128L, 127L);
            data.waveform[c][i] = static_cast<unsigned char>(static_cast<std::int8_t>(byte));
        }
    }
    // Spectrum: per channel, 60 dB onto 0..255.
    const double gain_db = gain > 0 ? 20.0 * std::log10(gain) : -180.0;
    for (int c = 0; c < kChannels; ++c) {
        // Each channel is analysed alone by giving the other a weight of 0.
        a.Analyse(got, c == 0 ? 1.0f : 0.0f, c == 1 ? 1.0f : 0.0f, a.magnitudes);
        for (int i = 0; i < kVisSamples; ++i) {
            const double db = a.magnitudes[static_cast<std::size_t>(i)] + gain_db;
            // Maps -60 .. 0 dB onto 0 .. 255, so -30 dB gives lround(127.5) = 128. Only the first
            // kVisSamples bins are read, so kVisSamples must not exceed kVisFftLength / 2 + 1.
            const long value = std::lround(255.0 * (db + 60.0) / 60.0);
            data.spectrum[c][i] = static_cast<unsigned char>(std::clamp(value, 0L, 255L));
        }
    }
    return true;
}

} // namespace jk::playback
