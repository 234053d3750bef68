#pragma once

#include "playback/PlayerHost.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace jk::database {
class Database;
}

namespace jk::playback {

// The player's texts and small computations, free of any state.

// GetTrimmedTime: the record's playing time after its presets, (FadeOutStart, or PlayingTime
// when FadeOutStart is -1) + (FadeOutDuration when that end differs from PlayingTime) -
// StartTime; positive when it equals PlayingTime, negative otherwise (a trimmed track).
std::int64_t GetTrimmedTime(const database::Database& db, int index);

// The WAV file a track renders to: `title` with each of " % * / : < > ? \ | replaced by "-",
// "NN " in front when `prefix` is set (NN = sequence + 1, two digits), trimmed, ".wav"
// appended, `folder` (with a "/" added when it lacks one) in front.
std::string WaveTargetName(std::string_view title, std::string_view folder, bool prefix,
                           int sequence);

// The idle marquee's message for `reason`; `delay_countdown` in ticks for StopReason::Delayed.
// Empty for the play timer (its message goes to the temporary panel).
std::string StopReasonMessage(StopReason reason, int delay_countdown);

// The four digits of the time display: tens of minutes, minutes, tens of seconds, seconds.
std::array<int, 4> TimeDigits(std::int64_t ms);

// The crossfade button's next end action and its message; `delay` in tenths of a second.
TrackEndAction NextTrackEndAction(TrackEndAction action);
std::string TrackEndActionMessage(TrackEndAction new_action, int delay);

// The look of `XFade_LED`: 0 play on, 2 crossfade for this track, 3 crossfade but not for this
// track, 4 delay, 5 autostop.
int XFadeLook(TrackEndAction action, bool xfade_this_track);

// The titles of a record as the marquees show them.
struct PlayerTitles {
    std::string artist; // display artist, " - " and the conductor when not already in it
    std::string album;
    std::string track;  // a sub-track: its number, a blank and its title
    std::string window; // track + " (" + display artist + ")"
};
PlayerTitles MakePlayerTitles(const database::Database& db, int index);

} // namespace jk::playback
