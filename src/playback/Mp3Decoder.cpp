/*
 * Decodes MPEG audio with libmpg123, which reads through BufferedFile's Read and Seek callbacks
 * instead of its own descriptor reader. Open sets up the handle, fixes the output to signed 16-bit
 * at the first frame's rate and channels, and scans the whole file for its exact length. Read and
 * Seek then work in frames. ended_ and failed_ stop further reads, and a successful Seek clears
 * both.
 */
#include "playback/Mp3Decoder.h"

#include <mpg123.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace jk::playback {
namespace {

// A read that keeps returning nothing without ending is a decoder fault, not a reason to spin.
constexpr int kMaxEmptyReads = 64;

// Example: 22050 frames at 44100 Hz give "500 ms". The max keeps a zero rate from dividing by
// zero.
std::string Milliseconds(std::int64_t frames, int rate) {
    return std::to_string(frames * 1000 / std::max(rate, 1)) + " ms";
}

} // namespace

// The decoder asks for the file a frame header or a frame (a few hundred bytes) at a time; read
// straight from the descriptor, that is two system calls per frame, as much processor time as a
// fifth of the decoding. This serves those requests from a buffer filled in large reads.
struct Mp3Decoder::BufferedFile {
    // 64 KiB per refill read.
    static constexpr std::size_t kBytes = 1 << 16;

    int fd = -1;
    std::unique_ptr<unsigned char[]> bytes{new unsigned char[kBytes]};
    // The buffer holds file bytes [start, start + filled); the decoder is at start + next.
    off_t start = 0;
    std::size_t filled = 0;
    std::size_t next = 0;

    // Returns the bytes copied: 0 at end of file, or the read's negative result when nothing was
    // copied. If a read fails after some bytes were copied, those bytes are returned, and the next
    // call hits the end or the error again.
    static ssize_t Read(void* handle, void* out, std::size_t count) {
        auto& file = *static_cast<BufferedFile*>(handle);
        auto* to = static_cast<unsigned char*>(out);
        std::size_t done = 0;
        while (done < count) {
            // The buffer is used up. start moves past it, so that start stays the file offset of
            // bytes[0] for the next fill.
            if (file.next == file.filled) {
                file.start += static_cast<off_t>(file.filled);
                file.filled = 0;
                file.next = 0;
                // Example: a request of 100000 bytes with nothing buffered is read straight into
                // the caller's memory and skips the copy.
                if (count - done >= kBytes) {
                    // A large request goes straight to the file.
                    const ssize_t got = read(file.fd, to + done, count - done);
                    // An interrupted read is retried rather than reported.
                    if (got < 0 && errno == EINTR) {
                        continue;
                    }
                    if (got <= 0) {
                        return done > 0 ? static_cast<ssize_t>(done) : got;
                    }
                    // The buffer stays empty, but start still follows the descriptor, so the next
                    // fill is placed correctly.
                    file.start += got;
                    done += static_cast<std::size_t>(got);
                    continue;
                }
                const ssize_t got = read(file.fd, file.bytes.get(), kBytes);
                if (got < 0 && errno == EINTR) {
                    continue;
                }
                if (got <= 0) {
                    return done > 0 ? static_cast<ssize_t>(done) : got;
                }
                file.filled = static_cast<std::size_t>(got);
            }
            const std::size_t take = std::min(count - done, file.filled - file.next);
            std::memcpy(to + done, file.bytes.get() + file.next, take);
            file.next += take;
            done += take;
        }
        return static_cast<ssize_t>(done);
    }

    static off_t Seek(void* handle, off_t offset, int whence) {
        auto& file = *static_cast<BufferedFile*>(handle);
        // The decoder's logical position, which can lag behind the descriptor by the unread part
        // of the buffer.
        const off_t here = file.start + static_cast<off_t>(file.next);
        off_t target = offset;
        if (whence == SEEK_CUR) {
            target = here + offset;
        } else if (whence == SEEK_END) {
            const off_t end = lseek(file.fd, 0, SEEK_END);
            if (end < 0) {
                return end;
            }
            // The descriptor moved: what the buffer holds no longer follows it.
            file.start = end;
            file.filled = 0;
            file.next = 0;
            target = end + offset;
        } else if (whence != SEEK_SET) {
            errno = EINVAL;
            return -1;
        }
        if (target < 0) {
            errno = EINVAL;
            return -1;
        }
        // A target inside the buffer, up to its end, only moves next and makes no system call.
        // Example: start 65536, filled 65536 and target 100000 give next = 34464.
        if (target >= file.start && target <= file.start + static_cast<off_t>(file.filled)) {
            file.next = static_cast<std::size_t>(target - file.start);
            return target;
        }
        // Any other target moves the descriptor and empties the buffer, so the next Read refills
        // from there.
        const off_t moved = lseek(file.fd, target, SEEK_SET);
        if (moved < 0) {
            return moved;
        }
        file.start = moved;
        file.filled = 0;
        file.next = 0;
        return moved;
    }
};

