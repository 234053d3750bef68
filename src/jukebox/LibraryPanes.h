#pragma once

#include "core/Dialogs.h"
#include "core/Settings.h"
#include "database/Database.h"
#include "jukebox/Part.h"
#include "jukebox/SearchRequest.h"
#include "library/GenreLists.h"
#include "library/LibraryIcons.h"
#include "library/LibraryTree.h"
#include "library/TNodeInfo.h"
#include "library/TrackListRows.h"
#include "library/TreeNavigation.h"
#include "library/ViewBar.h"
#include "library/ViewBuilder.h"
#include "library/ViewList.h"
#include "library/ViewModeSelector.h"

#include <functional>
#include <string>
#include <vector>

namespace jk::jukebox {

// What the library panes tell the window to redraw.
struct LibraryPanesEvents {
    // The tree was rebuilt: drop every node id, select `select`, expand as asked.
    std::function<void(const library::LoadViewResult&)> tree_rebuilt;
    // The track list's rows were filled, cleared or sorted; `select_row` is the row to select
    // (-1: none).
    std::function<void(int select_row)> track_list_changed;
    // The view bar's buttons, marks or captions changed.
    std::function<void()> view_bar_changed;
    // The view-mode caption changed.
    std::function<void()> view_mode_changed;
    // Records went on or off line: the panes' icons are to be drawn again.
    std::function<void()> availability_changed;
    // The view-mode caption's look while a view reload is pending: marked or normal.
    std::function<void(bool marked)> mode_caption_marked;
};

// How the library panes reach the current playlist: an item as a range of database indexes
// (first..last, the in-view records of which count) with its name. Unset members do nothing.
struct LibraryPlaylistLinks {
    std::function<void(const std::string& name, int first, int last)> add;
    // The playlist is cleared, then the item added.
    std::function<void(const std::string& name, int first, int last)> replace;
    std::function<void(const std::string& name, int first, int last)> remove;
    // PlayImmediate: the track (a database index) plays at once, or is pre-listened to.
    std::function<void(int index, bool prelisten)> play_now;
};

// What the library panes' timer duties need from outside: whether start-up has finished (they
// wait for it), the seconds without keyboard or mouse input and whether a window working on the
// records is open. Unset functions count as started, 0 seconds and no window.
struct LibraryPanesSources {
    std::function<bool()> started;
    std::function<int()> idle_seconds;
    std::function<bool()> library_windows_open;
};

// The library side of the main window without a toolkit: the views and the view bar, the
// view-mode selector, the library tree of the current view, the track list and the current
// item (TNodeInfo). The window's handlers (ViewButtonMouseUp, LibTreeChange, ...) forward here.
// Everything runs on the user-interface thread; the database, dialogs and settings must outlive
// the panes.
class LibraryPanes : public Part {
public:
    LibraryPanes(database::Database& db, core::Dialogs& dialogs, core::Settings& settings);

    void SetEvents(LibraryPanesEvents events) { events_ = std::move(events); }
    void SetSources(LibraryPanesSources sources) { sources_ = std::move(sources); }

    library::GenreLists& Genres() { return genres_; }
    library::ViewList& Views() { return views_; }
    library::ViewBar& Bar() { return bar_; }
    library::ViewModeSelector& ModeSelector() { return mode_selector_; }
    library::ViewBuilder& Builder() { return builder_; }
    const library::LibraryTree& Tree() const { return builder_.Tree(); }
    const library::TrackListRows& TrackList() const { return track_list_; }
    const library::TNodeInfo& CurrentItem() const { return current_; }
    const library::LibraryIcons& Icons() const { return icons_; }
    // The records the panes show (the window's item models read them).
    const database::Database& Db() const { return db_; }
    // The availability icon of a record (Volumes::TrackStatusToIcon).
    void SetTrackIconFunction(std::function<int(int index)> track_icon);

