#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Byte-level building blocks of ID3v2 tags: sync-safe integers, unsynchronisation, CRC-32 and
// whole-buffer zlib compression. None of them throws or trusts a length it is given.

namespace jk::metadata {

using Bytes = std::vector<std::uint8_t>;

// The largest output InflateBuffer will ever produce, whatever a frame claims: far above any
// real tag content (pictures included) and far below what would hurt the machine.
inline constexpr std::size_t kMaxInflatedSize = 64u * 1024 * 1024;

// Sync-safe integer of `count` (4 or 5) bytes, 7 bits each, most significant first. Bits above
// 32 are dropped (a 5-byte CRC carries 35 bits).
std::uint32_t ReadSyncSafe(const std::uint8_t* bytes, std::size_t count);
// Four sync-safe bytes of `value` (only its low 28 bits fit).
void AppendSyncSafe(Bytes& out, std::uint32_t value);
// Five sync-safe bytes holding all 32 bits of `value` (the 2.4 extended header CRC).
void AppendSyncSafe35(Bytes& out, std::uint32_t value);

std::uint32_t ReadBigEndian32(const std::uint8_t* bytes);
void AppendBigEndian32(Bytes& out, std::uint32_t value);

// Unsynchronisation: a zero byte goes after every 0xFF followed by a byte of 0xE0 or above or by
// a zero byte, and after a 0xFF that ends the buffer, so no false MPEG sync is left.
Bytes Unsynchronise(std::span<const std::uint8_t> data);
// Removes it again: every 0xFF 0x00 becomes 0xFF (what every reader does).
Bytes Resynchronise(std::span<const std::uint8_t> data);
// True when Unsynchronise would change the data.
bool NeedsUnsynchronisation(std::span<const std::uint8_t> data);

// CRC-32 (ISO 3309, the zlib polynomial) of the bytes, continuing from `crc` (0 to start).
std::uint32_t Crc32(std::span<const std::uint8_t> data, std::uint32_t crc = 0);

// Compresses with zlib at `level` (0..9; out of range means the zlib default). False on failure.
bool DeflateBuffer(std::span<const std::uint8_t> data, int level, Bytes& out);

// Inflates a zlib stream. Never produces more than `max_size` bytes (nor kMaxInflatedSize): a
// stream that would is refused, so a forged size cannot make us allocate or spin. False when the
// stream is damaged, truncated or too large; `out` is then empty.
bool InflateBuffer(std::span<const std::uint8_t> data, std::size_t max_size, Bytes& out);

} // namespace jk::metadata
