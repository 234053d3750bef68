/*
 * Does the file work behind the saved-playlist pane: it lists the ".jkl" files of a folder after
 * converting its M3U lists, sums up each file, and saves, renames, deletes and appends to
 * playlists. Typed names are cleaned by NameBoxText or CleanRenamedName before SavedPlaylistPath
 * turns them into paths. Renames and deletes act on the ".jkl" first and touch the ".m3u" twin
 * only after that succeeded. Writes replace files atomically, the ".m3u" before the ".jkl", and a
 * failed ".m3u" write leaves the ".jkl" unwritten.
 */
#include "playlists/SavedPlaylists.h"

#include "core/AtomicFile.h"
#include "core/PathUtils.h"
#include "core/TextUtils.h"
#include "core/Utf8.h"
#include "database/Database.h"
#include "database/TrackRecord.h"
#include "library/TrackDisplay.h"
#include "playlists/M3uImport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <system_error>

namespace jk::playlists {

namespace {

namespace fs = std::filesystem;

// The extension includes its dot, so ".M3U" matches ".m3u" only with `ignore_case`; ".jkl" is
// matched exactly, so "a.JKL" is not listed.
bool HasExtension(const fs::path& path, std::string_view extension, bool ignore_case) {
    const std::string text = path.extension().string();
    return ignore_case ? core::EqualsIgnoreCase(text, extension) : text == extension;
}

// symlink_status makes a dangling link count as existing; when the status cannot be read, the path
// counts as absent.
bool Exists(const std::string& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// False when either path is missing or cannot be compared, so only an existing, identical file
// gives true.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return fs::equivalent(a, b, error);
}

// Empty text stays empty, so the next appended line becomes the first line rather than following a
// blank one.
void EndLine(std::string& text) {
    if (!text.empty() && text.back() != '\n' && text.back() != '\r') {
        text += "\r\n";
    }
}

// Renames the ".jkl" and then, when that worked and there is one, the ".m3u".
bool RenamePair(const std::string& old_path, const std::string& new_path, std::string* error) {
    // Only the ".jkl" rename decides the result; once it has moved, the function returns true
    // whether or not the twin followed.
    std::error_code code;
    fs::rename(old_path, new_path, code);
    if (code) {
        if (error != nullptr) {
            *error = "\"" + old_path + "\" could not be renamed: " + code.message();
        }
        return false;
    }
    const std::string old_m3u = M3uPathOf(old_path);
    if (Exists(old_m3u)) {
        fs::rename(old_m3u, M3uPathOf(new_path), code);
    }
    return true;
}

// Keys equal under CompareDbText count as one key in the set, so duplicates are detected the way
// the database compares keys.
struct KeyLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return database::CompareDbText(a, b) < 0;
    }
};

} // namespace

std::string SavedPlaylistRow::Text() const {
    return name + '\t' + std::to_string(tracks) + '\t' + time + '\t' + path;
}

SavedPlaylistRow GetSavedPlaylistInfo(const std::string& path, const database::Database& db) {
    SavedPlaylistRow row;
    row.path = path;
    row.name = fs::path(path).stem().string();
    // Keys not in the database are simply not counted: the pane shows the count, the log stays
    // quiet at every refresh.
    const PlaylistFileContent content = ReadPlaylistFile(
        path, [&db](std::string_view key) { return db.FindDbKey(key) >= 0; },
        [](const std::string&) {});
    // Milliseconds are summed and cut to whole seconds only once: 125,900 ms gives 125 s, and
    // CutTimeText(125, 4) gives "2:05".
    std::int64_t total_ms = 0;
    for (const PlaylistEntry& entry : content.entries) {
        // llabs adds the magnitude of a negative time instead of subtracting it.
        total_ms += std::llabs(library::GetTrimmedTime(db, db.FindDbKey(entry.key)));
    }
    row.tracks = static_cast<int>(content.entries.size());
    row.time = CutTimeText(total_ms / 1000, 4);
    return row;
}

