#pragma once

#include "playback/AudioSource.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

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
// Thread safety: Read runs on one thread (the chain's pulling thread). SetPitch, SetEnabled and
// RequestClear may be called from any thread at any time; they store values the next Read picks
// up and never wait. SetInput must not run while Read does.
class PitchShifter : public AudioSource {
public:
    static constexpr int kMinPitch = -30;
    static constexpr int kMaxPitch = 30;
    static constexpr int kSwitchFadeFrames = 1024; // about 23 ms

    // `input` is not owned and may be null (Read then gives nothing).
    explicit PitchShifter(AudioSource* input = nullptr);
    ~PitchShifter() override;
    PitchShifter(const PitchShifter&) = delete;
    PitchShifter& operator=(const PitchShifter&) = delete;

    void SetInput(AudioSource* input);

    // The pitch slider's value; clamped to kMinPitch..kMaxPitch. 0 at start.
    void SetPitch(int pitch);
    int Pitch() const;
    // The pitch ratio for a slider value (clamped as SetPitch does).
    static double Ratio(int pitch);

    // Off = bypassed whatever the pitch. On at start.
    void SetEnabled(bool enabled);
    bool Enabled() const;

    // Drops the audio held inside at the start of the next Read, without a fade (after a seek).
    void RequestClear();

    // Frames taken from the input but not given out yet, as of the end of the last Read.
    int HeldFrames() const;

    int Read(std::int16_t* out, int frames) override;

private:
    struct Shifter;

    void ApplyRequests();
    void StartShifting();
    void StopShifting();
    void FillWet(int frames);
    int ReadDry(std::int16_t* out, int frames);

    AudioSource* input_ = nullptr;

    // Requests from other threads.
    std::atomic<int> pitch_{0};
    std::atomic<bool> enabled_{true};
    std::atomic<bool> clear_requested_{false};
    std::atomic<int> held_frames_{0};

    // Audio-thread state.
    std::unique_ptr<Shifter> shifter_;
    int applied_pitch_ = 0;
    bool active_ = false;     // the shifter is running (shifting, or fading out)
    bool fading_in_ = false;  // unshifted -> shifted crossfade under way
    bool fading_out_ = false; // shifted -> unshifted crossfade under way
    int fade_pos_ = 0;
    bool stream_started_ = false;       // frames of the current stream were given out
    std::vector<std::int16_t> backlog_; // unshifted frames owed after a switch-off
    std::size_t backlog_pos_ = 0;
};

} // namespace jk::playback
