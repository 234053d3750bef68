/*
 * Reads the header information of an MPEG audio file through a positional reader. Every loader
 * ends in LoadFromSource, which skips leading ID3v2 tags and asks FindFirstFrame for a frame
 * confirmed by the header of the frame after it. It then notes an ID3v1 tag and calls
 * ReadVbrHeader and ComputeTotals in that order, because the totals use the VBR fields and the
 * ID3v1 presence. TMpegFrameHdr decodes a four-byte frame header through the bit-rate and
 * sample-rate tables and derives the frame length. Results live in TAudioInfo's fields, which
 * Reset clears at the start of each load; a failing step sets the status and returns early, and
 * only file loads write it to the event log.
 */
#include "metadata/MpegInfo.h"

#include "core/EventLog.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace jk::metadata {
namespace {

// kbit/s by [row][index]; rows: MPEG-1 layer I, II, III; MPEG-2/2.5 layer I; MPEG-2/2.5 II and III.
constexpr int kBitRates[5][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, -1},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, -1},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, -1},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1},
};

// Hz by [version 1..3][index].
constexpr int kSampleRates[4][4] = {
    {-1, -1, -1, -1},
    {44100, 48000, 32000, -1},
    {22050, 24000, 16000, -1},
    {11025, 12000, 8000, -1},
};

// Indexed by the two channel-mode bits, the top two bits of header byte 3, as ChannelModeName
// does.
constexpr const char* kModeNames[4] = {"Stereo", "J-Ster", "Dual", "Mono"};

// Size of the ID3v2 tag header; the version 2.4 footer that LeadingTagSize adds has the same size.
constexpr std::int64_t kId3v2HeaderBytes = 10;
// Bytes read at a time while searching for the first frame.
constexpr std::size_t kSearchChunk = 4096;
// Xing/Info header with every optional field (120 bytes) and the LAME tag behind it (36 bytes).
constexpr std::size_t kXingFullBytes = 120;
constexpr std::size_t kLameTagBytes = 36;
// The VBRI header sits 32 bytes after the frame header whatever the version and mode.
constexpr std::int64_t kVbriOffset = 36;
// Enough for the "VBRI" mark through the frame count at bytes 14 to 17, the last field read.
constexpr std::size_t kVbriBytes = 18;

// Formats one event log entry from the status text and the path; memory loads never call it.
void LogFailure(MpegStatus status, const std::string& path) {
    jk::core::WriteLog(std::string("Cannot read MPEG audio header: ") + MpegStatusText(status) +
                       " - " + path);
}

// Assembles from unsigned 32-bit values, because a byte promoted to int and shifted left by 24
// could overflow for values of 0x80 and above.
std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// Reads exactly `count` bytes at `offset`; false at the end of the data. An I/O error sets
// `io_error`.
bool ReadExact(const TAudioInfo::ReadAt& read, std::int64_t offset, std::uint8_t* buffer,
               std::size_t count, bool& io_error) {
    const std::int64_t got = read(offset, buffer, count);
    if (got < 0) {
        io_error = true;
        return false;
    }
    // A short read means the end of the data: false without touching io_error, so callers can tell
    // it apart from a failure.
    return static_cast<std::size_t>(got) == count;
}

} // namespace

const char* MpegStatusText(MpegStatus status) {
    switch (status) {
    case MpegStatus::Ok:
        return "MPEG audio header read";
    case MpegStatus::OpenFailed:
        return "cannot open the file";
    case MpegStatus::ReadFailed:
        return "error reading the file";
    case MpegStatus::Empty:
        return "the file is empty";
    case MpegStatus::NoFrame:
        return "no MPEG audio frame found";
    }
    // Reached only for a value outside the enumeration, such as one made by a cast.
    return "unknown status";
}

// ---------------------------------------------------------------------------------------------
// TMpegFrameHdr

