#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace jk::playback {

// One open music file decoded to signed 16-bit samples at the file's own sample rate and channel
// count (1 or 2), interleaved. The decoder owns the file descriptor and closes it when it goes.
// Used by one thread at a time; it may be opened on one thread and handed to another.
class AudioDecoder {
public:
    virtual ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    // Opens `path`, choosing the decoder by content, not by name: a RIFF/RF64 WAVE file goes to
    // the WAV reader, anything else to the MPEG audio decoder. Returns null and sets `error` to a
    // message that names the path when the file is missing, unreadable or not decodable.
    [[nodiscard]] static std::unique_ptr<AudioDecoder> Open(const std::string& path,
                                                            std::string& error);

    const std::string& Path() const { return path_; }
    int Channels() const { return channels_; }
    int SampleRate() const { return sample_rate_; }
    // Frames (samples per channel) from the start to the end of the audio, at SampleRate().
    std::int64_t LengthFrames() const { return length_frames_; }
    // A problem found while opening that still lets the file play (for example an MP3 that ends
    // before the length its header announces); empty when there was none.
    const std::string& Warning() const { return warning_; }
    // What went wrong in the last failed Read or Seek.
    const std::string& Error() const { return error_; }

    // Reads up to `frames` frames into `out` (room for frames * Channels() samples). Returns the
    // frames read: fewer than asked only at the end of the audio, 0 at the end, -1 on a failure
    // (Error() tells which).
    virtual int Read(std::int16_t* out, int frames) = 0;
    // Moves to `frame` (clamped to 0 .. LengthFrames()) so that the next Read starts exactly
    // there. False on a failure (Error() tells which).
    virtual bool Seek(std::int64_t frame) = 0;

    // True while the file is still as it was at open; false, with Error() set, when it has been
    // deleted or has become shorter since (another program truncated or removed it). A file
    // that vanishes stops playing rather than playing on from data the system keeps for us.
    bool FileStillWhole();

protected:
    // Takes ownership of the open descriptor `fd` of the regular file `path` of `size` bytes.
    AudioDecoder(int fd, std::int64_t size, std::string path);

    // Sets Error() to `message` and returns -1, for Read's failure paths.
    int Fail(std::string message);

    int fd_ = -1;
    std::int64_t size_at_open_ = 0;
    std::string path_;
    int channels_ = 0;
    int sample_rate_ = 0;
    std::int64_t length_frames_ = 0;
    std::string warning_;
    std::string error_;
};

// The path in double quotes, as messages show it.
std::string QuotedPath(const std::string& path);

} // namespace jk::playback
