#pragma once

#include "jukebox/LibraryPanes.h"
#include "library/LevelButtons.h"

#include <QFrame>
#include <QPersistentModelIndex>

class QKeyEvent;
class QLabel;
class QMouseEvent;
class QPushButton;
class QSplitter;
class QTreeView;

namespace jk::app {

class LibTreeModel;
class TrackListModel;
class TViewBar;

// The library side of the main window: the view bar in its header, the level buttons and the
// letter index over the library tree, and the track list under its caption. It draws the
// toolkit-free library panes and forwards its events to them.
class TLibraryPanes : public QFrame {
    Q_OBJECT

public:
    explicit TLibraryPanes(QWidget* parent = nullptr);
    ~TLibraryPanes() override;

    // Puts the view bar, the models and the handlers over `panes`.
    void Connect(jukebox::LibraryPanes& panes);
    // Takes the models away before `panes` goes: the views must not ask them anything after.
    void Disconnect();

    // The tree's share of `library_width` and the columns' widths at that size: the library's
    // names, titles and times show; the name and title columns take the rest of their pane.
    void SetDefaultWidths(int library_width);
    // The track list's caption shortened again to the caption's width.
    void RefreshTrackListCaption();

    // The level buttons above the library tree.
    void AllArtistsBtnClick();
    void AllAlbumsBtnClick();
    void AllTracksBtnClick();
    // A press on the letter index: "#" selects the master node, "~" scrolls the selection into
    // view, a letter searches the tree (backwards with the right button).
    void LibraryIndexMouseDown(QChar picked, bool right_button);

    QSplitter* Splitter() const { return splitter_; }

    QFrame* LibHdrPnl = nullptr;
    QFrame* ViewBtnPnl = nullptr;
    TViewBar* ViewBar = nullptr;
    QFrame* LibTreePnl = nullptr;
    QFrame* LSPnl = nullptr; // level buttons and the letter index above the tree
    QPushButton* AllArtistsBtn = nullptr;
    QPushButton* AllAlbumsBtn = nullptr;
    QPushButton* AllTracksBtn = nullptr;
    QLabel* LibraryIndex = nullptr;
    QTreeView* LibTree = nullptr;
    QFrame* TrackListPnl = nullptr;
    QLabel* TLTitle = nullptr;
    QTreeView* TrackList = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LibTreeChange();
    void TrackListChange();
    void SelectQuietly(QTreeView* view, const QModelIndex& index);
    void SetTrackListCaption(const std::string& text);
    // LibTreeKeyDown; true when the key was handled.
    bool LibTreeKeyDown(const QKeyEvent* key);
    // Enter (with Shift: replacing) on the track list's current track.
    bool TrackListKeyDown(const QKeyEvent* key);
    static library::TreeKey TreeKeyOf(const QKeyEvent* key);
    // A left or right click on a row's icon in the tree: the row is added to or removed from the
    // playlist. True when the click was on an icon.
    bool LibTreeIconClick(const QMouseEvent* mouse, const QModelIndex& hit);
    // A click on the row that was already selected.
    void LibTreeClickSelected(const QModelIndex& index);
    // Selects `node` in the tree (expanding down to it) as a click would, or the master node.
    void SelectTreeNode(library::NodeId node);
    void ApplyLevelChange(const library::LevelChange& change);
    void RefreshLevelButtons();
    database::ViewMode TreeMode() const;
    // SetupLibIndex: the letters spaced and sized to fit the index label's width.
    void SetupLibIndex();
    // The availability and pending-reload events: the panes' icons are drawn again; the
    // view-mode caption blinks while a reload is pending.
    void AddAvailabilityEvents(jukebox::LibraryPanesEvents& events);
    void SetModeCaptionMarked(bool marked);

    jukebox::LibraryPanes* panes_ = nullptr;
    QSplitter* splitter_ = nullptr;
    LibTreeModel* lib_tree_model_ = nullptr;
    TrackListModel* track_list_model_ = nullptr;
    QString track_list_caption_;
    QPersistentModelIndex pressed_selected_;
    QString mode_caption_style_; // the mode caption's own look while it is marked
};

} // namespace jk::app
