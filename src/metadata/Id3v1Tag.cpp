/*
 * Reads and writes the 128-byte ID3v1 tag at the end of an audio file. The offsets below fix the
 * layout, and FieldText and HasTrackByte decode it both for the TID3v1Tag value type and for
 * ReadFields, which fills a TMyMpegInfo record and maps the genre byte through a GenreList. The
 * read functions take the last 128 bytes of a file, a memory buffer or a caller's tail buffer, and
 * all of them end in ReadFields. For writing, BuildID3v1Tag encodes the record through PutText,
 * TrackByte and GenreNumberForText, and WriteID3v1 decides between overwriting and appending
 * before handing the bytes to ReplaceFileRegion.
 */
#include "metadata/Id3v1Tag.h"

#include "core/EventLog.h"
#include "core/Utf8.h"
#include "metadata/ByteSource.h"
#include "metadata/Id3v2FileIo.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace jk::metadata {
namespace {

// Byte ranges inside the tag: title 3–32, artist 33–62, album 63–92, year 93–96, comment 97–126
// (97–124 in version 1.1), zero byte 125, track 126, genre 127.
constexpr std::size_t kTitleAt = 3;
constexpr std::size_t kArtistAt = 33;
constexpr std::size_t kAlbumAt = 63;
constexpr std::size_t kYearAt = 93;
constexpr std::size_t kCommentAt = 97;
constexpr std::size_t kTextLength = 30;
constexpr std::size_t kYearLength = 4;
constexpr std::size_t kComment11Length = 28;
constexpr std::size_t kZeroAt = 125;
constexpr std::size_t kTrackAt = 126;
constexpr std::size_t kGenreAt = 127;
constexpr int kMaxTrack = 99;

bool HasTagId(const std::uint8_t* bytes) {
    return bytes[0] == 'T' && bytes[1] == 'A' && bytes[2] == 'G';
}

// A text field: cut at the first zero byte, trimmed, then taken as UTF-8 when it is well-formed
// UTF-8 (some taggers write that) and as Latin-1 otherwise.
std::string FieldText(const std::uint8_t* bytes, std::size_t at, std::size_t length) {
    const auto* begin = reinterpret_cast<const char*>(bytes + at);
    const std::string_view raw(begin, length);
    // With no zero byte, find returns npos and substr keeps all `length` bytes.
    const std::string_view cut = raw.substr(0, raw.find('\0'));
    const std::string trimmed = jk::core::Trim(cut);
    if (jk::core::IsValidUtf8(trimmed)) {
        return trimmed;
    }
    return jk::core::Latin1ToUtf8(trimmed);
}

// Version 1.1 keeps a track number in the last comment byte, after a zero byte.
bool HasTrackByte(const std::uint8_t* bytes) {
    return bytes[kZeroAt] == 0 && bytes[kTrackAt] != 0;
}

// Latin-1 bytes for UTF-8 text, at most `length` of them; other characters become "?".
void PutText(std::array<std::uint8_t, TID3v1Tag::kTagSize>& tag, std::size_t at, std::size_t length,
             std::string_view text) {
    std::size_t n = 0;
    // Counts characters, not bytes, since each kept character becomes exactly one Latin-1 byte;
    // bytes past the text keep what the array already held, which is zero in BuildID3v1Tag.
    for (const char32_t c : jk::core::DecodeUtf8(text)) {
        if (n == length) {
            break;
        }
        tag[at + n++] = c <= 0xFF ? static_cast<std::uint8_t>(c) : '?';
    }
}

// Saturating value of an optionally signed run of digits; false for anything else.
bool ParseInteger(std::string_view text, long long& value) {
    const std::string trimmed = jk::core::Trim(text);
    std::string_view digits = trimmed;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative) {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return false;
    }
    long long v = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return false;
        }
        // Clamps at INT_MAX on every step, so the value cannot overflow: "99999999999" gives
        // 2147483647; a leading "+" or an inner blank fails the digit check.
        v = std::min<long long>(v * 10 + (c - '0'), INT_MAX);
    }
    value = negative ? -v : v;
    return true;
}

