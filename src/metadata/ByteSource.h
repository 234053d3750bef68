#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct stat;

namespace jk::metadata {

// Reads `count` bytes at `offset` into `buffer`; returns the bytes read (fewer only at the end
// of the data) or -1 on an I/O error. The readers of headers and tags take their bytes through
// this, so they work alike on files, on bytes already read and on fuzzers' buffers.
using ReadAt =
    std::function<std::int64_t(std::int64_t offset, std::uint8_t* buffer, std::size_t count)>;

// Reads up to `count` bytes at `offset` of the open file `fd`, repeating short reads; fewer
// only at the end of the file, -1 on an error (errno tells which).
std::int64_t PreadFully(int fd, std::int64_t offset, std::uint8_t* buffer, std::size_t count);

// Reads exactly `count` bytes at `offset` of the open file `fd`: false on an error or when the
// file ends first (errno is then EIO).
bool PreadExact(int fd, std::int64_t offset, std::uint8_t* buffer, std::size_t count);

// Opens the file at `path` read-only (close-on-exec, plus `extra_flags` such as O_NONBLOCK) and
// fills `st` from the open file. Returns the descriptor, which the caller closes, or -1 when the
// file cannot be opened or its attributes read (errno tells why) or it is not a regular file
// (errno is then EISDIR for a folder, else EINVAL); nothing stays open then.
int OpenRegularFile(const std::string& path, int extra_flags, struct stat& st);

// A ReadAt over the open file `fd` of `size` bytes; nothing is read past `size`.
ReadAt FileReadAt(int fd, std::int64_t size);

// A ReadAt over `size` bytes at `data` (which must outlive it); null data reads as empty.
ReadAt MemoryReadAt(const std::uint8_t* data, std::int64_t size);

} // namespace jk::metadata
