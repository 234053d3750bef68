/*
 * Reads an ID3v2.3 or 2.4 tag from a file, from bytes already read from a file's start, or from a
 * memory buffer, and splits it into frames held in frames_. It then gives typed access to text,
 * COMM and TXXX frames and to raw frame bytes, and writes the tag back into a file. Each loader
 * checks the ten-byte header with CheckHeader, then Parse decodes the extended header and frames,
 * and ParseAt records the offset only when parsing succeeds. Readers first bring a frame to plain
 * form (resynchronised, decompressed); setters replace content, reset its state and mark the frame
 * dirty. Saving goes SaveToFile → PrepareFrames → BuildBody → ReplaceFileRegion, and last_result_
 * links the two halves: an error left by a load makes every later save refuse.
 */
#include "metadata/Id3v2Tag.h"

#include "core/EventLog.h"
#include "metadata/Id3v2FileIo.h"
#include "metadata/Id3v2Text.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jk::metadata {
namespace {

// Ten bytes is the size of both the tag header and each frame header, and the code uses this one
// constant for both.
constexpr std::size_t kHeaderSize = 10;

// Formats a code as "0x" and four upper-case hex digits for the log; seven characters plus the
// terminator fit in eight. For example, kId3Corrupt | kId3WarnRevision (0xFE10) prints as
// "0xFE10".
std::string Hex(Id3Result code) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "0x%04X", static_cast<unsigned>(code));
    return buffer;
}

// True when the ten bytes start a tag: "ID3", version and revision not 0xFF, sync-safe size.
bool IsTagHeader(std::span<const std::uint8_t> header) {
    // The size check comes first so the indexing is in range. Bytes 6 to 9 are the sync-safe size,
    // where each byte carries only seven bits and so must be below 0x80.
    return header.size() >= kHeaderSize && header[0] == 'I' && header[1] == 'D' &&
           header[2] == '3' && header[3] != 0xFF && header[4] != 0xFF && header[6] < 0x80 &&
           header[7] < 0x80 && header[8] < 0x80 && header[9] < 0x80;
}

// A file without its owner's write bit counts as read-only even for a user whose rights would
// override it: the user marked it so.
bool IsReadOnly(const std::string& path, const struct stat& st) {
    // access() covers the case where the owner bit is set but this process still cannot write the
    // file.
    return (st.st_mode & S_IWUSR) == 0 || access(path.c_str(), W_OK) != 0;
}

// Accepts the T frames other than the user-defined TXXX, upper or lower case first letter;
// TFrameIndex::IsValidId decides the rest of the ID.
bool IsTextId(std::string_view id) {
    return id.size() == 4 && (id[0] == 'T' || id[0] == 't') && id != "TXXX" && id != "txxx" &&
           TFrameIndex::IsValidId(id);
}

// Version 2.3 frame flags in the 2.4 layout.
std::uint8_t StatusFrom23(std::uint8_t status) {
    // 2.3 keeps its three status flags in bits 7-5 and 2.4 keeps them in bits 6-4, so a shift
    // right by one and the 0x70 mask convert them. For example, 0xE0 becomes 0x70 and 0x80 becomes
    // 0x40.
    return (status >> 1) & 0x70;
}
// A 2.3 compressed frame always carries a four-byte decompressed size after its header, so its
// compression bit maps to both compression and data-length in the 2.4 layout.
std::uint8_t FormatFrom23(std::uint8_t format) {
    std::uint8_t out = 0;
    if (format & 0x80) {
        out |= kFormatCompression | kFormatDataLength;
    }
    if (format & 0x40) {
        out |= kFormatEncryption;
    }
    if (format & 0x20) {
        out |= kFormatGrouping;
    }
    return out;
}
// The inverse of StatusFrom23: 0x70 becomes 0xE0, and any bit outside bits 6-4 is lost by the
// mask.
std::uint8_t StatusTo23(std::uint8_t status) {
    return (status << 1) & 0xE0;
}
// Unsynchronisation and the data-length flag have no 2.3 frame bit and are not carried over;
// BuildBody writes the 2.3 decompressed size from the compression flag alone.
std::uint8_t FormatTo23(std::uint8_t format) {
    std::uint8_t out = 0;
    if (format & kFormatCompression) {
        out |= 0x80;
    }
    if (format & kFormatEncryption) {
        out |= 0x40;
    }
    if (format & kFormatGrouping) {
        out |= 0x20;
    }
    return out;
}

