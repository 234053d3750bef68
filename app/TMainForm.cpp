#include "TMainForm.h"

#include "LibTreeModel.h"
#include "ProgramColours.h"
#include "QtUserInterface.h"
#include "TLogDisplayForm.h"
#include "TNormalisePanel.h"
#include "TSearchPathsForm.h"
#include "TSearchableTreeView.h"
#include "TTempMsgPanel.h"
#include "TViewBar.h"
#include "TrackListModel.h"

#include "core/EventLog.h"
#include "library/ColumnFit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSocketNotifier>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace jk::app {
namespace {

// How long the reason for a refused close stays up.
constexpr int kCloseRefusedSeconds = 4;

QFrame* MakePanel(const char* name, QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    return panel;
}

QTreeView* MakeList(const char* name, QWidget* parent) {
    auto* list = new TSearchableTreeView(parent);
    list->setObjectName(name);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->header()->setStretchLastSection(true);
    return list;
}

// Draws the cells of expanded rows of the library tree on dark grey.
class TExpandedRowDelegate : public QStyledItemDelegate {
public:
    explicit TExpandedRowDelegate(QTreeView* tree) : QStyledItemDelegate(tree), tree_(tree) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (tree_->isExpanded(index.sibling(index.row(), 0)) &&
            !option.state.testFlag(QStyle::State_Selected)) {
            painter->fillRect(option.rect, QColor(0x36, 0x36, 0x36)); // colour 3552822
        }
        QStyledItemDelegate::paint(painter, option, index);
    }

private:
    QTreeView* tree_;
};

