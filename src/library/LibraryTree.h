#pragma once

#include "database/ViewMode.h"
#include "library/TNodeInfo.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace jk::database {
class Database;
}

namespace jk::library {

// The library tree of the current view as plain data, for a Qt item model to wrap.
//
// Shape: the invisible root holds the master node (row 0, the view as a whole, no children) and
// one group node per group of the sorted database list that holds a record of the view, in
// database order. A group's children are the albums of the group that hold a record of the view;
// an album's children are its records in the view (every child counts while the tree shows
// everything, i.e. in edit-view mode). Groups and albums are the contiguous runs the database's
// FILIs describe, so a node's children come from its own range: expanding any node reads only the
// records of that node, never the whole database. Children lists are worked out on first use
// and kept until the next Build/Reset.
//
// Node ids (NodeId) encode the node's kind and data (its database index), so they can live in
// QModelIndex::internalId; they are valid until the next Build or Reset (the model must reset).
// The tree reads the database's marks (RecordMark::InView) and FILIs as LoadView left them; the
// database must outlive the tree and must not be re-sorted or re-marked without a new Build.
//
// Model mapping: rowCount(parent) = ChildCount(parent id, kNoNode for the invisible root);
// index(row) = Child(parent id, row); parent(index) = Parent(id) with Row(parent id) as its row;
// data(column) = NodeText(id, column). All methods accept any id: unknown ids give 0, kNoNode,
// -1 or empty text.
class LibraryTree {
public:
    // Number of columns of the library tree (0..13).
    static constexpr int kColumnCount = 14;
    // Group and album totals of playing time stop at 200 hours and are shown as ">200:00:00".
    static constexpr std::int64_t kTotalTimeCapMs = 200LL * 3600 * 1000;

    // Options for the texts of NodeText.
    struct TextOptions {
        bool show_track_numbers = false; // the library's "Show Track Numbers" option
        bool header_shown = false;       // the column header is shown (raw view name, numbers)
    };

    // What a node's range holds (worked out on demand and kept until the next Build).
    struct RangeCounts {
        int in_view = 0;           // records of the range in the view
        int first_in_view = -1;    // the first of them (-1 when none)
        int size = 0;              // records in the range
        std::int64_t total_ms = 0; // playing time of the in-view records (absolute, ms)
        bool total_capped = false; // the sum reached kTotalTimeCapMs (groups and albums)
        std::string genres;        // distinct genre items of the in-view records, ", "
    };

    explicit LibraryTree(database::Database& db);

    // --- Building (ViewBuilder does this) ------------------------------------------------------

    // Only the master node: no groups. `view_name` is the name shown on the master node.
    void Reset(const std::string& view_name = {});
    // A tree over `group_firsts` (first database indexes of the groups holding a record of the
    // view, ascending) for view mode `mode`. `show_everything`: every record counts as visible.
    void Build(std::vector<int> group_firsts, database::ViewMode mode, bool show_everything,
               const std::string& view_name);
    void SetTextOptions(const TextOptions& options) { options_ = options; }
    const TextOptions& Options() const { return options_; }
    // "HideAlbumNodes": album rows are hidden (1 pixel high), tracks appear under their groups.
    void SetHideAlbumNodes(bool hide) { hide_album_nodes_ = hide; }
    bool HideAlbumNodes() const { return hide_album_nodes_; }

    database::ViewMode Mode() const { return mode_; }
    bool ShowsEverything() const { return show_everything_; }
    const std::string& ViewName() const { return view_name_; }
    // Number of group nodes (the root rows without the master node).
    int GroupCount() const { return static_cast<int>(roots_.size()); }

    // --- Structure -----------------------------------------------------------------------------

    NodeId MasterNode() const;
    // Children of `parent` (kNoNode: the root rows, master node included).
    int ChildCount(NodeId parent) const;
    // Child `row` of `parent`; kNoNode when there is no such row.
    NodeId Child(NodeId parent, int row) const;
    // The parent of a node; kNoNode for root rows and unknown ids.
    NodeId Parent(NodeId node) const;
    // The row of a node under its parent; -1 when the node is not in the tree.
    int Row(NodeId node) const;
    // True when the node is in the tree now.
    bool Contains(NodeId node) const { return Row(node) >= 0; }

