#pragma once

#include "playback/AudioDecoder.h"

#include <cstdint>
#include <memory>
#include <string>

struct mpg123_handle_struct;

namespace jk::playback {

// MPEG audio (layers 1 to 3) through libmpg123, decoded gaplessly: the encoder delay and padding
// recorded in a LAME/Info header are removed, so a track split into files plays back seamlessly.
// The whole file is scanned at open, which gives an exact length and a seek index; seeks are
// sample-exact. The output format is fixed at the first frame's rate and channel count (the
// decoder converts any later frame to it).
class Mp3Decoder : public AudioDecoder {
public:
    // Takes over `fd` (a regular file of `size` bytes, closed on every path). Returns null and
    // sets `error` to a message naming `path` when no MPEG audio can be found in it. A file that
    // ends before the length its LAME/Info header announces opens, with a Warning().
    static std::unique_ptr<AudioDecoder> Open(int fd, std::int64_t size, const std::string& path,
                                              std::string& error);
    ~Mp3Decoder() override;

    int Read(std::int16_t* out, int frames) override;
    bool Seek(std::int64_t frame) override;

private:
    struct BufferedFile;

    Mp3Decoder(int fd, std::int64_t size, std::string path);

    // Declared before the handle, which reads through it until it is closed.
    std::unique_ptr<BufferedFile> file_;
    mpg123_handle_struct* handle_ = nullptr;
    bool ended_ = false;
    // A decoding failure met after some frames were already delivered: reported by the next Read.
    bool failed_ = false;
};

} // namespace jk::playback
