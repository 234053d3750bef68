/*
 * Holds the playlist's rows and does the adding, removing, moving, sorting, searching and totals
 * on them. Each row holds an entry (track key, play state and sequence number), an id from a
 * rising counter and a cached database index. The playing and requested rows are remembered by id,
 * so they follow their rows through moves and sorts. Database indexes are resolved lazily by
 * IndexOfRow and checked again whenever the database's key generation changes. Each change to the
 * set or order of rows ends with StructureChanged, and messages and queueing go through optional
 * hooks that are skipped when unset.
 */
#include "playlists/Playlist.h"

#include "core/Collation.h"
#include "core/Utf8.h"
#include "database/Database.h"
#include "database/RecordDisplay.h"
#include "database/TrackRecord.h"
#include "database/Volumes.h"
#include "library/ColumnSort.h"
#include "library/TrackDisplay.h"
#include "playlists/PlaylistFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <optional>

namespace jk::playlists {

namespace {

using database::Database;
using library::ZeroPadded;

// A sub-track's parent's key: its key up to "~st"; empty for any other key.
std::string ParentKeyOf(std::string_view key) {
    // Example: "abc~st2" gives "abc". A key without "~st" gives empty, which callers treat as
    // having no parent.
    const std::size_t mark = key.find("~st");
    return mark == std::string_view::npos ? std::string() : std::string(key.substr(0, mark));
}

// Texts kept in one buffer with a table of their hashes: a set that finds a text among many at
// once without a node per text.
class TextSet {
public:
    explicit TextSet(std::size_t expected) {
        // The table size is a power of two, at least 64 and at least twice the expected count, so
        // the hash can be masked instead of divided. For example, 100 expected texts give 256
        // slots.
        std::size_t slot_count = 64;
        while (slot_count < expected * 2) {
            slot_count *= 2;
        }
        slots_.assign(slot_count, 0);
        ends_.reserve(expected + 1);
        // ends_[0] is 0, so text n spans ends_[n-1] to ends_[n]. Text numbers start at 1, which
        // keeps every used slot nonzero.
        ends_.push_back(0);
    }

    bool Contains(std::string_view text) const {
        // Find returns kNone exactly when the text is already held, so equality here means the
        // text is present.
        return Find(text, std::hash<std::string_view>{}(text)) == kNone;
    }
    // Adds the text when it is not in the set yet.
    void Insert(std::string_view text) {
        const std::uint64_t hash = std::hash<std::string_view>{}(text);
        const std::size_t at = Find(text, hash);
        if (at == kNone) {
            return;
        }
        texts_ += text;
        ends_.push_back(texts_.size());
        // The slot keeps the hash's upper 32 bits as a tag beside the text number, so most
        // mismatches are rejected without comparing text.
        slots_[at] = (hash & kTagBits) | (ends_.size() - 1);
        // Growing once the texts outnumber half the slots keeps free slots in the table, and
        // Find's probe loop needs one to stop.
        if ((ends_.size() - 1) * 2 > slots_.size()) {
            Grow();
        }
    }

private:
    static constexpr std::uint64_t kTagBits = 0xFFFFFFFF00000000ull;
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    std::string_view Text(std::size_t n) const {
        return std::string_view(texts_).substr(ends_[n - 1], ends_[n] - ends_[n - 1]);
    }
    // The slot holding the text (kNone when it is held), else the free slot it would take.
    std::size_t Find(std::string_view text, std::uint64_t hash) const {
        const std::size_t mask = slots_.size() - 1;
        // Linear probing: the search walks forward from the hash's home slot, wrapping around,
        // until it meets a free slot or the matching text.
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const std::uint64_t slot = slots_[at];
            if (slot == 0) {
                return at;
            }
            if ((slot & kTagBits) == (hash & kTagBits) && Text(slot & ~kTagBits) == text) {
                return kNone;
            }
        }
    }
    void Grow() {
        std::vector<std::uint64_t> old = std::move(slots_);
        slots_.assign(old.size() * 2, 0);
        const std::size_t mask = slots_.size() - 1;
        for (const std::uint64_t slot : old) {
            if (slot != 0) {
                // The hash is computed again because slots keep only its upper bits; the slot
                // value itself moves unchanged.
                std::size_t at = std::hash<std::string_view>{}(Text(slot & ~kTagBits)) & mask;
                while (slots_[at] != 0) {
                    at = (at + 1) & mask;
                }
                slots_[at] = slot;
            }
        }
    }

    std::string texts_;
    std::vector<std::size_t> ends_;    // text n (from 1) ends at ends_[n]
    std::vector<std::uint64_t> slots_; // tag of the hash | text number; 0 free
};

// Appends `text` in lower case, character by character, as core::ToLowerUtf8 makes it.
void AppendLowered(std::string& out, std::string_view text) {
    // ASCII bytes are lowered in place. Other sequences are decoded and lowered per code point, an
    // undecodable byte is copied as is, and the loop advances by the length the decoder reports.
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if (static_cast<unsigned char>(c) < 0x80) {
            out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
            ++pos;
            continue;
        }
        const core::Utf8Char ch = core::DecodeUtf8Char(text, pos);
        if (ch.valid) {
            core::AppendUtf8(out, core::ToLowerChar(ch.code_point));
        } else {
            out.push_back(c);
        }
        pos += ch.length;
    }
}

