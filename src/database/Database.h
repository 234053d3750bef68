#pragma once

#include "core/Clock.h"
#include "core/ProgressMessages.h"
#include "database/TrackRecord.h"
#include "database/ViewMode.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace jk::database {

// The marks each record carries beside its text (never saved); each is one bit of the record's
// mark byte.
enum class RecordMark : std::uint8_t {
    Changed = 1u << 0,    // edited in the utilities grid, change not applied yet
    Remove = 1u << 1,     // to be removed at the next rebuild
    InView = 1u << 2,     // belongs to the view currently shown
    DeleteFile = 1u << 3, // its file is to be deleted; the record is removed too
};

// The mark's bit in the mark byte.
constexpr std::uint8_t MarkBit(RecordMark mark) {
    return static_cast<std::uint8_t>(mark);
}

// The four database indexes of a record's group and album ranges (inclusive), valid after the
// last index rebuild.
struct Filis {
    int first_of_group = 0;
    int first_of_album = 0;
    int last_of_group = 0;
    int last_of_album = 0;
};

// One entry of the album index: "album artist TAB album title" and the record's index.
struct AlbumIndexEntry {
    std::string text;
    int index = 0;
};

// How the header of a loaded text compared with the current layout "DBV028".
enum class LayoutStatus {
    Empty,   // the text holds no line: an empty database
    Current, // "DBV028": header, mode and view names were applied
    Older,   // an earlier layout (or a header sorting before it): to be converted
    Later,   // a later layout, or a header that is no layout at all and sorts after it
};

// What LoadFromText found.
struct LoadResult {
    LayoutStatus status = LayoutStatus::Empty;
    std::string header;          // the header line as read (without its line break)
    bool swap_artists = false;   // header mode "T": album and track artists are to be exchanged
    bool has_view_names = false; // the header held a "View Names" section
};

// The database list: the records in sort order, one mark byte each, the indexes (key index,
// FILIs, album index), the view mode and view names saved in the header, the pending flags and
// the save countdown. Database indexes are 0-based positions, valid until the next
// RebuildDatabaseIndexes; DatabaseKey is the lasting identity. Used from the user-interface
// thread only. Every operation taking an index accepts any value: outside 0..Count()-1 reads
// give empty/0/false and writes do nothing.
class Database {
public:
    static constexpr const char* kLayout = "DBV028";
    static constexpr int kDefaultSaveDelay = 20; // seconds
    static constexpr int kNeverSave = INT_MAX;   // save delay on a network user-files folder

    // `clock` gives today's date for dating keys; it must outlive the database.
    explicit Database(const core::Clock& clock);

    // --- The list ---------------------------------------------------------------------------

    int Count() const { return static_cast<int>(records_.size()); }
    // The record's whole line (without line break); empty for an index outside the list.
    const std::string& GetRecordLine(int index) const;
    // Tab count of a record's line and whether it holds a NUL byte (0 and false outside).
    int TabCount(int index) const;
    bool HasNul(int index) const;
    // Replaces a record's whole line (conversion, repair); starts no countdown. False outside.
    bool SetRecordLine(int index, std::string line);
    // Appends a record at the end with no marks (scan, ripper); the caller then runs
    // RebuildDatabaseIndexes(true). Returns its index.
    int AppendRecord(std::string line);
    // Deletes one record at once (the integrity check's repairs). Indexes are stale afterwards
    // until the next rebuild. False outside the list.
    bool DeleteRecord(int index);
    // Empties the list and every index; keeps view names, mode and save delay.
    void Clear();

    // --- Field access -----------------------------------------------------------------------

