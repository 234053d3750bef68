#pragma once

#include "metadata/ByteSource.h"

#include "metadata/Id3v1Tag.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace jk::metadata {

// Why an MPEG audio file could or could not be read.
enum class MpegStatus {
    Ok,         // a confirmed first frame was found; the header information is filled
    OpenFailed, // missing, not a regular file, or not readable
    ReadFailed, // an I/O error while reading
    Empty,      // zero bytes
    NoFrame,    // no MPEG audio frame within the searched range: not an MPEG audio file
};

// A short English description of the status, for log entries ("no MPEG audio frame found").
const char* MpegStatusText(MpegStatus status);

// One MPEG audio frame header (MPEG-1, MPEG-2 and the MPEG-2.5 extension, layers I to III).
class TMpegFrameHdr {
public:
    static constexpr std::size_t kHeaderBytes = 4;

    // Decodes the four bytes at `bytes`. With fewer than four bytes nothing changes and false is
    // returned. Otherwise returns Valid(): the sync pattern, a known version and layer, a known
    // bit-rate index (free format, index 0, counts as valid with BitRate() 0) and a known
    // sample-rate index, and for MPEG-1 layer II a bit rate allowed with the channel mode.
    bool Decode(const std::uint8_t* bytes, std::size_t count);

    // Decodes at each offset of `buffer` that starts with a sync pattern and returns the first
    // offset whose header is valid (this object then holds it), or -1 (this object then holds
    // the last header tried).
    std::ptrdiff_t FindHeader(const std::uint8_t* buffer, std::size_t count);

    bool Valid() const { return valid_; }
    const std::array<std::uint8_t, kHeaderBytes>& Header() const { return header_; }
    // 1 = MPEG-1, 2 = MPEG-2, 3 = MPEG-2.5, 0 = the reserved value.
    int Version() const { return version_; }
    // 1 to 3; 0 = the reserved value.
    int Layer() const { return layer_; }
    // kbit/s; 0 = free format; -1 = invalid index, version or layer.
    int BitRate() const { return bit_rate_; }
    // bit/s (BitRate() x 1000).
    int BitRateBps() const { return bit_rate_ * 1000; }
    // Hz; -1 = invalid index or version. MPEG-2.5 gives 11025, 12000 or 8000.
    int SampleRate() const { return sample_rate_; }
    // Bytes including the header; 4 when the bit rate or sample rate is unknown or free format.
    int FrameLength() const { return frame_length_; }
    bool Padding() const { return (header_[2] & 0x02) != 0; }
    // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono.
    int ChannelMode() const { return header_[3] >> 6; }
    // "Stereo", "J-Ster", "Dual" or "Mono".
    const char* ChannelModeName() const;
    // Audio samples per channel in one frame: 384 (layer I), 1152 (layer II, MPEG-1 layer III),
    // 576 (MPEG-2 and 2.5 layer III); 0 when the header is not valid.
    int SamplesPerFrame() const;
    // True when `other` can be the next frame of the same stream: same version, layer and
    // sample rate.
    bool SameStream(const TMpegFrameHdr& other) const;

private:
    std::array<std::uint8_t, kHeaderBytes> header_{};
    bool valid_ = false;
    int version_ = 0;
    int layer_ = 0;
    int bit_rate_ = -1;
    int sample_rate_ = -1;
    int frame_length_ = 4;
};

// Header information of an MPEG audio file: finds the first real frame (after any ID3v2 tags),
// reads a Xing, Info or VBRI header from it, notes an ID3v1 tag at the end, and works out the
// playing time, average bit rate and frame count without walking the frames. Reads bounded
// windows only: at most SearchLimit() bytes are searched for the first frame, plus a few
// hundred bytes for the headers and the ID3v1 tag, whatever the file size.
//
// Not re-entrant; each load starts with Reset(). Never throws.
class TAudioInfo {
public:
    // How far past the ID3v2 tags the first frame is searched, in bytes.
    static constexpr std::int64_t kDefaultSearchLimit = 10240;
    // The program's own instance searches further, for files with junk before the audio.
    static constexpr std::int64_t kProgramSearchLimit = 1048576;

    // Which variable-bit-rate header the first frame holds.
    enum class VbrHeader { None, Xing, Info, Vbri };

    using ReadAt = metadata::ReadAt;

    // At most this many ID3v2 tags in a row are skipped in front of the audio; more means junk.
    static constexpr int kMaxLeadingTags = 8;

    // The total size of the ID3v2 tag whose 10-byte header is at `header` (header, body and a
    // version 2.4 footer), as the search for the first frame skips it; 0 when the bytes are not
    // a tag header. The size is as claimed: check it against the file.
    static std::int64_t LeadingTagSize(const std::uint8_t* header);

