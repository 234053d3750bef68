#pragma once

#include "PlaylistPaneActions.h"

#include "playlists/Playlist.h"
#include "playlists/SavedPlaylists.h"

#include <QFrame>
#include <QLineEdit>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QMimeData;
class QPushButton;
class QSplitter;
class QTreeView;

namespace jk::database {
class Database;
}

namespace jk::app {

class PlaylistModel;
class SavedListModel;

// The playlist's status lamp (`PLStatusLED`): a small round light in the colour it is given.
class TStatusLed : public QWidget {
    Q_OBJECT

public:
    explicit TStatusLed(QWidget* parent = nullptr);

    // `colour` is a Windows colour value: red in the lowest byte, then green, then blue.
    void SetColour(int colour);
    int Colour() const { return colour_; }
    QColor ShownColour() const;

    QSize sizeHint() const override { return {14, 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int colour_ = playlists::kLedEmpty;
};

// The saved playlists' name box (`SavePLEdit`): every character typed or pasted is made safe for
// a file name as playlists::NameBoxChar says; Enter and Escape (or the focus leaving it) are
// handed on.
class TNameBox : public QLineEdit {
    Q_OBJECT

public:
    explicit TNameBox(QWidget* parent = nullptr);

    std::function<void()> on_enter;
    std::function<void()> on_exit;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// The playlist side of the main window: the playlist's buttons over the current playlist, its
// totals and status lamp under it, and the saved playlists with their name box and buttons
// below. It draws the playlist and the saved rows and forwards every button, key, click and drop
// to a PlaylistPaneActions; it decides nothing itself.
class TPlaylistPanes : public QFrame {
    Q_OBJECT

public:
    explicit TPlaylistPanes(QWidget* parent = nullptr);
    ~TPlaylistPanes() override;

    // Puts models over `playlist` and `saved` and the handlers over `actions`. `track_icon(index)`
    // gives a record's availability icon (Volumes::TrackStatusToIcon). All of them must outlive
    // the connection.
    void Connect(const playlists::Playlist& playlist,
                 const std::vector<playlists::SavedPlaylistRow>& saved,
                 const database::Database& db, PlaylistPaneActions& actions,
                 std::function<int(int index)> track_icon = {});
    // Takes the models away before the data goes.
    void Disconnect();

    // --- What the owner tells the panes -----------------------------------------------------

    // Rows were added, removed, moved or sorted: the list is drawn again with the sort arrow.
    void PlaylistRefilled();
    // Only texts or icons changed (played marks, availability, the playing row).
    void PlaylistChanged();
    void SetShowTrackNumbers(bool show);
    // Selects `rows` (the first becomes the current row) and scrolls to `scroll_to` (-1: to the
    // first of `rows`).
    void SelectPlaylistRows(const std::vector<int>& rows, int scroll_to = -1);
    // The selected rows, top to bottom, and the current row (-1: none).
    std::vector<int> SelectedRows() const;
    int CurrentRow() const;
    // GetPlayListStats: the count and time (TotalTimeText) in the totals panels.
    void SetTotals(const playlists::PlaylistInfo& info);
    // The same with the time already written out.
    void SetTotals(int tracks, const std::string& time);
    // SetPLStatusLED: a Windows colour value.
    void SetPLStatusLED(int colour);
    // The saved rows were rebuilt or changed; `select` becomes the selected row (-1: none).
    void SavedListRefilled(int select = -1);
    int SavedListRow() const;
    // Shows the name box in `mode` holding `text` (caret at its end, focused) or hides it.
    void SetNameBox(NameBoxMode mode, const std::string& text = {});
    NameBoxMode NameMode() const { return name_mode_; }

    QSplitter* Splitter() const { return splitter_; }

    QFrame* PlayListHdrPnl = nullptr;
    QPushButton* PromoteBtn = nullptr;
    QPushButton* DemoteBtn = nullptr;
    QPushButton* DeleteTrackBtn = nullptr;
    QPushButton* ClearPlayListBtn = nullptr;
    QPushButton* NoDupsBtn = nullptr;
    QPushButton* PlaySelectedBtn = nullptr;
    QPushButton* ClearPlayedBtn = nullptr;
    QFrame* PlayListPnl = nullptr;
    QTreeView* PlayList = nullptr;
    QFrame* PLStatusPnl = nullptr;
    TStatusLed* PLStatusLED = nullptr;
    QLabel* PLTotalTracksPnl = nullptr;
    QLabel* PLTotalTimePnl = nullptr;
    QFrame* SavedListPnl = nullptr;
    QFrame* SLBtnPnl = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* AddToBtn = nullptr;
    QPushButton* DeleteBtn = nullptr;
    TNameBox* SavePLEdit = nullptr;
    QTreeView* SavedList = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where a click at `point` (viewport coordinates) landed on `view`'s row `index`.
    RowHit HitOf(QTreeView* view, const QModelIndex& index, const QPoint& point) const;
    bool PlayListKeyDown(const QKeyEvent* key);
    bool SavedListKeyDown(const QKeyEvent* key);
    // A name is being edited in place: the editor's keys (Enter, Delete) pass up to the pane
    // and must not act on the saved playlist.
    bool saved_list_editing_ = false;
    void PlayListMouseUp(const QMouseEvent* mouse);
    void SavedListMouseUp(const QMouseEvent* mouse);
    // PlayListDragOver: playlist rows, a library item or a saved playlist.
    static bool PlayListDragOver(const QMimeData* mime);
    void PlayListDragDrop(QDropEvent* event);
    void SavedListDragDrop(QDropEvent* event);
    // The row to insert before for a drop at `point` on `view` (-1: below every row).
    static int DropTarget(QTreeView* view, const QPoint& point);

    PlaylistPaneActions* actions_ = nullptr;
    const playlists::Playlist* playlist_ = nullptr;
    const std::vector<playlists::SavedPlaylistRow>* saved_ = nullptr;
    PlaylistModel* playlist_model_ = nullptr;
    SavedListModel* saved_model_ = nullptr;
    QSplitter* splitter_ = nullptr;
    NameBoxMode name_mode_ = NameBoxMode::Hidden;
};

} // namespace jk::app