QPushButton* MakeButton(const char* name, const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

TMainForm::TMainForm(jukebox::StartupInfo info, platform::InstanceChannel* channel, QWidget* parent)
    : QMainWindow(parent), channel_(channel) {
    setObjectName("MainForm");
    const QString name = QString::fromStdString(info.command_line.program_name);
    setWindowTitle(name);
    QApplication::setApplicationDisplayName(name);
    QApplication::setApplicationName(name);
    BuildWindow();
    ApplyDefaultColours();

    ui_ = std::make_unique<QtUserInterface>(this, TempMsgPnl);
    runner_ = std::make_unique<platform::PosixProcessRunner>();
    volume_table_ = std::make_unique<platform::LinuxVolumeTable>();
    jukebox_ =
        std::make_unique<jukebox::Jukebox>(std::move(info), *ui_, *this, *runner_, *volume_table_);

    hi_timer_ = new QTimer(this);
    hi_timer_->setInterval(100);
    connect(hi_timer_, &QTimer::timeout, this, &TMainForm::HiTimerTimer);
    one_second_timer_ = new QTimer(this);
    one_second_timer_->setInterval(1000);
    connect(one_second_timer_, &QTimer::timeout, this, &TMainForm::OneSecondTimerTimer);

    ConnectLibrary();
    SetDefaultPaneWidths();
    WatchUserInput();
    jukebox_->FormCreate();
}

TMainForm::~TMainForm() {
    // The models read the jukebox's data, which goes with the members, before the base class
    // deletes the child widgets: the views must not ask them anything after that.
    if (LibTree != nullptr) {
        LibTree->setModel(nullptr);
    }
    if (TrackList != nullptr) {
        TrackList->setModel(nullptr);
    }
    delete lib_tree_model_;
    delete track_list_model_;
    delete search_form_;
}

void TMainForm::NormalisationPanelChanged() {
    if (NormalisePnl == nullptr) {
        NormalisePnl = new TNormalisePanel([this] { jukebox_->Normaliser().Cancel(); },
                                           [this] { jukebox_->Normaliser().PanelClick(); }, this);
    }
    NormalisePnl->Refresh(jukebox_->Normaliser().Panel());
    // Over the second visual panel of the player.
    NormalisePnl->move(VisualPanel2->mapTo(this, QPoint(0, 0)));
}

void TMainForm::ConnectLibrary() {
    jukebox::LibraryPanes& panes = jukebox_->Library();
    ViewBar = new TViewBar(panes, ViewBtnPnl);
    auto* bar_layout = new QHBoxLayout(ViewBtnPnl);
    bar_layout->setContentsMargins(0, 0, 0, 0);
    bar_layout->addWidget(ViewBar);
    // Two-line captions need more than the header's usual 27 pixels.
    LibHdrPnl->setFixedHeight(
        std::max(LibHdrPnl->height(), ViewBar->minimumSizeHint().height() + 4));

    lib_tree_model_ = new LibTreeModel(panes.Tree(), jukebox_->Db(), panes.Icons(), this);
    LibTree->setModel(lib_tree_model_);
    LibTree->setRootIsDecorated(true);
    // Hidden levels are one pixel high, so rows differ in height.
    LibTree->setUniformRowHeights(false);
    track_list_model_ = new TrackListModel(panes.TrackList(), jukebox_->Db(), this);
    TrackList->setModel(track_list_model_);
    TrackList->header()->setSectionsClickable(true);
    connect(LibTree->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { LibTreeChange(); });
    connect(TrackList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { TrackListChange(); });
    LibTree->installEventFilter(this);
    LibraryIndex->installEventFilter(this);
    for (QTreeView* pane : {LibTree, TrackList}) {
        pane->setDragEnabled(true);
        pane->setDragDropMode(QAbstractItemView::DragOnly);
    }
    connect(AllArtistsBtn, &QPushButton::clicked, this, &TMainForm::AllArtistsBtnClick);
    connect(AllAlbumsBtn, &QPushButton::clicked, this, &TMainForm::AllAlbumsBtnClick);
    connect(AllTracksBtn, &QPushButton::clicked, this, &TMainForm::AllTracksBtnClick);
    LibTree->viewport()->installEventFilter(this);
    // Cells of expanded rows are drawn on dark grey.
    LibTree->setItemDelegate(new TExpandedRowDelegate(LibTree));
    static_cast<TSearchableTreeView*>(LibTree)->SetSearchFunction([this](const QString& typed) {
        const library::NodeId found = jukebox_->Library().TreeIncrementalSearch(
            typed.toStdString(), lib_tree_model_->NodeOf(LibTree->currentIndex()));
        return lib_tree_model_->IndexOf(found);
    });
    static_cast<TSearchableTreeView*>(TrackList)->SetSearchFunction([this](const QString& typed) {
        // A first letter moves on from the current row; more letters refine the match.
        const int current = std::max(TrackList->currentIndex().row(), 0);
        const int row = jukebox_->Library().TrackList().FindIncremental(
            typed.toStdString(), typed.size() == 1 ? current + 1 : current);
        return row >= 0 ? track_list_model_->index(row, 0) : QModelIndex();
    });
    connect(TrackList->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { jukebox_->Library().TrackListHeaderClick(column); });

    jukebox::LibraryPanesEvents events;
    events.tree_rebuilt = [this](const library::LoadViewResult& result) {
        lib_tree_model_->Rebuilt();
        switch (result.expansion) {
        case library::TreeExpansion::All:
            LibTree->expandAll();
            break;
        case library::TreeExpansion::RootsOneLevel:
            LibTree->expandToDepth(0);
            break;
        case library::TreeExpansion::Collapsed:
            break;
        }
        const QModelIndex selected = lib_tree_model_->IndexOf(result.select);
        SelectQuietly(LibTree, selected);
        LibTree->scrollTo(selected);
        RefreshLevelButtons();
    };
    events.track_list_changed = [this](int row) {
        track_list_model_->Refilled();
        track_list_model_->ShowSortArrow(TrackList->header());
        SetTrackListCaption(jukebox_->Library().TrackList().Caption());
        SelectQuietly(TrackList, row >= 0 ? track_list_model_->index(row, 0) : QModelIndex());
    };
    events.view_bar_changed = [this] { ViewBar->RefreshViewButtons(); };
    events.view_mode_changed = [this] { ViewBar->SetViewModeCaption(); };
    AddAvailabilityEvents(events);
    panes.SetEvents(std::move(events));
}

void TMainForm::SetDefaultPaneWidths() {
    // The library gets most of the width, and the tree nearly half of that.
    const int window_width = width();
    const int library_width = window_width * 78 / 100;
    main_splitter_->setSizes({library_width, window_width - library_width});
    const int tree_width = library_width * 45 / 100;
    library_splitter_->setSizes({tree_width, library_width - tree_width});

    // What each column usually holds, and which columns show first when room is short; the
    // name or title column takes the rest of the pane.
    struct Column {
        const char* sample;
        int priority;
    };
    // Name, Stats, Artist, Tracks, Favorite, Count, Year, Time, Comments, Xfade, Bitrate,
    // Composer, Conductor, Spare1 (an album's year and a group's stats stay for the user to widen).
    static const Column kTreeColumns[library::LibraryTree::kColumnCount] = {
        {"", 1},        {"", 0}, {"", 0}, {"000", 3}, {"", 0}, {"", 0}, {"", 0},
        {"0:00:00", 2}, {"", 0}, {"", 0}, {"", 0},    {"", 0}, {"", 0}, {"", 0},
    };
    // Track, Artist, Genre, Favorite, Count, Year, Time, Xfade, Bitrate, Comments, Composer,
    // Conductor.
    static const Column kTrackListColumns[library::TrackListRows::kColumnCount] = {
        {"", 1},          {"Track Artist Name", 5},
        {"Classical", 4}, {"", 0},
        {"", 0},          {"0000", 3},
        {"00:00", 2},     {"", 0},
        {"", 0},          {"", 0},
        {"", 0},          {"", 0},
    };
    const auto fit = [this](QTreeView* pane, const Column* columns, int count, int pane_width,
                            int main_minimum) {
        const QFontMetrics text(pane->font());
        const QFontMetrics caption(pane->header()->font());
        const int padding =
            2 * pane->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, pane) + 6;
        std::vector<library::ColumnWant> wants;
        for (int i = 0; i < count; ++i) {
            const QString title = pane->model()->headerData(i, Qt::Horizontal).toString();
            const int width = std::max(text.horizontalAdvance(columns[i].sample),
                                       caption.horizontalAdvance(title)) +
                              padding;
            wants.push_back({width, columns[i].priority});
        }
        const int inside = pane_width - 2 * pane->frameWidth() -
                           pane->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, pane);
        const std::vector<int> widths = library::FitColumns(wants, 0, inside, main_minimum);
        pane->header()->setStretchLastSection(false);
        pane->header()->setMinimumSectionSize(0);
        for (int i = 0; i < count; ++i) {
            pane->header()->resizeSection(i, widths[static_cast<std::size_t>(i)]);
        }
        // The name column follows the pane's width, so no empty column takes the room.
        pane->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    };
    fit(LibTree, kTreeColumns, library::LibraryTree::kColumnCount, tree_width, 150);
    fit(TrackList, kTrackListColumns, library::TrackListRows::kColumnCount,
        library_width - tree_width, 220);
}

