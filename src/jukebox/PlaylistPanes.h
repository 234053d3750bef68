#pragma once

#include "core/Clock.h"
#include "core/Dialogs.h"
#include "core/RandomSource.h"
#include "core/Settings.h"
#include "database/Database.h"
#include "jukebox/Part.h"
#include "playlists/NextTrack.h"
#include "playlists/PlayHistory.h"
#include "playlists/Playlist.h"
#include "playlists/SavedPlaylists.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace jk::jukebox {

// What the totals panels and the status lamp show.
struct PlaylistTotals {
    int tracks = 0;                // PLTotalTracksPnl
    std::string time = "00:00:00"; // PLTotalTimePnl
    int lamp = playlists::kLedEmpty;
    bool operator==(const PlaylistTotals&) const = default;
};

// The name box beside the saved playlists.
enum class NameBoxMode { Hidden, Save, Rename };

// What the playlist panes tell the window to redraw. Every member may be left empty.
struct PlaylistPanesEvents {
    // Rows were added, removed or reordered, or their marks changed: the row count and every
    // row are to be drawn again.
    std::function<void()> rows_changed;
    // The rows to select, top to bottom (none: clear the selection).
    std::function<void(const std::vector<int>& rows)> select_rows;
    // The row to scroll into view.
    std::function<void(int row)> scroll_to;
    // The totals panels and the lamp.
    std::function<void(const PlaylistTotals&)> totals_changed;
    // The short message area's new text.
    std::function<void(const std::string&)> short_message_changed;
    // The saved-list rows were rebuilt or changed; `select` is the row to select and scroll to
    // (-1: none).
    std::function<void(int select)> saved_list_changed;
    // The name box's mode or text changed (shown in save or rename mode: caret at the end,
    // focused).
    std::function<void()> name_box_changed;
    // Shuffle or Repeat changed (their lamps).
    std::function<void()> switches_changed;
};

// What the playlist panes need from the rest of the program. Unset members count as: every
// track on a fixed disk, no "Playlist" view to reload, no track to stop.
struct PlaylistPanesLinks {
    // The track's availability (database::TrackStatus, 0..4).
    std::function<int(int index)> availability;
    // The playlist's rows changed: a library view showing the playlist is to be reloaded.
    std::function<void()> playlist_changed;
    // Stops the current track (a resumed playlist starts from its own next track).
    std::function<void()> stop_track;
    // A row was chosen to play now: the current track ends so that playing moves on to it.
    std::function<void()> play_row;
};

// Where the panes keep their files.
struct PlaylistPanesFolders {
    std::string user_files; // ends with "/"
    std::string program_name;
    // False in a secondary instance: saved playlists are not updated by dropped rows.
    bool saving_allowed = true;
};

// The playlist side of the main window without a toolkit: the current playlist, the next-track
// choice with its switches and play history, the totals, the saved playlists and the name box.
// The window's handlers forward here; rows are row numbers and selection stays with the window.
// Everything runs on the user-interface thread; what is handed in must outlive the panes.
class PlaylistPanes : public Part {
public:
    PlaylistPanes(const database::Database& db, core::Dialogs& dialogs, core::RandomSource& random,
                  const core::Clock& clock, PlaylistPanesFolders folders);

    void SetEvents(PlaylistPanesEvents events) { events_ = std::move(events); }
    void SetLinks(PlaylistPanesLinks links) { links_ = std::move(links); }
    // The short message area's text now (the window's); unset, it counts as empty.
    void SetShortMessageSource(std::function<std::string()> source) {
        short_message_ = std::move(source);
    }
    // The player's side of the next-track choice; the messages, the availability and the
    // playlist's own reaction to a chosen row are filled in when left empty.
    void SetPlayerState(playlists::PlayerState state);

    playlists::Playlist& List() { return playlist_; }
    const database::Database& Db() const { return db_; }
    const playlists::Playlist& List() const { return playlist_; }
    playlists::NextTrack& Next() { return next_; }
    playlists::PlayHistory& History() { return history_; }
    // The keys of every row, for the library's "Playlist" view.
    std::vector<std::string> Keys() const;

    // --- Settings, start-up and shut-down ---------------------------------------------------

    // "ShuffleOn", "RepeatOn" and the play history, as read at start-up.
    void LoadSettings(const core::Settings& settings);
    // The restart playlist's path (program name + ".jkr").
    std::string RestartPath() const;
    // ResumePlaying ("/R", and the Play button with an empty playlist): when the restart
    // playlist exists, shows "Restoring previous playlist", clears the playlist, stops the
    // current track and loads it, so the track that was playing is the next one. False when
    // there is no restart playlist.
    bool ResumePlaying();

