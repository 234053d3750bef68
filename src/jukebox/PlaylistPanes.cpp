/*
 * Keeps the current playlist, the next-track choice with its play history, the list of saved
 * playlist files and the name box used to save or rename them, and reports every change to the
 * window through `events_` and to the rest of the program through `links_`. Most operations hand
 * the work to `playlist_` and then select or scroll rows. The playlist's own hook routes
 * structural changes through `StructureChanged`, and a `Batch` holds them back until the outermost
 * operation ends, so the window and the library reload once. Totals are not counted on each
 * change: a request flag or a changed row count makes `OneSecondTick` count them. After `ShutDown`
 * has run, `Flush` and `OneSecondTick` do nothing.
 */
#include "jukebox/PlaylistPanes.h"

#include "core/EventLog.h"
#include "core/Utf8.h"
#include "database/Volumes.h"
#include "playlists/PlaylistFile.h"

#include <algorithm>
#include <filesystem>
#include <numeric>

namespace jk::jukebox {

namespace fs = std::filesystem;
using playlists::EntryState;
using playlists::PlaylistEntry;

// Holds back the reaction to structural changes (the window's redraw, the library's "Playlist"
// view) until the outermost operation ends, so a replace or a load reloads the view once.
class PlaylistPanes::Batch {
public:
    // Batches nest. When `ReplaceWithSaved` calls `AddSaved`, which calls `LoadPlayList`, the
    // depth goes to 1 and then to 2, and only the outermost Batch can flush.
    explicit Batch(PlaylistPanes& panes) : panes_(panes) { ++panes_.batch_depth_; }
    // Flushes only when the depth returns to zero and a structural change was recorded meanwhile.
    // With depths 1 and 2, leaving the inner Batch drops the depth to 1 and does nothing; leaving
    // the outer one flushes once.
    ~Batch() {
        if (--panes_.batch_depth_ == 0 && panes_.structure_pending_) {
            panes_.Flush();
        }
    }
    // A copy would decrement `batch_depth_` a second time without having incremented it.
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

private:
    PlaylistPanes& panes_;
};

PlaylistPanes::PlaylistPanes(const database::Database& db, core::Dialogs& dialogs,
                             core::RandomSource& random, const core::Clock& clock,
                             PlaylistPanesFolders folders)
    : db_(db), dialogs_(dialogs), folders_(std::move(folders)), playlist_(db),
      next_(db, playlist_, history_, random, clock) {
    // Structural changes from the playlist go through `StructureChanged`, so open Batches hold
    // them back. Clearing the playlist moves the play history to its end.
    playlists::PlaylistHooks hooks;
    hooks.show_message = [this](const std::string& text, int seconds) { ShowTemp(text, seconds); };
    hooks.structure_changed = [this] { StructureChanged(); };
    hooks.cleared = [this] { history_.MoveToEnd(); };
    playlist_.SetHooks(std::move(hooks));
    // Gives `next_` working default callbacks before the owner supplies its own.
    SetPlayerState({});
}

void PlaylistPanes::SetPlayerState(playlists::PlayerState state) {
    // Only members the caller left unset receive a default. Callbacks the caller set are passed on
    // unchanged.
    if (!state.show_temp_message) {
        state.show_temp_message = [this](const std::string& text, int seconds) {
            ShowTemp(text, seconds);
        };
    }
    if (!state.show_short_message) {
        state.show_short_message = [this](const std::string& text) {
            if (events_.short_message_changed) {
                events_.short_message_changed(text);
            }
        };
    }
    if (!state.availability) {
        // Without an availability link, every database track counts as on a fixed disk.
        state.availability = [this](int index) {
            return links_.availability ? links_.availability(index)
                                       : static_cast<int>(database::kTrackOnFixedDisk);
        };
    }
    if (!state.playlist_row_chosen) {
        // By default a chosen row redraws the rows and scrolls to the row when it is not negative.
        // It also forces the short playlist message and asks for fresh totals.
        state.playlist_row_chosen = [this](int row) {
            if (events_.rows_changed) {
                events_.rows_changed();
            }
            if (row >= 0 && events_.scroll_to) {
                events_.scroll_to(row);
            }
            SetShortPLMsg(true);
            RequestTotals();
        };
    }
    next_.SetPlayerState(std::move(state));
}

std::vector<std::string> PlaylistPanes::Keys() const {
    // One key per row, in row order; duplicate tracks give duplicate keys.
    std::vector<std::string> keys;
    keys.reserve(static_cast<std::size_t>(playlist_.RowCount()));
    for (int row = 0; row < playlist_.RowCount(); ++row) {
        keys.push_back(playlist_.Entry(row).key);
    }
    return keys;
}

// --- Settings, start-up and shut-down --------------------------------------------------------

void PlaylistPanes::LoadSettings(const core::Settings& settings) {
    // The switches are set directly, without the button clicks and their messages; the window is
    // told once at the end.
    next_.SetShuffle(settings.buttons.shuffle_on);
    next_.SetRepeat(settings.buttons.repeat_on);
    history_.Load(settings.play_history);
    if (events_.switches_changed) {
        events_.switches_changed();
    }
}

void PlaylistPanes::StoreSettings(core::Settings& settings) {
    settings.buttons.shuffle_on = next_.Shuffle();
    settings.buttons.repeat_on = next_.Repeat();
    settings.play_history = history_.Keys();
}

std::string PlaylistPanes::RestartPath() const {
    return playlists::RestartPlaylistPath(folders_.user_files, folders_.program_name);
}

bool PlaylistPanes::ResumePlaying() {
    const std::string path = RestartPath();
    // The error_code overloads mean a missing or unreadable restart file gives false instead of
    // throwing.
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        return false;
    }
    ShowTemp("Restoring previous playlist", 2);
    // Clearing and loading happen in one Batch, so the view reloads once. The current track is
    // stopped between the clear and the load.
    Batch batch(*this);
    playlist_.ClearPlayList();
    if (links_.stop_track) {
        links_.stop_track();
    }
    LoadPlayList(path);
    return true;
}