void TMainForm::SetTrackListCaption(const std::string& text) {
    track_list_caption_ = QString::fromStdString(text);
    // Shortened with "..." until it fits: then left-aligned, otherwise centred.
    const int width = std::max(TLTitle->width() - 4, 10);
    const QString shown =
        TLTitle->fontMetrics().elidedText(track_list_caption_, Qt::ElideRight, width);
    TLTitle->setAlignment(shown == track_list_caption_ ? Qt::AlignCenter
                                                       : Qt::AlignLeft | Qt::AlignVCenter);
    TLTitle->setText(shown);
}

void TMainForm::SelectQuietly(QTreeView* view, const QModelIndex& index) {
    const QSignalBlocker blocker(view->selectionModel());
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
    // A blocked selection model does not repaint the view.
    view->viewport()->update();
}

void TMainForm::LibTreeChange() {
    jukebox_->Library().LibTreeChange(lib_tree_model_->NodeOf(LibTree->currentIndex()));
}

void TMainForm::TrackListChange() {
    const library::NodeId album =
        jukebox_->Library().TrackListChange(TrackList->currentIndex().row());
    const QModelIndex index = lib_tree_model_->IndexOf(album);
    if (index.isValid()) {
        // The tree follows without filling the track list again.
        SelectQuietly(LibTree, index);
        LibTree->scrollTo(index);
    }
}

