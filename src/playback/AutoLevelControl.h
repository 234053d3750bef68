#pragma once

#include "core/Clock.h"
#include "core/Settings.h"

#include <chrono>
#include <functional>

namespace jk::playback {

// The automatic level control: when the level gauges see clipping, the side's overload mark
// turns red and, with "EnableAVC", the pre-amplifier ("PreAmpVolume", the mixer's output volume)
// comes down by 5 %. One clipping is handled per 3 seconds, so a loud passage lowers the level
// in steps rather than all at once. The marks stay until the next track starts (ClearMarks).
//
// User-interface thread only. The settings object is the program's (not owned; it must outlive
// this object); "EnableAVC" is read and "PreAmpVolume" written there.
class AutoLevelControl {
public:
    static constexpr std::chrono::seconds kHoldOff{3};
    static constexpr double kStepDown = 0.95;

    // Shows the overload marks (true = red) of the left and right gauge.
    using MarksCallback = std::function<void(bool left, bool right)>;
    // Applies a new pre-amplifier level to the mixer's output volume.
    using PreAmpCallback = std::function<void(int pre_amp_volume)>;

    explicit AutoLevelControl(core::Settings& settings) : settings_(settings) {}

    void SetMarksCallback(MarksCallback callback) { marks_ = std::move(callback); }
    void SetPreAmpCallback(PreAmpCallback callback) { pre_amp_ = std::move(callback); }

    // The gauges' clipping report at `now` (`LAudioLevelGaugePcmOverflow`): nothing when neither
    // side clipped or a clipping was handled less than kHoldOff ago; otherwise the clipping
    // sides are marked and, with "EnableAVC", "PreAmpVolume" := Trunc(0.95 × its value) and is
    // applied. Returns whether the report was handled.
    bool LAudioLevelGaugePcmOverflow(bool left, bool right, core::Clock::Tick now);
    // A track starts: both marks go back to their inactive look.
    void ClearMarks();

    bool LeftMarked() const { return left_; }
    bool RightMarked() const { return right_; }

private:
    core::Settings& settings_;
    MarksCallback marks_;
    PreAmpCallback pre_amp_;
    bool left_ = false;
    bool right_ = false;
    bool handled_once_ = false;
    core::Clock::Tick handled_at_{};
};

} // namespace jk::playback
