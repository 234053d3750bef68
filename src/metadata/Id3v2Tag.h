#pragma once

#include "metadata/Id3v2Codec.h"
#include "metadata/Id3v2FrameIndex.h"
#include "metadata/Id3v2Result.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jk::metadata {

// Tag header flags.
inline constexpr std::uint8_t kTagUnsynchronisation = 0x80;
inline constexpr std::uint8_t kTagExtendedHeader = 0x40;
inline constexpr std::uint8_t kTagExperimental = 0x20;
inline constexpr std::uint8_t kTagFooter = 0x10;
// Extended header flags (2.4 layout).
inline constexpr std::uint8_t kExtUpdate = 0x40;
inline constexpr std::uint8_t kExtCrc = 0x20;
inline constexpr std::uint8_t kExtRestrictions = 0x10;

// The largest tag body the format can describe (28-bit sizes).
inline constexpr std::uint32_t kMaxTagBody = 268435456;

// A COMM frame's fields. Texts are UTF-8; `language` is three characters.
struct CommRecord {
    std::uint8_t encoding = 0;
    std::string language;
    std::string description;
    std::string text;
};

// A TXXX frame's fields. Texts are UTF-8.
struct TxxxRecord {
    std::uint8_t encoding = 0;
    std::string description;
    std::string value;
};

// How a save sizes and shapes the tag. The defaults suit almost every use.
struct Id3v2SaveOptions {
    bool accept_revision = true;        // load tags whose revision byte is not 0 (with a warning)
    bool drop_unsupported = false;      // drop encryption/grouping changes instead of failing
    bool tidy_frames = true;            // compressed frames get a length; empty frames are dropped
    int compression_level = 2;          // zlib level for frames that want compression
    int padding_mode = 1;               // 0 keep Padding(), 1 reuse or align, 2 always align
    std::uint32_t padding_block = 4096; // alignment unit (at least 1)
    std::uint32_t padding_threshold = 4096; // at or above padding_block: always align
};

// Reader and writer of ID3v2.3 and 2.4 tags: loads every frame into memory, gives typed access
// to text, comment, user-text and raw frames, and writes the tag back.
//
// This is the tag class every read and save goes through. Not to be confused with TID3v2
// (Id3v2Fallback.h), the small fallback that reads only what this class cannot load (2.2 tags,
// damaged ones) and replaces a tag that cannot be saved with a plain 2.3 one.
//
// Every method reports through a result code (Id3v2Result.h) and never throws. Loading never
// trusts a size: sizes are checked against the file before anything is allocated, and a failed
// load leaves LastResult() holding the error so that a later SaveToFile refuses to write.
// Saving never loses the audio: a tag that keeps its size is rewritten in place; any other
// change writes a complete new file beside the old one, syncs it and renames it over the old
// one (keeping its permissions), so a crash leaves the old file or the new one whole. Saving
// does not keep the modification time: callers that must, restore it.
//
// Texts are UTF-8. A text that ISO-8859-1 cannot hold is written in UTF-16 (2.3) or UTF-8 (2.4)
// instead of being cut.
class Tid3v2tag {
public:
    Tid3v2tag() = default;

    // Reads the tag that starts at byte `offset` of the file. Errors: kId3FileMissing,
    // kId3OffsetBeyondEnd, kId3NoTag, kId3BadVersion, kId3TagBeyondEnd, kId3BadFrameId,
    // kId3Corrupt, kId3ReadError; warning bits may accompany success. Errors other than
    // kId3NoTag are logged with the path. The table keeps the frames read before an error.
    Id3Result LoadFromFile(const std::string& path, std::int64_t offset = 0);

    // Reads the tag at the start of a file the caller has already read from: `head` holds the
    // file's first bytes, at least the whole first tag (its 10-byte header and the body size it
    // claims) whenever the file is that long; `file_size` is the file's size in bytes and
    // `read_only` whether this user cannot write it. Same results and log entries as
    // LoadFromFile(path, 0), and the tag then knows its file, offset and lock exactly as after
    // it, so a later SaveToFile("=") writes to `path`. A `head` shorter than the tag the file
    // holds gives kId3ReadError. `head` is not kept.
    Id3Result LoadFromFileHead(std::span<const std::uint8_t> head, const std::string& path,
                               std::uint64_t file_size, bool read_only);

