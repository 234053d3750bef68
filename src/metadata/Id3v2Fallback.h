#pragma once

#include <cstdint>
#include <string>

namespace jk::metadata {

// A small reader of ID3v2.2 and 2.3 tags for when Tid3v2tag cannot load a tag, and a writer
// that replaces a damaged tag with a plain 2.3 one.
//
// Only a fallback: the full tag class, for every ordinary read and save, is Tid3v2tag
// (Id3v2Tag.h); the names differ only in case.
//
// Read never trusts a size (frames are bounded by the tag and the file), keeps at most
// kValueLimit bytes of each known frame and decodes every text encoding to UTF-8.
// A 2.4 tag is reported as present with version 4 and no values.
class TID3v2 {
public:
    static constexpr std::size_t kValueLimit = 1024;

    // Reads the tag at the start of the file. False when the file cannot be read or is shorter
    // than ten bytes; true otherwise (Present() tells whether a tag was found).
    [[nodiscard]] bool Read(const std::string& path);
    // Replaces the file's tag (as OldTagSize measures it) with a version 2.3 tag
    // holding one frame per non-empty field; with every field empty, a bare 10-byte tag.
    // The file is rewritten through a temporary file and an atomic rename. False on failure,
    // with the file unchanged.
    [[nodiscard]] bool Write(const std::string& path);
    void Clear();

    bool present = false;
    std::uint8_t version = 0;     // major version byte
    std::uint32_t total_size = 0; // header + body; 0 when the size runs past the file end or
                                  // is not sync-safe (no frames are read then)
    std::string title;
    std::string artist;
    std::string album;
    int track = 0;
    std::string year;
    std::string genre;
    std::string comment;
    std::string composer;
    std::string encoder;
    std::string rights;
    std::string language;
    std::string url;
};

} // namespace jk::metadata