void TMainForm::BuildWindow() {
    auto* central = new QWidget(this);
    central->setObjectName("MainPnl");
    setCentralWidget(central);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    // Player: title marquees, four visual slots and the buttons.
    PlayerPnl = MakePanel("PlayerPnl", central);
    PlayerPnl->setFixedHeight(150);
    auto* player_layout = new QHBoxLayout(PlayerPnl);
    player_layout->setContentsMargins(6, 6, 6, 6);
    auto* titles = new QVBoxLayout();
    ArtistTitle = new QLabel(PlayerPnl);
    ArtistTitle->setObjectName("ArtistTitle");
    AlbumTitle = new QLabel(PlayerPnl);
    AlbumTitle->setObjectName("AlbumTitle");
    TrackTitle = new QLabel(PlayerPnl);
    TrackTitle->setObjectName("TrackTitle");
    for (QLabel* label : {ArtistTitle, AlbumTitle, TrackTitle}) {
        label->setMinimumWidth(220);
        titles->addWidget(label);
    }
    auto* buttons = new QHBoxLayout();
    PowerBtn = MakeButton("PowerBtn", tr("Power"), PlayerPnl);
    PowerBtn->setToolTip(tr("Close Jukora"));
    OpenMaintPanelBtn = MakeButton("OpenMaintPanelBtn", tr("Tools"), PlayerPnl);
    OpenMaintPanelBtn->setToolTip(tr("Show or hide the maintenance buttons"));
    buttons->addWidget(PowerBtn);
    buttons->addWidget(OpenMaintPanelBtn);
    buttons->addStretch();
    titles->addLayout(buttons);
    player_layout->addLayout(titles);
    VisualPanel1 = MakePanel("VisualPanel1", PlayerPnl);
    VisualPanel2 = MakePanel("VisualPanel2", PlayerPnl);
    VisualPanel3 = MakePanel("VisualPanel3", PlayerPnl);
    VisualPanel4 = MakePanel("VisualPanel4", PlayerPnl);
    for (QFrame* visual : {VisualPanel1, VisualPanel2, VisualPanel3, VisualPanel4}) {
        visual->setFrameShape(QFrame::StyledPanel);
        visual->setMinimumWidth(150);
        player_layout->addWidget(visual, 1);
    }
    connect(PowerBtn, &QPushButton::clicked, this, &TMainForm::PowerBtnClick);
    connect(OpenMaintPanelBtn, &QPushButton::clicked, this, &TMainForm::OpenMaintPanelBtnClick);

    // The maintenance buttons are parked out of sight until the toggle opens them over the first
    // visual panel.
    MaintBtnPnl = MakePanel("MaintBtnPnl", PlayerPnl);
    auto* maint_layout = new QGridLayout(MaintBtnPnl);
    maint_layout->setContentsMargins(2, 2, 2, 2);
    maint_layout->setSpacing(2);
    struct MaintButton {
        const char* name;
        const char* caption;
    };
    const MaintButton maint_buttons[] = {
        {"HelpGuideBtn", "Help Guide"}, {"SettingsBtn", "Settings"},  {"CustomizeBtn", "Customize"},
        {"CDRipperBtn", "CD Ripper"},   {"SearchBtn", "Search"},      {"DatabaseBtn", "Database"},
        {"EventLogBtn", "Event Log"},   {"LoadSkinBtn", "Load Skin"}, {"SetWidthBtn", "Set Width"},
        {"DSPPluginBtn", "DSP Plugin"},
    };
    int index = 0;
    for (const auto& b : maint_buttons) {
        QPushButton* button = MakeButton(b.name, tr(b.caption), MaintBtnPnl);
        if (QString(b.name) == "EventLogBtn") {
            EventLogBtn = button;
            connect(button, &QPushButton::clicked, this, &TMainForm::EventLogBtnClick);
        } else if (QString(b.name) == "SearchBtn") {
            connect(button, &QPushButton::clicked, this, &TMainForm::MP3SearchBtnClick);
        } else if (QString(b.name) == "HelpGuideBtn") {
            connect(button, &QPushButton::clicked, this, [this] { jukebox_->OpenHelp(0); });
        } else {
            // These open windows that this version does not have yet.
            button->setEnabled(false);
        }
        maint_layout->addWidget(button, index / 2, index % 2);
        ++index;
    }
    MaintBtnPnl->hide();
    layout->addWidget(PlayerPnl);

    // Library (view bar, tree and track list) beside the playlist and the saved lists.
    main_splitter_ = new QSplitter(Qt::Horizontal, central);
    main_splitter_->setObjectName("MainSplitter");
    LibraryMasterPnl = MakePanel("LibraryMasterPnl", main_splitter_);
    auto* library_layout = new QVBoxLayout(LibraryMasterPnl);
    library_layout->setContentsMargins(0, 0, 0, 0);
    library_layout->setSpacing(0);
    LibHdrPnl = MakePanel("LibHdrPnl", LibraryMasterPnl);
    LibHdrPnl->setFixedHeight(27);
    auto* header_layout = new QHBoxLayout(LibHdrPnl);
    header_layout->setContentsMargins(2, 2, 2, 2);
    ViewBtnPnl = MakePanel("ViewBtnPnl", LibHdrPnl);
    header_layout->addWidget(ViewBtnPnl, 1);
    library_layout->addWidget(LibHdrPnl);
    library_splitter_ = new QSplitter(Qt::Horizontal, LibraryMasterPnl);
    library_splitter_->setObjectName("LibrarySplitter");
    LibTreePnl = MakePanel("LibTreePnl", library_splitter_);
    auto* tree_layout = new QVBoxLayout(LibTreePnl);
    tree_layout->setContentsMargins(0, 0, 0, 0);
    tree_layout->setSpacing(0);
    LSPnl = MakePanel("LSPnl", LibTreePnl);
    auto* ls_layout = new QHBoxLayout(LSPnl);
    ls_layout->setContentsMargins(0, 0, 0, 0);
    ls_layout->setSpacing(1);
    AllArtistsBtn = MakeButton("AllArtistsBtn", tr("Groups"), LSPnl);
    AllAlbumsBtn = MakeButton("AllAlbumsBtn", tr("Albums"), LSPnl);
    AllTracksBtn = MakeButton("AllTracksBtn", tr("Tracks"), LSPnl);
    for (QPushButton* level : {AllArtistsBtn, AllAlbumsBtn, AllTracksBtn}) {
        level->setCheckable(true);
        ls_layout->addWidget(level);
    }
    LibraryIndex = new QLabel(LSPnl);
    LibraryIndex->setObjectName("LibraryIndex");
    LibraryIndex->setAlignment(Qt::AlignCenter);
    LibraryIndex->setText(
        "#  a  b  c  d  e  f  g  h  i  j  k  l  m  n  o  p  q  r  s  t  u  v  w  x  y  z  ?");
    LibraryIndex->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ls_layout->addWidget(LibraryIndex, 1);
    tree_layout->addWidget(LSPnl);
    LibTree = MakeList("LibTree", LibTreePnl);
    tree_layout->addWidget(LibTree, 1);
    // The track list under its caption, which names the group or album it shows.
    TrackListPnl = MakePanel("TrackListPnl", library_splitter_);
    auto* track_list_layout = new QVBoxLayout(TrackListPnl);
    track_list_layout->setContentsMargins(0, 0, 0, 0);
    track_list_layout->setSpacing(0);
    TLTitle = new QLabel(TrackListPnl);
    TLTitle->setObjectName("TLTitle");
    TLTitle->setMinimumWidth(10);
    TLTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    track_list_layout->addWidget(TLTitle);
    TrackList = MakeList("TrackList", TrackListPnl);
    track_list_layout->addWidget(TrackList, 1);
    library_splitter_->setStretchFactor(0, 1);
    library_splitter_->setStretchFactor(1, 2);
    library_layout->addWidget(library_splitter_, 1);

    PlaylistMasterPnl = MakePanel("PlaylistMasterPnl", main_splitter_);
    auto* playlist_layout = new QVBoxLayout(PlaylistMasterPnl);
    playlist_layout->setContentsMargins(0, 0, 0, 0);
    playlist_layout->setSpacing(0);
    PlayListHdrPnl = MakePanel("PlayListHdrPnl", PlaylistMasterPnl);
    PlayListHdrPnl->setFixedHeight(27);
    playlist_layout->addWidget(PlayListHdrPnl);
    playlist_splitter_ = new QSplitter(Qt::Vertical, PlaylistMasterPnl);
    playlist_splitter_->setObjectName("PlaylistSplitter");
    PlayList = MakeList("PlayList", playlist_splitter_);
    SavedList = MakeList("SavedList", playlist_splitter_);
    playlist_splitter_->setStretchFactor(0, 3);
    playlist_splitter_->setStretchFactor(1, 1);
    playlist_layout->addWidget(playlist_splitter_, 1);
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
        return false;
    }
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
            jukebox_->MP3SearchBtnClick(search == jukebox::SearchRequest::SearchAndClose);
        });
    }
    return true;
}

