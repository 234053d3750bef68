#pragma once

namespace jk::database {

// How the library groups its records: the view mode the database is sorted by. The numbers are
// stored in the database header and the settings, so they never change.
enum class ViewMode : int {
    AlbumArtist = 0,
    TrackArtist = 1,
    Composer = 2,
    Conductor = 3,
    Albums = 4,
    Tracks = 5,
    YearRecorded = 6,
    Genre = 7,
    MonthCataloged = 8,
};

inline constexpr int kViewModeCount = 9;

// Every mode in the order of their numbers.
inline constexpr ViewMode kViewModes[kViewModeCount] = {
    ViewMode::AlbumArtist,  ViewMode::TrackArtist, ViewMode::Composer,
    ViewMode::Conductor,    ViewMode::Albums,      ViewMode::Tracks,
    ViewMode::YearRecorded, ViewMode::Genre,       ViewMode::MonthCataloged};

// True for a number stored in a file that names a view mode.
constexpr bool IsViewMode(int number) {
    return number >= 0 && number < kViewModeCount;
}

constexpr int ToInt(ViewMode mode) {
    return static_cast<int>(mode);
}

// The mode a stored number names; AlbumArtist for a number that names none.
constexpr ViewMode ViewModeFromInt(int number) {
    return IsViewMode(number) ? static_cast<ViewMode>(number) : ViewMode::AlbumArtist;
}

} // namespace jk::database