bool TMpegFrameHdr::Decode(const std::uint8_t* bytes, std::size_t count) {
    // Leaves every field as it was, so Valid() still reports the previous header.
    if (bytes == nullptr || count < kHeaderBytes) {
        return false;
    }
    std::copy(bytes, bytes + kHeaderBytes, header_.begin());
    const std::uint8_t b1 = header_[1];
    const std::uint8_t b2 = header_[2];

    // Version bits 00, 01, 10 and 11 map to 3 (MPEG-2.5), 0 (reserved), 2 and 1.
    static constexpr int kVersionByBits[4] = {3, 0, 2, 1};
    version_ = kVersionByBits[(b1 >> 3) & 0x03];
    // Layer bits 01, 10 and 11 give layers 3, 2 and 1; bits 00 give (4 - 0) % 4 = 0, the reserved
    // value.
    layer_ = (4 - ((b1 >> 1) & 0x03)) % 4;

    const int rate_index = b2 >> 4;
    // A reserved version or layer has no table row, so the bit rate is marked invalid instead of
    // indexing kBitRates with layer_ - 1 = -1.
    if (version_ == 0 || layer_ == 0) {
        bit_rate_ = -1;
    } else if (version_ == 1) {
        bit_rate_ = kBitRates[layer_ - 1][rate_index];
    } else {
        bit_rate_ = kBitRates[layer_ == 1 ? 3 : 4][rate_index];
    }
    // Reserved version 0 selects the all -1 row; sample-rate index 3 is -1 in every row.
    sample_rate_ = kSampleRates[version_][(b2 >> 2) & 0x03];

    // Frame length from the samples per frame: a layer I frame is counted in 4-byte slots.
    frame_length_ = 4;
    if (sample_rate_ > 0 && bit_rate_ > 0) {
        const std::int64_t bps = std::int64_t{bit_rate_} * 1000;
        const int pad = Padding() ? 1 : 0;
        if (layer_ == 1) {
            // For 32 kbit/s at 32000 Hz: 12 × 32000 / 32000 = 12 slots, plus padding, times 4
            // gives 48 or 52 bytes.
            frame_length_ = static_cast<int>((12 * bps / sample_rate_ + pad) * 4);
        } else if (layer_ == 3 && version_ != 1) {
            frame_length_ = static_cast<int>(72 * bps / sample_rate_ + pad);
        } else {
            // For MPEG-1 layer III at 128 kbit/s and 44100 Hz: 144 × 128000 / 44100 = 417 by
            // integer division, or 418 with padding.
            frame_length_ = static_cast<int>(144 * bps / sample_rate_ + pad);
        }
    }

    const bool sync = header_[0] == 0xFF && (b1 & 0xE0) == 0xE0;
    valid_ = sync && version_ != 0 && layer_ != 0 && bit_rate_ != -1 && sample_rate_ != -1;
    // MPEG-1 layer II allows only some bit rates with each channel mode; MPEG-2 layer II has no
    // such rule.
    if (valid_ && layer_ == 2 && version_ == 1) {
        // Channel mode 3 is mono; stereo, joint stereo and dual channel all count as not mono
        // here.
        const bool mono = ChannelMode() == 3;
        switch (bit_rate_) {
        case 32:
        case 48:
        case 56:
        case 80:
            valid_ = mono;
            break;
        case 224:
        case 256:
        case 320:
        case 384:
            valid_ = !mono;
            break;
        // Other bit rates, and free format 0, are allowed with every channel mode.
        default:
            break;
        }
    }
    return valid_;
}

std::ptrdiff_t TMpegFrameHdr::FindHeader(const std::uint8_t* buffer, std::size_t count) {
    if (buffer == nullptr || count < kHeaderBytes) {
        return -1;
    }
    for (std::size_t i = 0; i + kHeaderBytes <= count; ++i) {
        // The cheap sync test runs first, so Decode, which overwrites this object, runs only at
        // offsets that start with the sync pattern.
        if (buffer[i] == 0xFF && (buffer[i + 1] & 0xE0) == 0xE0 && Decode(buffer + i, count - i)) {
            return static_cast<std::ptrdiff_t>(i);
        }
    }
    return -1;
}

const char* TMpegFrameHdr::ChannelModeName() const {
    // ChannelMode is the top two bits of a byte, so the index is always 0 to 3.
    return kModeNames[ChannelMode()];
}

int TMpegFrameHdr::SamplesPerFrame() const {
    if (!valid_) {
        return 0;
    }
    if (layer_ == 1) {
        return 384;
    }
    if (layer_ == 3 && version_ != 1) {
        return 576;
    }
    return 1152;
}

// Bit rate, padding and channel mode are not compared, so successive frames of a variable-bit-rate
// stream still match.
bool TMpegFrameHdr::SameStream(const TMpegFrameHdr& other) const {
    return valid_ && other.valid_ && version_ == other.version_ && layer_ == other.layer_ &&
           sample_rate_ == other.sample_rate_;
}

