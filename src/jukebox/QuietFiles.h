#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace jk::jukebox {

// File look-ups and tidying where a failure only means "not there" or "left as it was": the
// marker files and the leftovers of older versions.
inline bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

inline void Remove(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

inline void Rename(const std::string& from, const std::string& to) {
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
}

} // namespace jk::jukebox
