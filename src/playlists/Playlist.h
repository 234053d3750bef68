#pragma once

#include "playlists/PlaylistEntry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace jk::database {
class Database;
}
namespace jk::library {
class ColumnSortRows;
}

namespace jk::playlists {

// What the playlist tells the rest of the program. Every member may be left empty.
struct PlaylistHooks {
    // A short message for the temporary message panel (small kind, logged) shown for `seconds`.
    std::function<void(const std::string& text, int seconds)> show_message;
    // Rows were added, removed or reordered: the "Playlist" view is to be reloaded when shown.
    std::function<void()> structure_changed;
    // A track was queued to play (added, or its played mark cleared by its icon): the disk
    // cache may restart its countdown for it.
    std::function<void(int index)> track_queued;
    // The playlist was cleared: the play history's position moves to its end.
    std::function<void()> cleared;
};

// GetPlayListInfo: a number of rows and their playing time in whole seconds.
struct PlaylistInfo {
    int count = 0;
    std::int64_t seconds = 0;
    bool operator==(const PlaylistInfo&) const = default;
};

// The current playlist as plain data: its entries in display order (row n is entry n), the
// playing and requested-next entries, the column sort and every operation on the rows that is
// not drawing. Rows are given as row numbers; selection and scrolling belong to the window, so
// operations that change them return the rows the window is to select or scroll to. Entries
// resolve their keys in the database each time they are used. Used from the user-interface
// thread only; the database must outlive the playlist.
class Playlist {
public:
    static constexpr int kColumnCount = 14;
    // The sort key of an entry whose key the database does not hold.
    static constexpr const char* kOrphanSortKey = "zzzz";

    explicit Playlist(const database::Database& db);

    void SetHooks(PlaylistHooks hooks) { hooks_ = std::move(hooks); }

    // --- Rows -------------------------------------------------------------------------------

    int RowCount() const { return static_cast<int>(rows_.size()); }
    bool Empty() const { return rows_.empty(); }
    // The entry of `row`; an empty entry outside the list.
    const PlaylistEntry& Entry(int row) const;
    std::vector<PlaylistEntry> Entries() const;
    // The database index of the row's key, or -1 (an orphan, or a row outside the list).
    int DatabaseIndex(int row) const;
    bool IsOrphan(int row) const { return DatabaseIndex(row) < 0; }
    // GetNodeFromIndex: `row` when it is a row of the list, else -1.
    int GetNodeFromIndex(int row) const { return row >= 0 && row < RowCount() ? row : -1; }
    // LocateItemInPlayList: the first row with `key` (compared as the key index does), or -1.
    int LocateItemInPlayList(std::string_view key) const;
    void SetState(int row, EntryState state);

    // Column captions: "Seq No", "Track", "Artist", ... "Conductor"; empty outside 0..13.
    static std::string ColumnCaption(int column);
    // The text of a cell (PlayListGetText): 0 sequence number + 1, 1 title text (with track
    // numbers when `numbers`), 2 artist, 3 AlbumTitle, 4 Genre, 5 "*" for a favourite, 6
    // PlayCount, 7 Year (blank when 0), 8 playing time, 9 "x" unless DisableXFade, 10 bit rate,
    // 11 Comment, 12 Composer, 13 Conductor. An orphan shows only its sequence number.
    std::string Text(int row, int column, bool numbers) const;

    // --- Playing and requested entries ------------------------------------------------------

    // GetCurrentPlaylistNode: the playing entry when its state is "2", else the first row whose
    // state is "2", else -1.
    int PlayingRow() const;
    // The row of the entry last made the playing one, whatever its state now; -1 when none.
    int PlayingNodeRow() const { return RowOfId(playing_id_); }
    // Makes `row` the playing entry (state "2"); -1 forgets the playing entry.
    void SetPlayingRow(int row);
    // ClearPLPlayingIcon: the playing entry, if any, becomes played.
    void ClearPLPlayingIcon();
    // The entry the user asked to play next, or -1.
    int RequestedRow() const;
    void SetRequestedRow(int row);

    // --- Adding -----------------------------------------------------------------------------

