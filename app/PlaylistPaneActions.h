#pragma once

#include <string>
#include <vector>

// Plain C++ with no toolkit types, so the toolkit-free playlist panes can implement it as it
// stands (or through a thin adapter) and the widget's tests can use a fake.

namespace jk::app {

// What the saved-playlist name box is doing: hidden, naming a new saved playlist, or renaming
// the selected one.
enum class NameBoxMode { Hidden, Save, Rename };

// Where a click on a row landed.
enum class RowHit {
    StateIcon,  // the playlist's played/waiting mark
    NormalIcon, // the availability icon (the saved list's playlist icon)
    Text,       // anywhere else on the row
};

// Everything the playlist panes' widget forwards: button clicks, keys, clicks and drops, with
// the rows they concern (row numbers of the pane, top to bottom; selection belongs to the
// window, so every action that works on selected rows is handed them). The widget decides
// nothing: the implementation changes the playlist or the saved lists and then tells the widget
// what to show (TPlaylistPanes::PlaylistRefilled, SelectPlaylistRows, SetTotals, ...).
class PlaylistPaneActions {
public:
    virtual ~PlaylistPaneActions() = default;

    // --- The playlist's buttons (and their keys) --------------------------------------------

    // PromoteBtn, Ctrl+Up.
    virtual void PromoteBtnClick(const std::vector<int>& selected) = 0;
    // DemoteBtn, Ctrl+Down.
    virtual void DemoteBtnClick(const std::vector<int>& selected) = 0;
    // DeleteTrackBtn, Delete, a right click on a row's icons.
    virtual void DeleteTrackBtnClick(const std::vector<int>& selected) = 0;
    // ClearPlayListBtn, Shift+Delete.
    virtual void ClearPlayListBtnClick() = 0;
    virtual void NoDupsBtnClick() = 0;
    // PlaySelectedBtn, Enter, a double click on a row, a click on a row's availability icon:
    // `row` is the current row (-1: none).
    virtual void PlaySelectedBtnClick(int row) = 0;
    virtual void ClearPlayedBtnClick() = 0;

    // --- The playlist pane ------------------------------------------------------------------

    // A left click on a row's state icon.
    virtual void ToggleStateIcon(int row) = 0;
    // Space on the current row.
    virtual void ToggleWithSpace(int row) = 0;
    // Any left click on a row (the totals are to be refreshed).
    virtual void PlayListRowClicked(int row) = 0;
    // A row was drawn whose key the database no longer holds: such rows go.
    virtual void PlayListOrphanDrawn() = 0;
    // A left click below the rows.
    virtual void PlayListClickBelowRows() = 0;
    // A right click off the icons: the context menu at the screen point (x, y).
    virtual void PlayListContextMenu(int x, int y) = 0;
    // PHSeqNoMouseDown: a click on the caption of `column`; `current_row` is the row to keep
    // selected afterwards (-1: none).
    virtual void PHSeqNoMouseDown(int column, int current_row) = 0;
    // A drag of playlist rows starts and ends (the library panel is disabled meanwhile).
    virtual void PlayListStartDrag(const std::vector<int>& rows) = 0;
    virtual void PlayListEndDrag() = 0;
    // Drops on the playlist; `target` is the row to insert before, -1 below every row
    // (playlists::DropTargetRow).
    virtual void MovePlaylistNodes(const std::vector<int>& rows, int target) = 0;
    virtual void DropLibraryItem(int target) = 0;
    virtual void DropSavedPlaylist(int saved_row, int target) = 0;
    // The left button pressed on (true) and released from (false) a totals panel: while it is
    // held the totals of every row show.
    virtual void PLTotalTracksPnlMouse(bool down) = 0;

    // --- The saved-playlist pane ------------------------------------------------------------

    // SaveBtn.
    virtual void SaveBtnClick() = 0;
    // AddToBtn, Enter, a left click on a row's icon (with Shift: `replace`, and with Enter then
    // the Next button as well: `then_next`).
    virtual void AddToBtnClick(int saved_row, bool replace, bool then_next) = 0;
    // DeleteBtn, Delete.
    virtual void DeleteBtnClick(int saved_row) = 0;
    // Any click on a saved playlist: its name goes into the name box.
    virtual void SavedListClick(int saved_row) = 0;
    // A right click on a saved playlist's icon: its tracks leave the current playlist.
    virtual void RemoveSavedFromPlaylist(int saved_row) = 0;
    // A right click off the icon: the context menu at the screen point (x, y).
    virtual void SavedListContextMenu(int x, int y) = 0;
    // SLPlaylistsMouseDown: a click on the caption of `column`.
    virtual void SLPlaylistsMouseDown(int column, int current_row) = 0;
    // SavedListNewText: the name typed in place over a saved playlist (F2), as typed.
    virtual void SavedListNewText(int saved_row, const std::string& text) = 0;
    // Playlist rows dropped on a saved playlist, or on empty space (`saved_row` -1).
    virtual void SavedListDropRows(int saved_row, const std::vector<int>& rows) = 0;
    // The name box: Enter with its text (each character already made safe by
    // playlists::NameBoxChar); Escape or the focus leaving it.
    virtual void SavePLEditEnter(const std::string& text) = 0;
    virtual void SavePLEditExit() = 0;
};

} // namespace jk::app
