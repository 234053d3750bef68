#pragma once

#include "jukebox/Jukebox.h"
#include "platform/LinuxVolumeTable.h"

#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <optional>

class QSocketNotifier;
class QSplitter;
class QTimer;

namespace jk::app {

class PlayerDisplayAdapter;
class PlayerPanelAdapter;
class PlaylistPaneAdapter;
class QtUserInterface;
class TLibraryPanes;
class TLogDisplayForm;
class TNormalisePanel;
class TPlayerPanel;
class TPlaylistPanes;
class TSearchPathsForm;
class TTempMsgPanel;

// The main window. It owns the toolkit-free Jukebox, assembles one widget per pane (player,
// maintenance buttons, library, playlist), each forwarding to its part, and forwards the timers
// and the window's own events; every decision is made in the toolkit-free code.
class TMainForm : public QMainWindow, public jukebox::WindowHost {
    Q_OBJECT

public:
    // Builds the window and runs the creation steps (Jukebox::CreateSteps). `channel` may be null
    // when no instance channel could be set up; it must outlive the window.
    TMainForm(jukebox::StartupInfo info, platform::InstanceChannel* channel,
              QWidget* parent = nullptr);
    ~TMainForm() override;

    jukebox::Jukebox& Box() { return *jukebox_; }
    // What the player shows, drawn on the player panel (served by the 100 ms timer).
    PlayerDisplayAdapter& PlayerDisplay() { return *player_display_; }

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

    // The panes, named after their roles; the object names are the same.
    TPlayerPanel* PlayerPnl = nullptr;
    TLibraryPanes* LibraryMasterPnl = nullptr;
    TPlaylistPanes* PlaylistMasterPnl = nullptr;
    TTempMsgPanel* TempMsgPnl = nullptr;
    TNormalisePanel* NormalisePnl = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildWindow();
    void ApplyDefaultColours();
    // Starts counting the seconds without keyboard or mouse input (IdleSeconds).
    void WatchUserInput();
    bool CloseSecondaryWindows();
    void HiTimerTimer();
    void ConnectPlayer();
    // The library and playlist panes drawn again (a record's look changed).
    void RepaintViews();
    // "Copy All MP3 to WAV": the converter dialog, then the playlist renders to files.
    void emiCopyToWave();
    void OneSecondTimerTimer();
    void ServiceInstanceChannel();

    std::unique_ptr<QtUserInterface> ui_;
    std::unique_ptr<platform::PosixProcessRunner> runner_;
    std::unique_ptr<platform::LinuxVolumeTable> volume_table_;
    core::SystemClock clock_;
    std::unique_ptr<jukebox::Jukebox> jukebox_;
    std::unique_ptr<PlaylistPaneAdapter> playlist_adapter_;
    std::unique_ptr<PlayerDisplayAdapter> player_display_;
    std::unique_ptr<PlayerPanelAdapter> player_adapter_;
    QTimer* fast_timer_ = nullptr;
    platform::InstanceChannel* channel_ = nullptr;
    QSocketNotifier* channel_notifier_ = nullptr;
    QTimer* hi_timer_ = nullptr;
    QTimer* one_second_timer_ = nullptr;
    QSplitter* main_splitter_ = nullptr;
    QPointer<TLogDisplayForm> log_form_;
    QPointer<TSearchPathsForm> search_form_;
    bool search_running_modal_ = false;
    bool shut_down_after_search_ = false;
    bool closing_for_good_ = false;
    QObject* input_watcher_ = nullptr; // sees every input event of the application
};

} // namespace jk::app