// Removes at most one trailing NUL, so a description the caller already terminated is not
// terminated twice once EncodeId3String adds its own. "ab\0\0" becomes "ab\0".
std::string StripOneZero(std::string_view text) {
    if (!text.empty() && text.back() == '\0') {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// The content of a COMM frame (with its three-letter `language`) or of a TXXX frame (with an
// empty one): the encoding chosen for both texts, the language, the terminated description and
// the value.
Bytes DescribedContent(std::uint8_t wanted, std::uint8_t version, std::string_view language,
                       std::string_view description, std::string_view value) {
    const std::string desc = StripOneZero(description);
    // Both texts go to ChooseEncoding together, so a single encoding byte can cover the
    // description and the value.
    const std::uint8_t encoding = ChooseEncoding(wanted, version, {desc, value});
    Bytes content{encoding};
    content.insert(content.end(), language.begin(), language.end());
    // The description is encoded with its terminator so a reader can find where the value starts;
    // the value runs to the end of the frame and gets none.
    const Bytes d = EncodeId3String(desc, encoding, true);
    const Bytes v = EncodeId3String(value, encoding, false);
    content.insert(content.end(), d.begin(), d.end());
    content.insert(content.end(), v.begin(), v.end());
    return content;
}

} // namespace

// Stores the code in last_result_ so SaveToFile can refuse after a failed load. A missing tag is
// an ordinary case and is not logged; the last log argument tells whether the code holds an error
// or only warnings.
Id3Result Tid3v2tag::Fail(Id3Result code, const std::string& what) {
    last_result_ = code;
    if (Id3Error(code) != kId3NoTag) {
        core::WriteLog("ID3v2 tag error " + Hex(code) + " (" + what + ") - " + file_name_, true,
                       IsId3Error(code));
    }
    return code;
}

// modified_ is set only on a real change, so writing back the same flags leaves the tag
// unmodified.
void Tid3v2tag::SetFlags(std::uint8_t flags) {
    if (flags != flags_) {
        flags_ = flags;
        modified_ = true;
    }
}

void Tid3v2tag::SetExtFlags(std::uint8_t flags) {
    if (flags != ext_flags_) {
        ext_flags_ = flags;
        modified_ = true;
    }
}

// frames_ is cleared first, so a load that fails does not keep the frames of an earlier tag. The
// size from fstat on the open descriptor is the one used. The offset must lie strictly inside the
// file, and fewer than ten readable bytes count as "no tag" rather than a read error.
Id3Result Tid3v2tag::LoadFromFile(const std::string& path, std::int64_t offset) {
    file_name_ = path;
    frames_.ClearFrames();
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return Fail(kId3FileMissing, "file missing");
    }
    file_locked_ = IsReadOnly(path, st);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return Fail(kId3FileMissing, "cannot open");
    }
    // Closes the descriptor on every return path that follows a successful open.
    struct FdCloser {
        int fd;
        ~FdCloser() { close(fd); }
    } closer{fd};
    if (fstat(fd, &st) != 0) {
        return Fail(kId3ReadError, "cannot read attributes");
    }
    const auto file_size = static_cast<std::uint64_t>(st.st_size);
    // The sign is tested before the cast, so a negative offset cannot turn into a huge unsigned
    // one.
    if (offset < 0 || static_cast<std::uint64_t>(offset) >= file_size) {
        return Fail(kId3OffsetBeyondEnd, "offset beyond the end of the file");
    }
    const auto start = static_cast<std::uint64_t>(offset);
    std::uint8_t header[kHeaderSize];
    const std::int64_t got = PreadFully(fd, start, header, kHeaderSize);
    if (got < 0) {
        return Fail(kId3ReadError, "cannot read the header");
    }
    if (static_cast<std::size_t>(got) < kHeaderSize) {
        return Fail(kId3NoTag, "no tag");
    }
    std::uint32_t size = 0;
    // The room left is the bytes from the tag start to the file end; start < file_size was checked
    // just above, so the subtraction cannot wrap.
    if (const Id3Result checked = CheckHeader(header, file_size - start, "file", size);
        checked != kId3Ok) {
        return checked;
    }
    // The size was checked against the file, so this allocation is backed by real bytes.
    Bytes body(size);
    if (PreadFully(fd, start + kHeaderSize, body.data(), size) != static_cast<std::int64_t>(size)) {
        return Fail(kId3ReadError, "cannot read the tag");
    }
    // The signed offset is handed on, and ParseAt stores it in offset_ only when parsing succeeds.
    return ParseAt(header, std::move(body), offset);
}

// The caller has already read the file's first bytes into head and the tag is taken to start at
// offset 0. For example, a 6-byte file with a 6-byte head reports no tag, while a 100-byte file
// with a 6-byte head reports a read error.
Id3Result Tid3v2tag::LoadFromFileHead(std::span<const std::uint8_t> head, const std::string& path,
                                      std::uint64_t file_size, bool read_only) {
    file_name_ = path;
    frames_.ClearFrames();
    file_locked_ = read_only;
    if (file_size == 0) {
        return Fail(kId3OffsetBeyondEnd, "offset beyond the end of the file");
    }
    if (head.size() < kHeaderSize) {
        // The file itself may be shorter than a header; otherwise the caller read too little.
        if (head.size() < file_size) {
            return Fail(kId3ReadError, "cannot read the header");
        }
        return Fail(kId3NoTag, "no tag");
    }
    std::uint32_t size = 0;
    if (const Id3Result checked = CheckHeader(head.first(kHeaderSize), file_size, "file", size);
        checked != kId3Ok) {
        return checked;
    }
    // CheckHeader measured the tag against the whole file, so a tag that fits the file but not
    // head means the caller read too little, reported as a read error.
    if (kHeaderSize + std::uint64_t{size} > head.size()) {
        return Fail(kId3ReadError, "cannot read the tag");
    }
    return ParseAt(head.first(kHeaderSize),
                   Bytes(head.begin() + kHeaderSize, head.begin() + kHeaderSize + size), 0);
}

// There is no file behind the data, so the tag is never locked. CheckHeader measures the size
// against data.size(), which keeps the body slice below inside data.
Id3Result Tid3v2tag::LoadFromBuffer(std::span<const std::uint8_t> data, const std::string& name) {
    file_name_ = name;
    frames_.ClearFrames();
    file_locked_ = false;
    if (data.size() < kHeaderSize) {
        return Fail(kId3NoTag, "no tag");
    }
    std::uint32_t size = 0;
    if (const Id3Result checked = CheckHeader(data.first(kHeaderSize), data.size(), "data", size);
        checked != kId3Ok) {
        return checked;
    }
    return ParseAt(data.first(kHeaderSize),
                   Bytes(data.begin() + kHeaderSize, data.begin() + kHeaderSize + size), 0);
}

// The checks run in a fixed order: header shape, then size against room, then version. As a
// result, a version 2 tag too large for its file reports TagBeyondEnd, not BadVersion. size is set
// before the later checks, even when they fail.
Id3Result Tid3v2tag::CheckHeader(std::span<const std::uint8_t> header, std::uint64_t room,
                                 std::string_view container, std::uint32_t& size) {
    if (!IsTagHeader(header)) {
        return Fail(kId3NoTag, "no tag");
    }
    // Reads four sync-safe bytes of seven bits each, so the value is below 2^28. For example, 00
    // 00 02 01 gives 2*128+1 = 257.
    size = ReadSyncSafe(header.data() + 6, 4);
    if (kHeaderSize + std::uint64_t{size} > room) {
        return Fail(kId3TagBeyondEnd,
                    "tag size runs past the end of the " + std::string(container));
    }
    if (header[3] != 3 && header[3] != 4) {
        return Fail(kId3BadVersion, "unsupported version");
    }
    return kId3Ok;
}

Id3Result Tid3v2tag::ParseAt(std::span<const std::uint8_t> header, Bytes body,
                             std::int64_t offset) {
    const Id3Result result = Parse(header, std::move(body));
    if (!IsId3Error(result)) {
        offset_ = offset;
    }
    return result;
}

