// The main window's saved layout (place, size, maximised state, columns and panel sizes) and its
// idle count.

#include "TMainForm.h"

#include "TLibraryPanes.h"
#include "TPlaylistPanes.h"
#include "TSearchPathsForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QSplitter>
#include <QTreeView>

#include <algorithm>
#include <numeric>

namespace jk::app {
namespace {

using Panels = core::PanelWidths;

// Restarts its clock at every key press and every mouse move, press or wheel turn anywhere in
// the application.
class TUserInputClock : public QObject {
public:
    // The clock starts when the watcher is made, so idle time counts from then until the first
    // input.
    explicit TUserInputClock(QObject* parent) : QObject(parent) { since_.start(); }

    // Whole seconds, rounded down; for example, 2999 ms elapsed gives 1.
    int IdleSeconds() const { return static_cast<int>(since_.elapsed() / 1000); }

protected:
    // Installed on the application object, this filter sees events for every widget before
    // delivery. It only watches and returns the base class's answer, so each event still reaches
    // its target.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            since_.restart();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer since_;
};

// Entry i describes logical column i: its current width and the visual position it is shown at.
std::vector<core::ColumnPlace> ColumnsOf(const QTreeView* view) {
    const QHeaderView* header = view->header();
    std::vector<core::ColumnPlace> columns;
    for (int column = 0; column < header->count(); ++column) {
        columns.push_back({header->sectionSize(column), header->visualIndex(column)});
    }
    return columns;
}

// Puts the columns in the stored order and gives them their stored widths; a width of 0 keeps
// the pane's own. Columns the pane does not have are left out.
void ApplyColumns(QTreeView* view, const std::vector<core::ColumnPlace>& columns) {
    QHeaderView* header = view->header();
    // Only as many columns as both the pane and the stored list have are touched. Extra stored
    // entries are ignored, and a short list leaves the remaining columns as they are.
    const int count = std::min(header->count(), static_cast<int>(columns.size()));
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    // Logical columns are sorted by stored position, and a stable sort keeps tied columns in
    // logical order. For example, positions {2, 0, 1} give the order {1, 2, 0}.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return columns[a].position < columns[b].position; });
    for (int place = 0; place < count; ++place) {
        // Places 0 to place-1 already hold their columns, so the column moved here is always found
        // further right and the earlier places stay put. With order {1, 2, 0}, column 1 goes to 0,
        // column 2 to 1, and column 0 ends at 2.
        header->moveSection(header->visualIndex(order[place]), place);
    }
    for (int column = 0; column < count; ++column) {
        if (columns[column].width > 0) {
            header->resizeSection(column, columns[column].width);
        }
    }
}

// The two sizes of a splitter from the stored places: a size of 0 keeps the current one, a
// hidden second (or first) part is collapsed.
void ApplySplitter(QSplitter* splitter, const Panels::Place& first, const Panels::Place& second) {
    // Only splitters with exactly two parts are changed; any other splitter is left as it is.
    const QList<int> now = splitter->sizes();
    if (now.size() != 2) {
        return;
    }
    const auto size = [](const Panels::Place& place, int current) {
        // A hidden part gets 0, which collapses it. A shown part with size 0 keeps its current
        // size. For example, {300, shown} with a current size of 200 gives 300.
        return !place.shown ? 0 : place.size > 0 ? place.size : current;
    };
    splitter->setSizes({size(first, now[0]), size(second, now[1])});
}

// A splitter part of size 0 is collapsed, so it is stored as hidden: 0 gives {0, false} and 250
// gives {250, true}.
Panels::Place PlaceOf(int size) {
    return {size, size > 0};
}

} // namespace

void TMainForm::WatchUserInput() {
    // The watcher is a child of the form, so it is deleted along with it. Filtering at application
    // level is what lets it see input aimed at any window.
    input_watcher_ = new TUserInputClock(this);
    QApplication::instance()->installEventFilter(input_watcher_);
}

int TMainForm::IdleSeconds() {
    // A message box waiting for an answer counts as activity.
    if (QApplication::activeModalWidget() != nullptr) {
        return 0;
    }
    // The cast relies on input_watcher_ holding the clock made in WatchUserInput, so
    // WatchUserInput must run before this.
    return static_cast<TUserInputClock*>(input_watcher_)->IdleSeconds();
}

bool TMainForm::LibraryWindowOpen() {
    // The library window counts as open while a search runs modally or while the search form
    // exists and is visible.
    return search_running_modal_ || (search_form_ != nullptr && search_form_->isVisible());
}

std::optional<jukebox::WindowLayout> TMainForm::CurrentLayout() {
    // A window never shown (started hidden) has nothing the user could have changed.
    if (!isVisible()) {
        return std::nullopt;
    }
    jukebox::WindowLayout layout;
    layout.maximised = isMaximized();
    // When the window is maximised or full screen, geometry() is the enlarged frame, so the
    // restore rectangle from normalGeometry() is saved instead.
    const QRect normal = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
    layout.normal = {normal.x(), normal.y(), normal.width(), normal.height()};
    // Each pane's columns go in the slot given by its ListPane value as an int, and ApplyLayout
    // reads the same slots back.
    layout.columns[static_cast<int>(jukebox::ListPane::LibTree)] =
        ColumnsOf(LibraryMasterPnl->LibTree);
    layout.columns[static_cast<int>(jukebox::ListPane::TrackList)] =
        ColumnsOf(LibraryMasterPnl->TrackList);
    layout.columns[static_cast<int>(jukebox::ListPane::PlayList)] =
        ColumnsOf(PlaylistMasterPnl->PlayList);
    layout.columns[static_cast<int>(jukebox::ListPane::SavedList)] =
        ColumnsOf(PlaylistMasterPnl->SavedList);

    const QList<int> main = main_splitter_->sizes();
    const QList<int> library = LibraryMasterPnl->Splitter()->sizes();
    const QList<int> playlist = PlaylistMasterPnl->Splitter()->sizes();
    // If any splitter does not have exactly two parts, panels is left unset, and ApplyLayout then
    // leaves every splitter and the header height alone.
    if (main.size() == 2 && library.size() == 2 && playlist.size() == 2) {
        Panels::Layout panels;
        // The library header height is always stored as shown, since it is a fixed height rather
        // than a splitter part.
        panels[Panels::kLibHeader] = {LibraryMasterPnl->LibHdrPnl->height(), true};
        panels[Panels::kLibTree] = PlaceOf(library[0]);
        panels[Panels::kPlayList] = PlaceOf(playlist[0]);
        // In the main splitter, part 0 is the library and part 1 the playlist panel, matching the
        // order ApplyLayout passes them back in.
        panels[Panels::kPlaylistMaster] = PlaceOf(main[1]);
        panels[Panels::kLibrary] = PlaceOf(main[0]);
        panels[Panels::kTrackList] = PlaceOf(library[1]);
        panels[Panels::kSavedList] = PlaceOf(playlist[1]);
        layout.panels = panels;
    }
    return layout;
}

void TMainForm::ApplyLayout(const jukebox::WindowLayout& layout) {
    const jukebox::WindowRect& r = layout.normal;
    // A stored rectangle without a width or height restores only the position and keeps the
    // current size.
    if (r.width > 0 && r.height > 0) {
        setGeometry(r.left, r.top, r.width, r.height);
    } else {
        setGeometry(r.left, r.top, width(), height());
    }
    ApplyColumns(LibraryMasterPnl->LibTree,
                 layout.columns[static_cast<int>(jukebox::ListPane::LibTree)]);
    ApplyColumns(LibraryMasterPnl->TrackList,
                 layout.columns[static_cast<int>(jukebox::ListPane::TrackList)]);
    ApplyColumns(PlaylistMasterPnl->PlayList,
                 layout.columns[static_cast<int>(jukebox::ListPane::PlayList)]);
    ApplyColumns(PlaylistMasterPnl->SavedList,
                 layout.columns[static_cast<int>(jukebox::ListPane::SavedList)]);
    if (layout.panels) {
        const Panels::Layout& panels = *layout.panels;
        if (panels[Panels::kLibHeader].size > 0) {
            // The stored height is held within the allowed range, so an out-of-range value becomes
            // the nearest bound.
            LibraryMasterPnl->LibHdrPnl->setFixedHeight(std::clamp(panels[Panels::kLibHeader].size,
                                                                   Panels::kMinLibHeaderHeight,
                                                                   Panels::kMaxLibHeaderHeight));
        }
        // The splitters share out what the window's size gives them now.
        if (QLayout* central = centralWidget()->layout()) {
            // Running the layout now gives the splitters sizes for the new geometry, which
            // ApplySplitter reads as "current" for parts stored with size 0.
            central->activate();
        }
        ApplySplitter(main_splitter_, panels[Panels::kLibrary], panels[Panels::kPlaylistMaster]);
        ApplySplitter(LibraryMasterPnl->Splitter(), panels[Panels::kLibTree],
                      panels[Panels::kTrackList]);
        ApplySplitter(PlaylistMasterPnl->Splitter(), panels[Panels::kPlayList],
                      panels[Panels::kSavedList]);
    }
    // Only the maximised flag changes; other state flags are kept. It is set last so the geometry
    // set above becomes the restore rectangle.
    setWindowState(layout.maximised ? windowState() | Qt::WindowMaximized
                                    : windowState() & ~Qt::WindowMaximized);
}

} // namespace jk::app
