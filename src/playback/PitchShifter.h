#pragma once

#include "playback/DryWetStage.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace jk::playback {

// The pitch control of the chain (`PitchControl`): a stage that raises or lowers the pitch of the
// frames it pulls without changing their tempo. A pitch value p from kMinPitch to kMaxPitch
// (the pitch slider's position) plays at a pitch ratio of 1 + p / 100, so +10 turns 1000 Hz into
// 1100 Hz; the number of frames out always equals the number in, so the playing time and the
// position reckoning stay as they are.
//
// At p = 0, and while switched off, the stage passes frames through untouched (sample for
// sample). Shifting runs through a time-stretching library that holds some tens of milliseconds of
// audio; Read pulls as much input as that needs, so it gives full blocks while the input lasts,
// and when the input runs out (gives fewer frames than asked) the held audio is pushed out to the
// end before Read gives fewer frames. The next Read after that starts a new stream.
//
// Switching on or off (or moving between 0 and another value) while audio flows crossfades over
// kSwitchFadeFrames between the shifted and the unshifted signal; the frames already taken by the
// shifter are given out unshifted after a switch-off, so no frame is lost or repeated and the
// position stays in step. Changing p between non-zero values retunes the running shifter smoothly.
//
// The switch, the crossfade, the held frames and the ends of streams are DryWetStage's; see there
// for SetInput, SetEnabled, RequestClear, HeldFrames and Read.
//
// Thread safety: Read runs on one thread (the chain's pulling thread). SetPitch, SetEnabled and
// RequestClear may be called from any thread at any time; they store values the next Read picks
// up and never wait. SetInput must not run while Read does.
class PitchShifter : public DryWetStage {
public:
    static constexpr int kMinPitch = -30;
    static constexpr int kMaxPitch = 30;
    static constexpr int kSwitchFadeFrames = 1024; // about 23 ms

    // `input` is not owned and may be null (Read then gives nothing).
    explicit PitchShifter(AudioSource* input = nullptr);
    ~PitchShifter() override;
    PitchShifter(const PitchShifter&) = delete;
    PitchShifter& operator=(const PitchShifter&) = delete;

    // The pitch slider's value; clamped to kMinPitch..kMaxPitch. 0 at start.
    void SetPitch(int pitch);
    int Pitch() const;
    // The pitch ratio for a slider value (clamped as SetPitch does).
    static double Ratio(int pitch);

private:
    struct Shifter;

    // Shifting is wanted away from pitch 0 (and while switched on, which the base checks).
    bool WetWanted() override;
    void UpdateWet() override;
    void StartWet(const std::int16_t* history, int history_frames) override;
    void DropWet() override;
    int RenderWet(std::int16_t* out, int frames) override;
    // Feeds the shifter until it holds `frames` frames or the input has ended.
    void FillWet(int frames);

    // Requests from other threads.
    std::atomic<int> pitch_{0};

    // Audio-thread state.
    std::unique_ptr<Shifter> shifter_;
    int applied_pitch_ = 0;
};

} // namespace jk::playback
