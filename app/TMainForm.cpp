/*
 * Builds the main window and binds its widgets to the Jukebox. The constructor lays out the player
 * panel, a splitter holding the library and playlist panes, and the short-message panel. It then
 * creates the user-interface, process-runner, volume-table and clock services that Jukebox takes,
 * the adapters joining each pane to its Jukebox part, and the timers. It ends with
 * Jukebox::CreateSteps. ProgramInit runs the second half of start-up. From then on the 100 ms and
 * one-second timers drive the Jukebox, and a 5 ms timer runs only while the player asks for it.
 * The WindowHost overrides carry out the Jukebox's requests. Every shut-down goes through
 * Jukebox::ShutDownProgram, and the window only really closes once CloseMainWindow has set
 * closing_for_good_.
 */
#include "TMainForm.h"

#include "PlayerDisplayAdapter.h"
#include "PlayerPanelAdapter.h"
#include "PlaylistPaneAdapter.h"
#include "ProgramColours.h"
#include "QtUserInterface.h"
#include "TLibraryPanes.h"
#include "TLogDisplayForm.h"
#include "TMaintPanel.h"
#include "TMp3ToWaveForm.h"
#include "TNormalisePanel.h"
#include "TPlayerPanel.h"
#include "TPlaylistPanes.h"
#include "TSearchPathsForm.h"
#include "TTempMsgPanel.h"

#include "core/EventLog.h"
#include "database/Database.h"
#include "database/TrackRecord.h"
#include "library/TrackFlags.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace jk::app {
namespace {

// How long the reason for a refused close stays up.
constexpr int kCloseRefusedSeconds = 4;

} // namespace

TMainForm::TMainForm(jukebox::StartupInfo info, platform::InstanceChannel* channel, QWidget* parent)
    : QMainWindow(parent), channel_(channel) {
    setObjectName("MainForm");
    const QString name = QString::fromStdString(info.command_line.program_name);
    setWindowTitle(name);
    QApplication::setApplicationDisplayName(name);
    QApplication::setApplicationName(name);
    // BuildWindow must come first: ui_ takes TempMsgPnl, and the adapters below take the panes it
    // creates.
    BuildWindow();
    ApplyDefaultColours();

    ui_ = std::make_unique<QtUserInterface>(this, TempMsgPnl);
    runner_ = std::make_unique<platform::PosixProcessRunner>();
    volume_table_ = std::make_unique<platform::LinuxVolumeTable>();
    // The Jukebox holds these services by reference. They are declared before jukebox_ in the
    // class, so they are destroyed after it.
    jukebox_ = std::make_unique<jukebox::Jukebox>(std::move(info), *ui_, *this, *runner_,
                                                  *volume_table_, clock_);

    // Both timers are only created here; SetTimersEnabled starts and stops them.
    hi_timer_ = new QTimer(this);
    hi_timer_->setInterval(100);
    connect(hi_timer_, &QTimer::timeout, this, &TMainForm::HiTimerTimer);
    one_second_timer_ = new QTimer(this);
    one_second_timer_->setInterval(1000);
    connect(one_second_timer_, &QTimer::timeout, this, &TMainForm::OneSecondTimerTimer);

    player_display_ = std::make_unique<PlayerDisplayAdapter>(*PlayerPnl);
    player_display_->window_title_changed = [this](const std::string& title) {
        setWindowTitle(QString::fromStdString(title));
    };
    LibraryMasterPnl->Connect(jukebox_->Library());
    playlist_adapter_ = std::make_unique<PlaylistPaneAdapter>(
        jukebox_->Playlists(), jukebox_->Library(), *PlaylistMasterPnl);
    playlist_adapter_->library_enabled = [this](bool enabled) {
        LibraryMasterPnl->setEnabled(enabled);
    };
    playlist_adapter_->short_message_shown = [this](const std::string& text) {
        PlayerPnl->ShortMsg->setText(QString::fromStdString(text));
    };
    playlist_adapter_->Connect(
        [this](int index) { return jukebox_->Volumes().TrackStatusToIcon(index); });
    // player_adapter_ is created later, in ConnectPlayer, so this callback must not fire before
    // that call.
    playlist_adapter_->switches_changed = [this] { player_adapter_->ShowSwitches(); };
    playlist_adapter_->allow_crossfade = [this](const std::vector<int>& indexes) {
        // Flips the DisableXFade flag in the database for the given track indexes, then redraws
        // both panes, because those records now look different.
        library::ToggleTrackFlag(jukebox_->Db(), indexes, database::DisableXFade);
        RepaintViews();
    };
    playlist_adapter_->copy_to_wave = [this] { emiCopyToWave(); };
    ConnectPlayer();
    // Uses width(), which is 1024 after BuildWindow's resize.
    SetDefaultPaneWidths();
    WatchUserInput();
    // Runs last, once every pane and adapter it may reach exists.
    jukebox_->CreateSteps();
}

