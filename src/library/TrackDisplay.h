#pragma once

#include "database/ViewMode.h"

#include <cstdint>
#include <string>

// Display texts of one record shared by the library panes (and the playlist): playing time,
// time text, bit rate and the title with its track number. All take a database index; an index
// outside the list gives the value of an empty record.

namespace jk::database {
class Database;
}

namespace jk::library {

// GetTrimmedTime: the time the track plays, in ms: the fade-out start (PlayingTime when it is -1
// or empty), plus FadeOutDuration when the fade-out start differs from PlayingTime, less
// StartTime. Positive when that equals PlayingTime, negative for a trimmed track (displays use
// the absolute value).
std::int64_t GetTrimmedTime(const database::Database& db, int index);

// Seconds as hours:minutes:seconds with two-digit minutes and seconds, leading zeros and colons
// removed while the text is longer than 4 characters: 245 gives "4:05", 5 gives "0:05", 3725
// gives "1:02:05". Negative values count as 0.
std::string TimeText(std::int64_t seconds);

// GetBitrateText: "v" when VBR is set, else "c", followed by BitRate.
std::string GetBitrateText(const database::Database& db, int index);

// The title text of a track row. With `numbers`: the track number (zero-padded to two digits
// when numeric; four blanks when empty or "00"), then " - " and the sub-track when it starts
// with a digit, then two blanks and TrackTitle. Without: two blanks, SubTrack, two blanks and
// TrackTitle for a sub-track, else TrackTitle.
std::string LibraryTitleText(const database::Database& db, int index, bool numbers);

// The text of a track row of the library tree in column `column` (0..13) for view mode `mode`:
// 0 title text (LibraryTitleText with `numbers`), 2 artist (nothing in the TrackArtist mode; in
// the Tracks mode TrackArtist or else AlbumArtist; otherwise TrackArtist; first-name form),
// 3 Genre, 4 "*" for a favourite, 5 PlayCount, 6 Year (blank when 0), 7 playing time, 8 Comment,
// 9 "x" unless DisableXFade, 10 bit-rate text, 11 Composer (first-name form; in the Tracks mode
// followed by " <> " and AlbumTitle), 12 Conductor (first-name form); empty for any other column.
std::string TrackRowText(const database::Database& db, int index, int column,
                         database::ViewMode mode, bool numbers);

// AlbumArtist, first name first when its transposed flag is set and name transposition is on.
std::string ShownAlbumArtist(const database::Database& db, int index);

} // namespace jk::library
