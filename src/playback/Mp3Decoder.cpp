#include "playback/Mp3Decoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace jk::playback {
namespace {

// A read that keeps returning nothing without ending is a decoder fault, not a reason to spin.
constexpr int kMaxEmptyReads = 64;

std::string Milliseconds(std::int64_t frames, int rate) {
    return std::to_string(frames * 1000 / std::max(rate, 1)) + " ms";
}

} // namespace

Mp3Decoder::Mp3Decoder(int fd, std::int64_t size, std::string path)
    : AudioDecoder(fd, size, std::move(path)) {}

Mp3Decoder::~Mp3Decoder() {
    if (handle_ != nullptr) {
        // The descriptor is ours: mpg123_close leaves descriptors it did not open alone.
        mpg123_close(handle_);
        mpg123_delete(handle_);
    }
}

std::unique_ptr<AudioDecoder> Mp3Decoder::Open(int fd, std::int64_t size, const std::string& path,
                                               std::string& error) {
    static std::once_flag library_ready;
    std::call_once(library_ready, [] { mpg123_init(); });

    std::unique_ptr<Mp3Decoder> decoder(new Mp3Decoder(fd, size, path));
    int code = MPG123_OK;
    decoder->handle_ = mpg123_new(nullptr, &code);
    if (decoder->handle_ == nullptr) {
        error = "Cannot start the MP3 decoder for " + QuotedPath(path) + ": " +
                mpg123_plain_strerror(code);
        return nullptr;
    }
    mpg123_handle* handle = decoder->handle_;
    auto fail = [&](const std::string& what) {
        error = "Cannot play " + QuotedPath(path) + ": " + what;
        return nullptr;
    };
    if (mpg123_param(handle, MPG123_ADD_FLAGS,
                     MPG123_GAPLESS | MPG123_FORCE_SEEKABLE | MPG123_QUIET, 0.0) != MPG123_OK ||
        mpg123_open_fd(handle, fd) != MPG123_OK) {
        return fail(mpg123_strerror(handle));
    }
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
        (channels != 1 && channels != 2)) {
        return fail("not an MP3 or WAV file (no MPEG audio frames found)");
    }
    if (mpg123_format_none(handle) != MPG123_OK ||
        mpg123_format(handle, rate, channels, MPG123_ENC_SIGNED_16) != MPG123_OK) {
        return fail(std::string("cannot decode to 16-bit samples: ") + mpg123_strerror(handle));
    }
    // The LAME/Info header announces the length; the scan below counts what is really there.
    long encoder_delay = -1;
    double unused = 0;
    mpg123_getstate(handle, MPG123_ENC_DELAY, &encoder_delay, &unused);
    const off_t announced = mpg123_length(handle);
    if (mpg123_scan(handle) != MPG123_OK) {
        return fail(std::string("cannot scan the file: ") + mpg123_strerror(handle));
    }
    const off_t present = mpg123_length(handle);
    if (present <= 0) {
        return fail("no MPEG audio frames found");
    }
    decoder->sample_rate_ = static_cast<int>(rate);
    decoder->channels_ = channels;
    decoder->length_frames_ = present;
    if (encoder_delay >= 0 && announced > present) {
        decoder->warning_ = QuotedPath(path) + " is truncated: it holds " +
                            Milliseconds(present, decoder->sample_rate_) + " of the " +
                            Milliseconds(announced, decoder->sample_rate_) +
                            " its header announces";
    }
    return decoder;
}

int Mp3Decoder::Read(std::int16_t* out, int frames) {
    if (failed_) {
        return -1;
    }
    const std::size_t frame_bytes = sizeof(std::int16_t) * static_cast<std::size_t>(channels_);
    int done = 0;
    int empty_reads = 0;
    while (done < frames && !ended_) {
        std::size_t got = 0;
        const int code = mpg123_read(
            handle_,
            reinterpret_cast<unsigned char*>(out + static_cast<std::size_t>(done) * channels_),
            static_cast<std::size_t>(frames - done) * frame_bytes, &got);
        done += static_cast<int>(got / frame_bytes);
        if (code == MPG123_DONE) {
            ended_ = true;
        } else if (code != MPG123_OK && code != MPG123_NEW_FORMAT) {
            error_ = "Cannot decode " + QuotedPath(path_) + ": " + mpg123_strerror(handle_);
            failed_ = true;
            return done > 0 ? done : -1;
        } else if (got == 0 && ++empty_reads > kMaxEmptyReads) {
            error_ = "Cannot decode " + QuotedPath(path_) + ": the decoder makes no progress";
            failed_ = true;
            return done > 0 ? done : -1;
        }
    }
    return done;
}

bool Mp3Decoder::Seek(std::int64_t frame) {
    const off_t target = static_cast<off_t>(std::clamp<std::int64_t>(frame, 0, length_frames_));
    if (mpg123_seek(handle_, target, SEEK_SET) < 0) {
        error_ = "Cannot seek in " + QuotedPath(path_) + ": " + mpg123_strerror(handle_);
        return false;
    }
    ended_ = false;
    failed_ = false;
    return true;
}

} // namespace jk::playback