    // Parses a tag at the start of `data` as if it were a whole file called `name` (used for
    // logging only). Same results as LoadFromFile.
    Id3Result LoadFromBuffer(std::span<const std::uint8_t> data, const std::string& name = "");

    // Writes the frame table as a tag of `version` (3 or 4; 255 = as loaded) and `revision`
    // (255 = as loaded; must be 0) at `offset` of the file (-1 with path "=" = as loaded).
    // The path "=" means the file of the last load. Nothing is written when LastResult() is
    // an error (kId3BadVersion after a tag of another version, else kId3Corrupt), and every
    // check runs before the file is touched. The old tag replaced is measured by OldTagSize.
    [[nodiscard]] Id3Result SaveToFile(const std::string& path = "=", int version = 255,
                                       int revision = 255, std::int64_t offset = -1);

    // Text frames (T*** except TXXX). Only the first frame with the ID is used.
    // GetText: kFrameOk, kFrameNotFound, kFrameEmpty, kFrameBadId, kFrameEncrypted,
    // kFrameBadCompression or a decoding code (kFrameBadCharacter, kFrameBadEncoding,
    // kFrameControlCharacter). `text` holds the first value (2.4 frames may hold several).
    int GetText(std::string_view id, std::string& text);
    // All values of a multi-value text frame (2.4 separates them with zero characters).
    int GetTextValues(std::string_view id, std::vector<std::string>& values);
    // Sets the first frame with the ID (adding one at the end when there is none); an empty
    // text deletes it (kFrameDeleted). kFrameBadId for a bad ID.
    int SetText(std::string_view id, std::string_view text);

    // Comments. GetComment finds the first COMM frame whose description equals `description`
    // and, when `language` has three characters, whose language equals it.
    int GetComment(CommRecord& record, std::string_view description, std::string_view language);
    // kFrameNotFound also when entry `index` is not a COMM frame.
    int GetCommentAt(CommRecord& record, int index);
    // Replaces the matching frame (as GetComment) with `description`, `language` (or the
    // record's language when `language` is not three characters) and the record's encoding and
    // text; deletes it when the text is empty; adds one when none matches. kFrameBadEncodingSet
    // for an encoding above 3, kFrameBadLanguage for a language character below 32.
    int SetComment(const CommRecord& record, std::string_view description,
                   std::string_view language);
    // As SetComment for entry `index`: kFrameNotFound beyond the table, kFrameBadId when not
    // COMM. Writes the record's own description and language.
    int SetCommentAt(const CommRecord& record, int index);

    // User texts: the first TXXX frame whose description equals `description`. The value keeps
    // tabs and line breaks.
    int GetUserText(TxxxRecord& record, std::string_view description);
    // Replaces, deletes (empty value) or adds that frame, written with `description`.
    int SetUserText(const TxxxRecord& record, std::string_view description);

    // Raw frames (pictures). GetFrameData copies entry `index`'s plain content (decompressed and
    // resynchronised first): kFrameOk, kFrameNotFound, kFrameEncrypted, kFrameBadCompression.
    int GetFrameData(int index, Bytes& data);
    // Writes `data` into the content at `offset`, inserting or overwriting (and extending).
    // 1 bad index; 5 compressed; 6 unsynchronised; 4 encrypted; 3 offset beyond the content.
    int PutFrameData(int index, std::span<const std::uint8_t> data, bool insert,
                     std::size_t offset);
    // Removes `count` bytes at `offset` (0 = to the end). 1 bad index; 3 offset beyond.
    int CutFrameData(int index, std::size_t offset, std::size_t count);
    // Brings entry `index` to plain content (as the getters do); kFrameOk or a getter code.
    int MakePlain(int index);