// Warnings build up in the low byte and are ORed into any error returned. Tag-level fields are
// assigned only at the end, so a failed parse leaves them as they were; frames accepted before the
// failure stay in frames_, and last_result_ holds the error that SaveToFile checks.
Id3Result Tid3v2tag::Parse(std::span<const std::uint8_t> header, Bytes body) {
    Id3Result warnings = 0;
    const std::uint8_t version = header[3];
    const std::uint8_t revision = header[4];
    if (revision != 0) {
        if (!options_.accept_revision) {
            return Fail(kId3BadVersion, "revision not accepted");
        }
        warnings |= kId3WarnRevision;
    }
    // 2.3 defines three header flags (mask 0xE0) and 2.4 defines four (mask 0xF0). Other bits are
    // dropped from flags and raise a warning.
    const std::uint8_t known = version == 3 ? 0xE0 : 0xF0;
    const std::uint8_t flags = header[5] & known;
    if (header[5] & ~known) {
        warnings |= kId3WarnHeaderFlags;
    }
    // The size is taken before resynchronisation, so size_ keeps the stored size from the header
    // rather than the decoded length.
    const auto size = static_cast<std::uint32_t>(body.size());
    // In 2.3, unsynchronisation covers the whole body, extended header included, so it is undone
    // before anything is read. In 2.4 it is marked per frame further down.
    if (version == 3 && (flags & kTagUnsynchronisation)) {
        body = Resynchronise(body);
    }
    const std::size_t end = body.size();

    std::size_t pos = 0;
    std::uint8_t ext_flags = 0;
    std::uint32_t ext_size = 0;
    std::uint32_t crc = 0;
    std::uint32_t ext_padding = 0;
    std::uint8_t restrictions = 0;
    bool has_ext_padding = false;
    // The 2.3 extended header is a big-endian size that excludes itself (6 or 10), two flag bytes,
    // a four-byte padding size, and an optional four-byte CRC. end > 10 makes bytes 0 to 9
    // readable; frames start at 4 + ext_size, which is 10 without a CRC and 14 with one.
    if ((flags & kTagExtendedHeader) && version == 3 && end > 10) {
        ext_size = ReadBigEndian32(body.data());
        if (ext_size != 6 && ext_size != 10) {
            return Fail(kId3Corrupt | warnings, "bad extended header size");
        }
        // Only the top bit of the first flag byte (CRC present) is taken; any other set bit raises
        // a warning.
        if ((body[4] & 0x7F) != 0 || body[5] != 0) {
            warnings |= kId3WarnExtendedFlags;
        }
        ext_padding = ReadBigEndian32(body.data() + 6);
        has_ext_padding = true;
        pos = 4 + ext_size;
        if (body[4] & 0x80) {
            // A CRC needs the ten-byte form and four more bytes after the padding field, at body
            // offsets 10 to 13.
            if (ext_size != 10 || end < 14) {
                return Fail(kId3Corrupt | warnings, "extended header CRC missing");
            }
            ext_flags |= kExtCrc;
            crc = ReadBigEndian32(body.data() + 10);
        }
    } else if ((flags & kTagExtendedHeader) && version == 4 && end > 6) {
        ext_size = ReadSyncSafe(body.data(), 4);
        if (ext_size < 6 || ext_size > end) {
            return Fail(kId3Corrupt | warnings, "bad extended header size");
        }
        const std::uint8_t flag_bytes = body[4];
        // Four size bytes, one count byte and the flag bytes must all fit inside ext_size, and the
        // count must be at least one.
        if (flag_bytes == 0 || 5u + flag_bytes > ext_size) {
            return Fail(kId3Corrupt | warnings, "bad extended header flags");
        }
        if (flag_bytes > 1) {
            warnings |= kId3WarnExtendedFlags;
        }
        const std::uint8_t ext = body[5];
        // Bits under mask 0x8F only raise a warning; the three flags handled below are looked for
        // among the remaining bits.
        if (ext & 0x8F) {
            warnings |= kId3WarnExtendedFlags;
        }
        std::size_t at = 5 + flag_bytes;
        // Each flag's data is a length byte followed by that many bytes, in flag order.
        auto take = [&](std::size_t& length) {
            if (at >= ext_size) {
                return false;
            }
            length = body[at++];
            if (at + length > ext_size) {
                return false;
            }
            return true;
        };
        std::size_t length = 0;
        // The update flag's data is skipped by its stated length; nothing from it is kept.
        if (ext & kExtUpdate) {
            if (!take(length)) {
                return Fail(kId3Corrupt | warnings, "extended header too short");
            }
            at += length;
        }
        if (ext & kExtCrc) {
            if (!take(length) || length < 5) {
                return Fail(kId3Corrupt | warnings, "bad extended header CRC");
            }
            // The CRC is stored as five sync-safe bytes, so its length byte must be at least 5.
            crc = ReadSyncSafe(body.data() + at, 5);
            at += length;
        }
        if (ext & kExtRestrictions) {
            if (!take(length) || length < 1) {
                return Fail(kId3Corrupt | warnings, "bad extended header restrictions");
            }
            restrictions = body[at];
            at += length;
        }
        // Flags outside these three are not kept, so they are not written back on save.
        ext_flags = ext & (kExtUpdate | kExtCrc | kExtRestrictions);
        pos = ext_size;
    }

    // Each pass either reaches padding and stops or takes one whole frame. Padding is detected
    // when the next up to ten bytes are all zero, or when they start with "MP3e"; everything from
    // there to the end is then counted as padding. For example, 30 zero bytes left give a padding
    // of 30.
    std::uint32_t padding = 0;
    while (pos < end) {
        const std::size_t remaining = end - pos;
        const std::size_t n = std::min<std::size_t>(kHeaderSize, remaining);
        const std::uint8_t* h = body.data() + pos;
        const bool zeros = std::all_of(h, h + n, [](std::uint8_t b) { return b == 0; });
        const bool mp3e = n >= 4 && h[0] == 'M' && h[1] == 'P' && h[2] == '3' && h[3] == 'e';
        if (zeros || mp3e) {
            padding = static_cast<std::uint32_t>(remaining);
            // For 2.3, the measured padding is compared with the size stated in the extended
            // header.
            if (has_ext_padding && padding != ext_padding) {
                warnings |= kId3WarnPaddingMismatch;
            }
            break;
        }
        // Not padding, yet there is no room for more than the ten header bytes, so the frame is
        // refused.
        if (remaining <= kHeaderSize) {
            return Fail(kId3Corrupt | warnings, "frame header cut short by the tag end");
        }
        const std::string_view id(reinterpret_cast<const char*>(h), 4);
        // AddFrame returns 0 when it refuses the ID. Otherwise the frame is added before its size
        // is checked, and it is deleted again if a later check fails.
        const int index = frames_.AddFrame(id);
        if (index == 0) {
            return Fail(kId3BadFrameId | warnings, "bad frame ID");
        }
        const std::uint32_t frame_size =
            version == 3 ? ReadBigEndian32(h + 4) : ReadSyncSafe(h + 4, 4);
        // remaining > 10 holds here, so remaining - kHeaderSize cannot wrap.
        if (frame_size > remaining - kHeaderSize) {
            frames_.DeleteFrame(index);
            return Fail(kId3Corrupt | warnings, "frame size runs past the tag end");
        }
        Id3v2Frame& frame = frames_.Frame(index);
        frame.dirty = false;
        // The positions are offsets from the start of the tag header (pos counts from the body,
        // plus the ten-byte header). For an unsynchronised 2.3 tag they refer to the
        // resynchronised body.
        frame.header_pos = static_cast<std::uint32_t>(pos + kHeaderSize);
        if (version == 3) {
            frame.status_flags = StatusFrom23(h[8]);
            frame.format_flags = FormatFrom23(h[9]);
        } else {
            // The 0x70 and 0x4F masks keep only the status and format bits that 2.4 defines.
            frame.status_flags = h[8] & 0x70;
            frame.format_flags = h[9] & 0x4F;
            // A 2.4 tag flagged as unsynchronised has every frame unsynchronised.
            if (flags & kTagUnsynchronisation) {
                frame.format_flags |= kFormatUnsynchronisation;
            }
        }
        std::size_t at = pos + kHeaderSize;
        const std::size_t frame_end = at + frame_size;
        // Tells whether count bytes remain in the frame. Each read below calls it first, so `at`
        // never passes frame_end.
        auto need = [&](std::size_t count) { return frame_end - at >= count; };
        const std::uint8_t f = frame.format_flags;
        bool ok = true;
        // The extra fields come in a different order per version: 2.3 has the decompressed size,
        // then the encryption method, then the group; 2.4 has the group, then the encryption
        // method, then the data length. Because of `ok = need(n)`, the first shortfall stops all
        // later reads.
        if (version == 3) {
            if ((f & kFormatCompression) && (ok = need(4))) {
                frame.data_length = ReadBigEndian32(body.data() + at);
                at += 4;
            }
            if (ok && (f & kFormatEncryption) && (ok = need(1))) {
                frame.encryption_method = body[at++];
            }
            if (ok && (f & kFormatGrouping) && (ok = need(1))) {
                frame.group_id = body[at++];
            }
        } else {
            if ((f & kFormatGrouping) && (ok = need(1))) {
                frame.group_id = body[at++];
            }
            if (ok && (f & kFormatEncryption) && (ok = need(1))) {
                frame.encryption_method = body[at++];
            }
            if (ok && (f & kFormatDataLength) && (ok = need(4))) {
                frame.data_length = ReadSyncSafe(body.data() + at, 4);
                at += 4;
            }
        }
        if (!ok) {
            frames_.DeleteFrame(index);
            return Fail(kId3Corrupt | warnings, "frame too short for its flags");
        }
        frame.data_pos = static_cast<std::uint32_t>(at + kHeaderSize);
        // The content excludes the extra fields read above and holds the bytes in the state
        // recorded by format_flags.
        frame.content.assign(body.begin() + static_cast<std::ptrdiff_t>(at),
                             body.begin() + static_cast<std::ptrdiff_t>(frame_end));
        frame.stored_size = static_cast<std::uint32_t>(frame.content.size());
        // state records which transforms the content currently carries, and
        // want_status/want_format record what is to be written. They start equal, so an untouched
        // frame is written back as it was loaded.
        frame.state = frame.format_flags;
        frame.want_status = frame.status_flags;
        frame.want_format = frame.format_flags;
        pos = frame_end;
    }

    version_ = version;
    revision_ = revision;
    size_ = size;
    flags_ = flags;
    ext_flags_ = ext_flags;
    ext_size_ = ext_size;
    crc_ = crc;
    restrictions_ = restrictions;
    // When a 2.3 extended header states a padding size, that size is kept in preference to the
    // measured one.
    padding_ = has_ext_padding ? ext_padding : padding;
    modified_ = false;
    // A successful parse returns only its warnings, which are also kept as the last result.
    last_result_ = warnings;
    return warnings;
}

