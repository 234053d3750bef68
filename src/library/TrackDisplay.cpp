/*
 * Builds per-record display texts for the library and playlist panes from database fields: trimmed
 * playing time, its h:mm:ss text, bit rate, the title with its track number, a tree track row's
 * column texts and the album artist. TrackRowText sends each column to one of the other helpers or
 * to a plain field read; its time column passes GetTrimmedTime's absolute value through TimeText.
 * The functions only read the database and keep no state of their own.
 */
#include "library/TrackDisplay.h"

#include "core/TextUtils.h"
#include "database/Database.h"
#include "database/RecordDisplay.h"

#include <cstdlib>

namespace jk::library {

using database::Database;

std::int64_t GetTrimmedTime(const Database& db, int index) {
    const std::int64_t playing = db.GetDbFieldInt(index, database::PlayingTime);
    std::int64_t fade_start = playing;
    const std::string_view stored_text = db.GetDbFieldRaw(index, database::FadeOutStart);
    // A FadeOutStart of only blanks and tabs, or of -1, counts as unset and leaves PlayingTime as
    // the end point.
    if (stored_text.find_first_not_of(" \t") != std::string_view::npos) {
        const std::int64_t stored = db.GetDbFieldInt(index, database::FadeOutStart);
        if (stored != -1) {
            fade_start = stored;
        }
    }
    std::int64_t t = fade_start - db.GetDbFieldInt(index, database::StartTime);
    // The fade duration is added only when a stored fade-out start replaced PlayingTime.
    if (fade_start != playing) {
        t += db.GetDbFieldInt(index, database::FadeOutDuration);
    }
    // The sign shows only whether the result equals PlayingTime: playing 200000 with start 5000
    // and no fade gives -195000, while start 0 gives 200000.
    return t == playing ? t : -t;
}

std::string TimeText(std::int64_t seconds) {
    if (seconds < 0) {
        seconds = 0;
    }
    const std::int64_t hours = seconds / 3600;
    const int minutes = static_cast<int>(seconds / 60 % 60);
    const int secs = static_cast<int>(seconds % 60);
    std::string text = std::to_string(hours) + ':' + (minutes < 10 ? "0" : "") +
                       std::to_string(minutes) + ':' + (secs < 10 ? "0" : "") +
                       std::to_string(secs);
    std::size_t drop = 0;
    // Strips leading zeros and colons while more than four characters remain: 245 builds
    // "0:04:05", drops three characters and gives "4:05".
    while (text.size() - drop > 4 && (text[drop] == '0' || text[drop] == ':')) {
        ++drop;
    }
    return text.substr(drop);
}

std::string GetBitrateText(const Database& db, int index) {
    return (db.DbFieldIsSet(index, database::VBR) ? "v" : "c") +
           db.GetDbField(index, database::BitRate);
}

std::string LibraryTitleText(const Database& db, int index, bool numbers) {
    const std::string title = db.GetDbField(index, database::TrackTitle);
    const std::string sub = db.GetDbField(index, database::SubTrack);
    if (!numbers) {
        return sub.empty() ? title : "  " + sub + "  " + title;
    }
    std::string number = db.GetDbField(index, database::TrackNumber);
    // A track number "00" counts as missing; a non-numeric number is kept as it is, unpadded.
    if (number.empty() || number == "00") {
        number = "    ";
    } else if (core::IsNumber(number)) {
        number = core::PadLeftZeros(number, 2);
    }
    std::string text = number;
    // The sub-track is added only when its first character is a digit.
    if (!sub.empty() && sub[0] >= '0' && sub[0] <= '9') {
        text += " - " + sub;
    }
    return text + "  " + title;
}

std::string TrackRowText(const Database& db, int index, int column, database::ViewMode mode,
                         bool numbers) {
    switch (column) {
    case 0:
        return LibraryTitleText(db, index, numbers);
    case 2:
        // Column 2 is empty in the TrackArtist mode; only the Tracks mode passes true to
        // GetTrackArtist.
        return mode == database::ViewMode::TrackArtist
                   ? std::string()
                   : database::GetTrackArtist(db, index, mode == database::ViewMode::Tracks);
    case 3:
        return db.GetDbField(index, database::Genre);
    case 4:
        return db.DbFieldIsSet(index, database::Favorite) ? "*" : "";
    case 5:
        return db.GetDbField(index, database::PlayCount);
    case 6: {
        std::string year = db.GetDbField(index, database::Year);
        return year == "0" ? std::string() : year;
    }
    case 7:
        // The absolute trimmed time is turned from ms into whole seconds before formatting.
        return TimeText(std::llabs(GetTrimmedTime(db, index)) / 1000);
    case 8:
        return db.GetDbField(index, database::Comment);
    case 9:
        return db.DbFieldIsSet(index, database::DisableXFade) ? "" : "x";
    case 10:
        return GetBitrateText(db, index);
    case 11: {
        std::string composer = database::GetComposer(db, index);
        if (mode == database::ViewMode::Tracks) {
            composer += " <> " + db.GetDbField(index, database::AlbumTitle);
        }
        return composer;
    }
    case 12:
        return database::GetConductor(db, index);
    default:
        return {};
    }
}

std::string ShownAlbumArtist(const Database& db, int index) {
    std::string artist = db.GetDbField(index, database::AlbumArtist);
    if (db.NameTransposition() && db.DbFieldIsSet(index, database::AlbumArtistTransposed)) {
        artist = core::FirstNameSurname(artist);
    }
    return artist;
}

} // namespace jk::library
