#pragma once

#include "metadata/ByteSource.h"

#include "metadata/Id3v2Result.h"

#include <cstdint>
#include <span>
#include <string>

// File access for tag writers: the one place where a music file is changed.

namespace jk::metadata {

// Replaces the `old_size` bytes at `offset` of the file with `tag`, keeping every byte before
// and after unchanged. When the sizes are equal the bytes are overwritten in place and synced.
// Otherwise a complete new file is written beside the old one (a hidden temporary file in the
// same folder, with the old file's permissions), synced and renamed over the old file, so a
// crash at any moment leaves the old file or the new one whole. Temporary files that an
// interrupted earlier write of the same file left behind are removed first.
// A symbolic link at `path` is followed: the file it leads to is changed and the link stays.
// While it works the file is locked against other writers of this program (kId3FileMissing
// when another one holds it). Returns kId3Ok, kId3FileMissing, kId3ReadError or
// kId3WriteError; on failure the file is unchanged and `error` says why.
[[nodiscard]] Id3Result ReplaceFileRegion(const std::string& path, std::uint64_t offset,
                                          std::uint64_t old_size, std::span<const std::uint8_t> tag,
                                          std::string& error);

// Measures into `size` the bytes at `offset` of the file that a new tag written there replaces:
// the ID3v2 tag that starts there with its version 2.4 footer, or 0 when no tag starts there.
// A header whose size cannot be believed (not sync-safe, or running past the end of the file)
// is a tag the readers take as absent: it reaches up to the first MPEG audio frame found
// behind it, where they find the audio (only the header itself when none is found). Returns
// kId3Ok, kId3FileMissing or kId3ReadError, with `error` saying why.
[[nodiscard]] Id3Result OldTagSize(const std::string& path, std::uint64_t offset,
                                   std::uint64_t& size, std::string& error);

// The prefix of the temporary files ReplaceFileRegion writes for `path` (for tests and cleanup).
std::string TemporaryTagFilePrefix(const std::string& path);

} // namespace jk::metadata
