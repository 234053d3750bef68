/*
 * Table-driven checks of the text helpers: digit grouping, title cleaning and capitalisation, name
 * reordering, track-number parsing, integer parsing and padding, list splitting and joining,
 * caption ampersands, file-name characters, hex parsing and integer lists. Many tests pass input
 * and expected pairs through ExpectAll, which prints the failing input. Rows mix ASCII with
 * multi-byte UTF-8 and invalid bytes. The last test requires the case helpers to keep every byte
 * and the parsers not to throw on malformed text.
 */
#include "core/TextUtils.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace jk::core {
namespace {

// One row for a string-to-string helper: the raw input and the exact text the helper must return.
struct TextCase {
    std::string input;
    std::string expected;
};

// A std::function parameter lets plain helpers such as CleanUpText be passed by name. The streamed
// input identifies the failing row, because gtest itself shows only the two results.
void ExpectAll(const std::function<std::string(std::string_view)>& fn,
               const std::vector<TextCase>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(fn(c.input), c.expected) << "input: \"" << c.input << "\"";
    }
}

// Commas go every three digits counted from the right, so 79582 splits into 79 and 582. The last
// row is the largest std::uint64_t, so no top group may be lost.
TEST(TextUtilsTest, GroupThousands) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {79582, "79,582"},
        {1234567, "1,234,567"},
        {18446744073709551615ULL, "18,446,744,073,709,551,615"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(GroupThousands(value), text) << value;
    }
}

// As the rows show, tabs and line breaks become blanks, runs of blanks shrink to one, blanks
// before commas and full stops go, a blank follows each comma and semicolon, and the ends are
// trimmed.
TEST(TextUtilsTest, CleanUpText) {
    ExpectAll(CleanUpText, {
                               // The rules run in order and each scans once: the blank before ";"
                               // survives, and "- -" only meets once the blank runs have shrunk.
                               {"  a ,b ;c  - - d", "a, b ; c -- d"},
                               {"a\tb\r\nc", "a b c"},
                               {"End .", "End."},
                               {"a,b,,c", "a, b, , c"},
                               {"a;b", "a; b"},
                               {"x  -  -  y", "x -- y"},
                               {"   ", ""},
                               {"", ""},
                               {"Caf\xC3\xA9 ,  cr\xC3\xA8me", "Caf\xC3\xA9, cr\xC3\xA8me"},
                               // Texts with nothing to tidy are only trimmed.
                               {"  Plain Title \xC3\xA9 ", "Plain Title \xC3\xA9"},
                               {"a -- b - c", "a -- b - c"},
                               {"a- -b", "a--b"},
                               {"a  b", "a b"},
                           });
}

// Each word gets an upper first letter and a lower rest, including accented letters. A new word
// starts after blanks, hyphens and brackets but not after an apostrophe, as "O'brien" shows. Roman
// numerals and catalogue prefixes such as BWV, KV and RV come out in capitals.
TEST(TextUtilsTest, CapitalizeWords) {
    ExpectAll(CapitalizeWords,
              {
                  {"symphony no.5 in c minor, bwv 1046", "Symphony No.5 In C Minor, BWV 1046"},
                  {"THE BEST OF", "The Best Of"},
                  {"jean-luc (live) o'brien", "Jean-Luc (Live) O'brien"},
                  {"\xC3\xA9lan \xC3\x89T\xC3\x89", "\xC3\x89lan \xC3\x89t\xC3\xA9"}, // Élan Été
                  {"dvo\xC5\x99\xC3\xA1k: slavonic", "Dvo\xC5\x99\xC3\xA1k: Slavonic"},
                  {"act ii scene iv.", "Act II Scene IV."},
                  {"mozart kv 331 & rv 3", "Mozart KV 331 & RV 3"},
                  {"", ""},
              });
}