    // GetLineField on the record: trimmed; empty outside the list or for a field outside 1..55.
    std::string GetDbField(int index, int field) const;
    // The stored text of the field, untrimmed, without a copy; valid until the record changes.
    std::string_view GetDbFieldRaw(int index, int field) const;
    std::int64_t GetDbFieldInt(int index, int field) const;
    double GetDbFieldFloat(int index, int field) const;
    // Stores `value` (tabs and line breaks become blanks). Returns false and changes nothing
    // when the index is outside the list, the field outside 1..55 or the value equals the
    // stored text. Otherwise sets the save countdown to the save delay and, when a re-sort is
    // pending and the record carries RecordMark::InView, sets the view-reload flag; returns true.
    bool SetDbField(int index, std::string_view value, int field);
    // Told of every change SetDbField makes: index, field, old and new text (as stored). An
    // empty function (the default) removes it.
    using FieldChangeObserver = std::function<void(int index, int field, std::string_view old_value,
                                                   std::string_view new_value)>;
    void SetFieldChangeObserver(FieldChangeObserver observer) {
        field_observer_ = std::move(observer);
    }
    // Stores the decimal text; 0 is stored as the empty text.
    bool SetDbFieldInt(int index, std::int64_t value, int field);
    // Stores "1" or the empty text.
    bool SetDbFieldFlag(int index, bool value, int field);
    // SetDbField of the destination with the source's (trimmed) field.
    bool CopyDbField(int source, int destination, int field);
    // True when the field is neither empty nor "0".
    bool DbFieldIsSet(int index, int field) const;

    bool IsFavorite(int index) const;
    // True when the record's DatabaseKey contains "~st"; false for any index outside the list.
    bool IsSubTrack(int index) const;
    // For a sub-track the index of the record whose key is its key up to "~st" (-1 when there
    // is none); for any other record the index itself; -1 outside the list. Uses the key index.
    int ParentIndex(int index) const;
    // The file to play: a sub-track's parent's FileName (empty when the parent is missing), else
    // the record's own; empty outside the list.
    std::string GetTrackFile(int index) const;
    // FileKindOf the FileName of ParentIndex(index); Other when that is -1.
    FileKind TrackFileKind(int index) const;

    // The collation piece of the record's TrackTitle (the trimmed title folded, then
    // core::SortPiece) as the last sort made it, while the record at `index` still has the
    // title it was made from (by its hash) and that sort's collation locale was `locale` (the
    // one now, core::CollationLocale()); empty otherwise. Valid until the next sort.
    std::string_view TrackTitlePiece(int index, std::string_view locale) const;

    // --- Key index ---------------------------------------------------------------------------

    // Binary search of the key index (CompareDbText, so case-insensitive); -1 when absent.
    // Valid only for records present at the last index rebuild.
    int FindDbKey(std::string_view key) const;
    // FindDbKey of every key: indexes[n] for keys[n] (a playlist's many keys at once, the waits
    // for memory of several keys overlapping).
    void FindDbKeys(const std::vector<std::string_view>& keys, std::vector<int>& indexes) const;
    // The sub-track whose key follows this record's key in the key index, when that key is the
    // record's base key (up to "~st") directly followed by "~st"; else -1. Walks a parent's
    // sub-tracks: start from the parent, then from each sub-track found.
    int NextSubTrack(int index) const;
    // Record indexes in key order, one per distinct key.
    const std::vector<int>& KeyIndex() const { return key_index_; }
    // Changes whenever a record may have moved, been added or removed or had its key changed,
    // and whenever the key index is rebuilt: while it stays the same, what FindDbKey returns
    // for a key and the key a record holds stay the same. Never 0, and never the same for two
    // different states of any databases of the process.
    std::uint64_t KeyGeneration() const { return key_generation_; }

    // --- Marks -------------------------------------------------------------------------------

    bool HasMark(int index, RecordMark mark) const {
        return ValidIndex(index) && (marks_[static_cast<std::size_t>(index)] & MarkBit(mark)) != 0;
    }
    // Setting Remove or DeleteFile also sets the removal-pending flag.
    void SetMark(int index, RecordMark mark);
    void ClearMark(int index, RecordMark mark);
    // The whole byte: {} or exactly {RecordMark::InView} (view building).
    void ClearMarks(int index);
    void SetMarksInViewOnly(int index);
    // The whole byte (MarkBit of each mark set), 0 outside the list.
    std::uint8_t Marks(int index) const;

