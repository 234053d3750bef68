/*
 * Reads and writes a minimal ID3v2 tag without the full tag class. Read checks the ten-byte
 * header, walks the frames from byte 10 up to total_size, and for each frame whose ID is in kKnown
 * (the 2.2 three-letter or the 2.3 four-letter form) reads at most kValueLimit bytes. FrameValue
 * decodes those bytes into the matching member, and TRCK goes through LeadingInteger into track.
 * Write turns the same table back into unflagged 2.3 frames and puts a header in front of them. It
 * then sizes the old tag with OldTagSize and swaps it for the new one with ReplaceFileRegion.
 */
#include "metadata/Id3v2Fallback.h"

#include "core/EventLog.h"
#include "core/Utf8.h"
#include "metadata/Id3v2Codec.h"
#include "metadata/Id3v2FileIo.h"
#include "metadata/Id3v2Text.h"

#include <array>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jk::metadata {
namespace {

// One row of the table that both Read and Write use; field points at the TID3v2 string member the
// frame fills, so both directions handle the same frames in the same order.
struct KnownFrame {
    const char* id23;
    const char* id22;
    std::string TID3v2::*field; // null for the track number
};

const std::array<KnownFrame, 12> kKnown{{
    {"TIT2", "TT2", &TID3v2::title},
    {"TPE1", "TP1", &TID3v2::artist},
    {"TALB", "TAL", &TID3v2::album},
    {"TRCK", "TRK", nullptr},
    {"TYER", "TYE", &TID3v2::year},
    {"TCON", "TCO", &TID3v2::genre},
    {"COMM", "COM", &TID3v2::comment},
    {"TCOM", "TCM", &TID3v2::composer},
    {"TENC", "TEN", &TID3v2::encoder},
    {"TCOP", "TCR", &TID3v2::rights},
    {"TLAN", "TLA", &TID3v2::language},
    {"WXXX", "WXX", &TID3v2::url},
}};

// Skips leading spaces, then reads decimal digits: "  12/15" gives 12, while "x" or "" gives 0.
// Accumulation stops once value reaches 100000, so a long run of digits cannot overflow int.
int LeadingInteger(const std::string& text) {
    int value = 0;
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 100000) {
        value = value * 10 + (text[i] - '0');
        ++i;
    }
    return i == start ? 0 : value;
}

// The value of a known frame's content (encoding byte first).
std::string FrameValue(const std::string& id, const Bytes& content) {
    if (content.empty()) {
        return "";
    }
    const std::uint8_t encoding = content[0];
    std::size_t pos = 1;
    std::string value;
    // COMM content is the encoding byte, three language bytes, a description and then the text, so
    // decoding starts at 4, just past the language code.
    if (id == "COMM") {
        pos = 4;
        DecodeId3String(content, pos, encoding, false, value); // description, skipped
        DecodeId3String(content, pos, encoding, true, value);
    } else if (id == "WXXX") {
        DecodeId3String(content, pos, encoding, false, value); // description, skipped
        const std::string_view rest(reinterpret_cast<const char*>(content.data()) +
                                        std::min(pos, content.size()),
                                    content.size() - std::min(pos, content.size()));
        value = core::Latin1ToUtf8(rest.substr(0, rest.find('\0')));
    } else {
        DecodeId3String(content, pos, encoding, false, value);
    }
    return core::Trim(value);
}

} // namespace

void TID3v2::Clear() {
    *this = TID3v2{};
}