// Only the first word that holds a letter is capitalised and the rest is lowered. "2" is passed
// over so "Become" takes the capital, "(Live)" is capitalised behind its bracket, and the numeral
// "II" keeps its capitals.
TEST(TextUtilsTest, CapitalizePhrase) {
    ExpectAll(CapitalizePhrase,
              {
                  {"PART II. THE RETURN", "Part II. the return"},
                  {"2 BECOME 1", "2 Become 1"},
                  {"(LIVE) AT HOME", "(Live) at home"},
                  {"\xC3\x89T\xC3\x89 INDIEN", "\xC3\x89t\xC3\xA9 indien"}, // ÉTÉ -> Été
                  {"123", "123"},
              });
}

// A word changes only when all of its letters are numeral letters ("vii" before a full stop
// counts) or it is a catalogue prefix such as Tv or Rv. "Video", "in" and "it" stay, since each
// also holds other letters.
TEST(TextUtilsTest, UpperRomanAndCatalogue) {
    ExpectAll(UpperRomanAndCatalogue,
              {
                  {"Part i", "Part I"},
                  {"Symphony vii.", "Symphony VII."},
                  {"Book i i", "Book I I"}, // neighbouring numerals share a blank
                  {"viii", "VIII"},         // the text is put between blanks first
                  {"Tv Themes", "TV Themes"},
                  {"Vivaldi Rv 269", "Vivaldi RV 269"},
                  {"Video", "Video"},
                  {"in it", "in it"},
              });
}

// Works in both directions. With a comma, both sides are trimmed and the text after it goes first.
// Without one, the first blank splits the text, so "Paul Jones" stays together as the surname. A
// single word, or a comma with nothing after it, gives the trimmed word alone.
TEST(TextUtilsTest, TransposeNames) {
    ExpectAll(TransposeNames, {
                                  {"Surname, First", "First Surname"},
                                  {"First Surname", "Surname, First"},
                                  {"Single", "Single"},
                                  {"Smith,John", "John Smith"},
                                  {"  Smith ,  John  ", "John Smith"},
                                  {"John Paul Jones", "Paul Jones, John"},
                                  {"Smith,", "Smith"},
                                  {"", ""},
                              });
}

// Acts only on ", " and puts the surname after the run of first names. That run ends at a
// character other than a letter, blank, full stop, hyphen or apostrophe: in "Smith, John & Mary"
// it stops at "&", giving "John Smith & Mary".
TEST(TextUtilsTest, FirstNameSurname) {
    ExpectAll(FirstNameSurname,
              {
                  {"Surname, First", "First Surname"},
                  {"Surname, First Second", "First Second Surname"},
                  {"Surname, First (Jr)", "First Surname (Jr)"},
                  {"Smith, John & Mary", "John Smith & Mary"},
                  {"Smith, John(Jr)", "John Smith(Jr)"}, // no character is doubled
                  {"Smith, J.-P. O'Neil", "J.-P. O'Neil Smith"},
                  {"Smith, (Jr)", "Smith (Jr)"},
                  {"M\xC3\xBCller, J\xC3\xBCrgen", "J\xC3\xBCrgen M\xC3\xBCller"},
                  {"Dvo\xC5\x99\xC3\xA1k, Anton\xC3\xADn", "Anton\xC3\xADn Dvo\xC5\x99\xC3\xA1k"},
                  {"No comma here", "No comma here"},
                  {"Smith,John", "Smith,John"},  // only ", " marks a stored surname
                  {"Smith, \xFF", "Smith \xFF"}, // an invalid byte is an other character
              });
}

// The first names are cut to 99 characters: 150 letters give 99 plus " X". A hundred two-byte
// characters give 99 of them, which is 198 bytes.
TEST(TextUtilsTest, FirstNameSurnameLimitsTheFirstNames) {
    const std::string long_rest(150, 'a');
    EXPECT_EQ(FirstNameSurname("X, " + long_rest), std::string(99, 'a') + " X");
    // The limit counts characters, never cutting a two-byte "é" in half.
    std::string accented;
    for (int i = 0; i < 100; ++i) {
        accented += "\xC3\xA9";
    }
    std::string expected;
    for (int i = 0; i < 99; ++i) {
        expected += "\xC3\xA9";
    }
    EXPECT_EQ(FirstNameSurname("X, " + accented), expected + " X");
}