    // Sets RecordMark::Remove on the record and, when it is not a sub-track, on every record whose
    // key equals its key or begins with its key followed by "~st" (walking the key index).
    void MarkForRemoval(int index);

    // --- Changes in place --------------------------------------------------------------------

    // After records first..last were changed in place: sets the sort-pending flag when the FILIs
    // no longer match the list, when one of them no longer sorts between its neighbours
    // (group TAB album TAB track number TAB sub-track TAB title TAB, case-sensitively), or when
    // sharing the group value or album with a neighbour no longer agrees with the FILIs; then
    // also sets the view-reload flag. Indexes outside the list are clamped.
    void CheckSortPosition(int first, int last);
    // SetDbField of `field` in every sub-track of `parent` (following NextSubTrack), then
    // CheckSortPosition for each one changed.
    void SetSubTracksField(int parent, std::string_view value, int field);

    // --- Sorting and indexes -----------------------------------------------------------------

    // Sorts the list by the sort text of the current view mode, each text in it compared in the
    // user's collation with case ignored (jk::core::Collation; equal texts keep their order, so
    // an already sorted list is left exactly as it is) and clears every mark.
    void DoAppropriateDbSort();
    // Applies pending removals (a removed parent takes its sub-tracks along), re-sorts when a
    // sort is pending or `force_sort` is set and then rebuilds all indexes. Shows "Sorting
    // Database by <mode caption>" through the progress messages while it sorts.
    // The album index is not built here but on its first use afterwards (AlbumIndex,
    // GetAlbumDbIndexes), from the records as they are then, for the view mode of this rebuild.
    void RebuildDatabaseIndexes(bool force_sort);
    void BuildDBKeyIndex();
    void BuildFILIs();
    // Builds the album index at once for the current view mode (empty in the AlbumArtist and Albums
    // modes).
    void MakeAlbumIndex();
    // FILIs of a record; all zeros outside the FILIs.
    Filis GetFilis(int index) const;
    int FilisCount() const { return static_cast<int>(filis_.size()); }
    // Every record as "album artist TAB album title" (trimmed) with its index, sorted by album
    // and then by track number, sub-track and title (in the user's collation ignoring case, as
    // the sort; ties in index order). Builds
    // the index first when a rebuild left it to be built, so the reference is valid until the
    // next rebuild, MakeAlbumIndex or Clear.
    const std::vector<AlbumIndexEntry>& AlbumIndex() const;
    // Empties `result`, then fills it with the indexes of every record of the same album as
    // `index` (the FILIs range in the AlbumArtist and Albums modes, else the album index in track
    // order, built first when a rebuild left it to be built).
    void GetAlbumDbIndexes(int index, std::vector<int>& result) const;

    // The group value of a record for the current view mode (RecordDisplay's GetGroupValue with
    // this database's display options). Reads only: a missing CatMonth is stored by a month
    // sort (CollectRecordTexts).
    std::string GroupValue(int index) const;

    // --- Header, view mode and view names ----------------------------------------------------

    // "DBV028" TAB mode TAB "View Names" TAB 84 names each + TAB, then "End" TAB.
    std::string MakeDBHeader() const;
    database::ViewMode ViewMode() const { return view_mode_; }
    // Changing the mode does not sort: callers rebuild.
    void SetViewMode(database::ViewMode mode) { view_mode_ = mode; }
    // Caption of a view mode ("Album Artist", ..., "Month Cataloged").
    static std::string ViewModeCaption(database::ViewMode mode);