    void Reset();

    // Reads the file at `path`. A status other than Ok is also written to the event log with
    // the path. The file is opened read-only and closed again before returning.
    MpegStatus LoadFromFile(const std::string& path);
    // The same over bytes in memory (tests, fuzzing); nothing is logged. `data` is not kept.
    MpegStatus LoadFromMemory(const std::uint8_t* data, std::size_t size);
    // The same over any source of `size` bytes.
    MpegStatus LoadFromSource(const ReadAt& read, std::int64_t size);
    // The same over a file the caller has opened: `read` reads it, `size` and `modified`
    // (seconds since the epoch) come from its attributes. Like LoadFromFile, a status other
    // than Ok is written to the event log with `path`, and FileSize() and FileModified() are set.
    MpegStatus LoadFromOpenFile(const ReadAt& read, std::int64_t size, std::int64_t modified,
                                const std::string& path);

    MpegStatus Status() const { return status_; }

    // Header of the first confirmed frame; not Valid() when none was found.
    const TMpegFrameHdr& FrameHeader() const { return frame_header_; }
    // Offset of that frame from the start of the data; -1 when none was found.
    std::int64_t FirstFramePos() const { return first_frame_pos_; }
    // Total size of the ID3v2 tags before the audio (0 when none).
    std::int64_t Id3v2Size() const { return id3v2_size_; }

    // A Xing or VBRI header marks the stream as variable bit rate; an Info header (the same
    // layout, written for constant bit rate) does not.
    bool VBR() const { return vbr_; }
    VbrHeader HeaderKind() const { return header_kind_; }
    // Xing/Info flags: bit 0 frames, bit 1 bytes, bit 2 table of contents, bit 3 quality.
    std::uint32_t XingFlags() const { return xing_flags_; }
    // Frame count, stream byte count and quality from the Xing, Info or VBRI header; 0 when
    // absent.
    std::uint32_t XingFrames() const { return xing_frames_; }
    std::uint32_t XingBytes() const { return xing_bytes_; }
    std::uint32_t XingQuality() const { return xing_quality_; }
    // Seek table of a Xing/Info header; zeros when absent.
    const std::array<std::uint8_t, 100>& XingTOC() const { return xing_toc_; }
    // Samples the encoder added before and after the audio (from a LAME tag); 0 when unknown.
    int EncoderDelay() const { return encoder_delay_; }
    int EncoderPadding() const { return encoder_padding_; }

    // The ID3v1 tag at the end of the data.
    const TID3v1Tag& ID3v1() const { return id3v1_; }

    // Playing time in ms (without the encoder's delay and padding when a LAME tag gives them);
    // -1 unknown.
    std::int64_t Duration() const { return duration_; }
    // Average bit rate in bit/s; 0 unknown.
    std::int64_t BitRate() const { return bit_rate_; }
    // Number of audio frames; -1 unknown.
    std::int64_t FrameCount() const { return frame_count_; }
    // Bytes of audio data (from the first frame, without an ID3v1 tag); -1 unknown.
    std::int64_t AudioSize() const { return audio_size_; }

    std::int64_t SearchLimit() const { return search_limit_; }
    void SetSearchLimit(std::int64_t bytes) { search_limit_ = bytes; }

    // File loads only: the file's size in bytes and modification time (seconds since the epoch);
    // -1 before.
    std::int64_t FileSize() const { return file_size_; }
    std::int64_t FileModified() const { return file_modified_; }

private:
    bool FindFirstFrame(const ReadAt& read, std::int64_t limit, bool& io_error);
    void ReadVbrHeader(const ReadAt& read, std::int64_t limit);
    void ComputeTotals(std::int64_t limit);

    MpegStatus status_ = MpegStatus::NoFrame;
    TMpegFrameHdr frame_header_;
    std::int64_t first_frame_pos_ = -1;
    std::int64_t id3v2_size_ = 0;
    bool vbr_ = false;
    VbrHeader header_kind_ = VbrHeader::None;
    std::uint32_t xing_flags_ = 0;
    std::uint32_t xing_frames_ = 0;
    std::uint32_t xing_bytes_ = 0;
    std::uint32_t xing_quality_ = 0;
    std::array<std::uint8_t, 100> xing_toc_{};
    int encoder_delay_ = 0;
    int encoder_padding_ = 0;
    TID3v1Tag id3v1_;
    std::int64_t duration_ = -1;
    std::int64_t bit_rate_ = 0;
    std::int64_t frame_count_ = -1;
    std::int64_t audio_size_ = -1;
    std::int64_t search_limit_ = kDefaultSearchLimit;
    std::int64_t file_size_ = -1;
    std::int64_t file_modified_ = -1;
};

} // namespace jk::metadata