void PlaylistPanes::ShutDown() {
    // A second call does nothing, so the restart file is written at most once.
    if (shut_down_) {
        return;
    }
    if (playlist_.Empty()) {
        // An older restart playlist would bring back rows the user had cleared.
        std::error_code error;
        fs::remove(RestartPath(), error);
    } else {
        SaveRestartPlaylist();
    }
    // Nothing is redrawn or reloaded from here on.
    shut_down_ = true;
    // `shut_down_` is already set at this point, so any structural change this clear reports ends
    // in a `Flush` that returns early.
    playlist_.ClearPlayList();
    saved_.clear();
}

void PlaylistPanes::OneSecondTick(TimePoint) {
    if (shut_down_) {
        return;
    }
    // Counts again when asked, or when rows were added or removed since the last count.
    // `totals_all_` keeps the scope the totals button last chose.
    if (totals_requested_ || counted_rows_ != playlist_.RowCount()) {
        GetPlayListStats(totals_all_);
    }
}

// --- Playlist files --------------------------------------------------------------------------

playlists::PlaylistHeader PlaylistPanes::Header() const {
    playlists::PlaylistHeader header;
    // The position is the playing row, and the seconds cover every row (the `true` scope);
    // `ShortPlaylistMessage` uses the `false` scope.
    header.position = playlist_.PlayingRow();
    header.total_seconds = playlist_.GetPlayListInfo(true).seconds;
    header.count = playlist_.RowCount();
    header.repeat = next_.Repeat();
    header.shuffle = next_.Shuffle();
    return header;
}

bool PlaylistPanes::SavePlayListToFile(const std::string& path, bool with_m3u) {
    // The pending selection is taken and cleared before anything else. It therefore applies to
    // exactly one save, even when an empty playlist returns false right away.
    std::optional<std::vector<PlaylistEntry>> selected = std::move(save_selected_);
    save_selected_.reset();
    if (playlist_.Empty()) {
        return false;
    }
    // The entries and the header are copied before the reset below, so the file keeps the played
    // marks the rows had.
    const std::vector<PlaylistEntry> entries =
        selected ? std::move(*selected) : playlist_.Entries();
    const playlists::PlaylistHeader header = Header();
    // The lines taken keep their marks; the playlist starts over.
    if (playlist_.AllPlayed() && playlist_.ResetPlayList() && events_.rows_changed) {
        events_.rows_changed();
    }
    std::string error;
    // A write failure is logged, and the caller sees only false.
    if (!playlists::SavePlaylistFiles(path, header, entries, db_, with_m3u, &error)) {
        core::WriteLog("Unable to save the playlist " + path + " - " + error, true, true);
        return false;
    }
    return true;
}