bool TID3v2::Read(const std::string& path) {
    // Clears first so that a failed or tagless read leaves no values from an earlier one.
    Clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct FdCloser {
        int fd;
        ~FdCloser() { close(fd); }
    } closer{fd};
    struct stat st {};
    std::uint8_t header[10];
    if (fstat(fd, &st) != 0 || PreadFully(fd, 0, header, 10) != 10) {
        return false;
    }
    const auto file_size = static_cast<std::uint64_t>(st.st_size);
    if (header[0] != 'I' || header[1] != 'D' || header[2] != '3') {
        // No "ID3" at byte 0 means the file was read but has no tag, so the result is true and
        // present stays false.
        return true;
    }
    present = true;
    version = header[3];
    // For example, size bytes 00 00 02 01 give 2*128+1 = 257, so total is 267 with the header.
    const std::uint64_t total = std::uint64_t{ReadSyncSafe(header + 6, 4)} + 10;
    // A size that is not sync-safe says nothing about where the tag ends.
    const bool sync_safe = (header[6] | header[7] | header[8] | header[9]) < 0x80;
    total_size = sync_safe && total <= file_size ? static_cast<std::uint32_t>(total) : 0;
    // A version 4 tag or an untrustworthy size stops here, with present and version set and no
    // frames read.
    if (total_size == 0 || (version != 2 && version != 3)) {
        return true;
    }
    // A 2.2 frame header is a 3-byte ID and a 3-byte size; a 2.3 header is a 4-byte ID, a 4-byte
    // plain big-endian size and 2 flag bytes.
    const std::size_t head = version == 2 ? 6 : 10;
    const std::size_t id_len = version == 2 ? 3 : 4;
    std::uint64_t pos = 10;
    while (pos + head <= total_size) {
        std::uint8_t h[10];
        // A first byte outside A-Z is taken as padding or garbage and ends the frame list.
        if (PreadFully(fd, pos, h, head) != static_cast<std::int64_t>(head) || h[0] < 'A' ||
            h[0] > 'Z') {
            break;
        }
        const std::string id(reinterpret_cast<const char*>(h), id_len);
        const std::uint32_t size = version == 2 ? (std::uint32_t{h[3]} << 16) | (h[4] << 8) | h[5]
                                                : ReadBigEndian32(h + 4);
        pos += head;
        for (const KnownFrame& known : kKnown) {
            if (id != (version == 2 ? known.id22 : known.id23)) {
                continue;
            }
            // The read is capped by the declared size, by kValueLimit and by what remains of the
            // tag, so a forged size can neither read past total_size nor allocate much.
            const auto keep = static_cast<std::size_t>(
                std::min<std::uint64_t>({size, kValueLimit, total_size - pos}));
            Bytes content(keep);
            if (PreadFully(fd, pos, content.data(), keep) != static_cast<std::int64_t>(keep)) {
                return true;
            }
            // Passes the 2.3 ID for both versions, so FrameValue handles a single set of names.
            const std::string value = FrameValue(known.id23, content);
            if (known.field == nullptr) {
                track = LeadingInteger(value);
            } else {
                this->*known.field = value;
            }
        }
        // Unknown frames are skipped by their declared size; a size that runs past total_size ends
        // the loop at the while test.
        pos += size;
    }
    // "(17)Rock" gives the text; a bare "(17)" stays for the genre list to name.
    if (const auto close_paren = genre.rfind(')');
        close_paren != std::string::npos && close_paren + 1 < genre.size()) {
        // "(17)Rock" becomes "Rock"; "(17)" stays as it is because close_paren + 1 equals the
        // size.
        genre = genre.substr(close_paren + 1);
    }
    return true;
}

bool TID3v2::Write(const std::string& path) {
    Bytes frames;
    for (const KnownFrame& known : kKnown) {
        // A track of 0 counts as empty, so no TRCK frame is written for it.
        const std::string value =
            known.field == nullptr ? (track != 0 ? std::to_string(track) : "") : this->*known.field;
        if (value.empty()) {
            continue;
        }
        const std::string id = known.id23;
        const std::uint8_t encoding = ChooseEncoding(kEncodingLatin1, 3, {value});
        Bytes content{encoding};
        if (id == "COMM") {
            // The "eng" language code and an empty description come before the comment text, in
            // the same layout FrameValue reads.
            content.insert(content.end(), {'e', 'n', 'g'});
            const Bytes empty = EncodeId3String("", encoding, true);
            content.insert(content.end(), empty.begin(), empty.end());
        } else if (id == "WXXX") {
            const Bytes empty = EncodeId3String("", encoding, true);
            content.insert(content.end(), empty.begin(), empty.end());
        }
        // The WXXX URL is written in Latin-1 whatever encoding byte the description uses, which
        // matches how FrameValue reads it back.
        const Bytes text = EncodeId3String(value, id == "WXXX" ? kEncodingLatin1 : encoding, false);
        content.insert(content.end(), text.begin(), text.end());
        frames.insert(frames.end(), id.begin(), id.end());
        // The 2.3 frame header is the ID, the plain big-endian content size and two zero flag
        // bytes.
        AppendBigEndian32(frames, static_cast<std::uint32_t>(content.size()));
        frames.push_back(0);
        frames.push_back(0);
        frames.insert(frames.end(), content.begin(), content.end());
    }
    // The header is "ID3", major version 3, revision 0, no flags, then the sync-safe body size;
    // with no frames the tag is just these 10 bytes.
    Bytes tag{'I', 'D', '3', 3, 0, 0};
    AppendSyncSafe(tag, static_cast<std::uint32_t>(frames.size()));
    tag.insert(tag.end(), frames.begin(), frames.end());

    std::uint64_t old_size = 0;
    std::string error;
    // The size to replace comes from OldTagSize, so a damaged old tag is fully covered; on a file
    // with no tag old_size is 0 and the tag is inserted before the audio.
    if (OldTagSize(path, 0, old_size, error) != 0) {
        core::WriteLog("Cannot replace the ID3v2 tag (" + error + ") - " + path, true, true);
        return false;
    }
    if (ReplaceFileRegion(path, 0, old_size, tag, error) != 0) {
        core::WriteLog("Cannot replace the ID3v2 tag (" + error + ") - " + path, true, true);
        return false;
    }
    return true;
}

} // namespace jk::metadata
