/*
 * Turns database records and player settings into the text and small values the player panel
 * shows: trimmed playing time, WAV render file names, idle and end-action messages, the four time
 * digits and the titles of the three marquees and the window. Every function is free and keeps no
 * state, so each may be called in any order. The record-based functions read fields by index from
 * the database passed in.
 */
#include "playback/PlayerText.h"

#include "core/TextUtils.h"
#include "core/Utf8.h"
#include "database/Database.h"
#include "database/RecordDisplay.h"

#include <cstdio>

namespace jk::playback {

// Example: PlayingTime 200000, FadeOutStart 190000, FadeOutDuration 3000, StartTime 2000 gives
// 190000 + 3000 - 2000 = 191000, which differs from PlayingTime, so -191000 comes back.
std::int64_t GetTrimmedTime(const database::Database& db, int index) {
    const std::int64_t playing = db.GetDbFieldInt(index, database::PlayingTime);
    const std::string fade_out_text = db.GetDbField(index, database::FadeOutStart);
    std::int64_t end = db.GetDbFieldInt(index, database::FadeOutStart);
    // An empty field is a track never trimmed, like -1.
    if (fade_out_text.empty() || end == -1) {
        end = playing;
    }
    // The fade-out only counts when the end was moved. An untrimmed track with StartTime 0 yields
    // exactly PlayingTime and so stays positive.
    const std::int64_t fade_out =
        end != playing ? db.GetDbFieldInt(index, database::FadeOutDuration) : 0;
    const std::int64_t time = end + fade_out - db.GetDbFieldInt(index, database::StartTime);
    return time == playing ? time : -time;
}

std::string WaveTargetName(std::string_view title, std::string_view folder, bool prefix,
                           int sequence) {
    std::string name;
    // Each forbidden character becomes one "-", so the name keeps its length. For example, "A/B?"
    // becomes "A-B-".
    for (const char c : title) {
        const bool bad = c == '"' || c == '%' || c == '*' || c == '/' || c == ':' || c == '<' ||
                         c == '>' || c == '?' || c == '\\' || c == '|';
        name += bad ? '-' : c;
    }
    if (prefix) {
        char number[16];
        std::snprintf(number, sizeof number, "%02d ", sequence + 1);
        name = number + name;
    }
    // Trimming comes after the prefix. With an empty title and sequence 4, "05 " becomes "05.wav".
    name = core::Trim(name) + ".wav";
    std::string path(folder);
    // A folder already ending in "/" gets no second one. An empty folder leaves the bare file
    // name.
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path + name;
}

std::string StopReasonMessage(StopReason reason, int delay_countdown) {
    switch (reason) {
    case StopReason::Delayed:
        // Integer division truncates towards zero, as the countdown's last tick needs.
        return "Delayed for " + std::to_string((delay_countdown - 1) / 10 + 1) + " secs";
    case StopReason::Stopped:
        return "Player Stopped";
    case StopReason::PlayTimer:
        return {};
    case StopReason::EndOfPlaylist:
        return "End of Playlist";
    case StopReason::PlaylistEmpty:
        return "Playlist Empty";
    case StopReason::AutoStopped:
        return "Auto Stopped";
    }
    return {};
}

std::array<int, 4> TimeDigits(std::int64_t ms) {
    if (ms < 0) {
        ms = 0;
    }
    // Example: 754000 ms gives 1, 2, 3, 4, shown as 12:34. Tens of minutes wrap at 100 minutes,
    // and a negative time shows 00:00.
    return {static_cast<int>(ms / 600000 % 10), static_cast<int>(ms / 60000 % 10),
            static_cast<int>(ms / 10000 % 6), static_cast<int>(ms / 1000 % 10)};
}

TrackEndAction NextTrackEndAction(TrackEndAction action) {
    // The button cycles PlayOn, Delay, AutoStop, Crossfade and back, which is not the
    // enumeration's numeric order.
    switch (action) {
    case TrackEndAction::PlayOn:
        return TrackEndAction::Delay;
    case TrackEndAction::Delay:
        return TrackEndAction::AutoStop;
    case TrackEndAction::AutoStop:
        return TrackEndAction::Crossfade;
    case TrackEndAction::Crossfade:
        return TrackEndAction::PlayOn;
    }
    return TrackEndAction::PlayOn;
}

std::string TrackEndActionMessage(TrackEndAction new_action, int delay) {
    switch (new_action) {
    case TrackEndAction::Delay:
        // Adding 5 rounds tenths to the nearest second. Both 75 and 80 give "8 secs delay
        // enabled".
        return std::to_string((delay + 5) / 10) + " secs delay enabled";
    case TrackEndAction::AutoStop:
        return "Autostop enabled";
    case TrackEndAction::Crossfade:
        return "Crossfade enabled";
    case TrackEndAction::PlayOn:
        return "Crossfade disabled";
    }
    return {};
}

int XFadeLook(TrackEndAction action, bool xfade_this_track) {
    switch (action) {
    case TrackEndAction::PlayOn:
        return 0;
    case TrackEndAction::Crossfade:
        // Look 1 is never produced. These values match those PlayerDisplay::SetXFadeLook
        // documents.
        return xfade_this_track ? 2 : 3;
    case TrackEndAction::Delay:
        return 4;
    case TrackEndAction::AutoStop:
        return 5;
    }
    return 0;
}

PlayerTitles MakePlayerTitles(const database::Database& db, int index) {
    PlayerTitles titles;
    const std::string artist = database::GetArtistForDisplay(db, index);
    titles.artist = artist;
    const std::string conductor = core::FirstNameSurname(db.GetDbField(index, database::Conductor));
    // The comparison ignores case, so the conductor is added only when its name is not already
    // part of the display artist.
    if (!conductor.empty() &&
        core::ToLowerUtf8(artist).find(core::ToLowerUtf8(conductor)) == std::string::npos) {
        titles.artist += " - " + conductor;
    }
    titles.album = db.GetDbField(index, database::AlbumTitle);
    const std::string title = db.GetDbField(index, database::TrackTitle);
    titles.track =
        db.IsSubTrack(index) ? db.GetDbField(index, database::SubTrack) + " " + title : title;
    // The window caption uses the plain title, without the sub-track number, and the artist
    // without the conductor.
    titles.window = title + " (" + artist + ")";
    return titles;
}

} // namespace jk::playback
