/*
 * The library side of the jukebox window: it ties a view bar, view list and genre lists, a
 * view-mode selector, a tree builder, a track list and row icons to the database, and reports
 * every change to the window through optional event callbacks. LoadView is the hub. It copies the
 * level flags from the settings into the builder, drops the old track list and current item,
 * builds the tree for the bar's current view, writes the flags back and selects the node the build
 * chose. The current item (current_) is a node kind plus a database index range, and the playlist
 * actions pass it to the optional playlist links. The timer ticks drive the bar's scroll repeat,
 * the mode selector's countdown and the blinking caption while a view reload is pending.
 */
#include "jukebox/LibraryPanes.h"

#include "core/Utf8.h"

#include <algorithm>

namespace jk::jukebox {

using library::NodeId;
using library::NodeKind;

namespace {

// Rows above which a track-list sort shows the busy cursor.
constexpr int kBusySortRows = 1000;

} // namespace

// track_list_ and icons_ both work on the tree that builder_ holds, and views_ works on genres_;
// builder_ also gets the dialogs so that it can report to the user.
LibraryPanes::LibraryPanes(database::Database& db, core::Dialogs& dialogs, core::Settings& settings)
    : db_(db), dialogs_(dialogs), settings_(settings), views_(db, genres_), bar_(views_),
      mode_selector_(db), builder_(db, views_, &dialogs), track_list_(db, builder_.Tree()),
      icons_(builder_.Tree(), db) {}

void LibraryPanes::SetTrackIconFunction(std::function<int(int)> track_icon) {
    icons_.SetTrackIconFunction(std::move(track_icon));
}

void LibraryPanes::ShowViewNames() {
    // The genre lists are rebuilt before the view names change. The bar then restores the saved
    // current view and first visible button, which StoreSettings writes.
    views_.CheckLoadedViewNames();
    genres_.RebuildGenreLists(db_);
    views_.ViewNamesChange();
    bar_.Restore(settings_.buttons.current_view, settings_.buttons.view_button_pos);
    if (events_.view_bar_changed) {
        events_.view_bar_changed();
    }
}

void LibraryPanes::ViewModeChanged() {
    if (events_.view_mode_changed) {
        events_.view_mode_changed();
    }
}

void LibraryPanes::RefreshCategoryAndGenreLists() {
    // The view names are redone only when the rebuild reports a custom genre, so a plain refresh
    // leaves the bar alone.
    bool custom_found = false;
    genres_.RebuildGenreLists(db_, &custom_found);
    if (custom_found) {
        views_.ViewNamesChange();
        if (events_.view_bar_changed) {
            events_.view_bar_changed();
        }
    }
}

SearchLibraryLinks LibraryPanes::SearchLinks() {
    // The four links a search session calls, in order: turn the view filter off, clear the search
    // view codes, refresh the category and genre lists, and show a results view by name.
    return {[this] { builder_.Filter().on = false; }, [this] { views_.ClearSearchViewCodes(); },
            [this] { RefreshCategoryAndGenreLists(); },
            [this](const std::string& view_name) { ShowResultsView(view_name); }};
}

void LibraryPanes::ShowResultsView(const std::string& view_name) {
    // An empty name never matches. When no view has the name, the bar stays where it is and the
    // current view is simply reloaded.
    for (int view = 0; view < library::ViewList::kViewCount; ++view) {
        if (!view_name.empty() && views_.Name(view) == view_name) {
            bar_.SetCurrentView(view);
            if (events_.view_bar_changed) {
                events_.view_bar_changed();
            }
            break;
        }
    }
    LoadView();
}

void LibraryPanes::LoadView(NodeId selected) {
    // Until ready_ is set, loads are ignored, so early callers cause no tree build.
    if (!ready_) {
        return;
    }
    // The pending mode step is cancelled because this load already uses the current mode, so its
    // countdown must not reload a second time.
    mode_selector_.CancelCountdown();
    library::LevelFlags& flags = builder_.Flags();
    flags.album_nodes_on = settings_.display.album_nodes_on;
    flags.hide_album_nodes = settings_.display.hide_album_nodes;
    flags.track_nodes_on = settings_.display.track_nodes_on;
    // Without a playlist_keys_ source, the builder gets no playlist keys.
    const std::vector<std::string> keys =
        playlist_keys_ ? playlist_keys_() : std::vector<std::string>();
    // Every row and node id of the old tree dies here.
    track_list_.Clear();
    current_ = library::TNodeInfo{};
    const library::LoadViewResult result = builder_.LoadView(bar_.CurrentView(), keys, selected);
    icons_.Clear();
    // A change of view mode resets the level flags: the settings follow.
    settings_.display.album_nodes_on = flags.album_nodes_on;
    settings_.display.hide_album_nodes = flags.hide_album_nodes;
    settings_.display.track_nodes_on = flags.track_nodes_on;
    if (events_.tree_rebuilt) {
        events_.tree_rebuilt(result);
    }
    // When result.select is no node of the new tree, SetCurrentNode leaves current_ empty.
    SetCurrentNode(result.select);
    if (events_.view_mode_changed) {
        events_.view_mode_changed();
    }
    // The view-reload flag is clear now: the caption stops blinking.
    SetModeCaptionMarked(false);
}

void LibraryPanes::PlaylistChanged() {
    // Only a playlist view shows the playlist's content, so only that view is reloaded, keeping
    // the current node.
    if (views_.Kind(bar_.CurrentView()) == database::ViewKind::vkPlaylist) {
        LoadView(current_.node);
    }
}

bool LibraryPanes::CurrentRange(int& first, int& last) const {
    // Ranges are clamped to the database. For example, first_index 5, last_index 12 and Count 10
    // give first 5, last 9 and true, while first_index 10 gives false. On false, first and last
    // are left untouched.
    if (current_.kind == NodeKind::Nothing || current_.first_index < 0 ||
        current_.first_index >= db_.Count()) {
        return false;
    }
    first = current_.first_index;
    last = std::min(current_.last_index, db_.Count() - 1);
    return first <= last;
}

void LibraryPanes::AddCurrentItemToPlaylist() {
    int first = 0;
    int last = 0;
    if (playlist_links_.add && CurrentRange(first, last)) {
        // Copied: adding may reload a "Playlist" view, which replaces the current item.
        const std::string name = current_.name;
        playlist_links_.add(name, first, last);
    }
}

void LibraryPanes::ReplacePlaylistWithCurrentItem() {
    // Same as adding, but the playlist is replaced; the name is copied for the same reason.
    int first = 0;
    int last = 0;
    if (playlist_links_.replace && CurrentRange(first, last)) {
        const std::string name = current_.name;
        playlist_links_.replace(name, first, last);
    }
}

void LibraryPanes::RemoveCurrentItemFromPlaylist() {
    // Same pattern for removal of the item's records from the playlist.
    int first = 0;
    int last = 0;
    if (playlist_links_.remove && CurrentRange(first, last)) {
        const std::string name = current_.name;
        playlist_links_.remove(name, first, last);
    }
}

library::TreeKeyAction LibraryPanes::KeyDown(library::TreeKey key, bool jump, bool shift,
                                             const library::TreeKeyPosition& at) {
    // Enter adds the current item to the playlist and Shift+Enter replaces the playlist with it.
    // Enter with no current row is reported as not handled, and every other key goes to the shared
    // tree key handling.
    if (key == library::TreeKey::Enter) {
        if (!at.has_current) {
            return {library::TreeKeyAction::Kind::NotHandled, -1};
        }
        if (shift) {
            ReplacePlaylistWithCurrentItem();
        } else {
            AddCurrentItemToPlaylist();
        }
        return {library::TreeKeyAction::Kind::Handled, -1};
    }
    return library::LibTreeKeyDown(key, jump, at);
}

void LibraryPanes::ItemIconClicked(bool right_button) {
    // In edit-view mode the icon toggles the item's membership of the view instead.
    if (builder_.EditViewMode()) {
        return;
    }
    // A right click removes the item from the playlist, a left click adds it.
    if (right_button) {
        RemoveCurrentItemFromPlaylist();
    } else {
        AddCurrentItemToPlaylist();
    }
}

void LibraryPanes::TrackDoubleClicked(bool shift) {
    if (current_.kind != NodeKind::Track) {
        return;
    }
    // With a play_now link the track plays at once, with shift passed on; without one, it is only
    // added to the playlist.
    if (playlist_links_.play_now) {
        playlist_links_.play_now(current_.first_index, shift);
    } else {
        AddCurrentItemToPlaylist();
    }
}

void LibraryPanes::SelectViewButton(int button) {
    // A button the bar does not select (false) changes nothing. Otherwise the filter is switched
    // off before the new view loads.
    if (!bar_.SelectButton(button)) {
        return;
    }
    core::BusyCursor busy(dialogs_);
    builder_.Filter().on = false;
    if (events_.view_bar_changed) {
        events_.view_bar_changed();
    }
    LoadView();
}

void LibraryPanes::RenameViewButton(int button, const std::string& name) {
    // The bar decides whether the rename needs a reload; if it does, the current node is kept.
    const bool reload = bar_.RenameButtonView(button, name);
    if (events_.view_bar_changed) {
        events_.view_bar_changed();
    }
    if (reload) {
        LoadView(current_.node);
    }
}

void LibraryPanes::MoveViewButton(int button, bool to_left) {
    core::BusyCursor busy(dialogs_);
    if (bar_.MoveButtonView(button, to_left) && events_.view_bar_changed) {
        events_.view_bar_changed();
    }
}

int LibraryPanes::DropCurrentItemOnViewButton(int button) {
    // With no current item, 0 is returned and the bar is not called.
    if (current_.kind == NodeKind::Nothing || current_.first_index < 0) {
        return 0;
    }
    std::vector<int> indexes;
    // Only records of the clamped range that carry the InView mark are passed to the drop. A
    // first_index at or past Count gives an empty list.
    const int last = std::min(current_.last_index, db_.Count() - 1);
    for (int i = current_.first_index; i <= last; ++i) {
        if (db_.HasMark(i, database::RecordMark::InView)) {
            indexes.push_back(i);
        }
    }
    // The item is named by the range's first record.
    const int first = current_.first_index;
    std::string name;
    // Groups are named by album artist, albums by album title and tracks by track title; a Master
    // node or any other kind gives an empty name.
    switch (current_.kind) {
    case NodeKind::Group:
        name = db_.GetDbField(first, database::AlbumArtist);
        break;
    case NodeKind::Album:
        name = db_.GetDbField(first, database::AlbumTitle);
        break;
    case NodeKind::Track:
        name = db_.GetDbField(first, database::TrackTitle);
        break;
    default:
        break;
    }
    const library::ViewBar::DropResult result = bar_.DropOnButton(button, name, indexes);
    if (!result.message.empty()) {
        dialogs_.ShowTempMsg(result.message, core::TempMsgKind::Small, 3, true);
    }
    if (result.reload_current) {
        LoadView(current_.node);
    }
    return result.processed;
}

void LibraryPanes::PressScrollButton(bool forward, bool big_step) {
    // Pressing starts the bar scrolling. Its repeat runs from HiTimerTick until
    // ReleaseScrollButton stops it.
    bar_.PressScrollButton(forward, big_step);
    if (events_.view_bar_changed) {
        events_.view_bar_changed();
    }
}

void LibraryPanes::ReleaseScrollButton() {
    bar_.StopScrollRepeat();
}

void LibraryPanes::StepViewMode(bool forward) {
    // Stepping only moves the selector. The reload follows when its countdown ends in HiTimerTick,
    // or earlier through LoadPendingView.
    mode_selector_.Step(forward);
    if (events_.view_mode_changed) {
        events_.view_mode_changed();
    }
}

void LibraryPanes::LoadPendingView() {
    // HurryReload is true only when a step is waiting, so a call with nothing pending does
    // nothing.
    if (mode_selector_.HurryReload()) {
        LoadView(current_.node);
    }
}

void LibraryPanes::HiTimerTick() {
    // The bar's tick returns true when it changed, for example by a scroll repeat.
    if (bar_.HiTimerTick() && events_.view_bar_changed) {
        events_.view_bar_changed();
    }
    if (mode_selector_.Tick()) {
        LoadView(current_.node);
    }
}

void LibraryPanes::SetCurrentNode(NodeId node) {
    library::TNodeInfo info;
    // An unknown node empties the current item. The track list is refilled only for Master, Group
    // and Album nodes, so selecting a track node leaves the list as it is.
    if (!builder_.Tree().GetNodeInfo(node, info)) {
        current_ = library::TNodeInfo{};
        return;
    }
    current_ = info;
    if (info.kind == NodeKind::Master || info.kind == NodeKind::Group ||
        info.kind == NodeKind::Album) {
        DisplayTrackList(info);
    }
}

bool LibraryPanes::IsCurrentNode(NodeId node) const {
    library::TNodeInfo info;
    // The match is by kind and range, not by node id, so a node of a rebuilt tree that covers the
    // same records still counts. An unknown node matches only when there is no current item.
    if (!builder_.Tree().GetNodeInfo(node, info)) {
        return current_.kind == NodeKind::Nothing;
    }
    return info.kind == current_.kind && info.first_index == current_.first_index &&
           info.last_index == current_.last_index;
}

void LibraryPanes::DisplayTrackList(const library::TNodeInfo& info) {
    // A hidden track list is cleared instead of filled. The event then gets row 0 when rows exist,
    // else -1.
    if (track_list_shown_) {
        track_list_.Fill(info);
    } else {
        track_list_.Clear();
    }
    if (events_.track_list_changed) {
        events_.track_list_changed(track_list_.RowCount() > 0 ? 0 : -1);
    }
}

NodeId LibraryPanes::SetCurrentTrackRow(int row) {
    const int index = track_list_.DatabaseIndex(row);
    library::TNodeInfo info;
    // On failure, kNoNode is returned and current_ stays as it was. On success, the album node of
    // the track's album, found by the album's first record, is returned so that the tree can
    // select it.
    if (!library::GetTrackRowNodeInfo(db_, library::TreeKind::TrackList, index,
                                      library::kLevelTrack, info)) {
        return library::kNoNode;
    }
    current_ = info;
    return builder_.Tree().FindNode(db_.GetFilis(index).first_of_album, NodeKind::Album);
}

NodeId LibraryPanes::TreeIncrementalSearch(const std::string& typed, NodeId from,
                                           bool backwards) const {
    const library::LibraryTree& tree = builder_.Tree();
    if (typed.empty()) {
        return library::kNoNode;
    }
    // The rows that can match, in display order, with the text each compares.
    using enum database::ViewMode;
    const database::ViewMode mode = tree.Mode();
    std::vector<NodeId> rows;
    // Only Group roots are candidates. Albums mode searches the albums under them, Tracks mode the
    // tracks under those albums, and every other mode the groups themselves.
    const int roots = tree.ChildCount(library::kNoNode);
    for (int r = 0; r < roots; ++r) {
        const NodeId root = tree.Child(library::kNoNode, r);
        if (library::LibraryTree::Kind(root) != NodeKind::Group) {
            continue;
        }
        if (mode != Albums && mode != Tracks) {
            rows.push_back(root);
            continue;
        }
        for (int a = 0; a < tree.ChildCount(root); ++a) {
            const NodeId album = tree.Child(root, a);
            if (mode == Albums) {
                rows.push_back(album);
                continue;
            }
            for (int t = 0; t < tree.ChildCount(album); ++t) {
                rows.push_back(tree.Child(album, t));
            }
        }
    }
    auto text_of = [&](NodeId node) -> std::string {
        const int index = library::LibraryTree::NodeData(node);
        switch (mode) {
        case Albums:
            return db_.GetDbField(index, database::AlbumTitle);
        case Tracks:
            return db_.GetDbField(index, database::TrackTitle);
        default:
            return tree.NodeText(node, 0);
        }
    };
    const auto start_at = std::find(rows.begin(), rows.end(), from);
    if (rows.empty()) {
        return library::kNoNode;
    }
    const std::size_t count = rows.size();
    // Without from among the rows, the search starts at row 0 and includes it.
    std::size_t start = start_at == rows.end() ? 0 : start_at - rows.begin();
    // A first letter moves on from the current row; more letters refine the current match.
    if (start_at != rows.end() && core::Utf8Length(typed) == 1) {
        // For example, with 5 rows and from at 2, forward starts at 3. Backward start becomes 6,
        // so n = 0 picks (6 + 5 − 0) % 5 = 1. With more letters, start stays 2 and row 2 is tested
        // first.
        start = backwards ? start + count - 1 : start + 1;
    }
    for (std::size_t n = 0; n < count; ++n) {
        const NodeId node =
            rows[backwards ? (start + count - n % count) % count : (start + n) % count];
        if (core::EqualOverShorterIgnoreCase(text_of(node), typed)) {
            return node;
        }
    }
    return library::kNoNode;
}

void LibraryPanes::SetLevelFlags(bool album_nodes_on, bool hide_album_nodes, bool track_nodes_on) {
    settings_.display.album_nodes_on = album_nodes_on;
    settings_.display.hide_album_nodes = hide_album_nodes;
    settings_.display.track_nodes_on = track_nodes_on;
    // The settings and the builder flags are set together. Hiding album rows takes effect on the
    // tree at once without a reload, and the icon cache is dropped because the rows change.
    library::LevelFlags& flags = builder_.Flags();
    flags.album_nodes_on = album_nodes_on;
    flags.hide_album_nodes = hide_album_nodes;
    flags.track_nodes_on = track_nodes_on;
    builder_.Tree().SetHideAlbumNodes(hide_album_nodes);
    icons_.Clear();
}

library::LevelFlags LibraryPanes::LevelFlagsNow() const {
    // The flags come from the settings, which LoadView keeps equal to the builder's after each
    // load.
    library::LevelFlags flags;
    flags.album_nodes_on = settings_.display.album_nodes_on;
    flags.hide_album_nodes = settings_.display.hide_album_nodes;
    flags.track_nodes_on = settings_.display.track_nodes_on;
    return flags;
}

void LibraryPanes::ShowHiddenAlbumRows(library::NodeId node) {
    // Only the setting is cleared; LoadView copies it into the builder and selects node.
    settings_.display.hide_album_nodes = false;
    LoadView(node);
}

void LibraryPanes::SortTrackList(int column) {
    // The selection is kept through the sort only when the current item came from the track list.
    const int selected =
        current_.tree_kind == library::TreeKind::TrackList ? current_.database_index : -1;
    // For example, 1001 rows show the busy cursor while sorting and 1000 rows do not.
    const bool busy = track_list_.RowCount() > kBusySortRows;
    if (busy) {
        dialogs_.BeginBusy();
    }
    const int row = track_list_.SortByColumn(column, selected);
    if (busy) {
        dialogs_.EndBusy();
    }
    if (events_.track_list_changed) {
        events_.track_list_changed(row);
    }
}

void LibraryPanes::StoreSettings(core::Settings& settings) {
    // The bar's current view and first visible button are saved; ShowViewNames restores them from
    // the same fields.
    settings.buttons.current_view = bar_.CurrentView();
    settings.buttons.view_button_pos = bar_.FirstIndex();
}

void LibraryPanes::HiTick(TimePoint) {
    // With no started source, the ticks always run.
    if (!sources_.started || sources_.started()) {
        HiTimerTick();
    }
}

void LibraryPanes::OneSecondTick(TimePoint) {
    if (sources_.started && !sources_.started()) {
        return;
    }
    // Without an idle source, the idle time is 0, so an idle reload never happens.
    OneSecondTimerTask(sources_.idle_seconds ? sources_.idle_seconds() : 0,
                       sources_.library_windows_open && sources_.library_windows_open());
}

void LibraryPanes::AvailabilityChanged(bool reload_now_allowed) {
    // The icon cache is always dropped. Only an online-only filtered view depends on availability:
    // it reloads now when allowed and not in edit-view mode, and otherwise is marked pending for
    // OneSecondTimerTask.
    icons_.Clear();
    const library::ViewFilter& filter = builder_.Filter();
    if (filter.on && filter.online_only) {
        if (reload_now_allowed && !builder_.EditViewMode()) {
            LoadView(current_.node);
        } else {
            db_.SetViewReloadPending(true);
        }
    }
    if (events_.availability_changed) {
        events_.availability_changed();
    }
}

void LibraryPanes::OneSecondTimerTask(int idle_seconds, bool library_windows_open) {
    // With nothing pending, the caption is unmarked and nothing else happens.
    if (!db_.ViewReloadPending()) {
        SetModeCaptionMarked(false);
        return;
    }
    // A pending reload runs by itself only after more than kIdleReloadSeconds idle, outside
    // edit-view mode and with no library windows open.
    if (idle_seconds > kIdleReloadSeconds && !builder_.EditViewMode() && !library_windows_open) {
        LoadView(current_.node);
        return;
    }
    // Otherwise the caption toggles each second. On every second where it turns unmarked, a
    // "Reload View" message is shown, so the two blink in turn.
    SetModeCaptionMarked(!caption_marked_);
    if (!caption_marked_) {
        dialogs_.ShowTempMsg("Reload View", core::TempMsgKind::Lime, 1, true);
    }
}

void LibraryPanes::SetModeCaptionMarked(bool marked) {
    // The event fires only on a real change, so repeated calls with the same value send nothing.
    if (caption_marked_ == marked) {
        return;
    }
    caption_marked_ = marked;
    if (events_.mode_caption_marked) {
        events_.mode_caption_marked(marked);
    }
}

} // namespace jk::jukebox
