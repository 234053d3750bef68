#pragma once

#include <cstdint>
#include <string>

namespace jk::database {
class Database;
}

namespace jk::library {

// A node of the library tree: a plain number that encodes the node's kind and its data (the
// database index it stands for), so a Qt item model can keep it in QModelIndex::internalId.
// kNoNode (0) is never a node. Node ids stay meaningful only until the next LoadView (or any
// RebuildDatabaseIndexes): every holder must drop them when the tree is rebuilt.
using NodeId = std::uint64_t;
inline constexpr NodeId kNoNode = 0;

// Which pane a TNodeInfo describes.
enum class TreeKind : std::uint8_t {
    LibTree = 8,
    TrackList = 9,
    Playlist = 10,
    SavedPlaylists = 11,
};

// What a node stands for.
enum class NodeKind : std::uint8_t {
    Master = 0,        // the view as a whole (first row of the library tree)
    Group = 1,         // a run of records sharing the group key of the view mode
    Album = 2,         // a run of records of one album inside a group
    Track = 3,         // one record
    SavedPlaylist = 5, // an entry of the saved-playlist pane
    Nothing = 6,       // no node selected
};

// NodeLevel values of the library tree as the rest of the program sees them.
inline constexpr int kLevelGroup = 0;
inline constexpr int kLevelAlbum = 1;
inline constexpr int kLevelTrack = 2;
inline constexpr int kLevelMaster = 3;

// Where the mouse hit a node (filled by the panes' mouse handlers; plain code leaves it clear).
struct NodeHitInfo {
    bool on_row = false;        // somewhere on the row
    bool on_icon = false;       // on the row's normal icon
    bool on_state_icon = false; // on its state icon
};

// The program's one record describing the current item of any of the four panes, on which every
// library, playlist and saved-list command acts. Database indexes are valid until the next index
// rebuild; `node` until the next LoadView.
struct TNodeInfo {
    TreeKind tree_kind = TreeKind::LibTree;
    // The pane that filled this record, for identity only (never dereferenced by plain code).
    const void* tree = nullptr;
    NodeId node = kNoNode;
    int level = 0; // kLevel* for the library tree, else the node's own level
    NodeHitInfo hit_info;
    int column = -1; // column under the mouse, -1 when unknown
    NodeKind kind = NodeKind::Nothing;
    std::uint8_t is_sub_track = 0; // 1: the record's DatabaseKey contains "~st"
    std::uint8_t all_in_view = 1;  // 1 when every record of the range is in the view
    std::uint8_t lacks_own_name =
        0; // track artist, composer, conductor modes: an in-view record of the group has an
           // empty TrackArtist, Composer or Conductor respectively
    std::int64_t node_data = 0; // the node's data (a database index; 0 for the master node)
    int database_index = -1;    // the node's data value, or -1
    int first_index = -1;       // range of database indexes the node covers (inclusive)
    int last_index = -1;
    std::string name; // display name of the node
};

// The TNodeInfo of a row of a flat pane (track list, playlist) that shows the record at database
// index `index`: kind Track, the given tree kind and level, database index and range = `index`,
// name = TrackTitle, Is sub-track. Returns false (database index -1, kind Nothing) when `index`
// is outside the database.
bool GetTrackRowNodeInfo(const database::Database& db, TreeKind tree_kind, int index, int level,
                         TNodeInfo& info);

} // namespace jk::library
