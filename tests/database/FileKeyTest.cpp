/*
 * Checks the file-key helpers: packing local calendar fields into a DOS date-time and validating
 * it, building keys from a time plus a file name, reading a date back out of a key, choosing a
 * year and month for a new key, and the used-keys list that is read, merged, searched and written
 * without regard to case. Dos builds every expected time from local calendar fields, so the
 * expectations hold in any time zone. TempFolder gives the file-based tests a scratch folder.
 */
#include "database/FileKey.h"
#include "support/FakeClock.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

namespace jk::database {
namespace {

namespace fs = std::filesystem;

std::uint32_t Dos(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return ToDosDateTime(jk::test::LocalTm(year, month, day, hour, minute, second));
}

using jk::test::TempFolder;

TEST(FileKeyTest, DosDateTimeFields) {
    // The year offset from 1980 sits from bit 25 up, the month from bit 21 and the day from bit
    // 16, so 1 Jan 1980 sets only month 1 and day 1.
    EXPECT_EQ(Dos(1980, 1, 1), (1u << 21) | (1u << 16));
    // 2009 is 29 years past 1980, and seconds are stored halved: 59 s becomes 29 in the low five
    // bits.
    EXPECT_EQ(Dos(2009, 12, 31, 23, 59, 59),
              (29u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u);
    EXPECT_EQ(Dos(1970, 6, 1), Dos(1980, 1, 1)); // before DOS time: its first moment
    EXPECT_EQ(DosDate(Dos(2024, 2, 29, 13, 5, 8)), 20240229);
    EXPECT_TRUE(IsValidDosDateTime(Dos(2024, 2, 29)));
    // Adding 1 << 16 raises the day field by one, turning 28 Feb into 29 Feb of a year that is not
    // a leap year.
    EXPECT_FALSE(IsValidDosDateTime(Dos(2023, 2, 28) + (1u << 16))); // 29 Feb 2023
    EXPECT_FALSE(IsValidDosDateTime(0));                             // month 0
    // A value wider than 32 bits is rejected.
    EXPECT_FALSE(IsValidDosDateTime(5000000000ULL));
}

// In these cases the key begins with the time in decimal, zero-padded to nine digits. The name's
// letters and digits follow in upper case, with spaces, dashes, both extensions of .MP3.lnk and
// non-ASCII letters dropped; a bare "x" adds nothing.
TEST(FileKeyTest, KeysFromNamesAndTimes) {
    struct Case {
        std::string path;
        std::uint32_t time;
        std::string key;
    } cases[] = {
        {"/music/01 - Song.mp3", 12345, "00001234501SONG"},
        {"/music/01 - Song.mp3", 123456789, "12345678901SONG"},
        {"/music/Track.MP3.lnk", 123456789, "123456789TRACK"},
        {"/music/Café Noir.wav", 123456789, "123456789CAFNOIR"},
        {"/music/ÀÉ.mp3", 123456789, "123456789"},
        {"/music/.mp3", 123456789, "123456789"},
        {"x", 7, "000000007"},
        {"/music/2010.mp3", Dos(2010, 1, 1), std::to_string(Dos(2010, 1, 1)) + "2010"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakeFileKeyFromTime(c.path, c.time), c.key) << c.path;
    }
    // The DOS number passes 999,999,999 late in 2009.
    EXPECT_EQ(std::to_string(Dos(2009, 6, 30, 23, 59, 59)).size(), 9u);
    EXPECT_EQ(std::to_string(Dos(2010, 1, 1)).size(), 10u);
}

TEST(FileKeyTest, MakeFileKeyReadsTheModificationTime) {
    TempFolder folder;
    const std::string path = folder.File("07 - Été.mp3");
    std::ofstream(path) << "x";
    std::tm t{};
    t.tm_year = 2015 - 1900;
    t.tm_mon = 5;
    t.tm_mday = 20;
    t.tm_hour = 10;
    t.tm_min = 30;
    t.tm_sec = 42;
    // tm_mon counts from 0, so 5 is June; tm_isdst -1 lets mktime decide daylight saving, matching
    // the local time that Dos uses.
    t.tm_isdst = -1;
    const auto when = std::chrono::system_clock::from_time_t(std::mktime(&t));
    // MakeFileKey reads this modification time.
    fs::last_write_time(path, std::chrono::file_clock::from_sys(when));
    const std::string key = MakeFileKey(path);
    // The É of Été is dropped, so the name adds only "07T".
    EXPECT_EQ(key, std::to_string(Dos(2015, 6, 20, 10, 30, 42)) + "07T");
    // KeyDate turns the leading DOS number back into yyyymmdd, and the 2024 today lies after it.
    EXPECT_EQ(KeyDate(key, 20240101), 20150620);
    // A file that cannot be read gives an empty key.
    EXPECT_EQ(MakeFileKey(folder.File("missing.mp3")), "");
}

// KeyDate reads the DOS number at the start of a key as yyyymmdd or gives 0. Nine digits are used
// when ten make no date; a ten-digit date later than today is refused; too few digits, letters,
// empty text and a zero month all give 0.
TEST(FileKeyTest, DateOfAKey) {
    const std::string nine = std::to_string(Dos(2005, 7, 9, 12));
    ASSERT_EQ(nine.size(), 9u);
    const std::string ten = std::to_string(Dos(2016, 3, 1));
    struct Case {
        std::string key;
        int today;
        int date;
    } cases[] = {
        {nine + "SONG", 20240101, 20050709},
        {nine + "01SONG", 20240101, 20050709}, // a tenth digit from the name is not a date
        {ten + "SONG", 20240101, 20160301},
        {ten + "SONG", 20160229, 0}, // "later than today": its nine digits are no date
        {"12345SONG", 20240101, 0},
        {"ABCDEFGHIJ", 20240101, 0},
        {"", 20240101, 0},
        {"000000000", 20240101, 0}, // month 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyDate(c.key, c.today), c.date) << c.key << " " << c.today;
    }
}

// A readable key date keeps its own month when the used list is empty or holds the key. A list
// without the key, or a key with no date, gives today's year and month.
TEST(FileKeyTest, CatMonthOfANewFile) {
    const std::string key = std::to_string(Dos(2005, 7, 9)) + "SONG";
    EXPECT_EQ(CatMonthForNewKey(key, {}, 20240615), "200507");
    EXPECT_EQ(CatMonthForNewKey(key, {"OTHER"}, 20240615), "202406");
    EXPECT_EQ(CatMonthForNewKey(key, {key, "ZZZ"}, 20240615), "200507");
    EXPECT_EQ(CatMonthForNewKey("NODATE", {}, 20240615), "202406");
}

// Reading accepts CRLF, LF and bare CR endings, trims spaces, skips blank lines and sorts without
// regard to case. Of keys equal but for case it keeps the first, accented letters included, so B2
// beats b2 and éte beats ÉTE.
TEST(FileKeyTest, UsedKeysListRoundTrip) {
    TempFolder folder;
    const std::string path = folder.File("UsedKeys.txt");
    std::vector<std::string> keys;
    // A missing file reports false and leaves the list empty.
    EXPECT_FALSE(ReadUsedKeys(path, keys));
    EXPECT_TRUE(keys.empty());

    std::ofstream(path, std::ios::binary) << "B2\r\nA1\n\n  c3  \r\nb2\r\néte\rÉTE";
    ASSERT_TRUE(ReadUsedKeys(path, keys));
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0], "A1");
    EXPECT_EQ(keys[1], "B2");
    EXPECT_EQ(keys[2], "c3");
    EXPECT_EQ(keys[3], "éte");

