#include "scanning/FolderWalker.h"

#include "core/EventLog.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace jk::scanning {
namespace {

namespace fs = std::filesystem;

enum Bucket { kMp3 = 0, kMp3Link = 1, kWav = 2, kWavLink = 3 };

bool EndsWithIgnoringCase(const std::string& name, const char* suffix) {
    const std::size_t n = std::char_traits<char>::length(suffix);
    if (name.size() < n) {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const char c = name[name.size() - n + i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != suffix[i]) {
            return false;
        }
    }
    return true;
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

} // namespace

FolderWalker::FolderWalker(std::string start, Options options, VisitedFolders& visited,
                           LogFunction log)
    : options_(options), visited_(visited), log_(std::move(log)) {
    while (start.size() > 1 && start.back() == '/') {
        start.pop_back();
    }
    if (!start.empty()) {
        pending_.push_back(std::move(start));
    }
}

void FolderWalker::Log(const std::string& message) {
    if (log_) {
        log_(message, true, true);
    } else {
        core::WriteLog(message, true, true);
    }
}

const std::string& FolderWalker::NextFolder() const {
    static const std::string kNone;
    return pending_.empty() ? kNone : pending_.back();
}

bool FolderWalker::IsDeletedFilesFolderName(const std::string& name) {
    if (core::EqualsIgnoreCase(name, "RECYCLED") || name == ".Trash") {
        return true;
    }
    constexpr std::string_view kTrash = ".Trash-";
    if (name.size() > kTrash.size() && name.compare(0, kTrash.size(), kTrash) == 0) {
        return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(kTrash.size()), name.end(),
                           [](char c) { return c >= '0' && c <= '9'; });
    }
    return false;
}

bool FolderWalker::InDeletedFilesFolder(const std::string& path) {
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) {
            return false; // the last component is the file's own name
        }
        if (slash > start && IsDeletedFilesFolderName(path.substr(start, slash - start))) {
            return true;
        }
        start = slash + 1;
    }
}

std::string FolderWalker::Printable(const std::string& path) {
    if (core::IsValidUtf8(path)) {
        return path;
    }
    std::string out;
    std::size_t pos = 0;
    while (pos < path.size()) {
        const core::Utf8Char c = core::DecodeUtf8Char(path, pos);
        if (c.valid) {
            out.append(path, pos, c.length);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(path[pos]));
            out += hex;
        }
        pos += c.length == 0 ? 1 : c.length;
    }
    return out;
}

bool FolderWalker::EnterNextFolder() {
    if (pending_.empty()) {
        return false;
    }
    const std::string folder = std::move(pending_.back());
    pending_.pop_back();

    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        Log("Folder cannot be read, skipped : " + Printable(folder));
        return true;
    }
    if (!visited_
             .insert(
                 {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)})
             .second) {
        Log("Folder already searched (a symbolic link leads to it again), skipped : " +
            Printable(folder));
        return true;
    }

    std::error_code error;
    fs::directory_iterator it(folder, fs::directory_options::none, error);
    if (error) {
        Log("Folder cannot be read, skipped : " + Printable(folder) + " (" + error.message() + ")");
        return true;
    }
    std::vector<std::pair<std::string, int>> files; // name, bucket
    std::vector<std::string> subfolders;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        const fs::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        const std::string path = Join(folder, name);
        if (!core::IsValidUtf8(name)) {
            Log("Name is not valid UTF-8, skipped : " + Printable(path));
            continue;
        }
        // The entry's own type comes with the folder listing; only a link costs a look at its
        // target.
        std::error_code entry_error;
        const bool link = entry.is_symlink(entry_error);
        fs::file_type type = fs::file_type::none;
        if (!entry_error && link) {
            const fs::file_status target = entry.status(entry_error);
            if (entry_error || !fs::exists(target)) {
                Log("Symbolic link leads nowhere, skipped : " + path);
                continue;
            }
            type = target.type();
        } else if (!entry_error) {
            type = entry.is_directory(entry_error)      ? fs::file_type::directory
                   : entry.is_regular_file(entry_error) ? fs::file_type::regular
                                                        : fs::file_type::unknown;
        }
        if (entry_error) {
            Log("File cannot be examined, skipped : " + path);
            continue;
        }
        if (type == fs::file_type::directory) {
            if (!IsDeletedFilesFolderName(name)) {
                subfolders.push_back(name);
            }
            continue;
        }
        if (type != fs::file_type::regular) {
            continue;
        }
        if (EndsWithIgnoringCase(name, ".mp3")) {
            if (!link) {
                files.emplace_back(name, kMp3);
            } else if (options_.include_links) {
                files.emplace_back(name, kMp3Link);
            }
        } else if (options_.include_wav && EndsWithIgnoringCase(name, ".wav")) {
            if (!link) {
                files.emplace_back(name, kWav);
            } else if (options_.include_links) {
                files.emplace_back(name, kWavLink);
            }
        }
    }
    if (error) {
        Log("Folder could not be read to its end : " + Printable(folder) + " (" + error.message() +
            ")");
    }
    std::sort(files.begin(), files.end());
    for (const auto& [name, bucket] : files) {
        found_[bucket].push_back(Join(folder, name));
    }
    // Depth first in name order: the first subfolder is entered next.
    std::sort(subfolders.begin(), subfolders.end());
    for (auto sub = subfolders.rbegin(); sub != subfolders.rend(); ++sub) {
        pending_.push_back(Join(folder, *sub));
    }
    return true;
}

std::vector<std::string> FolderWalker::TakeFound() {
    std::vector<std::string> all;
    std::size_t total = 0;
    for (const auto& bucket : found_) {
        total += bucket.size();
    }
    all.reserve(total);
    for (auto& bucket : found_) {
        all.insert(all.end(), std::make_move_iterator(bucket.begin()),
                   std::make_move_iterator(bucket.end()));
        bucket.clear();
    }
    return all;
}

} // namespace jk::scanning