    TFrameIndex& Frames() { return frames_; }
    const TFrameIndex& Frames() const { return frames_; }

    std::uint8_t Version() const { return version_; }
    std::uint8_t Revision() const { return revision_; }
    std::uint32_t Size() const { return size_; } // body size, without the 10-byte header
    std::uint8_t Flags() const { return flags_; }
    void SetFlags(std::uint8_t flags);
    std::uint8_t ExtFlags() const { return ext_flags_; }
    void SetExtFlags(std::uint8_t flags);
    std::uint32_t Padding() const { return padding_; }
    void SetPadding(std::uint32_t padding) { padding_ = padding; }
    std::uint32_t ExtSize() const { return ext_size_; }
    std::uint32_t Crc() const { return crc_; }
    std::uint8_t Restrictions() const { return restrictions_; }
    Id3Result LastResult() const { return last_result_; }
    bool Modified() const { return modified_; }
    bool FileLocked() const { return file_locked_; }
    const std::string& FileName() const { return file_name_; }
    std::int64_t Offset() const { return offset_; }

    Id3v2SaveOptions& Options() { return options_; }
    const Id3v2SaveOptions& Options() const { return options_; }

private:
    Id3Result Parse(std::span<const std::uint8_t> header, Bytes body);
    // Checks the 10-byte tag `header` with `room` bytes from its start on (what is left of the
    // file or data, named by `container` in the log): kId3Ok with the body's `size`, or the
    // failure (Fail) for no tag, a tag running past the end or an unsupported version.
    Id3Result CheckHeader(std::span<const std::uint8_t> header, std::uint64_t room,
                          std::string_view container, std::uint32_t& size);
    // Parse, and on success the tag counts as found at `offset`.
    Id3Result ParseAt(std::span<const std::uint8_t> header, Bytes body, std::int64_t offset);
    Id3Result Fail(Id3Result code, const std::string& what);
    int PlainContent(int index);
    // The content of the frame `index` made plain: kFrameOk; kFrameEmpty with `content` set to
    // the empty content; or the code of PlainContent with `content` null.
    int PlainFrameContent(int index, const Bytes*& content);
    // The plain content of the text frame `id` (its first byte is the encoding); kFrameOk, or
    // the code GetText reports (bad id, not found, empty, a frame that cannot be made plain).
    int TextFrameContent(std::string_view id, const Bytes*& content);
    // The encoding, description and value of the COMM or TXXX frame `index`; a COMM frame
    // (`language` not null) has three language letters after the encoding, and its value may
    // hold line breaks (`multi_line`). Returns the code GetComment and GetUserText report.
    int DecodeDescribed(int index, std::string* language, bool multi_line, std::uint8_t& encoding,
                        std::string& description, std::string& value);
    [[nodiscard]] int DecodeComm(int index, CommRecord& record);
    [[nodiscard]] int DecodeTxxx(int index, TxxxRecord& record);
    int FindComm(std::string_view description, std::string_view language);
    int FindTxxx(std::string_view description);
    void SetContent(int index, Bytes content);
    Id3Result PrepareFrames(std::uint8_t version);
    Bytes BuildBody(std::uint8_t version, std::uint32_t padding, std::uint8_t& header_flags,
                    std::uint32_t& crc) const;

    std::uint8_t version_ = 3;
    std::uint8_t revision_ = 0;
    std::uint32_t size_ = 0;
    std::uint8_t flags_ = 0;
    std::uint8_t ext_flags_ = 0;
    std::uint32_t padding_ = 0;
    std::uint32_t ext_size_ = 0;
    std::uint32_t crc_ = 0;
    std::uint8_t restrictions_ = 0;
    Id3Result last_result_ = 0;
    bool modified_ = false;
    bool file_locked_ = false;
    std::string file_name_;
    std::int64_t offset_ = 0;
    TFrameIndex frames_;
    Id3v2SaveOptions options_;
};

} // namespace jk::metadata
