/*
 * Builds and reads file keys: the packed MS-DOS date-time of a file's last write, zero-padded to
 * at least nine digits, followed by the upper-cased letters and digits of its name without
 * extension. A fixed hash of the path can extend a key to make it unique. KeyDate recovers a
 * year*10000+month*100+day date from a key's leading digits, and CatMonthForNewKey turns that into
 * a year*100+month value. The used-keys list is kept sorted and free of duplicates under
 * CompareDbText: ReadUsedKeys and MergeUsedKeys sort it, UsedKeysContain relies on that order for
 * its binary search, and WriteUsedKeys stores it atomically, one key per CR LF line.
 */
#include "database/FileKey.h"

#include "core/AtomicFile.h"
#include "core/Clock.h"
#include "core/Utf8.h"
#include "database/TrackRecord.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <system_error>

namespace jk::database {

namespace {

// The lowest packed value is year 1980, month 1, day 1 at midnight; the next constant is the
// highest the 7-bit year allows, the last day of 2107 at 23:59:58. Years outside that span snap to
// these bounds instead of wrapping.
constexpr std::uint32_t kFirstDosDateTime = (0u << 25) | (1u << 21) | (1u << 16);
constexpr std::uint32_t kLastDosDateTime =
    (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && IsLeapYear(year)) {
        return 29;
    }
    // Needs a month from 1 to 12. IsValidDosDateTime checks the month before calling, and the &&
    // stops at the first failed test.
    return kDays[month - 1];
}

// The value of the first `count` characters of `key` when they are all digits.
bool LeadingDigits(std::string_view key, std::size_t count, std::uint64_t& value) {
    // A short key fails without touching `value`.
    if (key.size() < count) {
        return false;
    }
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = key[i];
        if (c < '0' || c > '9') {
            return false;
        }
        // At most ten digits are read here, which fits in 64 bits.
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

bool ByDbText(const std::string& a, const std::string& b) {
    return CompareDbText(a, b) < 0;
}

// Only removes neighbouring equal keys, so the list must already be sorted with ByDbText.
void Unique(std::vector<std::string>& keys) {
    keys.erase(std::unique(keys.begin(), keys.end(),
                           [](const std::string& a, const std::string& b) {
                               return CompareDbText(a, b) == 0;
                           }),
               keys.end());
}

void SortUnique(std::vector<std::string>& keys) {
    // The stable sort keeps equal keys in input order, so the first spelling of each one survives
    // Unique.
    std::stable_sort(keys.begin(), keys.end(), ByDbText);
    Unique(keys);
}

} // namespace

// Bits 25-31 hold the year minus 1980, 21-24 the month, 16-20 the day, 11-15 the hour, 5-10 the
// minute and 0-4 the seconds halved. Each field is clamped: a leap second of 60 gives 30
// half-seconds, stored as 29.
std::uint32_t ToDosDateTime(const std::tm& local_time) {
    const int year = local_time.tm_year + 1900;
    if (year < 1980) {
        return kFirstDosDateTime;
    }
    if (year > 2107) {
        return kLastDosDateTime;
    }
    const auto field = [](int value, int low, int high) {
        return static_cast<std::uint32_t>(std::clamp(value, low, high));
    };
    return (static_cast<std::uint32_t>(year - 1980) << 25) |
           (field(local_time.tm_mon + 1, 1, 12) << 21) | (field(local_time.tm_mday, 1, 31) << 16) |
           (field(local_time.tm_hour, 0, 23) << 11) | (field(local_time.tm_min, 0, 59) << 5) |
           field(local_time.tm_sec / 2, 0, 29);
}

std::uint32_t DosDateTimeOf(std::time_t time) {
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr) {
        return 0;
    }
    return ToDosDateTime(local);
}

bool IsValidDosDateTime(std::uint64_t value) {
    // A ten-digit key prefix can exceed what 32 bits hold.
    if (value > std::numeric_limits<std::uint32_t>::max()) {
        return false;
    }
    // The year needs no check: seven bits always give 1980 to 2107.
    const int year = static_cast<int>(value >> 25) + 1980;
    const int month = static_cast<int>((value >> 21) & 15u);
    const int day = static_cast<int>((value >> 16) & 31u);
    const int hour = static_cast<int>((value >> 11) & 31u);
    const int minute = static_cast<int>((value >> 5) & 63u);
    const int half_seconds = static_cast<int>(value & 31u);
    return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month) && hour < 24 &&
           minute < 60 && half_seconds < 30;
}

int DosDate(std::uint32_t value) {
    const int year = static_cast<int>(value >> 25) + 1980;
    const int month = static_cast<int>((value >> 21) & 15u);
    const int day = static_cast<int>((value >> 16) & 31u);
    // Dates in this form compare as integers in calendar order.
    return year * 10000 + month * 100 + day;
}