    // AddItemToPlayList: appends the record as a waiting entry; false for an index outside the
    // database.
    bool AddItemToPlayList(int index);
    // Appends an entry as read from a file (its state and sequence number as given).
    void AppendEntry(PlaylistEntry entry);
    // AddItemsToPlayList: appends every record of first..last marked in view, skipping, when the
    // range holds more than one record, a sub-track whose parent's key is already listed.
    // Shows "Adding "name" to playlist." and, when nothing came, "Nothing added to playlist.".
    // Forgets the sorted column. Returns the rows added.
    std::vector<int> AddItemsToPlayList(const std::string& name, int first, int last);
    // The same, then the new rows are moved before `target` (-1: they stay at the end), as a
    // drop of library items does. Returns the rows the new entries then stand in.
    std::vector<int> AddItemsBefore(const std::string& name, int first, int last, int target);
    // "Add to Playlist (Play Next)": the new rows go before the row after the playing entry,
    // when the playlist was not empty and the playing entry has a following row.
    std::vector<int> AddItemsPlayNext(const std::string& name, int first, int last);

    // --- Removing ---------------------------------------------------------------------------

    // RemoveItemFromPlaylist: for every record of first..last marked in view, removes the last
    // entry with its key. Shows "Removing "name" from playlist." and "N Item(s) removed from
    // playlist.". Returns the row to scroll to (the row before the first removed position, or
    // row 0) or -1 when nothing was removed.
    int RemoveItemsFromPlaylist(const std::string& name, int first, int last);
    // The same for a list of keys (a saved playlist's entries), each removing one entry.
    int RemoveKeysFromPlaylist(const std::string& name, const std::vector<std::string>& keys);
    // DeleteTrackBtnClick: deletes `rows` (any order; rows outside the list are ignored) and
    // renumbers. Returns the row to select and scroll to: the row after the last deleted one,
    // else the last row; -1 when the list is empty or nothing was deleted.
    int DeleteRows(std::vector<int> rows);
    // ClearPlayList: no rows, no playing or requested entry.
    void ClearPlayList();
    // NoDupsBtnClick: keeps the first of the entries sharing a key or artist and title. Returns
    // the number of entries removed.
    int RemoveDuplicates();
    // RemovePlayListOrphans: deletes every row whose key the database does not hold or whose
    // track `playable` refuses. Returns the number removed.
    int RemovePlayListOrphans(const std::function<bool(int index)>& playable);

    // --- Played marks -----------------------------------------------------------------------

    // ClearPlayedBtnClick: every entry that is not playing is waiting again.
    void ClearPlayed();
    // ResetPlayList: every entry waits again, but only when none waits already. True when done.
    bool ResetPlayList();
    // True when there are rows and every one is played ("1").
    bool AllPlayed() const;
    // A click on the row's state icon: "1" or "2" becomes "0", "0" becomes "1".
    void ToggleStateIcon(int row);
    // Space on the row: "1" becomes "0", "0" becomes "1", "2" stays.
    void ToggleWithSpace(int row);

    // --- Order ------------------------------------------------------------------------------

    // RenumberPlaylist: the sequence numbers become 0..n-1 in the order of their old values
    // (equal numbers in row order).
    void RenumberPlaylist();
    // MovePlaylistNodes: each of `selected` (any order), top to bottom, goes just before
    // `target`; with target -1 after the last row. Renumbers. Returns the rows the moved entries
    // stand in afterwards, top to bottom.
    std::vector<int> MovePlaylistNodes(std::vector<int> selected, int target);
    // PromoteBtnClick / DemoteBtnClick: the selected rows move before the row before the first
    // of them, or after the row after the last of them; unchanged at the top or bottom.
    std::vector<int> Promote(std::vector<int> selected);
    std::vector<int> Demote(std::vector<int> selected);
    // "Move to Top", "Move to Bottom", "Move Below Playing Track" (unchanged without a playing
    // entry).
    std::vector<int> MoveToTop(std::vector<int> selected);
    std::vector<int> MoveToBottom(std::vector<int> selected);
    std::vector<int> MoveBelowPlaying(std::vector<int> selected);

    // --- Sorting and searching --------------------------------------------------------------

