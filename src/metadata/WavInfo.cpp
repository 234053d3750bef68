/*
 * Reads the header of a RIFF or RF64 WAVE file from a file, a memory buffer or any positioned
 * reader, all routed into LoadFromSource. That method checks the 12-byte RIFF header, then walks
 * chunk headers from offset 12, keeping the first "fmt " and the first "data" chunk, and records a
 * status for every outcome. The file paths log a failure with the path; the memory path does not.
 * Duration and DurationMs derive playing time from the stored fields only when the status is Ok.
 */
#include "metadata/WavInfo.h"

#include "core/EventLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jk::metadata {
namespace {

constexpr std::int64_t kRiffHeaderBytes = 12;
constexpr std::int64_t kChunkHeaderBytes = 8;
constexpr std::size_t kFmtMinBytes = 16;
constexpr std::size_t kFmtExtensibleBytes = 40;
// Size field of a chunk whose length is not known (a stream, or an RF64 file).
constexpr std::uint32_t kUnknownSize = 0xFFFFFFFF;

void LogFailure(WavStatus status, const std::string& path) {
    jk::core::WriteLog(std::string("Cannot read WAV header: ") + WavStatusText(status) + " - " +
                       path);
}

std::uint16_t Le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

} // namespace

const char* WavStatusText(WavStatus status) {
    switch (status) {
    case WavStatus::Ok:
        return "WAV header read";
    case WavStatus::OpenFailed:
        return "cannot open the file";
    case WavStatus::ReadFailed:
        return "error reading the file";
    case WavStatus::TooShort:
        return "the file is too short";
    case WavStatus::NotWave:
        return "not a RIFF WAVE file";
    case WavStatus::NoFormat:
        return "no usable format chunk";
    case WavStatus::Unsupported:
        return "unsupported channel count or sample format";
    case WavStatus::NoData:
        return "no data chunk";
    }
    return "unknown status";
}

// Assigning a default object gives status NoFormat, data offset -1 and zero fields, so Valid() is
// false until a load succeeds.
void TWAVFile::Reset() {
    *this = TWAVFile();
}

WavStatus TWAVFile::LoadFromFile(const std::string& path) {
    // Reset here too, because an open failure returns before LoadFromSource runs and fields from
    // an earlier load must not remain beside OpenFailed.
    Reset();
    // Non-blocking so that a FIFO with a WAV name cannot stall the open.
    struct stat st {};
    const int fd = OpenRegularFile(path, O_NONBLOCK, st);
    if (fd < 0) {
        status_ = WavStatus::OpenFailed;
        LogFailure(status_, path);
        return status_;
    }
    const std::int64_t size = st.st_size;
    LoadFromOpenFile(FileReadAt(fd, size), size, path);
    close(fd);
    return status_;
}

WavStatus TWAVFile::LoadFromOpenFile(const ReadAt& read, std::int64_t size,
                                     const std::string& path) {
    LoadFromSource(read, size);
    if (status_ != WavStatus::Ok) {
        LogFailure(status_, path);
    }
    return status_;
}

WavStatus TWAVFile::LoadFromMemory(const std::uint8_t* data, std::size_t size) {
    // A null pointer is taken as an empty buffer whatever `size` says.
    const std::int64_t total = data == nullptr ? 0 : static_cast<std::int64_t>(size);
    return LoadFromSource(MemoryReadAt(data, total), total);
}