bool PlaylistPanes::SaveRestartPlaylist() {
    // The restart file must hold the whole playlist. A pending drag-save selection is set aside
    // for this save and put back afterwards, so the next user save still uses it.
    std::optional<std::vector<PlaylistEntry>> pending = std::move(save_selected_);
    save_selected_.reset();
    const bool saved = SavePlayListToFile(RestartPath(), false);
    save_selected_ = std::move(pending);
    return saved;
}

int PlaylistPanes::LoadPlayList(const std::string& path) {
    // Returns the number of rows added, or 0 when the file did not load; in that case only the
    // renumbering happens.
    core::BusyCursor busy(dialogs_);
    Batch batch(*this);
    playlists::PlaylistFileContent content = playlists::ReadPlaylistFile(path, db_);
    if (content.status != playlists::PlaylistReadStatus::Loaded) {
        playlist_.RenumberPlaylist();
        return 0;
    }
    const bool was_empty = playlist_.Empty();
    // Shuffle and repeat from the file apply only to an empty playlist; appending to existing rows
    // keeps the current switches.
    if (was_empty) {
        // Through the buttons, so their messages show.
        if (content.repeat != next_.Repeat()) {
            next_.RepeatBtnClick();
        }
        if (content.shuffle != next_.Shuffle()) {
            next_.ShuffleBtnClick();
        }
        if (events_.switches_changed) {
            events_.switches_changed();
        }
    }
    const int first = playlist_.RowCount();
    for (PlaylistEntry& entry : content.entries) {
        // After the rows already there in the order of arrival.
        entry.sequence = playlist_.RowCount();
        playlist_.AppendEntry(std::move(entry));
    }
    const int added = playlist_.RowCount() - first;
    if (playlist_.AllPlayed()) {
        playlist_.ResetPlayList();
    }
    // The stored position is honoured only for an empty playlist and only when it falls inside the
    // rows added. A position of 2 with 5 entries requests row 2; a position of 7 with 5 entries is
    // ignored.
    if (was_empty && content.position && *content.position < added) {
        playlist_.SetRequestedRow(first + *content.position);
    }
    playlist_.RenumberPlaylist();
    // Inside the Batch, so the flush happens when this method returns.
    if (added > 0) {
        StructureChanged();
    }
    return added;
}

// --- Totals ----------------------------------------------------------------------------------

void PlaylistPanes::GetPlayListStats(bool all) {
    // The row count is recorded and the request cleared first, so `OneSecondTick` stops counting
    // until something changes again.
    counted_rows_ = playlist_.RowCount();
    totals_requested_ = false;
    const playlists::PlaylistInfo info = playlist_.GetPlayListInfo(all);
    PlaylistTotals totals;
    totals.tracks = info.count;
    totals.time = playlists::TotalTimeText(info.seconds);
    std::vector<int> statuses;
    statuses.reserve(static_cast<std::size_t>(playlist_.RowCount()));
    for (const int index : playlist_.DatabaseIndexes()) {
        // A negative database index counts as unavailable, without asking the availability link.
        if (index < 0) {
            statuses.push_back(database::kTrackUnavailable);
        } else {
            statuses.push_back(links_.availability ? links_.availability(index)
                                                   : database::kTrackOnFixedDisk);
        }
    }
    totals.lamp = playlists::PlaylistLedColour(statuses);
    totals_ = totals;
    if (events_.totals_changed) {
        events_.totals_changed(totals_);
    }
    // Not forced, so the status text changes only where `ShortPlaylistMessage` decides it should.
    SetShortPLMsg(false);
}

void PlaylistPanes::TotalsPressed(bool down) {
    // Remembered so that the later recounts in `OneSecondTick` use the same scope as the button.
    totals_all_ = down;
    GetPlayListStats(down);
}