    // Part: the totals when the row count changed or a refresh was asked; the switches and the
    // history into the settings; the restart playlist written at shut-down.
    void OneSecondTick(TimePoint now) override;
    void StoreSettings(core::Settings& settings) override;
    void ShutDown() override;

    // --- Playlist files ---------------------------------------------------------------------

    // SavePlayListToFile: every row (or the rows of a pending save-selected request, which is
    // then forgotten) to `path`, with the M3U twin when `with_m3u`. The header describes the
    // whole playlist; when every row was played the marks are reset. Nothing for an empty
    // playlist. False when nothing was written.
    bool SavePlayListToFile(const std::string& path, bool with_m3u);
    // Every row to the restart playlist (at shut-down, and when the player is stopped); a
    // pending save-selected request is left for the name box.
    bool SaveRestartPlaylist();
    // LoadPlayList: into an empty playlist the file's Shuffle and Repeat are switched on or off
    // through their buttons and its playing row becomes the requested next row; otherwise the
    // entries are appended. Marks are reset when every row is played; the rows are renumbered.
    // Returns the number of rows added.
    int LoadPlayList(const std::string& path);

    // --- Totals -----------------------------------------------------------------------------

    // Asks for the totals at the next one-second duty (a click on a row, a chosen row).
    void RequestTotals() { totals_requested_ = true; }
    // GetPlayListStats now: the waiting rows (every row while `all`), the short message and the
    // lamp.
    void GetPlayListStats(bool all = false);
    // A press on a totals panel shows every row's totals until it is released.
    void TotalsPressed(bool down);
    const PlaylistTotals& Totals() const { return totals_; }
    // The short message with the playlist's time (forced, or when it shows the playlist's).
    void SetShortPLMsg(bool force);

    // --- The library's items ----------------------------------------------------------------

    // AddItemsToPlayList for a library item (the range first..last, named `name`); the new rows
    // are selected.
    void AddLibraryItem(const std::string& name, int first, int last);
    // Shift+Enter in the library: the playlist is cleared, then the item added (a "Playlist"
    // view is loaded again only afterwards, so the item's records are still in the view).
    void ReplaceWithLibraryItem(const std::string& name, int first, int last);
    // RemoveItemFromPlaylist for a library item.
    void RemoveLibraryItem(const std::string& name, int first, int last);
    // ClearPlayList.
    void ClearPlayList();

    // --- The playlist's buttons, keys and clicks ------------------------------------------

    // PromoteBtnClick / DemoteBtnClick (Ctrl+Up, Ctrl+Down): the moved rows stay selected.
    void PromoteRows(const std::vector<int>& selected);
    void DemoteRows(const std::vector<int>& selected);
    // MovePlaylistNodes for rows dragged within the playlist before `target` (-1: the end).
    void MoveRows(const std::vector<int>& rows, int target);
    // DeleteTrackBtnClick: the row after the last deleted one becomes the selection.
    void DeleteRows(const std::vector<int>& selected);
    // NoDupsBtnClick.
    void RemoveDuplicates();
    // Rows found orphaned while drawn: every row whose key the database no longer holds goes
    // (rows of tracks that are only off line stay).
    void RemoveDrawnOrphans();
    // ClearPlayedBtnClick.
    void ClearPlayed();
    // Shuffle and Repeat set without their messages (rendering to files switches them off and
    // back); the lamps follow.
    void SetSwitches(bool shuffle, bool repeat);
    // ClearPLPlayingIcon: the playing entry is marked played (the player stopped or moved on).
    void ClearPlayingMark();
    // ResetPlayList when every entry is marked played (the Play button).
    void ResetPlayedWhenAllPlayed();
    // A click on a row's state image, Space on the current row.
    void ToggleStateIcon(int row);
    void ToggleWithSpace(int row);
    // PlaySelectedBtnClick (Enter, a double click, a click on the availability icon): `row`
    // becomes the entry the next-track choice takes. Nothing for -1.
    void PlayRow(int row);
    // PHSeqNoMouseDown: sorts by `column`; `current_row`'s entry stays selected.
    void SortByColumn(int column, int current_row);
    // A library item (first..last, named `name`) dropped on the playlist before `target` (-1:
    // the end); the new rows are selected.
    void DropLibraryItem(const std::string& name, int first, int last, int target);

    // --- Saved playlists --------------------------------------------------------------------