std::string MakeFileKeyFromTime(std::string_view path, std::uint32_t dos_date_time) {
    // Only '/' is treated as a directory separator.
    const std::size_t slash = path.find_last_of('/');
    const std::string name =
        core::ToUpperUtf8(slash == std::string_view::npos ? path : path.substr(slash + 1));
    const std::size_t length = core::Utf8Length(name);
    // The length is counted in UTF-8 characters, so the cut falls on a character boundary. A
    // shortcut drops 8 characters (".MP3.LNK"); any other name drops 4, which assumes a
    // three-letter extension.
    const bool shortcut = name.size() >= 4 && name.compare(name.size() - 4, 4, ".LNK") == 0;
    const std::size_t drop = shortcut ? 8 : 4;
    const std::string stem =
        length > drop ? core::Utf8Substr(name, 0, length - drop) : std::string();

    std::string key = std::to_string(dos_date_time);
    // Packed values below 100000000 occur only for 1980 to 1982. From 2010 on the value has ten
    // digits, which is why KeyDate tries both lengths.
    if (key.size() < 9) {
        key.insert(0, 9 - key.size(), '0');
    }
    for (char c : stem) {
        // Bytes of multibyte UTF-8 characters are all 0x80 or above, so they are dropped along
        // with punctuation and spaces.
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            key.push_back(c);
        }
    }
    return key;
}

std::string MakeFileKey(const std::string& path) {
    std::error_code error;
    const auto file_time = std::filesystem::last_write_time(path, error);
    if (error) {
        return {};
    }
    const auto system_time = std::chrono::file_clock::to_sys(file_time);
    const std::time_t time = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(system_time));
    const std::uint32_t dos = DosDateTimeOf(time);
    // A time that could not be converted gives an empty key.
    if (dos == 0) {
        return {};
    }
    return MakeFileKeyFromTime(path, dos);
}

std::string MakeUniqueFileKey(std::string_view key, std::string_view path) {
    // 64-bit FNV-1a: fixed, so the suffix never changes from one run or build to the next.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : path) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string unique(key);
    // Base-36 digits are taken from the low end of the hash. The same path always yields the same
    // suffix.
    for (std::size_t i = 0; i < kUniqueKeySuffixLength; ++i) {
        unique.push_back(kDigits[hash % 36]);
        hash /= 36;
    }
    return unique;
}

int KeyDate(std::string_view key, int today) {
    std::uint64_t value = 0;
    // A nine-digit key followed by a digit from the name can also read as a valid ten-digit value.
    // Rejecting ten-digit readings dated after `today` makes the code fall back to the nine-digit
    // reading.
    if (LeadingDigits(key, 10, value) && IsValidDosDateTime(value) &&
        DosDate(static_cast<std::uint32_t>(value)) <= today) {
        return DosDate(static_cast<std::uint32_t>(value));
    }
    if (LeadingDigits(key, 9, value) && IsValidDosDateTime(value)) {
        return DosDate(static_cast<std::uint32_t>(value));
    }
    return 0;
}

int TodayDate(const core::Clock& clock) {
    const std::tm local = clock.LocalNow();
    if (local.tm_mday == 0) { // the time could not be converted
        return 0;
    }
    return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

std::string CatMonthForNewKey(std::string_view key, const std::vector<std::string>& used_keys,
                              int today) {
    const int date = KeyDate(key, today);
    // The key's own month is used when there is no used-keys list or the key is in it; otherwise
    // the current month is used. Dividing by 100 drops the day.
    if (date > 0 && (used_keys.empty() || UsedKeysContain(used_keys, key))) {
        return std::to_string(date / 100);
    }
    return std::to_string(today / 100);
}

bool ReadUsedKeys(const std::string& path, std::vector<std::string>& keys) {
    keys.clear();
    std::string content;
    if (!core::ReadWholeFile(path, content)) {
        return false;
    }
    // Lines that are empty after trimming are skipped.
    for (const std::string_view line : SplitLines(content)) {
        std::string key = core::Trim(line);
        if (!key.empty()) {
            keys.push_back(std::move(key));
        }
    }
    SortUnique(keys);
    return true;
}

void MergeUsedKeys(std::vector<std::string>& keys, const std::vector<std::string>& more) {
    std::vector<std::string> added;
    added.reserve(more.size());
    for (const std::string& key : more) {
        if (!key.empty()) {
            added.push_back(key);
        }
    }
    SortUnique(added);
    std::vector<std::string> merged;
    merged.reserve(keys.size() + added.size());
    // std::merge needs both inputs in ByDbText order. `added` was just sorted, and `keys` must
    // arrive sorted and unique, as ReadUsedKeys leaves it.
    std::merge(std::make_move_iterator(keys.begin()), std::make_move_iterator(keys.end()),
               std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()),
               std::back_inserter(merged), ByDbText);
    keys = std::move(merged);
    Unique(keys); // both parts were sorted and unique: only keys present in both repeat
}

bool UsedKeysContain(const std::vector<std::string>& keys, std::string_view key) {
    // The binary search is only correct on a list sorted by CompareDbText.
    const auto it = std::lower_bound(keys.begin(), keys.end(), key,
                                     [](const std::string& entry, std::string_view wanted) {
                                         return CompareDbText(entry, wanted) < 0;
                                     });
    return it != keys.end() && CompareDbText(*it, key) == 0;
}

bool WriteUsedKeys(const std::string& path, const std::vector<std::string>& keys) {
    std::string content;
    std::size_t size = 0;
    for (const std::string& key : keys) {
        // The 2 accounts for each key's CR LF.
        size += key.size() + 2;
    }
    content.reserve(size);
    for (const std::string& key : keys) {
        content += key;
        content += "\r\n";
    }
    // An empty list writes an empty file rather than deleting it.
    return core::WriteFileAtomically(path, content);
}

} // namespace jk::database
