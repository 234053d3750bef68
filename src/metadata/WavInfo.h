#pragma once

#include "metadata/ByteSource.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace jk::metadata {

// Why a WAV file could or could not be read.
enum class WavStatus {
    Ok,          // a "fmt " chunk with 1 or 2 channels and a "data" chunk were found
    OpenFailed,  // missing, not a regular file, or not readable
    ReadFailed,  // an I/O error while reading
    TooShort,    // fewer bytes than a RIFF header (12 bytes), or a chunk cut off by the end
    NotWave,     // not "RIFF" ... "WAVE"
    NoFormat,    // no usable "fmt " chunk before the data
    Unsupported, // a channel count other than 1 or 2, or a zero rate, sample size or block size
    NoData,      // no "data" chunk
};

// A short English description of the status, for log entries.
const char* WavStatusText(WavStatus status);

// Header information of a RIFF WAVE file. Walks the chunk headers (reading only their 8-byte
// headers and the "fmt " chunk, at most kMaxChunks of them) so files with extra chunks before
// the audio and WAVE_FORMAT_EXTENSIBLE files are read correctly. A data chunk whose size field
// runs past the end of the file (a truncated or still-growing file) counts only the bytes
// present. Never throws.
class TWAVFile {
public:
    static constexpr int kMaxChunks = 256;
    static constexpr std::uint16_t kFormatPcm = 1;
    static constexpr std::uint16_t kFormatFloat = 3;
    static constexpr std::uint16_t kFormatExtensible = 0xFFFE;

    using ReadAt = metadata::ReadAt;

    void Reset();
    // Reads the file at `path`; a status other than Ok is also written to the event log with
    // the path.
    WavStatus LoadFromFile(const std::string& path);
    // The same over bytes in memory; nothing is logged.
    WavStatus LoadFromMemory(const std::uint8_t* data, std::size_t size);
    // The same over any source of `size` bytes.
    WavStatus LoadFromSource(const ReadAt& read, std::int64_t size);
    // The same over a file the caller has opened and reads through `read`; like LoadFromFile, a
    // status other than Ok is written to the event log with `path`.
    WavStatus LoadFromOpenFile(const ReadAt& read, std::int64_t size, const std::string& path);

    WavStatus Status() const { return status_; }
    bool Valid() const { return status_ == WavStatus::Ok; }

    int Channels() const { return channels_; }
    // Hz, the full 32-bit value.
    std::uint32_t SampleRate() const { return sample_rate_; }
    int BitsPerSample() const { return bits_per_sample_; }
    int BlockAlign() const { return block_align_; }
    // The format of the samples: 1 PCM, 3 IEEE float, ...; for WAVE_FORMAT_EXTENSIBLE the
    // format of its sub-format.
    std::uint16_t FormatTag() const { return format_tag_; }
    // The RIFF chunk size + 8 as stored in the header (it may disagree with the file size).
    std::int64_t FileLength() const { return file_length_; }
    // Where the sample data starts, and its length in bytes (as present in the file).
    std::int64_t DataOffset() const { return data_offset_; }
    std::int64_t DataSize() const { return data_size_; }
    // Playing time in seconds: data size / block size / sample rate; 0 when not Valid().
    double Duration() const;
    // Playing time in whole milliseconds (truncated); 0 when not Valid().
    std::int64_t DurationMs() const;

private:
    WavStatus status_ = WavStatus::NoFormat;
    int channels_ = 0;
    std::uint32_t sample_rate_ = 0;
    int bits_per_sample_ = 0;
    int block_align_ = 0;
    std::uint16_t format_tag_ = 0;
    std::int64_t file_length_ = 0;
    std::int64_t data_offset_ = -1;
    std::int64_t data_size_ = 0;
};

} // namespace jk::metadata
