#include "database/FoldedSort.h"

#include "core/Utf8.h"

#include <array>

namespace jk::database {

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
constexpr std::uint64_t kLowBits = 0x0101010101010101ull;
// The value past Unicode that stands for an invalid byte (as jk::core::CompareIgnoreCase
// ranks it).
constexpr char32_t kInvalidByteBase = 0x110000;

// Writes `value` at `p` in the ordered form; returns the bytes written (1 to 4).
std::size_t PutOrderedUtf8(char* p, char32_t value) {
    if (value < 0x80) {
        p[0] = static_cast<char>(value);
        return 1;
    }
    if (value < 0x800) {
        p[0] = static_cast<char>(0xC0 | (value >> 6));
        p[1] = static_cast<char>(0x80 | (value & 0x3F));
        return 2;
    }
    if (value < 0x10000) {
        p[0] = static_cast<char>(0xE0 | (value >> 12));
        p[1] = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        p[2] = static_cast<char>(0x80 | (value & 0x3F));
        return 3;
    }
    p[0] = static_cast<char>(0xF0 | (value >> 18));
    p[1] = static_cast<char>(0x80 | ((value >> 12) & 0x3F));
    p[2] = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    p[3] = static_cast<char>(0x80 | (value & 0x3F));
    return 4;
}

// Folded values of U+0000..U+07FF (Latin, Greek, Cyrillic, Hebrew, Arabic and more), worked out
// once: the locale's case mapping costs more than the rest of folding a name.
const std::array<char32_t, 0x800>& TwoByteFolds() {
    static const std::array<char32_t, 0x800> table = [] {
        std::array<char32_t, 0x800> folds{};
        for (char32_t c = 0; c < 0x800; ++c) {
            folds[c] = core::FoldCase(c);
        }
        return folds;
    }();
    return table;
}

// The `count` (1..8) bytes at `p` in the first `count` bytes of a word, the others zero.
std::uint64_t LoadBytes(const char* p, std::size_t count) {
    std::uint64_t word = 0;
    if (count == 8) {
        std::memcpy(&word, p, 8);
        return word;
    }
    if constexpr (std::endian::native == std::endian::little) {
        // Two overlapping loads put the same bytes in the same places.
        if (count >= 4) {
            std::uint32_t low = 0;
            std::uint32_t high = 0;
            std::memcpy(&low, p, 4);
            std::memcpy(&high, p + count - 4, 4);
            return low | (std::uint64_t{high} << (8 * (count - 4)));
        }
        if (count >= 2) {
            std::uint16_t low = 0;
            std::uint16_t high = 0;
            std::memcpy(&low, p, 2);
            std::memcpy(&high, p + count - 2, 2);
            return low | (std::uint64_t{high} << (8 * (count - 2)));
        }
        return static_cast<unsigned char>(p[0]);
    } else {
        unsigned char bytes[8] = {};
        for (std::size_t k = 0; k < count; ++k) {
            bytes[k] = static_cast<unsigned char>(p[k]);
        }
        std::memcpy(&word, bytes, 8);
        return word;
    }
}

// A word whose first `count` (0..8) bytes are 0xFF, the others zero.
std::uint64_t FirstBytesMask(std::size_t count) {
    if (count >= 8) {
        return ~std::uint64_t{0};
    }
    if constexpr (std::endian::native == std::endian::little) {
        return (std::uint64_t{1} << (8 * count)) - 1;
    } else {
        return count == 0 ? 0 : ~std::uint64_t{0} << (64 - 8 * count);
    }
}

} // namespace

// Appends `text` folded for comparing (see above).
void AppendFolded(ByteBuffer& out, std::string_view text) {
    const char* const source = text.data();
    const std::size_t size = text.size();
    // A character never takes more than four bytes per byte folded; eight more let every step
    // write a whole word.
    char* const place = out.Room(4 * size + 8);
    std::size_t at = 0;
    std::size_t pos = 0;
    while (pos < size) {
        // Up to eight bytes at once: the plain ASCII ones before the first NUL or non-ASCII
        // byte get the 0x20 bit of every 'A'..'Z' set together (no byte carries into the next,
        // as every byte is below 0x80).
        const std::size_t chunk = std::min<std::size_t>(size - pos, 8);
        std::uint64_t word = LoadBytes(source + pos, chunk);
        std::size_t clean = 0;
        if constexpr (std::endian::native == std::endian::little) {
            const std::uint64_t bad =
                ((word & kHighBits) | ((word - kLowBits) & ~word & kHighBits)) &
                FirstBytesMask(chunk);
            clean = bad == 0 ? chunk : static_cast<std::size_t>(std::countr_zero(bad)) / 8;
        } else {
            auto plain = [](char c) { return c != 0 && static_cast<unsigned char>(c) < 0x80; };
            while (clean < chunk && plain(source[pos + clean])) {
                ++clean;
            }
        }
        if (clean > 0) {
            word &= FirstBytesMask(clean); // no carry can reach the clean bytes
            const std::uint64_t from_a = word + 0x3F3F3F3F3F3F3F3Full; // high bit: >= 'A'
            const std::uint64_t past_z = word + 0x2525252525252525ull; // high bit: > 'Z'
            word |= ((from_a & ~past_z) & kHighBits) >> 2;
            std::memcpy(place + at, &word, 8);
            at += clean;
            pos += clean;
            continue;
        }
        // NUL or a non-ASCII character: its folded form may be longer or shorter.
        const auto c = static_cast<unsigned char>(source[pos]);
        if (c == 0) {
            place[at] = '\0';
            place[at + 1] = '\x01';
            at += 2;
            ++pos;
        } else if (c >= 0xC2 && c <= 0xDF && pos + 1 < size &&
                   (static_cast<unsigned char>(source[pos + 1]) & 0xC0) == 0x80) {
            const char32_t code_point =
                ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(source[pos + 1]) & 0x3Fu);
            at += PutOrderedUtf8(place + at, TwoByteFolds()[code_point]);
            pos += 2;
        } else {
            const core::Utf8Char ch = core::DecodeUtf8Char(text, pos);
            at += PutOrderedUtf8(place + at,
                                 ch.valid ? core::FoldCase(ch.code_point) : kInvalidByteBase + c);
            pos += ch.length;
        }
    }
    out.Grow(at);
}

} // namespace jk::database