// ---------------------------------------------------------------------------------------------
// TAudioInfo

std::int64_t TAudioInfo::LeadingTagSize(const std::uint8_t* h) {
    // An ID3v2 header starts with "ID3", followed by version and revision bytes, neither of which
    // may be 0xFF.
    if (h[0] != 'I' || h[1] != 'D' || h[2] != '3' || h[3] == 0xFF || h[4] == 0xFF) {
        return 0;
    }
    // The four size bytes are synchsafe: any set top bit means these bytes are not a tag size.
    if ((h[6] | h[7] | h[8] | h[9]) & 0x80) {
        return 0;
    }
    // Seven bits per byte: size bytes 00 00 02 01 give 2 × 128 + 1 = 257, so the tag takes 267
    // bytes with its header.
    const std::int64_t body = (std::int64_t{h[6]} << 21) | (std::int64_t{h[7]} << 14) |
                              (std::int64_t{h[8]} << 7) | std::int64_t{h[9]};
    // Footer flag 0x10 counts only for major version 4 and above.
    const bool footer = h[3] >= 4 && (h[5] & 0x10) != 0;
    return kId3v2HeaderBytes + body + (footer ? 10 : 0);
}

// search_limit_ is not reset, so a limit set with SetSearchLimit holds for every later load.
void TAudioInfo::Reset() {
    status_ = MpegStatus::NoFrame;
    frame_header_ = TMpegFrameHdr();
    first_frame_pos_ = -1;
    id3v2_size_ = 0;
    vbr_ = false;
    header_kind_ = VbrHeader::None;
    xing_flags_ = 0;
    xing_frames_ = 0;
    xing_bytes_ = 0;
    xing_quality_ = 0;
    xing_toc_.fill(0);
    encoder_delay_ = 0;
    encoder_padding_ = 0;
    id3v1_.Clear();
    duration_ = -1;
    bit_rate_ = 0;
    frame_count_ = -1;
    audio_size_ = -1;
    file_size_ = -1;
    file_modified_ = -1;
}

MpegStatus TAudioInfo::LoadFromFile(const std::string& path) {
    Reset();
    // Non-blocking so that a FIFO with an audio name cannot stall the open; regular files
    // ignore the flag.
    struct stat st {};
    const int fd = OpenRegularFile(path, O_NONBLOCK, st);
    if (fd < 0) {
        status_ = MpegStatus::OpenFailed;
        LogFailure(status_, path);
        return status_;
    }
    // The size from `st` bounds the tag skip, the frame search and the ID3v1 position.
    const std::int64_t size = st.st_size;
    LoadFromOpenFile(FileReadAt(fd, size), size, static_cast<std::int64_t>(st.st_mtime), path);
    close(fd);
    return status_;
}

MpegStatus TAudioInfo::LoadFromOpenFile(const ReadAt& read, std::int64_t size,
                                        std::int64_t modified, const std::string& path) {
    LoadFromSource(read, size);
    // Set after LoadFromSource, whose Reset restores the previous values, so these belong to this
    // file.
    file_size_ = size;
    file_modified_ = modified;
    if (status_ != MpegStatus::Ok) {
        LogFailure(status_, path);
    }
    return status_;
}

MpegStatus TAudioInfo::LoadFromMemory(const std::uint8_t* data, std::size_t size) {
    // A null `data` is treated as zero bytes, so the load ends with Empty before any read.
    const std::int64_t total = data == nullptr ? 0 : static_cast<std::int64_t>(size);
    return LoadFromSource(MemoryReadAt(data, total), total);
}

