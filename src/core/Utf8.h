#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 text handling for the whole program. Text is UTF-8 in std::string everywhere; these helpers
// count, cut, case-map and compare it by characters (code points) rather than bytes.
//
// Invalid input never crashes and is never read past its end: every byte that does not start a
// complete, well-formed sequence (stray continuation bytes, truncated or overlong sequences,
// surrogates, values above U+10FFFF) counts as one character of its own. Operations that return
// text copy such bytes through unchanged, so cleaning a name never destroys bytes it cannot read.

namespace jk::core {

// The character substituted where a decoded value is needed but the input is not valid UTF-8.
inline constexpr char32_t kReplacementChar = 0xFFFD;

// One decoded character.
struct Utf8Char {
    char32_t code_point = kReplacementChar; // kReplacementChar when !valid
    std::size_t length = 0;                 // bytes taken: 1..4; 1 for an invalid byte; 0 at end
    bool valid = false;                     // false for an invalid byte (and at the end)
};

// Decodes the character that starts at byte `pos`. At or past the end returns length 0.
Utf8Char DecodeUtf8Char(std::string_view text, std::size_t pos);

// Decodes the whole text; each invalid byte becomes kReplacementChar.
std::u32string DecodeUtf8(std::string_view text);

// Appends the UTF-8 form of `code_point`; surrogates and values above U+10FFFF append
// kReplacementChar instead.
void AppendUtf8(std::string& out, char32_t code_point);

// Encodes a sequence of code points (invalid ones as kReplacementChar).
std::string EncodeUtf8(std::u32string_view code_points);

// True when the whole text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

// Converts Latin-1 (ISO 8859-1) text, byte for code point, to UTF-8.
std::string Latin1ToUtf8(std::string_view text);

// Number of characters in the text.
std::size_t Utf8Length(std::string_view text);

// Byte offset at which character `index` starts; the text's size when `index` is at or past the
// number of characters.
std::size_t Utf8Offset(std::string_view text, std::size_t index);

// Up to `count` characters starting at character `start`; empty when `start` is past the end.
std::string Utf8Substr(std::string_view text, std::size_t start,
                       std::size_t count = std::string_view::npos);

// Unicode simple case mapping of one code point (one code point in, one out: "ß" stays "ß").
// Code points without a mapping, and invalid values, are returned unchanged.
char32_t ToUpperChar(char32_t code_point);
char32_t ToLowerChar(char32_t code_point);

// The value two characters share when they are equal ignoring case (lower case of the upper case,
// so that "ſ", "s" and "S" all fold together).
char32_t FoldCase(char32_t code_point);

// True for a letter of any script (not for digits or punctuation).
bool IsLetterChar(char32_t code_point);

// True for a letter of any script or a decimal digit 0-9.
bool IsLetterOrDigitChar(char32_t code_point);

// Upper / lower case of a whole text, character by character. Invalid bytes are kept as they are.
std::string ToUpperUtf8(std::string_view text);
std::string ToLowerUtf8(std::string_view text);

// Compares two texts character by character with Unicode case folded: negative, 0 or positive
// like strcmp. Invalid bytes compare by their byte value and after every valid character, so two
// different invalid bytes never compare equal.
int CompareIgnoreCase(std::string_view a, std::string_view b);

// True when the texts are equal ignoring case (Unicode case folding, not only ASCII).
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// True when the texts are equal ignoring case over the length of the shorter one (incremental
// search: "Bea" matches "Beatles" and "Beatles" matches "Bea").
bool EqualOverShorterIgnoreCase(std::string_view a, std::string_view b);

// Removes blanks and control characters (bytes up to and including the blank) from both ends,
// from the start only, or from the end only. Multi-byte characters are never cut.
std::string Trim(std::string_view text);
// Trim without a copy: the part of `text` that Trim would return. Inline: sorts trim every
// field they read.
inline std::string_view TrimView(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') {
        text.remove_suffix(1);
    }
    return text;
}
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

} // namespace jk::core
