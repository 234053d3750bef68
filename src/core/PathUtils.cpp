/*
 * Text helpers for folder and file paths that use "/" as the only separator, plus two file-system
 * queries through POSIX stat and statvfs. The string helpers take views and return new strings.
 * LeftChars and RightChars count UTF-8 characters through Utf8Length and Utf8Substr, and
 * ClampCount keeps the count in range. FreeSpace climbs through ParentOf, which relies on
 * FolderOf, until statvfs accepts a folder. No state is kept between calls.
 */
#include "core/PathUtils.h"

#include "core/Utf8.h"

#include <limits>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace jk::core {
namespace {

// Turns a requested count into one within 0..length: zero or a negative n gives 0, and n = 7 on a
// 5-character text gives 5. The subtraction of the result from length in LeftChars and RightChars
// therefore never wraps below zero.
std::size_t ClampCount(int n, std::size_t length) {
    if (n <= 0) {
        return 0;
    }
    return static_cast<std::size_t>(n) < length ? static_cast<std::size_t>(n) : length;
}

// The folder that holds `path` (FolderOf, trailing "/" ignored), "." for a bare relative name.
std::string ParentOf(std::string_view path) {
    // A lone "/" is kept so the root stays the root. "/media/usb/new/" becomes "/media/usb/new",
    // whose folder is "/media/usb".
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    const std::string folder = FolderOf(path);
    return folder.empty() ? std::string(".") : folder;
}

} // namespace

std::string AddBackslash(std::string_view path) {
    std::string out(path);
    if (!out.empty() && out.back() != '/') {
        out.push_back('/');
    }
    return out;
}

std::string CollapseBackslashes(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (const char c : path) {
        if (c == '/' && !out.empty() && out.back() == '/') {
            continue;
        }
        out.push_back(c);
    }
    return out;
}

std::string LeftChars(std::string_view text, int n) {
    const std::size_t length = Utf8Length(text);
    // For "héllo" with n = 2: the length is 5 and the clamp is 2, so the first 3 characters are
    // kept, giving "hél".
    return Utf8Substr(text, 0, length - ClampCount(n, length));
}

std::string RightChars(std::string_view text, int n) {
    const std::size_t length = Utf8Length(text);
    return Utf8Substr(text, length - ClampCount(n, length));
}

std::int64_t GetFileSize(const std::string& path) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) {
        return -1;
    }
    if (S_ISDIR(st.st_mode)) {
        return 0;
    }
    return static_cast<std::int64_t>(st.st_size);
}

std::int64_t FreeSpace(const std::string& path) {
    if (path.empty()) {
        return -1;
    }
    std::string probe = path;
    struct statvfs vfs {};
    // Walk up to the nearest folder that exists: a target folder may not have been created yet.
    while (statvfs(probe.c_str(), &vfs) != 0) {
        const std::string parent = ParentOf(probe);
        // The walk always ends because "/" is its own parent, and so is "." for a relative name. A
        // path that cannot be measured at any level gives -1 instead of looping.
        if (parent == probe) {
            return -1;
        }
        probe = parent;
    }
    const unsigned long long block = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
    const unsigned long long blocks = vfs.f_bavail;
    constexpr auto kMax = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
    if (block != 0 && blocks > kMax / block) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(blocks * block);
}

std::string FolderOf(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    return slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    if (folder.empty()) {
        return std::string(name);
    }
    while (!name.empty() && name.front() == '/') {
        name.remove_prefix(1);
    }
    while (folder.size() > 1 && folder.back() == '/') {
        folder.remove_suffix(1);
    }
    std::string out(folder);
    if (out.back() != '/') {
        out.push_back('/');
    }
    out.append(name);
    return out;
}

} // namespace jk::core