TMainForm::~TMainForm() {
    // The models read the jukebox's data, which goes with the members, before the base class
    // deletes the child widgets: the views must not ask them anything after that.
    LibraryMasterPnl->Disconnect();
    playlist_adapter_.reset();
    // The player's display pointer and clipping callback are cleared before the display adapter
    // they point at is destroyed.
    jukebox_->Player().SetDisplay(nullptr);
    jukebox_->Player().SetClippingDisplay({});
    player_adapter_.reset();
    player_display_.reset();
    // search_form_ is a QPointer: if the form has already been deleted, it reads null and the
    // delete does nothing.
    delete search_form_;
}

void TMainForm::NormalisationPanelChanged() {
    // Created on the first change and reused after that.
    if (NormalisePnl == nullptr) {
        NormalisePnl = new TNormalisePanel([this] { jukebox_->Normaliser().Cancel(); },
                                           [this] { jukebox_->Normaliser().DismissPanel(); }, this);
    }
    NormalisePnl->Refresh(jukebox_->Normaliser().Panel());
    // Over the second visual panel of the player.
    NormalisePnl->move(PlayerPnl->VisualPanel2->mapTo(this, QPoint(0, 0)));
}

void TMainForm::SetDefaultPaneWidths() {
    // The library gets most of the width, and the tree nearly half of that.
    const int window_width = width();
    // Example: a window 1024 wide gives 798 to the library and 226 to the playlist side.
    const int library_width = window_width * 78 / 100;
    main_splitter_->setSizes({library_width, window_width - library_width});
    LibraryMasterPnl->SetDefaultWidths(library_width);
}

void TMainForm::BuildWindow() {
    auto* central = new QWidget(this);
    central->setObjectName("MainPnl");
    setCentralWidget(central);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    PlayerPnl = new TPlayerPanel(central);
    connect(PlayerPnl->PowerBtn, &QPushButton::clicked, this, &TMainForm::PowerBtnClick);
    connect(PlayerPnl->OpenMaintPanelBtn, &QPushButton::clicked, this,
            &TMainForm::OpenMaintPanelBtnClick);
    const TMaintPanel* maint = PlayerPnl->MaintBtnPnl;
    connect(maint->HelpGuideBtn, &QPushButton::clicked, this, [this] { jukebox_->OpenHelp(0); });
    connect(maint->SearchBtn, &QPushButton::clicked, this, &TMainForm::MP3SearchBtnClick);
    connect(maint->EventLogBtn, &QPushButton::clicked, this, &TMainForm::EventLogBtnClick);
    layout->addWidget(PlayerPnl);

    // Library (view bar, tree and track list) beside the playlist and the saved lists.
    main_splitter_ = new QSplitter(Qt::Horizontal, central);
    main_splitter_->setObjectName("MainSplitter");
    LibraryMasterPnl = new TLibraryPanes(main_splitter_);
    PlaylistMasterPnl = new TPlaylistPanes(main_splitter_);
    // A 3:2 share of any width the splitter gains or loses on resize.
    main_splitter_->setStretchFactor(0, 3);
    main_splitter_->setStretchFactor(1, 2);
    layout->addWidget(main_splitter_, 1);

    // Short messages appear centred over the library.
    TempMsgPnl = new TTempMsgPanel(LibraryMasterPnl);
    TempMsgPnl->setObjectName("TempMsgPnl");

    resize(1024, 720);
    setMinimumSize(800, 500);
}

