/*
 * Joins the toolkit-free playlist panes to the TPlaylistPanes widget in both directions. It
 * implements the widget's actions by calling the panes, and it installs the panes' event
 * callbacks, which redraw the widget. Connect hands the widget its data and this adapter, records
 * the drawn row count, installs the events, then pushes what the panes already hold. Disconnect
 * undoes this, does nothing when not connected, and also runs from the destructor. The context
 * menus are built and run here, and each optional hook (switches_changed, short_message_shown,
 * library_enabled, allow_crossfade, copy_to_wave) is checked before use.
 */
#include "PlaylistPaneAdapter.h"

#include "TPlaylistPanes.h"

#include "database/Database.h"
#include "database/TrackRecord.h"

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QMenu>
#include <QPoint>
#include <QTreeView>

namespace jk::app {
namespace {

// An unlisted value falls through to Hidden.
NameBoxMode WidgetMode(jukebox::NameBoxMode mode) {
    switch (mode) {
    case jukebox::NameBoxMode::Save:
        return NameBoxMode::Save;
    case jukebox::NameBoxMode::Rename:
        return NameBoxMode::Rename;
    case jukebox::NameBoxMode::Hidden:
        break;
    }
    return NameBoxMode::Hidden;
}

} // namespace

PlaylistPaneAdapter::PlaylistPaneAdapter(jukebox::PlaylistPanes& panes,
                                         const jukebox::LibraryPanes& library,
                                         TPlaylistPanes& widget)
    : panes_(panes), library_(library), widget_(widget) {}

PlaylistPaneAdapter::~PlaylistPaneAdapter() {
    // The panes' events capture `this`, so they must be removed before the adapter goes.
    Disconnect();
}

void PlaylistPaneAdapter::Connect(std::function<int(int index)> track_icon) {
    // The widget is connected before the events are installed, so any event raised afterwards
    // finds its models in place. drawn_rows_ is the baseline that RowsChanged compares against.
    widget_.Connect(panes_.List(), panes_.SavedRows(), panes_.Db(), *this, std::move(track_icon));
    connected_ = true;
    drawn_rows_ = panes_.List().RowCount();

    jukebox::PlaylistPanesEvents events;
    events.rows_changed = [this] { RowsChanged(); };
    events.select_rows = [this](const std::vector<int>& rows) { widget_.SelectPlaylistRows(rows); };
    events.scroll_to = [this](int row) {
        // Does nothing when the view has no model or the row is out of range, -1 included.
        QAbstractItemModel* model = widget_.PlayList->model();
        if (model != nullptr && row >= 0 && row < model->rowCount()) {
            widget_.PlayList->scrollTo(model->index(row, 0));
        }
    };
    events.totals_changed = [this](const jukebox::PlaylistTotals& totals) {
        widget_.SetTotals(totals.tracks, totals.time);
        widget_.SetPLStatusLED(totals.lamp);
    };
    events.short_message_changed = [this](const std::string& text) { ShowShortMessage(text); };
    events.saved_list_changed = [this](int select) { widget_.SavedListRefilled(select); };
    events.name_box_changed = [this] { NameBoxChanged(); };
    events.switches_changed = [this] {
        if (switches_changed) {
            switches_changed();
        }
    };
    panes_.SetEvents(std::move(events));
    // Lets the panes read back the last short message this adapter received.
    panes_.SetShortMessageSource([this] { return short_message_; });
    // What the panes hold now (a connection after start-up finds rows and saved lists).
    widget_.PlaylistRefilled();
    widget_.SavedListRefilled(-1);
    // Asked for last, once the widget shows the rows and saved lists.
    panes_.GetPlayListStats();
}

void PlaylistPaneAdapter::Disconnect() {
    // The flag makes a second call, such as the destructor's after an explicit Disconnect, do
    // nothing.
    if (!connected_) {
        return;
    }
    connected_ = false;
    panes_.SetEvents({});
    panes_.SetShortMessageSource({});
    widget_.Disconnect();
}

void PlaylistPaneAdapter::RowsChanged() {
    const int rows = panes_.List().RowCount();
    // An unchanged count is taken as a reorder or a text change, so the selection is restored by
    // row number; when the count changes, the reset drops it.
    const bool same_count = rows == drawn_rows_;
    drawn_rows_ = rows;
    if (same_count) {
        const std::vector<int> selected = widget_.SelectedRows();
        const int current = widget_.CurrentRow();
        widget_.PlaylistRefilled();
        if (!selected.empty()) {
            std::vector<int> keep = selected;
            // The current row first, so it stays the current one.
            if (current >= 0) {
                std::erase(keep, current);
                keep.insert(keep.begin(), current);
            }
            widget_.SelectPlaylistRows(keep, current);
        }
        return;
    }
    widget_.PlaylistRefilled();
}

void PlaylistPaneAdapter::NameBoxChanged() {
    widget_.SetNameBox(WidgetMode(panes_.BoxMode()), panes_.BoxText());
}

void PlaylistPaneAdapter::ShowShortMessage(const std::string& text) {
    // Stored before the hook runs, so the message source returns it even when no hook is set.
    short_message_ = text;
    if (short_message_shown) {
        short_message_shown(text);
    }
}

// --- The playlist's buttons ------------------------------------------------------------------

void PlaylistPaneAdapter::PromoteBtnClick(const std::vector<int>& selected) {
    panes_.PromoteRows(selected);
}

void PlaylistPaneAdapter::DemoteBtnClick(const std::vector<int>& selected) {
    panes_.DemoteRows(selected);
}

void PlaylistPaneAdapter::DeleteTrackBtnClick(const std::vector<int>& selected) {
    panes_.DeleteRows(selected);
}

void PlaylistPaneAdapter::ClearPlayListBtnClick() {
    panes_.ClearPlayList();
}

void PlaylistPaneAdapter::NoDupsBtnClick() {
    panes_.RemoveDuplicates();
}

void PlaylistPaneAdapter::PlaySelectedBtnClick(int row) {
    panes_.PlayRow(row);
}

void PlaylistPaneAdapter::ClearPlayedBtnClick() {
    panes_.ClearPlayed();
}

// --- The playlist pane -----------------------------------------------------------------------

void PlaylistPaneAdapter::ToggleStateIcon(int row) {
    panes_.ToggleStateIcon(row);
}

void PlaylistPaneAdapter::ToggleWithSpace(int row) {
    panes_.ToggleWithSpace(row);
}

void PlaylistPaneAdapter::PlayListRowClicked(int) {
    // The row itself is not needed; any click only refreshes the totals.
    panes_.RequestTotals();
}

void PlaylistPaneAdapter::PlayListClickBelowRows() {
    // The selection is cleared first, so the totals are taken with no rows selected.
    widget_.SelectPlaylistRows({});
    panes_.RequestTotals();
}

void PlaylistPaneAdapter::PlayListContextMenu(int x, int y) {
    // Read before the menu opens, and every chosen action works on these rows.
    const std::vector<int> selected = widget_.SelectedRows();
    QMenu menu(&widget_);
    QAction* top = menu.addAction(QObject::tr("Move to Top"));
    QAction* bottom = menu.addAction(QObject::tr("Move to Bottom"));
    menu.addSeparator();
    QAction* remove = menu.addAction(QObject::tr("Delete from Playlist"));
    QAction* clear = menu.addAction(QObject::tr("Clear Playlist"));
    QAction* no_dups = menu.addAction(QObject::tr("Remove Duplicates"));
    QAction* unplay = menu.addAction(QObject::tr("Mark All as Unplayed"));
    menu.addSeparator();
    std::vector<int> records;
    for (const int row : selected) {
        // Rows without a database record are left out of the crossfade target list.
        if (const int index = panes_.List().DatabaseIndex(row); index >= 0) {
            records.push_back(index);
        }
    }
    QAction* crossfade = menu.addAction(QObject::tr("Allow Crossfade"));
    crossfade->setCheckable(true);
    // The tick reflects the first selected record only.
    crossfade->setChecked(!records.empty() &&
                          !panes_.Db().DbFieldIsSet(records.front(), database::DisableXFade));
    crossfade->setEnabled(!records.empty() && allow_crossfade != nullptr);
    QAction* to_wave = menu.addAction(QObject::tr("Copy All MP3 to WAV"));
    to_wave->setEnabled(panes_.List().RowCount() > 0 && copy_to_wave != nullptr);
    // Only these three need a selection; Clear, Remove Duplicates and Mark All as Unplayed stay
    // enabled.
    for (QAction* action : {top, bottom, remove}) {
        action->setEnabled(!selected.empty());
    }
    // A dismissed menu returns null, which matches none of the branches.
    const QAction* chosen = menu.exec(QPoint(x, y));
    if (chosen == top) {
        panes_.MoveRows(selected, 0);
    } else if (chosen == bottom) {
        // -1 is the drop convention for "below every row", which moves the rows to the bottom.
        panes_.MoveRows(selected, -1);
    } else if (chosen == remove) {
        panes_.DeleteRows(selected);
    } else if (chosen == clear) {
        panes_.ClearPlayList();
    } else if (chosen == no_dups) {
        panes_.RemoveDuplicates();
    } else if (chosen == unplay) {
        panes_.ClearPlayed();
    } else if (chosen == crossfade) {
        allow_crossfade(records);
    } else if (chosen == to_wave) {
        copy_to_wave();
    }
}

void PlaylistPaneAdapter::PHSeqNoMouseDown(int column, int current_row) {
    panes_.SortByColumn(column, current_row);
}

void PlaylistPaneAdapter::PlayListStartDrag(const std::vector<int>&) {
    // The library stays disabled from the start of the drag until PlayListEndDrag.
    if (library_enabled) {
        library_enabled(false);
    }
}

void PlaylistPaneAdapter::PlayListEndDrag() {
    if (library_enabled) {
        library_enabled(true);
    }
}

void PlaylistPaneAdapter::MovePlaylistNodes(const std::vector<int>& rows, int target) {
    panes_.MoveRows(rows, target);
}

void PlaylistPaneAdapter::DropLibraryItem(int target) {
    const library::TNodeInfo& item = library_.CurrentItem();
    // Nothing is selected in the library, so the drop is ignored.
    if (item.kind == library::NodeKind::Nothing) {
        return;
    }
    // Copied: adding may reload a "Playlist" view, which replaces the current item.
    const std::string name = item.name;
    panes_.DropLibraryItem(name, item.first_index, item.last_index, target);
}

void PlaylistPaneAdapter::DropSavedPlaylist(int saved_row, int target) {
    panes_.DropSavedOnPlaylist(saved_row, target);
}

void PlaylistPaneAdapter::PLTotalTracksPnlMouse(bool down) {
    panes_.TotalsPressed(down);
}

// --- The saved-playlist pane -----------------------------------------------------------------

void PlaylistPaneAdapter::SaveBtnClick() {
    // In Save or Rename mode the box's current text is handed over first, so a press of Save uses
    // what was typed even without Enter.
    if (panes_.BoxMode() != jukebox::NameBoxMode::Hidden) {
        panes_.SetBoxText(widget_.SavePLEdit->text().toStdString());
    }
    panes_.PressSave(widget_.SavedListRow());
}

void PlaylistPaneAdapter::AddToBtnClick(int saved_row, bool replace, bool) {
    // Nothing plays yet, so Shift+Enter's press of the Next button has nothing to start.
    if (replace) {
        panes_.ReplaceWithSaved(saved_row);
    } else {
        panes_.AddSaved(saved_row);
    }
}

void PlaylistPaneAdapter::DeleteBtnClick(int saved_row) {
    panes_.DeleteSaved(saved_row);
}

void PlaylistPaneAdapter::SavedListClick(int saved_row) {
    const auto& rows = panes_.SavedRows();
    // Names are copied into the box only while it is naming a new save; an out-of-range row is
    // ignored.
    if (saved_row < 0 || saved_row >= static_cast<int>(rows.size()) ||
        panes_.BoxMode() != jukebox::NameBoxMode::Save) {
        return;
    }
    panes_.SetBoxText(rows[static_cast<std::size_t>(saved_row)].name);
    // Redraws the box with the copied name.
    NameBoxChanged();
}

void PlaylistPaneAdapter::RemoveSavedFromPlaylist(int saved_row) {
    panes_.RemoveSavedFromCurrent(saved_row);
}

void PlaylistPaneAdapter::SavedListContextMenu(int x, int y) {
    // The selected saved row is read before the menu opens; with none (-1), every action is
    // disabled.
    const int row = widget_.SavedListRow();
    QMenu menu(&widget_);
    QAction* add = menu.addAction(QObject::tr("Add to Current Playlist"));
    QAction* replace = menu.addAction(QObject::tr("Replace Current Playlist"));
    QAction* merge = menu.addAction(QObject::tr("Merge with Current Playlist"));
    QAction* remove = menu.addAction(QObject::tr("Remove from Current Playlist"));
    menu.addSeparator();
    QAction* rename = menu.addAction(QObject::tr("Rename Selected Playlist"));
    QAction* erase = menu.addAction(QObject::tr("Delete Selected Playlist"));
    for (QAction* action : {add, replace, merge, remove, rename, erase}) {
        action->setEnabled(row >= 0);
    }
    const QAction* chosen = menu.exec(QPoint(x, y));
    if (chosen == add) {
        panes_.AddSaved(row);
    } else if (chosen == replace) {
        panes_.ReplaceWithSaved(row);
    } else if (chosen == merge) {
        panes_.MergeSaved(row);
    } else if (chosen == remove) {
        panes_.RemoveSavedFromCurrent(row);
    } else if (chosen == rename) {
        panes_.StartRename(row);
    } else if (chosen == erase) {
        panes_.DeleteSaved(row);
    }
}

void PlaylistPaneAdapter::SLPlaylistsMouseDown(int column, int current_row) {
    panes_.SortSaved(column, current_row);
}

void PlaylistPaneAdapter::SavedListDropRows(int saved_row, const std::vector<int>& rows) {
    // A negative row means the rows were dropped on empty space.
    if (saved_row < 0) {
        panes_.DropRowsOnEmptySpace(rows);
    } else {
        panes_.DropRowsOnSaved(saved_row, rows);
    }
}

void PlaylistPaneAdapter::SavePLEditEnter(const std::string& text) {
    // The text is set before BoxEnter, so Enter acts on what was typed.
    panes_.SetBoxText(text);
    panes_.BoxEnter();
}

void PlaylistPaneAdapter::SavePLEditExit() {
    panes_.BoxExit();
}

void PlaylistPaneAdapter::PlayListOrphanDrawn() {
    panes_.RemoveDrawnOrphans();
}

void PlaylistPaneAdapter::SavedListNewText(int saved_row, const std::string& text) {
    panes_.RenameInPlace(saved_row, text);
}

} // namespace jk::app
