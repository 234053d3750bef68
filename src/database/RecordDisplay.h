#pragma once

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

// The record's value for view mode `mode` (0..8): 0 album artist shown transposed, 1 track
// artist falling back to the album artist, 2 composer or "! No Composer !", 3 conductor or
// "! No Conductor !", 4 "Albums", 5 "Tracks", 6 GetYear, 7 GetGenre, 8 the catalogued month as
// "yyyy - mm". In mode 8 a CatMonth that is not six digits is first replaced by the month of the
// key's date and stored (which starts the save countdown); when the key has no date it is
// cleared and the value is " - ", one group for every such record. An empty value, or a mode
// outside 0..8, gives "! None !".
std::string GetGroupValue(Database& db, int index, int mode);

// The fields GetGroupValue reads in `mode` besides the database's options: records whose
// fields are all equal have the same group value. Returns false, with `fields` empty, in mode
// 8 (the value also depends on today's date and may be stored) and outside 0..8.
bool GroupValueFields(int mode, std::vector<int>& fields);

// True when GetGroupValue(db, index, 8) would store a CatMonth for the record (its CatMonth is
// not six digits and differs from the month of its key's date, or from nothing when the key has
// no date); reads only, so it may run beside other readers.
bool GroupValueStoresMonth(const Database& db, int index);

} // namespace jk::database
