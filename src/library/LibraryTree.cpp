/*
 * Presents the database's records as a tree built on demand: one master row, then group rows whose
 * first record indexes are given to Build. Album and track rows are worked out when asked for,
 * from each record's FILIs (first and last index of its group and album) and from the InView mark.
 * A node id carries the kind in its low two bits and the record index plus one above them.
 * Children lists, range counts and the master statistics are cached on first use; Build empties
 * all of them, InvalidateCounts only the counts and statistics. Row validates a node, and Parent,
 * NodeRange, Counts, NodeText and GetNodeInfo refuse any node it rejects.
 */
#include "library/LibraryTree.h"

#include "core/Collation.h"
#include "core/TextUtils.h"
#include "core/Utf8.h"
#include "database/Database.h"
#include "database/RecordDisplay.h"
#include "library/TrackDisplay.h"
#include "library/ViewList.h"

#include <algorithm>
#include <cstdlib>

namespace jk::library {

namespace {

using database::Database;

// Low two bits of a node id: the node's kind.
constexpr std::uint64_t kKindMaster = 0;
constexpr std::uint64_t kKindGroup = 1;
constexpr std::uint64_t kKindAlbum = 2;
constexpr std::uint64_t kKindTrack = 3;

// Shared empty results, returned by reference for nodes that have no children or no counts.
const std::vector<int> kNoChildren;
const LibraryTree::RangeCounts kNoCounts;

// Position of `value` in the ascending `list`, or -1.
int Find(const std::vector<int>& list, int value) {
    // Requires `list` to be ascending; roots_ is sorted in Build, and the children lists are built
    // in increasing index order.
    const auto it = std::lower_bound(list.begin(), list.end(), value);
    return it != list.end() && *it == value ? static_cast<int>(it - list.begin()) : -1;
}

// The last entry not after `value`, or -1 when every entry is after it; `next` tells whether an
// entry follows that one.
int LastNotAfter(const std::vector<int>& list, int value, bool& next) {
    // Example: list {0, 5, 9} with value 7 gives 5 and next true; value 10 gives 9 and next false;
    // value -1 gives -1.
    const auto it = std::upper_bound(list.begin(), list.end(), value);
    next = it != list.end();
    return it == list.begin() ? -1 : *(it - 1);
}

std::string TrackCountText(const LibraryTree::RangeCounts& counts) {
    // Example: 3 of 4 records in view gives "   3 / 4"; all 4 in view gives "   4".
    std::string text = "   " + std::to_string(counts.in_view);
    if (counts.in_view != counts.size) {
        text += " / " + std::to_string(counts.size);
    }
    return text;
}

std::string TotalTimeText(const LibraryTree::RangeCounts& counts) {
    // total_ms is in milliseconds and TimeText takes seconds; a capped total is shown with a
    // leading ">".
    const std::string text = TimeText(counts.total_ms / 1000);
    return counts.total_capped ? ">" + text : text;
}

std::string YearText(const Database& db, int index) {
    std::string year = db.GetDbField(index, database::Year);
    // A stored year of "0" stands for none and shows blank.
    return year == "0" ? std::string() : year;
}

} // namespace

LibraryTree::LibraryTree(Database& db) : db_(db) {}

// --- Building ------------------------------------------------------------------------------------

void LibraryTree::Reset(const std::string& view_name) {
    // With no groups, only the master row remains.
    Build({}, db_.ViewMode(), false, view_name);
}

void LibraryTree::Build(std::vector<int> group_firsts, database::ViewMode mode,
                        bool show_everything, const std::string& view_name) {
    roots_ = std::move(group_firsts);
    // Only groups whose FILIs are known can be expanded.
    const int known = std::min(db_.Count(), db_.FilisCount());
    // Negative group indexes are dropped as well.
    roots_.erase(std::remove_if(roots_.begin(), roots_.end(),
                                [known](int first) { return first < 0 || first >= known; }),
                 roots_.end());
    // Sorted and made unique because Find and LastNotAfter binary-search roots_, and Row takes a
    // group's row from its position here.
    std::sort(roots_.begin(), roots_.end());
    roots_.erase(std::unique(roots_.begin(), roots_.end()), roots_.end());
    mode_ = mode;
    show_everything_ = show_everything;
    view_name_ = view_name;
    // The children lists are derived from roots_ and the FILIs, so every build discards them.
    albums_.clear();
    tracks_.clear();
    InvalidateCounts();
}

void LibraryTree::InvalidateCounts() {
    counts_.clear();
    master_stats_.clear();
}

// --- Node ids ------------------------------------------------------------------------------------

NodeId LibraryTree::MakeId(NodeKind kind, int data) {
    std::uint64_t code = kKindMaster;
    switch (kind) {
    case NodeKind::Group:
        code = kKindGroup;
        break;
    case NodeKind::Album:
        code = kKindAlbum;
        break;
    case NodeKind::Track:
        code = kKindTrack;
        break;
    default:
        break;
    }
    // Example: an album at record 5 gets ((5 + 1) << 2) | 2 = 26, and the master made with data 0
    // gets 4. The +1 is done in 32 bits, so data -1 wraps to 0.
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(data) + 1u) << 2) | code;
}

