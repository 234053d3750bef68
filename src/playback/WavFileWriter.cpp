#include "playback/WavFileWriter.h"

#include "playback/AudioSource.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jk::playback {
namespace {

void PutU16(unsigned char* at, std::uint32_t v) {
    at[0] = static_cast<unsigned char>(v & 0xFF);
    at[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}

void PutU32(unsigned char* at, std::uint32_t v) {
    PutU16(at, v & 0xFFFF);
    PutU16(at + 2, v >> 16);
}

std::array<unsigned char, WavFileWriter::kHeaderBytes> MakeHeader(std::uint32_t data_bytes) {
    constexpr std::uint32_t kBlockAlign = kChannels * 2;
    std::array<unsigned char, WavFileWriter::kHeaderBytes> h{};
    std::memcpy(h.data(), "RIFF", 4);
    PutU32(h.data() + 4, 36 + data_bytes);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    PutU32(h.data() + 16, 16); // format chunk size
    PutU16(h.data() + 20, 1);  // PCM
    PutU16(h.data() + 22, kChannels);
    PutU32(h.data() + 24, kSampleRate);
    PutU32(h.data() + 28, kSampleRate * kBlockAlign); // bytes per second
    PutU16(h.data() + 32, kBlockAlign);
    PutU16(h.data() + 34, 16); // bits per sample
    std::memcpy(h.data() + 36, "data", 4);
    PutU32(h.data() + 40, data_bytes);
    return h;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

WavFileWriter::~WavFileWriter() {
    Abandon();
}

void WavFileWriter::SetFileName(const std::string& path) {
    file_name_ = path;
}

bool WavFileWriter::Fail(const std::string& what, int err) {
    error_ = err != 0 ? what + ": " + std::strerror(err) : what;
    return false;
}

bool WavFileWriter::Open() {
    if (IsOpen()) {
        Close(); // its outcome gives way to the new file's
    }
    error_.clear();
    if (file_name_.empty()) {
        return Fail("no file name given for the WAV file", 0);
    }
    std::string temp = file_name_ + ".tmpXXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        return Fail("cannot create a temporary file beside " + file_name_, errno);
    }
    // Keep the permissions of a file being replaced; a new file gets the usual rw-r--r--.
    struct stat st {};
    fchmod(fd, stat(file_name_.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        const int err = errno;
        close(fd);
        unlink(temp.c_str());
        return Fail("cannot open " + temp, err);
    }
    const auto header = MakeHeader(0);
    if (std::fwrite(header.data(), 1, header.size(), file) != header.size()) {
        const int err = errno;
        std::fclose(file);
        unlink(temp.c_str());
        return Fail("cannot write " + temp, err);
    }
    file_ = file;
    temp_name_ = temp;
    target_ = file_name_;
    data_bytes_ = 0;
    spoiled_ = false;
    return true;
}

bool WavFileWriter::Write(const std::int16_t* frames, int count) {
    if (!IsOpen()) {
        return Fail("the WAV file is not open", 0);
    }
    if (spoiled_) {
        return false; // the first failure's message stays
    }
    if (count <= 0 || frames == nullptr) {
        return true;
    }
    const std::uint64_t bytes = static_cast<std::uint64_t>(count) * kChannels * 2;
    if (data_bytes_ + bytes > kMaxDataBytes) {
        spoiled_ = true;
        return Fail("the WAV file " + target_ + " would exceed the 4 GB size limit", 0);
    }
    // Little-endian on disk whatever the machine, in pieces of a few kilobytes.
    std::array<unsigned char, 8192> buffer;
    const std::size_t samples = static_cast<std::size_t>(count) * kChannels;
    for (std::size_t done = 0; done < samples;) {
        const std::size_t n = std::min(samples - done, buffer.size() / 2);
        for (std::size_t i = 0; i < n; ++i) {
            PutU16(buffer.data() + 2 * i, static_cast<std::uint16_t>(frames[done + i]));
        }
        if (std::fwrite(buffer.data(), 1, 2 * n, file_) != 2 * n) {
            spoiled_ = true;
            return Fail("cannot write " + temp_name_, errno);
        }
        done += n;
    }
    data_bytes_ += bytes;
    return true;
}

bool WavFileWriter::Close() {
    if (!IsOpen()) {
        return true;
    }
    if (spoiled_) {
        const std::string reason = error_;
        Abandon();
        error_ = reason;
        return false;
    }
    error_.clear();
    const auto header = MakeHeader(static_cast<std::uint32_t>(data_bytes_));
    int err = 0;
    if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0 ||
        std::fwrite(header.data(), 1, header.size(), file_) != header.size() ||
        std::fflush(file_) != 0 || fsync(fileno(file_)) != 0) {
        err = errno;
    }
    if (std::fclose(file_) != 0 && err == 0) {
        err = errno;
    }
    file_ = nullptr;
    if (err != 0) {
        unlink(temp_name_.c_str());
        return Fail("cannot finish " + temp_name_, err);
    }
    if (rename(temp_name_.c_str(), target_.c_str()) != 0) {
        err = errno;
        unlink(temp_name_.c_str());
        return Fail("cannot replace " + target_, err);
    }
    const int dir = open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

void WavFileWriter::Abandon() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
        unlink(temp_name_.c_str());
    }
    spoiled_ = false;
    data_bytes_ = 0;
}

} // namespace jk::playback
