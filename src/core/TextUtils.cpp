/*
 * Tidies names, titles and list text. It fixes spacing around punctuation and capitalises words or
 * phrases, keeping Roman numerals and catalogue prefixes upper-case. It swaps "Surname, first
 * names" order and splits a leading track number off a name. Capitalisation is a chain: it ends in
 * UpperRomanAndCatalogue, which ends in CleanUpText, which ends in Trim. The rest are small
 * conversions between numbers, flags, lists, captions and file-name characters, with text treated
 * as UTF-8.
 */
#include "core/TextUtils.h"

#include "core/Utf8.h"

#include <array>
#include <charconv>
#include <limits>

namespace jk::core {
namespace {

constexpr std::string_view kTrackSeparators = " !\"#$%&()*+,-./:;<=>?@[\\]^_`{|}~";
// Unlike kTrackSeparators, this set leaves out the double quote and "(", so a title such as
// "(Intro)" keeps its opening bracket.
constexpr std::string_view kTitleLeadingPunctuation = " !#$%&)*+,-./:;<=>?@[\\]^_`{|}~";
constexpr std::string_view kWordDelimiters = "~!@#$%^&*()_+`-={}|[]\\:\";<>?,./ ";

// Names may be written with the typographic apostrophe as well as the plain one.
constexpr char32_t kRightSingleQuote = 0x2019;

bool InSet(std::string_view set, char32_t c) {
    // The c < 0x80 check keeps the narrowing cast from folding a larger code point onto an ASCII
    // byte that happens to be in the set.
    return c < 0x80 && set.find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsAsciiDigit(char32_t c) {
    return c >= '0' && c <= '9';
}

// An empty view is not a number, so IsNumber("") and IsNumber("-") are both false.
bool IsAllAsciiDigits(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
}

// Replaces every occurrence of `from`, scanning left to right and continuing after each
// replacement, so the replacement text is never matched again.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // For example, ReplaceAll("a,,b", ",", ", ") gives "a, , b".
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t hit = text.find(from, pos);
        if (hit == std::string_view::npos) {
            break;
        }
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

// Only the blank is merged: "a  \t b" becomes "a \t b", and the tab is kept.
std::string ShrinkBlankRuns(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == ' ' && !out.empty() && out.back() == ' ') {
            continue;
        }
        out.push_back(c);
    }
    return out;
}

// Upper-cases the character that starts at `pos` when it is valid; returns its length in bytes.
std::size_t AppendChar(std::string& out, std::string_view text, std::size_t pos, bool upper,
                       char32_t* decoded) {
    // An invalid byte is copied unchanged, and the caller sees kReplacementChar instead of its
    // value.
    const Utf8Char ch = DecodeUtf8Char(text, pos);
    if (ch.valid) {
        const char32_t cp = upper ? ToUpperChar(ch.code_point) : ch.code_point;
        AppendUtf8(out, cp);
        *decoded = ch.code_point;
    } else {
        out.push_back(text[pos]);
        *decoded = kReplacementChar;
    }
    return ch.length;
}

// Letters, digits, blank, dot, hyphen and both apostrophes may appear in first names such as "J.
// R." or "Anne-Marie"; any other character ends them.
bool BelongsToFirstNames(const Utf8Char& ch) {
    if (!ch.valid) {
        return false;
    }
    const char32_t c = ch.code_point;
    return c == '.' || c == ' ' || c == '-' || c == '\'' || c == kRightSingleQuote ||
           IsLetterOrDigitChar(c);
}

// Whether CleanUpText has anything to do besides trimming: control characters, the
// punctuation it spaces, runs of blanks or "- -". Most names and titles have none of these.
bool NeedsTidying(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (static_cast<unsigned char>(c) < 32 || c == '.' || c == ',' || c == ';') {
            return true;
        }
        if (i > 0 && c == ' ' && text[i - 1] == ' ') {
            return true;
        }
        if (i > 1 && c == '-' && text[i - 1] == ' ' && text[i - 2] == '-') {
            return true;
        }
    }
    return false;
}

} // namespace