// Rows a loop over scattered records reads this many rows ahead.
constexpr std::size_t kPrefetchDistance = 8;

// Asks for the record's entry in the list ahead of its use (PrefetchRecordText, a few rows
// later, reads it).
void PrefetchRecordEntry(const Database& db, int index) {
    // The string object holding the record line is fetched first (two cache lines), so its data
    // pointer is loaded by the time PrefetchRecordText reads it.
    const char* const entry = reinterpret_cast<const char*>(&db.GetRecordLine(index));
    __builtin_prefetch(entry);
    __builtin_prefetch(entry + 64);
}

// Asks for the start of the record's text, where the names and titles are, ahead of its use.
void PrefetchRecordText(const Database& db, int index) {
    const std::string& line = db.GetRecordLine(index);
    __builtin_prefetch(line.data());
    if (line.size() > 64) {
        __builtin_prefetch(line.data() + 64);
    }
}

// Drops rows outside 0..count-1, then sorts and removes repeats. For example, {3, -1, 3, 0} with
// count 4 gives {0, 3}.
std::vector<int> SortedUnique(std::vector<int> rows, int count) {
    std::erase_if(rows, [count](int row) { return row < 0 || row >= count; });
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

} // namespace

Playlist::Playlist(const Database& db) : db_(db) {}

const PlaylistEntry& Playlist::Entry(int row) const {
    // Out-of-range rows read one shared default entry instead of failing.
    static const PlaylistEntry kNone;
    return row >= 0 && row < RowCount() ? rows_[static_cast<std::size_t>(row)].entry : kNone;
}

std::vector<PlaylistEntry> Playlist::Entries() const {
    std::vector<PlaylistEntry> entries;
    entries.reserve(rows_.size());
    for (const Row& row : rows_) {
        entries.push_back(row.entry);
    }
    return entries;
}

int Playlist::DatabaseIndex(int row) const {
    if (row < 0 || row >= RowCount()) {
        return -1;
    }
    return IndexOfRow(rows_[static_cast<std::size_t>(row)]);
}

int Playlist::IndexOfRow(const Row& row) const {
    // While the key generation is unchanged, the cached index is used as it is. After a change,
    // the index is kept only if that record still holds the row's key (compared trimmed);
    // otherwise the key is searched with FindDbKey. The row is stamped with the new generation
    // either way, so the check runs once per generation.
    const std::uint64_t generation = db_.KeyGeneration();
    if (row.generation == generation) {
        return row.index;
    }
    row.generation = generation;
    const int cached = row.index;
    if (cached >= 0 && cached < db_.Count() &&
        database::CompareDbText(core::TrimView(db_.GetDbFieldRaw(cached, database::DatabaseKey)),
                                core::TrimView(row.entry.key)) == 0) {
        return cached;
    }
    row.index = db_.FindDbKey(row.entry.key);
    return row.index;
}

std::vector<int> Playlist::DatabaseIndexes() const {
    std::vector<int> indexes;
    indexes.reserve(rows_.size());
    for (int row = 0; row < RowCount(); ++row) {
        // One index per row, with -1 for rows whose key no record holds.
        indexes.push_back(DatabaseIndex(row));
    }
    return indexes;
}

int Playlist::LocateItemInPlayList(std::string_view key) const {
    // The first row whose key matches, ignoring case, wins.
    for (int row = 0; row < RowCount(); ++row) {
        if (core::EqualsIgnoreCase(rows_[static_cast<std::size_t>(row)].entry.key, key)) {
            return row;
        }
    }
    return -1;
}

void Playlist::SetState(int row, EntryState state) {
    if (row >= 0 && row < RowCount()) {
        rows_[static_cast<std::size_t>(row)].entry.state = state;
    }
}

std::string Playlist::ColumnCaption(int column) {
    static const char* const kCaptions[kColumnCount] = {
        "Seq No", "Track", "Artist", "Album",   "Genre",   "Favorite", "Count",
        "Year",   "Time",  "Xfade",  "Bitrate", "Comment", "Composer", "Conductor"};
    return column >= 0 && column < kColumnCount ? kCaptions[column] : "";
}

std::string Playlist::Text(int row, int column, bool numbers) const {
    if (row < 0 || row >= RowCount() || column < 0 || column >= kColumnCount) {
        return {};
    }
    if (column == 0) {
        // The sequence column is computed from the entry, not read from the database, so it shows
        // on orphan rows too.
        return std::to_string(rows_[static_cast<std::size_t>(row)].entry.sequence + 1);
    }
    const int index = DatabaseIndex(row);
    if (index < 0) {
        return {};
    }
    // The library tree's track-row column showing the same text (-1: the playlist's own).
    static constexpr int kTreeColumnOf[kColumnCount] = {-1, 0, -1, -1, 3, 4,  5,
                                                        6,  7, 9,  10, 8, -1, 12};
    // Artist, album and composer come from the database helpers. The other columns go through
    // kTreeColumnOf to the library's track-row text in AlbumArtist view mode.
    switch (column) {
    case 2:
        return database::GetTrackArtist(db_, index, true);
    case 3:
        return db_.GetDbField(index, database::AlbumTitle);
    case 12:
        return database::GetComposer(db_, index);
    default:
        return library::TrackRowText(db_, index, kTreeColumnOf[column],
                                     database::ViewMode::AlbumArtist, numbers);
    }
}

