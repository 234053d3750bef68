#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Text and number helpers shared by the edit boxes, the database, tags and file naming.
// All take UTF-8 text and return new text; "character" means a code point, and invalid bytes
// are carried through as characters of their own (see Utf8.h). None of them throws for any input.

namespace jk::core {

// "Clean Up Text", applied in this order: every character below code 32 becomes a blank;
// " ." becomes "."; " ," becomes ","; every "," becomes ", "; every ";" becomes "; "; runs of
// blanks shrink to one; "- -" becomes "--"; leading and trailing blanks go. Each replacement
// scans left to right once and does not rescan what it produced, so "a ;b" keeps the blank
// before the semicolon ("a ; b").
std::string CleanUpText(std::string_view text);

// "Capitalize Words": everything lower case, then the first character and every character after
// a word delimiter (~ ! @ # $ % ^ & * ( ) _ + ` - = { } | [ ] \ : " ; < > ? , . / and blank)
// upper case; then UpperRomanAndCatalogue. Letters of every script are handled ("élan" -> "Élan").
std::string CapitalizeWords(std::string_view text);

// "Capitalize Phrase": everything lower case, then the first letter that has an upper-case form
// upper case (a..z, but also "é" and other scripts' letters); then UpperRomanAndCatalogue.
std::string CapitalizePhrase(std::string_view text);

// Upper-cases the Roman numerals I to IX (as words) and the catalogue prefixes BWV, TV, RV, KV:
// the text is put between blanks and every occurrence, ignoring case, of " i ", " i.", " ii",
// " ii.", " iii", " iii.", " iv ", " iv.", " vi ", " vi.", " vii", " vii.", " viii", " viii.",
// " ix ", " ix.", " bwv", " tv", " rv", " kv" is upper-cased; then CleanUpText.
std::string UpperRomanAndCatalogue(std::string_view text);

// "Transpose Names", after CleanUpText: "Surname, First" gives "First Surname" (text after the
// first "," trimmed + " " + text before it); otherwise "First Surname" gives "Surname, First"
// (text after the first blank + ", " + text before it); a single word is returned cleaned.
std::string TransposeNames(std::string_view text);

// Display form of a name stored surname first. Without ", " the text is returned unchanged.
// Otherwise the surname is the text before the first ", " and the rest (at most 99 characters
// after it, trimmed) holds the first names: letters, digits, ".", blank, "-" and "'". The surname
// goes after the first names, before the first other character: "Smith, John (Jr)" gives
// "John Smith (Jr)", "Smith, John & Mary" gives "John Smith & Mary"; without such a character
// the result is rest + " " + surname.
std::string FirstNameSurname(std::string_view text);

// A title from a file-name part: when the first two characters are digits and the third a
// separator after a track number, the first three characters go; then leading blanks and
// punctuation (the separators without '"' and '(') go. "01 - Song" gives "Song"; "1. Song" stays.
std::string TitleFromName(std::string_view text);

// A track number and a title split from a file-name part.
struct TrackNumberAndTitle {
    std::string number; // two or more digits, "07"; empty when the part has no number (or "00")
    std::string title;  // trimmed
};

// Splits "7-Song" into "07" and "Song": the character at position 2, else 3, that is a separator
// after a track number ends the number; it counts only when the number is all digits and more
// than one character follows. Without a number the title is the whole part trimmed, with every
// leading "-- " removed.
TrackNumberAndTitle TrackNumberFromName(std::string_view text);

// Text read from tags and paths: every "_" and tab becomes a blank, then trimmed.
std::string CleanTagText(std::string_view text);

// True for a text that, trimmed, is made only of digits 0-9, optionally after one leading "-".
// False for empty text and a lone "-".
bool IsNumber(std::string_view text);

// The value of the text when IsNumber holds and it fits an int; 0 otherwise (never overflows).
int StrToIntOrZero(std::string_view text);

// The text with "0" put in front until it is at least `width` characters long.
std::string PadLeftZeros(std::string_view text, int width);

// `value` in decimal with a "," between each group of three digits: 12345678 -> "12,345,678".
std::string GroupThousands(std::uint64_t value);

// The text without its leading "0"s ("007" gives "7", "000" gives "").
std::string StripLeadingZeros(std::string_view text);

// true gives "1", false the empty text (flags in records are "1" or empty).
std::string BoolToFlag(bool value);

// 0 gives the empty text, any other value its decimal text.
std::string IntToField(std::int64_t value);

// Splits a list text at ";", ", " and ","; items are trimmed and empty items are left out.
std::vector<std::string> SplitList(std::string_view text);

// Joins items with ", ".
std::string JoinList(const std::vector<std::string>& items);

// For texts shown on controls that treat "&" as an accelerator marker: CaptionToText turns every
// "&&" into "&", TextToCaption every "&" into "&&".
std::string CaptionToText(std::string_view caption);
std::string TextToCaption(std::string_view text);

// A character allowed in file names: '"' gives '\'', ':' gives ';', '<' gives '[', '>' gives ']',
// and '\', '/', '*', '?', '|' give '_'; any other character is returned as it is.
char SafeFileChar(char c);
char32_t SafeFileChar(char32_t c);

// True unless the character is a letter (of any script) or a digit 0-9. An invalid code point
// counts as a delimiter.
bool IsDelimiter(char32_t c);

// The value of the hexadecimal digits 0-9, A-F (either case) in the text, skipping every other
// character ("1234-ABCD" gives 0x1234ABCD). Beyond 16 digits only the last 16 count.
std::uint64_t HexStrToDec(std::string_view text);

// Integers as decimal numbers, each followed by "," ("1,-2,30,"); an empty list gives "".
std::string IntListToText(const std::vector<int>& values);

// Reads such a list back: at most `capacity` values; items that are not numbers (or do not fit
// an int) are skipped.
std::vector<int> TextToIntList(std::string_view text, std::size_t capacity);

} // namespace jk::core