std::string CleanUpText(std::string_view text) {
    // Text that needs no tidying is only trimmed, which gives the same result as the full chain
    // would.
    if (!NeedsTidying(text)) {
        return Trim(text);
    }
    std::string s(text);
    for (char& c : s) {
        if (static_cast<unsigned char>(c) < 32) {
            c = ' ';
        }
    }
    // The order matters. Blanks before "." and "," go first, then one blank is added after each
    // "," and ";", and only then are blank runs shrunk. So "a ,b" becomes "a, b" and "a,  b"
    // becomes "a, b".
    s = ReplaceAll(s, " .", ".");
    s = ReplaceAll(s, " ,", ",");
    s = ReplaceAll(s, ",", ", ");
    s = ReplaceAll(s, ";", "; ");
    s = ShrinkBlankRuns(s);
    // This runs after shrinking, so "x -  - y" becomes "x - - y" and then "x -- y".
    s = ReplaceAll(s, "- -", "--");
    return Trim(s);
}

std::string CapitalizeWords(std::string_view text) {
    const std::string lower = ToLowerUtf8(text);
    std::string out;
    out.reserve(lower.size());
    // The whole text is lowered first, then the first character and each one after a
    // kWordDelimiters character is raised. "o'NEIL-smith" gives "O'neil-Smith", because the
    // apostrophe is not a delimiter.
    bool upper_next = true;
    std::size_t pos = 0;
    while (pos < lower.size()) {
        char32_t cp = 0;
        pos += AppendChar(out, lower, pos, upper_next, &cp);
        upper_next = InSet(kWordDelimiters, cp);
    }
    return UpperRomanAndCatalogue(out);
}

std::string CapitalizePhrase(std::string_view text) {
    const std::string lower = ToLowerUtf8(text);
    std::string out;
    out.reserve(lower.size());
    // Leading digits and punctuation are passed over, so "1. HELLO world" gives "1. Hello world".
    bool done = false;
    std::size_t pos = 0;
    while (pos < lower.size()) {
        const Utf8Char ch = DecodeUtf8Char(lower, pos);
        // The first character with an upper-case form: a..z in ASCII, any cased letter beyond.
        if (!done && ch.valid && ToUpperChar(ch.code_point) != ch.code_point) {
            AppendUtf8(out, ToUpperChar(ch.code_point));
            done = true;
        } else {
            out.append(lower, pos, ch.length);
        }
        pos += ch.length;
    }
    return UpperRomanAndCatalogue(out);
}

std::string UpperRomanAndCatalogue(std::string_view text) {
    static constexpr std::array<std::string_view, 20> kPatterns = {
        " i ",  " i.",   " ii",   " ii.",   " iii", " iii.", " iv ", " iv.", " vi ", " vi.",
        " vii", " vii.", " viii", " viii.", " ix ", " ix.",  " bwv", " tv",  " rv",  " kv"};
    std::string s;
    s.reserve(text.size() + 2);
    // The padding blanks let patterns match at the very start and end, for example " ix " in "No.
    // Ix". CleanUpText trims the padding off again.
    s.push_back(' ');
    s.append(text);
    s.push_back(' ');
    // The patterns are ASCII, so matching byte-wise ignoring ASCII case never splits a multi-byte
    // character, and upper-casing in place keeps every offset. Overlapping hits (" i i ") are all
    // upper-cased.
    for (const std::string_view pattern : kPatterns) {
        if (s.size() < pattern.size()) {
            continue;
        }
        // For example, " Bwv 1007 " matches " bwv" and becomes " BWV 1007 ".
        for (std::size_t i = 0; i + pattern.size() <= s.size(); ++i) {
            bool match = true;
            for (std::size_t k = 0; k < pattern.size() && match; ++k) {
                match = AsciiLower(s[i + k]) == pattern[k];
            }
            if (match) {
                for (std::size_t k = 0; k < pattern.size(); ++k) {
                    s[i + k] = AsciiUpper(s[i + k]);
                }
            }
        }
    }
    return CleanUpText(s);
}

std::string TransposeNames(std::string_view text) {
    const std::string s = CleanUpText(text);
    // With a comma, the part after it moves to the front: "Bach, Johann" gives "Johann Bach".
    // Without one, the first word moves to the back: "Johann Bach" gives "Bach, Johann". A single
    // word is returned unchanged.
    const std::size_t comma = s.find(',');
    if (comma != std::string::npos) {
        return Trim(Trim(std::string_view(s).substr(comma + 1)) + " " + s.substr(0, comma));
    }
    const std::size_t blank = s.find(' ');
    if (blank == std::string::npos) {
        return s;
    }
    return s.substr(blank + 1) + ", " + s.substr(0, blank);
}

