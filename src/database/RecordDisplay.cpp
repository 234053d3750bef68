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

constexpr std::string_view kNone = "! None !";

// A name field shown first name first when its transposed flag is set and transposition is on.
std::string ShownTransposed(const Database& db, int index, int field, int flag) {
    std::string value = db.GetDbField(index, field);
    if (db.NameTransposition() && db.DbFieldIsSet(index, flag)) {
        value = core::FirstNameSurname(value);
    }
    return value;
}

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

// The CatMonth the group value of mode 8 stores for a record whose CatMonth is `month`, when it
// differs from `month`: a month that is not six digits is replaced by the month of the key's
// date, or by nothing when the key holds no date.
std::optional<std::string> MonthToStore(const Database& db, int index, const std::string& month) {
    if (IsSixDigits(month) || index < 0 || index >= db.Count()) {
        return std::nullopt;
    }
    const int today = db.Today();
    const int date = KeyDate(db.GetDbField(index, DatabaseKey), today);
    std::string stored = date > 0 ? std::to_string(date / 100) : std::string();
    if (stored == month) {
        return std::nullopt;
    }
    return stored;
}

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
    spaced.reserve(genre.size() + 8);
    for (char c : genre) {
        if (c == ';') {
            spaced += ", ";
        } else {
            spaced.push_back(c);
        }
    }
    return OrElse(core::CleanUpText(spaced), "! No Genre !");
}

std::string GetArtistForDisplay(const Database& db, int index) {
    std::string artist = db.GetDbField(index, AlbumArtist);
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

std::string GetGroupValue(Database& db, int index, int mode) {
    std::string value;
    switch (mode) {
    case 0:
        value = ShownTransposed(db, index, AlbumArtist, AlbumArtistTransposed);
        break;
    case 1:
        value = GetTrackArtist(db, index, true);
        break;
    case 2:
        value = OrElse(GetComposer(db, index), "! No Composer !");
        break;
    case 3:
        value = OrElse(GetConductor(db, index), "! No Conductor !");
        break;
    case 4:
        value = "Albums";
        break;
    case 5:
        value = "Tracks";
        break;
    case 6:
        value = GetYear(db, index);
        break;
    case 7:
        value = GetGenre(db, index);
        break;
    case 8: {
        std::string month = db.GetDbField(index, CatMonth);
        if (std::optional<std::string> stored = MonthToStore(db, index, month)) {
            month = std::move(*stored);
            db.SetDbField(index, month, CatMonth);
        }
        // Records without a month form one group of their own.
        value = IsSixDigits(month) ? month.substr(0, 4) + " - " + month.substr(4, 2) : " - ";
        break;
    }
    default:
        break;
    }
    return OrElse(std::move(value), kNone);
}

// Must list every field GetGroupValue reads in each mode.
bool GroupValueFields(int mode, std::vector<int>& fields) {
    switch (mode) {
    case 0:
        fields = {AlbumArtist, AlbumArtistTransposed};
        return true;
    case 1:
        fields = {TrackArtist, TrackArtistTransposed, AlbumArtist, AlbumArtistTransposed};
        return true;
    case 2:
        fields = {Composer, ComposerTransposed};
        return true;
    case 3:
        fields = {Conductor, ConductorTransposed};
        return true;
    case 4:
    case 5:
        fields.clear();
        return true;
    case 6:
        fields = {Year};
        return true;
    case 7:
        fields = {Genre};
        return true;
    default:
        fields.clear();
        return false;
    }
}

bool GroupValueStoresMonth(const Database& db, int index) {
    return MonthToStore(db, index, db.GetDbField(index, CatMonth)).has_value();
}

} // namespace jk::database