Mp3Decoder::Mp3Decoder(int fd, std::int64_t size, std::string path)
    : AudioDecoder(fd, size, std::move(path)), file_(std::make_unique<BufferedFile>()) {
    file_->fd = fd;
    // Positions begin at the descriptor's current offset. If that query fails, 0 is assumed.
    file_->start = lseek(fd, 0, SEEK_CUR);
    if (file_->start < 0) {
        file_->start = 0;
    }
}

Mp3Decoder::~Mp3Decoder() {
    // handle_ is null only when mpg123_new failed in Open. file_ is still alive here, because
    // members are destroyed only after this body runs.
    if (handle_ != nullptr) {
        // The descriptor is ours: mpg123_close leaves handles it did not open alone.
        mpg123_close(handle_);
        mpg123_delete(handle_);
    }
}

std::unique_ptr<AudioDecoder> Mp3Decoder::Open(int fd, std::int64_t size, const std::string& path,
                                               std::string& error) {
    static std::once_flag library_ready;
    // The library is set up once per process, even when decoders are opened from several threads.
    std::call_once(library_ready, [] { mpg123_init(); });

    // A plain new, because the constructor is private and std::make_unique cannot reach it.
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
    // GAPLESS trims the delay and padding, and FORCE_SEEKABLE lets mpg123 seek through the custom
    // reader. The reader gets file_.get() as its handle and no cleanup function, because file_
    // owns the buffer.
    if (mpg123_param(handle, MPG123_ADD_FLAGS,
                     MPG123_GAPLESS | MPG123_FORCE_SEEKABLE | MPG123_QUIET, 0.0) != MPG123_OK ||
        mpg123_replace_reader_handle(handle, &BufferedFile::Read, &BufferedFile::Seek, nullptr) !=
            MPG123_OK ||
        mpg123_open_handle(handle, decoder->file_.get()) != MPG123_OK) {
        return fail(mpg123_strerror(handle));
    }
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    // Only mono or stereo at a positive rate is accepted.
    if (mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
        (channels != 1 && channels != 2)) {
        return fail("not an MP3 or WAV file (no MPEG audio frames found)");
    }
    // Every allowed format is cleared first, so this rate, channel count and 16-bit encoding
    // become the only output format.
    if (mpg123_format_none(handle) != MPG123_OK ||
        mpg123_format(handle, rate, channels, MPG123_ENC_SIGNED_16) != MPG123_OK) {
        return fail(std::string("cannot decode to 16-bit samples: ") + mpg123_strerror(handle));
    }
    // The LAME/Info header announces the length; the scan below counts what is really there.
    long encoder_delay = -1;
    double unused = 0;
    // The truncation warning below is given only if this leaves encoder_delay non-negative.
    mpg123_getstate(handle, MPG123_ENC_DELAY, &encoder_delay, &unused);
    // Read before the scan, this is the header's figure. After mpg123_scan, mpg123_length reports
    // the frames actually counted.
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
    // Example at 44100 Hz: announced 441000 and present 220500 give "holds 5000 ms of the 10000
    // ms".
    if (encoder_delay >= 0 && announced > present) {
        decoder->warning_ = QuotedPath(path) + " is truncated: it holds " +
                            Milliseconds(present, decoder->sample_rate_) + " of the " +
                            Milliseconds(announced, decoder->sample_rate_) +
                            " its header announces";
    }
    return decoder;
}

// Returns the frames decoded, which is fewer than asked only at the end or on a failure. A failure
// after some frames returns those frames, and the next call returns -1 because failed_ is set.
int Mp3Decoder::Read(std::int16_t* out, int frames) {
    if (failed_) {
        return -1;
    }
    // One frame of samples: 4 bytes for stereo, 2 for mono.
    const std::size_t frame_bytes = sizeof(std::int16_t) * static_cast<std::size_t>(channels_);
    int done = 0;
    int empty_reads = 0;
    while (done < frames && !ended_) {
        std::size_t got = 0;
        // out counts samples, so the write position is done × channels_.
        const int code = mpg123_read(
            handle_,
            reinterpret_cast<unsigned char*>(out + static_cast<std::size_t>(done) * channels_),
            static_cast<std::size_t>(frames - done) * frame_bytes, &got);
        // Bytes become whole frames, because the output format holds 16-bit samples for every
        // channel.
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
    // Seeks are clamped to [0, length_frames_], so a seek past the end lands at the end.
    const off_t target = static_cast<off_t>(std::clamp<std::int64_t>(frame, 0, length_frames_));
    if (mpg123_seek(handle_, target, SEEK_SET) < 0) {
        error_ = "Cannot seek in " + QuotedPath(path_) + ": " + mpg123_strerror(handle_);
        return false;
    }
    // Clearing both flags lets Read resume after the end of the file or a decoding failure.
    ended_ = false;
    failed_ = false;
    return true;
}

} // namespace jk::playback