void PlaylistPanes::SetShortPLMsg(bool force) {
    // Reads the current status text when a getter is set, otherwise uses empty text. The window is
    // told only when the text actually changes.
    const std::string current = short_message_ ? short_message_() : std::string();
    const std::string text =
        playlists::ShortPlaylistMessage(current, playlist_.GetPlayListInfo(false).seconds, force);
    if (text != current && events_.short_message_changed) {
        events_.short_message_changed(text);
    }
}

// --- The library's items ---------------------------------------------------------------------

void PlaylistPanes::AddLibraryItem(const std::string& name, int first, int last) {
    core::BusyCursor busy(dialogs_);
    std::vector<int> added;
    {
        Batch batch(*this); // the window learns of the rows before it selects them
        added = playlist_.AddItemsToPlayList(name, first, last);
    }
    // Selects the added rows and scrolls to the last one; `ReplaceWithLibraryItem` scrolls to the
    // first one instead.
    if (!added.empty()) {
        Select(added, added.back());
    }
}

void PlaylistPanes::ReplaceWithLibraryItem(const std::string& name, int first, int last) {
    core::BusyCursor busy(dialogs_);
    std::vector<int> added;
    {
        Batch batch(*this);
        playlist_.ClearPlayList();
        added = playlist_.AddItemsToPlayList(name, first, last);
    }
    if (!added.empty()) {
        Select(added, added.front());
    }
}

void PlaylistPanes::RemoveLibraryItem(const std::string& name, int first, int last) {
    int scroll = -1;
    {
        Batch batch(*this);
        scroll = playlist_.RemoveItemsFromPlaylist(name, first, last);
    }
    // A negative result means nothing to scroll to; the selection is cleared in both cases.
    if (scroll >= 0) {
        Select({}, scroll);
    }
}

void PlaylistPanes::ClearPlayList() {
    // No Batch here, so any structural change the playlist reports through its hooks flushes at
    // once.
    playlist_.ClearPlayList();
}

// --- The playlist's buttons, keys and clicks ------------------------------------------------

void PlaylistPanes::PromoteRows(const std::vector<int>& selected) {
    // Promoted rows scroll to the topmost one, demoted rows to the bottommost one.
    const std::vector<int> rows = playlist_.Promote(selected);
    if (!rows.empty()) {
        Select(rows, rows.front());
    }
}

void PlaylistPanes::DemoteRows(const std::vector<int>& selected) {
    const std::vector<int> rows = playlist_.Demote(selected);
    if (!rows.empty()) {
        Select(rows, rows.back());
    }
}

void PlaylistPanes::MoveRows(const std::vector<int>& rows, int target) {
    const std::vector<int> moved = playlist_.MovePlaylistNodes(rows, target);
    if (!moved.empty()) {
        Select(moved, moved.front());
    }
}

void PlaylistPanes::DeleteRows(const std::vector<int>& selected) {
    // Selects and scrolls to the row the playlist returns; when that row is negative, the
    // selection is emptied and nothing scrolls.
    const int next = playlist_.DeleteRows(selected);
    Select(next >= 0 ? std::vector<int>{next} : std::vector<int>{}, next);
}

void PlaylistPanes::RemoveDuplicates() {
    core::BusyCursor busy(dialogs_);
    playlist_.RemoveDuplicates();
}

void PlaylistPanes::RemoveDrawnOrphans() {
    playlist_.RemovePlayListOrphans({});
}

void PlaylistPanes::SetSwitches(bool shuffle, bool repeat) {
    // The setters, not the button clicks, so no messages are shown, unlike in `LoadPlayList`.
    next_.SetShuffle(shuffle);
    next_.SetRepeat(repeat);
    if (events_.switches_changed) {
        events_.switches_changed();
    }
}

void PlaylistPanes::ClearPlayingMark() {
    // Does nothing when no row is playing.
    if (playlist_.PlayingRow() >= 0) {
        playlist_.ClearPLPlayingIcon();
        MarksChanged();
    }
}

