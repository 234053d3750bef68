/*
 * Walks a folder tree depth first, one folder per EnterNextFolder call, and gathers the .mp3 files
 * (and, when asked, .wav files) it finds. Folders still to enter sit on a stack. Each folder's
 * subfolders are pushed in reverse name order, so the first name is entered next. A VisitedFolders
 * set of device and inode numbers, which the caller shares, keeps a folder reached again through a
 * symbolic link from being walked twice. Paths found pile up in buckets by kind and by whether
 * they came through a link, and TakeFound hands them all over in bucket order. Unreadable folders,
 * unusable names and broken links are logged and skipped.
 */
#include "scanning/FolderWalker.h"

#include "core/EventLog.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <string_view>
#include <sys/stat.h>
#include <system_error>

namespace jk::scanning {
namespace {

// Each value indexes found_. TakeFound returns the buckets in this order: plain MP3 files, then
// linked MP3 files, then WAV files, then linked WAV files.
enum Bucket { kMp3 = 0, kMp3Link = 1, kWav = 2, kWavLink = 3 };

// Only ASCII capitals are folded, so the suffix must be given in lower case. For example,
// "Song.MP3" against ".mp3" compares "mp3" after folding and matches.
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

// The folder must not be empty. For the root folder, "/" and "a" give "/a" rather than "//a".
std::string Join(const std::string& folder, const std::string& name) {
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The text with tabs and line breaks written as "\t", "\r" and "\n", for a log line.
std::string EscapeBreaks(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

// Trailing slashes are trimmed but a lone "/" is kept, so "/music//" becomes "/music". An empty
// start leaves nothing pending, and the first EnterNextFolder then returns false.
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

// The reference stays valid only until the pending stack next changes.
const std::string& FolderWalker::NextFolder() const {
    static const std::string kNone;
    return pending_.empty() ? kNone : pending_.back();
}

// Matches "RECYCLED" in any case, ".Trash" exactly, or ".Trash-" followed by one or more digits,
// such as ".Trash-1000". ".Trash-" alone and ".Trash-x" do not match.
bool FolderWalker::IsDeletedFilesFolderName(std::string_view name) {
    constexpr std::string_view kRecycled = "RECYCLED";
    // No name shorter in bytes than in characters: a short name needs no comparison.
    if ((name.size() >= kRecycled.size() && core::EqualsIgnoreCase(name, kRecycled)) ||
        name == ".Trash") {
        return true;
    }
    constexpr std::string_view kTrash = ".Trash-";
    if (name.size() > kTrash.size() && name.compare(0, kTrash.size(), kTrash) == 0) {
        return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(kTrash.size()), name.end(),
                           [](char c) { return c >= '0' && c <= '9'; });
    }
    return false;
}

// Only folder components are tested, never the last one, and empty components left by "//" are
// passed over. For example, "/a/.Trash-1/b.mp3" gives true.
bool FolderWalker::InDeletedFilesFolder(const std::string& path) {
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) {
            return false; // the last component is the file's own name
        }
        if (slash > start &&
            IsDeletedFilesFolderName(std::string_view(path).substr(start, slash - start))) {
            return true;
        }
        start = slash + 1;
    }
}

// Valid sequences are copied as they are, and each invalid byte becomes \xHH. When a decode
// reports length zero, the loop advances one byte so it always ends.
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

// Returns false only when no folder is pending. A skipped folder still returns true, so the caller
// keeps calling until false. The folder is popped before any check, so a failed folder is never
// tried again.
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
    // The key is the device and inode of the folder after links are resolved, so two paths to one
    // folder are caught.
    if (!visited_
             .insert(
                 {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)})
             .second) {
        Log("Folder already searched (a symbolic link leads to it again), skipped : " +
            Printable(folder));
        return true;
    }

    // The folder is listed with the kernel's own entry types, so that only links and entries of
    // an unknown type cost a look at the entry itself.
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        Log("Folder cannot be read, skipped : " + Printable(folder) + " (" +
            std::generic_category().message(errno) + ")");
        return true;
    }
    std::vector<std::pair<std::string, int>> files; // name, bucket
    std::vector<std::string> subfolders;
    int read_error = 0;
    while (true) {
        // errno is cleared so that the end of the listing (null with errno 0) can be told apart
        // from a read error.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            read_error = errno;
            break;
        }
        const std::string_view name_view = entry->d_name;
        if (name_view == "." || name_view == "..") {
            continue;
        }
        const std::string name(name_view);
        const std::string path = Join(folder, name);
        if (!core::IsValidUtf8(name)) {
            Log("Name is not valid UTF-8, skipped : " + Printable(path));
            continue;
        }
        // A record's fields are separated by tabs and its lines by line breaks: such a name
        // could be neither stored nor found again.
        if (std::any_of(name.begin(), name.end(),
                        [](char c) { return c == '\t' || c == '\r' || c == '\n'; })) {
            Log("Name holds a tab or a line break, skipped : " + Printable(EscapeBreaks(path)));
            continue;
        }
        unsigned char kind = entry->d_type;
        // Some file systems report no entry type. lstat is used so that a link is seen as a link
        // and not as its target.
        if (kind == DT_UNKNOWN) {
            struct stat own {};
            if (::lstat(path.c_str(), &own) != 0) {
                Log("File cannot be examined, skipped : " + path);
                continue;
            }
            kind = S_ISLNK(own.st_mode)   ? DT_LNK
                   : S_ISDIR(own.st_mode) ? DT_DIR
                   : S_ISREG(own.st_mode) ? DT_REG
                                          : DT_UNKNOWN;
        }
        const bool link = kind == DT_LNK;
        // A link is followed with stat. A link to a folder is walked like any folder, and the
        // visited set keeps a looping link from walking again.
        if (link) {
            struct stat target {};
            if (::stat(path.c_str(), &target) != 0) {
                Log("Symbolic link leads nowhere, skipped : " + path);
                continue;
            }
            kind = S_ISDIR(target.st_mode) ? DT_DIR : S_ISREG(target.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (kind == DT_DIR) {
            // Deleted-files folders below the start are never entered, although a start folder
            // that is itself one is walked.
            if (!IsDeletedFilesFolderName(name)) {
                subfolders.push_back(name);
            }
            continue;
        }
        if (kind != DT_REG) {
            continue;
        }
        // Regular files with other extensions are ignored. Linked files are kept only with
        // include_links.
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
    ::closedir(dir);
    // The entries listed before the error are still used.
    if (read_error != 0) {
        Log("Folder could not be read to its end : " + Printable(folder) + " (" +
            std::generic_category().message(read_error) + ")");
    }
    // Within a folder, files are ordered by name and then by bucket before being appended to their
    // buckets.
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

// Moves every path out and empties the buckets, so a later call returns only the files found since
// this one.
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