NodeKind LibraryTree::Kind(NodeId node) {
    if (node == kNoNode) {
        return NodeKind::Nothing;
    }
    switch (node & 3u) {
    case kKindGroup:
        return NodeKind::Group;
    case kKindAlbum:
        return NodeKind::Album;
    case kKindTrack:
        return NodeKind::Track;
    default:
        return NodeKind::Master;
    }
}

int LibraryTree::NodeLevel(NodeId node) {
    switch (Kind(node)) {
    case NodeKind::Group:
        return kLevelGroup;
    case NodeKind::Album:
        return kLevelAlbum;
    case NodeKind::Track:
        return kLevelTrack;
    case NodeKind::Master:
        return kLevelMaster;
    default:
        return 0;
    }
}

int LibraryTree::NodeData(NodeId node) {
    if (node == kNoNode) {
        return -1;
    }
    // Reverses MakeId through 32-bit unsigned arithmetic: id 26 gives (26 >> 2) - 1 = 5, and an id
    // with zero above the kind bits gives -1.
    return static_cast<int>(static_cast<std::uint32_t>((node >> 2) - 1u));
}

NodeId LibraryTree::MasterNode() const {
    return MakeId(NodeKind::Master, 0);
}

// --- Structure -----------------------------------------------------------------------------------

int LibraryTree::DatabaseCount() const {
    // Only records that have both an entry and FILIs take part in the tree.
    return std::min(db_.Count(), db_.FilisCount());
}

bool LibraryTree::IsVisible(int index) const {
    if (index < 0 || index >= db_.Count()) {
        return false;
    }
    // With show_everything_ set, every record counts, whether or not it carries the InView mark.
    return show_everything_ || db_.HasMark(index, database::RecordMark::InView);
}

bool LibraryTree::RangeHasVisible(int first, int last) const {
    return show_everything_ ? first <= last : AnyInView(first, last);
}

bool LibraryTree::AnyInView(int first, int last) const {
    first = std::max(first, 0);
    last = std::min(last, db_.Count() - 1);
    for (int i = first; i <= last; ++i) {
        if (db_.HasMark(i, database::RecordMark::InView)) {
            return true;
        }
    }
    return false;
}

const std::vector<int>& LibraryTree::AlbumsOf(int group_first) const {
    if (Find(roots_, group_first) < 0) {
        return kNoChildren;
    }
    auto found = albums_.find(group_first);
    if (found != albums_.end()) {
        return found->second;
    }
    std::vector<int> albums;
    const int count = DatabaseCount();
    const int group_last = std::min(db_.GetFilis(group_first).last_of_group, count - 1);
    // Steps from album to album by each album's last_of_album, clamped to the group; only albums
    // with a visible record get a row. Example: group 0..9 with albums ending at 3 and 9 gives
    // candidates 0 and 4.
    for (int album = group_first; album <= group_last;) {
        const int album_last = std::min(db_.GetFilis(album).last_of_album, group_last);
        if (album_last < album) {
            break; // FILIs out of step with the list: nothing sensible beyond here
        }
        if (RangeHasVisible(album, album_last)) {
            albums.push_back(album);
        }
        album = album_last + 1;
    }
    // Cached per group; only Build empties albums_.
    return albums_.emplace(group_first, std::move(albums)).first->second;
}