WavStatus TWAVFile::LoadFromSource(const ReadAt& read, std::int64_t size) {
    Reset();
    // Every return goes through finish, so Status() always equals the value returned.
    auto finish = [this](WavStatus status) {
        status_ = status;
        return status;
    };
    std::uint8_t riff[kRiffHeaderBytes];
    const std::int64_t got = read(0, riff, sizeof riff);
    if (got < 0) {
        return finish(WavStatus::ReadFailed);
    }
    if (got < kRiffHeaderBytes) {
        return finish(WavStatus::TooShort);
    }
    const bool rf64 = std::memcmp(riff, "RF64", 4) == 0;
    if ((std::memcmp(riff, "RIFF", 4) != 0 && !rf64) || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return finish(WavStatus::NotWave);
    }
    // Stored RIFF size plus the 8 bytes of the tag and the size field: a size field of 36 gives
    // 44.
    file_length_ = std::int64_t{Le32(riff + 4)} + 8;

    bool have_format = false;
    std::int64_t pos = kRiffHeaderBytes;
    // At most kMaxChunks headers are read, bounding the work on files with many or corrupt chunks;
    // a short header read ends the walk without an error.
    for (int i = 0; i < kMaxChunks && pos + kChunkHeaderBytes <= size; ++i) {
        std::uint8_t head[kChunkHeaderBytes];
        const std::int64_t n = read(pos, head, sizeof head);
        if (n < 0) {
            return finish(WavStatus::ReadFailed);
        }
        if (n < kChunkHeaderBytes) {
            break;
        }
        const std::uint32_t chunk_size = Le32(head + 4);
        const std::int64_t body = pos + kChunkHeaderBytes;
        if (std::memcmp(head, "fmt ", 4) == 0 && !have_format) {
            std::uint8_t fmt[kFmtExtensibleBytes] = {};
            const std::size_t want = std::min<std::size_t>(chunk_size, sizeof fmt);
            const std::int64_t f = read(body, fmt, want);
            if (f < 0) {
                return finish(WavStatus::ReadFailed);
            }
            // The chunk either declares fewer than 16 bytes or the file ends inside them; both end
            // the load rather than searching for another "fmt " chunk.
            if (want < kFmtMinBytes || f < static_cast<std::int64_t>(kFmtMinBytes)) {
                return finish(WavStatus::NoFormat);
            }
            have_format = true;
            format_tag_ = Le16(fmt);
            channels_ = Le16(fmt + 2);
            sample_rate_ = Le32(fmt + 4);
            block_align_ = Le16(fmt + 12);
            bits_per_sample_ = Le16(fmt + 14);
            // The sub-format tag is used only when all 40 bytes were declared and read; otherwise
            // FormatTag() stays kFormatExtensible.
            if (format_tag_ == kFormatExtensible && f >= static_cast<std::int64_t>(want) &&
                want >= kFmtExtensibleBytes) {
                format_tag_ = Le16(fmt + 24); // the sub-format GUID starts with the tag
            }
        } else if (std::memcmp(head, "data", 4) == 0 && data_offset_ < 0) {
            data_offset_ = body;
            const std::int64_t present = std::max<std::int64_t>(0, size - body);
            // An unknown size counts every byte to the end; otherwise the declared size is capped
            // by what is present, e.g. 1000 declared with 600 left gives 600.
            data_size_ = chunk_size == kUnknownSize || (rf64 && chunk_size == 0)
                             ? present
                             : std::min<std::int64_t>(chunk_size, present);
            // A data chunk found before the format keeps the walk going until "fmt " turns up.
            if (have_format) {
                break;
            }
        }
        // Chunks are padded to an even length.
        pos = body + std::int64_t{chunk_size} + (chunk_size & 1);
    }

    if (!have_format) {
        return finish(WavStatus::NoFormat);
    }
    // A zero rate or block size would divide by zero in Duration and DurationMs, which rely on
    // this check through Valid().
    if ((channels_ != 1 && channels_ != 2) || sample_rate_ == 0 || bits_per_sample_ == 0 ||
        block_align_ == 0) {
        return finish(WavStatus::Unsupported);
    }
    if (data_offset_ < 0) {
        return finish(WavStatus::NoData);
    }
    return finish(WavStatus::Ok);
}

double TWAVFile::Duration() const {
    if (!Valid()) {
        return 0.0;
    }
    // Whole blocks only: 176402 bytes at block size 4 and 44100 Hz give 44100 blocks, 1.0 s.
    const std::int64_t blocks = data_size_ / block_align_;
    return static_cast<double>(blocks) / static_cast<double>(sample_rate_);
}

std::int64_t TWAVFile::DurationMs() const {
    if (!Valid()) {
        return 0;
    }
    const std::int64_t blocks = data_size_ / block_align_;
    return blocks * 1000 / static_cast<std::int64_t>(sample_rate_);
}

} // namespace jk::metadata