void TMainForm::MP3SearchBtnClick() {
    jukebox_->MP3SearchBtnClick(false);
}

jukebox::SearchWindowResult TMainForm::ShowSearchPathsForm(bool automatic) {
    if (search_running_modal_) {
        return jukebox::SearchWindowResult::NotShown;
    }
    if (search_form_ == nullptr) {
        core::WriteLog("Creating SearchPathsForm");
        search_form_ =
            new TSearchPathsForm(jukebox_->Search(), *volume_table_, jukebox_->Dialogs(), this);
    }
    search_running_modal_ = true;
    const jukebox::SearchWindowResult result = search_form_->ShowModal(automatic);
    search_running_modal_ = false;
    search_form_->deleteLater();
    if (shut_down_after_search_) {
        QTimer::singleShot(0, this, &TMainForm::ShutDownFromOutside);
    }
    return result;
}

void TMainForm::ServiceInstanceChannel() {
    if (channel_ == nullptr) {
        return;
    }
    channel_->ServicePending([this](const platform::InstanceMessage& message) {
        return jukebox_->HandleInstanceMessage(message);
    });
}

void TMainForm::HiTimerTimer() {
    jukebox_->HiTimerTimer(jukebox::Jukebox::Clock::now());
}

void TMainForm::OneSecondTimerTimer() {
    jukebox_->OneSecondTimerTimer(jukebox::Jukebox::Clock::now());
}