// --- Playing and requested entries -----------------------------------------------------------

int Playlist::RowOfId(std::uint64_t id) const {
    // Id 0 stands for "none" in playing_id_ and requested_id_, and it finds no row.
    if (id == 0) {
        return -1;
    }
    for (int row = 0; row < RowCount(); ++row) {
        if (rows_[static_cast<std::size_t>(row)].id == id) {
            return row;
        }
    }
    return -1;
}

int Playlist::PlayingRow() const {
    // The remembered row wins while it is still marked Playing. Otherwise the first row marked
    // Playing is returned, or -1 when no row is.
    const int row = RowOfId(playing_id_);
    if (row >= 0 && Entry(row).state == EntryState::Playing) {
        return row;
    }
    for (int n = 0; n < RowCount(); ++n) {
        if (Entry(n).state == EntryState::Playing) {
            return n;
        }
    }
    return -1;
}

void Playlist::SetPlayingRow(int row) {
    if (row < 0 || row >= RowCount()) {
        // An out-of-range row forgets the playing id but changes no row's state.
        playing_id_ = 0;
        return;
    }
    Row& chosen = rows_[static_cast<std::size_t>(row)];
    chosen.entry.state = EntryState::Playing;
    playing_id_ = chosen.id;
}

void Playlist::ClearPLPlayingIcon() {
    const int row = PlayingRow();
    if (row >= 0) {
        // The playing row is marked Played rather than Waiting.
        SetState(row, EntryState::Played);
    }
}

int Playlist::RequestedRow() const {
    return RowOfId(requested_id_);
}

void Playlist::SetRequestedRow(int row) {
    // Stored as an id, so the request follows its row through moves and sorts, and RequestedRow
    // gives -1 once the row is removed.
    requested_id_ = row >= 0 && row < RowCount() ? rows_[static_cast<std::size_t>(row)].id : 0;
}

// --- Adding ----------------------------------------------------------------------------------

bool Playlist::AddItemToPlayList(int index) {
    if (!AppendRecord(index)) {
        return false;
    }
    StructureChanged();
    return true;
}

bool Playlist::AppendRecord(int index) {
    if (index < 0 || index >= db_.Count()) {
        return false;
    }
    // The new row starts Waiting and takes the current row count as its sequence number, so
    // appended rows number on after the existing ones.
    AppendEntry({db_.GetDbField(index, database::DatabaseKey), EntryState::Waiting, RowCount()});
    rows_.back().index = index; // the record holds the key: no need to read it again
    // Stamping the current generation lets IndexOfRow return this index without a lookup.
    rows_.back().generation = db_.KeyGeneration();
    if (hooks_.track_queued) {
        hooks_.track_queued(index);
    }
    return true;
}

void Playlist::AppendEntry(PlaylistEntry entry) {
    rows_.push_back({std::move(entry), next_id_++});
}

std::vector<int> Playlist::AddItemsToPlayList(const std::string& name, int first, int last) {
    // Resetting the sort memory makes the next sort of any column, the last one sorted included,
    // start at step 1.
    sort_column_ = -1;
    sort_step_ = 1;
    Show("Adding \"" + name + "\" to playlist.", 3);
    const int before = RowCount();
    first = std::max(first, 0);
    last = std::min(last, db_.Count() - 1);
    const bool several = last > first;
    if (last >= first) {
        // Capacity at least doubles, so repeated adds stay amortised linear while one large add
        // allocates only once.
        const std::size_t wanted = rows_.size() + static_cast<std::size_t>(last - first + 1);
        if (wanted > rows_.capacity()) {
            rows_.reserve(std::max(wanted, rows_.capacity() * 2));
        }
    }
    // The listed keys, folded (keys equal ignoring case, and only those, fold to the same text),
    // made at the first sub-track and kept up to date from then on: a search of the rows for
    // each sub-track would make adding a large view quadratic.
    std::optional<TextSet> listed;
    std::string folded;
    auto fold = [&folded](std::string_view key) -> std::string_view {
        folded.clear();
        core::AppendFoldedForSort(folded, key);
        return folded;
    };
    for (int index = first; index <= last; ++index) {
        if (!db_.HasMark(index, database::RecordMark::InView)) {
            continue;
        }
        // Only when several records are added, a sub-track whose parent key is already listed is
        // skipped. The parent may be an earlier row or one added earlier in this loop. A
        // single-record add never skips sub-tracks.
        if (several && db_.IsSubTrack(index)) {
            const std::string parent = ParentKeyOf(db_.GetDbField(index, database::DatabaseKey));
            if (!parent.empty()) {
                if (!listed) {
                    // The set is sized for the existing rows plus every record still to come. It
                    // is filled with every row's key, including rows appended earlier in this
                    // call.
                    listed.emplace(rows_.size() + static_cast<std::size_t>(last - index + 1));
                    for (const Row& row : rows_) {
                        listed->Insert(fold(row.entry.key));
                    }
                }
                if (listed->Contains(fold(parent))) {
                    continue;
                }
            }
        }
        // Once the set exists, each appended key goes into it, so a later sub-track finds a parent
        // added in this same call.
        if (AppendRecord(index) && listed) {
            listed->Insert(fold(rows_.back().entry.key));
        }
    }
    // The added rows are always a contiguous block at the end. For example, 10 rows before and 3
    // appended give {10, 11, 12}.
    std::vector<int> added(static_cast<std::size_t>(RowCount() - before));
    std::iota(added.begin(), added.end(), before);
    if (added.empty()) {
        Show("Nothing added to playlist.", 2);
    } else {
        StructureChanged();
    }
    return added;
}