    // The view names were read from the database header (or reset): repair and classify them,
    // rebuild the genre lists and place the bar at the saved position with the saved view.
    void ShowViewNames();
    // The view mode was read from the header.
    void ViewModeChanged();
    // After records were added or genres edited: the genres in use and the custom genres are
    // rebuilt, and the view names reclassified when a custom genre exists (a view name may now
    // be a genre).
    void RefreshCategoryAndGenreLists();
    // What a search needs of the panes, as functions for the search session.
    SearchLibraryLinks SearchLinks();
    // After a search that added tracks: the view named `view_name` (the first with that name)
    // becomes the current view, the bar moves to it and the view is loaded.
    void ShowResultsView(const std::string& view_name);

    // LoadView for the current view; does nothing until start-up allowed it (SetReady). The
    // tree's selected node, when given, is found again afterwards.
    void LoadView(library::NodeId selected = library::kNoNode);
    void SetReady(bool ready) { ready_ = ready; }
    // The keys of the current playlist's entries, for a "Playlist" view.
    void SetPlaylistKeysSource(std::function<std::vector<std::string>()> source) {
        playlist_keys_ = std::move(source);
    }
    // The current playlist changed: a "Playlist" view shown now is loaded again.
    void PlaylistChanged();
    void SetPlaylistLinks(LibraryPlaylistLinks links) { playlist_links_ = std::move(links); }
    // The track-list pane is shown (otherwise DisplayTrackList only clears it).
    void SetTrackListShown(bool shown) { track_list_shown_ = shown; }

    // --- View bar --------------------------------------------------------------------------------

    // ViewButtonMouseUp with the left button, no Shift: the button's view becomes current and is
    // loaded.
    void SelectViewButton(int button);
    // The in-place editor's result for a button.
    void RenameViewButton(int button, const std::string& name);
    // [Disabled] "NoCaptionEdit": the in-place editor does not open.
    bool CaptionEditDisabled() const { return settings_.disabled.no_caption_edit; }
    // Shift + left (to_left) or Shift + right click on a button.
    void MoveViewButton(int button, bool to_left);
    // ViewButtonDragDrop of an item dragged from the library tree or the track list: the records
    // of the current item's range that are in the view join the button's view (nothing for a
    // rule view); "<name>" added to "<view>" View is shown, and the view reloaded when it is the
    // current one. Returns the number of records processed.
    int DropCurrentItemOnViewButton(int button);
    // The scroll buttons and their repeat.
    void PressScrollButton(bool forward, bool big_step);
    void ReleaseScrollButton();
    // The view-mode selector: a click on its lower (forward) or upper half steps the mode; a
    // click on its caption loads a view whose sort or reload is pending at once.
    void StepViewMode(bool forward);
    void LoadPendingView();
    // The 100 ms tick: scroll repeat and the mode countdown.
    void HiTimerTick();

    // --- Tree and track list ---------------------------------------------------------------------

    // The window's LibTreeChange: `node` becomes the current item; the track list shows its
    // range.
    void SetCurrentNode(library::NodeId node);
    // Whether `node` is the current item (a click in the track list may have made one of its
    // tracks the current item while the tree's row stayed selected).
    bool IsCurrentNode(library::NodeId node) const;
    // The window's TrackListChange: the row becomes the current item. Returns the album node of
    // its track, for the window to select in the tree without calling SetCurrentNode.
    library::NodeId SetCurrentTrackRow(int row);
    // Incremental search in the tree: the first row from `from` (itself included, wrapping
    // around; a single typed character starts after it) whose text equals `typed` over the shorter
    // length, ignoring case. The Albums mode compares album rows by AlbumTitle, Tracks track rows
    // by TrackTitle, other modes group rows by their group key; other rows never match. kNoNode
    // when nothing matches or `typed` is empty. `backwards` searches towards the start (the letter
    // index's right button).
    library::NodeId TreeIncrementalSearch(const std::string& typed, library::NodeId from,
                                          bool backwards = false) const;
    // --- The current item and the playlist (both panes) ------------------------------------------

