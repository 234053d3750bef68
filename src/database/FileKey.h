#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// Database keys made from music files, the dates they carry, and the "UsedKeys.txt" list of every
// key that has ever been saved.

namespace jk::core {
class Clock;
}

namespace jk::database {

// A local date and time as a DOS date-time number: bits 25-31 year - 1980, 21-24 month,
// 16-20 day, 11-15 hour, 5-10 minute, 0-4 seconds / 2. Times before 1980 give 1980-01-01 00:00,
// times after 2107 the last second of 2107.
std::uint32_t ToDosDateTime(const std::tm& local_time);
// The same for a point in time, converted to local time; 0 when it cannot be converted.
std::uint32_t DosDateTimeOf(std::time_t time);

// True when `value` holds a real date and time (month 1..12, a day of that month, hour < 24,
// minute < 60, seconds / 2 < 30).
bool IsValidDosDateTime(std::uint64_t value);

// The date of a DOS date-time as yyyymmdd (19800101 ..).
int DosDate(std::uint32_t value);

// The key of a file from its name and DOS modification time: the time in decimal, left-padded
// with "0" to nine digits, then the letters A..Z and digits of the upper-cased name without its
// extension (without the last 8 characters for a name ending in ".LNK", else the last 4).
// Only the last path component of `path` is used; "/" separates components.
std::string MakeFileKeyFromTime(std::string_view path, std::uint32_t dos_date_time);

// MakeFileKeyFromTime with the file's modification time read from disk. Empty when the file's
// time cannot be read (a missing file): such a file gets no key and no record.
std::string MakeFileKey(const std::string& path);

// A made key already used by a different file (a file of the same name and time but another
// size) is made unique by appending eight key characters (0..9, A..Z) worked out from
// `path`, the file's path below its volume's mount point: the same file gets the same key at
// every search, on whichever mount point its volume appears.
std::string MakeUniqueFileKey(std::string_view key, std::string_view path);
inline constexpr std::size_t kUniqueKeySuffixLength = 8;

// The date of a key as yyyymmdd, or 0 when it has none. Keys of files modified in 2010 or later
// start with ten digits: the leading ten digits count when they form a valid DOS date-time not
// later than `today` (yyyymmdd), otherwise the leading nine when they are all digits.
int KeyDate(std::string_view key, int today);

// Today's local date on `clock` as yyyymmdd; 0 when the time cannot be converted.
int TodayDate(const core::Clock& clock);

// The catalogued month (yyyymm, six digits) for a file being catalogued with `key`: the key's
// month when the key is in `used_keys` (sorted by CompareDbText) or that list is empty, otherwise
// (and when the key has no date) the month of `today`.
std::string CatMonthForNewKey(std::string_view key, const std::vector<std::string>& used_keys,
                              int today);

// Reads "UsedKeys.txt": one key per line, trimmed, empty lines skipped; sorted and without
// duplicates (CompareDbText) on return. False, with `keys` empty, when the file cannot be read
// (a missing file is such a case).
bool ReadUsedKeys(const std::string& path, std::vector<std::string>& keys);

// Adds `more` to the sorted list `keys`, keeping it sorted without duplicates (CompareDbText).
// Empty keys are not added.
void MergeUsedKeys(std::vector<std::string>& keys, const std::vector<std::string>& more);

// True when the sorted list holds `key` (binary search with CompareDbText).
bool UsedKeysContain(const std::vector<std::string>& keys, std::string_view key);

// Writes the list, one key per line ended by CR LF, through an atomic replace. False on failure
// (the old file is then untouched).
bool WriteUsedKeys(const std::string& path, const std::vector<std::string>& keys);

} // namespace jk::database