bool TMainForm::CloseSecondaryWindows() {
    bool any = false;
    for (QWidget* window : QApplication::topLevelWidgets()) {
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
    jukebox_->ShutDownProgram();
}

void TMainForm::OpenMaintPanelBtnClick() {
    jukebox_->OpenMaintPanelBtnClick();
}

void TMainForm::EventLogBtnClick() {
    jukebox_->MaintPanelTouched();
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
    // The four visual slots need room: the last three show only on wide windows.
    const int w = width();
    VisualPanel2->setVisible(w > 799);
    VisualPanel3->setVisible(w > 1023);
    VisualPanel4->setVisible(w > 1151);
    if (MaintBtnPnl->isVisible()) {
        MaintBtnPnl->setGeometry(VisualPanel1->geometry());
    }
}

void TMainForm::RefreshLevelButtons() {
    const core::Settings& settings = jukebox_->Settings();
    AllAlbumsBtn->setChecked(settings.display.album_nodes_on && !settings.display.hide_album_nodes);
    AllTracksBtn->setChecked(settings.display.track_nodes_on);
    AllArtistsBtn->setChecked(!settings.display.album_nodes_on && !settings.display.track_nodes_on);
}

void TMainForm::SelectTreeNode(library::NodeId node) {
    QModelIndex index = lib_tree_model_->IndexOf(node);
    if (!index.isValid()) {
        index = lib_tree_model_->index(0, 0);
    }
    // Expanding down to it makes the node visible.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) {
        LibTree->expand(up);
    }
    LibTree->scrollTo(index);
    LibTree->setCurrentIndex(index);
}

void TMainForm::CollapseToAlbums() {
    if (jukebox_->Library().Tree().Mode() == 5) {
        return;
    }
    LibTree->collapseAll();
    LibTree->expandToDepth(0);
    const core::Settings& settings = jukebox_->Settings();
    jukebox_->Library().SetLevelFlags(true, settings.display.hide_album_nodes,
                                      settings.display.track_nodes_on);
}

void TMainForm::AllArtistsBtnClick() {
    const int mode = jukebox_->Library().Tree().Mode();
    if (mode == 4 || mode == 5) {
        RefreshLevelButtons();
        return;
    }
    library::NodeId node = lib_tree_model_->NodeOf(LibTree->currentIndex());
    while (library::LibraryTree::Kind(node) == library::NodeKind::Album ||
           library::LibraryTree::Kind(node) == library::NodeKind::Track) {
        node = jukebox_->Library().Tree().Parent(node);
    }
    jukebox_->Library().SetLevelFlags(false, false, false);
    lib_tree_model_->TextsChanged();
    LibTree->collapseAll();
    RefreshLevelButtons();
    SelectTreeNode(node);
}