    // AddLTItemToPlaylist: the current item goes to the end of the playlist (Enter, a left click
    // on its icon outside edit-view mode, and, until the player plays it at once, a double-click
    // on a track).
    void AddCurrentItemToPlaylist();
    // Shift+Enter: the playlist is cleared first.
    void ReplacePlaylistWithCurrentItem();
    // RemoveItemFromPlaylist: a right click on the item's icon outside edit-view mode.
    void RemoveCurrentItemFromPlaylist();
    // LibTreeKeyDown for both panes with the playlist keys: Enter (with Shift: replacing) acts on
    // the current item and is handled; every other key as LibTreeKeyDown says. `jump`: Shift or
    // Ctrl held.
    library::TreeKeyAction KeyDown(library::TreeKey key, bool jump, bool shift,
                                   const library::TreeKeyPosition& at);
    // A left (or right) click on the current item's icon.
    void ItemIconClicked(bool right_button);
    // A double-click on the track that the first click made the current item: it plays at once
    // (pre-listened to with Shift); without a player it is added to the playlist.
    void TrackDoubleClicked(bool shift = false);

    // The level flags ("AlbumNodesOn", "HideAlbumNodes", "TrackNodesOn") changed by the level
    // buttons: settings, view building and the tree's hidden album rows follow.
    void SetLevelFlags(bool album_nodes_on, bool hide_album_nodes, bool track_nodes_on);
    // The level flags as the settings hold them now.
    library::LevelFlags LevelFlagsNow() const;
    // A click on a group whose album rows are hidden: they show again and the view is loaded
    // with `node` selected.
    void ShowHiddenAlbumRows(library::NodeId node);
    // A click on the caption of track-list column `column`: the rows are sorted by it.
    void SortTrackList(int column);

    // Part: the 100 ms tick (HiTimerTick) and the one-second task (OneSecondTimerTask) once
    // start-up has finished; the view position for the settings file ("CurrentView",
    // "ViewButtonPos").
    void HiTick(TimePoint now) override;
    void OneSecondTick(TimePoint now) override;
    void StoreSettings(core::Settings& settings) override;

    // --- Availability and the pending reload -----------------------------------------------------

    // Seconds without keyboard or mouse input after which a pending reload is done.
    static constexpr int kIdleReloadSeconds = 20;

    // Records went on or off line (a drive poll found a volume gone or back, a file was found
    // missing): the icons are worked out again and drawn. When the filter is on and hides
    // off-line tracks the view is reloaded: at once when `reload_now_allowed`, else the reload is
    // left pending (the database's view-reload flag), so a window working on the records is not
    // pulled from under the user.
    void AvailabilityChanged(bool reload_now_allowed);
    // The one-second task's share. While a view reload is pending, the view-mode caption blinks
    // (marked and normal look in turn) and every return to the normal look shows "Reload View";
    // the view is reloaded once `idle_seconds` (seconds without input) exceeds
    // kIdleReloadSeconds, edit-view mode is off and `library_windows_open` is false.
    void OneSecondTimerTask(int idle_seconds, bool library_windows_open);
    bool ModeCaptionMarked() const { return caption_marked_; }

private:
    void DisplayTrackList(const library::TNodeInfo& info);
    void SetModeCaptionMarked(bool marked);
    // The current item's range, or false when there is none.
    bool CurrentRange(int& first, int& last) const;

    database::Database& db_;
    core::Dialogs& dialogs_;
    core::Settings& settings_;
    library::GenreLists genres_;
    library::ViewList views_;
    library::ViewBar bar_;
    library::ViewModeSelector mode_selector_;
    library::ViewBuilder builder_;
    library::TrackListRows track_list_;
    library::LibraryIcons icons_;
    library::TNodeInfo current_;
    LibraryPanesEvents events_;
    LibraryPanesSources sources_;
    std::function<std::vector<std::string>()> playlist_keys_;
    LibraryPlaylistLinks playlist_links_;
    bool ready_ = false;
    bool track_list_shown_ = true;
    bool caption_marked_ = false;
};

} // namespace jk::jukebox
