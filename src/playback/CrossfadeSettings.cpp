/*
 * Keeps each crossfade value within 0 and its maximum, and keeps the fade-out no longer than the
 * before-end time. Each of those two setters clamps its own value first and then moves the other
 * one, so the rule holds whichever slider moved last.
 */
#include "playback/CrossfadeSettings.h"

#include <algorithm>
#include <cmath>

namespace jk::playback {

CrossfadeSettings::CrossfadeSettings(const core::Settings::CrossFadeKeys& keys) {
    // Through the setters, so stored values that break the rule come in mended.
    SetFadeIn(keys.fade_in);
    // BeforeEnd is set before FadeOut, so a stored fade-out longer than the stored before-end
    // raises it: before_end 2000 with fade_out 3000 comes in as 3000 for both.
    SetBeforeEnd(keys.before_end);
    SetFadeOut(keys.fade_out);
    SetInterTrackDelay(keys.inter_track_delay);
}

void CrossfadeSettings::SetFadeIn(int ms) {
    keys_.fade_in = std::clamp(ms, 0, kMaxFadeIn);
}

void CrossfadeSettings::SetFadeOut(int ms) {
    keys_.fade_out = std::clamp(ms, 0, kMaxBeforeEnd);
    keys_.before_end = std::max(keys_.before_end, keys_.fade_out);
}

void CrossfadeSettings::SetBeforeEnd(int ms) {
    keys_.before_end = std::clamp(ms, 0, kMaxBeforeEnd);
    keys_.fade_out = std::min(keys_.fade_out, keys_.before_end);
}

void CrossfadeSettings::SetInterTrackDelay(int tenths) {
    keys_.inter_track_delay = std::clamp(tenths, 0, kMaxInterTrackDelay);
}

std::string CrossfadeSettings::InterTrackLabel(int tenths, std::string_view label) {
    const std::size_t blank = label.find(' ');
    // Rounds half away from zero: 25 tenths gives 3, 24 gives 2.
    const auto seconds = static_cast<long>(std::lround(tenths / 10.0));
    return std::to_string(seconds) +
           std::string(blank == std::string_view::npos ? std::string_view() : label.substr(blank));
}

} // namespace jk::playback