// ---- access ----

int Tid3v2tag::PlainContent(int index) {
    // Undoes unsynchronisation before decompression, because unsynchronisation was applied over
    // the compressed bytes. The content is changed in place in the frame. Encrypted content cannot
    // be undone here and is reported as encrypted.
    Id3v2Frame& frame = frames_.Frame(index);
    if (frame.state & kFormatEncryption) {
        return kFrameEncrypted;
    }
    if (frame.state & kFormatUnsynchronisation) {
        frames_.Resynchronise(index);
    }
    if (frame.state & kFormatCompression) {
        const int code = frames_.Decompress(index);
        if (code != kTransformOk) {
            core::WriteLog("ID3v2 frame " + frame.id + " does not decompress (code " +
                               std::to_string(code) + ") - " + file_name_,
                           true, false);
            return kFrameBadCompression;
        }
    }
    return kFrameOk;
}

// On success, content points into the frame's own storage. An empty frame returns kFrameEmpty with
// the pointer already set.
int Tid3v2tag::PlainFrameContent(int index, const Bytes*& content) {
    content = nullptr;
    const int plain = PlainContent(index);
    if (plain != kFrameOk) {
        return plain;
    }
    content = &frames_.Frame(index).content;
    return content->empty() ? kFrameEmpty : kFrameOk;
}

int Tid3v2tag::MakePlain(int index) {
    return frames_.Valid(index) ? PlainContent(index) : kFrameNotFound;
}

void Tid3v2tag::SetContent(int index, Bytes content) {
    // The new content is plain, so state becomes 0. data_length is cleared so PrepareFrames
    // measures it again. want_format is left alone, so a frame loaded compressed is compressed
    // again when saved.
    Id3v2Frame& frame = frames_.Frame(index);
    frame.content = std::move(content);
    frame.state = 0;
    frame.data_length = 0;
    frame.dirty = true;
}

// Only the first frame with this ID is used.
int Tid3v2tag::TextFrameContent(std::string_view id, const Bytes*& content) {
    content = nullptr;
    if (!IsTextId(id)) {
        return kFrameBadId;
    }
    const int index = frames_.Find(id);
    if (index == 0) {
        return kFrameNotFound;
    }
    return PlainFrameContent(index, content);
}

int Tid3v2tag::GetText(std::string_view id, std::string& text) {
    text.clear();
    const Bytes* content = nullptr;
    const int found = TextFrameContent(id, content);
    if (found != kFrameOk) {
        return found;
    }
    // Byte 0 is the encoding and the text starts at byte 1. PlainFrameContent returned Ok only for
    // non-empty content, so byte 0 exists.
    std::size_t pos = 1;
    return DecodeId3String(*content, pos, (*content)[0], false, text);
}