// A leading track number is removed together with the blanks, dashes, underscores and full stops
// after it, and leading separators go even without a number. "1. Song", with the full stop right
// after the digit, and "2001 A Space Odyssey" are kept whole.
TEST(TextUtilsTest, TitleFromName) {
    ExpectAll(TitleFromName, {
                                 {"01 - Song", "Song"},
                                 {"1. Song", "1. Song"},
                                 {"07_Song", "Song"},
                                 {"12 (Live) Song", "(Live) Song"},
                                 {"03 \"Quoted\"", "\"Quoted\""},
                                 {"  - . Song  ", "Song"},
                                 {"2001 A Space Odyssey", "2001 A Space Odyssey"},
                                 {"09 \xC3\x89t\xC3\xA9", "\xC3\x89t\xC3\xA9"},
                                 {"", ""},
                             });
}

// Splits off a two-digit number: one digit is padded ("7" to "07"), "00" gives no number, and
// three digits are kept as part of the title. The separator run is dropped even when no number
// results, as "-- Song" and "00 -- Song" show.
TEST(TextUtilsTest, TrackNumberFromName) {
    struct Case {
        std::string input;
        std::string number;
        std::string title;
    };
    const std::vector<Case> cases = {
        {"7-Song", "07", "Song"},
        {"00 Song", "", "Song"},
        {"12 Song", "12", "Song"},
        {"3 X", "", "3 X"}, // a single character after the separator is no title
        {"A-Side", "", "A-Side"},
        {"123 Song", "", "123 Song"},
        {"Song", "", "Song"},
        {"-- Song", "", "Song"},
        {"AB -- -- Song", "", "AB -- -- Song"},
        {"00 -- Song", "", "Song"},
        {"05 \xC3\x89t\xC3\xA9", "05", "\xC3\x89t\xC3\xA9"},
        {"", "", ""},
        {"1", "", "1"},
    };
    for (const auto& c : cases) {
        const TrackNumberAndTitle result = TrackNumberFromName(c.input);
        EXPECT_EQ(result.number, c.number) << "input: \"" << c.input << "\"";
        EXPECT_EQ(result.title, c.title) << "input: \"" << c.input << "\"";
    }
}

// Underscores and tabs become blanks and the ends are trimmed, so "__x__" leaves only the x.
TEST(TextUtilsTest, CleanTagText) {
    ExpectAll(CleanTagText, {
                                {"My_Song\tTitle", "My Song Title"},
                                {"__x__", "x"},
                                {"", ""},
                            });
}

// IsNumber accepts surrounding blanks, at most one leading minus and any count of ASCII digits.
// StrToIntOrZero returns the value only when it fits an int, and 0 otherwise. So "2147483648" is a
// number, yet it converts to 0.
TEST(TextUtilsTest, IsNumberAndStrToIntOrZero) {
    struct Case {
        std::string input;
        bool is_number;
        int value;
    };
    const std::vector<Case> cases = {
        {"-12", true, -12},
        {"1.5", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {" 42 ", true, 42},
        {"+5", false, 0},
        {"--5", false, 0},
        {"1-2", false, 0},
        {"007", true, 7},
        {"-0", true, 0},
        {"2147483647", true, INT_MAX},
        {"-2147483648", true, INT_MIN},
        {"2147483648", true, 0},  // a number, but too large for an int
        {"-2147483649", true, 0}, // likewise too small
        {"99999999999999999999999", true, 0},
        {"\xD9\xA3", false, 0}, // Arabic-Indic digit three is not a digit here
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsNumber(c.input), c.is_number) << "input: \"" << c.input << "\"";
        EXPECT_EQ(StrToIntOrZero(c.input), c.value) << "input: \"" << c.input << "\"";
    }
}

