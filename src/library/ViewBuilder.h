#pragma once

#include "database/TrackRecord.h"
#include "database/ViewMode.h"
#include "library/LibraryTree.h"
#include "library/TNodeInfo.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace jk::core {
class Dialogs;
}
namespace jk::database {
class Database;
}

namespace jk::library {

class ViewList;

// The library filter as view building sees it (the filter window fills it in).
struct ViewFilter {
    bool on = false;             // the filter is switched on
    bool whole_database = false; // it searches the whole database (LoadView sets this)
    bool add_to_view = false;    // "Add To View" runs with the next load
    bool replace_view = false;   // "Replace View" runs with the next load
    // "Online Tracks": off-line tracks that are not cached fail (`passes` applies it; a change
    // of availability reloads a view filtered so).
    bool online_only = true;
    // The filter test of one record; empty passes every record.
    std::function<bool(int index)> passes;
};

// Level display flags (settings "AlbumNodesOn", "HideAlbumNodes", "TrackNodesOn" in "Display")
// and the library's "Show Track Numbers" option. LoadView updates them and hands
// hide_album_nodes and show_track_numbers on to the tree.
struct LevelFlags {
    bool album_nodes_on = false;
    bool hide_album_nodes = false;
    bool track_nodes_on = false;
    bool show_track_numbers = true;
};

// How the window expands the new tree.
enum class TreeExpansion {
    Collapsed,     // only the root rows
    RootsOneLevel, // every root row expanded one level (CollapseToAlbums)
    All,           // the whole tree expanded
};

// What LoadView did.
struct LoadViewResult {
    bool built = false;      // the database was open and held records (else: master only)
    NodeId select = kNoNode; // the node to select, focus and scroll into view
    TreeExpansion expansion = TreeExpansion::Collapsed;
    bool edit_view_switched_off = false; // edit-view mode ended (rule view loaded)
    bool filter_action_done = false;     // add/replace-view ran: filter switched off, DB changed
    bool filter_message = false;         // "Library View Filter is On" was shown
};

// Builds the library tree for the current view and view mode (LoadView): keeps the database
// sorted for the mode, marks every record of the view with exactly {RecordMark::InView} (and every
// other record with nothing), derives the group rows from the FILIs and restores the selection.
// Owns the LibraryTree it builds, the edit-view and favourites-only switches, the filter state and
// the level flags. The database and the view list must outlive it; `dialogs` may be null (no busy
// cursor, no messages).
class ViewBuilder {
public:
    ViewBuilder(database::Database& db, ViewList& views, core::Dialogs* dialogs = nullptr);

    LibraryTree& Tree() { return tree_; }
    const LibraryTree& Tree() const { return tree_; }

    // --- Switches ------------------------------------------------------------------------------

    bool EditViewMode() const { return edit_view_; }
    void SetEditViewMode(bool on) { edit_view_ = on; }
    // emiEditView: for a view of kind 2..7 ("~ All ~", genres, favourites, no genre, letters,
    // "#") returns false and changes nothing (the caller shows kReservedViewsMessage). Otherwise
    // switches the filter and favourites-only off, inverts edit-view mode and returns true; the
    // caller then loads the view.
    bool ToggleEditViewMode(int view);
    static constexpr const char* kReservedViewsMessage =
        "Library Views with reserved names as below cannot have their\rtrack selections "
        "edited.\r\r   All - displays all the tracks in the database\r   Any genre name - Rock "
        "etc. displays all tracks for the genre\r   Alphabetic ranges - A,B or A-C etc.\r   Fav "
        "- displays all tracks marked as favorites";
    bool FavoritesOnly() const { return favorites_only_; }
    void SetFavoritesOnly(bool on) { favorites_only_ = on; }
    ViewFilter& Filter() { return filter_; }
    const ViewFilter& Filter() const { return filter_; }
    LevelFlags& Flags() { return flags_; }
    const LevelFlags& Flags() const { return flags_; }
    // False while no database is open: LoadView then builds only the master node.
    void SetDatabaseOpen(bool open) { database_open_ = open; }

    // --- Building ------------------------------------------------------------------------------

    // LoadView for view `view` (0..83; another index loads an empty user view) in the database's
    // view mode. `playlist_keys` are the DatabaseKeys of the current playlist's entries (used by a
    // "Playlist" view: each entry admits one record). `selected` is the tree's selected node
    // (kNoNode for none), looked up before the tree is rebuilt: its first record's key finds the
    // node of the same kind afterwards, else the first node is selected. Runs
    // RebuildDatabaseIndexes(false) (a pending sort happens here), resets the level flags after a
    // change of view mode, and sets the marks of every record. Invalid node ids and keys no longer
    // in the database fall back to the first node; nothing fails. The caller first stops a
    // pending view-mode countdown (ViewModeSelector::CancelCountdown) and clears the track list.
    LoadViewResult LoadView(int view, const std::vector<std::string>& playlist_keys,
                            NodeId selected);

    // IsTrackInView: the membership test of record `index` for view `view` as LoadView applies
    // it, including the favourites-only and filter conditions and the add/replace-view actions
    // (which write UserViews). A "Playlist" view admits records whose key is in the key list
    // passed to the running LoadView (each key once); outside LoadView it admits nothing.
    bool IsTrackInView(int index, int view);
    // True when a record of first..last is marked in view, or always in edit-view mode.
    bool ViewHasTrackInRange(int first, int last) const;

private:
    void ResetLevelFlagsForMode(database::ViewMode mode);
    // Works out what the membership test of `view` needs (kind, compared text, code).
    void PrepareView(int view);
    bool PlaylistAdmits(int index);
    // The upper-cased first byte of a record's group key (the same for every record of a group).
    unsigned char GroupKeyFirstByte(int index);

    database::Database& db_;
    ViewList& views_;
    core::Dialogs* dialogs_;
    LibraryTree tree_;

    bool edit_view_ = false;
    bool favorites_only_ = false;
    bool database_open_ = true;
    ViewFilter filter_;
    LevelFlags flags_;
    // The view mode the database was last sorted in by LoadView (none before the first load).
    std::optional<database::ViewMode> last_sorted_mode_;

    bool show_everything_ = false;

    // The view the membership test is prepared for: its kind, the text compared (the upper-cased
    // name, or the genre of a genre view) and its code; the playlist keys (sorted, each admitting
    // one record) while a "Playlist" view loads.
    int prepared_view_ = -1;
    database::ViewKind view_kind_ = database::ViewKind::vkUser;
    std::string view_upper_;
    bool view_upper_ascii_ = true;
    std::string view_code_;
    std::vector<std::string> playlist_keys_;
    std::vector<bool> playlist_key_used_;
    // GroupKeyFirstByte's last answer: the group's first index and the byte.
    int key_group_ = -1;
    unsigned char key_byte_ = 0;
};

} // namespace jk::library
