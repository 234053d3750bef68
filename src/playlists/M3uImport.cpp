/*
 * Turns M3U text into resolved file paths and writes from them a tab-separated playlist file next
 * to the M3U file. M3uFilePaths drops a byte-order mark, converts non-UTF-8 ".m3u" text from
 * Latin-1, skips comment lines, unwraps "file:" URIs and resolves each path against the list's
 * folder. ConvertM3UToZUR runs only when the target is missing or older. It maps each path to a
 * database key through a file-name index built once per call and writes the result in a single
 * atomic step.
 */
#include "playlists/M3uImport.h"

#include "core/AtomicFile.h"
#include "core/PathUtils.h"
#include "core/Utf8.h"
#include "database/Database.h"
#include "database/FormatRec.h"
#include "database/TrackRecord.h"
#include "library/TrackDisplay.h"

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <unordered_map>

namespace jk::playlists {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool EndsWithIgnoreCase(std::string_view text, std::string_view end) {
    return text.size() >= end.size() &&
           core::EqualsIgnoreCase(text.substr(text.size() - end.size()), end);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// "%20" and the like as the bytes they stand for; a "%" not followed by two hex digits stays.
std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The bounds test needs two characters after the "%". In "a%4" the "%" is copied as it
        // stands, while "%41" becomes one byte.
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The local path of a "file:" URI ("file:///a/b", "file://localhost/a/b", "file:/a/b").
std::string UriPath(std::string_view uri) {
    // Callers pass only text that starts with "file:", so the first five characters are that
    // scheme.
    std::string_view rest = uri.substr(5);
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    return PercentDecode(rest);
}

bool Exists(const std::string& path) {
    std::error_code error;
    // The error_code overload makes a failed check count as missing instead of throwing.
    return fs::exists(path, error);
}

std::string Resolve(const std::string& path, const std::string& folder) {
    // Absolute paths are only normalised; a relative "a/../b.mp3" in folder "/m" becomes
    // "/m/b.mp3".
    if (path.empty() || path[0] == '/') {
        return fs::path(path).lexically_normal().string();
    }
    return fs::path(core::JoinPath(folder, path)).lexically_normal().string();
}

// FileName -> DatabaseKey of every record that is not a sub-track.
std::unordered_map<std::string, std::string> KeysByFileName(const database::Database& db) {
    std::unordered_map<std::string, std::string> keys;
    keys.reserve(static_cast<std::size_t>(db.Count()));
    for (int i = 0; i < db.Count(); ++i) {
        // Sub-tracks are left out so that a file maps to its main record. For a repeated file
        // name, emplace keeps the first record's key.
        if (!db.IsSubTrack(i)) {
            keys.emplace(db.GetDbField(i, database::FileName),
                         db.GetDbField(i, database::DatabaseKey));
        }
    }
    return keys;
}

} // namespace

std::vector<std::string> M3uFilePaths(std::string_view text, std::string_view m3u_path) {
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        text.remove_prefix(kUtf8Bom.size());
    }
    std::string decoded;
    // A ".m3u8" file is taken as UTF-8 even when invalid, and a ".m3u" that is already valid UTF-8
    // is kept as it is. decoded owns the converted text that text then views.
    if (!EndsWithIgnoreCase(m3u_path, ".m3u8") && !core::IsValidUtf8(text)) {
        decoded = core::Latin1ToUtf8(text);
        text = decoded;
    }
    const std::string folder = core::FolderOf(m3u_path);
    std::vector<std::string> paths;
    for (const std::string_view raw : database::SplitLines(text)) {
        std::string line = core::Trim(raw);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // The scheme is matched without regard to case, so "FILE:" works too.
        if (line.size() >= 5 &&
            core::EqualsIgnoreCase(std::string_view(line).substr(0, 5), "file:")) {
            line = UriPath(line);
            if (line.empty()) {
                continue;
            }
        }
        std::string path = Resolve(line, folder);
        // The backslash form is kept when it exists, or when the "/" form does not exist either. A
        // missing file therefore reaches the caller with its first spelling.
        if (line.find('\\') != std::string::npos && !Exists(path)) {
            std::string slashed = line;
            for (char& c : slashed) {
                c = c == '\\' ? '/' : c;
            }
            const std::string other = Resolve(slashed, folder);
            if (Exists(other)) {
                path = other;
            }
        }
        paths.push_back(std::move(path));
    }
    return paths;
}

std::string M3uTargetPath(std::string_view m3u_path) {
    return ChangeExtension(m3u_path, ".jkl");
}

bool ConvertM3UToZUR(const std::string& m3u_path, const database::Database& db,
                     const LogFunction& log) {
    const std::string target = M3uTargetPath(m3u_path);
    std::error_code error;
    // Without a readable time for the source there is no conversion.
    const fs::file_time_type source_time = fs::last_write_time(m3u_path, error);
    if (error) {
        return false;
    }
    const fs::file_time_type target_time = fs::last_write_time(target, error);
    // An error here means there is no target yet, so conversion goes on. An existing target as new
    // as the source is left alone.
    if (!error && !(target_time < source_time)) {
        return false;
    }
    std::string text;
    if (!ReadPlaylistFileText(m3u_path, text)) {
        Report(log, "Playlist \"" + m3u_path + "\" could not be read");
        return false;
    }

    const std::unordered_map<std::string, std::string> by_name = KeysByFileName(db);
    std::string entries;
    int count = 0;
    int missing = 0;
    std::int64_t total_ms = 0;
    for (const std::string& path : M3uFilePaths(text, m3u_path)) {
        // The exact resolved path is looked up first. Otherwise the key that GetFileKey derives
        // from the path is looked up.
        const auto named = by_name.find(path);
        const int index =
            db.FindDbKey(named != by_name.end() ? named->second : database::GetFileKey(path));
        if (index < 0) {
            ++missing;
            continue;
        }
        entries += db.GetDbField(index, database::DatabaseKey);
        // Each entry line is the key, a 0 field and an empty field, ended by CR LF.
        entries += "\t0\t\r\n";
        ++count;
        // The absolute value of each trimmed time is added to the total.
        total_ms += std::llabs(library::GetTrimmedTime(db, index));
    }
    if (missing > 0) {
        Report(log, "Playlist \"" + m3u_path + "\": " + std::to_string(missing) +
                        " file(s) not in the library left out");
    }
    // Nothing is written when no file was found, so an older existing target stays as it is.
    if (count == 0) {
        return false;
    }
    // Example: tracks of 200000, 185500 and 240250 ms add up to 625750 ms, passed on as 625 s
    // because the division truncates.
    const std::string header =
        "0\t" + CutTimeText(total_ms / 1000, 2) + "\t" + std::to_string(count) + "\t0\t0\t\r\n";
    std::string reason;
    if (!core::WriteFileAtomically(target, header + entries, &reason)) {
        Report(log, "Playlist \"" + target + "\" could not be written: " + reason);
        return false;
    }
    return true;
}

} // namespace jk::playlists