std::vector<int> Playlist::AddItemsBefore(const std::string& name, int first, int last,
                                          int target) {
    const std::vector<int> added = AddItemsToPlayList(name, first, last);
    // With a target of -1, or at or after the first new row, the new rows stay where they are, at
    // the end, and nothing is moved.
    if (added.empty() || target < 0 || target >= added.front()) {
        return added;
    }
    return MovePlaylistNodes(added, target);
}

std::vector<int> Playlist::AddItemsPlayNext(const std::string& name, int first, int last) {
    const bool was_empty = Empty();
    const int playing = PlayingRow();
    // When another row follows the playing row, the new rows go right after the playing one. In
    // every other case (an empty list, nothing playing, or the last row playing) they stay at the
    // end.
    const int target = !was_empty && playing >= 0 && playing + 1 < RowCount() ? playing + 1 : -1;
    return AddItemsBefore(name, first, last, target);
}

// --- Removing --------------------------------------------------------------------------------

int Playlist::RemoveLastWithKey(std::string_view key) {
    // The search runs from the bottom and removes only the last row with the key, ignoring case,
    // so one call removes one copy of a repeated track.
    for (int row = RowCount() - 1; row >= 0; --row) {
        if (core::EqualsIgnoreCase(rows_[static_cast<std::size_t>(row)].entry.key, key)) {
            rows_.erase(rows_.begin() + row);
            return row;
        }
    }
    return -1;
}

int Playlist::FinishRemoval(int removed, int first_removed_row) {
    int scroll_to = -1;
    if (removed > 0) {
        RenumberPlaylist();
        // The view scrolls to the row above the first removed one, clamped into the remaining
        // rows. Removing from row 0 gives 0, and emptying the list gives -1.
        scroll_to = std::max(first_removed_row - 1, 0);
        if (scroll_to >= RowCount()) {
            scroll_to = RowCount() - 1;
        }
        StructureChanged();
    }
    // The count message is shown even when nothing was removed.
    Show(std::to_string(removed) + " Item(s) removed from playlist.", 3);
    return scroll_to;
}

int Playlist::RemoveItemsFromPlaylist(const std::string& name, int first, int last) {
    Show("Removing \"" + name + "\" from playlist.", 3);
    int removed = 0;
    // Starting at RowCount() means any removed row lowers this value.
    int first_removed = RowCount();
    first = std::max(first, 0);
    last = std::min(last, db_.Count() - 1);
    // Each record in view within the range removes at most one row: the last one holding its key.
    for (int index = first; index <= last; ++index) {
        if (!db_.HasMark(index, database::RecordMark::InView)) {
            continue;
        }
        const int row = RemoveLastWithKey(db_.GetDbField(index, database::DatabaseKey));
        if (row >= 0) {
            ++removed;
            first_removed = std::min(first_removed, row);
        }
    }
    return FinishRemoval(removed, first_removed);
}

int Playlist::RemoveKeysFromPlaylist(const std::string& name,
                                     const std::vector<std::string>& keys) {
    Show("Removing \"" + name + "\" from playlist.", 3);
    int removed = 0;
    int first_removed = RowCount();
    for (const std::string& key : keys) {
        const int row = RemoveLastWithKey(key);
        if (row >= 0) {
            ++removed;
            first_removed = std::min(first_removed, row);
        }
    }
    return FinishRemoval(removed, first_removed);
}

int Playlist::DeleteRows(std::vector<int> rows) {
    rows = SortedUnique(std::move(rows), RowCount());
    if (rows.empty()) {
        return -1;
    }
    // Deleting from the highest row down keeps the lower row numbers still to delete valid.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        rows_.erase(rows_.begin() + *it);
    }
    RenumberPlaylist();
    StructureChanged();
    // The row after the last deleted one has moved up by the number deleted.
    const int after = rows.back() + 1 - static_cast<int>(rows.size());
    // Example: deleting rows 1 and 3 of 6 gives 3 + 1 - 2 = 2, where the old row 4 now sits.
    // Deleting the last row gives a value one past the end, so the new last row is returned, or -1
    // when no rows remain.
    return after < RowCount() ? after : RowCount() - 1;
}

void Playlist::ClearPlayList() {
    rows_.clear();
    // No row survives, so the playing and requested ids are dropped with the rows.
    playing_id_ = 0;
    requested_id_ = 0;
    if (hooks_.cleared) {
        hooks_.cleared();
    }
    StructureChanged();
}

std::string Playlist::ArtistOf(int index) const {
    std::string artist = db_.GetDbField(index, database::TrackArtist);
    return artist.empty() ? db_.GetDbField(index, database::AlbumArtist) : artist;
}

