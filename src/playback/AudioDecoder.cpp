/*
 * Opens a music file, picks a decoder by its leading bytes, and checks later that the open file
 * has not been deleted or shortened. Open rejects an empty path, a non-regular file and a
 * zero-byte file, then reads the first 12 bytes. It hands the descriptor to WavDecoder or
 * Mp3Decoder, which own it from then on. The base destructor closes that descriptor, and Fail and
 * FileStillWhole leave messages in error_ that quote the path.
 */
#include "playback/AudioDecoder.h"

#include "metadata/ByteSource.h"
#include "playback/Mp3Decoder.h"
#include "playback/WavDecoder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jk::playback {

std::string QuotedPath(const std::string& path) {
    return "\"" + path + "\"";
}

AudioDecoder::AudioDecoder(int fd, std::int64_t size, std::string path)
    : fd_(fd), size_at_open_(size), path_(std::move(path)) {}

// A negative fd_ means no descriptor is owned.
AudioDecoder::~AudioDecoder() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

int AudioDecoder::Fail(std::string message) {
    error_ = std::move(message);
    return -1;
}

bool AudioDecoder::FileStillWhole() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        error_ = "Cannot read " + QuotedPath(path_) + " any more: " + std::strerror(errno);
        return false;
    }
    // A link count of 0 means every directory entry is gone, though the open descriptor still
    // reads the data.
    if (st.st_nlink == 0) {
        error_ = QuotedPath(path_) + " was deleted while it was playing";
        return false;
    }
    // Only shrinking counts: a file that has grown since open still passes.
    if (static_cast<std::int64_t>(st.st_size) < size_at_open_) {
        error_ = QuotedPath(path_) + " was cut short while it was playing (" +
                 std::to_string(st.st_size) + " of " + std::to_string(size_at_open_) +
                 " bytes left)";
        return false;
    }
    return true;
}

std::unique_ptr<AudioDecoder> AudioDecoder::Open(const std::string& path, std::string& error) {
    error.clear();
    if (path.empty()) {
        error = "No file name given";
        return nullptr;
    }
    // Non-blocking so that a FIFO carrying a music file's name cannot stall the open; only
    // regular files are accepted, and reads then block normally.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = "Cannot open " + QuotedPath(path) + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "Cannot open " + QuotedPath(path) + ": not a regular file";
        ::close(fd);
        return nullptr;
    }
    // Blocking mode is restored once the file is known to be regular, so later reads wait for
    // data.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    const std::int64_t size = st.st_size;
    if (size == 0) {
        error = "Cannot play " + QuotedPath(path) + ": the file is empty";
        ::close(fd);
        return nullptr;
    }
    std::uint8_t head[12] = {};
    // A file shorter than 12 bytes gives a smaller count, fails the wave test and goes to the MP3
    // decoder.
    const std::int64_t got = metadata::PreadFully(fd, 0, head, sizeof head);
    if (got < 0) {
        error = "Cannot read " + QuotedPath(path) + ": " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    // For example, bytes "RIFF", four size bytes, then "WAVE" select WavDecoder.
    const bool wave = got == 12 &&
                      (std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RF64", 4) == 0) &&
                      std::memcmp(head + 8, "WAVE", 4) == 0;
    // Each decoder takes the descriptor over, also when it fails.
    if (wave) {
        return WavDecoder::Open(fd, size, path, error);
    }
    return Mp3Decoder::Open(fd, size, path, error);
}

} // namespace jk::playback
