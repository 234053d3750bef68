#pragma once

#include "core/Settings.h"

#include <string>
#include <string_view>

namespace jk::playback {

// The crossfade sliders of the settings dialog and the one rule that ties two of them: the
// fade-out never lasts longer than the time before the track's end at which the crossfade
// starts. Moving BeforeEnd lowers FadeOut to at most its value; moving FadeOut raises BeforeEnd
// to at least its value.
//
// Values are in ms (the inter-track delay in tenths of a second). Each is clamped to 0 .. its
// maximum; the fade-out is held to BeforeEnd's range rather than its own slider's, so that the
// rule alone decides how the two move (the dialog's slider limits its own range).
class CrossfadeSettings {
public:
    static constexpr int kMaxFadeIn = 5000;
    static constexpr int kMaxFadeOut = 5000; // the fade-out slider's range
    static constexpr int kMaxBeforeEnd = 15000;
    static constexpr int kMaxInterTrackDelay = 600;
    static constexpr int kInterTrackDelayStep = 10;

    CrossfadeSettings() = default;
    explicit CrossfadeSettings(const core::Settings::CrossFadeKeys& keys);

    void SetFadeIn(int ms);
    // Raises BeforeEnd to at least the new fade-out.
    void SetFadeOut(int ms);
    // Lowers FadeOut to at most the new before-end time.
    void SetBeforeEnd(int ms);
    void SetInterTrackDelay(int tenths);

    int FadeIn() const { return keys_.fade_in; }
    int FadeOut() const { return keys_.fade_out; }
    int BeforeEnd() const { return keys_.before_end; }
    int InterTrackDelay() const { return keys_.inter_track_delay; }
    const core::Settings::CrossFadeKeys& Keys() const { return keys_; }

    // The inter-track label: the delay in seconds (tenths / 10, rounded) followed by the label's
    // own text from its first blank on (" secs between tracks if inter-track delay enabled.");
    // a label without a blank is replaced whole by the number.
    static std::string InterTrackLabel(int tenths, std::string_view label);

private:
    core::Settings::CrossFadeKeys keys_;
};

} // namespace jk::playback
