/*
 * Decodes a RIFF WAVE file into interleaved 16-bit frames. Open parses the header through
 * metadata::TWAVFile, picks one of six sample layouts from the format tag and bit depth, checks
 * the block size and rate, and records where the data starts and how many whole frames it holds.
 * Read fetches raw bytes with positioned reads in chunks of up to 8192 frames, converts each
 * channel's sample to 16 bits and advances the frame position that Seek can reset.
 */
#include "playback/WavDecoder.h"

#include "metadata/ByteSource.h"
#include "metadata/WavInfo.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace jk::playback {
namespace {

// Rates outside this range are damaged headers rather than audio the converter could use.
constexpr std::uint32_t kMinRate = 1000;
constexpr std::uint32_t kMaxRate = 768000;
// Frames read from the file in one go.
constexpr int kChunkFrames = 8192;

// Assembles four bytes as a little-endian value, whatever the machine's byte order.
std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

// Scales a float sample to 16 bits: 0.5 gives 16384, -1.0 gives -32768, and 1.0 gives 32768, which
// is clipped to 32767.
std::int16_t FromFloat(double value) {
    const double scaled = std::nearbyint(value * 32768.0);
    if (!(scaled > -32768.0)) { // also catches NaN
        return -32768;
    }
    if (scaled > 32767.0) {
        return 32767;
    }
    return static_cast<std::int16_t>(scaled);
}

} // namespace

WavDecoder::WavDecoder(int fd, std::int64_t size, std::string path)
    : AudioDecoder(fd, size, std::move(path)) {}

std::unique_ptr<AudioDecoder> WavDecoder::Open(int fd, std::int64_t size, const std::string& path,
                                               std::string& error) {
    // Created before the header is read, so each early return below drops the decoder together
    // with the descriptor it took over.
    std::unique_ptr<WavDecoder> decoder(new WavDecoder(fd, size, path));
    metadata::TWAVFile header;
    const metadata::WavStatus status = header.LoadFromSource(metadata::FileReadAt(fd, size), size);
    if (status != metadata::WavStatus::Ok) {
        error = "Cannot play " + QuotedPath(path) + ": " + metadata::WavStatusText(status);
        return nullptr;
    }
    const int bits = header.BitsPerSample();
    const int tag = header.FormatTag();
    const std::string format = " (format " + std::to_string(tag) + ", " + std::to_string(bits) +
                               "-bit samples, " + std::to_string(header.Channels()) + " channels)";
    if (tag == metadata::TWAVFile::kFormatPcm && bits == 8) {
        decoder->sample_ = Sample::Unsigned8;
    } else if (tag == metadata::TWAVFile::kFormatPcm && bits == 16) {
        decoder->sample_ = Sample::Signed16;
    } else if (tag == metadata::TWAVFile::kFormatPcm && bits == 24) {
        decoder->sample_ = Sample::Signed24;
    } else if (tag == metadata::TWAVFile::kFormatPcm && bits == 32) {
        decoder->sample_ = Sample::Signed32;
    } else if (tag == metadata::TWAVFile::kFormatFloat && bits == 32) {
        decoder->sample_ = Sample::Float32;
    } else if (tag == metadata::TWAVFile::kFormatFloat && bits == 64) {
        decoder->sample_ = Sample::Float64;
    } else {
        error = "Cannot play " + QuotedPath(path) + ": unsupported WAV sample format" + format;
        return nullptr;
    }
    // Also the stride between a frame's channel samples: 1 byte for Unsigned8, 8 for Float64.
    decoder->bytes_per_sample_ = bits / 8;
    decoder->channels_ = header.Channels();
    decoder->block_align_ = header.BlockAlign();
    // A block smaller than its samples would make us read past each frame.
    if (decoder->block_align_ < decoder->bytes_per_sample_ * decoder->channels_) {
        error = "Cannot play " + QuotedPath(path) + ": WAV block size " +
                std::to_string(decoder->block_align_) + " too small for its samples" + format;
        return nullptr;
    }
    if (header.SampleRate() < kMinRate || header.SampleRate() > kMaxRate) {
        error = "Cannot play " + QuotedPath(path) + ": unsupported sample rate " +
                std::to_string(header.SampleRate()) + " Hz";
        return nullptr;
    }
    decoder->sample_rate_ = static_cast<int>(header.SampleRate());
    decoder->data_offset_ = header.DataOffset();
    // Truncating division: 10 data bytes with a 4-byte block give 2 frames, and the trailing
    // partial frame is never read.
    decoder->length_frames_ = header.DataSize() / decoder->block_align_;
    return decoder;
}