std::vector<SavedPlaylistRow>
GetSavedPlayLists(const std::string& folder, const database::Database& db, const LogFunction& log) {
    std::vector<std::string> lists;
    std::vector<std::string> playlists;
    std::error_code error;
    // The loop stops at the first directory error and keeps what it has listed so far; a folder
    // that cannot be opened gives no rows.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code type_error;
        // Entries whose type cannot be read are skipped like folders.
        if (!it->is_regular_file(type_error)) {
            continue;
        }
        const fs::path& path = it->path();
        if (HasExtension(path, ".m3u", true) || HasExtension(path, ".m3u8", true)) {
            lists.push_back(path.string());
        } else if (HasExtension(path, ".jkl", false)) {
            playlists.push_back(path.string());
        }
    }
    // Lists are converted in byte order of their paths.
    std::sort(lists.begin(), lists.end());
    for (const std::string& list : lists) {
        if (ConvertM3UToZUR(list, db, log)) {
            const std::string target = M3uTargetPath(list);
            // A converted list whose ".jkl" was already listed is not added a second time; the
            // comparison is an exact string match.
            if (std::find(playlists.begin(), playlists.end(), target) == playlists.end()) {
                playlists.push_back(target);
            }
        }
    }
    std::sort(playlists.begin(), playlists.end(), [](const std::string& a, const std::string& b) {
        const int order = core::CompareIgnoreCase(a, b);
        // Ties under the case-ignoring comparison ("a.jkl", "A.jkl") fall back to byte order, so
        // the order is the same on every refresh.
        return order != 0 ? order < 0 : a < b;
    });
    std::vector<SavedPlaylistRow> rows;
    rows.reserve(playlists.size());
    for (const std::string& path : playlists) {
        rows.push_back(GetSavedPlaylistInfo(path, db));
        // Positions follow the sorted order: 0, 1, 2, ...
        rows.back().position = static_cast<int>(rows.size()) - 1;
    }
    return rows;
}

std::string SavedListSortKey(const SavedPlaylistRow& row, int column) {
    switch (column) {
    case 0:
        return row.name;
    case 1:
        // Zero padding makes text order match number order: 12 gives "00000012", which sorts
        // before "00000100".
        return core::PadLeftZeros(std::to_string(row.tracks), 8);
    case 2:
        // Blanks sort before digits, so "9:59" (six blanks) sorts before "10:00" (five blanks);
        // times of 10 characters or more are left as they are.
        return std::string(row.time.size() < 10 ? 10 - row.time.size() : 0, ' ') + row.time;
    default:
        return {};
    }
}

bool SavePlaylistFiles(const std::string& path, const PlaylistHeader& header,
                       const std::vector<PlaylistEntry>& entries, const database::Database& db,
                       bool with_m3u, std::string* error) {
    // Returning here when the M3U fails leaves the ".jkl" as it was.
    if (with_m3u && !WriteM3uFile(M3uPathOf(path), db, entries, error)) {
        return false;
    }
    return WritePlaylistFile(path, header, entries, error);
}

char32_t NameBoxChar(char32_t c) {
    switch (c) {
    case U'\\':
    case U'/':
    case U':':
    case U'*':
    case U'?':
    case U'"':
    case U'<':
    case U'>':
    case U'|':
    case U'%':
    case U'+':
    case U'=':
        return U'-';
    default:
        // Code points below 32 are control characters and become "-".
        return c < 32 ? U'-' : c;
    }
}

std::string NameBoxText(std::string_view text) {
    std::u32string chars = core::DecodeUtf8(text);
    for (char32_t& c : chars) {
        c = NameBoxChar(c);
    }
    // Trimming comes after the mapping, so an all-blank name gives an empty result, which the
    // callers treat as "do nothing".
    return core::Trim(core::EncodeUtf8(chars));
}

std::string CleanRenamedName(std::string_view text) {
    // Percent, plus and equals are kept here, unlike in NameBoxChar, and the result is not trimmed
    // after the replacements.
    std::u32string chars = core::DecodeUtf8(core::CleanUpText(text));
    for (char32_t& c : chars) {
        switch (c) {
        case U'"':
            c = U'\'';
            break;
        case U'<':
            c = U'(';
            break;
        case U'>':
            c = U')';
            break;
        case U':':
            c = U';';
            break;
        case U'\\':
        case U'/':
        case U'*':
        case U'?':
        case U'|':
            c = U'_';
            break;
        default:
            break;
        }
    }
    return core::EncodeUtf8(chars);
}

SaveTarget PlanSave(const std::string& folder, std::string_view typed) {
    SaveTarget target;
    target.name = NameBoxText(typed);
    if (target.name.empty()) {
        // An empty name leaves `path` empty and `exists` false.
        return target;
    }
    target.path = SavedPlaylistPath(folder, target.name);
    target.exists = Exists(target.path);
    if (target.exists) {
        target.question = "\" " + target.name + " \" already exists. Overwrite it?";
    }
    return target;
}

BoxRename RenameSavedPlaylist(const std::string& folder, std::string_view old_name,
                              std::string_view typed) {
    BoxRename result;
    const std::string name = NameBoxText(typed);
    if (name.empty()) {
        return result;
    }
    const std::string old_path = SavedPlaylistPath(folder, old_name);
    const std::string new_path = SavedPlaylistPath(folder, name);
    // Typing the same name changes nothing on disk but still counts as Renamed.
    if (new_path == old_path) {
        result.kind = BoxRename::Kind::Renamed;
        return result;
    }
    // A change of case only on a file system that ignores case: the paths differ, the new one
    // "exists", but SameFile is true, so the rename goes ahead.
    if (Exists(new_path) && !SameFile(old_path, new_path)) {
        result.kind = BoxRename::Kind::NameTaken;
        result.message = "Playlist \" " + name + " \" already exists. Use a different name";
        result.box_text = name + " ???";
        return result;
    }
    std::string error;
    if (!RenamePair(old_path, new_path, &error)) {
        result.kind = BoxRename::Kind::Failed;
        result.message = error;
        return result;
    }
    result.kind = BoxRename::Kind::Renamed;
    return result;
}

