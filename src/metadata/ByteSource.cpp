/*
 * Gives the header and tag readers their bytes. PreadFully repeats pread until the count is
 * reached or the file ends, and PreadExact builds on it by treating a short read as failure.
 * OpenRegularFile opens a file and checks its type with fstat. FileReadAt and MemoryReadAt wrap a
 * descriptor or a buffer as a ReadAt closure that returns 0 for an offset outside [0, size).
 */
#include "metadata/ByteSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jk::metadata {

std::int64_t PreadFully(int fd, std::int64_t offset, std::uint8_t* buffer, std::size_t count) {
    std::size_t done = 0;
    // Each pass reads at offset + done. With 40 bytes left in the file and count 100, the second
    // pread returns 0 and the loop ends with 40.
    while (done < count) {
        const ssize_t n = pread(fd, buffer + done, count - done,
                                static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

bool PreadExact(int fd, std::int64_t offset, std::uint8_t* buffer, std::size_t count) {
    const std::int64_t got = PreadFully(fd, offset, buffer, count);
    if (got < 0) {
        return false;
    }
    if (static_cast<std::size_t>(got) != count) {
        // A short read sets no errno of its own, so EIO is set to give the caller a reason.
        errno = EIO;
        return false;
    }
    return true;
}

int OpenRegularFile(const std::string& path, int extra_flags, struct stat& st) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | extra_flags);
    if (fd < 0) {
        return -1;
    }
    const bool attributes = fstat(fd, &st) == 0;
    if (!attributes || !S_ISREG(st.st_mode)) {
        // The caller reports errno: the failed fstat's, or why the file is not one to read.
        const int err = !attributes ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

ReadAt FileReadAt(int fd, std::int64_t size) {
    return [fd, size](std::int64_t offset, std::uint8_t* buffer, std::size_t count) {
        if (offset < 0 || offset >= size) {
            return std::int64_t{0};
        }
        return PreadFully(fd, offset, buffer, count);
    };
}

ReadAt MemoryReadAt(const std::uint8_t* data, std::int64_t size) {
    const std::int64_t total = data == nullptr ? 0 : size;
    return [data, total](std::int64_t offset, std::uint8_t* buffer, std::size_t count) {
        if (offset < 0 || offset >= total) {
            return std::int64_t{0};
        }
        // n is clipped to the bytes left: with total 100, offset 90 and count 32, n is 10.
        const auto n = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(count), total - offset));
        std::memcpy(buffer, data + offset, n);
        return static_cast<std::int64_t>(n);
    };
}

} // namespace jk::metadata
