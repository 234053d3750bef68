#pragma once

#include "playlists/PlaylistEntry.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The program's playlist files: saved playlists (".jkl", with an M3U twin ".m3u" for other
// players) and the restart playlist (".jkr"). A text file of CR LF lines: a header of five
// tab-terminated fields (playing row or -1, total time, row count, repeat "1"/empty, shuffle
// "1"/empty), then one entry per line: DatabaseKey TAB state TAB. Independent of the current
// playlist: these functions take and give plain entries.

namespace jk::database {
class Database;
}

namespace jk::playlists {

// Receives one line for the event log; an empty function sends it to core::WriteLog.
using LogFunction = std::function<void(const std::string& message)>;
// True when the key is in the database (looked up as the database does, ignoring case).
using KeyLookup = std::function<bool(std::string_view key)>;

// What a header describes: always the whole current playlist, also when only some of its rows
// are written.
struct PlaylistHeader {
    int position = -1;              // row of the playing entry, -1 when none plays
    std::int64_t total_seconds = 0; // playing time of all rows, whole seconds
    int count = 0;                  // number of rows
    bool repeat = false;
    bool shuffle = false;
};

// Seconds as hours:minutes:seconds, each part two digits at least ("00:00:05"), with leading
// zeros and colons removed while the text is longer than `min_length`: with 8, 5 s give
// "00:00:05"; with 4, "0:05"; with 2, "05". Negative values count as 0.
std::string CutTimeText(std::int64_t seconds, std::size_t min_length);

// The header line (without line end): position, CutTimeText(total, 8), count, "1" or empty for
// repeat and shuffle, each followed by a tab.
std::string MakePlayListInfoString(const PlaylistHeader& header);

// One entry line (without line end): key TAB state TAB; a playing entry is written as waiting.
std::string MakeEntryLine(const PlaylistEntry& entry);

// The whole file: the header and one line per entry, every line ended by CR LF.
std::string PlaylistFileText(const PlaylistHeader& header,
                             const std::vector<PlaylistEntry>& entries);

// Writes PlaylistFileText to `path` through an atomic replace. False, with `error` filled when
// given, when it could not (the old file is then untouched).
[[nodiscard]] bool WritePlaylistFile(const std::string& path, const PlaylistHeader& header,
                                     const std::vector<PlaylistEntry>& entries,
                                     std::string* error = nullptr);

// The M3U twin: one CR LF line per file name. Empty names and names of 3 characters or fewer
// are left out.
std::string M3uFileText(const std::vector<std::string>& file_names);

// The FileName of each entry whose key is in `db`, for the M3U twin. Sub-tracks are left out
// (their FileName is only their volume's root), and so are orphans.
std::vector<std::string> M3uFileNames(const database::Database& db,
                                      const std::vector<PlaylistEntry>& entries);

// Writes M3uFileText(M3uFileNames(db, entries)) to `path` through an atomic replace.
[[nodiscard]] bool WriteM3uFile(const std::string& path, const database::Database& db,
                                const std::vector<PlaylistEntry>& entries,
                                std::string* error = nullptr);

// How a read went.
enum class PlaylistReadStatus {
    Loaded,    // the file had a header and at least one more line (entries may still be none)
    TooShort,  // fewer than 2 lines: nothing loaded
    Missing,   // no such file
    Unreadable // the file could not be read (a folder, no permission, far too large)
};

// What a playlist file holds, as far as it could be understood.
struct PlaylistFileContent {
    PlaylistReadStatus status = PlaylistReadStatus::Missing;
    // The header's fields, read tolerantly: a field that is no whole number gives no position,
    // the flags are on only for "1".
    // The playing row, counted among the loaded entries: the line it named in the file, after
    // the lines dropped before it. None when the header gave none (-1 or no whole number), or
    // named a line that was dropped or does not exist.
    std::optional<int> position;
    std::string total_time; // the header's time text, as written (for information only)
    bool repeat = false;
    bool shuffle = false;
    // The entries in file order, sequence numbers 0, 1, 2, ...; states "0" or "1" only.
    std::vector<PlaylistEntry> entries;
    int unknown_keys = 0; // lines whose key is not in the database
    int empty_lines = 0;  // blank lines (and lines with an empty key)
    int odd_states = 0;   // lines kept as waiting whose state was neither 0, 1, 2 nor 9
};

// Reads the text of a playlist file (any of CR LF, LF and CR line ends; a leading UTF-8 byte
// order mark skipped). The first line is the header; each later line is an entry: a bare key
// (no tab) is waiting, state "9" and "2" are read as waiting, other states that are no 0 or 1
// are counted in odd_states and read as waiting; lines whose key `known` does not accept are
// dropped. Never throws for any input.
PlaylistFileContent ParsePlaylistText(std::string_view text, const KeyLookup& known);

// Reads the playlist file at `path` with ParsePlaylistText, keys looked up in `db`. Whatever
// was dropped (unknown keys, blank lines, odd states) or why nothing could be read is reported
// once through `log`, with the path; a missing file is not reported.
PlaylistFileContent ReadPlaylistFile(const std::string& path, const database::Database& db,
                                     const LogFunction& log = {});
PlaylistFileContent ReadPlaylistFile(const std::string& path, const KeyLookup& known,
                                     const LogFunction& log = {});

// Files larger than this are not read (no playlist comes near it).
inline constexpr std::uintmax_t kMaxPlaylistFileBytes = 256u * 1024u * 1024u;

// The whole text of the playlist or M3U file at `path`; false, with `text` empty, when it is
// missing, no regular file, larger than kMaxPlaylistFileBytes or cannot be read.
bool ReadPlaylistFileText(const std::string& path, std::string& text);

// --- File names ----------------------------------------------------------------------------

// The saved playlist `name` in the user-files folder: folder/name.jkl.
std::string SavedPlaylistPath(std::string_view user_files, std::string_view name);
// The restart playlist: folder/program name.jkr.
std::string RestartPlaylistPath(std::string_view user_files, std::string_view program_name);
// The path with its extension (from the last "." of its last component) replaced by
// `extension` (".m3u"); added when it has none.
std::string ChangeExtension(std::string_view path, std::string_view extension);
// The M3U twin of a ".jkl" file.
std::string M3uPathOf(std::string_view jkl_path);

// Sends `message` to `log`, or to the event log when `log` is empty.
void Report(const LogFunction& log, const std::string& message);

} // namespace jk::playlists