int Tid3v2tag::GetTextValues(std::string_view id, std::vector<std::string>& values) {
    values.clear();
    const Bytes* content = nullptr;
    const int found = TextFrameContent(id, content);
    if (found != kFrameOk) {
        return found;
    }
    return DecodeId3StringList(*content, 1, (*content)[0], values);
}

// Empty text deletes the first frame with this ID and reports kFrameDeleted whether or not one
// existed. Otherwise the frame is created if needed and its content is rebuilt, with
// ChooseEncoding starting from Latin-1.
int Tid3v2tag::SetText(std::string_view id, std::string_view text) {
    if (!IsTextId(id)) {
        return kFrameBadId;
    }
    int index = frames_.Find(id);
    if (text.empty()) {
        frames_.DeleteFrame(index);
        return kFrameDeleted;
    }
    if (index == 0) {
        index = frames_.AddFrame(id);
    }
    const std::uint8_t encoding = ChooseEncoding(kEncodingLatin1, version_, {text});
    Bytes content{encoding};
    const Bytes encoded = EncodeId3String(text, encoding, false);
    content.insert(content.end(), encoded.begin(), encoded.end());
    SetContent(index, std::move(content));
    return kFrameOk;
}

// The layout is an encoding byte, an optional three-byte language, a terminated description, and
// then the value. The description is always read as a single line; multi_line applies only to the
// value. For example, 00 'e' 'n' 'g' 'x' 00 'h' 'i' gives language "eng", description "x" and
// value "hi".
int Tid3v2tag::DecodeDescribed(int index, std::string* language, bool multi_line,
                               std::uint8_t& encoding, std::string& description,
                               std::string& value) {
    const Bytes* content = nullptr;
    const int plain = PlainFrameContent(index, content);
    if (plain != kFrameOk) {
        return plain;
    }
    encoding = (*content)[0];
    std::size_t pos = 1;
    if (language != nullptr) {
        // The encoding byte and three language bytes need at least four bytes.
        if (content->size() < 4) {
            return kFrameEmpty;
        }
        language->assign(content->begin() + 1, content->begin() + 4);
        pos = 4;
    }
    const int code = DecodeId3String(*content, pos, encoding, false, description);
    if (code != kFrameOk) {
        return code;
    }
    return DecodeId3String(*content, pos, encoding, multi_line, value);
}

int Tid3v2tag::DecodeComm(int index, CommRecord& record) {
    record = CommRecord{};
    return DecodeDescribed(index, &record.language, true, record.encoding, record.description,
                           record.text);
}

int Tid3v2tag::DecodeTxxx(int index, TxxxRecord& record) {
    record = TxxxRecord{};
    // Other taggers put tabs and line breaks in values (a sub-track list, notes): kept.
    return DecodeDescribed(index, nullptr, true, record.encoding, record.description, record.value);
}

// Returns the first COMM frame whose description matches exactly. The language is compared only
// when three characters are given; any other length matches every language. Frames that do not
// decode are skipped.
int Tid3v2tag::FindComm(std::string_view description, std::string_view language) {
    for (int i = frames_.Find("COMM"); i != 0; i = frames_.Find("COMM", i + 1)) {
        CommRecord record;
        if (DecodeComm(i, record) != kFrameOk) {
            continue;
        }
        if (record.description == description &&
            (language.size() != 3 || record.language == language)) {
            return i;
        }
    }
    return 0;
}

int Tid3v2tag::FindTxxx(std::string_view description) {
    for (int i = frames_.Find("TXXX"); i != 0; i = frames_.Find("TXXX", i + 1)) {
        TxxxRecord record;
        if (DecodeTxxx(i, record) == kFrameOk && record.description == description) {
            return i;
        }
    }
    return 0;
}

int Tid3v2tag::GetComment(CommRecord& record, std::string_view description,
                          std::string_view language) {
    record = CommRecord{};
    const int index = FindComm(description, language);
    return index == 0 ? kFrameNotFound : DecodeComm(index, record);
}

int Tid3v2tag::GetCommentAt(CommRecord& record, int index) {
    record = CommRecord{};
    if (!frames_.Valid(index) || frames_.Id(index) != "COMM") {
        return kFrameNotFound;
    }
    return DecodeComm(index, record);
}

namespace {

// Setters refuse encodings above 3 and any language character below 32.
int CheckComm(const CommRecord& record, std::string_view language) {
    if (record.encoding > 3) {
        return kFrameBadEncodingSet;
    }
    for (const char c : language) {
        if (static_cast<unsigned char>(c) < 32) {
            return kFrameBadLanguage;
        }
    }
    return kFrameOk;
}

Bytes CommContent(const CommRecord& record, std::string_view description, std::string_view language,
                  std::uint8_t version) {
    // The language is cut or padded to exactly three characters with 'X'. For example, "de"
    // becomes "deX" and "engl" becomes "eng".
    std::string lang(language.substr(0, 3));
    lang.resize(3, 'X');
    return DescribedContent(record.encoding, version, lang, description, record.text);
}

} // namespace

int Tid3v2tag::SetComment(const CommRecord& record, std::string_view description,
                          std::string_view language) {
    // The language argument is used when it has three characters, and the record's language
    // otherwise. The search uses the argument as given, so with any other length the first comment
    // with this description is replaced, whatever its language.
    const std::string_view lang = language.size() == 3 ? language : record.language;
    const int check = CheckComm(record, lang);
    if (check != kFrameOk) {
        return check;
    }
    int index = FindComm(description, language);
    if (record.text.empty()) {
        frames_.DeleteFrame(index);
        return kFrameDeleted;
    }
    if (index == 0) {
        index = frames_.AddFrame("COMM");
    }
    SetContent(index, CommContent(record, description, lang, version_));
    return kFrameOk;
}

// Unlike SetComment, both the description and the language come from the record, and the frame is
// addressed by its index.
int Tid3v2tag::SetCommentAt(const CommRecord& record, int index) {
    if (!frames_.Valid(index)) {
        return kFrameNotFound;
    }
    if (frames_.Id(index) != "COMM") {
        return kFrameBadId;
    }
    const int check = CheckComm(record, record.language);
    if (check != kFrameOk) {
        return check;
    }
    if (record.text.empty()) {
        frames_.DeleteFrame(index);
        return kFrameDeleted;
    }
    SetContent(index, CommContent(record, record.description, record.language, version_));
    return kFrameOk;
}

int Tid3v2tag::GetUserText(TxxxRecord& record, std::string_view description) {
    record = TxxxRecord{};
    const int index = FindTxxx(description);
    return index == 0 ? kFrameNotFound : DecodeTxxx(index, record);
}