void TMainForm::ApplyDefaultColours() {
    // Dialogs and other windows take the same dark colours as the panels below.
    ApplyProgramColours();
    // The arguments fill the placeholders in order: %1 panel, %2 list, %3 list text, %4 header, %5
    // highlight.
    setStyleSheet(QString("QMainWindow, #MainPnl { background: %1; }"
                          "QFrame#PlayerPnl, QFrame#LibHdrPnl, QFrame#PlayListHdrPnl,"
                          " QFrame#MaintBtnPnl { background: %1; }"
                          "QFrame#VisualPanel1, QFrame#VisualPanel2, QFrame#VisualPanel3,"
                          " QFrame#VisualPanel4 { background: %4; border: 1px solid #3c4a5a; }"
                          "QLabel { color: %3; }"
                          "QTreeView { background: %2; color: %3; border: 1px solid #3c4a5a; }"
                          "QHeaderView::section { background: %4; color: %3; border: 0px; }"
                          "QPushButton { background: %4; color: %3; border: 1px solid #3c4a5a;"
                          " padding: 3px 8px; }"
                          "QPushButton:disabled { color: #59636e; }"
                          "QPushButton:checked { background: %5; color: #ffffff;"
                          " border: 1px solid #8fb8e6; }")
                      .arg(colours::kPanel, colours::kList, colours::kListText, colours::kHeader,
                           colours::kHighlight));
}

bool TMainForm::ProgramInit() {
    if (!jukebox_->ProgramInit()) {
        // Nothing below is connected in that case, and the caller ends the program.
        return false;
    }
    // The sound card is chosen: the panel's meters, sliders and lamps follow the player.
    player_display_->SetConnector(&jukebox_->Player().Chain()->Connector());
    player_adapter_->Connect();
    // A negative descriptor means the channel has no listening socket, so no notifier is made.
    if (channel_ != nullptr && channel_->ListenFd() >= 0) {
        channel_notifier_ = new QSocketNotifier(channel_->ListenFd(), QSocketNotifier::Read, this);
        connect(channel_notifier_, &QSocketNotifier::activated, this,
                &TMainForm::ServiceInstanceChannel);
        // Starts that came while this one was starting have waited in the queue.
        ServiceInstanceChannel();
    }
    if (const jukebox::SearchRequest search = jukebox_->SearchRequestedAtStart();
        search != jukebox::SearchRequest::None) {
        // "/S" or "/SS": once start-up has returned to the event loop.
        QTimer::singleShot(0, this, [this, search] {
            jukebox_->OpenSearch(search == jukebox::SearchRequest::SearchAndClose);
        });
    }
    return true;
}

void TMainForm::MP3SearchBtnClick() {
    jukebox_->OpenSearch(false);
}

jukebox::SearchWindowResult TMainForm::ShowSearchPathsForm(bool automatic) {
    // A second request while the search form's modal loop is still running returns NotShown
    // instead of re-entering it.
    if (search_running_modal_) {
        return jukebox::SearchWindowResult::NotShown;
    }
    if (search_form_ == nullptr) {
        core::WriteLog("Creating SearchPathsForm");
        search_form_ =
            new TSearchPathsForm(jukebox_->Search(), *volume_table_, jukebox_->Dialogs(), this);
    }
    search_running_modal_ = true;
    // Blocks in the form's own loop. ShutDownFromOutside can run meanwhile and set
    // shut_down_after_search_.
    const jukebox::SearchWindowResult result = search_form_->ShowModal(automatic);
    search_running_modal_ = false;
    // The form is deleted once control returns to the event loop. The QPointer then reads null, so
    // the next request builds a new form.
    search_form_->deleteLater();
    if (shut_down_after_search_) {
        // Queued, so the caller receives the result before the shut-down starts.
        QTimer::singleShot(0, this, &TMainForm::ShutDownFromOutside);
    }
    return result;
}

void TMainForm::ServiceInstanceChannel() {
    if (channel_ == nullptr) {
        return;
    }
    // Each pending message is handed to the Jukebox, and its return value goes back to the
    // channel.
    channel_->ServicePending([this](const platform::InstanceMessage& message) {
        return jukebox_->HandleInstanceMessage(message);
    });
}

