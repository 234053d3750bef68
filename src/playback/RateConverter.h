#pragma once

#include "playback/AudioDecoder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SRC_STATE_tag;

namespace jk::playback {

// Turns a decoder's output into the chain's format: 44100 Hz stereo 16-bit frames. Mono is
// doubled to both channels; any other rate goes through libsamplerate (band-limited sinc), a
// 44100 Hz file is passed through untouched. Positions count output frames. While reading it
// checks now and then that the file is still whole (see AudioDecoder::FileStillWhole). Used by
// one thread at a time.
class RateConverter {
public:
    // Takes ownership of `decoder`. Returns null and sets `error` when the converter cannot be
    // set up (out of memory, a rate libsamplerate refuses).
    static std::unique_ptr<RateConverter> Create(std::unique_ptr<AudioDecoder> decoder,
                                                 std::string& error);
    ~RateConverter();
    RateConverter(const RateConverter&) = delete;
    RateConverter& operator=(const RateConverter&) = delete;

    AudioDecoder& Decoder() { return *decoder_; }
    const AudioDecoder& Decoder() const { return *decoder_; }
    // Length of the converted audio in output frames: the file's frames * 44100 / its rate,
    // rounded down.
    std::int64_t LengthFrames() const { return length_frames_; }
    // The output frame the next Read starts at.
    std::int64_t Position() const { return position_; }
    const std::string& Error() const { return error_; }
    // A failure was met (also when the Read that met it still delivered frames read before it).
    bool Failed() const { return failed_; }

    // Reads up to `frames` stereo frames into `out`. Returns the frames read: fewer than asked
    // only at the end of the audio, 0 at the end, -1 on a failure (Error() tells which: a read
    // or decoding error, or the file deleted or cut short while playing). After a failure every
    // Read returns -1 until a Seek succeeds.
    int Read(std::int16_t* out, int frames);
    // Moves to output frame `frame` (clamped to 0 .. LengthFrames()): the file frame that holds
    // it, rounded to the nearest; the resampler starts afresh there. False, with Error() set,
    // when the decoder cannot seek.
    bool Seek(std::int64_t frame);

private:
    explicit RateConverter(std::unique_ptr<AudioDecoder> decoder);

    int ReadDirect(std::int16_t* out, int frames);
    int ReadResampled(std::int16_t* out, int frames);
    // Reads up to `frames` file frames and writes them as stereo to `out`; the decoder's result.
    int ReadStereo(std::int16_t* out, int frames);
    // libsamplerate pulls its input through this.
    static long SupplyInput(void* self, float** data);

    std::unique_ptr<AudioDecoder> decoder_;
    SRC_STATE_tag* resampler_ = nullptr;
    double ratio_ = 1.0;
    std::int64_t length_frames_ = 0;
    std::int64_t position_ = 0;
    std::int64_t frames_since_check_ = 0;
    bool input_failed_ = false;
    bool failed_ = false;
    std::string error_;
    std::vector<std::int16_t> pcm_;
    std::vector<float> input_;
    std::vector<float> output_;
};

} // namespace jk::playback