void PlaylistPanes::ResetPlayedWhenAllPlayed() {
    // The rows are redrawn only when every row was played and the reset reports a change.
    if (playlist_.AllPlayed() && playlist_.ResetPlayList()) {
        MarksChanged();
    }
}

void PlaylistPanes::ClearPlayed() {
    playlist_.ClearPlayed();
    MarksChanged();
}

void PlaylistPanes::ToggleStateIcon(int row) {
    playlist_.ToggleStateIcon(row);
    MarksChanged();
}

void PlaylistPanes::ToggleWithSpace(int row) {
    playlist_.ToggleWithSpace(row);
    MarksChanged();
}

void PlaylistPanes::PlayRow(int row) {
    // Rows the playlist cannot map to a node are ignored. Otherwise the request is set and drawn
    // before the player is asked to play.
    if (playlist_.GetNodeFromIndex(row) < 0) {
        return;
    }
    playlist_.SetRequestedRow(row);
    MarksChanged();
    if (links_.play_row) {
        links_.play_row();
    }
}

void PlaylistPanes::SortByColumn(int column, int current_row) {
    const int row = playlist_.SortByColumn(column, current_row);
    if (row >= 0) {
        Select({row}, row);
    }
}

void PlaylistPanes::DropLibraryItem(const std::string& name, int first, int last, int target) {
    // Rejects empty or out-of-range ranges and clamps the end to the last track. With 50 tracks, a
    // range of 5 to 100 adds tracks 5 to 49, and a range starting at 60 adds nothing.
    if (first < 0 || first > last || first >= db_.Count()) {
        return;
    }
    core::BusyCursor busy(dialogs_);
    std::vector<int> added;
    {
        Batch batch(*this);
        added = playlist_.AddItemsBefore(name, first, std::min(last, db_.Count() - 1), target);
    }
    if (!added.empty()) {
        Select(added, added.front());
    }
}

void PlaylistPanes::MarksChanged() {
    // Marks and icons do not change the structure, so there is no `Flush` and no
    // `playlist_changed`; the totals are recounted at the next tick.
    RequestTotals();
    if (events_.rows_changed) {
        events_.rows_changed();
    }
}

// --- Saved playlists -------------------------------------------------------------------------

int PlaylistPanes::RefreshSavedLists(const std::string& select) {
    // Reads the saved playlists again from the user folder. An empty name selects nothing (-1);
    // the selected row is returned.
    saved_ = playlists::GetSavedPlayLists(folders_.user_files, db_);
    const int row = select.empty() ? -1 : FindSaved(select);
    SavedChanged(row);
    return row;
}

int PlaylistPanes::FindSaved(const std::string& name) const {
    // Case-insensitive comparison; the first matching row wins.
    for (std::size_t row = 0; row < saved_.size(); ++row) {
        if (core::EqualsIgnoreCase(saved_[row].name, name)) {
            return static_cast<int>(row);
        }
    }
    return -1;
}

void PlaylistPanes::SortSaved(int column, int current_row) {
    // Only columns 0 to 2 sort, and only when there are at least two rows.
    if (column < 0 || column > 2 || saved_.size() < 2) {
        return;
    }
    // Clicking the same column again flips the order, while a new column starts ascending.
    // Clicking column 1 three times gives ascending, descending, then ascending.
    saved_sort_descending_ = column == saved_sort_column_ && !saved_sort_descending_;
    saved_sort_column_ = column;
    const std::string current =
        ValidSaved(current_row) ? saved_[static_cast<std::size_t>(current_row)].path : "";
    std::stable_sort(
        saved_.begin(), saved_.end(),
        [column, descending = saved_sort_descending_](const playlists::SavedPlaylistRow& a,
                                                      const playlists::SavedPlaylistRow& b) {
            // Keys are compared upper-cased, so letter case does not matter. The stable sort keeps
            // the previous order among equal keys.
            const std::string ka = core::ToUpperUtf8(playlists::SavedListSortKey(a, column));
            const std::string kb = core::ToUpperUtf8(playlists::SavedListSortKey(b, column));
            return descending ? kb < ka : ka < kb;
        });
    int select = -1;
    // The previously current row is found again by its path after the sort; with duplicate paths,
    // the last one wins.
    for (std::size_t row = 0; row < saved_.size(); ++row) {
        if (!current.empty() && saved_[row].path == current) {
            select = static_cast<int>(row);
        }
    }
    SavedChanged(select);
}

