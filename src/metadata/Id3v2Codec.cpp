/*
 * Byte-level helpers for ID3v2 tags: sync-safe and big-endian integers, unsynchronisation and its
 * reversal, CRC-32, and zlib compression with a size-bounded decompressor. The functions keep no
 * state; encoders append to or fill a caller's Bytes buffer.
 */
#include "metadata/Id3v2Codec.h"

#include <algorithm>
#include <zlib.h>

namespace jk::metadata {

std::uint32_t ReadSyncSafe(const std::uint8_t* bytes, std::size_t count) {
    // Each byte contributes its low 7 bits, with the top bit ignored: 00 00 02 01 reads as 2*128+1
    // = 257. A 5-byte field can reach 35 bits, of which only the low 32 survive the final cast.
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        value = (value << 7) | (bytes[i] & 0x7F);
    }
    return static_cast<std::uint32_t>(value);
}

void AppendSyncSafe(Bytes& out, std::uint32_t value) {
    // Four 7-bit groups hold 28 bits; higher bits of the value are dropped.
    for (int shift = 21; shift >= 0; shift -= 7) {
        out.push_back(static_cast<std::uint8_t>((value >> shift) & 0x7F));
    }
}

void AppendSyncSafe35(Bytes& out, std::uint32_t value) {
    // Five groups; the first carries bits 28 to 31 of the value.
    for (int shift = 28; shift >= 0; shift -= 7) {
        out.push_back(static_cast<std::uint8_t>((value >> shift) & 0x7F));
    }
}

std::uint32_t ReadBigEndian32(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

void AppendBigEndian32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
    }
}

bool NeedsUnsynchronisation(std::span<const std::uint8_t> data) {
    for (std::size_t i = 0; i < data.size(); ++i) {
        // An 0xFF followed by 0x00 or by a byte of 0xE0 or more, or an 0xFF as the last byte,
        // needs a zero inserted; Unsynchronise applies the same test.
        if (data[i] == 0xFF && (i + 1 == data.size() || data[i + 1] == 0 || data[i + 1] >= 0xE0)) {
            return true;
        }
    }
    return false;
}

Bytes Unsynchronise(std::span<const std::uint8_t> data) {
    Bytes out;
    out.reserve(data.size() + data.size() / 64 + 1);
    for (std::size_t i = 0; i < data.size(); ++i) {
        out.push_back(data[i]);
        // FF E0 becomes FF 00 E0 and a trailing FF becomes FF 00, which Resynchronise turns back.
        if (data[i] == 0xFF && (i + 1 == data.size() || data[i + 1] == 0 || data[i + 1] >= 0xE0)) {
            out.push_back(0);
        }
    }
    return out;
}

Bytes Resynchronise(std::span<const std::uint8_t> data) {
    Bytes out;
    out.reserve(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        out.push_back(data[i]);
        // Drops the zero after every 0xFF, whether inserted or not, so FF 00 E0 returns to FF E0.
        if (data[i] == 0xFF && i + 1 < data.size() && data[i + 1] == 0) {
            ++i;
        }
    }
    return out;
}

std::uint32_t Crc32(std::span<const std::uint8_t> data, std::uint32_t crc) {
    uLong value = crc;
    std::size_t done = 0;
    while (done < data.size()) {
        // zlib takes a uInt length, so a large span is fed in pieces of at most 2^30 bytes, each
        // continuing the running CRC.
        const auto chunk = static_cast<uInt>(std::min<std::size_t>(data.size() - done, 1u << 30));
        value = crc32(value, data.data() + done, chunk);
        done += chunk;
    }
    return static_cast<std::uint32_t>(value);
}

bool DeflateBuffer(std::span<const std::uint8_t> data, int level, Bytes& out) {
    out.clear();
    if (level < 0 || level > 9) {
        level = Z_DEFAULT_COMPRESSION;
    }
    // compressBound is the largest size compress2 can need; `size` then shrinks to the bytes
    // actually produced.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    out.resize(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level) != Z_OK) {
        out.clear();
        return false;
    }
    out.resize(size);
    return true;
}

bool InflateBuffer(std::span<const std::uint8_t> data, std::size_t max_size, Bytes& out) {
    out.clear();
    max_size = std::min(max_size, kMaxInflatedSize);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return false;
    }
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    // Grow the output as it is produced instead of trusting a declared size.
    constexpr std::size_t kChunk = 64 * 1024;
    int status = Z_OK;
    while (status == Z_OK) {
        const std::size_t have = out.size();
        // At the limit, one more inflate into a one-byte probe accepts the data only if the stream
        // ends without writing that byte.
        if (have >= max_size) {
            // Full: only acceptable when the stream ends exactly here.
            std::uint8_t probe = 0;
            stream.next_out = &probe;
            stream.avail_out = 1;
            status = inflate(&stream, Z_NO_FLUSH);
            if (status != Z_STREAM_END || stream.avail_out == 0) {
                status = Z_DATA_ERROR;
            }
            break;
        }
        const std::size_t grow = std::min(kChunk, max_size - have);
        out.resize(have + grow);
        stream.next_out = out.data() + have;
        stream.avail_out = static_cast<uInt>(grow);
        status = inflate(&stream, Z_NO_FLUSH);
        out.resize(out.size() - stream.avail_out);
        // Z_BUF_ERROR with input left means no progress this round; with no input left the stream
        // cannot finish, so it counts as truncated. Other errors end the loop with a status that
        // is not Z_STREAM_END.
        if (status == Z_BUF_ERROR && stream.avail_in == 0) {
            status = Z_DATA_ERROR; // truncated stream
        } else if (status == Z_BUF_ERROR) {
            status = Z_OK;
        }
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) {
        out.clear();
        return false;
    }
    return true;
}

} // namespace jk::metadata