MpegStatus TAudioInfo::LoadFromSource(const ReadAt& read, std::int64_t size) {
    // The file attributes survive this reset, so only the file loaders change them.
    const std::int64_t keep_size = file_size_;
    const std::int64_t keep_modified = file_modified_;
    Reset();
    file_size_ = keep_size;
    file_modified_ = keep_modified;
    if (size < 1) {
        status_ = MpegStatus::Empty;
        return status_;
    }
    bool io_error = false;

    // Skip the ID3v2 tags in front of the audio.
    for (int i = 0; i < kMaxLeadingTags && size - id3v2_size_ >= kId3v2HeaderBytes; ++i) {
        // Each pass reads the 10 bytes at the running total id3v2_size_, so consecutive tags are
        // skipped one after another.
        std::uint8_t h[kId3v2HeaderBytes];
        if (!ReadExact(read, id3v2_size_, h, sizeof h, io_error)) {
            break;
        }
        const std::int64_t tag = LeadingTagSize(h);
        // A tag claiming more than the file holds is taken as absent: its audio is searched
        // from its header on.
        if (tag == 0 || id3v2_size_ + tag > size) {
            break;
        }
        id3v2_size_ += tag;
    }
    if (io_error) {
        status_ = MpegStatus::ReadFailed;
        return status_;
    }

    // Searches from the end of the skipped tags; an io_error outranks any frame result.
    const bool found = FindFirstFrame(read, size, io_error);
    if (io_error) {
        status_ = MpegStatus::ReadFailed;
        return status_;
    }

    // The ID3v1 tag: only when it lies entirely after the first frame.
    const std::int64_t after =
        found ? first_frame_pos_ + frame_header_.FrameLength() : std::min(id3v2_size_, size);
    // With no frame, the ID3v1 tag must lie after the skipped ID3v2 tags; the min keeps `after`
    // within the size.
    if (size - after >= static_cast<std::int64_t>(TID3v1Tag::kTagSize)) {
        std::uint8_t tag[TID3v1Tag::kTagSize];
        if (ReadExact(read, size - static_cast<std::int64_t>(TID3v1Tag::kTagSize), tag, sizeof tag,
                      io_error)) {
            // The Decode result is not checked here; ComputeTotals asks Present() whether a tag
            // was there.
            id3v1_.Decode(tag, sizeof tag);
        }
    }
    if (!found) {
        // Here io_error can come only from the ID3v1 read, since the earlier checks return on it.
        status_ = io_error ? MpegStatus::ReadFailed : MpegStatus::NoFrame;
        return status_;
    }

    // ComputeTotals uses the VBR fields set here and the ID3v1 presence from above, so this order
    // is required.
    ReadVbrHeader(read, size);
    ComputeTotals(size);
    status_ = MpegStatus::Ok;
    return status_;
}

bool TAudioInfo::FindFirstFrame(const ReadAt& read, std::int64_t limit, bool& io_error) {
    // When the tags claim the whole data, start equals limit and the loop below never runs.
    const std::int64_t start = std::min(id3v2_size_, limit);
    // Candidates start before start + SearchLimit and leave room for their own header.
    const std::int64_t search_end =
        std::min(limit - static_cast<std::int64_t>(TMpegFrameHdr::kHeaderBytes) + 1,
                 start + std::max<std::int64_t>(search_limit_, 0));
    std::vector<std::uint8_t> chunk(kSearchChunk + TMpegFrameHdr::kHeaderBytes);
    TMpegFrameHdr candidate;
    TMpegFrameHdr next;

    // Example: limit 100 with the default search limit gives search_end 97, so the last candidate
    // starts at 96 and its header ends at byte 100.
    for (std::int64_t pos = start; pos < search_end;) {
        const std::int64_t got = read(pos, chunk.data(), chunk.size());
        // Fewer bytes than a header is the end of the data (not found), or a read failure when the
        // result is negative.
        if (got < static_cast<std::int64_t>(TMpegFrameHdr::kHeaderBytes)) {
            io_error = got < 0;
            return false;
        }
        const auto n = static_cast<std::size_t>(got);
        for (std::size_t i = 0; i + TMpegFrameHdr::kHeaderBytes <= n; ++i) {
            const std::int64_t p = pos + static_cast<std::int64_t>(i);
            // An offset past the search window ends the whole search, not just this chunk.
            if (p >= search_end) {
                return false;
            }
            if (chunk[i] != 0xFF || (chunk[i + 1] & 0xE0) != 0xE0 ||
                !candidate.Decode(chunk.data() + i, n - i)) {
                continue;
            }
            // Free format (no frame length) cannot be confirmed.
            if (candidate.BitRate() <= 0) {
                continue;
            }
            // The next frame is expected directly after this one: a 417-byte frame at offset 1000
            // has its successor's header read at 1417.
            const std::int64_t next_pos = p + candidate.FrameLength();
            std::uint8_t h[TMpegFrameHdr::kHeaderBytes];
            bool confirmed = false;
            // A short read below leaves the candidate unconfirmed, and the scan moves on to the
            // next offset.
            if (next_pos + static_cast<std::int64_t>(TMpegFrameHdr::kHeaderBytes) <= limit) {
                if (ReadExact(read, next_pos, h, sizeof h, io_error)) {
                    confirmed = next.Decode(h, sizeof h) && candidate.SameStream(next);
                    // A frame followed directly by the ID3v1 tag at the very end also counts.
                    if (!confirmed && h[0] == 'T' && h[1] == 'A' && h[2] == 'G' &&
                        next_pos + static_cast<std::int64_t>(TID3v1Tag::kTagSize) == limit) {
                        confirmed = true;
                    }
                } else if (io_error) {
                    // A read failure ends the search at once; LoadFromSource turns it into
                    // ReadFailed.
                    return false;
                }
            } else if (p == start) {
                // A single frame, or a file cut off inside its first frame, right where the
                // audio should begin: nothing follows to confirm it with.
                confirmed = true;
            }
            if (confirmed) {
                frame_header_ = candidate;
                first_frame_pos_ = p;
                return true;
            }
        }
        // Keep the last three bytes so a header across the chunk border is seen.
        pos += static_cast<std::int64_t>(n) -
               static_cast<std::int64_t>(TMpegFrameHdr::kHeaderBytes) + 1;
        // A short chunk means the data has ended; a full 4100-byte chunk checks offsets 0 to 4096,
        // and the next read starts 4097 bytes on.
        if (n < chunk.size()) {
            break;
        }
    }
    return false;
}

