#pragma once

#include "playlists/PlaylistFile.h"

#include <string>
#include <string_view>
#include <vector>

// The saved playlists of the user-files folder: each a ".jkl" file with its M3U twin ".m3u" of
// the same name. Plain functions over the files: the pane and its dialogs only show what these
// return and pass the user's answers back.

namespace jk::database {
class Database;
}

namespace jk::playlists {

// One row of the saved-playlist pane.
struct SavedPlaylistRow {
    std::string name; // the file name without its extension
    int tracks = 0;   // entries whose key is in the database
    std::string time; // their total playing time, CutTimeText(seconds, 4)
    std::string path; // full path of the ".jkl" file
    int position = 0; // place in the folder listing

    // The four tab-separated fields: name, tracks, time, path.
    std::string Text() const;
};

// GetSavedPlaylistInfo: the row of the ".jkl" file at `path` (position 0). A file that cannot be
// read gives a row with no tracks and the time "0:00".
SavedPlaylistRow GetSavedPlaylistInfo(const std::string& path, const database::Database& db);

// GetSavedPlayLists: converts every M3U list of `folder` (".m3u" and ".m3u8", any case; not in
// subfolders) with ConvertM3UToZUR, then gives one row per ".jkl" file, in the order of their
// names (case ignored), positions 0, 1, 2, ...
std::vector<SavedPlaylistRow> GetSavedPlayLists(const std::string& folder,
                                                const database::Database& db,
                                                const LogFunction& log = {});

// The sort key of a row for a header column: 0 the name; 1 the track count zero-padded to 8
// digits; 2 the time left-padded with blanks to 10 characters; empty for other columns.
std::string SavedListSortKey(const SavedPlaylistRow& row, int column);

// Writes a playlist under `path` (".jkl"): with `with_m3u`, its M3U twin first, then the
// playlist file, so the playlist is never older than its twin and is not converted over. False,
// with `error` filled, when a file could not be written (an M3U that failed leaves the playlist
// file unwritten).
[[nodiscard]] bool SavePlaylistFiles(const std::string& path, const PlaylistHeader& header,
                                     const std::vector<PlaylistEntry>& entries,
                                     const database::Database& db, bool with_m3u,
                                     std::string* error = nullptr);

// --- Names ---------------------------------------------------------------------------------

// SavePLEditKeyPress: a character typed in the name box; backslash, slash, colon, asterisk,
// question mark, double quote, less-than, greater-than, vertical bar, percent, plus and equals
// become "-" (so do control characters, which a paste may bring).
char32_t NameBoxChar(char32_t c);
// NameBoxChar applied to every character of a text (a pasted name), then trimmed.
std::string NameBoxText(std::string_view text);

// SavedListNewText: a name typed in place in the pane: CleanUpText, then '"' gives "'", "<" "(",
// ">" ")", ":" ";", and backslash, slash, asterisk, question mark and vertical bar give "_".
std::string CleanRenamedName(std::string_view text);

// What saving under a typed name needs: the name (NameBoxText of the typed text; empty: do not
// save), the path of its ".jkl", and, when that file exists, the question to ask (Yes: delete it
// and save; No: stop; Cancel: go on without saving).
struct SaveTarget {
    std::string name;
    std::string path;
    bool exists = false;
    std::string question; // "\" name \" already exists. Overwrite it?"
};
SaveTarget PlanSave(const std::string& folder, std::string_view typed);

// --- Rename and delete ---------------------------------------------------------------------

// Renaming through the name box ("Rename Selected Playlist").
struct BoxRename {
    enum class Kind {
        Ignored,   // the new name is empty
        Renamed,   // both files carry the new name (or it was the same name)
        NameTaken, // another saved playlist has it: show `message`, put `box_text` in the box
        Failed,    // the ".jkl" could not be renamed: `message` says why; nothing changed
    };
    Kind kind = Kind::Ignored;
    std::string message;  // 'Playlist " name " already exists. Use a different name'
    std::string box_text; // name + " ???"
};
// Renames folder/old_name.jkl and its ".m3u" to the typed name (NameBoxText). A playlist of the
// new name counts as taken unless it is the very same file (a change of case on a file system
// that ignores case).
BoxRename RenameSavedPlaylist(const std::string& folder, std::string_view old_name,
                              std::string_view typed);

// Renaming in place in the pane, in two steps: the plan, then, after the question when there is
// one, the act.
struct InPlaceRename {
    enum class Step {
        Ignore,     // the cleaned name is empty, or names the same path
        Rename,     // rename without asking
        AskReplace, // another playlist has the name: ask `question` (Yes, No)
    };
    Step step = Step::Ignore;
    std::string old_path; // ".jkl"
    std::string new_path; // ".jkl"
    std::string question;
};
InPlaceRename PlanInPlaceRename(const std::string& old_path, std::string_view typed);
// Carries a plan out: for AskReplace only with `replace` (the target's ".jkl" and ".m3u" are
// deleted first); the ".jkl" is renamed, then, when that worked, the ".m3u". False, with `error`
// filled, when nothing was renamed.
bool CarryOutRename(const InPlaceRename& plan, bool replace, std::string* error = nullptr);

// Deletes the ".jkl" file and, only when that worked, its ".m3u". False when the ".jkl" could
// not be deleted (the row and the ".m3u" then stay).
bool DeleteSavedPlaylist(const std::string& jkl_path);

// Dropping playlist rows on a saved playlist: each row whose key is not yet among the keys of
// the file (nor among the rows appended before it; case ignored as in key look-ups) is appended
// as an entry line, and the FileName of those in `db` to the ".m3u" when there is one (the ".m3u"
// first, so the playlist file stays the newer). Both files are replaced atomically. Returns the
// number of rows appended, -1 when a file could not be read or written (`error` then says why).
int AppendToSavedPlaylist(const std::string& jkl_path, const std::vector<PlaylistEntry>& rows,
                          const database::Database& db, std::string* error = nullptr);

} // namespace jk::playlists
