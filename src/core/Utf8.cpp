/*
 * Reads UTF-8 one character at a time with DecodeUtf8Char. Counting, offsets, substrings, case
 * mapping and comparison all loop on it, advancing by the length it reports. An invalid byte
 * always reports length 1, so every loop makes progress and never reads past the end. ASCII is
 * case-mapped and classified inline; other code points go through the wide-character functions of
 * a process-wide UTF-8 C locale. When no such locale can be created, non-ASCII characters are left
 * unchanged and count as non-letters.
 */
#include "core/Utf8.h"

#include <locale.h>
#include <wctype.h>

namespace jk::core {
namespace {

// Case mapping needs a locale that knows all of Unicode; the plain C locale maps ASCII only.
// Created once and kept for the life of the process.
locale_t UnicodeLocale() {
    // The function-local static is initialised once, on first use. The result may still be the
    // null locale, and every caller checks for that.
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (l == static_cast<locale_t>(0)) {
            l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(0));
        }
        return l;
    }();
    return loc;
}

bool IsContinuation(unsigned char byte) {
    // Continuation bytes have the bit form 10xxxxxx.
    return (byte & 0xC0) == 0x80;
}

bool IsUnicodeScalar(char32_t cp) {
    return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

// Value used for comparisons: folded code point, or a value past Unicode for an invalid byte so
// that it differs from every character and from every other invalid byte.
char32_t CompareValue(std::string_view text, std::size_t pos, std::size_t& length) {
    const Utf8Char ch = DecodeUtf8Char(text, pos);
    length = ch.length;
    if (!ch.valid) {
        // The result lies past every folded code point, and each invalid byte gets its own value:
        // byte 0xFF gives 0x1100FF. Invalid bytes therefore sort after all valid characters and
        // never match each other.
        return 0x110000 + static_cast<unsigned char>(text[pos]);
    }
    return FoldCase(ch.code_point);
}

// Valid characters are mapped and re-encoded. Invalid bytes are copied one at a time, so bytes the
// decoder cannot read survive the mapping.
template <typename Map> std::string MapChars(std::string_view text, Map map) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const Utf8Char ch = DecodeUtf8Char(text, pos);
        if (ch.valid) {
            AppendUtf8(out, map(ch.code_point));
        } else {
            out.push_back(text[pos]);
        }
        pos += ch.length;
    }
    return out;
}

// Uses the same test as TrimView: bytes up to and including 0x20. Bytes of multi-byte sequences
// are 0x80 or above, so trimming never cuts a character.
bool IsBlankByte(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

} // namespace

Utf8Char DecodeUtf8Char(std::string_view text, std::size_t pos) {
    Utf8Char result;
    // Returns the default: length 0, not valid, kReplacementChar.
    if (pos >= text.size()) {
        return result;
    }
    // Set before any check can fail, so every invalid return consumes exactly one byte.
    result.length = 1;
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80) {
        result.code_point = lead;
        result.valid = true;
        return result;
    }
    std::size_t need = 0;
    char32_t cp = 0;
    // Bounds for the second byte exclude overlong forms, surrogates and values past U+10FFFF.
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0) {
            lo = 0xA0;
        } else if (lead == 0xED) {
            hi = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        cp = lead & 0x07;
        if (lead == 0xF0) {
            lo = 0x90;
        } else if (lead == 0xF4) {
            hi = 0x8F;
        }
    } else {
        return result; // stray continuation byte or a lead byte that is never valid
    }
    // The bytes left, counting the lead, must be at least need + 1. The text "\xE2\x82" at the end
    // has 2 bytes left with need 2, so it is invalid.
    if (text.size() - pos <= need) {
        return result; // truncated at the end of the text
    }
    const unsigned char second = at(1);
    if (second < lo || second > hi) {
        return result;
    }
    for (std::size_t i = 1; i <= need; ++i) {
        const unsigned char b = at(i);
        if (!IsContinuation(b)) {
            return result;
        }
        // Example for E2 82 AC: cp starts at 2, becomes (2<<6)|2 = 0x82, then (0x82<<6)|0x2C =
        // 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    result.code_point = cp;
    result.length = need + 1;
    result.valid = true;
    return result;
}

std::u32string DecodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const Utf8Char ch = DecodeUtf8Char(text, pos);
        // An invalid byte contributes its default kReplacementChar.
        out.push_back(ch.code_point);
        pos += ch.length;
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t code_point) {
    char32_t cp = IsUnicodeScalar(code_point) ? code_point : kReplacementChar;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        // Example: U+00E9 gives C3 A9.
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string EncodeUtf8(std::u32string_view code_points) {
    std::string out;
    out.reserve(code_points.size());
    for (const char32_t cp : code_points) {
        AppendUtf8(out, cp);
    }
    return out;
}

bool IsValidUtf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const Utf8Char ch = DecodeUtf8Char(text, pos);
        if (!ch.valid) {
            return false;
        }
        pos += ch.length;
    }
    return true;
}

std::string Latin1ToUtf8(std::string_view text) {
    std::string out;
    // Bytes 0x80 to 0xFF each take two bytes in UTF-8, so twice the size is the most needed.
    out.reserve(text.size() * 2);
    for (const char ch : text) {
        AppendUtf8(out, static_cast<unsigned char>(ch));
    }
    return out;
}

