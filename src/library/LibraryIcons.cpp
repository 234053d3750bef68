/*
 * Chooses the image number for a library tree row from the database's view marks, on-line state
 * and drive type, and from the optional track-icon and cache callbacks. Track icons are worked out
 * on every call. Range icons for group, album and master rows come from RangeIcon and are kept in
 * ranges_, which only Clear and SetTrackIconFunction empty.
 */
#include "library/LibraryIcons.h"

#include "database/Database.h"

#include <algorithm>

namespace jk::library {

namespace {

// The drive type of a fixed disk.
constexpr int kFixedDrive = 3;

} // namespace

LibraryIcons::LibraryIcons(const LibraryTree& tree, const database::Database& db,
                           std::function<int(int)> track_icon, std::function<bool(int)> is_cached)
    : tree_(tree), db_(db), track_icon_(std::move(track_icon)), is_cached_(std::move(is_cached)) {}

int LibraryIcons::IconOf(NodeId node) const {
    // Rows that the level flags or the view mode hide get no icon.
    if (!tree_.Contains(node) || tree_.IsRowHidden(node)) {
        return kIconNone;
    }
    if (LibraryTree::Kind(node) == NodeKind::Track) {
        const int index = LibraryTree::NodeData(node);
        if (!db_.HasMark(index, database::RecordMark::InView)) {
            return kIconNone;
        }
        if (track_icon_) {
            return track_icon_(index);
        }
        // Without the volumes: on line on a fixed disk, on line elsewhere, or unavailable.
        if (!db_.DbFieldIsSet(index, database::FileOnline)) {
            return 26;
        }
        return db_.GetDbFieldInt(index, database::DriveType) == kFixedDrive ? 8 : 35;
    }
    // A range icon scans up to the whole range, hence the memo; it is mutable so that IconOf can
    // stay const.
    const auto known = ranges_.find(node);
    if (known != ranges_.end()) {
        return known->second;
    }
    const int icon = RangeIcon(node);
    ranges_.emplace(node, icon);
    return icon;
}

int LibraryIcons::RangeIcon(NodeId node) const {
    const LibraryTree::RangeCounts& counts = tree_.Counts(node);
    if (counts.in_view <= 0 || counts.size <= 0) {
        return kIconNone;
    }
    int first = tree_.FirstIndex(node);
    // The range is clamped to the records the database holds. Groups are also cut to their first
    // kGroupRecordsExamined records, so in-view records past that point do not affect the status.
    int last = std::min(tree_.LastIndex(node), db_.Count() - 1);
    if (LibraryTree::Kind(node) == NodeKind::Group) {
        last = std::min(last, first + kGroupRecordsExamined - 1);
    }
    bool any_unavailable = false;
    bool any_available = false;
    bool all_fixed_or_cached = true;
    for (int i = std::max(first, 0); i <= last; ++i) {
        if (!db_.HasMark(i, database::RecordMark::InView)) {
            continue;
        }
        const bool cached = is_cached_ && is_cached_(i);
        const bool online = db_.DbFieldIsSet(i, database::FileOnline);
        if (cached || online) {
            any_available = true;
        } else {
            any_unavailable = true;
        }
        if (!cached && !(online && db_.GetDbFieldInt(i, database::DriveType) == kFixedDrive)) {
            all_fixed_or_cached = false;
        }
    }
    int status = 0;
    if (!any_available) {
        status = 2;
    } else if (any_unavailable) {
        status = 1;
    } else if (!all_fixed_or_cached) {
        status = 3;
    }
    // Example: 3 of 4 records in view, with some off line and not cached, gives 1 + 21 / 4 + 9 = 1
    // + 5 + 9 = 15. A fully in-view range reaches 1 + 7 = 8 before the status is added.
    return 1 + 7 * counts.in_view / counts.size + 9 * status;
}

} // namespace jk::library