const std::vector<int>& LibraryTree::TracksOf(int album_first) const {
    auto found = tracks_.find(album_first);
    if (found != tracks_.end()) {
        return found->second;
    }
    const database::Filis f = db_.GetFilis(album_first);
    // A track list exists only for an album's first record, and only when that album has a row
    // under a listed group; anything else gets no children.
    if (album_first < 0 || album_first >= DatabaseCount() || f.first_of_album != album_first ||
        Find(AlbumsOf(f.first_of_group), album_first) < 0) {
        return kNoChildren;
    }
    std::vector<int> tracks;
    const int last = std::min(f.last_of_album, DatabaseCount() - 1);
    for (int i = album_first; i <= last; ++i) {
        if (IsVisible(i)) {
            tracks.push_back(i);
        }
    }
    return tracks_.emplace(album_first, std::move(tracks)).first->second;
}

int LibraryTree::ChildCount(NodeId parent) const {
    switch (Kind(parent)) {
    case NodeKind::Nothing:
        // The invisible root holds the master row and one row per group.
        return 1 + GroupCount();
    case NodeKind::Group:
        return static_cast<int>(AlbumsOf(NodeData(parent)).size());
    case NodeKind::Album:
        return static_cast<int>(TracksOf(NodeData(parent)).size());
    default:
        return 0;
    }
}

NodeId LibraryTree::Child(NodeId parent, int row) const {
    if (row < 0) {
        return kNoNode;
    }
    const auto n = static_cast<std::size_t>(row);
    switch (Kind(parent)) {
    case NodeKind::Nothing:
        // Row 0 under the root is the master row, so group rows are shifted down by one.
        if (row == 0) {
            return MasterNode();
        }
        return n - 1 < roots_.size() ? MakeId(NodeKind::Group, roots_[n - 1]) : kNoNode;
    case NodeKind::Group: {
        const std::vector<int>& albums = AlbumsOf(NodeData(parent));
        return n < albums.size() ? MakeId(NodeKind::Album, albums[n]) : kNoNode;
    }
    case NodeKind::Album: {
        const std::vector<int>& tracks = TracksOf(NodeData(parent));
        return n < tracks.size() ? MakeId(NodeKind::Track, tracks[n]) : kNoNode;
    }
    default:
        return kNoNode;
    }
}

NodeId LibraryTree::Parent(NodeId node) const {
    const int data = NodeData(node);
    switch (Kind(node)) {
    case NodeKind::Album:
        // Album and track rows take their parent from their FILIs, while master and group rows are
        // top level; Row first checks that the node is actually shown.
        return Row(node) < 0 ? kNoNode : MakeId(NodeKind::Group, db_.GetFilis(data).first_of_group);
    case NodeKind::Track:
        return Row(node) < 0 ? kNoNode : MakeId(NodeKind::Album, db_.GetFilis(data).first_of_album);
    default:
        return kNoNode;
    }
}

int LibraryTree::Row(NodeId node) const {
    const int data = NodeData(node);
    switch (Kind(node)) {
    case NodeKind::Master:
        // Only the id MasterNode makes, with data 0, is the master.
        return data == 0 ? 0 : -1;
    case NodeKind::Group: {
        const int at = Find(roots_, data);
        // Plus one, because the master row sits at 0.
        return at < 0 ? -1 : at + 1;
    }
    case NodeKind::Album:
        if (data < 0 || data >= DatabaseCount()) {
            return -1;
        }
        // An album's row is its position among its group's albums; it is -1 when the album is
        // filtered out or the record is not the first of its album.
        return Find(AlbumsOf(db_.GetFilis(data).first_of_group), data);
    case NodeKind::Track:
        if (data < 0 || data >= DatabaseCount()) {
            return -1;
        }
        return Find(TracksOf(db_.GetFilis(data).first_of_album), data);
    default:
        return -1;
    }
}

bool LibraryTree::NodeRange(NodeId node, int& first, int& last) const {
    first = -1;
    last = -1;
    if (Row(node) < 0) {
        return false;
    }
    const int data = NodeData(node);
    const int end = DatabaseCount() - 1;
    const database::Filis filis = db_.GetFilis(data);
    switch (Kind(node)) {
    case NodeKind::Master:
        // An empty database leaves the master without a range, and NodeRange then returns false.
        if (end >= 0) {
            first = 0;
            last = end;
        }
        break;
    case NodeKind::Group:
        // Group and album ranges come from the node record's FILIs, clamped to the last record
        // that has FILIs; a track covers only its own record.
        first = filis.first_of_group;
        last = std::min(filis.last_of_group, end);
        break;
    case NodeKind::Album:
        first = filis.first_of_album;
        last = std::min(filis.last_of_album, end);
        break;
    default:
        first = data;
        last = data;
        break;
    }
    return first >= 0;
}