std::size_t Utf8Length(std::string_view text) {
    std::size_t count = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Each invalid byte has length 1 and counts as one character.
        pos += DecodeUtf8Char(text, pos).length;
        ++count;
    }
    return count;
}

std::size_t Utf8Offset(std::string_view text, std::size_t index) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < index && pos < text.size(); ++i) {
        pos += DecodeUtf8Char(text, pos).length;
    }
    return pos;
}

std::string Utf8Substr(std::string_view text, std::size_t start, std::size_t count) {
    const std::size_t begin = Utf8Offset(text, start);
    // The end is measured within the rest of the text. A `start` past the end gives begin equal to
    // the size, so the result is empty. A count of npos runs to the end.
    const std::size_t end = begin + Utf8Offset(text.substr(begin), count);
    return std::string(text.substr(begin, end - begin));
}

char32_t ToUpperChar(char32_t code_point) {
    // ASCII is mapped without the locale, so it works even when no UTF-8 locale exists.
    if (code_point < 0x80) {
        return (code_point >= 'a' && code_point <= 'z') ? code_point - ('a' - 'A') : code_point;
    }
    const locale_t loc = UnicodeLocale();
    if (loc == static_cast<locale_t>(0) || !IsUnicodeScalar(code_point)) {
        return code_point;
    }
    // A mapped value that is not a Unicode scalar is discarded in favour of the input.
    const wint_t mapped = towupper_l(static_cast<wint_t>(code_point), loc);
    return IsUnicodeScalar(static_cast<char32_t>(mapped)) ? static_cast<char32_t>(mapped)
                                                          : code_point;
}

char32_t ToLowerChar(char32_t code_point) {
    if (code_point < 0x80) {
        return (code_point >= 'A' && code_point <= 'Z') ? code_point + ('a' - 'A') : code_point;
    }
    const locale_t loc = UnicodeLocale();
    if (loc == static_cast<locale_t>(0) || !IsUnicodeScalar(code_point)) {
        return code_point;
    }
    const wint_t mapped = towlower_l(static_cast<wint_t>(code_point), loc);
    return IsUnicodeScalar(static_cast<char32_t>(mapped)) ? static_cast<char32_t>(mapped)
                                                          : code_point;
}

char32_t FoldCase(char32_t code_point) {
    return ToLowerChar(ToUpperChar(code_point));
}

bool IsLetterChar(char32_t code_point) {
    if (code_point < 0x80) {
        // Only ASCII letters here; digits are added by IsLetterOrDigitChar.
        return (code_point >= 'a' && code_point <= 'z') || (code_point >= 'A' && code_point <= 'Z');
    }
    const locale_t loc = UnicodeLocale();
    if (loc == static_cast<locale_t>(0) || !IsUnicodeScalar(code_point)) {
        return false;
    }
    return iswalpha_l(static_cast<wint_t>(code_point), loc) != 0;
}

bool IsLetterOrDigitChar(char32_t code_point) {
    return (code_point >= '0' && code_point <= '9') || IsLetterChar(code_point);
}

std::string ToUpperUtf8(std::string_view text) {
    return MapChars(text, ToUpperChar);
}

std::string ToLowerUtf8(std::string_view text) {
    return MapChars(text, ToLowerChar);
}

namespace {

// Compares character by character, case folded, until either text ends; `pa` and `pb` tell how
// far each text got. 0 when the common part is equal.
int CompareCommonPart(std::string_view a, std::string_view b, std::size_t& pa, std::size_t& pb) {
    // Stops as soon as either text runs out, leaving `pa` and `pb` at the first unread bytes.
    while (pa < a.size() && pb < b.size()) {
        std::size_t la = 0;
        std::size_t lb = 0;
        const char32_t ca = CompareValue(a, pa, la);
        const char32_t cb = CompareValue(b, pb, lb);
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
        pa += la;
        pb += lb;
    }
    return 0;
}

} // namespace

int CompareIgnoreCase(std::string_view a, std::string_view b) {
    std::size_t pa = 0;
    std::size_t pb = 0;
    // When the common part is equal, the text with bytes left is greater: "Bea" against "Beatles"
    // gives -1.
    if (const int order = CompareCommonPart(a, b, pa, pb); order != 0) {
        return order;
    }
    if (pa < a.size()) {
        return 1;
    }
    if (pb < b.size()) {
        return -1;
    }
    return 0;
}

bool EqualOverShorterIgnoreCase(std::string_view a, std::string_view b) {
    std::size_t pa = 0;
    std::size_t pb = 0;
    // The remaining bytes are ignored, so "Bea" and "Beatles" count as equal.
    return CompareCommonPart(a, b, pa, pb) == 0;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return CompareIgnoreCase(a, b) == 0;
}

std::string Trim(std::string_view text) {
    return std::string(TrimView(text));
}

std::string TrimLeft(std::string_view text) {
    std::size_t first = 0;
    while (first < text.size() && IsBlankByte(text[first])) {
        ++first;
    }
    return std::string(text.substr(first));
}

std::string TrimRight(std::string_view text) {
    std::size_t last = text.size();
    while (last > 0 && IsBlankByte(text[last - 1])) {
        --last;
    }
    return std::string(text.substr(0, last));
}

} // namespace jk::core