void TMainForm::ConnectPlayer() {
    jukebox::PlayerPart& player = jukebox_->Player();
    player_adapter_ = std::make_unique<PlayerPanelAdapter>(player, jukebox_->Playlists(),
                                                           *PlayerPnl, *player_display_);
    player.SetDisplay(player_display_.get());
    // A loop: the display reports clipping it has seen to the player, and the player reports
    // clipping back to the display as overload lamps.
    player_display_->clipping_seen = [this](bool left, bool right) {
        jukebox_->Player().ClippingSeen(left, right);
    };
    player.SetClippingDisplay(
        [this](bool left, bool right) { player_display_->SetOverload(left, right); });
    jukebox::PlayerPartLinks links = player.Links();
    links.short_message = [this](const std::string& text, bool passing, bool restore) {
        // restore shows the playlist adapter's message again. passing shows the text on the player
        // panel only. Any other message is given to the playlist adapter, where a later restore
        // reads it back.
        if (restore) {
            PlayerPnl->ShortMsg->setText(QString::fromStdString(playlist_adapter_->ShortMessage()));
        } else if (passing) {
            PlayerPnl->ShortMsg->setText(QString::fromStdString(text));
        } else {
            playlist_adapter_->ShowShortMessage(text);
        }
    };
    links.player_controls_enabled = [this](bool enabled) {
        for (QWidget* control : PlayerPnl->TransportControls()) {
            control->setEnabled(enabled);
        }
    };
    links.repaint_views = [this] { RepaintViews(); };
    player.SetLinks(std::move(links));
    // Waits finer than the 100 ms tick (fade steps, a mixer port starting).
    fast_timer_ = new QTimer(this);
    fast_timer_->setInterval(5);
    connect(fast_timer_, &QTimer::timeout, this, [this] {
        jukebox_->Player().FastTick();
        // The timer stops itself once the player no longer needs it; HiTimerTimer restarts it
        // within 100 ms.
        if (!jukebox_->Player().NeedsFastTick()) {
            fast_timer_->stop();
        }
    });
}

void TMainForm::RepaintViews() {
    LibraryMasterPnl->update();
    PlaylistMasterPnl->update();
}

void TMainForm::emiCopyToWave() {
    const core::Settings& settings = jukebox_->Settings();
    TMp3ToWaveForm form(settings.mp3_to_wave.wave_path, settings.mp3_to_wave.prefix_wave,
                        jukebox_->Playlists().List().RowCount() == 0, this);
    if (form.exec() == QDialog::Accepted) {
        jukebox_->Player().CopyToWave(form.Folder(), form.Prefix());
    }
}

void TMainForm::HiTimerTimer() {
    jukebox_->HiTick();
    jukebox::PlayerPart& player = jukebox_->Player();
    // Restarts the 5 ms timer as soon as the player asks for it again.
    if (player.NeedsFastTick() && !fast_timer_->isActive()) {
        fast_timer_->start();
    }
    const auto now = clock_.TickNow().time_since_epoch();
    // The display receives the clock's tick time as whole milliseconds since its epoch.
    player_display_->Tick(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void TMainForm::OneSecondTimerTimer() {
    jukebox_->OneSecondTick();
}

bool TMainForm::CloseSecondaryWindows() {
    bool any = false;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // The main window, hidden windows and short-message panels are left alone. The result is
        // true when at least one window was closed.
        if (window != this && window->isVisible() && window->isWindow() &&
            qobject_cast<TTempMsgPanel*>(window) == nullptr) {
            window->close();
            any = true;
        }
    }
    return any;
}

void TMainForm::PowerBtnClick() {
    // The first press closes the open secondary windows; the program ends at the next one.
    if (CloseSecondaryWindows()) {
        return;
    }
    jukebox_->ShutDownProgram();
}

void TMainForm::ShutDownFromOutside() {
    if (search_running_modal_) {
        // The search window's own loop runs: end the search there and shut down after it.
        shut_down_after_search_ = true;
        if (search_form_ != nullptr) {
            search_form_->CancelAndClose();
        }
        return;
    }
    CloseSecondaryWindows();
    // Unlike PowerBtnClick, this shuts down even when windows were just closed.
    jukebox_->ShutDownProgram();
}

void TMainForm::OpenMaintPanelBtnClick() {
    jukebox_->ToggleMaintPanel();
}

void TMainForm::EventLogBtnClick() {
    jukebox_->MaintPanelTouched();
    // The log form deletes itself when closed, which nulls log_form_, so each open after a close
    // builds a fresh form.
    if (log_form_ == nullptr) {
        log_form_ = new TLogDisplayForm(jukebox_->Info().folders.desktop_folder, this);
        log_form_->setWindowFlag(Qt::Window);
        connect(log_form_, &TLogDisplayForm::RecordingSwitched, this,
                [this](bool enabled) { jukebox_->SetEventRecording(enabled); });
    }
    log_form_->show();
    log_form_->raise();
    log_form_->activateWindow();
}

std::vector<jukebox::MonitorInfo> TMainForm::Monitors() {
    std::vector<jukebox::MonitorInfo> monitors;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect r = screen->geometry();
        // Each entry is the screen's geometry, given as left, top, width and height.
        monitors.push_back({r.left(), r.top(), r.width(), r.height()});
    }
    return monitors;
}