void TAudioInfo::ReadVbrHeader(const ReadAt& read, std::int64_t limit) {
    const TMpegFrameHdr& h = frame_header_;
    const bool mono = h.ChannelMode() == 3;
    // These offsets count the 4-byte frame header plus the side information, which depends on
    // version and channel mode; MPEG-1 stereo puts the mark at frame start + 36.
    int side = 0;
    if (h.Version() == 1) {
        side = mono ? 21 : 36;
    } else {
        side = mono ? 13 : 21;
    }
    bool io_error = false;
    const std::int64_t x = first_frame_pos_ + side;
    // Only layer III frames are checked for Xing or Info, and the full 120-byte layout must fit in
    // the data; otherwise the VBRI check below runs.
    if (h.Layer() == 3 && x + static_cast<std::int64_t>(kXingFullBytes) <= limit) {
        std::uint8_t buf[kXingFullBytes + kLameTagBytes] = {};
        // Up to 156 bytes, fewer near the end; the zeroed buffer leaves any unread bytes 0.
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(sizeof buf), limit - x));
        if (ReadExact(read, x, buf, want, io_error)) {
            const bool xing = std::memcmp(buf, "Xing", 4) == 0;
            const bool info = std::memcmp(buf, "Info", 4) == 0;
            if (xing || info) {
                header_kind_ = xing ? VbrHeader::Xing : VbrHeader::Info;
                // Info marks a constant-bit-rate stream, so only Xing sets vbr_.
                vbr_ = xing;
                xing_flags_ = BigEndian32(buf + 4);
                // Each optional field is present only with its flag bit and follows the one
                // before, so `at` advances 4 or 100 bytes per field and reaches at most 120.
                std::size_t at = 8;
                if (xing_flags_ & 0x1) {
                    xing_frames_ = BigEndian32(buf + at);
                    at += 4;
                }
                if (xing_flags_ & 0x2) {
                    xing_bytes_ = BigEndian32(buf + at);
                    at += 4;
                }
                if (xing_flags_ & 0x4) {
                    std::copy(buf + at, buf + at + 100, xing_toc_.begin());
                    at += 100;
                }
                if (xing_flags_ & 0x8) {
                    xing_quality_ = BigEndian32(buf + at);
                    at += 4;
                }
                // The LAME tag follows; its bytes 21-23 hold two 12-bit sample counts.
                if (at + kLameTagBytes <= want && (std::memcmp(buf + at, "LAME", 4) == 0 ||
                                                   std::memcmp(buf + at, "Lavf", 4) == 0 ||
                                                   std::memcmp(buf + at, "Lavc", 4) == 0)) {
                    const std::uint8_t* d = buf + at + 21;
                    // Bytes 0x24 0x02 0x40 give a delay of 0x240 = 576 and a padding of 0x240 =
                    // 576 samples.
                    encoder_delay_ = (d[0] << 4) | (d[1] >> 4);
                    encoder_padding_ = ((d[1] & 0x0F) << 8) | d[2];
                }
                // A Xing or Info header ends the search; VBRI is checked only when neither is
                // found.
                return;
            }
        }
    }
    const std::int64_t v = first_frame_pos_ + kVbriOffset;
    if (v + static_cast<std::int64_t>(kVbriBytes) <= limit) {
        std::uint8_t buf[kVbriBytes];
        if (ReadExact(read, v, buf, sizeof buf, io_error) && std::memcmp(buf, "VBRI", 4) == 0) {
            header_kind_ = VbrHeader::Vbri;
            vbr_ = true;
            // Flags 0x3 report frames and bytes present, as in the Xing layout, so callers read
            // both kinds the same way.
            xing_flags_ = 0x3;
            xing_bytes_ = BigEndian32(buf + 10);
            xing_frames_ = BigEndian32(buf + 14);
        }
    }
}

