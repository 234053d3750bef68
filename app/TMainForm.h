#pragma once

#include "jukebox/Jukebox.h"
#include "platform/LinuxVolumeTable.h"

#include <QMainWindow>
#include <QPersistentModelIndex>
#include <QPointer>
#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;
class QSocketNotifier;
class QSplitter;
class QTimer;
class QTreeView;

namespace jk::app {

class LibTreeModel;
class QtUserInterface;
class TLogDisplayForm;
class TrackListModel;
class TNormalisePanel;
class TSearchPathsForm;
class TViewBar;
class TTempMsgPanel;

// The main window. It owns the toolkit-free Jukebox, draws it and forwards its timers and
// events to it; every decision is the Jukebox's.
class TMainForm : public QMainWindow, public jukebox::WindowHost {
    Q_OBJECT

public:
    // Builds the window and runs the creation steps (FormCreate). `channel` may be null when no
    // instance channel could be set up; it must outlive the window.
    TMainForm(jukebox::StartupInfo info, platform::InstanceChannel* channel,
              QWidget* parent = nullptr);
    ~TMainForm() override;

    jukebox::Jukebox& Box() { return *jukebox_; }

    // The second half of start-up; false when the program must end.
    bool ProgramInit();

    // The splitter positions and column widths used when none were saved: at the window's
    // present width the library's names, titles and times show; the name and title columns
    // take the rest of their pane. Saved widths, applied after this, replace them.
    void SetDefaultPaneWidths();

    // Handlers of the window's own buttons.
    void PowerBtnClick();
    void OpenMaintPanelBtnClick();
    void EventLogBtnClick();
    void MP3SearchBtnClick();
    // The level buttons above the library tree.
    void AllArtistsBtnClick();
    void AllAlbumsBtnClick();
    void AllTracksBtnClick();
    void CollapseToAlbums();
    // A press on the letter index: "#" selects the master node, "~" scrolls the selection into
    // view, a letter searches the tree (backwards with the right button).
    void LibraryIndexMouseDown(QChar picked, bool right_button);

    // The power button pressed by something other than the user (the stop marker): open
    // secondary windows are closed and the program shuts down in the same step.
    void ShutDownFromOutside();

    // WindowHost
    std::vector<jukebox::MonitorInfo> Monitors() override;
    void MoveWindowTo(int left, int top) override;
    void SetTimersEnabled(bool enabled) override;
    void ArrangePanels() override;
    void SetPanelsEnabled(bool enabled) override;
    void SetMaintPanelOpen(bool open) override;
    bool MaintWindowOpen() override;
    void PressPowerButton() override;
    void MinimiseApplication() override;
    void RaiseMainWindow() override;
    void CloseMainWindow() override;
    jukebox::SearchWindowResult ShowSearchPathsForm(bool automatic) override;
    void NormalisationPanelChanged() override;
    std::optional<jukebox::WindowLayout> CurrentLayout() override;
    void ApplyLayout(const jukebox::WindowLayout& layout) override;
    int IdleSeconds() override;
    bool LibraryWindowOpen() override;

    // Controls named after their roles; the object names are the same.
    QFrame* PlayerPnl = nullptr;
    QFrame* VisualPanel1 = nullptr;
    QFrame* VisualPanel2 = nullptr;
    QFrame* VisualPanel3 = nullptr;
    QFrame* VisualPanel4 = nullptr;
    QFrame* MaintBtnPnl = nullptr;
    QPushButton* PowerBtn = nullptr;
    QPushButton* OpenMaintPanelBtn = nullptr;
    QPushButton* EventLogBtn = nullptr;
    QLabel* ArtistTitle = nullptr;
    QLabel* AlbumTitle = nullptr;
    QLabel* TrackTitle = nullptr;
    QFrame* LibraryMasterPnl = nullptr;
    QFrame* LibHdrPnl = nullptr;
    QFrame* ViewBtnPnl = nullptr;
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
    TViewBar* ViewBar = nullptr;
    QFrame* PlaylistMasterPnl = nullptr;
    QFrame* PlayListHdrPnl = nullptr;
    QTreeView* PlayList = nullptr;
    QTreeView* SavedList = nullptr;
    TTempMsgPanel* TempMsgPnl = nullptr;
    TNormalisePanel* NormalisePnl = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildWindow();
    // The view bar, the library tree and the track list over the jukebox's library panes.
    void ConnectLibrary();
    void LibTreeChange();
    void TrackListChange();
    void SelectQuietly(QTreeView* view, const QModelIndex& index);
    void SetTrackListCaption(const std::string& text);
    // LibTreeKeyDown: Space expands or collapses the selected row; Page Up or Page Down with
    // Shift or Ctrl jumps to the previous or next group row. True when the key was handled.
    bool LibTreeKeyDown(const QKeyEvent* key);
    // A click on the row that was already selected expands or collapses it as the level
    // settings say.
    void LibTreeClickSelected(const QModelIndex& index);
    // Selects `node` in the tree (expanding down to it) as a click would, or the master node.
    void SelectTreeNode(library::NodeId node);
    void RefreshLevelButtons();
    // SetupLibIndex: the letters spaced and sized to fit the index label's width.
    void SetupLibIndex();
    void ApplyDefaultColours();
    // Starts counting the seconds without keyboard or mouse input (IdleSeconds).
    void WatchUserInput();
    // The library panes' availability and pending-reload events: the panes' icons are drawn
    // again; the view-mode caption blinks while a reload is pending.
    void AddAvailabilityEvents(jukebox::LibraryPanesEvents& events);
    void SetModeCaptionMarked(bool marked);
    bool CloseSecondaryWindows();
    void HiTimerTimer();
    void OneSecondTimerTimer();
    void ServiceInstanceChannel();

    std::unique_ptr<QtUserInterface> ui_;
    std::unique_ptr<platform::PosixProcessRunner> runner_;
    std::unique_ptr<platform::LinuxVolumeTable> volume_table_;
    std::unique_ptr<jukebox::Jukebox> jukebox_;
    platform::InstanceChannel* channel_ = nullptr;
    QSocketNotifier* channel_notifier_ = nullptr;
    QTimer* hi_timer_ = nullptr;
    QTimer* one_second_timer_ = nullptr;
    QSplitter* main_splitter_ = nullptr;
    QSplitter* library_splitter_ = nullptr;
    QSplitter* playlist_splitter_ = nullptr;
    QPointer<TLogDisplayForm> log_form_;
    QPointer<TSearchPathsForm> search_form_;
    bool search_running_modal_ = false;
    bool shut_down_after_search_ = false;
    QString track_list_caption_;
    QPersistentModelIndex pressed_selected_;
    LibTreeModel* lib_tree_model_ = nullptr;
    TrackListModel* track_list_model_ = nullptr;
    bool closing_for_good_ = false;
    QObject* input_watcher_ = nullptr; // sees every input event of the application
    QString mode_caption_style_;       // the mode caption's own look while it is marked
};

} // namespace jk::app