int PlaylistPanes::AddSaved(int row) {
    // An invalid row adds nothing and returns 0.
    if (!ValidSaved(row)) {
        return 0;
    }
    return LoadPlayList(saved_[static_cast<std::size_t>(row)].path);
}

bool PlaylistPanes::AddSavedNamed(const std::string& name) {
    const int row = FindSaved(name);
    if (row < 0) {
        return false;
    }
    // The found row is selected in the saved list before its tracks are loaded.
    SavedChanged(row);
    AddSaved(row);
    return true;
}

int PlaylistPanes::ReplaceWithSaved(int row) {
    // The row is checked before clearing, so an invalid row leaves the playlist untouched.
    if (!ValidSaved(row)) {
        return 0;
    }
    Batch batch(*this);
    playlist_.ClearPlayList();
    return AddSaved(row);
}

int PlaylistPanes::MergeSaved(int row) {
    Batch batch(*this);
    // Returns the rows loaded, counted before the duplicates are removed.
    const int added = AddSaved(row);
    playlist_.RemoveDuplicates();
    return added;
}

void PlaylistPanes::RemoveSavedFromCurrent(int row) {
    if (!ValidSaved(row)) {
        return;
    }
    const playlists::SavedPlaylistRow& saved = saved_[static_cast<std::size_t>(row)];
    // Every entry line counts, also one whose track has left the database: the playlist may
    // still hold it as an orphan.
    const playlists::PlaylistFileContent content =
        playlists::ReadPlaylistFile(saved.path, [](std::string_view) { return true; });
    std::vector<std::string> keys;
    keys.reserve(content.entries.size());
    for (const PlaylistEntry& entry : content.entries) {
        keys.push_back(entry.key);
    }
    int scroll = -1;
    {
        Batch batch(*this);
        // Removes every row whose key the file lists, inside one Batch.
        scroll = playlist_.RemoveKeysFromPlaylist(saved.name, keys);
    }
    if (scroll >= 0) {
        Select({}, scroll);
    }
}

bool PlaylistPanes::DeleteSaved(int row) {
    if (!ValidSaved(row)) {
        return false;
    }
    // When the file cannot be deleted, the failure is logged and the list is left unchanged. On
    // success only the row is erased; the folder is not read again.
    if (!playlists::DeleteSavedPlaylist(saved_[static_cast<std::size_t>(row)].path)) {
        core::WriteLog("Unable to delete the saved playlist " +
                           saved_[static_cast<std::size_t>(row)].path,
                       true, true);
        return false;
    }
    saved_.erase(saved_.begin() + row);
    SavedChanged(-1);
    return true;
}

std::vector<PlaylistEntry> PlaylistPanes::EntriesOf(std::vector<int> rows) const {
    // Sorts and removes duplicate rows and drops rows outside the playlist: {4, 1, 4, 9} with 5
    // rows gives the entries of rows 1 and 4, in that order.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<PlaylistEntry> entries;
    for (const int row : rows) {
        if (row >= 0 && row < playlist_.RowCount()) {
            entries.push_back(playlist_.Entry(row));
        }
    }
    return entries;
}

int PlaylistPanes::DropRowsOnSaved(int row, const std::vector<int>& rows) {
    // Returns -1 for an invalid row, when saving is not allowed, or when appending fails;
    // otherwise the number of lines appended.
    if (!ValidSaved(row) || !folders_.saving_allowed) {
        return -1;
    }
    playlists::SavedPlaylistRow& saved = saved_[static_cast<std::size_t>(row)];
    std::string error;
    const int appended = playlists::AppendToSavedPlaylist(saved.path, EntriesOf(rows), db_, &error);
    if (appended < 0) {
        core::WriteLog("Unable to add to the saved playlist " + saved.path + " - " + error, true,
                       true);
        return -1;
    }
    // The row's information is read again from the changed file, but its `position` is kept from
    // before.
    const int position = saved.position;
    saved = playlists::GetSavedPlaylistInfo(saved.path, db_);
    saved.position = position;
    SavedChanged(row);
    return appended;
}