void TMainForm::AllAlbumsBtnClick() {
    const core::Settings& settings = jukebox_->Settings();
    const int mode = jukebox_->Library().Tree().Mode();
    library::NodeId node = lib_tree_model_->NodeOf(LibTree->currentIndex());
    const auto group_of = [this](library::NodeId n) {
        return library::LibraryTree::Kind(n) == library::NodeKind::Album
                   ? jukebox_->Library().Tree().Parent(n)
                   : n;
    };
    if (settings.display.track_nodes_on) {
        const bool hide = mode != 4 && !settings.display.hide_album_nodes;
        jukebox_->Library().SetLevelFlags(settings.display.album_nodes_on, hide, true);
        lib_tree_model_->TextsChanged();
        if (hide) {
            node = group_of(node);
        }
    } else {
        const bool on = !(settings.display.album_nodes_on && mode != 4);
        if (on) {
            CollapseToAlbums();
            jukebox_->Library().SetLevelFlags(true, false, false);
        } else {
            LibTree->collapseAll();
            jukebox_->Library().SetLevelFlags(false, settings.display.hide_album_nodes, false);
            node = group_of(node);
        }
        lib_tree_model_->TextsChanged();
    }
    RefreshLevelButtons();
    SelectTreeNode(node);
}

void TMainForm::AllTracksBtnClick() {
    const core::Settings& settings = jukebox_->Settings();
    const int mode = jukebox_->Library().Tree().Mode();
    const library::LibraryTree& tree = jukebox_->Library().Tree();
    library::NodeId node = lib_tree_model_->NodeOf(LibTree->currentIndex());
    if (settings.display.track_nodes_on && mode != 5) {
        if (settings.display.hide_album_nodes) {
            LibTree->collapseAll();
            jukebox_->Library().SetLevelFlags(false, true, false);
            while (library::LibraryTree::Kind(node) == library::NodeKind::Track ||
                   library::LibraryTree::Kind(node) == library::NodeKind::Album) {
                node = tree.Parent(node);
            }
        } else {
            CollapseToAlbums();
            jukebox_->Library().SetLevelFlags(true, false, false);
            if (library::LibraryTree::Kind(node) == library::NodeKind::Track) {
                node = tree.Parent(node);
            }
        }
    } else {
        LibTree->expandAll();
        jukebox_->Library().SetLevelFlags(true, settings.display.hide_album_nodes, true);
    }
    lib_tree_model_->TextsChanged();
    RefreshLevelButtons();
    SelectTreeNode(node);
}

void TMainForm::LibraryIndexMouseDown(QChar picked, bool right_button) {
    if (picked == '#') {
        SelectTreeNode(jukebox_->Library().Tree().MasterNode());
        LibTree->setFocus();
    } else if (picked == '~') {
        LibTree->scrollTo(LibTree->currentIndex());
    } else if (picked.isLetter()) {
        const library::NodeId from = lib_tree_model_->NodeOf(LibTree->currentIndex());
        const library::NodeId found = jukebox_->Library().TreeIncrementalSearch(
            QString(picked).toStdString(), from, right_button);
        if (found != library::kNoNode) {
            SelectTreeNode(found);
        }
    }
    // "?" locates the playing track, which needs the player.
}