int TrackByte(std::string_view track_number) {
    std::string_view text = track_number;
    // Only the part before '/' counts: "3/12" gives 3, while "300", "-1", an empty text or a
    // non-numeric text give 0.
    text = text.substr(0, text.find('/'));
    long long value = 0;
    if (!ParseInteger(text, value) || value < 0 || value > 255) {
        return 0;
    }
    return static_cast<int>(value);
}

std::string TwoDigits(int value) {
    std::string text = std::to_string(value);
    // Pads to at least two digits: 7 becomes "07", 0 becomes "00", and 123 stays "123".
    return text.size() < 2 ? "0" + text : text;
}

void LogWriteError(const std::string& path, const std::string& reason, int err) {
    std::string message = "Error saving ID3V1 Tag - " + path + " (" + reason;
    if (err != 0) {
        message += std::string(": ") + std::strerror(err);
    }
    jk::core::WriteLog(message + ")", true, true);
}

void LogReadError(const std::string& path, int err) {
    jk::core::WriteLog("Cannot read ID3v1 tag (" + std::string(std::strerror(err)) + ") - " + path);
}

Id3v1State ReadFields(const std::uint8_t* tag, TMyMpegInfo& record, const GenreList& genres) {
    if (!HasTagId(tag)) {
        return Id3v1State::None;
    }
    // has_id3v1 is set only here; the callers clear it first, so a missing tag leaves it 0.
    record.has_id3v1 = 1;
    record.track_title = FieldText(tag, kTitleAt, kTextLength);
    record.album_artist = FieldText(tag, kArtistAt, kTextLength);
    record.track_artist.clear();
    record.album_title = FieldText(tag, kAlbumAt, kTextLength);
    record.year = FieldText(tag, kYearAt, kYearLength);
    const bool v11 = HasTrackByte(tag);
    record.comment = FieldText(tag, kCommentAt, v11 ? kComment11Length : kTextLength);
    const int track = v11 ? tag[kTrackAt] : 0;
    // Track bytes 100 to 255 are stored as 0 and so read as "00".
    record.track_number = TwoDigits(track > kMaxTrack ? 0 : track);
    const int genre = tag[kGenreAt];
    const std::string* name = genres.NameOf(genre);
    // A number the list has no name for, such as 255 against the 192 built-in names, is kept as
    // its decimal text "255".
    record.genre = name != nullptr ? *name : std::to_string(genre);
    return Id3v1State::Found;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TID3v1Tag

void TID3v1Tag::Clear() {
    *this = TID3v1Tag();
}

bool TID3v1Tag::Decode(const std::uint8_t* bytes, std::size_t count) {
    // Clearing first makes a failed decode leave the default, not-present tag rather than the
    // previous tag's fields.
    Clear();
    // Decode reads the first 128 bytes of its buffer, whereas ReadID3v1FromMemory looks at the
    // last 128.
    if (bytes == nullptr || count < kTagSize || !HasTagId(bytes)) {
        return false;
    }
    present_ = true;
    title_ = FieldText(bytes, kTitleAt, kTextLength);
    artist_ = FieldText(bytes, kArtistAt, kTextLength);
    album_ = FieldText(bytes, kAlbumAt, kTextLength);
    year_ = FieldText(bytes, kYearAt, kYearLength);
    const bool v11 = HasTrackByte(bytes);
    comment_ = FieldText(bytes, kCommentAt, v11 ? kComment11Length : kTextLength);
    track_ = v11 ? bytes[kTrackAt] : 0;
    genre_number_ = bytes[kGenreAt];
    return true;
}

std::string TID3v1Tag::GenreName() const {
    // Uses the built-in list rather than a loaded GenreList, so 255 and other numbers past 191
    // give an empty name.
    const auto& names = GenreList::BuiltInNames();
    if (genre_number_ < 0 || genre_number_ >= static_cast<int>(names.size())) {
        return {};
    }
    return names[static_cast<std::size_t>(genre_number_)];
}

// ---------------------------------------------------------------------------------------------
// Reading into a record

Id3v1State ReadID3v1(const std::string& path, TMyMpegInfo& record, const GenreList& genres) {
    record.has_id3v1 = 0;
    struct stat st {};
    const int fd = OpenRegularFile(path, 0, st);
    if (fd < 0) {
        // errno is saved before the logging call can change it.
        const int err = errno;
        LogReadError(path, err);
        return Id3v1State::Unreadable;
    }
    // A file too short to hold a tag is not an error and is not logged.
    if (st.st_size < static_cast<off_t>(TID3v1Tag::kTagSize)) {
        close(fd);
        return Id3v1State::None;
    }
    std::uint8_t tag[TID3v1Tag::kTagSize];
    const bool ok = PreadExact(fd, st.st_size - static_cast<off_t>(sizeof tag), tag, sizeof tag);
    // Captured right after the read and before close, which may change errno.
    const int err = errno;
    close(fd);
    if (!ok) {
        LogReadError(path, err);
        return Id3v1State::Unreadable;
    }
    return ReadFields(tag, record, genres);
}

Id3v1State ReadID3v1FromMemory(const std::uint8_t* data, std::size_t size, TMyMpegInfo& record,
                               const GenreList& genres) {
    record.has_id3v1 = 0;
    if (data == nullptr || size < TID3v1Tag::kTagSize) {
        return Id3v1State::None;
    }
    return ReadFields(data + size - TID3v1Tag::kTagSize, record, genres);
}

Id3v1State ReadID3v1FromTail(std::span<const std::uint8_t> tail, int read_error,
                             const std::string& path, TMyMpegInfo& record,
                             const GenreList& genres) {
    // A failed read clears has_id3v1 here, because ReadID3v1FromMemory, which would otherwise
    // clear it, is not reached.
    if (read_error != 0) {
        record.has_id3v1 = 0;
        LogReadError(path, read_error);
        return Id3v1State::Unreadable;
    }
    return ReadID3v1FromMemory(tail.data(), tail.size(), record, genres);
}

// ---------------------------------------------------------------------------------------------
// Writing

int GenreNumberForText(std::string_view genre, const GenreList& genres) {
    if (genre.empty()) {
        return GenreList::kOtherGenre;
    }
    long long value = 0;
    if (ParseInteger(genre, value)) {
        // A number clamps to the list's highest genre: with the 192 built-in names "300" gives
        // 191, while "-3", or any number with an empty list (Count() - 1 is -1), gives 12.
        const long long number = std::min<long long>(genres.Count() - 1, value);
        return number < 0 ? GenreList::kOtherGenre : static_cast<int>(number);
    }
    int number = genres.NumberOf(genre);
    if (number < 0) {
        // A list of genres: the first one the list knows. ", " and "," and ";" separate;
        // the parts keep their blanks, as a name with a leading blank is no name.
        std::string text;
        // Turns separators into newlines and skips one blank after a comma only: "Foo, Jazz"
        // becomes "Foo\nJazz", and with the built-in list "Jazz" then matches as 8.
        for (std::size_t i = 0; i < genre.size(); ++i) {
            if (genre[i] == ';' || genre[i] == ',') {
                text += '\n';
                if (genre[i] == ',' && i + 1 < genre.size() && genre[i + 1] == ' ') {
                    ++i;
                }
            } else {
                text += genre[i];
            }
        }
        const std::string trimmed = jk::core::Trim(text);
        std::string_view rest = trimmed;
        // Tries the parts in order and stops at the first match; an empty part between two
        // separators looks up an empty name, which NumberOf never matches.
        while (number < 0 && !rest.empty()) {
            const std::size_t end = rest.find('\n');
            number = genres.NumberOf(rest.substr(0, end));
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
    }
    return number < 0 || number > 255 ? GenreList::kOtherGenre : number;
}

std::array<std::uint8_t, TID3v1Tag::kTagSize> BuildID3v1Tag(const TMyMpegInfo& record,
                                                            const GenreList& genres) {
    // Value-initialised to zero, which gives the zero padding of short texts and the zero byte at
    // 125.
    std::array<std::uint8_t, TID3v1Tag::kTagSize> tag{};
    tag[0] = 'T';
    tag[1] = 'A';
    tag[2] = 'G';
    PutText(tag, kTitleAt, kTextLength, record.track_title);
    PutText(tag, kArtistAt, kTextLength,
            record.track_artist.empty() ? record.album_artist : record.track_artist);
    PutText(tag, kAlbumAt, kTextLength, record.album_title);
    PutText(tag, kYearAt, kYearLength, record.year);
    // The comment is always cut to 28 bytes for the version 1.1 layout; with a track byte of 0 a
    // reader takes the tag as 1.0 and reads 30 comment bytes, the last two of them zero.
    PutText(tag, kCommentAt, kComment11Length, record.comment);
    tag[kZeroAt] = 0;
    tag[kTrackAt] = static_cast<std::uint8_t>(TrackByte(record.track_number));
    tag[kGenreAt] = static_cast<std::uint8_t>(GenreNumberForText(record.genre, genres));
    return tag;
}

bool WriteID3v1(const std::string& path, const TMyMpegInfo& record, const GenreList& genres) {
    // Write at the link's target so the link stays a link.
    std::error_code ec;
    // canonical fails for a path that does not exist, and any error it returns is logged as not
    // found.
    const std::filesystem::path target = std::filesystem::canonical(path, ec);
    if (ec) {
        LogWriteError(path, "file not found", 0);
        return false;
    }
    const std::string file = target.string();
    struct stat st {};
    const int in = OpenRegularFile(file, 0, st);
    if (in < 0) {
        const int err = errno;
        LogWriteError(path, "cannot open the file", err);
        return false;
    }
    // No write permission bits means read-only, also for a user (root) whom access() would let
    // write anyway.
    const bool no_write_bits = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    if (no_write_bits || access(file.c_str(), W_OK) != 0) {
        // errno is reported only when access failed; the missing-bits case has no system error.
        const int err = no_write_bits ? 0 : errno;
        close(in);
        LogWriteError(path, "the file is read-only", err);
        return false;
    }

    // The audio to keep: everything but an ID3v1 tag already at the end.
    off_t keep = st.st_size;
    // Only the three identifier bytes at the start of the last 128 are read. A 5,000,128-byte file
    // ending in a tag keeps 5,000,000 bytes and replaces 128; otherwise keep is the whole size and
    // the tag is appended.
    if (st.st_size >= static_cast<off_t>(TID3v1Tag::kTagSize)) {
        std::uint8_t old[3];
        if (!PreadExact(in, st.st_size - static_cast<off_t>(TID3v1Tag::kTagSize), old,
                        sizeof old)) {
            const int err = errno;
            close(in);
            LogWriteError(path, "cannot read the file", err);
            return false;
        }
        if (HasTagId(old)) {
            keep -= static_cast<off_t>(TID3v1Tag::kTagSize);
        }
    }

    // The reading descriptor is closed before ReplaceFileRegion rewrites or replaces the file.
    close(in);
    const auto tag = BuildID3v1Tag(record, genres);
    std::string error;
    const auto keep_size = static_cast<std::uint64_t>(keep);
    // The region from keep to the old end, 128 or 0 bytes long, is replaced by the new tag.
    const Id3Result written = ReplaceFileRegion(
        file, keep_size, static_cast<std::uint64_t>(st.st_size) - keep_size, tag, error);
    if (written != kId3Ok) {
        LogWriteError(path, error, 0);
        return false;
    }
    return true;
}

} // namespace jk::metadata