int Tid3v2tag::SetUserText(const TxxxRecord& record, std::string_view description) {
    if (record.encoding > 3) {
        return kFrameBadEncodingSet;
    }
    int index = FindTxxx(description);
    if (record.value.empty()) {
        frames_.DeleteFrame(index);
        return kFrameDeleted;
    }
    if (index == 0) {
        index = frames_.AddFrame("TXXX");
    }
    // TXXX has no language field, so an empty language is passed and nothing is inserted between
    // the encoding byte and the description.
    SetContent(index, DescribedContent(record.encoding, version_, {}, description, record.value));
    return kFrameOk;
}

// On success the frame is left in plain form and the caller gets a copy of its content.
int Tid3v2tag::GetFrameData(int index, Bytes& data) {
    data.clear();
    if (!frames_.Valid(index)) {
        return kFrameNotFound;
    }
    const int plain = PlainContent(index);
    if (plain == kFrameOk) {
        data = frames_.Frame(index).content;
    }
    return plain;
}

// Refuses content that still carries compression, unsynchronisation or encryption, so the caller
// must call MakePlain first. In overwrite mode, bytes past the current end are appended. For
// example, 5 bytes of content, offset 3 and 4 new bytes overwrite 2 bytes and append 2, for a
// length of 7. An offset equal to the length simply appends.
int Tid3v2tag::PutFrameData(int index, std::span<const std::uint8_t> data, bool insert,
                            std::size_t offset) {
    if (!frames_.Valid(index)) {
        return 1;
    }
    Id3v2Frame& frame = frames_.Frame(index);
    if (frame.state & kFormatCompression) {
        return 5;
    }
    if (frame.state & kFormatUnsynchronisation) {
        return 6;
    }
    if (frame.state & kFormatEncryption) {
        return 4;
    }
    if (offset > frame.content.size()) {
        return 3;
    }
    Bytes& content = frame.content;
    const auto at = content.begin() + static_cast<std::ptrdiff_t>(offset);
    if (insert) {
        content.insert(at, data.begin(), data.end());
    } else {
        const std::size_t overlap = std::min(data.size(), content.size() - offset);
        std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(overlap), at);
        content.insert(content.end(), data.begin() + static_cast<std::ptrdiff_t>(overlap),
                       data.end());
    }
    frame.data_length = 0;
    frame.dirty = true;
    return 0;
}

// A count of 0, or one larger than what is left, removes everything from offset to the end. For
// example, 10 bytes with offset 4 and count 0 leave 4 bytes.
int Tid3v2tag::CutFrameData(int index, std::size_t offset, std::size_t count) {
    if (!frames_.Valid(index)) {
        return 1;
    }
    Id3v2Frame& frame = frames_.Frame(index);
    if (offset > frame.content.size()) {
        return 3;
    }
    const std::size_t available = frame.content.size() - offset;
    if (count == 0 || count > available) {
        count = available;
    }
    const auto at = frame.content.begin() + static_cast<std::ptrdiff_t>(offset);
    frame.content.erase(at, at + static_cast<std::ptrdiff_t>(count));
    frame.data_length = 0;
    frame.dirty = true;
    return 0;
}

// ---- saving ----

Id3Result Tid3v2tag::PrepareFrames(std::uint8_t version) {
    Id3Result warnings = 0;
    // Tag-level unsynchronisation: 2.3 applies it to the whole tag as it is written; 2.4
    // marks every frame.
    bool any_unsync = false;
    for (int i = 1; i <= frames_.Count(); ++i) {
        any_unsync |= (frames_.Frame(i).want_format & kFormatUnsynchronisation) != 0;
    }
    // One frame that wants unsynchronisation sets the tag flag; nothing here clears the flag.
    if (any_unsync) {
        flags_ |= kTagUnsynchronisation;
    }
    for (int i = 1; i <= frames_.Count(); ++i) {
        Id3v2Frame& frame = frames_.Frame(i);
        // 2.3 has no frame unsynchronisation bit, so frames are written without it and BuildBody
        // unsynchronises the whole body instead. In 2.4 the tag flag is pushed down to every
        // frame.
        if (version == 3) {
            frame.want_format &= static_cast<std::uint8_t>(~kFormatUnsynchronisation);
        } else if (flags_ & kTagUnsynchronisation) {
            frame.want_format |= kFormatUnsynchronisation;
        }
    }
    if (options_.tidy_frames) {
        // The loop runs backwards so that deleting a frame does not shift the indices still to be
        // visited.
        for (int i = frames_.Count(); i >= 1; --i) {
            Id3v2Frame& frame = frames_.Frame(i);
            if (frame.want_format & kFormatCompression) {
                frame.want_format |= kFormatDataLength;
            }
            if (frame.content.empty()) {
                frames_.DeleteFrame(i);
            }
        }
        if (frames_.Count() == 0) {
            return kId3NothingToSave;
        }
    }
    // Data length indicators (2.4) and the decompressed size of 2.3 compressed frames.
    for (int i = 1; i <= frames_.Count(); ++i) {
        Id3v2Frame& frame = frames_.Frame(i);
        // 2.3 stores a decompressed size only for compressed frames, while 2.4 stores one whenever
        // the data-length flag is wanted.
        const bool wants_length = version == 4 ? (frame.want_format & kFormatDataLength) != 0
                                               : (frame.want_format & kFormatCompression) != 0;
        // A compressed frame passed through unchanged keeps the length it was loaded with.
        const bool known = (frame.state & kFormatCompression) && frame.data_length != 0;
        if (!wants_length || known) {
            continue;
        }
        // Encrypted content cannot be measured. The frame keeps the length it was loaded with;
        // otherwise the save is refused, or the flag is dropped with a warning.
        if (frame.state & kFormatEncryption) {
            if (frame.data_length != 0) {
                continue;
            }
            if (!options_.drop_unsupported) {
                return kId3NoDataLength;
            }
            frame.want_format &= static_cast<std::uint8_t>(~kFormatDataLength);
            warnings |= kId3WarnFlagDropped;
            continue;
        }
        // Measuring needs plain content. The frame stays plain here, and the next loop compresses
        // it again if compression is wanted. For example, a 2.4 frame loaded compressed with no
        // length is decompressed, measured, and then compressed again.
        if (frame.state & kFormatUnsynchronisation) {
            frames_.Resynchronise(i);
        }
        if (frame.state & kFormatCompression) {
            if (frames_.Decompress(i) != kTransformOk) {
                core::WriteLog("ID3v2 frame " + frame.id + " does not decompress - " + file_name_,
                               true, true);
                return kId3Corrupt;
            }
        }
        frame.data_length = static_cast<std::uint32_t>(frame.content.size());
    }
    // Bring every frame's content to the state it is to be written in.
    for (int i = 1; i <= frames_.Count(); ++i) {
        Id3v2Frame& frame = frames_.Frame(i);
        // The bits where the current content and the wanted flags disagree.
        const std::uint8_t differs = frame.state ^ frame.want_format;
        // Encryption and grouping cannot be changed here: refuse, or keep them as loaded.
        for (const auto& [flag, refusal] : {std::pair{kFormatEncryption, kId3EncryptionChange},
                                            std::pair{kFormatGrouping, kId3GroupingChange}}) {
            if (differs & flag) {
                if (!options_.drop_unsupported) {
                    return refusal;
                }
                // Puts back the flag the frame was loaded with, so it is written unchanged.
                frame.want_format = (frame.want_format & ~flag) | (frame.state & flag);
                warnings |= kId3WarnFlagDropped;
            }
        }
        // Compression is changed only for unencrypted frames. Unsynchronisation is removed first
        // because it lies over the compressed bytes.
        if ((differs & kFormatCompression) && !(frame.state & kFormatEncryption)) {
            if (frame.state & kFormatUnsynchronisation) {
                frames_.Resynchronise(i);
            }
            const int code = (frame.want_format & kFormatCompression)
                                 ? frames_.Compress(i, options_.compression_level)
                                 : frames_.Decompress(i);
            if (code != kTransformOk) {
                core::WriteLog("ID3v2 frame " + frame.id + " cannot be (de)compressed - " +
                                   file_name_,
                               true, true);
                return kId3Corrupt;
            }
        }
        // The difference is computed again because the steps above may have changed state.
        if ((frame.state ^ frame.want_format) & kFormatUnsynchronisation) {
            if (frame.want_format & kFormatUnsynchronisation) {
                frames_.Unsynchronise(i);
            } else {
                frames_.Resynchronise(i);
            }
        }
        // A plain 2.4 frame that wants a data length gets its content size; compressed or
        // unsynchronised frames got theirs in the earlier loop.
        if (version == 4 && (frame.want_format & kFormatDataLength) && frame.data_length == 0 &&
            !(frame.state & (kFormatCompression | kFormatUnsynchronisation))) {
            frame.data_length = static_cast<std::uint32_t>(frame.content.size());
        }
    }
    return warnings;
}

