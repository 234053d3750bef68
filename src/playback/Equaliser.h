#pragma once

#include "playback/DryWetStage.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace jk::playback {

// The ten-band master equaliser (`Equalizer` in the chain): a stage that pulls from its input and
// gives the same frames back with a gain per band.
//
// How it filters: the ten band gains make one linear-phase FIR filter of kKernelLength taps
// (the ideal piecewise-constant response, Hann-windowed), applied by zero-padded FFT convolution
// with overlap-add: blocks of kBlockFrames frames, FFT length kFftLength, so each block's
// convolution fits the FFT exactly and nothing wraps round. The filter's delay of
// kKernelLength / 2 frames is taken out by reading ahead of the output, so frame n out is frame n
// in, filtered: nothing shifts in time.
//
// Band edges: band n covers kBandEdges[n] to kBandEdges[n + 1] Hz; the last edge is above the
// Nyquist frequency (22050 Hz), so band 9 simply runs to the top. The window makes each edge a
// smooth transition reaching about 200 Hz to either side of it: a tone 200 Hz or more inside a
// band (say 1400 Hz in the 1000-1800 Hz band) gets that band's gain within a few hundredths of a
// dB, and a tone exactly at an edge gets the mean of the two bands' linear gains (two bands at +8
// and 0 dB give about +4.9 dB there). The lowest bands are narrower than that transition, so their
// gains blend with their neighbours'; the 1024-point FFT cannot resolve 100 Hz bands any better.
//
// Switching the equaliser off passes the input through untouched (sample for sample), and so does
// a flat curve (every band at 0 dB), which is the usual setting: the filter then does not run.
// Switching on or off while audio flows, and moving from a flat curve to another or back,
// crossfades over kSwitchFadeFrames between the filtered and the unfiltered signal, which are
// aligned in time, so nothing clicks and no frame is lost or repeated. Other gain changes apply
// from the next block; the overlap of neighbouring blocks smooths the step.
//
// Ending: when the input gives fewer frames than asked (it ran out), the frames still held are
// filtered and given out, then the stage starts afresh: the next Read pulls a new stream.
//
// The switch, the crossfade, the held frames and the ends of streams are DryWetStage's; see there
// for SetInput, SetEnabled, RequestClear, HeldFrames and Read.
//
// Thread safety: Read runs on one thread (the chain's pulling thread). SetBandGain, SetGains,
// SetEnabled and RequestClear may be called from any other thread at any time; they only store
// values that the next Read picks up, so they never wait and Read never waits for them.
// SetInput must not run while Read does.
class Equaliser : public DryWetStage {
public:
    static constexpr int kBands = 10;
    static constexpr std::array<int, kBands + 1> kBandEdges{0,    100,  200,  360,   600,  1000,
                                                            1800, 3300, 6000, 11000, 22100};
    static constexpr int kFftLength = 1024;
    static constexpr int kKernelLength = kFftLength / 2 + 1; // 513 taps
    static constexpr int kBlockFrames = kFftLength / 2;      // 512 new frames per FFT
    static constexpr int kSwitchFadeFrames = 512;            // about 12 ms
    // Band gains are clamped to this range in dB: the sliders give -8..+8 and a track's offsets
    // add to that, so the range is wider than a slider's.
    static constexpr double kMinGainDb = -24.0;
    static constexpr double kMaxGainDb = 24.0;

    // `input` is not owned and may be null (Read then gives nothing).
    explicit Equaliser(AudioSource* input = nullptr);
    ~Equaliser() override;
    Equaliser(const Equaliser&) = delete;
    Equaliser& operator=(const Equaliser&) = delete;

    // Gain of band 0..9 in dB (0 = unchanged), clamped to kMinGainDb..kMaxGainDb. A band number
    // out of range is ignored (BandGain then answers 0).
    void SetBandGain(int band, double gain_db);
    double BandGain(int band) const;
    // All ten gains at once, so the filter never sees half of a new curve.
    void SetGains(const std::array<double, kBands>& gains_db);

private:
    struct Filter;

    // Filtering is wanted only with a band away from 0 dB: a flat curve passes the input as it
    // is and costs nothing.
    bool WetWanted() override;
    void StartWet(const std::int16_t* history, int history_frames) override;
    void DropWet() override;
    int RenderWet(std::int16_t* out, int frames) override;
    // Filters until `frames` filtered frames are ready or the input has ended and every frame
    // taken has come out filtered.
    void FillWet(int frames);

    // Requests from other threads.
    std::array<std::atomic<float>, kBands> gains_db_{};
    std::atomic<std::uint32_t> gains_generation_{1};

    // Audio-thread state.
    std::unique_ptr<Filter> filter_;
    std::uint32_t applied_generation_ = 0;
    std::vector<std::int16_t> pull_; // scratch for input pulls
};

} // namespace jk::playback