bool WavDecoder::Seek(std::int64_t frame) {
    // Any frame is accepted; past the end it lands on length_frames_, where Read returns 0 at
    // once.
    position_ = std::clamp<std::int64_t>(frame, 0, length_frames_);
    return true;
}

int WavDecoder::Read(std::int16_t* out, int frames) {
    int done = 0;
    while (done < frames && position_ < length_frames_) {
        // The smallest of what is still asked for, one chunk and what remains of the data, so the
        // buffer never needs more than 8192 blocks.
        const int want = static_cast<int>(
            std::min<std::int64_t>({frames - done, kChunkFrames, length_frames_ - position_}));
        const std::size_t bytes = static_cast<std::size_t>(want) * block_align_;
        // The buffer only grows, so later calls reuse it without reallocating.
        if (bytes_.size() < bytes) {
            bytes_.resize(bytes);
        }
        const std::int64_t got = metadata::PreadFully(fd_, data_offset_ + position_ * block_align_,
                                                      bytes_.data(), bytes);
        if (got < 0) {
            return Fail("Cannot read " + QuotedPath(path_) + ": " + std::strerror(errno));
        }
        // Bytes of a partial trailing frame are ignored here, as if missing.
        const int whole = static_cast<int>(got / block_align_);
        if (whole == 0) {
            // The header's data was there at open: the file has shrunk since.
            if (FileStillWhole()) {
                error_ = QuotedPath(path_) + " ends before its audio data does";
            }
            // -1 is returned whether or not the message was set, and frames decoded earlier in
            // this call go unreported.
            return -1;
        }
        // Earlier chunks of this call filled done × channels_ samples, so this chunk continues
        // after them.
        std::int16_t* dst = out + static_cast<std::size_t>(done) * channels_;
        for (int f = 0; f < whole; ++f) {
            // Frames are stepped by block_align_, so any padding after a frame's samples is
            // skipped.
            const std::uint8_t* frame = bytes_.data() + static_cast<std::size_t>(f) * block_align_;
            for (int c = 0; c < channels_; ++c) {
                const std::uint8_t* p = frame + c * bytes_per_sample_;
                std::int16_t value = 0;
                switch (sample_) {
                case Sample::Unsigned8:
                    // Silence is 128 in unsigned 8-bit: 0 becomes -32768, 128 becomes 0 and 255
                    // becomes 32512.
                    value = static_cast<std::int16_t>((p[0] - 128) * 256);
                    break;
                case Sample::Signed16:
                    value = static_cast<std::int16_t>(p[0] | (p[1] << 8));
                    break;
                case Sample::Signed24:
                    // Keeps the top two of three little-endian bytes: bytes 34 12 FF (hex) give
                    // FF12, that is -238.
                    value = static_cast<std::int16_t>(p[1] | (p[2] << 8));
                    break;
                case Sample::Signed32:
                    // Likewise keeps the top two of four bytes, dropping the low sixteen bits.
                    value = static_cast<std::int16_t>(p[2] | (p[3] << 8));
                    break;
                case Sample::Float32:
                    value = FromFloat(std::bit_cast<float>(Le32(p)));
                    break;
                case Sample::Float64:
                    // The eight little-endian bytes are joined from two 32-bit halves, low half
                    // first.
                    value = FromFloat(std::bit_cast<double>(std::uint64_t{Le32(p)} |
                                                            (std::uint64_t{Le32(p + 4)} << 32)));
                    break;
                }
                *dst++ = value;
            }
        }
        position_ += whole;
        done += whole;
        // Stopping here returns the frames decoded so far; another pass would find no whole frame
        // and return -1 instead.
        if (whole < want) {
            break; // the rest of the frame is missing; the next Read reports it
        }
    }
    return done;
}

} // namespace jk::playback