// Serialises the frames in index order, appends padding zeros, builds the extended header, and
// reports the header flags and CRC it used. It changes nothing, so SaveToFile can call it once
// with zero padding just to measure the tag.
Bytes Tid3v2tag::BuildBody(std::uint8_t version, std::uint32_t padding, std::uint8_t& header_flags,
                           std::uint32_t& crc) const {
    Bytes frames_blob;
    for (int i = 1; i <= frames_.Count(); ++i) {
        const Id3v2Frame& frame = frames_.Frame(i);
        Bytes extra;
        std::uint8_t status = 0;
        std::uint8_t format = 0;
        if (version == 3) {
            status = StatusTo23(frame.want_status);
            format = FormatTo23(frame.want_format);
            if (frame.want_format & kFormatCompression) {
                AppendBigEndian32(extra, frame.data_length);
            }
            if (frame.want_format & kFormatEncryption) {
                extra.push_back(frame.encryption_method);
            }
            if (frame.want_format & kFormatGrouping) {
                extra.push_back(frame.group_id);
            }
        } else {
            status = frame.want_status & 0x70;
            format = frame.want_format & 0x4F;
            if (frame.want_format & kFormatGrouping) {
                extra.push_back(frame.group_id);
            }
            if (frame.want_format & kFormatEncryption) {
                extra.push_back(frame.encryption_method);
            }
            if (frame.want_format & kFormatDataLength) {
                AppendSyncSafe(extra, frame.data_length);
            }
        }
        // The size in the frame header counts the extra fields as well as the content.
        const auto size = static_cast<std::uint32_t>(frame.content.size() + extra.size());
        frames_blob.insert(frames_blob.end(), frame.id.begin(), frame.id.end());
        if (version == 3) {
            AppendBigEndian32(frames_blob, size);
        } else {
            AppendSyncSafe(frames_blob, size);
        }
        frames_blob.push_back(status);
        frames_blob.push_back(format);
        frames_blob.insert(frames_blob.end(), extra.begin(), extra.end());
        frames_blob.insert(frames_blob.end(), frame.content.begin(), frame.content.end());
    }
    frames_blob.resize(frames_blob.size() + padding, 0);

    const bool with_crc = (ext_flags_ & kExtCrc) != 0;
    // The CRC covers the frames and padding only. It is computed before unsynchronisation and
    // excludes the extended header.
    crc = with_crc ? Crc32(frames_blob) : 0;
    Bytes ext;
    if (version == 3 && ((flags_ & kTagExtendedHeader) || with_crc)) {
        // 2.3 form: size 6 or 10, flag byte 0x80 when a CRC follows, a zero byte, the padding
        // size, and the CRC if present.
        AppendBigEndian32(ext, with_crc ? 10 : 6);
        ext.push_back(with_crc ? 0x80 : 0x00);
        ext.push_back(0x00);
        AppendBigEndian32(ext, padding);
        if (with_crc) {
            AppendBigEndian32(ext, crc);
        }
    } else if (version == 4 && ((flags_ & kTagExtendedHeader) || with_crc)) {
        // 2.4 form: the update flag carries empty data, the CRC carries five bytes of 35-bit
        // value, and restrictions carry one byte. The size adds 6 for the size, count and flag
        // bytes.
        const std::uint8_t ext_flags = ext_flags_ & (kExtUpdate | kExtCrc | kExtRestrictions);
        Bytes data;
        if (ext_flags & kExtUpdate) {
            data.push_back(0);
        }
        if (ext_flags & kExtCrc) {
            data.push_back(5);
            AppendSyncSafe35(data, crc);
        }
        if (ext_flags & kExtRestrictions) {
            data.push_back(1);
            data.push_back(restrictions_);
        }
        AppendSyncSafe(ext, static_cast<std::uint32_t>(6 + data.size()));
        ext.push_back(1);
        ext.push_back(ext_flags);
        ext.insert(ext.end(), data.begin(), data.end());
    }
    // The footer is never written, so its flag is not kept either.
    header_flags = flags_ & (kTagUnsynchronisation | kTagExperimental);
    if (!ext.empty()) {
        header_flags |= kTagExtendedHeader;
    }
    Bytes body = std::move(ext);
    body.insert(body.end(), frames_blob.begin(), frames_blob.end());
    // 2.3 unsynchronisation covers the extended header and frames together, and is applied after
    // the CRC was taken.
    if (version == 3 && (flags_ & kTagUnsynchronisation)) {
        body = Unsynchronise(body);
    }
    return body;
}