    const std::vector<playlists::SavedPlaylistRow>& SavedRows() const { return saved_; }
    // GetSavedPlayLists: M3U lists are converted, the rows rebuilt. Returns the row named
    // `select` (case ignored), or -1.
    int RefreshSavedLists(const std::string& select = {});
    // The row whose name is `name` (case ignored), or -1.
    int FindSaved(const std::string& name) const;
    // SLPlaylistsMouseDown: the rows sorted by `column` (0 name, 1 tracks, 2 time), ascending,
    // then descending at the next click on the same column; `current_row`'s playlist stays
    // selected.
    void SortSaved(int column, int current_row);
    // "Add to Current Playlist" (AddToBtnClick, Enter, a click on the icon). Returns the rows
    // added.
    int AddSaved(int row);
    // A name given on the command line: the saved playlist of that name (case ignored) is
    // selected and added. False when there is none.
    bool AddSavedNamed(const std::string& name);
    // "Replace Current Playlist" (Shift with the same): clear, then add.
    int ReplaceWithSaved(int row);
    // "Merge with Current Playlist": add, then remove duplicates.
    int MergeSaved(int row);
    // "Remove from Current Playlist": one row per entry of the saved playlist.
    void RemoveSavedFromCurrent(int row);
    // "Delete Selected Playlist": the ".jkl", then its ".m3u"; the row goes. False when the
    // ".jkl" could not be deleted.
    bool DeleteSaved(int row);
    // Playlist rows dropped on saved playlist `row`: the rows not yet in it are appended to it.
    // Returns the number appended, -1 on failure.
    int DropRowsOnSaved(int row, const std::vector<int>& rows);
    // Playlist rows dropped on empty space of the pane: the Save button is pressed with a save
    // of those rows requested.
    void DropRowsOnEmptySpace(const std::vector<int>& rows);
    // Saved playlist `row` dropped on the current playlist before `target` (-1: the end).
    int DropSavedOnPlaylist(int row, int target);
    // In-place renaming in the pane (SavedListNewText). True when the files were renamed.
    bool RenameInPlace(int row, const std::string& typed);

    // --- The name box -----------------------------------------------------------------------

    NameBoxMode BoxMode() const { return box_mode_; }
    const std::string& BoxText() const { return box_text_; }
    // The user edited the box.
    void SetBoxText(const std::string& text) { box_text_ = text; }
    // SaveBtnClick ("Save Playlist"): with rows and outside rename mode, opens the box holding
    // the name of saved row `selected` (-1: empty), or saves under the box's name when it is
    // open.
    void PressSave(int selected);
    // "Rename Selected Playlist": the box opens in rename mode with the row's name (not while it
    // is shown).
    void StartRename(int row);
    // Enter in the box: saves, or renames in rename mode.
    void BoxEnter();
    // SavePLEditExit (Escape, focus lost): the box hides and leaves rename mode.
    void BoxExit();

private:
    // Structural changes inside one operation reach the window and the library once.
    class Batch;
    void StructureChanged();
    void Flush();
    playlists::PlaylistHeader Header() const;
    void SaveUnderBoxName();
    void RenameFromBox();
    void SetBox(NameBoxMode mode, std::string text);
    void Select(const std::vector<int>& rows, int scroll_to) const;
    // The entries of `rows` (any order; outside rows ignored) in display order.
    std::vector<playlists::PlaylistEntry> EntriesOf(std::vector<int> rows) const;
    void SavedChanged(int select) const;
    void ShowTemp(const std::string& text, int seconds) const;
    // Played marks or the requested row changed: rows are drawn again, the totals follow.
    void MarksChanged();
    bool ValidSaved(int row) const { return row >= 0 && row < static_cast<int>(saved_.size()); }

    const database::Database& db_;
    core::Dialogs& dialogs_;
    PlaylistPanesFolders folders_;
    playlists::Playlist playlist_;
    playlists::PlayHistory history_;
    playlists::NextTrack next_;
    PlaylistPanesEvents events_;
    PlaylistPanesLinks links_;
    std::function<std::string()> short_message_;

    std::vector<playlists::SavedPlaylistRow> saved_;
    NameBoxMode box_mode_ = NameBoxMode::Hidden;
    std::string box_text_;
    std::string rename_from_; // the saved playlist's name while renaming
    int saved_sort_column_ = -1;
    bool saved_sort_descending_ = false;
    // Rows dropped on empty saved-list space: what the next save writes instead of every row.
    std::optional<std::vector<playlists::PlaylistEntry>> save_selected_;

    PlaylistTotals totals_;
    int counted_rows_ = -1;
    bool totals_requested_ = true;
    bool totals_all_ = false;
    int batch_depth_ = 0;
    bool structure_pending_ = false;
    bool shut_down_ = false;
};

} // namespace jk::jukebox
