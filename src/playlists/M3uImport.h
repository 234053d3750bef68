#pragma once

#include "playlists/PlaylistFile.h"

#include <string>
#include <string_view>
#include <vector>

// M3U lists (from other players, or copied into the user-files folder) turned into the
// program's own playlist files.

namespace jk::database {
class Database;
}

namespace jk::playlists {

// The file paths an M3U text names, in order. `m3u_path` is where the text came from: relative
// paths are resolved against its folder, and a ".m3u8" file is UTF-8 while a ".m3u" file that is
// not valid UTF-8 is read as Latin-1. Blank lines and lines starting with "#" (#EXTM3U, #EXTINF)
// are skipped; "file://" URIs are percent-decoded; a leading byte-order mark is skipped; a path
// with backslashes that names no file is tried again with "/" in their place.
std::vector<std::string> M3uFilePaths(std::string_view text, std::string_view m3u_path);

// The ".jkl" an M3U file is converted into: the same path with the extension ".jkl".
std::string M3uTargetPath(std::string_view m3u_path);

// ConvertM3UToZUR: writes the ".jkl" of an M3U file when that does not exist or is older than
// the M3U file. Each named file becomes the key of the record holding that file name, else the
// key scanning gives it (the key in its tag, else the one made from its date and name); files
// whose key is not in `db` are left out and their number reported once through `log`. The
// target gets the header "0", total time (cut to 2 characters), count, "0", "0" and one waiting
// entry per file found, only when at least one was found. True when the ".jkl" was written.
[[nodiscard]] bool ConvertM3UToZUR(const std::string& m3u_path, const database::Database& db,
                                   const LogFunction& log = {});

} // namespace jk::playlists
