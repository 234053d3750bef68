#pragma once

#include "playback/AudioDecoder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace jk::playback {

// Our own RIFF WAVE reader: PCM with 8 (unsigned), 16, 24 or 32-bit samples and IEEE float with
// 32 or 64-bit samples, mono or stereo, WAVE_FORMAT_EXTENSIBLE included. Lengths in the header
// are never trusted: a data size that runs past the end of the file counts only the whole frames
// present. Wider samples are reduced to 16 bits by dropping the low bits; float is scaled by
// 32768, rounded and clipped.
class WavDecoder : public AudioDecoder {
public:
    // Takes over `fd` (a regular file of `size` bytes, closed on every path). Returns null and
    // sets `error` to a message naming `path` when the header cannot be read or describes a
    // format we do not decode.
    static std::unique_ptr<AudioDecoder> Open(int fd, std::int64_t size, const std::string& path,
                                              std::string& error);

    int Read(std::int16_t* out, int frames) override;
    bool Seek(std::int64_t frame) override;

private:
    enum class Sample { Unsigned8, Signed16, Signed24, Signed32, Float32, Float64 };

    WavDecoder(int fd, std::int64_t size, std::string path);

    Sample sample_ = Sample::Signed16;
    int block_align_ = 0;
    int bytes_per_sample_ = 0;
    std::int64_t data_offset_ = 0;
    std::int64_t position_ = 0;
    std::vector<std::uint8_t> bytes_;
};

} // namespace jk::playback