int Playlist::RemoveDuplicates() {
    // With fewer than two rows there can be no duplicate, and nothing is renumbered.
    if (RowCount() < 2) {
        return 0;
    }
    std::vector<Row> kept;
    kept.reserve(rows_.size());
    // What the kept entries hold: their keys folded, and artist TAB title in lower case (none for
    // an orphan). Sets, so that each entry is checked against all kept ones at once.
    TextSet kept_keys(rows_.size());
    TextSet kept_songs(rows_.size());
    // Buffers reused from row to row.
    std::string joined;
    std::string song;
    std::string key;
    // Rows keep their order and the first occurrence wins. A row is dropped when its folded key or
    // its lowered artist-TAB-title text equals one from a row kept before it. For example, a later
    // row with the same artist and title but a different key is dropped.
    for (Row& row : rows_) {
        const int index = IndexOfRow(row);
        // An orphan has no artist or title: only its key can make it a duplicate.
        song.clear();
        if (index >= 0) {
            std::string_view artist =
                core::TrimView(db_.GetDbFieldRaw(index, database::TrackArtist));
            // The artist falls back to the album artist, as in ArtistOf, but reads the raw trimmed
            // fields without copying them.
            if (artist.empty()) {
                artist = core::TrimView(db_.GetDbFieldRaw(index, database::AlbumArtist));
            }
            joined.clear();
            joined += artist;
            joined += '\t';
            joined += core::TrimView(db_.GetDbFieldRaw(index, database::TrackTitle));
            AppendLowered(song, joined);
        }
        key.clear();
        core::AppendFoldedForSort(key, row.entry.key);
        if (kept_keys.Contains(key) || (!song.empty() && kept_songs.Contains(song))) {
            continue;
        }
        kept_keys.Insert(key);
        if (!song.empty()) {
            kept_songs.Insert(song);
        }
        kept.push_back(std::move(row));
    }
    const int removed = RowCount() - static_cast<int>(kept.size());
    rows_ = std::move(kept);
    // Sequence numbers are closed up even when nothing was removed.
    RenumberPlaylist();
    if (removed > 0) {
        StructureChanged();
    }
    return removed;
}

int Playlist::RemovePlayListOrphans(const std::function<bool(int index)>& playable) {
    const std::size_t before = rows_.size();
    // A row is removed when it has no record, or when a playable test is given and rejects its
    // record. Without a test, only orphans are removed.
    std::erase_if(rows_, [&](const Row& row) {
        const int index = IndexOfRow(row);
        return index < 0 || (playable && !playable(index));
    });
    const int removed = static_cast<int>(before - rows_.size());
    if (removed > 0) {
        RenumberPlaylist();
        StructureChanged();
    }
    return removed;
}

// --- Played marks ----------------------------------------------------------------------------

void Playlist::ClearPlayed() {
    for (Row& row : rows_) {
        // The playing row keeps its mark; every other row, played or not, becomes Waiting.
        if (row.entry.state != EntryState::Playing) {
            row.entry.state = EntryState::Waiting;
        }
    }
}

bool Playlist::ResetPlayList() {
    // The reset happens only when no row is waiting. Then every row, the playing one included,
    // becomes Waiting. The result is false when some row was still waiting or the list is empty.
    const bool any_waiting = std::any_of(rows_.begin(), rows_.end(), [](const Row& row) {
        return row.entry.state == EntryState::Waiting;
    });
    if (any_waiting) {
        return false;
    }
    for (Row& row : rows_) {
        row.entry.state = EntryState::Waiting;
    }
    return !rows_.empty();
}

bool Playlist::AllPlayed() const {
    // A Playing row counts as not played, so the list is all played only once the current row is
    // marked Played.
    return !rows_.empty() && std::all_of(rows_.begin(), rows_.end(), [](const Row& row) {
        return row.entry.state == EntryState::Played;
    });
}

void Playlist::ToggleStateIcon(int row) {
    if (row < 0 || row >= RowCount()) {
        return;
    }
    PlaylistEntry& entry = rows_[static_cast<std::size_t>(row)].entry;
    // Played and Playing both go back to Waiting. Only a Waiting row becomes Played, and it is
    // reported to track_queued with its database index (-1 for an orphan).
    if (entry.state != EntryState::Waiting) {
        entry.state = EntryState::Waiting;
        return;
    }
    entry.state = EntryState::Played;
    if (hooks_.track_queued) {
        hooks_.track_queued(DatabaseIndex(row));
    }
}

void Playlist::ToggleWithSpace(int row) {
    if (row < 0 || row >= RowCount()) {
        return;
    }
    PlaylistEntry& entry = rows_[static_cast<std::size_t>(row)].entry;
    // Unlike ToggleStateIcon, this toggle leaves a Playing row unchanged.
    if (entry.state == EntryState::Waiting) {
        entry.state = EntryState::Played;
    } else if (entry.state == EntryState::Played) {
        entry.state = EntryState::Waiting;
    }
}

// --- Order -----------------------------------------------------------------------------------

void Playlist::RenumberPlaylist() {
    // Rows already in the order of their numbers (as after removing rows) keep it.
    if (std::is_sorted(rows_.begin(), rows_.end(), [](const Row& a, const Row& b) {
            return a.entry.sequence < b.entry.sequence;
        })) {
        // Numbers become 0..n-1 in row order. For example, 0, 2, 5 after a removal become 0, 1, 2.
        for (std::size_t rank = 0; rank < rows_.size(); ++rank) {
            rows_[rank].entry.sequence = static_cast<int>(rank);
        }
        return;
    }
    // Otherwise the rows stay where they are, and each row gets the rank of its old number, with
    // ties ranked in row order. For example, numbers 5, 0, 2 in rows 0..2 become 2, 0, 1.
    std::vector<std::size_t> order(rows_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return rows_[a].entry.sequence < rows_[b].entry.sequence;
    });
    for (std::size_t rank = 0; rank < order.size(); ++rank) {
        rows_[order[rank]].entry.sequence = static_cast<int>(rank);
    }
}

