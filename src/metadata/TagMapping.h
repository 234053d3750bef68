#pragma once

#include "metadata/FileInfo.h"
#include "metadata/GenreList.h"
#include "metadata/TMyMpegInfo.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jk::core {
class Dialogs;
}

namespace jk::metadata {

// The program's own user-text (TXXX) frames.
inline constexpr std::string_view kAlbumArtistFrame = "JKAlbumArtist";
inline constexpr std::string_view kKeyFrame = "JKTag";
inline constexpr std::string_view kSubTracksFrame = "JKSubTracks";
inline constexpr std::string_view kCdIdFrame = "JKCDID";

// Joins album artist and track artist in a TPE1 frame written by older versions.
inline constexpr std::string_view kArtistJoin = " >> ";

// Longest text written into a frame, in characters.
inline constexpr std::size_t kMaxFrameText = 4000;

// What ReadTags reads.
enum class TagReadMode : int {
    Nothing = -1,
    Both = 0, // ID3v1, then ID3v2 over it
    OnlyV1 = 1,
    OnlyV2 = 2, // the key lookup of the scan, the cover lookup
};

// What ReadTags read.
enum class TagsRead {
    Nothing,         // TagReadMode::Nothing
    Id3v2,           // an ID3v2 tag, in full
    Id3v1,           // no ID3v2 tag in full, but an ID3v1 tag
    NoId3v1,         // no ID3v2 tag in full and no ID3v1 tag (never looked for in OnlyV2 mode)
    Id3v1Unreadable, // no ID3v2 tag in full, and the end of the file could not be read
};

// A track number and a title split from a file name.
struct TTrackNumTitle {
    std::string TrackNumber; // two or more digits, empty when the name holds none
    std::string Title;
};

// The track number and title of a file name (without its folder): a number of one or two digits
// ended, at the second or third character, by a blank or punctuation other than the apostrophe,
// with at least two characters after it. "00" gives no number. Without a number the title is
// the whole name, trimmed, without leading "-- ".
TTrackNumTitle GetTrackNumTitle(std::string_view name);

// Fills the tag fields of `record` from the file's tags and says what it read (TagsRead).
//
// Every field comes from the ID3v2 tag when one was read (a frame it lacks empties the field,
// whatever ID3v1 said); a tag that loads with an error or only a warning is read through the
// small fallback reader instead, which gives no track artist, conductor or program frames, and
// a tag that reader cannot place either (a size not sync-safe or past the end of the file, an
// unknown version) counts as none. The album artist is TXXX "JKAlbumArtist", else the part of
// TPE1 before " >> ", else TPE2 (other taggers' album artist, TPE1 then being the track
// artist), else TPE1. User texts may hold tabs and line breaks: the sub-track description
// keeps tabs and gets carriage returns between its lines, the key and CD identifier blanks.
// Texts are tidied (core::CleanUpText), the genre capitalised and a genre number such as "(17)"
// turned into its name from `genres` ("Other" for a number the list lacks). The track number
// keeps the part before "/" and two digits; "00" counts only with an ID3v2 tag; without a
// number the file name gives it. When no tag was read the tag part is reset. The cover picture
// is read only when `record.load_picture` is set. Never throws; damaged tags give what could
// be read.
TagsRead ReadTags(const std::string& path, TMyMpegInfo& record, TagReadMode mode,
                  const GenreList& genres);

// What ReadTags needs of a file that the caller has open and has already read from, so that
// the file is not opened again. The spans are not owned and must outlive the call.
struct TagFileData {
    // The file's first bytes: at least the whole first ID3v2 tag (its 10-byte header and the
    // body size it claims) whenever the file is that long.
    std::span<const std::uint8_t> head;
    // The file's last min(file_size, 128) bytes.
    std::span<const std::uint8_t> tail;
    // The errno of a failed read of `tail`; 0 when it was read.
    int tail_error = 0;
    std::uint64_t file_size = 0;
    // True when the file lacks its owner's write bit or this user cannot write it (what
    // Tid3v2tag::FileLocked() gives after a load).
    bool tag_locked = false;
};

// ReadTags over the bytes the caller has read from the file at `path`: the same results and
// log entries as reading the file itself. Only a tag that needs the fallback reader makes it
// open the file again.
TagsRead ReadTags(const std::string& path, const TagFileData& data, TMyMpegInfo& record,
                  TagReadMode mode, const GenreList& genres);

// What the tag writer needs from the player and the database, which live above this library.
struct TagWriterHooks {
    // The files the players have loaded now (both file players, the decoder, pre-listen).
    std::function<std::vector<std::string>()> files_in_use;
    // Makes the players let go of `path` (closes the player holding it).
    std::function<void(const std::string& path)> release_file;
    // The file of the database record with `key`; nullopt when there is no such record.
    std::function<std::optional<std::string>(const std::string& key)> file_of_key;
    // Writes the database record with `key` into its file's tags (WriteRecordTags).
    std::function<bool(const std::string& key)> write_record_tags;
};

// Writes records into the tags of MP3 files: both tags at once, the program's own frames, the
// postponed write of a file that is playing, and the count of tags updated.
//
// Every change of a music file goes through WriteID3v1 and Tid3v2tag::SaveToFile, which replace
// the file atomically; the file's modification time is put back afterwards. Used from the
// user-interface thread only. `reader` and `dialogs` are not owned and must outlive this object;
// `dialogs` may be null (no messages, no busy cursor).
class TagMapping {
public:
    static constexpr const char* kInUseMessage =
        "The ID3 Tag for the file will be updated later because it is currently in use.";

