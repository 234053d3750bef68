#pragma once

#include "metadata/Id3v2Codec.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jk::metadata {

// Frame flags, kept in the version 2.4 layout whatever version the tag has.
inline constexpr std::uint8_t kStatusTagAlterPreservation = 0x40;
inline constexpr std::uint8_t kStatusFileAlterPreservation = 0x20;
inline constexpr std::uint8_t kStatusReadOnly = 0x10;
inline constexpr std::uint8_t kFormatGrouping = 0x40;
inline constexpr std::uint8_t kFormatCompression = 0x08;
inline constexpr std::uint8_t kFormatEncryption = 0x04;
inline constexpr std::uint8_t kFormatUnsynchronisation = 0x02;
inline constexpr std::uint8_t kFormatDataLength = 0x01;

// Refusal and failure codes of the frame transformations (Compress, Decompress, ...).
inline constexpr int kTransformOk = 0;
inline constexpr int kTransformNotApplicable = -1; // the frame's state does not allow it
inline constexpr int kTransformSizeMismatch = -2;  // inflated size differs from DataLength
inline constexpr int kTransformEncrypted = 1;
inline constexpr int kTransformUnsynchronised = 2;
inline constexpr int kTransformFailed = 4;

// One frame of a loaded or edited tag.
struct Id3v2Frame {
    bool dirty = false;            // content or flags changed since loading
    std::uint32_t header_pos = 0;  // frame header, from the tag start (as loaded)
    std::uint32_t stored_size = 0; // content size before unsynchronisation
    std::uint32_t data_pos = 0;    // content, from the tag start (as loaded)
    std::string id;                // four characters A-Z / 0-9, upper case
    std::uint8_t status_flags = 0; // as read: kStatus* bits
    std::uint8_t format_flags = 0; // as read: kFormat* bits
    std::uint8_t state = 0;        // what `content` is now: kFormat* bits
    std::uint8_t want_status = 0;  // status flags to write
    std::uint8_t want_format = 0;  // format flags to write
    std::uint32_t data_length = 0; // data length indicator (plain size); 0 = unknown
    std::uint8_t encryption_method = 0;
    std::uint8_t group_id = 0;
    Bytes content; // without frame header and without the extra flag bytes
};

// The frame table of a tag: entries numbered from 1 in file order. Methods taking an index
// ignore (or refuse) an index outside 1..Count().
class TFrameIndex {
public:
    int Count() const { return static_cast<int>(frames_.size()); }
    bool Valid(int index) const { return index >= 1 && index <= Count(); }

    // The entry; `index` must be Valid.
    Id3v2Frame& Frame(int index) { return frames_[static_cast<std::size_t>(index - 1)]; }
    const Id3v2Frame& Frame(int index) const {
        return frames_[static_cast<std::size_t>(index - 1)];
    }
    // The frame ID of entry `index`; empty when the index is not valid.
    std::string Id(int index) const;

    // The first entry at or after `start` with this ID (compared upper-cased); 0 when none.
    int Find(std::string_view id, int start = 1) const;

    // Appends an empty frame. Returns its index, or 0 when `id` is not four characters A-Z or
    // 0-9 after upper-casing.
    int AddFrame(std::string_view id);
    bool DeleteFrame(int index);
    void ClearFrames() { frames_.clear(); }

    // True when `id`, upper-cased, is four characters A-Z or 0-9.
    static bool IsValidId(std::string_view id);

    // Content transformations. Each returns kTransformOk or a refusal/failure code and leaves
    // the content untouched when it does not succeed.
    // Compress: refused for encrypted (1), unsynchronised (2) or already compressed (-1)
    // content; sets data_length to the plain size.
    int Compress(int index, int level);
    // Decompress: refused as Compress (-1 when not compressed); kTransformFailed when the
    // stream does not inflate within the size it claims (never more than kMaxInflatedSize);
    // kTransformSizeMismatch when it inflates to another size than data_length.
    int Decompress(int index);
    int Unsynchronise(int index); // -1 when already unsynchronised
    int Resynchronise(int index); // -1 when not unsynchronised

private:
    std::vector<Id3v2Frame> frames_;
};

} // namespace jk::metadata
