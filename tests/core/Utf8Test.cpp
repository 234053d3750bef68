#include "core/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jk::core {
namespace {

struct DecodeCase {
    std::string input;
    std::u32string expected; // invalid bytes appear as kReplacementChar, one per byte
};

TEST(Utf8Test, DecodesValidAndInvalidSequences) {
    const char32_t R = kReplacementChar;
    const std::vector<DecodeCase> cases = {
        {"", U""},
        {"abc", U"abc"},
        {"\xC3\xA9t\xC3\xA9", U"\u00E9t\u00E9"},          // été
        {"\xE2\x82\xAC", U"\u20AC"},                      // euro sign
        {"\xF0\x9F\x8E\xB5", U"\U0001F3B5"},              // musical note, 4 bytes
        {"\xFF", std::u32string{R}},                      // never a valid byte
        {"a\x80z", std::u32string{U'a', R, U'z'}},        // stray continuation byte
        {"\xC3", std::u32string{R}},                      // truncated at the end
        {"\xE2\x82", std::u32string{R, R}},               // truncated 3-byte sequence
        {"\xF0\x9F\x8E", std::u32string{R, R, R}},        // truncated 4-byte sequence
        {"\xC0\xAF", std::u32string{R, R}},               // overlong "/"
        {"\xE0\x80\xAF", std::u32string{R, R, R}},        // overlong 3-byte
        {"\xED\xA0\x80", std::u32string{R, R, R}},        // UTF-16 surrogate
        {"\xF4\x90\x80\x80", std::u32string{R, R, R, R}}, // above U+10FFFF
        {"\xC3(", std::u32string{R, U'('}},               // lead byte followed by ASCII
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeUtf8(c.input), c.expected) << "input bytes: " << c.input.size();
        EXPECT_EQ(Utf8Length(c.input), c.expected.size());
    }
}

TEST(Utf8Test, ValidityCheck) {
    EXPECT_TRUE(IsValidUtf8(""));
    EXPECT_TRUE(IsValidUtf8("Bj\xC3\xB6rk \xF0\x9F\x8E\xB5"));
    EXPECT_FALSE(IsValidUtf8("Bj\xF6rk")); // Latin-1 ö
    EXPECT_FALSE(IsValidUtf8("abc\xE2\x82"));
}

TEST(Utf8Test, DecodeCharNeverReadsPastTheEnd) {
    // A lead byte announcing four bytes at the very end of a view cut from a longer buffer.
    const std::string buffer = "x\xF0\x9F\x8E\xB5";
    const std::string_view cut(buffer.data(), 3);
    const Utf8Char ch = DecodeUtf8Char(cut, 1);
    EXPECT_FALSE(ch.valid);
    EXPECT_EQ(ch.length, 1u);
    EXPECT_EQ(DecodeUtf8Char(cut, 3).length, 0u);
    EXPECT_EQ(DecodeUtf8Char(cut, 99).length, 0u);
}

