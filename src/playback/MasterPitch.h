#pragma once

#include "playback/PitchShifter.h"

#include <functional>

namespace jk::playback {

// The pitch slider `MasterPitchSldr` (-30 .. +30, 0 = no change) and the chain's pitch control,
// which follows it. A track's PresetPitch sets it at load; the reset button and the end of an A-B
// loop set it to 0.
//
// User-interface thread only. The pitch shifter is not owned and must outlive this object.
class MasterPitch {
public:
    // Shows `position` on the slider (without firing its change event).
    using PositionCallback = std::function<void(int position)>;

    explicit MasterPitch(PitchShifter& pitch) : pitch_(pitch) {}

    void SetPositionCallback(PositionCallback callback) { show_ = std::move(callback); }

    // The user moved the slider: the pitch follows (clamped to the slider's range).
    void MasterPitchSldrChange(int position);
    // The program sets the slider (a track's preset): shown and applied.
    void SetPosition(int position);
    void ResetPitchBtnClick() { SetPosition(0); }
    int Position() const { return position_; }

private:
    PitchShifter& pitch_;
    PositionCallback show_;
    int position_ = 0;
};

} // namespace jk::playback
