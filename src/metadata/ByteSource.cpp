#include "metadata/ByteSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace jk::metadata {

std::int64_t PreadFully(int fd, std::int64_t offset, std::uint8_t* buffer, std::size_t count) {
    std::size_t done = 0;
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
        const auto n = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(count), total - offset));
        std::memcpy(buffer, data + offset, n);
        return static_cast<std::int64_t>(n);
    };
}

} // namespace jk::metadata