    const std::vector<std::string>& ViewNames() const { return view_names_; }
    // Replaces one name (index 0..83) and reclassifies it; tabs and line breaks become blanks.
    void SetViewName(int view_index, std::string_view name);
    // The 84 default names ("Search Result", "~ New ~", "~ All ~", "My Music", ...).
    void LoadDefaultViewNames();
    ViewKind GetViewKind(int view_index) const;
    // Installs kinds computed elsewhere (the view list, which also knows genre names); entries
    // beyond 84 are ignored, missing ones keep their kind.
    void SetViewKinds(const std::vector<ViewKind>& kinds);
    // The kind of a name without genre lookup: reserved names, "~FAV~", letter ranges, "#",
    // "Playlist", "No Genre"/"Other"; anything else vkUser.
    static ViewKind ClassifyReservedViewName(std::string_view name);
    // AddViewCode with this view list's kind of `view_index`.
    bool AddViewCode(int view_index, std::string& user_views) const;
    // True when some view is of kind vkAll.
    bool HasAllTracksView() const;

    // --- Flags and save countdown ------------------------------------------------------------

    bool SortPending() const { return sort_pending_; }
    void SetSortPending(bool value) { sort_pending_ = value; }
    bool RemovalPending() const { return removal_pending_; }
    bool ViewReloadPending() const { return view_reload_; }
    void SetViewReloadPending(bool value) { view_reload_ = value; }

    // Seconds to the next automatic save; -1 or 0 when nothing is pending.
    int SaveCountdown() const { return save_countdown_; }
    void SetSaveCountdown(int seconds) { save_countdown_ = seconds; }
    // Sets the countdown to the save delay (every change does).
    void StartSaveCountdown() { save_countdown_ = save_delay_; }
    int SaveDelay() const { return save_delay_; }
    // kDefaultSaveDelay normally, kNeverSave when the user-files folder is on a network.
    void SetSaveDelay(int seconds) { save_delay_ = seconds; }

    // --- Display options and messages --------------------------------------------------------

    // Name transposition on: names stored surname first are shown first name first.
    bool NameTransposition() const { return name_transposition_; }
    void SetNameTransposition(bool value) { name_transposition_ = value; }
    // Today's local date as yyyymmdd, for dating keys.
    int Today() const;
    // Where a long step (the sort) tells the user what it is doing; nothing is shown without.
    void SetProgress(core::ProgressMessages progress) { progress_ = std::move(progress); }

    // --- Text of the database file -----------------------------------------------------------

    // Replaces the list by the records of `text` (UTF-8; a leading byte-order mark skipped;
    // lines split only at LF, CR and CR LF). Line 1 is the header. Records are taken as they
    // are, damaged ones included (the integrity check repairs them); marks are cleared and the
    // indexes emptied, so callers run RebuildDatabaseIndexes. With the current layout the view
    // mode ("A" gives 0, "T" gives 1 and swap_artists) and the view names (up to the last
    // "End", at most 84) are applied, starting from the default names; other layouts leave them
    // to the converter.
    [[nodiscard]] LoadResult LoadFromText(std::string_view text);
    // The tab-separated fields of a header line (a final tab starts no further field).
    static std::vector<std::string_view> HeaderFields(std::string_view header);
    // Applies the view mode and names of a header (after conversion to the current layout).
    // Returns true when the mode field was "T" (artists to be exchanged).
    bool ApplyHeader(std::string_view header, bool* has_view_names = nullptr);
    // The file text: MakeDBHeader and every record, each line ended by CR LF.
    std::string ToText() const;

private:
    // Many texts back to back in one buffer (defined in Database.cpp).
    class TextArena;
    // What one pass over the records gathers for the sort and the indexes built after it
    // (defined in Database.cpp).
    struct SortScratch;
    // The pieces of the track titles the last sort made, kept for the next (defined in
    // Database.cpp).
    struct TitlePieces;
    // The album index as built: entry n is record `indexes[n]`; its album text in the form it
    // sorts by (see Database.cpp) ends at folded_ends[n]; record r's album text as stored ends
    // at text_ends[r] in `texts` (kept for AlbumIndex, which is made only when asked for).
    struct AlbumIndexData {
        std::vector<int> indexes;
        std::string folded;
        std::vector<std::uint32_t> folded_ends;
        std::string texts;
        std::vector<std::uint32_t> text_ends;
    };