std::vector<std::uint64_t> Playlist::IdsOf(std::vector<int> rows) const {
    // Ids come out in ascending row order, so a move keeps the selection's top-to-bottom order.
    rows = SortedUnique(std::move(rows), RowCount());
    std::vector<std::uint64_t> ids;
    ids.reserve(rows.size());
    for (const int row : rows) {
        ids.push_back(rows_[static_cast<std::size_t>(row)].id);
    }
    return ids;
}

std::vector<int> Playlist::RowsOfIds(const std::vector<std::uint64_t>& ids) const {
    std::vector<int> rows;
    for (const std::uint64_t id : ids) {
        const int row = RowOfId(id);
        if (row >= 0) {
            rows.push_back(row);
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void Playlist::MoveIdsBefore(const std::vector<std::uint64_t>& ids, std::uint64_t before_id) {
    // Each id in turn moves to just before before_id's current row, or to the end for 0, so the
    // moved rows end up together in the given order. Example: in A B C D E, moving B and then D
    // before A gives B D A C E.
    for (const std::uint64_t id : ids) {
        if (id == before_id) {
            continue; // a row moved before itself stays
        }
        const int from = RowOfId(id);
        Row moving = rows_[static_cast<std::size_t>(from)];
        rows_.erase(rows_.begin() + from);
        // The target is looked up again after the erase, because removing a row above it shifts
        // its index.
        const int to = before_id == 0 ? RowCount() : RowOfId(before_id);
        rows_.insert(rows_.begin() + to, std::move(moving));
    }
}

std::vector<int> Playlist::MovePlaylistNodes(std::vector<int> selected, int target) {
    const std::vector<std::uint64_t> ids = IdsOf(std::move(selected));
    if (ids.empty()) {
        return {};
    }
    // A target outside the rows means the end, expressed as id 0.
    const std::uint64_t before_id =
        target >= 0 && target < RowCount() ? rows_[static_cast<std::size_t>(target)].id : 0;
    MoveIdsBefore(ids, before_id);
    RenumberPlaylist();
    StructureChanged();
    // The moved rows' new positions are returned sorted, ready for reselection.
    return RowsOfIds(ids);
}

std::vector<int> Playlist::Promote(std::vector<int> selected) {
    selected = SortedUnique(std::move(selected), RowCount());
    if (selected.empty() || selected.front() == 0) {
        return selected;
    }
    // A selection that includes row 0 stays as it is. Example: moving rows 2 and 3 before row 1
    // turns A B C D into A C D B.
    return MovePlaylistNodes(selected, selected.front() - 1);
}

std::vector<int> Playlist::Demote(std::vector<int> selected) {
    selected = SortedUnique(std::move(selected), RowCount());
    // A selection that ends on the last row stays as it is. Otherwise the target is two rows below
    // the last selected row, and a target equal to RowCount() means the end. Example: in A B C D
    // E, row 2 moves to give A B D C E, and row 3 moves to give A B C E D.
    if (selected.empty() || selected.back() + 1 >= RowCount()) {
        return selected;
    }
    // Just after the row that follows the last selected one, in their own order.
    return MovePlaylistNodes(selected, selected.back() + 2);
}

std::vector<int> Playlist::MoveToTop(std::vector<int> selected) {
    return MovePlaylistNodes(std::move(selected), 0);
}

std::vector<int> Playlist::MoveToBottom(std::vector<int> selected) {
    // -1 is out of range, which MovePlaylistNodes takes as the end.
    return MovePlaylistNodes(std::move(selected), -1);
}

std::vector<int> Playlist::MoveBelowPlaying(std::vector<int> selected) {
    const int playing = PlayingRow();
    if (playing < 0) {
        // With nothing playing, nothing moves, and the cleaned selection is returned.
        return SortedUnique(std::move(selected), RowCount());
    }
    // When the last row is playing, the target is out of range, so the rows go to the end.
    return MovePlaylistNodes(std::move(selected), playing + 1);
}

// --- Sorting and searching -------------------------------------------------------------------

void Playlist::AddSortFields(library::ColumnSortRows& fields, int index, int column,
                             std::string_view locale) const {
    if (index < 0) {
        // An orphan row sorts on one fixed key alone.
        fields.Add(kOrphanSortKey);
        return;
    }
    // The fields as the records hold them, trimmed (GetDbField without the copy).
    auto field = [&](int f) { return core::TrimView(db_.GetDbFieldRaw(index, f)); };
    auto artist = [&] {
        const std::string_view track_artist = field(database::TrackArtist);
        return track_artist.empty() ? field(database::AlbumArtist) : track_artist;
    };
    const std::string_view title = field(database::TrackTitle);
    const std::string_view album = field(database::AlbumTitle);
    const std::string_view number = field(database::TrackNumber);
    // The title's piece as the database's sort made it, when it has it: titles seldom repeat,
    // so their pieces cost the most to make.
    auto add_title = [&] { fields.AddWithPiece(title, db_.TrackTitlePiece(index, locale)); };
    auto add = [&](std::initializer_list<std::string_view> texts) {
        for (const std::string_view text : texts) {
            fields.Add(text);
        }
    };
    // Each column's own field comes first, then title, artist and album break ties. Columns 5, 6
    // and 9 use the track artist without the album-artist fallback.
    switch (column) {
    case 1:
        add_title();
        add({artist(), album});
        break;
    case 2:
        add({artist(), album, number});
        add_title();
        break;
    case 3:
        add({album, number});
        add_title();
        break;
    case 4:
        add({field(database::Genre)});
        add_title();
        add({artist(), album});
        break;
    case 5: {
        const std::string_view favourite = field(database::Favorite);
        // A favourite of "0" sorts as empty, together with rows that have none.
        add({favourite == "0" ? std::string_view() : favourite});
        add_title();
        add({field(database::TrackArtist), album});
        break;
    }
    case 6:
        // Zero-padding makes text order numeric: 7 becomes "00007" and sorts before 12, which
        // becomes "00012".
        fields.AddCopy(ZeroPadded(db_.GetDbFieldInt(index, database::PlayCount), 5));
        add_title();
        add({field(database::TrackArtist), album});
        break;
    case 7:
        add({field(database::Year)});
        add_title();
        add({artist(), album});
        break;
    case 8:
        // The absolute trimmed time, padded to 8 digits, so durations compare numerically as text.
        fields.AddCopy(ZeroPadded(std::llabs(library::GetTrimmedTime(db_, index)), 8));
        add_title();
        add({artist(), album});
        break;
    case 9: {
        const std::string_view disable = field(database::DisableXFade);
        // An empty cross-fade setting sorts together with "0".
        add({disable.empty() ? std::string_view("0") : disable});
        add_title();
        add({field(database::TrackArtist), album});
        break;
    }
    case 10:
        // The VBR field comes first, so rows are grouped by it before their bitrates are compared.
        fields.Add(field(database::VBR));
        fields.AddCopy(ZeroPadded(db_.GetDbFieldInt(index, database::BitRate), 3));
        add_title();
        add({artist(), album});
        break;
    case 11:
        add({field(database::Comment)});
        add_title();
        add({artist(), album});
        break;
    case 12:
        add({field(database::Composer), album, number});
        add_title();
        break;
    case 13:
        add({field(database::Conductor), album, number});
        add_title();
        break;
    default:
        break;
    }
}

int Playlist::SortByColumn(int column, int selected_row) {
    // The selected row is remembered by id, so its new position can be returned after the sort.
    const std::uint64_t selected_id = selected_row >= 0 && selected_row < RowCount()
                                          ? rows_[static_cast<std::size_t>(selected_row)].id
                                          : 0;
    if (column < 0 || column >= kColumnCount || rows_.size() < 2) {
        return RowOfId(selected_id);
    }
    // A newly chosen column starts at step 1. Sorting the same column again uses the step left by
    // the previous sort, which alternates between 1 and 2.
    if (column != sort_column_) {
        sort_step_ = 1;
    }
    const int step = sort_step_;
    const std::size_t count = rows_.size();
    library::ColumnSortRows fields(count);
    if (column == 0) {
        for (std::size_t row = 0; row < count; ++row) {
            fields.StartRow(row);
            // Sequence numbers padded to 7 digits sort numerically as text.
            fields.AddCopy(ZeroPadded(rows_[row].entry.sequence, 7));
        }
    } else {
        // The rows' fields read in the order of their records: after a sort the rows are
        // scattered over the database, and reading the records one after another waits far
        // less for memory. The rows are put in that order by counting (records -1..Count()-1).
        std::vector<int> indexes(count);
        // Bucket 0 holds orphans and bucket i+1 holds record i. Counts go into starts[b+1], so
        // after the running sum starts[b] is the first slot of bucket b. Example: records 5, -1, 2
        // in rows 0..2 give the visiting order row 1, row 2, row 0.
        std::vector<std::uint32_t> starts(static_cast<std::size_t>(db_.Count()) + 2, 0);
        auto bucket_of = [&](int index) {
            return index >= 0 && index < db_.Count() ? static_cast<std::size_t>(index) + 1 : 0;
        };
        for (std::size_t row = 0; row < count; ++row) {
            indexes[row] = IndexOfRow(rows_[row]);
            ++starts[bucket_of(indexes[row]) + 1];
        }
        for (std::size_t b = 1; b < starts.size(); ++b) {
            starts[b] += starts[b - 1];
        }
        std::vector<std::pair<std::uint32_t, int>> visit(count); // (row, record)
        for (std::size_t row = 0; row < count; ++row) {
            // starts[b] advances after each use, so rows sharing a record keep their row order.
            visit[starts[bucket_of(indexes[row])]++] = {static_cast<std::uint32_t>(row),
                                                        indexes[row]};
        }
        const std::string locale = core::CollationLocale();
        for (std::size_t n = 0; n < count; ++n) {
            // The records a few rows on are asked for ahead of their use.
            if (n + 2 * kPrefetchDistance < count) {
                PrefetchRecordEntry(db_, visit[n + 2 * kPrefetchDistance].second);
            }
            if (n + kPrefetchDistance < count) {
                PrefetchRecordText(db_, visit[n + kPrefetchDistance].second);
            }
            const auto& [row, index] = visit[n];
            // Fields are filed under the row's own number, not the visit step, so the sort sees
            // them per row.
            fields.StartRow(row);
            AddSortFields(fields, index, column, locale);
        }
    }
    const std::vector<std::size_t> order = library::ColumnSortOrder(fields, step);
    // An empty order leaves the rows as they are, and no structure change is signalled.
    if (!order.empty()) {
        std::vector<Row> sorted;
        sorted.reserve(rows_.size());
        for (std::size_t n = 0; n < order.size(); ++n) {
            if (n + kPrefetchDistance < order.size()) {
                __builtin_prefetch(&rows_[order[n + kPrefetchDistance]]);
            }
            sorted.push_back(std::move(rows_[order[n]]));
        }
        rows_ = std::move(sorted);
        StructureChanged();
    }
    sort_column_ = column;
    main_column_ = column;
    // The next sort of this same column uses the other step.
    sort_step_ = step == 1 ? 2 : 1;
    return RowOfId(selected_id);
}

int Playlist::FindIncremental(std::string_view typed, int start, bool backwards) const {
    const int count = RowCount();
    if (typed.empty() || count == 0) {
        return -1;
    }
    const int column = MainColumn();
    // start is wrapped into 0..count-1, negatives included: -1 with 5 rows becomes 4.
    start = (start % count + count) % count;
    for (int n = 0; n < count; ++n) {
        // Every row is visited once, wrapping past either end.
        const int row = backwards ? (start - n + count) % count : (start + n) % count;
        const int index = DatabaseIndex(row);
        if (index < 0) {
            // An orphan row has no text to test and is returned as a match.
            return row;
        }
        std::string text;
        switch (column) {
        case 2:
            text = ArtistOf(index);
            break;
        case 3:
            text = db_.GetDbField(index, database::AlbumTitle);
            break;
        case 4:
            text = db_.GetDbField(index, database::Genre);
            break;
        default:
            text = db_.GetDbField(index, database::TrackTitle);
            break;
        }
        // The test is core::EqualOverShorterIgnoreCase, on artist (with the album-artist fallback)
        // for column 2, album for 3, genre for 4 and the title for any other column.
        if (core::EqualOverShorterIgnoreCase(text, typed)) {
            return row;
        }
    }
    return -1;
}

// --- Totals ----------------------------------------------------------------------------------

PlaylistInfo Playlist::GetPlayListInfo(bool all) const {
    PlaylistInfo info;
    std::int64_t ms = 0;
    for (int row = 0; row < RowCount(); ++row) {
        const int index = DatabaseIndex(row);
        // With all false, only waiting rows that have a record count. With all true every row
        // counts, but orphans add no time.
        if (!all && (index < 0 || Entry(row).state != EntryState::Waiting)) {
            continue;
        }
        ++info.count;
        if (index >= 0) {
            ms += std::llabs(library::GetTrimmedTime(db_, index));
        }
    }
    // Milliseconds are truncated to whole seconds: a total of 2,999 ms gives 2.
    info.seconds = ms / 1000;
    return info;
}

void Playlist::Show(const std::string& text, int seconds) const {
    if (hooks_.show_message) {
        hooks_.show_message(text, seconds);
    }
}

void Playlist::StructureChanged() const {
    if (hooks_.structure_changed) {
        hooks_.structure_changed();
    }
}

std::string TotalTimeText(std::int64_t seconds) {
    return CutTimeText(seconds, 8);
}

std::string ShortPlaylistMessage(const std::string& current, std::int64_t seconds, bool force) {
    // The current message is replaced only when forced or when it already is a playlist total, so
    // other short messages are left alone.
    if (force || current.starts_with("Playlist ")) {
        return "Playlist " + TotalTimeText(seconds);
    }
    return current;
}

int DropTargetRow(int row_under_point, int row_count, int y, int height) {
    if (row_under_point < 0 || row_under_point >= row_count) {
        return -1;
    }
    // A point within the bottom 6 pixels of the last row gives -1, the same as a point outside the
    // rows.
    if (row_under_point == row_count - 1 && y >= height - 6) {
        return -1;
    }
    return row_under_point;
}

int PlaylistLedColour(const std::vector<int>& statuses) {
    if (statuses.empty()) {
        return kLedEmpty;
    }
    int offline = 0;
    int removable = 0;
    for (const int status : statuses) {
        // kTrackOnline counts as removable, the fixed-disk and two cached states as available, and
        // any other status as offline. For example, kTrackOnFixedDisk, kTrackOnline and one other
        // status give kLedSomeOffline.
        if (status == database::kTrackOnline) {
            ++removable; // present, but on a drive that may go
        } else if (status != database::kTrackOnFixedDisk &&
                   status != database::kTrackOnlineAndCached &&
                   status != database::kTrackCachedOnly) {
            ++offline;
        }
    }
    const int count = static_cast<int>(statuses.size());
    if (offline == count) {
        return kLedAllOffline;
    }
    if (offline > 0) {
        return kLedSomeOffline;
    }
    // With nothing offline, a single removable track is enough for kLedSomeRemovable.
    return removable > 0 ? kLedSomeRemovable : kLedAllAvailable;
}

} // namespace jk::playlists
