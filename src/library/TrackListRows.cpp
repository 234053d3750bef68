/*
 * Holds the rows of the track-list pane: the visible database indexes of the current library-tree
 * node, with a caption, a column sort and an incremental search over them. Fill resolves a
 * TNodeInfo through the LibraryTree to a node range and resets the sort state; Text, SortKey and
 * SearchText then read each row's record from the database. Most cell texts reuse the tree's
 * track-row texts through kTreeColumnOf, which maps each track-list column to a tree column.
 * SortByColumn permutes rows_ in place and keeps the step and search-column state that ShownOrder
 * and SearchText read.
 */
#include "library/TrackListRows.h"

#include "core/Utf8.h"
#include "database/Database.h"
#include "database/RecordDisplay.h"
#include "library/ColumnSort.h"
#include "library/TrackDisplay.h"

#include <algorithm>
#include <cstdlib>

namespace jk::library {

namespace {

using database::Database;

// The library tree's track-row column that shows the same text as a track-list column.
constexpr int kTreeColumnOf[TrackListRows::kColumnCount] = {0, 2, 3, 4, 5, 6, 7, 9, 10, 8, 11, 12};

} // namespace

TrackListRows::TrackListRows(const Database& db, const LibraryTree& tree) : db_(db), tree_(tree) {}

// An unknown column gives an empty caption.
std::string TrackListRows::ColumnCaption(int column) {
    static const char* const kCaptions[kColumnCount] = {
        "Track", "Artist", "Genre",   "Favorite", "Count",    "Year",
        "Time",  "Xfade",  "Bitrate", "Comments", "Composer", "Conductor"};
    return column >= 0 && column < kColumnCount ? kCaptions[column] : "";
}

// A track node is replaced by the album node holding it, so the list shows the track's whole
// album; Clear runs first, so a node that maps to nothing leaves an empty list.
void TrackListRows::Fill(const TNodeInfo& info) {
    Clear();
    NodeId node = info.node;
    if (LibraryTree::Kind(node) == NodeKind::Track) {
        node = tree_.FindNode(LibraryTree::NodeData(node), NodeKind::Album);
    }
    TNodeInfo shown;
    if (!tree_.GetNodeInfo(node, shown) || shown.kind == NodeKind::Nothing) {
        return;
    }
    // The node's range is clamped to the database, and only records the tree counts as visible
    // become rows, in database order.
    const int last = std::min(shown.last_index, db_.Count() - 1);
    for (int i = std::max(shown.first_index, 0); i <= last; ++i) {
        if (tree_.IsVisible(i)) {
            rows_.push_back(i);
        }
    }
    caption_ = shown.name;
    // An album caption gets its group's name appended after " --- ".
    if (shown.kind == NodeKind::Album) {
        TNodeInfo group;
        if (tree_.GetNodeInfo(tree_.Parent(node), group) && group.kind == NodeKind::Group) {
            caption_ += " --- " + group.name;
        }
    }
}

// Resetting the sort state here makes the next SortByColumn start at step 1.
void TrackListRows::Clear() {
    rows_.clear();
    caption_.clear();
    sort_column_ = -1;
    sort_step_ = 1;
    main_column_ = 0;
}

// Rows outside the list give -1.
int TrackListRows::DatabaseIndex(int row) const {
    return row >= 0 && row < RowCount() ? rows_[static_cast<std::size_t>(row)] : -1;
}

// Linear search: the first row holding `index`, or -1 when no row does.
int TrackListRows::RowOf(int index) const {
    const auto it = std::find(rows_.begin(), rows_.end(), index);
    return it == rows_.end() ? -1 : static_cast<int>(it - rows_.begin());
}

std::string TrackListRows::Text(int row, int column) const {
    const int index = DatabaseIndex(row);
    if (index < 0 || column < 0 || column >= kColumnCount) {
        return {};
    }
    switch (column) {
    case 1: // the tree falls back to the album artist in the Tracks mode; the track list never does
        return tree_.Mode() == database::ViewMode::TrackArtist
                   ? std::string()
                   : database::GetTrackArtist(db_, index, false);
    case 10: // the tree adds the album title in the Tracks mode; the track list does not
        return database::GetComposer(db_, index);
    default:
        // Track numbers show when either the "Show Track Numbers" option or the column header is
        // on.
        return TrackRowText(db_, index, kTreeColumnOf[column], tree_.Mode(),
                            tree_.Options().show_track_numbers || tree_.Options().header_shown);
    }
}

// Each key joins a column's own key with tiebreak fields; numbers are zero-padded so text order
// matches numeric order. Unknown columns give an empty key.
std::string TrackListRows::SortKey(int index, int column, int step) const {
    auto field = [&](int f) { return db_.GetDbField(index, f); };
    auto artist = [&] {
        std::string name = field(database::TrackArtist);
        return name.empty() ? field(database::AlbumArtist) : name;
    };
    std::string key;
    switch (column) {
    // Step 3 of the title column keys on the database index itself, e.g. 42 as 00000042, which
    // brings back database order.
    case 0:
        return step == 3 ? ZeroPadded(index, 8)
                         : JoinFields({field(database::TrackTitle), field(database::TrackArtist),
                                       field(database::AlbumTitle)});
    case 1:
        return JoinFields({field(database::TrackArtist), field(database::AlbumTitle),
                           field(database::TrackNumber), field(database::TrackTitle)});
    case 10:
        return JoinFields({database::GetComposer(db_, index), field(database::AlbumTitle),
                           field(database::TrackNumber), field(database::TrackTitle)});
    case 11:
        return JoinFields({field(database::Conductor), field(database::AlbumTitle),
                           field(database::TrackNumber), field(database::TrackTitle)});
    case 2:
        key = field(database::Genre);
        break;
    case 3:
        // A Favorite of "0" sorts like an empty one.
        key = field(database::Favorite) == "0" ? "" : field(database::Favorite);
        break;
    case 4:
        key = ZeroPadded(db_.GetDbFieldInt(index, database::PlayCount), 5);
        break;
    case 5:
        key = field(database::Year);
        break;
    case 6:
        key = ZeroPadded(std::llabs(GetTrimmedTime(db_, index)), 8);
        break;
    case 7: {
        const std::string disable = field(database::DisableXFade);
        key = disable.empty() ? "0" : disable;
        break;
    }
    case 8:
        key = JoinFields(
            {field(database::VBR), ZeroPadded(db_.GetDbFieldInt(index, database::BitRate), 3)});
        break;
    case 9:
        key = field(database::Comment);
        break;
    default:
        return {};
    }
    // Columns without their own tail break ties on title, album and then the track artist, or the
    // album artist when that is empty.
    return JoinFields({key, field(database::TrackTitle), field(database::AlbumTitle), artist()});
}

int TrackListRows::SortByColumn(int column, int selected_index) {
    // An unknown column or fewer than two rows leave both the order and the step untouched.
    if (column < 0 || column >= kColumnCount || rows_.size() < 2) {
        return RowOf(selected_index);
    }
    // A different column starts over at step 1; clicking the same column again continues its
    // cycle.
    if (column != sort_column_) {
        sort_step_ = 1;
    }
    const int step = sort_step_;
    std::vector<std::string> texts;
    texts.reserve(rows_.size());
    for (const int index : rows_) {
        texts.push_back(SortKey(index, column, step));
    }
    // The keys were built in the old order, so the permutation reads from a copy.
    const std::vector<int> before = rows_;
    const std::vector<std::size_t> order = ColumnSortOrder(texts, step);
    for (std::size_t n = 0; n < order.size(); ++n) {
        rows_[n] = before[order[n]];
    }
    sort_column_ = column;
    // Columns 3 to 8 make the title (column 0) the search column for incremental search.
    main_column_ = column >= 3 && column <= 8 ? 0 : column;
    // The step cycles 1, 2, 3, 1 on column 0 and 1, 2, 1 on other columns; sort_step_ now holds
    // the step for the next click.
    sort_step_ = step + 1 > (column == 0 ? 3 : 2) ? 1 : step + 1;
    return RowOf(selected_index);
}

TrackListRows::SortOrder TrackListRows::ShownOrder() const {
    if (sort_column_ < 0) {
        return SortOrder::None;
    }
    // The step last applied is the one before the next.
    switch (sort_step_) {
    // sort_step_ 2 means step 1 was just applied, reported as ascending; 3 means step 2, reported
    // as descending.
    case 2:
        return SortOrder::Ascending;
    case 3:
        return SortOrder::Descending;
    default:
        // 1 means the cycle wrapped: after step 3 on column 0 (database order) no order is
        // reported, after step 2 on another column descending.
        return sort_column_ == 0 ? SortOrder::None : SortOrder::Descending;
    }
}

std::string TrackListRows::SearchText(int row) const {
    const int index = DatabaseIndex(row);
    if (index < 0) {
        return {};
    }
    // Search columns 10, 11 and any other column not listed give a single blank.
    switch (main_column_) {
    case 0:
        return db_.GetDbField(index, database::TrackTitle);
    case 1:
        return db_.GetDbField(index, database::TrackArtist);
    case 2:
        return db_.GetDbField(index, database::Genre);
    case 9:
        return db_.GetDbField(index, database::Comment);
    default:
        return " ";
    }
}

int TrackListRows::FindIncremental(std::string_view typed, int start, bool backwards) const {
    const int count = RowCount();
    if (typed.empty() || count == 0) {
        return -1;
    }
    // Wraps the start into 0..count-1, negatives included: with count 5, start -1 becomes 4.
    start = (start % count + count) % count;
    // Visits each row once, wrapping past either end, and returns the first whose search text
    // matches `typed` by EqualOverShorterIgnoreCase.
    for (int n = 0; n < count; ++n) {
        const int row = backwards ? (start - n + count) % count : (start + n) % count;
        if (core::EqualOverShorterIgnoreCase(SearchText(row), typed)) {
            return row;
        }
    }
    return -1;
}

} // namespace jk::library