TEST(Utf8Test, EncodeRoundTripsAndReplacesNonScalars) {
    const std::u32string text = U"A\u00E9\u20AC\U0001F3B5";
    EXPECT_EQ(DecodeUtf8(EncodeUtf8(text)), text);
    EXPECT_EQ(EncodeUtf8(U"\u00E9"), "\xC3\xA9");

    std::string out;
    AppendUtf8(out, 0xD800);
    AppendUtf8(out, 0x110000);
    EXPECT_EQ(out, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf8Test, SubstrAndOffsetCountCharacters) {
    const std::string text = "\xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xB5!"; // "été 🎵!"
    EXPECT_EQ(Utf8Length(text), 6u);
    EXPECT_EQ(Utf8Offset(text, 1), 2u);
    EXPECT_EQ(Utf8Offset(text, 99), text.size());
    EXPECT_EQ(Utf8Substr(text, 0, 3), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(Utf8Substr(text, 4), "\xF0\x9F\x8E\xB5!");
    EXPECT_EQ(Utf8Substr(text, 4, 1), "\xF0\x9F\x8E\xB5");
    EXPECT_EQ(Utf8Substr(text, 6), "");
    EXPECT_EQ(Utf8Substr(text, 100, 5), "");
    // An invalid byte is one character and is kept.
    EXPECT_EQ(Utf8Substr("a\xFF"
                         "b",
                         1, 1),
              "\xFF");
}

TEST(Utf8Test, CaseMappingCoversAccentedAndOtherScripts) {
    struct Case {
        std::string lower;
        std::string upper;
    };
    const std::vector<Case> cases = {
        {"abc xyz", "ABC XYZ"},
        {"\xC3\xA9l\xC3\xA8ve", "\xC3\x89L\xC3\x88VE"},           // élève / ÉLÈVE
        {"dvo\xC5\x99\xC3\xA1k", "DVO\xC5\x98\xC3\x81K"},         // dvořák / DVOŘÁK
        {"\xCF\x84\xCE\xB1", "\xCE\xA4\xCE\x91"},                 // Greek τα / ΤΑ
        {"\xD0\xBC\xD0\xB8\xD1\x80", "\xD0\x9C\xD0\x98\xD0\xA0"}, // Cyrillic мир / МИР
        {"123 - !?", "123 - !?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToUpperUtf8(c.lower), c.upper);
        EXPECT_EQ(ToLowerUtf8(c.upper), c.lower);
    }
    EXPECT_EQ(ToUpperChar(U'\u00FF'), U'\u0178'); // ÿ -> Ÿ leaves the Latin-1 range
    EXPECT_EQ(ToUpperChar(U'\u00DF'), U'\u00DF'); // ß has no one-character upper case
    EXPECT_EQ(ToLowerChar(0x110000), char32_t{0x110000});
}

TEST(Utf8Test, CaseMappingKeepsInvalidBytes) {
    EXPECT_EQ(ToUpperUtf8("ab\xFF"
                          "cd\xC3"),
              "AB\xFF"
              "CD\xC3");
    EXPECT_EQ(ToLowerUtf8("\x80Q"), "\x80q");
}

TEST(Utf8Test, CompareIgnoreCaseFoldsUnicode) {
    EXPECT_TRUE(EqualsIgnoreCase("Beethoven", "BEETHOVEN"));
    EXPECT_TRUE(EqualsIgnoreCase("\xC3\x89mile", "\xC3\xA9MILE")); // Émile
    EXPECT_TRUE(EqualsIgnoreCase("\xCE\xA3", "\xCF\x82"));         // Σ and final ς
    EXPECT_TRUE(EqualsIgnoreCase("", ""));
    EXPECT_FALSE(EqualsIgnoreCase("abc", "abd"));
    EXPECT_FALSE(EqualsIgnoreCase("abc", "ab"));
    EXPECT_FALSE(EqualsIgnoreCase("e", "\xC3\xA9")); // accents are not ignored

    EXPECT_LT(CompareIgnoreCase("abba", "ABC"), 0);
    EXPECT_GT(CompareIgnoreCase("ABC", "ab"), 0);
    EXPECT_EQ(CompareIgnoreCase("\xC3\x84rger", "\xC3\xA4RGER"), 0);

    // Incremental search compares over the shorter text, in either order.
    EXPECT_TRUE(EqualOverShorterIgnoreCase("Beatles", "bea"));
    EXPECT_TRUE(EqualOverShorterIgnoreCase("BEA", "beatles"));
    EXPECT_TRUE(EqualOverShorterIgnoreCase("\xC3\x84rger", "\xC3\xA4r")); // Ärger / är
    EXPECT_FALSE(EqualOverShorterIgnoreCase("Beatles", "bee"));
    EXPECT_TRUE(EqualOverShorterIgnoreCase("", "anything")); // callers refuse empty input
}

TEST(Utf8Test, DifferentInvalidBytesNeverCompareEqual) {
    EXPECT_FALSE(EqualsIgnoreCase("\xFF", "\xFE"));
    EXPECT_FALSE(EqualsIgnoreCase("\xFF", "\xEF\xBF\xBD")); // not equal to a real U+FFFD
    EXPECT_TRUE(EqualsIgnoreCase("A\xFF", "a\xFF"));
}

TEST(Utf8Test, TrimRemovesBlanksAndControlsOnly) {
    EXPECT_EQ(Trim("  \t a b \r\n"), "a b");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim(""), "");
    EXPECT_EQ(TrimLeft("  x  "), "x  ");
    EXPECT_EQ(TrimRight("  x  "), "  x");
    EXPECT_EQ(Trim(" \xC3\xA9 "), "\xC3\xA9"); // multi-byte characters are untouched
}

TEST(Utf8Test, LetterClassification) {
    EXPECT_TRUE(IsLetterChar(U'a'));
    EXPECT_TRUE(IsLetterChar(U'\u00E9'));
    EXPECT_TRUE(IsLetterChar(U'\u0416')); // Cyrillic Ж
    EXPECT_FALSE(IsLetterChar(U'1'));
    EXPECT_FALSE(IsLetterChar(U'-'));
    EXPECT_TRUE(IsLetterOrDigitChar(U'7'));
    EXPECT_FALSE(IsLetterOrDigitChar(kReplacementChar));
}

} // namespace
} // namespace jk::core
