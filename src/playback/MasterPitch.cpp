/*
 * Clamps the slider position to PitchShifter's range, applies it to the shifter, and in
 * SetPosition also passes the clamped value to the display callback.
 */
#include "playback/MasterPitch.h"

#include <algorithm>

namespace jk::playback {

void MasterPitch::MasterPitchSldrChange(int position) {
    position_ = std::clamp(position, PitchShifter::kMinPitch, PitchShifter::kMaxPitch);
    pitch_.SetPitch(position_);
}

void MasterPitch::SetPosition(int position) {
    MasterPitchSldrChange(position);
    if (show_) {
        show_(position_);
    }
}

} // namespace jk::playback