void PlaylistPanes::DropRowsOnEmptySpace(const std::vector<int>& rows) {
    // The dropped rows are held for the next save. The saved list's selection is cleared and the
    // name box opens with an empty name.
    save_selected_ = EntriesOf(rows);
    SavedChanged(-1);
    PressSave(-1);
}

int PlaylistPanes::DropSavedOnPlaylist(int row, int target) {
    // Loaded rows are appended at the end: with 10 rows and 3 added, they are rows 10, 11 and 12.
    const int first = playlist_.RowCount();
    std::vector<int> rows;
    {
        Batch batch(*this);
        const int added = AddSaved(row);
        if (added <= 0) {
            // Returning inside the scope still flushes through the Batch's destructor.
            return added;
        }
        rows.resize(static_cast<std::size_t>(added));
        std::iota(rows.begin(), rows.end(), first);
        // The rows are moved before the target only when it lies among the old rows; otherwise
        // they stay at the end.
        if (target >= 0 && target < first) {
            rows = playlist_.MovePlaylistNodes(rows, target);
        }
    }
    Select(rows, rows.front());
    return static_cast<int>(rows.size());
}

bool PlaylistPanes::RenameInPlace(int row, const std::string& typed) {
    if (!ValidSaved(row)) {
        return false;
    }
    const playlists::InPlaceRename plan =
        playlists::PlanInPlaceRename(saved_[static_cast<std::size_t>(row)].path, typed);
    bool replace = false;
    // Ignore does nothing. AskReplace asks for confirmation with No as the default, and a refusal
    // leaves the files as they were.
    switch (plan.step) {
    case playlists::InPlaceRename::Step::Ignore:
        return false;
    case playlists::InPlaceRename::Step::Rename:
        break;
    case playlists::InPlaceRename::Step::AskReplace:
        replace =
            dialogs_.MyMessageDlg(plan.question, core::DlgAlign::Left, core::DlgKind::Confirm,
                                  core::mbYes | core::mbNo, core::mbNo, 1, false) == core::mrYes;
        if (!replace) {
            return false;
        }
        break;
    }
    std::string error;
    if (!playlists::CarryOutRename(plan, replace, &error)) {
        core::WriteLog("Unable to rename the saved playlist " + plan.old_path + " - " + error, true,
                       true);
        return false;
    }
    // Refreshes the list and selects the new file name without its extension.
    RefreshSavedLists(fs::path(plan.new_path).stem().string());
    return true;
}

// --- The name box ----------------------------------------------------------------------------

void PlaylistPanes::SetBox(NameBoxMode mode, std::string text) {
    // Every mode or text change is reported to the window.
    box_mode_ = mode;
    box_text_ = std::move(text);
    if (events_.name_box_changed) {
        events_.name_box_changed();
    }
}

void PlaylistPanes::PressSave(int selected) {
    // The Save button does nothing while the playlist is empty or a rename is under way.
    if (playlist_.Empty() || box_mode_ == NameBoxMode::Rename) {
        return;
    }
    // The first press opens the box, prefilled with the selected saved playlist's name or left
    // empty. A press while the box is open saves under the typed name.
    if (box_mode_ == NameBoxMode::Hidden) {
        SetBox(NameBoxMode::Save,
               ValidSaved(selected) ? saved_[static_cast<std::size_t>(selected)].name : "");
        return;
    }
    SaveUnderBoxName();
}

void PlaylistPanes::StartRename(int row) {
    // A rename starts only from a hidden box.
    if (box_mode_ != NameBoxMode::Hidden || !ValidSaved(row)) {
        return;
    }
    rename_from_ = saved_[static_cast<std::size_t>(row)].name;
    SetBox(NameBoxMode::Rename, rename_from_);
}

void PlaylistPanes::BoxEnter() {
    if (box_mode_ == NameBoxMode::Save) {
        if (!playlist_.Empty()) {
            SaveUnderBoxName();
        }
    } else if (box_mode_ == NameBoxMode::Rename) {
        RenameFromBox();
    }
}