int LibraryTree::FirstIndex(NodeId node) const {
    int first = -1;
    int last = -1;
    NodeRange(node, first, last);
    return first;
}

int LibraryTree::LastIndex(NodeId node) const {
    int first = -1;
    int last = -1;
    NodeRange(node, first, last);
    return last;
}

bool LibraryTree::IsRowHidden(NodeId node) const {
    switch (Kind(node)) {
    case NodeKind::Album:
        // Hidden rows keep their place in the structure; NodeText returns no text for them.
        return hide_album_nodes_ || mode_ == database::ViewMode::Tracks;
    case NodeKind::Group:
        return mode_ == database::ViewMode::Albums || mode_ == database::ViewMode::Tracks;
    default:
        return false;
    }
}

// --- Contents ------------------------------------------------------------------------------------

std::string LibraryTree::GroupKey(int index) const {
    return database::GetGroupValue(db_, index, mode_);
}

const LibraryTree::RangeCounts& LibraryTree::Counts(NodeId node) const {
    const NodeKind kind = Kind(node);
    // Counts are kept per node until InvalidateCounts or Build. Invalid nodes all share the empty
    // kNoCounts.
    if (kind == NodeKind::Nothing || Row(node) < 0) {
        return kNoCounts;
    }
    auto found = counts_.find(node);
    if (found != counts_.end()) {
        return found->second;
    }
    RangeCounts counts;
    const int first = FirstIndex(node);
    const int last = LastIndex(node);
    // Only group and album totals are capped at kTotalTimeCapMs, and only they gather genres; the
    // master's total keeps adding.
    const bool capped = kind == NodeKind::Group || kind == NodeKind::Album;
    const bool genres = capped;
    std::vector<std::string> items;
    // `size` counts every record of the range; in_view and the totals count only records marked
    // InView. first_in_view is the lowest such index.
    for (int i = first; i >= 0 && i <= last; ++i) {
        ++counts.size;
        if (!db_.HasMark(i, database::RecordMark::InView)) {
            continue;
        }
        if (counts.in_view++ == 0) {
            counts.first_in_view = i;
        }
        if (!counts.total_capped) {
            // Once the total is capped, later records are not added, so total_ms stays at the cap
            // and TotalTimeText shows ">".
            counts.total_ms += std::llabs(GetTrimmedTime(db_, i));
            if (capped && counts.total_ms >= kTotalTimeCapMs) {
                counts.total_ms = kTotalTimeCapMs;
                counts.total_capped = true;
            }
        }
        if (genres) {
            const std::string_view genre = db_.GetDbFieldRaw(i, database::Genre);
            std::size_t start = 0;
            // Splits only at "," and trims each item; exact duplicates are dropped here. The <=
            // also visits the empty piece after a trailing comma, which the empty check then
            // skips.
            while (start <= genre.size()) {
                std::size_t comma = genre.find(',', start);
                if (comma == std::string_view::npos) {
                    comma = genre.size();
                }
                std::string item = core::Trim(genre.substr(start, comma - start));
                if (!item.empty() && std::find(items.begin(), items.end(), item) == items.end()) {
                    items.push_back(std::move(item));
                }
                start = comma + 1;
            }
        }
    }
    if (genres) {
        // Sorted for display, then neighbours that are equal ignoring case are merged, keeping the
        // first of each run. stable_sort keeps items that compare equal in the order they were
        // met.
        std::stable_sort(items.begin(), items.end(),
                         [](const std::string& a, const std::string& b) {
                             return core::CompareForDisplay(a, b) < 0;
                         });
        items.erase(std::unique(items.begin(), items.end(),
                                [](const std::string& a, const std::string& b) {
                                    return core::EqualsIgnoreCase(a, b);
                                }),
                    items.end());
        counts.genres = core::JoinList(items);
    }
    return counts_.emplace(node, std::move(counts)).first->second;
}

