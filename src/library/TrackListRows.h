#pragma once

#include "library/LibraryTree.h"
#include "library/TNodeInfo.h"

#include <string>
#include <string_view>
#include <vector>

namespace jk::database {
class Database;
}

namespace jk::library {

// The track list beside the library tree as plain data: one row per record of the group or album
// selected in the tree (DisplayTrackList), the texts of its 12 columns, the column sort with its
// steps and the incremental search. Each row holds the database index of the record it shows.
// Rows are valid until the next Fill, Clear or LoadView (which re-sorts the database): holders
// must clear the list when the tree is rebuilt. The database and tree must outlive the list.
class TrackListRows {
public:
    static constexpr int kColumnCount = 12;

    TrackListRows(const database::Database& db, const LibraryTree& tree);

    // Captions of the columns: "Track", "Artist", "Genre", "Favorite", "Count", "Year", "Time",
    // "Xfade", "Bitrate", "Comments", "Composer", "Conductor"; empty outside 0..11.
    static std::string ColumnCaption(int column);

    // DisplayTrackList: the rows of `info`'s node (a track stands for its album): every record
    // of the node's range that the tree shows (in the view, or every record in edit-view mode),
    // in database order. The caption is the node's name, and for an album " --- " and its
    // group's name. Resets the sort state. An info that maps to nothing clears the list.
    void Fill(const TNodeInfo& info);
    // The track-list pane is hidden: no rows and no caption.
    void Clear();

    int RowCount() const { return static_cast<int>(rows_.size()); }
    // The database index shown by `row`, or -1 outside the list.
    int DatabaseIndex(int row) const;
    // The row showing database index `index`, or -1.
    int RowOf(int index) const;
    const std::string& Caption() const { return caption_; }

    // The text of a cell: 0 title text (library form), 1 TrackArtist (first-name form; empty in
    // the TrackArtist view mode), 2 Genre, 3 "*" for a favourite, 4 PlayCount, 5 Year (blank when
    // 0), 6 playing time, 7 "x" unless DisableXFade, 8 bit-rate text, 9 Comment, 10 Composer and 11
    // Conductor (first-name form). Empty for rows or columns outside the list.
    std::string Text(int row, int column) const;

    // TrackListHdrLblMouseDown on the caption of `column`: sorts the rows by the column's key
    // (ascending in step 1, descending in step 2, database order in step 3 of column 0; a column
    // other than the last sorted one starts at step 1) and advances the step (column 0: 1, 2, 3,
    // 1...; others: 1, 2, 1...). Empty values sort last except in step 2. A list of one row is
    // never sorted. Returns the row of `selected_index` after the sort (or -1 when it is not
    // listed), so the caller can reselect the track.
    int SortByColumn(int column, int selected_index);
    // The last sorted column (-1 when none) and the step its next click applies.
    int SortColumn() const { return sort_column_; }
    int NextSortStep() const { return sort_step_; }
    // How the rows stand after the last sort, for the column caption's arrow: None when unsorted
    // (after Fill) or back in database order (step 3 of column 0).
    enum class SortOrder { None, Ascending, Descending };
    SortOrder ShownOrder() const;
    // The column incremental search compares against: the last sorted column, except that
    // columns 3 to 8 make column 0 the main column.
    int MainColumn() const { return main_column_; }

    // The text incremental search compares for `row`: TrackTitle, TrackArtist, Genre or Comment
    // for main column 0, 1, 2 or 9; a single blank for any other main column.
    std::string SearchText(int row) const;
    // Incremental search: the first row from `start` (any number: taken modulo the row count;
    // wrapping around; searching backwards when
    // `backwards`) whose search text equals `typed` over the length of the shorter of the two,
    // ignoring case; -1 when none. An empty `typed` matches nothing.
    int FindIncremental(std::string_view typed, int start, bool backwards = false) const;

private:
    std::string SortKey(int index, int column, int step) const;

    const database::Database& db_;
    const LibraryTree& tree_;
    std::vector<int> rows_;
    std::string caption_;
    int sort_column_ = -1;
    int sort_step_ = 1;
    int main_column_ = 0;
};

} // namespace jk::library