// A path of "=" means the file last loaded or saved. A negative offset means the loaded offset
// with "=", and 0 otherwise. A version or revision of 255 keeps the current one. After a
// successful write, the tag fields are updated to describe what is now on disk.
Id3Result Tid3v2tag::SaveToFile(const std::string& path_in, int version_in, int revision_in,
                                std::int64_t offset_in) {
    const std::string path = path_in == "=" ? file_name_ : path_in;
    std::int64_t offset = offset_in;
    if (offset < 0) {
        offset = path_in == "=" ? offset_ : 0;
    }
    // Logs and returns the code but, unlike Fail, leaves last_result_ as it was, so a refused save
    // does not block a later one.
    auto fail = [&](Id3Result code, const std::string& what) {
        core::WriteLog("ID3v2 tag not saved, error " + Hex(code) + " (" + what + ") - " + path,
                       true, true);
        return code;
    };
    if (IsId3Error(last_result_)) {
        // A tag of a version this writer does not know is not a damaged one: say which.
        if (Id3Error(last_result_) == kId3BadVersion) {
            return fail(kId3BadVersion, "unsupported version");
        }
        return fail(kId3Corrupt, "the last load failed");
    }
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return fail(kId3FileMissing, "file missing");
    }
    if (IsReadOnly(path, st)) {
        return fail(kId3FileLocked, "file is read-only");
    }
    const int version = version_in == 255 ? version_ : version_in;
    const int revision = revision_in == 255 ? revision_ : revision_in;
    if (version != 3 && version != 4) {
        return fail(kId3BadVersion, "unsupported version");
    }
    if (revision != 0) {
        return fail(kId3SaveRevision, "non-zero revision");
    }
    // This is checked before PrepareFrames, which can still remove every frame when tidying.
    if (frames_.Count() == 0) {
        return fail(kId3NothingToSave, "no frames");
    }
    const auto file_size = static_cast<std::uint64_t>(st.st_size);
    // An offset equal to the file size is allowed here and places the tag at the end, unlike
    // loading.
    if (static_cast<std::uint64_t>(offset) > file_size) {
        return fail(kId3OffsetBeyondEnd, "offset beyond the end of the file");
    }

    // Frames and flags_ are changed in place, so a failure after this point leaves them in their
    // prepared state.
    const Id3Result prepared = PrepareFrames(static_cast<std::uint8_t>(version));
    if (IsId3Error(prepared)) {
        return fail(prepared, "frames cannot be written");
    }
    Id3Result warnings = prepared;

    // The old tag at the offset, if any, footer included.
    std::uint64_t old_size = 0;
    {
        std::string error;
        // old_size is the length of the tag now at the offset, which the write below replaces.
        const Id3Result measured =
            OldTagSize(path, static_cast<std::uint64_t>(offset), old_size, error);
        if (measured != kId3Ok) {
            return fail(measured, error);
        }
    }

    std::uint8_t header_flags = 0;
    std::uint32_t crc = 0;
    const auto v = static_cast<std::uint8_t>(version);
    // bare is the length of the header plus the body without padding, used to decide the padding.
    // header_flags and crc are set again by the second BuildBody call.
    const std::uint64_t bare = kHeaderSize + BuildBody(v, 0, header_flags, crc).size();
    std::uint32_t padding = padding_;
    // Mode 0 keeps the previous padding. Otherwise, if the new tag does not fit the old region, or
    // mode is 2, or the threshold is at least one block, the padding is sized so the file ends on
    // a block boundary. Failing all that, the padding fills the old region exactly, so the rest of
    // the file keeps its place.
    if (options_.padding_mode != 0) {
        const std::uint32_t block = std::max<std::uint32_t>(options_.padding_block, 1);
        if (bare > old_size || options_.padding_mode == 2 || options_.padding_threshold >= block) {
            // Size the tag so that the whole file ends on a block boundary.
            const auto f = static_cast<std::uint32_t>(file_size);
            // Example: file 10000, old tag 1000, bare 800, block 2048 gives 5*2048 = 10240, minus
            // 9000 of other data, minus 800, so p = 440. The new file is then 10240 bytes long.
            std::uint32_t p = (f / block + 1) * block - (f - static_cast<std::uint32_t>(old_size)) -
                              static_cast<std::uint32_t>(bare);
            if (p > block) {
                // Folds p into the range 1..block. For example, 2500 with a block of 2048 becomes
                // (2499 % 2048) + 1 = 452, which keeps the boundary while shrinking the padding.
                p = (p - 1) % block + 1;
            }
            padding = p;
        } else {
            // Example: old tag 1000 and bare 800 give a padding of 200, so the new tag is exactly
            // 1000 bytes.
            padding = static_cast<std::uint32_t>(old_size - bare);
        }
    }
    const Bytes body = BuildBody(v, padding, header_flags, crc);
    // The body length must fit the four sync-safe header bytes, so it is checked against
    // kMaxTagBody before the header is written.
    if (body.size() >= kMaxTagBody) {
        return fail(kId3TagTooLarge, "tag too large");
    }
    // The revision byte is always written as 0; the flags are the ones BuildBody reported.
    Bytes tag{'I', 'D', '3', v, 0, header_flags};
    AppendSyncSafe(tag, static_cast<std::uint32_t>(body.size()));
    tag.insert(tag.end(), body.begin(), body.end());

    std::string error;
    // Replaces old_size bytes at the offset with the new tag.
    const Id3Result written =
        ReplaceFileRegion(path, static_cast<std::uint64_t>(offset), old_size, tag, error);
    if (written != kId3Ok) {
        return fail(written, error);
    }
    version_ = v;
    revision_ = 0;
    size_ = static_cast<std::uint32_t>(body.size());
    flags_ = header_flags;
    padding_ = padding;
    crc_ = crc;
    offset_ = offset;
    file_name_ = path;
    modified_ = false;
    // The frames now match what was written: their loaded flags become the wanted ones and none
    // are dirty.
    for (int i = 1; i <= frames_.Count(); ++i) {
        Id3v2Frame& frame = frames_.Frame(i);
        frame.status_flags = frame.want_status;
        frame.format_flags = frame.want_format;
        frame.dirty = false;
    }
    last_result_ = warnings;
    return warnings;
}

} // namespace jk::metadata