std::string FirstNameSurname(std::string_view text) {
    // Only ", " splits. The surname is inserted where the first names end, and at most 99
    // characters after ", " are kept: "Bach, Johann Sebastian (arr.)" gives "Johann Sebastian Bach
    // (arr.)".
    const std::size_t sep = text.find(", ");
    if (sep == std::string_view::npos) {
        return std::string(text);
    }
    const std::string surname = Trim(text.substr(0, sep));
    const std::string rest = Trim(Utf8Substr(text.substr(sep + 2), 0, 99));
    std::size_t pos = 0;
    while (pos < rest.size()) {
        const Utf8Char ch = DecodeUtf8Char(rest, pos);
        if (!BelongsToFirstNames(ch)) {
            break;
        }
        pos += ch.length;
    }
    if (pos >= rest.size()) {
        return Trim(rest + " " + surname);
    }
    // The surname goes right after the first names; whatever spacing stood before the first
    // other character stays between the surname and that character.
    const std::string head = TrimRight(std::string_view(rest).substr(0, pos));
    const std::string tail = rest.substr(pos);
    // When the text after ", " starts with a character outside first names, the surname goes in
    // front: "X, (live)" gives "X (live)".
    if (head.empty()) {
        return Trim(surname + " " + tail);
    }
    const std::string gap = rest.substr(head.size(), pos - head.size());
    return Trim(head + " " + surname + gap + tail);
}

std::string TitleFromName(std::string_view text) {
    std::string_view s = text;
    // Two leading digits plus a separator are dropped, and then leading punctuation: "07 - Intro"
    // loses "07 ", then "- ", leaving "Intro".
    const Utf8Char c0 = DecodeUtf8Char(s, 0);
    const Utf8Char c1 = DecodeUtf8Char(s, c0.length);
    const Utf8Char c2 = DecodeUtf8Char(s, c0.length + c1.length);
    if (c0.valid && c1.valid && c2.valid && IsAsciiDigit(c0.code_point) &&
        IsAsciiDigit(c1.code_point) && InSet(kTrackSeparators, c2.code_point)) {
        s.remove_prefix(c0.length + c1.length + c2.length);
    }
    const std::string trimmed = Trim(s);
    std::size_t first = 0;
    while (first < trimmed.size() &&
           InSet(kTitleLeadingPunctuation, static_cast<unsigned char>(trimmed[first]))) {
        ++first;
    }
    return TrimLeft(std::string_view(trimmed).substr(first));
}

TrackNumberAndTitle TrackNumberFromName(std::string_view text) {
    std::string number;
    std::string_view title = text;
    // Character positions 2 and 3 (counted from 1) are the only places a separator may end the
    // number: one- and two-digit track numbers.
    const std::size_t second = DecodeUtf8Char(text, 0).length;
    const std::size_t third = second + DecodeUtf8Char(text, second).length;
    // The first separator found at position 2 or 3 ends the search even if its candidate is
    // rejected. "1 Intro" gives "01" and "Intro", and "12-Song" gives "12" and "Song". "1 A" keeps
    // everything as the title, because one character is too short.
    for (const std::size_t at : {second, third}) {
        const Utf8Char ch = DecodeUtf8Char(text, at);
        if (!ch.valid || !InSet(kTrackSeparators, ch.code_point)) {
            continue;
        }
        const std::string_view candidate = text.substr(0, at);
        const std::string_view after = text.substr(at + ch.length);
        if (Utf8Length(after) > 1 && IsAllAsciiDigits(candidate)) {
            number = std::string(candidate);
            title = after;
        }
        break;
    }
    TrackNumberAndTitle result;
    number = PadLeftZeros(Trim(number), 2);
    // A number of zero, or no number at all (padded to "00"), leaves result.number empty.
    if (number != "00") {
        result.number = number;
    }
    result.title = Trim(title);
    // Without a number, leading "-- " marks are removed repeatedly: "-- -- Song" gives "Song".
    while (result.number.empty() && result.title.compare(0, 3, "-- ") == 0) {
        result.title = Trim(std::string_view(result.title).substr(3));
    }
    return result;
}

std::string CleanTagText(std::string_view text) {
    std::string s(text);
    for (char& c : s) {
        if (c == '_' || c == '\t') {
            c = ' ';
        }
    }
    return Trim(s);
}

bool IsNumber(std::string_view text) {
    const std::string s = Trim(text);
    std::string_view digits = s;
    // Surrounding blanks are trimmed and one leading minus is allowed; "+5" and "1.5" are not
    // numbers.
    if (!digits.empty() && digits.front() == '-') {
        digits.remove_prefix(1);
    }
    return IsAllAsciiDigits(digits);
}

