#pragma once

#include "library/LibraryTree.h"

#include <functional>
#include <unordered_map>

namespace jk::database {
class Database;
}

namespace jk::library {

// The image numbers the library panes draw beside their rows (the image list's indexes).
// A track row in the view shows its availability icon; a track row outside the view (edit-view
// mode) shows kIconNone. Group, album and master rows show a range icon: kIconNone when no
// record of the range is in the view, else 1 + 7 x in-view count / range size (integer
// division) + 9 x status, where status is 0 when every in-view record is cached or on line on a
// fixed disk, 3 when every one is cached or on line but some sit uncached on other drive types,
// 1 when some are off line and not cached, 2 when none is cached or on line.
class LibraryIcons {
public:
    static constexpr int kIconNone = 0;
    static constexpr int kIconPlaying = 38;
    // Groups examine at most this many of their records for the status.
    static constexpr int kGroupRecordsExamined = 10001;

    // `track_icon(index)` gives a record's availability icon (Volumes::TrackStatusToIcon);
    // `is_cached(index)` tells whether the disk cache holds the record's file. Both may be empty
    // (then the icon comes from FileOnline and DriveType, and nothing counts as cached). The
    // tree and database must outlive the icons.
    LibraryIcons(const LibraryTree& tree, const database::Database& db,
                 std::function<int(int index)> track_icon = {},
                 std::function<bool(int index)> is_cached = {});

    void SetTrackIconFunction(std::function<int(int index)> track_icon) {
        track_icon_ = std::move(track_icon);
        ranges_.clear();
    }

    // The icon of a row; range icons are worked out once per node until Clear().
    int IconOf(NodeId node) const;
    // The tree was rebuilt or memberships changed.
    void Clear() { ranges_.clear(); }

private:
    int RangeIcon(NodeId node) const;

    const LibraryTree& tree_;
    const database::Database& db_;
    std::function<int(int)> track_icon_;
    std::function<bool(int)> is_cached_;
    mutable std::unordered_map<NodeId, int> ranges_;
};

} // namespace jk::library
