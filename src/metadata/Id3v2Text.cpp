/*
 * Converts ID3v2 frame text between the tag's byte encodings and UTF-8 strings. DecodeId3String
 * reads one string starting at `pos` in ISO-8859-1, UTF-16 with a mark, UTF-16 big-endian or
 * UTF-8, and moves `pos` past the string and its terminator. DecodeId3StringList repeats that for
 * multi-value frames. Every character below 32 goes through ControlStep: a zero ends the string,
 * line breaks and tabs are kept only in multi-line mode, and other control characters fail.
 * EncodeId3String writes the reverse, and ChooseEncoding picks an encoding that the tag version
 * allows and the texts fit.
 */
#include "metadata/Id3v2Text.h"

#include "core/Utf8.h"
#include "metadata/Id3v2Result.h"

namespace jk::metadata {
namespace {

// kKeep appends the character and goes on, kEnd stops without it, kEndKeep appends it and then
// stops, and kBad fails the whole string.
enum class Step { kKeep, kEnd, kEndKeep, kBad };

// What a character below 32 does to a string.
Step ControlStep(char32_t c, bool multi_line) {
    if (c >= 32) {
        return Step::kKeep;
    }
    if (c == 0) {
        return Step::kEnd;
    }
    // In single-line mode a break ends the string but stays in it: Latin-1 "a\nb" decodes to "a\n"
    // with pos left on the 'b'.
    if (c == 10 || c == 13) {
        return multi_line ? Step::kKeep : Step::kEndKeep;
    }
    if (c == 9 && multi_line) {
        return Step::kKeep;
    }
    return Step::kBad;
}

bool IsHighSurrogate(std::uint32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(std::uint32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// One code point of `text` at `pos`: invalid UTF-8 bytes stand for their ISO-8859-1 character.
char32_t NextChar(std::string_view text, std::size_t& pos) {
    // pos moves by the sequence length, or by one byte when the sequence is invalid, so loops over
    // this function always advance.
    const core::Utf8Char c = core::DecodeUtf8Char(text, pos);
    if (!c.valid) {
        return static_cast<unsigned char>(text[pos++]);
    }
    pos += c.length;
    return c.code_point;
}

// Reads units until fewer than two bytes remain or ControlStep stops. A surrogate pair combines:
// D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate without a following
// low one, or a lone low surrogate, gives kFrameBadCharacter.
int DecodeUtf16(std::span<const std::uint8_t> content, std::size_t& pos, bool big_endian,
                bool multi_line, std::string& out) {
    while (pos + 1 < content.size()) {
        auto unit_at = [&](std::size_t at) {
            return big_endian ? (std::uint32_t{content[at]} << 8) | content[at + 1]
                              : (std::uint32_t{content[at + 1]} << 8) | content[at];
        };
        std::uint32_t unit = unit_at(pos);
        pos += 2;
        char32_t code = unit;
        if (IsHighSurrogate(unit)) {
            if (pos + 1 >= content.size() || !IsLowSurrogate(unit_at(pos))) {
                return kFrameBadCharacter;
            }
            code = 0x10000 + ((unit - 0xD800) << 10) + (unit_at(pos) - 0xDC00);
            pos += 2;
        } else if (IsLowSurrogate(unit)) {
            return kFrameBadCharacter;
        }
        switch (ControlStep(code, multi_line)) {
        case Step::kEnd:
            return kFrameOk;
        case Step::kEndKeep:
            core::AppendUtf8(out, code);
            return kFrameOk;
        case Step::kBad:
            out.clear();
            return kFrameControlCharacter;
        case Step::kKeep:
            core::AppendUtf8(out, code);
            break;
        }
    }
    pos = content.size(); // a stray odd byte at the end is ignored
    return kFrameOk;
}

} // namespace

// When pos is beyond the end the result is kFrameEmpty, and when pos is exactly at the end the
// result is kFrameOk with an empty `out`. Callers read pos afterwards to find where the next
// string starts.
int DecodeId3String(std::span<const std::uint8_t> content, std::size_t& pos, std::uint8_t encoding,
                    bool multi_line, std::string& out) {
    out.clear();
    if (pos > content.size()) {
        return kFrameEmpty;
    }
    switch (encoding) {
    case kEncodingLatin1:
        while (pos < content.size()) {
            const char32_t c = content[pos++];
            switch (ControlStep(c, multi_line)) {
            case Step::kEnd:
                return kFrameOk;
            case Step::kEndKeep:
                core::AppendUtf8(out, c);
                return kFrameOk;
            case Step::kBad:
                out.clear();
                return kFrameControlCharacter;
            case Step::kKeep:
                core::AppendUtf8(out, c);
                break;
            }
        }
        return kFrameOk;
    case kEncodingUtf16: {
        // Fewer than two bytes left counts as an empty string, and pos is moved to the end.
        if (pos + 1 >= content.size()) {
            pos = content.size();
            return kFrameOk;
        }
        if (content[pos] == 0 && content[pos + 1] == 0) {
            pos += 2; // an empty string written without a byte-order mark
            return kFrameOk;
        }
        // FF FE selects little-endian and FE FF big-endian. Any other pair means the mark is
        // missing, and the string is refused.
        bool big_endian = false;
        if (content[pos] == 0xFE && content[pos + 1] == 0xFF) {
            big_endian = true;
        } else if (!(content[pos] == 0xFF && content[pos + 1] == 0xFE)) {
            return kFrameControlCharacter;
        }
        pos += 2;
        return DecodeUtf16(content, pos, big_endian, multi_line, out);
    }
    // Big-endian UTF-16 has no mark, so its units start right at pos.
    case kEncodingUtf16Be:
        return DecodeUtf16(content, pos, true, multi_line, out);
    case kEncodingUtf8: {
        // Unlike the other branches, invalid UTF-8 fails with kFrameBadCharacter. Valid sequences
        // are copied byte for byte.
        const std::string_view text(reinterpret_cast<const char*>(content.data()), content.size());
        if (text.substr(pos, 3) == "\xEF\xBB\xBF") {
            pos += 3; // a byte-order mark some writers put in front
        }
        while (pos < text.size()) {
            const core::Utf8Char c = core::DecodeUtf8Char(text, pos);
            if (!c.valid) {
                return kFrameBadCharacter;
            }
            pos += c.length;
            switch (ControlStep(c.code_point, multi_line)) {
            case Step::kEnd:
                return kFrameOk;
            case Step::kEndKeep:
                out.append(text.substr(pos - c.length, c.length));
                return kFrameOk;
            case Step::kBad:
                out.clear();
                return kFrameControlCharacter;
            case Step::kKeep:
                out.append(text.substr(pos - c.length, c.length));
                break;
            }
        }
        return kFrameOk;
    }
    default:
        return kFrameBadEncoding;
    }
}

// `pos` is taken by value. Values are decoded in single-line mode one after another until the
// content ends. On a failure, the values read so far and any partial value are kept and the
// failure code is returned. The `before` check ends the loop when a decode consumed nothing.
int DecodeId3StringList(std::span<const std::uint8_t> content, std::size_t pos,
                        std::uint8_t encoding, std::vector<std::string>& values) {
    values.clear();
    if (pos > content.size()) {
        return kFrameEmpty;
    }
    do {
        std::string value;
        const std::size_t before = pos;
        const int code = DecodeId3String(content, pos, encoding, false, value);
        if (code != kFrameOk) {
            if (!value.empty()) {
                values.push_back(value);
            }
            return code;
        }
        // A value that ended at a line break continues as the next value's start.
        if (!value.empty() && (value.back() == '\n' || value.back() == '\r')) {
            // The break character itself is dropped: "a\nb" gives the values "a" and "b".
            value.pop_back();
        }
        values.push_back(value);
        if (pos == before) {
            break;
        }
    } while (pos < content.size());
    // A terminator after the last value does not start another one.
    while (values.size() > 1 && values.back().empty()) {
        values.pop_back();
    }
    return kFrameOk;
}

// A code point above 0xFF makes this false. Invalid bytes count as their Latin-1 character, so
// they always fit, and an empty text fits.
bool FitsLatin1(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (NextChar(text, pos) > 0xFF) {
            return false;
        }
    }
    return true;
}

// Latin-1 writes '?' for any code point above 0xFF. The default branch, for UTF-8 and any other
// encoding value, writes UTF-8. The terminator is one zero byte, or two for either UTF-16 form.
Bytes EncodeId3String(std::string_view text, std::uint8_t encoding, bool terminate) {
    Bytes out;
    out.reserve(text.size() * (encoding == kEncodingUtf16 || encoding == kEncodingUtf16Be ? 2 : 1) +
                4);
    auto put16 = [&](std::uint32_t unit) {
        if (encoding == kEncodingUtf16) {
            out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
            out.push_back(static_cast<std::uint8_t>(unit >> 8));
        } else {
            out.push_back(static_cast<std::uint8_t>(unit >> 8));
            out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        }
    };
    // The mark FEFF is written little-endian as FF FE. The big-endian form gets no mark.
    if (encoding == kEncodingUtf16) {
        put16(0xFEFF);
    }
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = NextChar(text, pos);
        switch (encoding) {
        case kEncodingLatin1:
            out.push_back(c <= 0xFF ? static_cast<std::uint8_t>(c) : std::uint8_t{'?'});
            break;
        case kEncodingUtf16:
        case kEncodingUtf16Be:
            if (c >= 0x10000) {
                // U+1F600 gives 0xD800 + (0xF600 >> 10) = D83D and 0xDC00 + 0x200 = DE00.
                put16(0xD800 + ((c - 0x10000) >> 10));
                put16(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                put16(c);
            }
            break;
        default: {
            std::string utf8;
            core::AppendUtf8(utf8, c);
            out.insert(out.end(), utf8.begin(), utf8.end());
            break;
        }
        }
    }
    if (terminate) {
        out.push_back(0);
        if (encoding == kEncodingUtf16 || encoding == kEncodingUtf16Be) {
            out.push_back(0);
        }
    }
    return out;
}

// A Latin-1 request is kept only when every text fits. For example, a text holding "Ω" turns it
// into UTF-8 for 2.4 and UTF-16 for 2.3. Any other request at 2.4 is returned unchanged.
std::uint8_t ChooseEncoding(std::uint8_t wanted, std::uint8_t version,
                            std::initializer_list<std::string_view> texts) {
    if (version < 4 && wanted > kEncodingUtf16) {
        return kEncodingUtf16; // 2.3 knows only ISO-8859-1 and UTF-16 with mark
    }
    if (wanted == kEncodingLatin1) {
        for (const std::string_view text : texts) {
            if (!FitsLatin1(text)) {
                return version >= 4 ? kEncodingUtf8 : kEncodingUtf16;
            }
        }
    }
    return wanted;
}

} // namespace jk::metadata