void TMainForm::MoveWindowTo(int left, int top) {
    move(left, top);
}

void TMainForm::SetTimersEnabled(bool enabled) {
    if (enabled) {
        hi_timer_->start();
        one_second_timer_->start();
    } else {
        hi_timer_->stop();
        one_second_timer_->stop();
    }
}

void TMainForm::ArrangePanels() {
    PlayerPnl->ArrangeVisuals(width());
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The track list caption is shortened again to the new width.
    LibraryMasterPnl->RefreshTrackListCaption();
    // Skipped while jukebox_ is null, that is before the constructor has created it.
    if (jukebox_) {
        ArrangePanels();
    }
}

void TMainForm::SetPanelsEnabled(bool enabled) {
    PlayerPnl->setEnabled(enabled);
    LibraryMasterPnl->setEnabled(enabled);
    PlaylistMasterPnl->setEnabled(enabled);
}

void TMainForm::SetMaintPanelOpen(bool open) {
    PlayerPnl->SetMaintPanelOpen(open);
}

bool TMainForm::MaintWindowOpen() {
    // True when the log or search form exists and is visible; a deleted form reads null through
    // its QPointer.
    return (log_form_ != nullptr && log_form_->isVisible()) ||
           (search_form_ != nullptr && search_form_->isVisible());
}

void TMainForm::PressPowerButton() {
    // Queued, so the one-second task that saw the stop marker finishes first.
    QTimer::singleShot(0, this, &TMainForm::ShutDownFromOutside);
}

void TMainForm::MinimiseApplication() {
    if (isVisible() && !isMinimized()) {
        showMinimized();
    }
}

void TMainForm::RaiseMainWindow() {
    if (jukebox_->Info().command_line.start_hidden) {
        return; // started hidden: the window is never shown
    }
    if (isMinimized()) {
        // showNormal first undoes minimising; show, raise and activateWindow then bring the window
        // to the front.
        showNormal();
    }
    show();
    raise();
    activateWindow();
}

void TMainForm::CloseMainWindow() {
    // With this flag set, closeEvent accepts and quits instead of starting a shut-down.
    closing_for_good_ = true;
    // Queued, so the caller returns before the window closes.
    QTimer::singleShot(0, this, &QWidget::close);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (!closing_for_good_) {
        // A close request from the window manager: refused while another window of ours is the
        // active one, else the same as the power button.
        QWidget* active = QApplication::activeWindow();
        if (active != nullptr && active != this) {
            event->ignore();
            // Say why nothing happens, and bring that window to the front.
            const QString title =
                active->windowTitle().isEmpty() ? active->objectName() : active->windowTitle();
            jukebox_->Dialogs().ShowTempMsg("Close the \"" + title.toStdString() +
                                                "\" window before closing " +
                                                windowTitle().toStdString(),
                                            core::TempMsgKind::Large, kCloseRefusedSeconds, false);
            active->raise();
            active->activateWindow();
            return;
        }
        core::WriteLog("External close");
        CloseSecondaryWindows();
        jukebox_->ShutDownProgram();
        event->ignore(); // the shut-down closes the window when it has finished
        return;
    }
    // Only reached after CloseMainWindow: the close is logged, accepted, and the event loop ends.
    jukebox_->LogClosing();
    event->accept();
    QApplication::quit();
}

} // namespace jk::app
