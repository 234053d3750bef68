/*
 * Turns database fields into the values the library shows and groups by. The name getters read a
 * field and pass it through ShownTransposed, which reorders the name only when both the database's
 * transposition option and the record's own flag are on. GetGroupValue picks one of these values
 * for each view mode and falls back to "! None !". In month mode a CatMonth that is not six digits
 * is derived from the key's date, but nothing is written. CatMonthToStore and
 * StoreMissingCatMonths use the same derivation (MonthToStore), so what they store is what the
 * month view computes.
 */
#include "database/RecordDisplay.h"

#include "core/TextUtils.h"
#include "database/Database.h"
#include "database/FileKey.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace jk::database {

namespace {

// The group value for any mode whose value comes out empty.
constexpr std::string_view kNone = "! None !";

// A name field shown first name first when its transposed flag is set and transposition is on.
std::string ShownTransposed(const Database& db, int index, int field, int flag) {
    std::string value = db.GetDbField(index, field);
    // Both conditions are needed: with the database option off, a set flag leaves the name as
    // stored.
    if (db.NameTransposition() && db.DbFieldIsSet(index, flag)) {
        value = core::FirstNameSurname(value);
    }
    return value;
}

// True only for exactly six ASCII digits, the form the month view splits four plus two; five
// digits, seven digits or any separator fail.
bool IsSixDigits(std::string_view text) {
    if (text.size() != 6) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// The CatMonth the month view takes for a record whose CatMonth is `month`, when it
// differs from `month`: a month that is not six digits is replaced by the month of the key's
// date, or by nothing when the key holds no date.
std::optional<std::string> MonthToStore(const Database& db, int index, const std::string& month) {
    // A month that is already valid, or an index outside the list, gives nothing, so the caller
    // keeps the field as read.
    if (IsSixDigits(month) || index < 0 || index >= db.Count()) {
        return std::nullopt;
    }
    const int today = db.Today();
    // KeyDate takes today's date as input; only a positive result counts as a date.
    const int date = KeyDate(db.GetDbField(index, DatabaseKey), today);
    // Dividing by 100 drops the date's last two digits; a key without a date yields the empty
    // string.
    std::string stored = date > 0 ? std::to_string(date / 100) : std::string();
    // Equal to what is stored (for example both empty for a key with no date) means there is
    // nothing to store.
    if (stored == month) {
        return std::nullopt;
    }
    return stored;
}

// Takes the value by value so callers can move their string in and get it back without a copy.
std::string OrElse(std::string value, std::string_view fallback) {
    if (value.empty()) {
        value = fallback;
    }
    return value; // moved, not copied (a sort asks for every record's group value)
}

} // namespace

std::string GetTrackArtist(const Database& db, int index, bool fall_back) {
    std::string artist = ShownTransposed(db, index, TrackArtist, TrackArtistTransposed);
    if (artist.empty() && fall_back) {
        artist = ShownTransposed(db, index, AlbumArtist, AlbumArtistTransposed);
    }
    return artist;
}

std::string GetComposer(const Database& db, int index) {
    return ShownTransposed(db, index, Composer, ComposerTransposed);
}

std::string GetConductor(const Database& db, int index) {
    return ShownTransposed(db, index, Conductor, ConductorTransposed);
}

std::string GetYear(const Database& db, int index) {
    return OrElse(db.GetDbField(index, Year), "! No Year !");
}

std::string GetGenre(const Database& db, int index) {
    const std::string genre = db.GetDbField(index, Genre);
    if (genre.empty()) {
        return "! No Genre !";
    }
    std::string spaced;
    // Each ';' adds one character, so up to eight separators fit without reallocating.
    spaced.reserve(genre.size() + 8);
    for (char c : genre) {
        if (c == ';') {
            spaced += ", ";
        } else {
            spaced.push_back(c);
        }
    }
    // The second fallback covers a genre that CleanUpText leaves empty, such as one made only of
    // separators.
    return OrElse(core::CleanUpText(spaced), "! No Genre !");
}

std::string GetArtistForDisplay(const Database& db, int index) {
    std::string artist = db.GetDbField(index, AlbumArtist);
    // Unlike ShownTransposed, the flags apply here even when the database's transposition option
    // is off.
    if (db.DbFieldIsSet(index, AlbumArtistTransposed)) {
        artist = core::FirstNameSurname(artist);
    }
    std::string track_artist = db.GetDbField(index, TrackArtist);
    if (!track_artist.empty()) {
        if (db.DbFieldIsSet(index, TrackArtistTransposed)) {
            track_artist = core::FirstNameSurname(track_artist);
        }
        artist += " (" + track_artist + ")";
    }
    return artist;
}

std::string GetGroupValue(const Database& db, int index, ViewMode mode) {
    std::string value;
    switch (mode) {
    case ViewMode::AlbumArtist:
        // There is no fallback here: an empty album artist becomes "! None !" at the end.
        value = ShownTransposed(db, index, AlbumArtist, AlbumArtistTransposed);
        break;
    case ViewMode::TrackArtist:
        value = GetTrackArtist(db, index, true);
        break;
    case ViewMode::Composer:
        value = OrElse(GetComposer(db, index), "! No Composer !");
        break;
    case ViewMode::Conductor:
        value = OrElse(GetConductor(db, index), "! No Conductor !");
        break;
    case ViewMode::Albums:
        value = "Albums";
        break;
    case ViewMode::Tracks:
        value = "Tracks";
        break;
    case ViewMode::YearRecorded:
        value = GetYear(db, index);
        break;
    case ViewMode::Genre:
        value = GetGenre(db, index);
        break;
    case ViewMode::MonthCataloged: {
        std::string month = db.GetDbField(index, CatMonth);
        // The derived month is used for this value only; the CatMonth field is left unchanged.
        if (std::optional<std::string> stored = MonthToStore(db, index, month)) {
            month = std::move(*stored);
        }
        // Records without a month form one group of their own.
        value = IsSixDigits(month) ? month.substr(0, 4) + " - " + month.substr(4, 2) : " - ";
        break;
    }
    }
    // Albums and Tracks are never empty; any other empty value becomes kNone.
    return OrElse(std::move(value), kNone);
}

// Must list every field GetGroupValue reads in each mode.
bool GroupValueFields(ViewMode mode, std::vector<int>& fields) {
    switch (mode) {
    case ViewMode::AlbumArtist:
        fields = {AlbumArtist, AlbumArtistTransposed};
        return true;
    case ViewMode::TrackArtist:
        fields = {TrackArtist, TrackArtistTransposed, AlbumArtist, AlbumArtistTransposed};
        return true;
    case ViewMode::Composer:
        fields = {Composer, ComposerTransposed};
        return true;
    case ViewMode::Conductor:
        fields = {Conductor, ConductorTransposed};
        return true;
    case ViewMode::Albums:
    case ViewMode::Tracks:
        fields.clear();
        return true;
    case ViewMode::YearRecorded:
        fields = {Year};
        return true;
    case ViewMode::Genre:
        fields = {Genre};
        return true;
    case ViewMode::MonthCataloged:
        break;
    }
    // On false the list is cleared, so the caller never sees the previous mode's fields.
    fields.clear();
    return false;
}

std::optional<std::string> CatMonthToStore(const Database& db, int index) {
    return MonthToStore(db, index, db.GetDbField(index, CatMonth));
}

int StoreMissingCatMonths(Database& db) {
    int stored = 0;
    for (int i = 0; i < db.Count(); ++i) {
        if (std::optional<std::string> month = CatMonthToStore(db, i)) {
            // A record counts only when SetDbField reports that it wrote the value.
            stored += db.SetDbField(i, *month, CatMonth) ? 1 : 0;
        }
    }
    return stored;
}

} // namespace jk::database