    // PHSeqNoMouseDown on the caption of `column`: sorts the rows by the column's key, ascending
    // in step 1 and descending in step 2 (a column other than the last sorted one starts at step
    // 1), and makes the column the main column. A list of fewer than two rows is not sorted.
    // Returns the row `selected_row`'s entry stands in afterwards (-1 for -1).
    int SortByColumn(int column, int selected_row);
    // The last sorted column (-1 after adding) and the step its next click applies.
    int SortColumn() const { return sort_column_; }
    int NextSortStep() const { return sort_step_; }
    // The column incremental search compares against: the last sorted one, 1 beyond column 4.
    int MainColumn() const { return main_column_ > 4 ? 1 : main_column_; }
    // Incremental search from `start` (taken modulo the row count, wrapping): the first row whose
    // TrackTitle (main column 0 or 1), artist (2), AlbumTitle (3) or Genre (4) equals `typed`
    // over the shorter length, ignoring case; an orphan matches anything. -1 when none or when
    // `typed` is empty.
    int FindIncremental(std::string_view typed, int start, bool backwards = false) const;

    // --- Totals -----------------------------------------------------------------------------

    // GetPlayListInfo: with `all` every row and the sum of their playing times, else the waiting
    // entries that are not orphans.
    PlaylistInfo GetPlayListInfo(bool all) const;

    // The database indexes of every row in order (-1 for an orphan).
    std::vector<int> DatabaseIndexes() const;

private:
    struct Row {
        PlaylistEntry entry;
        std::uint64_t id = 0;
        // The record the key last resolved to (-1: not yet, or an orphan), and the database's
        // KeyGeneration then: while that stays the same the record is taken as it is, without
        // reading it (after a sort the rows are scattered over the records, and each read would
        // wait for memory). Otherwise it is checked against the record's key, so that a row costs
        // one comparison instead of a search of the key index.
        mutable int index = -1;
        mutable std::uint64_t generation = 0;
    };

    // The database index of the row's key, or -1.
    int IndexOfRow(const Row& row) const;
    // AddItemToPlayList without telling of the change (a range tells once).
    bool AppendRecord(int index);
    int RowOfId(std::uint64_t id) const;
    std::string ArtistOf(int index) const;
    // The fields column 1..13 sorts the record's row by (the first of them the column's own);
    // `index` -1 for an orphan. `locale`: the collation locale now.
    void AddSortFields(library::ColumnSortRows& fields, int index, int column,
                       std::string_view locale) const;
    void Show(const std::string& text, int seconds) const;
    void StructureChanged() const;
    // Moves the rows of `ids` (top to bottom) before the row of `before_id` (0: to the end).
    void MoveIdsBefore(const std::vector<std::uint64_t>& ids, std::uint64_t before_id);
    std::vector<std::uint64_t> IdsOf(std::vector<int> rows) const;
    std::vector<int> RowsOfIds(const std::vector<std::uint64_t>& ids) const;
    // Removes the last entry with `key`; returns the row it stood in, or -1.
    int RemoveLastWithKey(std::string_view key);
    int FinishRemoval(int removed, int first_removed_row);

    const database::Database& db_;
    PlaylistHooks hooks_;
    std::vector<Row> rows_;
    std::uint64_t next_id_ = 1;
    std::uint64_t playing_id_ = 0;
    std::uint64_t requested_id_ = 0;
    int sort_column_ = -1;
    int sort_step_ = 1;
    int main_column_ = 1;
};

// The totals panel's time: hours, minutes and seconds, each of at least two digits ("00:00:00").
std::string TotalTimeText(std::int64_t seconds);

// SetShortPLMsg: the new short message, "Playlist " and the time text, when `force` is set or
// `current` begins with "Playlist "; `current` unchanged otherwise.
std::string ShortPlaylistMessage(const std::string& current, std::int64_t seconds, bool force);

// PlayListDragDrop's target: the row under the drop point (-1 below the rows), except that a drop
// on the last row within 6 pixels of the pane's bottom edge (`y` from the pane's top, `height`
// its client height) counts as below every row. Returns the row to insert before, or -1 for the
// end.
int DropTargetRow(int row_under_point, int row_count, int y, int height);

// SetPLStatusLED's colours (Windows colour values: red in the lowest byte).
inline constexpr int kLedEmpty = 8421504;         // grey
inline constexpr int kLedAllAvailable = 16744448; // every track available now
inline constexpr int kLedSomeRemovable = 9162544; // some on removable media, none off line
inline constexpr int kLedSomeOffline = 16744646;  // some off line, some not
inline constexpr int kLedAllOffline = 222439;     // every track off line

// The lamp's colour for the availability statuses (0..4, database::TrackStatus) of every entry.
int PlaylistLedColour(const std::vector<int>& statuses);

} // namespace jk::playlists
