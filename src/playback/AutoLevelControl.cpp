/*
 * Handles a gauge clipping report by marking the clipping sides and, with EnableAVC, truncating
 * the pre-amp level by 5 %: 16384 becomes 15564. Marks accumulate until ClearMarks, and the
 * hold-off counts from the last handled report.
 */
#include "playback/AutoLevelControl.h"

namespace jk::playback {

bool AutoLevelControl::LAudioLevelGaugePcmOverflow(bool left, bool right, core::Clock::Tick now) {
    if (!left && !right) {
        return false;
    }
    if (handled_once_ && now - handled_at_ < kHoldOff) {
        return false;
    }
    handled_once_ = true;
    handled_at_ = now;
    left_ = left_ || left;
    right_ = right_ || right;
    if (marks_) {
        marks_(left_, right_);
    }
    if (settings_.volume.enable_avc) {
        int& level = settings_.volume.pre_amp_volume;
        level = static_cast<int>(kStepDown * level);
        if (pre_amp_) {
            pre_amp_(level);
        }
    }
    return true;
}

void AutoLevelControl::ClearMarks() {
    left_ = false;
    right_ = false;
    if (marks_) {
        marks_(false, false);
    }
}

} // namespace jk::playback
