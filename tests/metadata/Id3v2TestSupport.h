#pragma once

// Small builders of ID3v2 tags and a temporary folder, shared by the ID3v2 tests.

#include "metadata/Id3v2Codec.h"
#include "support/TestSupport.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace jk::metadata::test {

inline Bytes ToBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// One version 2.3 (or 2.4 with `v4`) frame: header and content as given.
inline Bytes Frame(std::string_view id, const Bytes& content, bool v4 = false,
                   std::uint8_t format = 0) {
    Bytes out(id.begin(), id.end());
    if (v4) {
        AppendSyncSafe(out, static_cast<std::uint32_t>(content.size()));
    } else {
        AppendBigEndian32(out, static_cast<std::uint32_t>(content.size()));
    }
    out.push_back(0);
    out.push_back(format);
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

inline Bytes TextFrame(std::string_view id, std::string_view latin1, bool v4 = false) {
    Bytes content{0};
    content.insert(content.end(), latin1.begin(), latin1.end());
    return Frame(id, content, v4);
}

// A whole tag around `body` (frames and padding), version 3 or 4.
inline Bytes Tag(const Bytes& body, std::uint8_t version = 3, std::uint8_t flags = 0,
                 std::uint8_t revision = 0) {
    Bytes out{'I', 'D', '3', version, revision, flags};
    AppendSyncSafe(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Bytes that look like audio: random, with MPEG-like 0xFF bytes in them.
inline Bytes FakeAudio(std::size_t size, unsigned seed = 7) {
    std::mt19937 random(seed);
    Bytes out(size);
    for (auto& b : out) {
        b = static_cast<std::uint8_t>(random());
    }
    return out;
}

using TempFolder = jk::test::TempFolder;

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes after the ID3v2 tag at the start (all bytes when there is none).
inline Bytes AudioPart(const Bytes& file) {
    if (file.size() >= 10 && file[0] == 'I' && file[1] == 'D' && file[2] == '3') {
        const std::size_t size = 10 + ReadSyncSafe(file.data() + 6, 4);
        return Bytes(file.begin() + static_cast<std::ptrdiff_t>(std::min(size, file.size())),
                     file.end());
    }
    return file;
}

} // namespace jk::metadata::test
