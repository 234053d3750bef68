/*
 * Converts a decoder's audio into 44100 Hz stereo 16-bit frames. Create works out the converted
 * length and, for any other rate, sets up a libsamplerate callback resampler that pulls its input
 * through SupplyInput. Read hands the work to ReadDirect for a 44100 Hz file or to ReadResampled
 * otherwise, and both go through ReadStereo to widen mono. Decoder errors are first noted in
 * input_failed_, then turned into failed_ by Read, which returns -1 until Seek clears both flags.
 * Every tenth of a second of output, Read also asks the decoder whether the file is still whole.
 */
#include "playback/RateConverter.h"

#include "playback/AudioSource.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>

namespace jk::playback {
namespace {

// File frames handed to the resampler at a time.
constexpr int kBlockFrames = 4096;
// Output frames between two checks that the file is still whole (a tenth of a second).
constexpr std::int64_t kCheckInterval = kSampleRate / 10;

// Scales by 32768 and rounds to the nearest integer. The negated comparison also sends NaN to
// -32768, and values above 32767 saturate: 1.0f scales to 32768, which becomes 32767.
std::int16_t ToSample(float value) {
    const float scaled = std::nearbyint(value * 32768.0f);
    if (!(scaled > -32768.0f)) {
        return -32768;
    }
    return scaled > 32767.0f ? std::int16_t{32767} : static_cast<std::int16_t>(scaled);
}

} // namespace

RateConverter::RateConverter(std::unique_ptr<AudioDecoder> decoder)
    : decoder_(std::move(decoder)) {}

RateConverter::~RateConverter() {
    if (resampler_ != nullptr) {
        src_delete(resampler_);
    }
}

std::unique_ptr<RateConverter> RateConverter::Create(std::unique_ptr<AudioDecoder> decoder,
                                                     std::string& error) {
    if (!decoder || decoder->SampleRate() <= 0) {
        error = "No audio to convert";
        return nullptr;
    }
    std::unique_ptr<RateConverter> converter(new RateConverter(std::move(decoder)));
    const AudioDecoder& source = *converter->decoder_;
    const int rate = source.SampleRate();
    // Output length, rounded down: 1000 file frames at 22050 Hz give 1000 × 44100 / 22050 = 2000.
    converter->length_frames_ = source.LengthFrames() * kSampleRate / rate;
    if (rate != kSampleRate) {
        int code = 0;
        // Output rate over input rate: 44100 / 48000 = 0.91875 for a 48 kHz file.
        converter->ratio_ = static_cast<double>(kSampleRate) / rate;
        // The converter is passed as the callback's user data so that SupplyInput reaches its
        // decoder and buffers. On an early return the unique_ptr deletes the converter, and its
        // destructor frees any resampler already made.
        converter->resampler_ =
            src_callback_new(&RateConverter::SupplyInput, SRC_SINC_MEDIUM_QUALITY, kChannels, &code,
                             converter.get());
        if (converter->resampler_ == nullptr ||
            src_set_ratio(converter->resampler_, converter->ratio_) != 0) {
            error = "Cannot convert " + QuotedPath(source.Path()) + " from " +
                    std::to_string(rate) + " Hz: " + src_strerror(code);
            return nullptr;
        }
        // One block of float samples for the resampler to read; only the resampling path needs it.
        converter->input_.resize(static_cast<std::size_t>(kBlockFrames) * kChannels);
    }
    // One block of 16-bit stereo samples that SupplyInput decodes into.
    converter->pcm_.resize(static_cast<std::size_t>(kBlockFrames) * kChannels);
    return converter;
}

int RateConverter::ReadStereo(std::int16_t* out, int frames) {
    // Any channel count other than 2 goes down the mono path below.
    if (decoder_->Channels() == 2) {
        return decoder_->Read(out, frames);
    }
    // Mono: decode into the upper half of `out`, then spread each sample over both channels,
    // going forward (frame i is written to 2i and 2i + 1, which never reach a sample not yet
    // spread).
    std::int16_t* mono = out + frames;
    const int got = decoder_->Read(mono, frames);
    for (int i = 0; i < got; ++i) {
        const std::int16_t sample = mono[i];
        out[2 * i] = sample;
        out[2 * i + 1] = sample;
    }
    return got;
}

// Returns the frames supplied, or 0 to tell libsamplerate its input has ended. A decoder error is
// kept in input_failed_, so later calls supply nothing and Read can report the error.
long RateConverter::SupplyInput(void* self, float** data) {
    auto* me = static_cast<RateConverter*>(self);
    if (me->input_failed_) {
        return 0;
    }
    const int got = me->ReadStereo(me->pcm_.data(), kBlockFrames);
    if (got <= 0) {
        me->input_failed_ = got < 0;
        return 0;
    }
    const std::size_t samples = static_cast<std::size_t>(got) * kChannels;
    for (std::size_t i = 0; i < samples; ++i) {
        // Maps to -1 .. 1: -32768 becomes -1.0 and 16384 becomes 0.5.
        me->input_[i] = static_cast<float>(me->pcm_[i]) * (1.0f / 32768.0f);
    }
    *data = me->input_.data();
    return got;
}

int RateConverter::ReadDirect(std::int16_t* out, int frames) {
    int done = 0;
    // Loops because the decoder may return fewer frames than asked before the end. It stops at 0
    // (end) or at a negative count, which is noted in input_failed_.
    while (done < frames) {
        const int got = ReadStereo(out + static_cast<std::size_t>(done) * kChannels, frames - done);
        if (got < 0) {
            input_failed_ = true;
            break;
        }
        if (got == 0) {
            break;
        }
        done += got;
    }
    return done;
}

int RateConverter::ReadResampled(std::int16_t* out, int frames) {
    const std::size_t samples = static_cast<std::size_t>(frames) * kChannels;
    if (output_.size() < samples) {
        output_.resize(samples);
    }
    // libsamplerate calls SupplyInput as often as it needs input to make up to `frames` output
    // frames.
    const long got = src_callback_read(resampler_, ratio_, frames, output_.data());
    // A short or empty result with no resampler error is the end of the input, not a failure.
    if (got <= 0 && src_error(resampler_) != 0) {
        error_ = "Cannot convert the sample rate of " + QuotedPath(decoder_->Path()) + ": " +
                 src_strerror(src_error(resampler_));
        failed_ = true;
        return 0;
    }
    const std::size_t made = static_cast<std::size_t>(std::max(got, 0L)) * kChannels;
    for (std::size_t i = 0; i < made; ++i) {
        out[i] = ToSample(output_[i]);
    }
    return static_cast<int>(std::max(got, 0L));
}

int RateConverter::Read(std::int16_t* out, int frames) {
    if (failed_) {
        return -1;
    }
    // Caps the request at the frames left, so output never runs past LengthFrames: with 100 left,
    // a request for 4096 becomes 100.
    frames = static_cast<int>(std::min<std::int64_t>(frames, length_frames_ - position_));
    if (frames <= 0) {
        return 0;
    }
    // The check runs once the running count reaches kCheckInterval (4410 frames). With 1024-frame
    // reads that is every fifth call.
    frames_since_check_ += frames;
    if (frames_since_check_ >= kCheckInterval) {
        frames_since_check_ = 0;
        if (!decoder_->FileStillWhole()) {
            error_ = decoder_->Error();
            failed_ = true;
            return -1;
        }
    }
    const int got = resampler_ == nullptr ? ReadDirect(out, frames) : ReadResampled(out, frames);
    // A decoder error met in this call, by ReadDirect or SupplyInput, becomes the converter's
    // failure.
    if (input_failed_ && !failed_) {
        error_ = decoder_->Error();
        failed_ = true;
    } else if (got < frames && !failed_ && !decoder_->FileStillWhole()) {
        // The audio ended before its length: find out whether the file was cut under us.
        error_ = decoder_->Error();
        failed_ = true;
    }
    // The position advances by the frames actually delivered, even when the call failed.
    position_ += got;
    // What was read before a failure is still delivered; the failure shows on the next Read.
    return got > 0 ? got : (failed_ ? -1 : 0);
}

bool RateConverter::Seek(std::int64_t frame) {
    // Clamping turns a seek past the end into a seek to the end, where Read returns 0.
    frame = std::clamp<std::int64_t>(frame, 0, length_frames_);
    const int rate = decoder_->SampleRate();
    // Rounds to the nearest file frame. Output frame 1000 at 48000 Hz gives (48000000 + 22050) /
    // 44100 = 1088.
    const std::int64_t file_frame = (frame * rate + kSampleRate / 2) / kSampleRate;
    if (!decoder_->Seek(file_frame)) {
        error_ = decoder_->Error();
        failed_ = true;
        return false;
    }
    if (resampler_ != nullptr) {
        // Drops the input the resampler buffered at the old position, so no earlier audio comes
        // out after the seek.
        src_reset(resampler_);
    }
    // Failure state is cleared only after the decoder has seeked, which is how a converter
    // recovers from -1.
    position_ = frame;
    frames_since_check_ = 0;
    input_failed_ = false;
    failed_ = false;
    error_.clear();
    return true;
}

} // namespace jk::playback