    // Merging drops a1 as a case-insensitive duplicate and drops the empty key; 0 and D4 go into
    // their sorted places.
    MergeUsedKeys(keys, {"a1", "D4", "", "0"});
    EXPECT_EQ(keys, (std::vector<std::string>{"0", "A1", "B2", "c3", "D4", "éte"}));
    EXPECT_TRUE(UsedKeysContain(keys, "d4"));
    EXPECT_TRUE(UsedKeysContain(keys, "ÉTE"));
    EXPECT_FALSE(UsedKeysContain(keys, "E5"));

    ASSERT_TRUE(WriteUsedKeys(path, keys));
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Every line ends in CRLF, the last one included.
    EXPECT_EQ(text, "0\r\nA1\r\nB2\r\nc3\r\nD4\r\néte\r\n");
    std::vector<std::string> again;
    ASSERT_TRUE(ReadUsedKeys(path, again));
    EXPECT_EQ(again, keys);
    // Writing into a folder that does not exist fails.
    EXPECT_FALSE(WriteUsedKeys(folder.File("no/such/folder/UsedKeys.txt"), keys));
}

// The unique key is the made key and eight key characters that depend on the path alone.
TEST(FileKeyTest, UniqueKeysAreStableKeyCharactersOfThePath) {
    const std::string a = MakeUniqueFileKey("1234567890INTRO", "Music/A/01 Intro.mp3");
    EXPECT_EQ(a, MakeUniqueFileKey("1234567890INTRO", "Music/A/01 Intro.mp3"));
    EXPECT_NE(a, MakeUniqueFileKey("1234567890INTRO", "Music/B/01 Intro.mp3"));
    ASSERT_EQ(a.size(), 15u + 8u);
    EXPECT_EQ(a.substr(0, 15), "1234567890INTRO");
    // The eight added characters are upper-case ASCII letters or digits.
    for (const char c : a.substr(15)) {
        EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) << a;
    }
}

} // namespace
} // namespace jk::database