    // Reads every record once: its group value, its sort text when `sort_texts` is set, and what
    // the FILIs and the key index need; a large list in two halves side by side. In the month
    // view the CatMonths that the group values took in place of missing ones are then stored
    // (as StoreMissingCatMonths does), before anything moves.
    void CollectRecordTexts(SortScratch& scratch, bool sort_texts);
    // The same for records from..to-1; reads only.
    void CollectRecordRange(SortScratch& scratch, std::size_t from, std::size_t to,
                            bool sort_texts) const;
    // Takes room in `scratch` for `count` records (called on the thread that keeps the memory).
    void ReserveScratch(SortScratch& scratch, std::size_t count, bool sort_texts) const;
    // Puts the records in the order of their sort texts (sets scratch.order) and clears every
    // mark.
    void SortRecords(SortScratch& scratch);
    void BuildFILIs(const SortScratch& scratch);
    // Puts the positions of the records with a key in the order of their folded keys (equal
    // keys in position order) into scratch.sorted_keys; reads scratch.keys only.
    static void SortKeys(SortScratch& scratch);
    // The key index from SortKeys' result; scratch.order maps new positions to the positions the
    // keys were gathered at (empty: nothing moved).
    void BuildDBKeyIndex(const SortScratch& scratch);
    // A record moved, came, went or changed its key: KeyGeneration changes.
    void KeysChanged();
    // The record of the trimmed `key` whose folded text has `hash`, from the key hash table.
    int HashedKeyIndex(std::string_view key, std::uint64_t hash) const;
    // FindDbKey from the key hash table of keys[which[n]] into indexes[which[n]].
    void SearchKeyHashes(const std::vector<std::string_view>& keys,
                         const std::vector<std::uint32_t>& which, std::vector<int>& indexes) const;
    // Builds the album index when a rebuild left it to be built; with `entries` also the
    // AlbumIndexEntry list. Works on mutable members: user-interface thread only, like the rest.
    void EnsureAlbumIndex(bool entries) const;

    bool ValidIndex(int index) const { return index >= 0 && index < Count(); }
    // Group and album comparison texts used by BuildFILIs and CheckSortPosition.
    std::string AlbumText(int index) const;

    std::vector<TrackRecord> records_;
    std::vector<std::uint8_t> marks_;
    std::vector<int> key_index_;
    // The key index again by the hash of each folded key (see Database.cpp): FindDbKey uses it
    // only while no record has changed since it was built (hashed_generation_), when it finds
    // what the binary search would.
    std::vector<std::uint32_t> key_slots_;
    // Per record: whether it is the key index's entry for its key (built with key_slots_).
    std::vector<bool> key_entries_;
    std::uint64_t key_generation_;
    std::uint64_t hashed_generation_ = 0;
    std::vector<Filis> filis_;
    // The album index is built lazily: most views never need it, and building it costs as much
    // as the sort itself.
    mutable AlbumIndexData album_data_;
    mutable std::vector<AlbumIndexEntry> album_index_;
    mutable bool album_index_stale_ = false;   // a rebuild left it to be built
    mutable bool album_entries_stale_ = false; // album_index_ not yet made from album_data_
    database::ViewMode album_index_mode_ = database::ViewMode::AlbumArtist; // built for this mode
    std::shared_ptr<const TitlePieces> title_pieces_; // none before the first sort
    // Count() when the key index was last built; -1 once records were added or deleted since.
    int indexed_count_ = -1;

    database::ViewMode view_mode_ = database::ViewMode::AlbumArtist;
    std::vector<std::string> view_names_;
    std::vector<ViewKind> view_kinds_;

    bool sort_pending_ = false;
    bool removal_pending_ = false;
    bool view_reload_ = false;
    int save_countdown_ = -1;
    int save_delay_ = kDefaultSaveDelay;

    bool name_transposition_ = false;
    const core::Clock* clock_;
    core::ProgressMessages progress_;
    FieldChangeObserver field_observer_;
};

} // namespace jk::database