void TMainForm::SetupLibIndex() {
    static bool busy = false; // re-entrant calls (the label's own resize) are ignored
    if (busy || LibraryIndex == nullptr) {
        return;
    }
    busy = true;
    const QString letters = "#abcdefghijklmnopqrstuvwxyz?";
    const int width = LibraryIndex->width();
    const int height = LibraryIndex->height();
    QFont font = LibraryIndex->font();
    // The largest size up to 30 points at which "Ig" stays 3 pixels below the label's height.
    int size = 30;
    for (; size > 6; --size) {
        font.setPointSize(size);
        if (QFontMetrics(font).height() < height - 3) {
            break;
        }
    }
    QString text;
    bool fits = false;
    for (; size >= 6 && !fits; --size) {
        font.setPointSize(size);
        const QFontMetrics metrics(font);
        for (int run = 8; run >= 1; --run) {
            text = QStringList(letters.split("", Qt::SkipEmptyParts)).join(QString(run, ' '));
            if (metrics.horizontalAdvance(text) <= width) {
                fits = true;
                break;
            }
        }
    }
    // When nothing fits the index stays empty (it keeps its place to learn of the next resize).
    if (fits) {
        LibraryIndex->setFont(font);
    }
    LibraryIndex->setText(fits ? text : QString());
    busy = false;
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == LibraryIndex && event->type() == QEvent::Resize) {
        SetupLibIndex();
        return false;
    }
    if (watched == LibraryIndex && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::MiddleButton) {
            return true;
        }
        // The text is centred: find the character under the pointer; a blank takes the nearest
        // character to its left; outside the text counts as "~", left of it as "?".
        const QString text = LibraryIndex->text();
        const QFontMetrics metrics(LibraryIndex->font());
        const int left = (LibraryIndex->width() - metrics.horizontalAdvance(text)) / 2;
        const int x = static_cast<int>(mouse->position().x()) - left;
        QChar picked = x < 0 ? QChar('?') : QChar('~');
        for (int i = 0; x >= 0 && i < text.size(); ++i) {
            if (metrics.horizontalAdvance(text.left(i + 1)) > x) {
                int at = i;
                while (at > 0 && text[at] == ' ') {
                    --at;
                }
                picked = text[at];
                break;
            }
        }
        LibraryIndexMouseDown(picked, mouse->button() == Qt::RightButton);
        return true;
    }
    if (watched == LibTree && event->type() == QEvent::KeyPress) {
        return LibTreeKeyDown(static_cast<QKeyEvent*>(event));
    }
    if (watched == LibTree->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QModelIndex hit = LibTree->indexAt(mouse->position().toPoint());
            pressed_selected_ = mouse->button() == Qt::LeftButton && hit.isValid() &&
                                        hit.row() == LibTree->currentIndex().row() &&
                                        hit.parent() == LibTree->currentIndex().parent()
                                    ? QPersistentModelIndex(hit.sibling(hit.row(), 0))
                                    : QPersistentModelIndex();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QModelIndex hit = LibTree->indexAt(mouse->position().toPoint());
            if (pressed_selected_.isValid() && hit.isValid() &&
                hit.sibling(hit.row(), 0) == QModelIndex(pressed_selected_)) {
                LibTreeClickSelected(pressed_selected_);
            }
            pressed_selected_ = QPersistentModelIndex();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TMainForm::LibTreeKeyDown(const QKeyEvent* key) {
    const QModelIndex current = LibTree->currentIndex().sibling(LibTree->currentIndex().row(), 0);
    if (key->key() == Qt::Key_Space && current.isValid()) {
        LibTree->setExpanded(current, !LibTree->isExpanded(current));
        return true;
    }
    const bool jump = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    if (jump && (key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown)) {
        // The group row of the current row; Page Up from inside a group goes to its own row.
        QModelIndex group = current;
        while (group.isValid() && group.parent().isValid()) {
            group = group.parent();
        }
        int row = group.isValid() ? group.row() : 0;
        if (key->key() == Qt::Key_PageDown) {
            ++row;
        } else if (group == current) {
            --row;
        }
        const QModelIndex target = lib_tree_model_->index(row, 0);
        if (target.isValid()) {
            LibTree->scrollTo(target);
            LibTree->setCurrentIndex(target);
            LibTree->setFocus();
        }
        return true;
    }
    return false;
}

void TMainForm::LibTreeClickSelected(const QModelIndex& index) {
    const library::NodeKind kind = library::LibraryTree::Kind(lib_tree_model_->NodeOf(index));
    core::Settings& settings = jukebox_->Settings();
    if (!LibTree->isExpanded(index)) {
        if (kind == library::NodeKind::Group && settings.display.hide_album_nodes) {
            settings.display.hide_album_nodes = false;
            jukebox_->Library().LoadView(lib_tree_model_->NodeOf(index));
            return;
        }
        // An album is not expanded while the track list shows its tracks.
        if (kind == library::NodeKind::Group ||
            (kind == library::NodeKind::Album && !TrackListPnl->isVisible())) {
            LibTree->expand(index);
        }
    } else if ((kind == library::NodeKind::Album && !settings.display.track_nodes_on) ||
               (kind == library::NodeKind::Group && !settings.display.album_nodes_on)) {
        LibTree->collapse(index);
    }
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    SetTrackListCaption(track_list_caption_.toStdString());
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
    if (open) {
        MaintBtnPnl->setGeometry(VisualPanel1->geometry());
        MaintBtnPnl->show();
        MaintBtnPnl->raise();
    } else {
        MaintBtnPnl->hide();
    }
}

bool TMainForm::MaintWindowOpen() {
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
        showNormal();
    }
    show();
    raise();
    activateWindow();
}

void TMainForm::CloseMainWindow() {
    closing_for_good_ = true;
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
    jukebox_->FormClose();
    event->accept();
    QApplication::quit();
}

} // namespace jk::app