// PadLeftZeros never shortens its input, and a width at or below the length, even a negative one,
// adds nothing. StripLeadingZeros removes every leading zero, so "000" becomes empty rather than
// "0".
TEST(TextUtilsTest, PaddingAndZeros) {
    EXPECT_EQ(PadLeftZeros("7", 2), "07");
    EXPECT_EQ(PadLeftZeros("7", 4), "0007");
    EXPECT_EQ(PadLeftZeros("123", 2), "123");
    EXPECT_EQ(PadLeftZeros("", 2), "00");
    EXPECT_EQ(PadLeftZeros("5", -3), "5");
    EXPECT_EQ(PadLeftZeros("\xC3\xA9", 3), "00\xC3\xA9"); // width counts characters

    EXPECT_EQ(StripLeadingZeros("007"), "7");
    EXPECT_EQ(StripLeadingZeros("000"), "");
    EXPECT_EQ(StripLeadingZeros("100"), "100");
    EXPECT_EQ(StripLeadingZeros(""), "");
}

// Fields store false and zero as empty text, so an unset value and a zero read the same.
// 5000000000 shows values beyond 32 bits are written whole.
TEST(TextUtilsTest, FlagsAndFields) {
    EXPECT_EQ(BoolToFlag(true), "1");
    EXPECT_EQ(BoolToFlag(false), "");
    EXPECT_EQ(IntToField(0), "");
    EXPECT_EQ(IntToField(-5), "-5");
    EXPECT_EQ(IntToField(5000000000LL), "5000000000");
}

