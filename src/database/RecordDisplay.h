#pragma once

#include "database/ViewMode.h"

#include <optional>
#include <string>
#include <vector>

// The display values of a record: the names as the library shows them and the group value of
// each view mode. All take a database index; an index outside the list gives the value of an
// empty record ("! None !" for a group value). "Shown transposed" means: when the record's
// transposed flag for that name is set and the database's name transposition is on,
// jk::core::FirstNameSurname is applied.

namespace jk::database {

class Database;

// TrackArtist trimmed, shown transposed by flag 12; when empty and `fall_back` is set, the
// AlbumArtist shown transposed by flag 10.
std::string GetTrackArtist(const Database& db, int index, bool fall_back);

// Composer trimmed, shown transposed by flag 11.
std::string GetComposer(const Database& db, int index);

// Conductor trimmed, shown transposed by flag 14.
std::string GetConductor(const Database& db, int index);

// Year, or "! No Year !" when empty.
std::string GetYear(const Database& db, int index);

// Genre with ";" turned into ", " and cleaned up, or "! No Genre !" when empty.
std::string GetGenre(const Database& db, int index);

// AlbumArtist (first name first when flag 10 is set), followed, when the record has a
// TrackArtist, by " (" + the track artist (first name first when flag 12 is set) + ")".
std::string GetArtistForDisplay(const Database& db, int index);

// The record's value for view mode `mode`: AlbumArtist the album artist shown transposed,
// TrackArtist the track artist falling back to the album artist, Composer the composer or
// "! No Composer !", Conductor the conductor or "! No Conductor !", Albums "Albums", Tracks
// "Tracks", YearRecorded GetYear, Genre GetGenre, MonthCataloged the catalogued month as
// "yyyy - mm". A CatMonth that is not six digits counts as the month of the key's date; when the
// key has no date the value is " - ", one group for every such record. Reads only (see
// StoreMissingCatMonths). An empty value gives "! None !".
std::string GetGroupValue(const Database& db, int index, ViewMode mode);

// The fields GetGroupValue reads in `mode` besides the database's options: records whose
// fields are all equal have the same group value. Returns false, with `fields` empty, for
// MonthCataloged (the value also depends on today's date).
bool GroupValueFields(ViewMode mode, std::vector<int>& fields);

// The CatMonth the month view takes for a record whose CatMonth is not six digits (that of its
// key's date, or nothing when the key holds no date), when it differs from the stored one;
// nothing otherwise. Reads only.
std::optional<std::string> CatMonthToStore(const Database& db, int index);

// Stores CatMonthToStore in every record that has one, through SetDbField (which starts the
// save countdown). A month sort does the same for the records it reads, before it sorts, so that
// everything that shows a group value only reads. Returns how many records changed.
int StoreMissingCatMonths(Database& db);

} // namespace jk::database