void TAudioInfo::ComputeTotals(std::int64_t limit) {
    const TMpegFrameHdr& h = frame_header_;
    const std::int64_t sample_rate = h.SampleRate();
    const std::int64_t per_frame = h.SamplesPerFrame();
    const std::int64_t tag_bytes = id3v1_.Present() ? TID3v1Tag::kTagSize : 0;
    // Bytes from the first frame to the end of the data, less any ID3v1 tag; 0 instead of a
    // negative value.
    const std::int64_t present = std::max<std::int64_t>(0, limit - first_frame_pos_ - tag_bytes);

    // Uses the header's frame count; without one, the constant-bit-rate estimate below applies.
    if (xing_frames_ > 0 && sample_rate > 0) {
        const std::int64_t frames = xing_frames_;
        std::int64_t samples = frames * per_frame;
        // The player leaves out the encoder's delay and padding; a tag claiming more samples
        // than the stream holds is not believed.
        const std::int64_t trim = std::int64_t{encoder_delay_} + encoder_padding_;
        if (trim < samples) {
            samples -= trim;
        }
        // Rounded to whole ms: 1000 MPEG-1 layer III frames at 44100 Hz are 1,152,000 samples;
        // less 576 + 576 trimmed that leaves 1,150,848, or 26096 ms.
        duration_ = (samples * 1000 + sample_rate / 2) / sample_rate;
        frame_count_ = frames;
        // An Info header marks constant bit rate, so the first frame's rate is exact.
        if (header_kind_ == VbrHeader::Info) {
            bit_rate_ = h.BitRateBps();
        } else if (xing_bytes_ != 0) {
            // Average over the audio frames; the header frame itself is not audio.
            const std::int64_t audio = std::int64_t{xing_bytes_} > h.FrameLength()
                                           ? std::int64_t{xing_bytes_} - h.FrameLength()
                                           : std::int64_t{xing_bytes_};
            const std::int64_t frame_time = frames * per_frame;
            bit_rate_ = (audio * 8 * sample_rate + frame_time / 2) / frame_time;
        } else {
            // Without a byte count, the bytes present are averaged over the playing time of all
            // frames.
            bit_rate_ = (present * 8 * sample_rate + frames * per_frame / 2) / (frames * per_frame);
        }
        if (xing_bytes_ != 0 && present < std::int64_t{xing_bytes_}) {
            // Cut off: only part of the stream is there to play.
            const double share = static_cast<double>(present) / xing_bytes_;
            duration_ = std::llround(static_cast<double>(duration_) * share);
            frame_count_ = std::llround(static_cast<double>(frame_count_) * share);
        } else if (xing_bytes_ != 0) {
            audio_size_ = xing_bytes_;
        }
    }
    if (audio_size_ < 0) {
        audio_size_ = present;
    }
    // Example: 4,170,000 bytes of 417-byte frames at 128 kbit/s give 10,000 frames and (4,170,000
    // × 8000 + 64,000) / 128,000 = 260,625 ms.
    if (frame_count_ < 0) {
        // No frame count in a header: constant bit rate is assumed, from the file size.
        frame_count_ = h.FrameLength() > 0 ? audio_size_ / h.FrameLength() : 0;
        bit_rate_ = h.BitRateBps();
        // A free-format or invalid header has bit rate 0, so the duration stays 0 instead of
        // dividing by zero.
        duration_ = bit_rate_ > 0 ? (audio_size_ * 8 * 1000 + bit_rate_ / 2) / bit_rate_ : 0;
    }
}

} // namespace jk::metadata