int StrToIntOrZero(std::string_view text) {
    if (!IsNumber(text)) {
        return 0;
    }
    const std::string s = Trim(text);
    int value = 0;
    const auto [end, err] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (err != std::errc() || end != s.data() + s.size()) {
        return 0; // out of the range of int
    }
    return value;
}

std::string GroupThousands(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit whose count of remaining digits is a multiple of three:
        // 1234567 gives "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[i];
    }
    return grouped;
}

std::string PadLeftZeros(std::string_view text, int width) {
    const std::size_t length = Utf8Length(text);
    // The width counts characters, not bytes; ("7", 3) gives "007".
    if (width <= 0 || length >= static_cast<std::size_t>(width)) {
        return std::string(text);
    }
    std::string out(static_cast<std::size_t>(width) - length, '0');
    out.append(text);
    return out;
}

std::string StripLeadingZeros(std::string_view text) {
    // All zeros, or empty text, give an empty string rather than "0".
    const std::size_t first = text.find_first_not_of('0');
    return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

// False gives an empty string, not "0", just as IntToField gives one for zero.
std::string BoolToFlag(bool value) {
    return value ? "1" : "";
}

std::string IntToField(std::int64_t value) {
    return value == 0 ? "" : std::to_string(value);
}

std::vector<std::string> SplitList(std::string_view text) {
    // ", " is a "," followed by a blank that trimming removes, so "," and ";" are the only
    // separators to look for.
    std::vector<std::string> items;
    std::size_t start = 0;
    // Using <= lets the empty piece after a trailing separator be seen and dropped; "a,,b;" gives
    // {"a", "b"}, and "" gives none.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(",;", start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string item = Trim(text.substr(start, end - start));
        if (!item.empty()) {
            items.push_back(std::move(item));
        }
        start = end + 1;
    }
    return items;
}

// SplitList splits this back as long as no item holds "," or ";".
std::string JoinList(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            out.append(", ");
        }
        out.append(items[i]);
    }
    return out;
}

// TextToCaption doubles each "&" and this turns each "&&" back into one, so "R&B" becomes "R&&B"
// and back again.
std::string CaptionToText(std::string_view caption) {
    return ReplaceAll(caption, "&&", "&");
}

std::string TextToCaption(std::string_view text) {
    return ReplaceAll(text, "&", "&&");
}

char SafeFileChar(char c) {
    switch (c) {
    case '"':
        return '\'';
    case ':':
        return ';';
    case '<':
        return '[';
    case '>':
        return ']';
    case '\\':
    case '/':
    case '*':
    case '?':
    case '|':
        return '_';
    default:
        return c;
    }
}

char32_t SafeFileChar(char32_t c) {
    // Code points at 0x80 and above are never changed, so the char overload only ever sees ASCII.
    if (c >= 0x80) {
        return c;
    }
    return static_cast<char32_t>(static_cast<unsigned char>(SafeFileChar(static_cast<char>(c))));
}

bool IsDelimiter(char32_t c) {
    return !IsLetterOrDigitChar(c);
}

std::uint64_t HexStrToDec(std::string_view text) {
    std::uint64_t value = 0;
    // Characters other than hex digits are skipped, not rejected: "0x1F" reads the digits 0, 1 and
    // F and gives 31, and "" gives 0.
    for (const char c : text) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            continue;
        }
        value = (value << 4) | digit; // unsigned: the oldest digits shift out, never overflow
    }
    return value;
}

// Every value, the last included, is followed by a comma: {1, -2} gives "1,-2,", which
// TextToIntList reads back as {1, -2}.
std::string IntListToText(const std::vector<int>& values) {
    std::string out;
    for (const int v : values) {
        out.append(std::to_string(v));
        out.push_back(',');
    }
    return out;
}

std::vector<int> TextToIntList(std::string_view text, std::size_t capacity) {
    std::vector<int> values;
    std::size_t start = 0;
    // At most capacity values are taken. Items that are empty, not whole numbers or out of the
    // range of int are skipped, not stored as zero: "1,x, 3" gives {1, 3}.
    while (start < text.size() && values.size() < capacity) {
        std::size_t end = text.find(',', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view item = text.substr(start, end - start);
        const std::string trimmed = Trim(item);
        int value = 0;
        const auto [ptr, err] =
            std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
        if (IsNumber(trimmed) && err == std::errc() && ptr == trimmed.data() + trimmed.size()) {
            values.push_back(value);
        }
        start = end + 1;
    }
    return values;
}

} // namespace jk::core
