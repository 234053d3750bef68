#pragma once

#include "metadata/GenreList.h"
#include "metadata/TMyMpegInfo.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace jk::metadata {

// The 128-byte ID3v1 tag at the end of an MP3 file ("TAG", title 30, artist 30, album 30,
// year 4, comment 30 or 28 + zero + track, genre number). Version 1.1 is recognised by a zero
// byte at 125 followed by a non-zero track byte at 126; anything else is 1.0 with a 30-byte
// comment. Text is read as UTF-8 when the bytes are well-formed UTF-8, else as Latin-1, and is
// written as Latin-1 (characters beyond Latin-1 become "?").
class TID3v1Tag {
public:
    static constexpr std::size_t kTagSize = 128;

    void Clear();
    // Decodes the 128 bytes at `bytes`; fewer than 128 bytes, or no "TAG" at the start, leaves
    // the tag cleared and not Present(). Returns Present().
    bool Decode(const std::uint8_t* bytes, std::size_t count);

    bool Present() const { return present_; }
    // Texts cut at the first zero byte and trimmed.
    const std::string& Title() const { return title_; }
    const std::string& Artist() const { return artist_; }
    const std::string& Album() const { return album_; }
    const std::string& Year() const { return year_; }
    const std::string& Comment() const { return comment_; }
    // Version 1.1: the track number (1 to 255); 0 for version 1.0.
    int Track() const { return track_; }
    bool IsVersion11() const { return track_ != 0; }
    // The genre byte (255 is "none").
    int GenreNumber() const { return genre_number_; }
    // Name of GenreNumber() in the standard list; empty when it has none.
    std::string GenreName() const;

private:
    bool present_ = false;
    std::string title_;
    std::string artist_;
    std::string album_;
    std::string year_;
    std::string comment_;
    int track_ = 0;
    int genre_number_ = 255;
};

// What ReadID3v1 found at the end of a file.
enum class Id3v1State {
    None,       // no tag, or a file shorter than a tag
    Found,      // a tag, read into the record
    Unreadable, // the file cannot be opened or read
};

// Reads the ID3v1 tag of the file at `path` into the tag fields of `record`:
// track_title, album_artist, album_title, year (trimmed), comment (trimmed; 28 bytes for 1.1,
// 30 for 1.0), track_artist cleared, track_number as two digits ("00" for none or above 99),
// genre as the name of its number in `genres` or else as the decimal number. Sets has_id3v1.
// An unreadable file is logged with the path. Reads only the last 128 bytes.
Id3v1State ReadID3v1(const std::string& path, TMyMpegInfo& record, const GenreList& genres);
// The same over the whole content of a file held in memory.
Id3v1State ReadID3v1FromMemory(const std::uint8_t* data, std::size_t size, TMyMpegInfo& record,
                               const GenreList& genres);
// The same over the end of the file at `path`, read by a caller that has the file open: `tail`
// holds the file's last min(file size, 128) bytes, or `read_error` is the errno of a failed
// read of them (0 when they were read). A read error gives Id3v1State::Unreadable and the same
// log entry as ReadID3v1.
Id3v1State ReadID3v1FromTail(std::span<const std::uint8_t> tail, int read_error,
                             const std::string& path, TMyMpegInfo& record, const GenreList& genres);

// The genre byte to write for the genre text: 12 ("Other") for an empty text or one that
// cannot be matched; a number is clamped to the list (12 when negative or the list is empty);
// a name found in the list (ignoring case) gives its number; otherwise the first part of a
// list such as "Rock, Pop" or "Rock;Pop" that is found. Parts are not trimmed, so in
// "Rock; Pop" the second part is " Pop".
int GenreNumberForText(std::string_view genre, const GenreList& genres);

// Builds the 128 bytes of a version 1.1 tag from `record`: title, track artist (the album artist
// when it is empty), album, year, comment (28 bytes), track number (0 when it is not a number
// from 0 to 255; "3/12" counts as 3) and genre (GenreNumberForText). Longer texts are cut.
std::array<std::uint8_t, TID3v1Tag::kTagSize> BuildID3v1Tag(const TMyMpegInfo& record,
                                                            const GenreList& genres);

// Writes the tag built from `record` into the file at `path`: it replaces an ID3v1 tag already
// at the end of the file (as found now, whatever the record says) or is appended. The file is
// changed through ReplaceFileRegion, like every tag write: an existing tag is overwritten in
// place, an appended one makes a new file beside the old one that is renamed over it, so a
// crash leaves either the old or the new file whole; the permissions are kept, and a symbolic
// link is followed and kept. The
// modification time is not restored here (the caller decides). On failure returns false, writes
// "Error saving ID3V1 Tag" with the path and reason to the event log as an error, and leaves the
// file untouched.
bool WriteID3v1(const std::string& path, const TMyMpegInfo& record, const GenreList& genres);

} // namespace jk::metadata