void PlaylistPanes::BoxExit() {
    // The typed text is kept when the box is hidden.
    rename_from_.clear();
    if (box_mode_ != NameBoxMode::Hidden) {
        SetBox(NameBoxMode::Hidden, box_text_);
    }
}

void PlaylistPanes::SaveUnderBoxName() {
    // An empty planned name saves nothing, but the box still closes and the saved list is
    // refreshed with nothing selected.
    const playlists::SaveTarget target = playlists::PlanSave(folders_.user_files, box_text_);
    if (!target.name.empty()) {
        bool save = true;
        if (target.exists) {
            switch (dialogs_.MyMessageDlg(
                target.question, core::DlgAlign::Left, core::DlgKind::Warning,
                core::mbYes | core::mbNo | core::mbCancel, core::mbNo, 1, false)) {
            case core::mrYes:
                // The old file is replaced whole by the atomic write, so a failed save keeps it.
                break;
            // Cancel closes the box without saving, unlike No, which keeps the box open.
            case core::mrCancel:
                save = false;
                break;
            default:
                return; // No: the box stays for another name
            }
        }
        if (save) {
            SavePlayListToFile(target.path, true);
        }
    }
    SetBox(NameBoxMode::Hidden, box_text_);
    RefreshSavedLists(target.name);
}

void PlaylistPanes::RenameFromBox() {
    const playlists::BoxRename result =
        playlists::RenameSavedPlaylist(folders_.user_files, rename_from_, box_text_);
    using Kind = playlists::BoxRename::Kind;
    switch (result.kind) {
    // Ignored leaves the box open as it is.
    case Kind::Ignored:
        return;
    case Kind::NameTaken:
        static_cast<void>(dialogs_.MyMessageDlg(result.message, core::DlgAlign::Left,
                                                core::DlgKind::Warning, core::mbOK, core::mbOK, 1,
                                                false));
        // After the warning, the box reopens in rename mode with the text the result suggests.
        SetBox(NameBoxMode::Rename, result.box_text);
        return;
    case Kind::Failed:
        core::WriteLog("Unable to rename the saved playlist " + rename_from_ + " - " +
                           result.message,
                       true, true);
        // The failure is logged and shown, and the box stays open.
        static_cast<void>(dialogs_.MyMessageDlg(result.message, core::DlgAlign::Left,
                                                core::DlgKind::Error, core::mbOK, core::mbOK, 1,
                                                false));
        return;
    case Kind::Renamed:
        break;
    }
    // On success, the box is hidden holding the name derived from the typed text, and that name is
    // selected in the refreshed list.
    const std::string name = playlists::NameBoxText(box_text_);
    rename_from_.clear();
    SetBox(NameBoxMode::Hidden, name);
    RefreshSavedLists(name);
}

// --- Helpers ---------------------------------------------------------------------------------

void PlaylistPanes::StructureChanged() {
    // Recorded always; flushed at once only when no Batch is open.
    structure_pending_ = true;
    if (batch_depth_ == 0) {
        Flush();
    }
}

void PlaylistPanes::Flush() {
    // The pending flag is cleared even after shut-down, so no later Batch flushes an old change.
    structure_pending_ = false;
    if (shut_down_) {
        return;
    }
    // The totals are only requested here and are counted by the next `OneSecondTick`.
    totals_requested_ = true;
    if (events_.rows_changed) {
        events_.rows_changed();
    }
    if (links_.playlist_changed) {
        links_.playlist_changed();
    }
}

void PlaylistPanes::Select(const std::vector<int>& rows, int scroll_to) const {
    if (events_.select_rows) {
        events_.select_rows(rows);
    }
    // Scrolls only to a non-negative row; the selection is passed on even when it is empty.
    if (scroll_to >= 0 && events_.scroll_to) {
        events_.scroll_to(scroll_to);
    }
}

void PlaylistPanes::SavedChanged(int select) const {
    if (events_.saved_list_changed) {
        events_.saved_list_changed(select);
    }
}

void PlaylistPanes::ShowTemp(const std::string& text, int seconds) const {
    dialogs_.ShowTempMsg(text, core::TempMsgKind::Small, seconds, true);
}

} // namespace jk::jukebox