InPlaceRename PlanInPlaceRename(const std::string& old_path, std::string_view typed) {
    InPlaceRename plan;
    const std::string name = CleanRenamedName(typed);
    if (name.empty()) {
        return plan;
    }
    plan.old_path = old_path;
    plan.new_path = SavedPlaylistPath(core::FolderOf(old_path), name);
    // Same path: the step stays Ignore while both paths are kept.
    if (plan.new_path == old_path) {
        return plan;
    }
    // A change of case only is a plain rename where the file system ignores case (the same
    // file); where it does not, a file of the other case is another playlist.
    if (Exists(plan.new_path) && !SameFile(old_path, plan.new_path)) {
        plan.step = InPlaceRename::Step::AskReplace;
        plan.question = "A playlist with the new filename already exists. Do you wish to replace "
                        "it with this renamed playlist ?";
    } else {
        plan.step = InPlaceRename::Step::Rename;
    }
    return plan;
}

bool CarryOutRename(const InPlaceRename& plan, bool replace, std::string* error) {
    if (plan.step == InPlaceRename::Step::Ignore ||
        (plan.step == InPlaceRename::Step::AskReplace && !replace)) {
        return false;
    }
    // The file may have gone while the question was open; checking before the removals below keeps
    // the target from being deleted for a rename that cannot happen.
    if (!Exists(plan.old_path)) {
        if (error != nullptr) {
            *error = "\"" + plan.old_path + "\" no longer exists";
        }
        return false;
    }
    if (plan.step == InPlaceRename::Step::AskReplace) {
        std::error_code code;
        // Errors from the removals are ignored; a target that is still there shows up in the
        // rename.
        fs::remove(plan.new_path, code);
        fs::remove(M3uPathOf(plan.new_path), code);
    }
    return RenamePair(plan.old_path, plan.new_path, error);
}

bool DeleteSavedPlaylist(const std::string& jkl_path) {
    std::error_code code;
    // A ".jkl" that did not exist makes remove return false, which counts as a failed delete.
    if (!fs::remove(jkl_path, code) || code) {
        return false;
    }
    // The twin's removal result is ignored; a missing ".m3u" is normal.
    fs::remove(M3uPathOf(jkl_path), code);
    return true;
}

int AppendToSavedPlaylist(const std::string& jkl_path, const std::vector<PlaylistEntry>& rows,
                          const database::Database& db, std::string* error) {
    std::string text;
    // The raw text is kept rather than parsed, so existing lines, including keys that are unknown
    // to the database, are written back unchanged.
    if (!ReadPlaylistFileText(jkl_path, text)) {
        if (error != nullptr) {
            *error = "\"" + jkl_path + "\" could not be read";
        }
        return -1;
    }
    std::set<std::string, KeyLess> keys;
    const std::vector<std::string_view> lines = database::SplitLines(text);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        keys.insert(core::Trim(lines[i].substr(0, lines[i].find('\t'))));
    }
    std::vector<PlaylistEntry> added;
    for (const PlaylistEntry& row : rows) {
        // insert().second is false for a key already in the file or added by an earlier row, so
        // the rows "cd", "cd" append "cd" once.
        if (!row.key.empty() && keys.insert(row.key).second) {
            added.push_back(row);
        }
    }
    if (added.empty()) {
        // With nothing to add, neither file is touched.
        return 0;
    }

    const std::string m3u_path = M3uPathOf(jkl_path);
    std::string m3u;
    // An ".m3u" is updated only when it already exists; none is created here.
    if (Exists(m3u_path)) {
        if (!ReadPlaylistFileText(m3u_path, m3u)) {
            if (error != nullptr) {
                *error = "\"" + m3u_path + "\" could not be read";
            }
            return -1;
        }
        EndLine(m3u);
        m3u += M3uFileText(M3uFileNames(db, added));
        if (!core::WriteFileAtomically(m3u_path, m3u, error)) {
            return -1;
        }
    }
    if (lines.empty()) {
        // An empty file gets a header, or its first entry would be taken for one.
        text = MakePlayListInfoString({-1, 0, 0, false, false}) + "\r\n";
    }
    EndLine(text);
    for (const PlaylistEntry& entry : added) {
        text += MakeEntryLine(entry);
        text += "\r\n";
    }
    if (!core::WriteFileAtomically(jkl_path, text, error)) {
        return -1;
    }
    return static_cast<int>(added.size());
}

} // namespace jk::playlists