const std::string& LibraryTree::MasterStats() const {
    // Computed once and kept in master_stats_ until InvalidateCounts or Build empties it. The text
    // always includes its tail, so an empty string means it has not been computed yet.
    if (master_stats_.empty()) {
        master_stats_ = MakeMasterStats();
    }
    return master_stats_;
}

std::string LibraryTree::MakeMasterStats() const {
    const RangeCounts& counts = Counts(MasterNode());
    int albums = 0;
    int previous_album = -1;
    const int count = DatabaseCount();
    // Counts albums as changes of first_of_album across the in-view records, taken in index order.
    // Because albums are contiguous ranges, each album with an in-view record counts once.
    // Example: in-view records 0 and 1 of album 0 and record 5 of album 4 give 2.
    for (int i = 0; i < count; ++i) {
        if (!db_.HasMark(i, database::RecordMark::InView)) {
            continue;
        }
        const int album = db_.GetFilis(i).first_of_album;
        if (album != previous_album) {
            ++albums;
            previous_album = album;
        }
    }
    const std::string groups = std::to_string(GroupCount());
    const std::string tail = "Tracks = " + std::to_string(counts.in_view) +
                             "   Time = " + TimeText(counts.total_ms / 1000);
    // The group label follows the view mode; the album and track modes have no group rows and
    // leave the group count out.
    switch (mode_) {
    case database::ViewMode::AlbumArtist:
        return "Album Artists = " + groups + "   Albums = " + std::to_string(albums) + "   " + tail;
    case database::ViewMode::Albums:
        return "Albums = " + std::to_string(albums) + "   " + tail;
    case database::ViewMode::Tracks:
        return tail;
    case database::ViewMode::TrackArtist:
        return "Track Artists = " + groups + "   " + tail;
    case database::ViewMode::Composer:
        return "Composers = " + groups + "   " + tail;
    case database::ViewMode::Conductor:
        return "Conductors = " + groups + "   " + tail;
    case database::ViewMode::YearRecorded:
        return "Years = " + groups + "   " + tail;
    case database::ViewMode::Genre:
        return "Genre = " + groups + "   " + tail;
    case database::ViewMode::MonthCataloged:
        return "Months = " + groups + "   " + tail;
    }
    // Reached only for a mode value outside the listed ones.
    return tail;
}

std::string LibraryTree::NodeText(NodeId node, int column) const {
    // Hidden rows, rows not in the tree and columns outside kColumnCount have no text.
    if (column < 0 || column >= kColumnCount || IsRowHidden(node) || Row(node) < 0) {
        return {};
    }
    const int data = NodeData(node);
    switch (Kind(node)) {
    case NodeKind::Master:
        if (column == 0) {
            // With the header shown, the view name appears as stored; otherwise it is cleaned.
            return options_.header_shown ? view_name_ : ViewList::CleanViewName(view_name_, false);
        }
        return column == 1 ? MasterStats() : std::string();
    case NodeKind::Group:
        switch (column) {
        case 0: {
            // The group key is read from the group's first in-view record, falling back to its
            // first record, so the shown name comes from a record the view holds.
            const int shown = Counts(node).first_in_view;
            return GroupKey(shown >= 0 ? shown : data);
        }
        case 3:
            return TrackCountText(Counts(node));
        case 7:
            return TotalTimeText(Counts(node));
        case 11:
            return Counts(node).genres;
        default:
            return {};
        }
    case NodeKind::Album:
        switch (column) {
        case 0:
            return db_.GetDbField(data, database::AlbumTitle);
        case 2:
            return ShownAlbumArtist(db_, data);
        case 3:
            return TrackCountText(Counts(node));
        case 6:
            return YearText(db_, data);
        case 7:
            return TotalTimeText(Counts(node));
        case 11:
            return Counts(node).genres;
        default:
            return {};
        }
    case NodeKind::Track:
        return TrackRowText(db_, data, column, mode_,
                            options_.show_track_numbers || options_.header_shown);
    default:
        return {};
    }
}