    explicit TagMapping(FileInfoReader& reader, core::Dialogs* dialogs = nullptr);

    void SetHooks(TagWriterHooks hooks) { hooks_ = std::move(hooks); }
    FileInfoReader& Reader() { return reader_; }

    // ReadTags with this reader's genre list.
    TagsRead ReadTags(const std::string& path, TMyMpegInfo& record, TagReadMode mode) const;

    // Writes the tag fields of `record` into the file at `path` (an MP3 file on line and
    // writable; `record.file_kind` must be 0). Nothing is written when the file's tags already
    // hold the fourteen mapped fields and (except for a sub-track's file, which never gets one)
    // an ID3v1 tag, and no picture change is asked for. A file the players hold is postponed
    // (see IsFileInUse). Otherwise the ID3v1 tag is written (not for a sub-track's file, whose
    // key contains "~st") and the ID3v2 tag saved (a TPE2 frame already there is set to the
    // album artist, so the tag reads back as written): a tag that cannot be saved is replaced once
    // by an empty version 2.3 tag and the write repeated, and the first failure is logged.
    // Returns true when the tags were up to date, the write was postponed, or the ID3v2 tag was
    // saved and the modification time restored; false otherwise (each failure is logged).
    [[nodiscard]] bool WriteTags(const std::string& path, TMyMpegInfo& record);

    // True when the database record with `key` has a file one of the players holds; then the
    // in-use message is shown and the key becomes the pending update (replacing any earlier).
    bool IsFileInUse(const std::string& key);

    // Runs the pending update when there is one and `force` is set or its file is no longer
    // held: the file is released from the players, the record written and the pending key
    // cleared (a write postponed again sets it anew).
    void DoDelayedID3Update(bool force);

    const std::string& PendingUpdate() const { return pending_key_; }

    // Successful ID3v2 saves since the last reset (UpdateID3Tags reports it).
    int UpdatedTags() const { return updated_tags_; }
    void ResetUpdatedTags() { updated_tags_ = 0; }

private:
    bool HeldByPlayers(const std::string& key) const;
    // The ID3v2 part; returns the save result (kId3Ok on success).
    [[nodiscard]] int WriteId3v2(const std::string& path, const TMyMpegInfo& record,
                                 bool sub_track);

    FileInfoReader& reader_;
    core::Dialogs* dialogs_;
    TagWriterHooks hooks_;
    std::string pending_key_;
    int updated_tags_ = 0;
    bool retrying_ = false;
};

} // namespace jk::metadata