// SplitList breaks at both ";" and ",", trims each item and drops the empty ones. JoinList always
// uses ", ", so splitting and then joining "a;b,c" gives the comma form.
TEST(TextUtilsTest, SplitAndJoinLists) {
    struct Case {
        std::string input;
        std::vector<std::string> items;
    };
    const std::vector<Case> cases = {
        {"Rock; Pop, Jazz,Blues", {"Rock", "Pop", "Jazz", "Blues"}},
        {" Rock ;; ,Pop; ", {"Rock", "Pop"}},
        {"", {}},
        {"Single", {"Single"}},
        {"Chanson Fran\xC3\xA7"
         "aise;Musique",
         {"Chanson Fran\xC3\xA7"
          "aise",
          "Musique"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitList(c.input), c.items) << "input: \"" << c.input << "\"";
    }
    EXPECT_EQ(JoinList({"Rock", "Pop", "Jazz"}), "Rock, Pop, Jazz");
    EXPECT_EQ(JoinList({}), "");
    EXPECT_EQ(JoinList(SplitList("a;b,c")), "a, b, c");
}

// TextToCaption doubles each "&" and CaptionToText halves each pair. The round trip therefore
// restores text that already held "&&".
TEST(TextUtilsTest, CaptionsAndAmpersands) {
    EXPECT_EQ(TextToCaption("Rock & Roll"), "Rock && Roll");
    EXPECT_EQ(CaptionToText("Rock && Roll"), "Rock & Roll");
    EXPECT_EQ(CaptionToText(TextToCaption("A & B && C")), "A & B && C");
    EXPECT_EQ(CaptionToText("No ampersand"), "No ampersand");
}

// Checked byte by byte. A double quote becomes an apostrophe, colon a semicolon, angle brackets
// square brackets, and backslash, slash, star, question mark and bar become underscores. Letters,
// blanks and a lone lead byte pass through. The char32_t calls check the colon and bar mappings
// and leave other code points as they are.
TEST(TextUtilsTest, SafeFileChar) {
    const std::string unsafe = "\":<>\\/*?|a \xC3";
    const std::string safe = "';[]_____a \xC3";
    for (std::size_t i = 0; i < unsafe.size(); ++i) {
        EXPECT_EQ(SafeFileChar(unsafe[i]), safe[i]) << "index " << i;
    }
    EXPECT_EQ(SafeFileChar(U':'), U';');
    EXPECT_EQ(SafeFileChar(U'|'), U'_');
    EXPECT_EQ(SafeFileChar(U'\u00E9'), U'\u00E9');
    EXPECT_EQ(SafeFileChar(U'\uFF1A'), U'\uFF1A'); // fullwidth colon is allowed as it is
}

// Letters and digits of any script are not delimiters. Blanks, hyphens, straight and curly
// apostrophes, full stops, underscores and 0x110000, one past the last code point, are.
TEST(TextUtilsTest, IsDelimiter) {
    for (const char32_t c : {U'a', U'Z', U'0', U'9', U'\u00E9', U'\u0416'}) {
        EXPECT_FALSE(IsDelimiter(c)) << static_cast<unsigned>(c);
    }
    for (const char32_t c : {U' ', U'-', U'\'', U'.', U'_', U'\u2019', char32_t{0x110000}}) {
        EXPECT_TRUE(IsDelimiter(c)) << static_cast<unsigned>(c);
    }
}

// Characters that are not hex digits are skipped rather than ending the parse. Each digit shifts
// the total four bits left in 64-bit arithmetic.
TEST(TextUtilsTest, HexStrToDec) {
    EXPECT_EQ(HexStrToDec("1234-ABCD"), 0x1234ABCDu);
    EXPECT_EQ(HexStrToDec("ff"), 255u);
    EXPECT_EQ(HexStrToDec("0x1F"), 0x1Fu); // the x is skipped like any other character
    EXPECT_EQ(HexStrToDec("xyz"), 0u);
    EXPECT_EQ(HexStrToDec(""), 0u);
    EXPECT_EQ(HexStrToDec("FFFFFFFFFFFFFFFF"), 0xFFFFFFFFFFFFFFFFull);
    // Seventeen digits: the first one shifts out of the 64 bits.
    EXPECT_EQ(HexStrToDec("1" + std::string(14, '0') + "2A"), 0x2Aull);
}

// Every value, the last included, is followed by a comma. INT_MIN and INT_MAX survive the round
// trip.
TEST(TextUtilsTest, IntListRoundTrip) {
    EXPECT_EQ(IntListToText({1, -2, 30}), "1,-2,30,");
    EXPECT_EQ(IntListToText({}), "");
    EXPECT_EQ(TextToIntList("1,-2,30,", 10), (std::vector<int>{1, -2, 30}));
    EXPECT_EQ(TextToIntList(IntListToText({INT_MIN, 0, INT_MAX}), 3),
              (std::vector<int>{INT_MIN, 0, INT_MAX}));
}

// Entries that are not whole ints are skipped, and reaching the capacity stops the parse. "1,x,,3,
// 4 ,1.5,-," keeps 1, 3 and 4, so blanks around a number are accepted. "99999999999" is skipped
// because it overflows an int.
TEST(TextUtilsTest, TextToIntListStopsAtCapacityAndSkipsNonNumbers) {
    struct Case {
        std::string input;
        std::size_t capacity;
        std::vector<int> values;
    };
    const std::vector<Case> cases = {
        {"1,2,3,4,", 2, {1, 2}},
        {"1,2,", 0, {}},
        {"1,x,,3, 4 ,1.5,-,", 10, {1, 3, 4}},
        {"99999999999,5,", 10, {5}},
        {"7", 10, {7}}, // the last number need not end with ","
        {",,,", 10, {}},
        {"", 10, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextToIntList(c.input, c.capacity), c.values) << "input: \"" << c.input << "\"";
    }
}

// Each input holds a stray, truncated or otherwise invalid sequence, some beside digits, blanks or
// a comma, so that the number, title and name code paths meet them.
TEST(TextUtilsTest, InvalidUtf8NeverBreaksTheHelpers) {
    const std::vector<std::string> inputs = {
        "\xFF", "\xC3", "a\x80 b", "\xE2\x82", "01\xFF Song", "Smith, \xF0\x9F", "\xED\xA0\x80 i",
    };
    for (const auto& in : inputs) {
        // Every byte of the input survives case changes and cleaning: nothing is dropped.
        EXPECT_EQ(CapitalizeWords(in).size(), CleanUpText(in).size()) << in;
        EXPECT_EQ(CapitalizePhrase(in).size(), CleanUpText(in).size()) << in;
        EXPECT_NO_THROW(TransposeNames(in));
        EXPECT_NO_THROW(FirstNameSurname(in));
        EXPECT_NO_THROW(TitleFromName(in));
        EXPECT_NO_THROW(TrackNumberFromName(in));
        // An invalid byte is not a digit, so "01\xFF Song" is not a number either.
        EXPECT_FALSE(IsNumber(in));
    }
}

} // namespace
} // namespace jk::core