bool LibraryTree::GetNodeInfo(NodeId node, TNodeInfo& info) const {
    // Starts from defaults, so a rejected node leaves no stale fields behind.
    info = TNodeInfo{};
    info.tree_kind = TreeKind::LibTree;
    info.tree = this;
    info.database_index = -1;
    info.all_in_view = 1;
    if (node == kNoNode || Row(node) < 0) {
        info.kind = NodeKind::Nothing;
        info.level = 0;
        return false;
    }
    info.node = node;
    info.level = NodeLevel(node);
    const int data = NodeData(node);
    info.node_data = data;
    info.database_index = data;
    info.first_index = FirstIndex(node);
    info.last_index = LastIndex(node);
    info.kind = Kind(node);
    switch (info.kind) {
    case NodeKind::Master:
        info.node_data = 0;
        // The master reports database index 0 only when there are groups, so with no groups
        // GetNodeInfo returns false for it.
        info.database_index = roots_.empty() ? -1 : 0;
        if (DatabaseCount() == 0) {
            info.first_index = -1;
            info.last_index = -1;
        }
        info.name = ViewList::CleanViewName(view_name_, false);
        return true;
    case NodeKind::Group: {
        const RangeCounts& counts = Counts(node);
        info.all_in_view = counts.in_view == counts.size ? 1 : 0;
        // Only the track artist, composer and conductor modes look for records lacking their group
        // field; other modes leave lacking_field at 0 and skip the loop.
        const int lacking_field = mode_ == database::ViewMode::TrackArtist ? database::TrackArtist
                                  : mode_ == database::ViewMode::Composer  ? database::Composer
                                  : mode_ == database::ViewMode::Conductor ? database::Conductor
                                                                           : 0;
        // Scans from the first in-view record to the end of the group and stops at the first
        // in-view record whose field is blank after trimming.
        for (int i = counts.first_in_view; lacking_field != 0 && i >= 0 && i <= info.last_index;
             ++i) {
            if (db_.HasMark(i, database::RecordMark::InView) &&
                core::Trim(db_.GetDbFieldRaw(i, lacking_field)).empty()) {
                info.lacks_own_name = 1;
                break;
            }
        }
        info.name = GroupKey(counts.first_in_view >= 0 ? counts.first_in_view : data);
        break;
    }
    case NodeKind::Album: {
        const RangeCounts& counts = Counts(node);
        info.all_in_view = counts.in_view == counts.size ? 1 : 0;
        info.name = db_.GetDbField(data, database::AlbumTitle);
        break;
    }
    case NodeKind::Track:
        info.name = db_.GetDbField(data, database::TrackTitle);
        info.is_sub_track = db_.IsSubTrack(data) ? 1 : 0;
        break;
    default:
        break;
    }
    // Valid group, album and track nodes always have a non-negative index here, so they return
    // true.
    return info.database_index >= 0;
}

NodeId LibraryTree::FindNode(int index, NodeKind kind) const {
    if (kind == NodeKind::Master) {
        return MasterNode();
    }
    if (index < 0 ||
        (kind != NodeKind::Group && kind != NodeKind::Album && kind != NodeKind::Track)) {
        return kNoNode;
    }
    // The walk of the tree in display order, done with binary searches: at each level the node
    // whose range holds the index is entered; an index before a node's range gives the node
    // visited just before; the end of a sibling list ends the walk.
    bool next = false;
    // Example: roots {0, 10}, group 0 ending at record 5, index 7. Group 0 is the last root not
    // after 7, but 7 lies past its end and root 10 follows, so group 0's node is returned.
    const int group = LastNotAfter(roots_, index, next);
    if (group < 0) {
        // An index before the first group maps to the master row.
        return MasterNode();
    }
    if (index > db_.GetFilis(group).last_of_group) {
        return next ? MakeId(NodeKind::Group, group) : kNoNode;
    }
    if (kind == NodeKind::Group) {
        return MakeId(NodeKind::Group, group);
    }
    const int album = LastNotAfter(AlbumsOf(group), index, next);
    if (album < 0) {
        return MakeId(NodeKind::Group, group);
    }
    if (index > db_.GetFilis(album).last_of_album) {
        return next ? MakeId(NodeKind::Album, album) : kNoNode;
    }
    if (kind == NodeKind::Album) {
        return MakeId(NodeKind::Album, album);
    }
    const int track = LastNotAfter(TracksOf(album), index, next);
    if (track < 0) {
        return MakeId(NodeKind::Album, album);
    }
    // A track before the index counts only when another track follows it; otherwise the walk has
    // ended.
    if (track == index || next) {
        return MakeId(NodeKind::Track, track);
    }
    return kNoNode;
}

} // namespace jk::library
