#pragma once

#include "playback/AudioSource.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace jk::playback {

// The meter connector of the chain (`Connector`): passes the frames it pulls through unchanged
// and keeps what the displays need: the left and right levels for the two level gauges, the peak
// markers of the meters, clipping, a spectrum for the spectrum display, and the 576-sample
// spectrum and waveform arrays a visualisation plug-in is fed.
//
// The audio thread does as little as it can: per frame it takes the largest level, counts
// full-scale runs and stores the frame in a short history (a sequence-locked ring of atomic
// words). The readers do the rest when they draw: the spectra are computed from the history at
// the reader's own pace, and all display motion (fall-back, peak hold) is reckoned from the clock
// the reader passes in, so the displays fall back to rest when audio stops flowing.
//
// Thread safety: Read and Feed belong to the audio thread (one at a time); the audio thread never
// waits for a reader. ReadLevels and ReadSpectrum belong to one reader thread (the user-interface
// thread), ReadVisData to one (the visualisation host's thread; it may be the same one);
// CopyRecent, SetFrequencyScale and Reset may be called from any thread. SetInput must not run
// while Read does.
class Connector : public AudioSource {
public:
    static constexpr int kHistoryFrames = 2048;     // frames kept for the readers (power of two)
    static constexpr int kSpectrumFftLength = 1024; // frames analysed for the spectrum display
    static constexpr int kVisSamples = 576;         // per channel, as visualisation plug-ins expect
    static constexpr int kVisFftLength = 2 * kVisSamples; // bins 0..575 span 0..22012 Hz
    static constexpr int kFullScale = 32768;
    // A channel clips when this many samples in a row sit at full scale (±32767 or -32768): a
    // single full-scale sample is only a normalised peak, a run is a flattened wave.
    static constexpr int kClipRun = 3;
    // Gauges and meters fall back at this rate; the peak markers hold first.
    static constexpr double kFallDbPerSecond = 24.0;
    static constexpr int kPeakHoldMs = 1000;
    static constexpr double kSpectrumFallDbPerSecond = 60.0;
    // Spectrum band levels run from this floor up to 0 dB (a full-scale sine).
    static constexpr double kSpectrumFloorDb = -80.0;
    static constexpr double kSpectrumLowHz = 40.0;
    // With no new audio for this long the displays fall back to rest; shorter gaps are the
    // ordinary spacing of the audio thread's blocks and are held over.
    static constexpr int kStaleMs = 250;

    struct Levels {
        std::array<int, kChannels> level{}; // gauge, 0..kFullScale: the recent peak, falling back
        std::array<int, kChannels> peak{};  // meter's peak marker: held kPeakHoldMs, then falls
        std::array<bool, kChannels> clipped{}; // a clipping run was seen since the last call
    };

    // The plug-in interface's arrays: spectrum 0..255 over a linear frequency scale (bin i at
    // i * 44100 / kVisFftLength Hz, 255 = a full-scale sine, 60 dB range), waveform as signed
    // 8-bit samples stored in bytes, oldest first.
    struct VisData {
        std::array<std::array<unsigned char, kVisSamples>, kChannels> spectrum{};
        std::array<std::array<unsigned char, kVisSamples>, kChannels> waveform{};
    };

    // `input` is not owned and may be null (Read then gives nothing).
    explicit Connector(AudioSource* input = nullptr);
    ~Connector() override;
    Connector(const Connector&) = delete;
    Connector& operator=(const Connector&) = delete;

    void SetInput(AudioSource* input);

    // Pulls from the input, takes note of the frames and gives them out unchanged.
    int Read(std::int16_t* out, int frames) override;
    // Takes note of frames that reach the device some other way (for a tap after the output's
    // ring, where the heard audio passes).
    void Feed(const std::int16_t* frames, int count);

    // Gauges and meters as of `now_ms` (any steady millisecond clock; calls must not go back in
    // time). The first call after audio reports its peak at once.
    Levels ReadLevels(std::int64_t now_ms);

    // Fills `bands_db` with `count` spectrum bands, spaced evenly on a log scale from
    // kSpectrumLowHz to the top frequency (22050 Hz divided by the frequency scale), each the
    // level in dB (kSpectrumFloorDb..0) of the strongest component in it, rising at once and
    // falling at kSpectrumFallDbPerSecond. Nothing happens for count < 1.
    void ReadSpectrum(std::int64_t now_ms, float* bands_db, int count);

    // 44100 / the playing file's sample rate: a file of lower rate has nothing above its own
    // Nyquist frequency, so the display spreads its range instead. Clamped to 1..8.
    void SetFrequencyScale(double scale);

    // Fills `data` from the latest frames; `volume` (kUnityVolume = unchanged, up to twice that)
    // scales them first, as the visualisation pre-amplifier does. False, with everything zero,
    // before any audio came.
    bool ReadVisData(VisData& data, int volume = kUnityVolume);

    // Copies the latest frames (up to `frames`, at most kHistoryFrames), oldest first, into `out`
    // and returns how many it copied: fewer while less has been heard since the start or Reset.
    int CopyRecent(std::int16_t* out, int frames) const;

    // Forgets the history and any pending peak or clipping (a new start of the device). Must not
    // run while the audio thread is in Read or Feed.
    void Reset();

private:
    struct Analyser;

    AudioSource* input_ = nullptr;

    // Written by the audio thread, read by the readers.
    std::array<std::atomic<std::uint32_t>, kHistoryFrames> history_{}; // L low, R high 16 bits
    std::atomic<std::uint64_t> written_{0};  // frames stored in history_ so far
    std::atomic<std::uint32_t> sequence_{0}; // odd while the audio thread writes history_
    std::array<std::atomic<int>, kChannels> pending_peak_{}; // largest |sample| since last taken
    std::array<std::atomic<bool>, kChannels> clipped_{};
    std::atomic<double> frequency_scale_{1.0};

    // Audio-thread state.
    std::array<int, kChannels> clip_run_{};

    // Reader state (levels and spectrum: one thread; vis data: one thread).
    std::unique_ptr<Analyser> spectrum_;
    std::unique_ptr<Analyser> vis_;
    std::array<double, kChannels> level_{};
    std::array<double, kChannels> peak_{};
    std::array<std::int64_t, kChannels> peak_set_ms_{};
    std::int64_t levels_ms_ = -1;
    std::uint64_t levels_written_ = 0;
    std::int64_t levels_fresh_ms_ = 0;
    std::vector<float> bands_;
    std::int64_t spectrum_ms_ = -1;
    std::uint64_t spectrum_written_ = 0;
    std::int64_t spectrum_fresh_ms_ = 0;
};

} // namespace jk::playback
