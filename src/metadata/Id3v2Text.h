#pragma once

#include "metadata/Id3v2Codec.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Conversion between the text encodings of ID3v2 frames and our UTF-8 strings.
// Encoding bytes: 0 ISO-8859-1, 1 UTF-16 with byte-order mark, 2 UTF-16 big-endian, 3 UTF-8.

namespace jk::metadata {

inline constexpr std::uint8_t kEncodingLatin1 = 0;
inline constexpr std::uint8_t kEncodingUtf16 = 1;
inline constexpr std::uint8_t kEncodingUtf16Be = 2;
inline constexpr std::uint8_t kEncodingUtf8 = 3;

// Decodes one string of `content` that starts at byte `pos` and is written in `encoding`, into
// UTF-8 `out`. On return `pos` is just past the string's terminator (or the content's end).
// A zero character ends the string and is not part of `out`. A single-line string also ends
// at a line feed or carriage return, which is kept at the end of `out`; a multi-line string
// keeps line breaks and tabs. Every character is kept whole, also those above U+00FF.
// Returns kFrameOk; kFrameEmpty when `pos` lies beyond the content; kFrameBadEncoding for an
// unknown encoding; kFrameControlCharacter (with `out` emptied) for any other control character;
// kFrameBadCharacter when a malformed sequence (bad UTF-8, lone surrogate, missing byte-order
// mark) stops the text: `out` then holds the text before it.
int DecodeId3String(std::span<const std::uint8_t> content, std::size_t& pos, std::uint8_t encoding,
                    bool multi_line, std::string& out);

// Every zero-separated value from `pos` to the end (version 2.4 multi-value text frames). Stops
// at the first value that does not decode and returns its code; the values before it are kept.
int DecodeId3StringList(std::span<const std::uint8_t> content, std::size_t pos,
                        std::uint8_t encoding, std::vector<std::string>& values);

// Encodes UTF-8 `text` in `encoding` (0..3), with the encoding's terminator when `terminate`.
// UTF-16 with byte-order mark is written little-endian. Bytes of `text` that are not valid
// UTF-8 are taken as ISO-8859-1 characters, so nothing is lost silently; in ISO-8859-1 a
// character above U+00FF becomes "?" (callers choose an encoding that holds it first).
Bytes EncodeId3String(std::string_view text, std::uint8_t encoding, bool terminate);

// True when every character of `text` fits ISO-8859-1.
bool FitsLatin1(std::string_view text);

// The encoding to write `texts` with when `wanted` was asked for under tag `version` (3 or 4):
// `wanted` when the version allows it and it holds every character; otherwise UTF-16 with mark
// for 2.3 and UTF-8 for 2.4. A character is never cut to fit an encoding.
std::uint8_t ChooseEncoding(std::uint8_t wanted, std::uint8_t version,
                            std::initializer_list<std::string_view> texts);

} // namespace jk::metadata