    // Kind (Master, Group, Album, Track; Nothing for kNoNode) and NodeLevel (kLevel*) of a node.
    static NodeKind Kind(NodeId node);
    static int NodeLevel(NodeId node);
    // The node's data: the database index it stands for (0 for the master node, -1 for kNoNode).
    static int NodeData(NodeId node);
    // Inclusive range of database indexes a node covers: a group's or album's run, a track's own
    // index, the whole database for the master node; {-1, -1} when unknown.
    int FirstIndex(NodeId node) const;
    int LastIndex(NodeId node) const;
    // A record counts as in the tree's view (RecordMark::InView, or everything in edit-view mode).
    bool IsVisible(int index) const;
    // True when a record of first..last (clamped to the database) carries RecordMark::InView.
    bool AnyInView(int first, int last) const;

    // Rows of hidden levels (drawn 1 pixel high and without text): album rows while
    // "HideAlbumNodes" is on or in the Tracks mode, group rows in the Albums and Tracks modes
    // (never the master node).
    bool IsRowHidden(NodeId node) const;

    // --- Contents ------------------------------------------------------------------------------

    // The text of a cell (columns 0..13, see the library tree's columns): view name and
    // statistics on the master node; group key, track count, total time and genres on groups;
    // album title, artist, count, year, time and genres on albums; title, artist, genre,
    // favourite, play count, year, time, comment, crossfade, bit rate, composer and conductor on
    // tracks. Hidden rows and unknown columns give an empty text. Case rules are the view's.
    std::string NodeText(NodeId node, int column) const;
    // Counts of a node's range; all zero for an unknown node. The master node covers the whole
    // database without a time cap.
    const RangeCounts& Counts(NodeId node) const;
    // The master node's statistics text ("Album Artists = 12   Albums = 30   ..."), worked out
    // once per Build.
    const std::string& MasterStats() const;
    // Forgets the counts, totals and statistics worked out so far (after the membership of
    // records changed without a new Build); children lists are kept.
    void InvalidateCounts();

    // GetNodeInfo for the library tree: fills `info` for `node` (tree kind LibTree; kNoNode gives
    // kind Nothing). Returns false when the node maps to nothing (no node, an id not in the tree,
    // or database index -1 for a kind other than master).
    bool GetNodeInfo(NodeId node, TNodeInfo& info) const;

    // FindNode: the node of `kind` covering database index `index`. Kind Master gives the master
    // node; a negative index gives kNoNode. When the record itself is not shown, the node shown
    // just before where it would be (display order) is returned, or kNoNode past the last
    // sibling.
    NodeId FindNode(int index, NodeKind kind) const;

private:
    static NodeId MakeId(NodeKind kind, int data);
    const std::vector<int>& AlbumsOf(int group_first) const;
    const std::vector<int>& TracksOf(int album_first) const;
    bool RangeHasVisible(int first, int last) const;
    // The node's range (see FirstIndex); false, with -1 for both, when the node is unknown.
    bool NodeRange(NodeId node, int& first, int& last) const;
    int DatabaseCount() const;
    std::string GroupKey(int index) const;
    std::string MakeMasterStats() const;

    database::Database& db_;
    std::vector<int> roots_; // first index of each shown group, ascending
    database::ViewMode mode_ = database::ViewMode::AlbumArtist;
    bool show_everything_ = false;
    bool hide_album_nodes_ = false;
    std::string view_name_;
    TextOptions options_;

    mutable std::unordered_map<int, std::vector<int>> albums_; // group first -> album firsts
    mutable std::unordered_map<int, std::vector<int>> tracks_; // album first -> record indexes
    mutable std::unordered_map<NodeId, RangeCounts> counts_;
    mutable std::string master_stats_; // empty until worked out
};

} // namespace jk::library
