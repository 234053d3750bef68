/*
 * Builds the library pane: a header holding the view bar, and a splitter with the tree (level
 * buttons, letter index, tree) beside the captioned track list. The constructor only lays out
 * widgets. Connect attaches a jukebox::LibraryPanes, creates the models and wires signals, event
 * filters, search functions and callbacks. User actions go to panes_ methods, and LibraryPanes
 * answers through the events registered in Connect. Selections made for those answers go through
 * SelectQuietly, which keeps currentRowChanged from sending the change straight back. Disconnect,
 * also run by the destructor, detaches the models and clears the callbacks.
 */
#include "TLibraryPanes.h"

#include "LibTreeModel.h"
#include "PaneControls.h"
#include "TSearchableTreeView.h"
#include "TViewBar.h"
#include "TrackListModel.h"

#include "library/ColumnFit.h"
#include "library/TreeNavigation.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

namespace jk::app {
namespace {

// Draws the cells of expanded rows of the library tree on dark grey.
class TExpandedRowDelegate : public QStyledItemDelegate {
public:
    // The delegate is parented to the tree, so the tree deletes it.
    explicit TExpandedRowDelegate(QTreeView* tree) : QStyledItemDelegate(tree), tree_(tree) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Expansion belongs to a row, so every cell asks about its column-0 sibling. Selected
        // cells keep the style's selection look instead of the grey.
        if (tree_->isExpanded(index.sibling(index.row(), 0)) &&
            !option.state.testFlag(QStyle::State_Selected)) {
            painter->fillRect(option.rect, QColor(0x36, 0x36, 0x36)); // colour 3552822
        }
        QStyledItemDelegate::paint(painter, option, index);
    }

    // Where the icon of the cell `index` is drawn in the tree's viewport; empty when it has none.
    QRect DecorationRect(const QModelIndex& index) const {
        // Builds the same style option the view would use, so the style reports the icon rectangle
        // the user actually sees.
        QStyleOptionViewItem cell;
        cell.initFrom(tree_);
        cell.widget = tree_;
        cell.rect = tree_->visualRect(index);
        // Falls back to 16×16 when the view has no valid icon size.
        cell.decorationSize = tree_->iconSize().isValid() ? tree_->iconSize() : QSize(16, 16);
        // Fills the option from the model's data for the cell, which decides whether HasDecoration
        // is set.
        initStyleOption(&cell, index);
        if (!cell.features.testFlag(QStyleOptionViewItem::HasDecoration)) {
            return {};
        }
        // visualRect is in viewport coordinates, so the result compares directly with mouse
        // positions on the viewport.
        return tree_->style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &cell, tree_);
    }

private:
    QTreeView* tree_;
};

} // namespace

TLibraryPanes::TLibraryPanes(QWidget* parent) : QFrame(parent) {
    setObjectName("LibraryMasterPnl");
    auto* library_layout = new QVBoxLayout(this);
    library_layout->setContentsMargins(0, 0, 0, 0);
    library_layout->setSpacing(0);
    // 27 pixels is only the starting height; Connect may raise it to fit the view bar.
    LibHdrPnl = MakePanel("LibHdrPnl", this);
    LibHdrPnl->setFixedHeight(27);
    auto* header_layout = new QHBoxLayout(LibHdrPnl);
    header_layout->setContentsMargins(2, 2, 2, 2);
    ViewBtnPnl = MakePanel("ViewBtnPnl", LibHdrPnl);
    header_layout->addWidget(ViewBtnPnl, 1);
    library_layout->addWidget(LibHdrPnl);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName("LibrarySplitter");
    LibTreePnl = MakePanel("LibTreePnl", splitter_);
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
    // The level buttons are checkable so RefreshLevelButtons can show the tree's level flags as
    // their checked states.
    for (QPushButton* level : {AllArtistsBtn, AllAlbumsBtn, AllTracksBtn}) {
        level->setCheckable(true);
        ls_layout->addWidget(level);
    }
    LibraryIndex = new QLabel(LSPnl);
    LibraryIndex->setObjectName("LibraryIndex");
    LibraryIndex->setAlignment(Qt::AlignCenter);
    // Placeholder text; SetupLibIndex replaces it with spacing and a font that fit on each resize.
    LibraryIndex->setText(
        "#  a  b  c  d  e  f  g  h  i  j  k  l  m  n  o  p  q  r  s  t  u  v  w  x  y  z  ?");
    // An Ignored horizontal policy keeps the long letter row from setting the pane's minimum
    // width.
    LibraryIndex->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ls_layout->addWidget(LibraryIndex, 1);
    tree_layout->addWidget(LSPnl);
    // Connect casts LibTree and TrackList to TSearchableTreeView, so MakeList has to create views
    // of that type.
    LibTree = MakeList("LibTree", LibTreePnl);
    tree_layout->addWidget(LibTree, 1);
    // The track list under its caption, which names the group or album it shows.
    TrackListPnl = MakePanel("TrackListPnl", splitter_);
    auto* track_list_layout = new QVBoxLayout(TrackListPnl);
    track_list_layout->setContentsMargins(0, 0, 0, 0);
    track_list_layout->setSpacing(0);
    TLTitle = new QLabel(TrackListPnl);
    TLTitle->setObjectName("TLTitle");
    TLTitle->setMinimumWidth(10);
    // Ignored lets the pane shrink below the caption's width; SetTrackListCaption elides the text
    // to whatever width it gets.
    TLTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    track_list_layout->addWidget(TLTitle);
    TrackList = MakeList("TrackList", TrackListPnl);
    track_list_layout->addWidget(TrackList, 1);
    // When the splitter grows or shrinks, the track list takes two parts of the change for each
    // part the tree takes.
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 2);
    library_layout->addWidget(splitter_, 1);
}

TLibraryPanes::~TLibraryPanes() {
    // Clearing the callbacks before the child widgets go stops LibraryPanes from calling into a
    // destroyed panel.
    Disconnect();
}

void TLibraryPanes::Disconnect() {
    if (LibTree != nullptr) {
        // Each view drops its model before the model is deleted, so neither view keeps a dangling
        // pointer. Nulling the pointers makes a second call delete nothing.
        LibTree->setModel(nullptr);
    }
    if (TrackList != nullptr) {
        TrackList->setModel(nullptr);
    }
    delete lib_tree_model_;
    lib_tree_model_ = nullptr;
    delete track_list_model_;
    track_list_model_ = nullptr;
    if (panes_ != nullptr) {
        // The events captured `this`, so they are replaced with empty ones before panes_ is
        // forgotten.
        panes_->SetEvents({});
        panes_ = nullptr;
    }
}

void TLibraryPanes::Connect(jukebox::LibraryPanes& panes) {
    panes_ = &panes;
    // This creates the view bar and a layout on ViewBtnPnl, so Connect expects to run once per
    // panel.
    ViewBar = new TViewBar(panes, ViewBtnPnl);
    auto* bar_layout = new QHBoxLayout(ViewBtnPnl);
    bar_layout->setContentsMargins(0, 0, 0, 0);
    bar_layout->addWidget(ViewBar);
    // Two-line captions need more than the header's usual 27 pixels.
    LibHdrPnl->setFixedHeight(
        std::max(LibHdrPnl->height(), ViewBar->minimumSizeHint().height() + 4));

    lib_tree_model_ = new LibTreeModel(panes.Tree(), panes.Db(), panes.Icons(), this);
    LibTree->setModel(lib_tree_model_);
    LibTree->setRootIsDecorated(true);
    // Hidden levels are one pixel high, so rows differ in height.
    LibTree->setUniformRowHeights(false);
    track_list_model_ = new TrackListModel(panes.TrackList(), panes.Db(), this);
    TrackList->setModel(track_list_model_);
    TrackList->header()->setSectionsClickable(true);
    // Only user-driven current-row changes should reach LibraryPanes. Every programmatic selection
    // made in response to LibraryPanes goes through SelectQuietly, which blocks these signals.
    connect(LibTree->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { LibTreeChange(); });
    connect(TrackList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { TrackListChange(); });
    // The filters send key presses to LibTreeKeyDown and TrackListKeyDown, and the index label's
    // resizes and presses to SetupLibIndex and LibraryIndexMouseDown.
    LibTree->installEventFilter(this);
    TrackList->installEventFilter(this);
    LibraryIndex->installEventFilter(this);
    // A double click on a track plays it at once (LibraryPanes checks it is a track).
    for (QTreeView* pane : {LibTree, TrackList}) {
        connect(pane, &QTreeView::doubleClicked, this, [this] {
            panes_->TrackDoubleClicked(
                QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier));
        });
    }
    // A click on the tree's selected row after one in the track list makes the row's item the
    // current one again (Enter then acts on what is seen selected).
    connect(LibTree, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        // currentRowChanged does not fire when the already-current row is clicked. The tree row is
        // pushed again only when LibraryPanes holds a different node, for example after a track
        // list click moved it.
        if (panes_ != nullptr && index.row() == LibTree->currentIndex().row() &&
            index.parent() == LibTree->currentIndex().parent() &&
            !panes_->IsCurrentNode(lib_tree_model_->NodeOf(index))) {
            LibTreeChange();
        }
    });
    for (QTreeView* pane : {LibTree, TrackList}) {
        pane->setDragEnabled(true);
        pane->setDragDropMode(QAbstractItemView::DragOnly);
    }
    // A track or the whole view drags as one item, a group or an album as several.
    static_cast<TSearchableTreeView*>(LibTree)->drag_cursor = [this](const QModelIndexList& items) {
        // An empty drag list maps to an invalid index. Any kind other than group or album gets the
        // single-item cursor.
        const library::NodeKind kind = library::LibraryTree::Kind(
            lib_tree_model_->NodeOf(items.isEmpty() ? QModelIndex() : items.first()));
        return kind == library::NodeKind::Group || kind == library::NodeKind::Album
                   ? DragCursor::Multi
                   : DragCursor::Single;
    };
    static_cast<TSearchableTreeView*>(TrackList)->drag_cursor = [](const QModelIndexList&) {
        return DragCursor::Single;
    };
    connect(AllArtistsBtn, &QPushButton::clicked, this, &TLibraryPanes::AllArtistsBtnClick);
    connect(AllAlbumsBtn, &QPushButton::clicked, this, &TLibraryPanes::AllAlbumsBtnClick);
    connect(AllTracksBtn, &QPushButton::clicked, this, &TLibraryPanes::AllTracksBtnClick);
    // The viewport filter sees presses and releases in the tree's rows, for icon clicks and clicks
    // on the already-selected row.
    LibTree->viewport()->installEventFilter(this);
    // Cells of expanded rows are drawn on dark grey.
    LibTree->setItemDelegate(new TExpandedRowDelegate(LibTree));
    static_cast<TSearchableTreeView*>(LibTree)->SetSearchFunction([this](const QString& typed) {
        // The search starts from the tree's current node, and the node found is mapped back to a
        // tree index for the view to select.
        const library::NodeId found = panes_->TreeIncrementalSearch(
            typed.toStdString(), lib_tree_model_->NodeOf(LibTree->currentIndex()));
        return lib_tree_model_->IndexOf(found);
    });
    static_cast<TSearchableTreeView*>(TrackList)->SetSearchFunction([this](const QString& typed) {
        // A first letter moves on from the current row; more letters refine the match.
        const int current = std::max(TrackList->currentIndex().row(), 0);
        const int row = panes_->TrackList().FindIncremental(
            typed.toStdString(), typed.size() == 1 ? current + 1 : current);
        return row >= 0 ? track_list_model_->index(row, 0) : QModelIndex();
    });
    // Sorting goes through LibraryPanes; its track_list_changed event then refills the list and
    // redraws the sort arrow.
    connect(TrackList->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { panes_->SortTrackList(column); });

    jukebox::LibraryPanesEvents events;
    // Sequence for a rebuilt tree: reset the model first, then expand as the result asks, then
    // select the result's node quietly. Selecting quietly keeps LibraryPanes from receiving its
    // own choice back as a user change.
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
    // A row of -1 clears the track list's selection.
    events.track_list_changed = [this](int row) {
        track_list_model_->Refilled();
        track_list_model_->ShowSortArrow(TrackList->header());
        SetTrackListCaption(panes_->TrackList().Caption());
        SelectQuietly(TrackList, row >= 0 ? track_list_model_->index(row, 0) : QModelIndex());
    };
    events.view_bar_changed = [this] { ViewBar->RefreshViewButtons(); };
    events.view_mode_changed = [this] { ViewBar->SetViewModeCaption(); };
    AddAvailabilityEvents(events);
    panes.SetEvents(std::move(events));
}

void TLibraryPanes::SetDefaultWidths(int library_width) {
    // For a library width of 1000, the tree gets 450 pixels and the track list 550.
    const int tree_width = library_width * 45 / 100;
    splitter_->setSizes({tree_width, library_width - tree_width});

    // What each column usually holds, and which columns show first when room is short; the
    // name or title column takes the rest of the pane.
    struct Column {
        // Text whose width the column should hold; an empty sample leaves the width to the caption
        // alone.
        const char* sample;
        // Passed to FitColumns with the width as that column's want.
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
    const auto fit = [](QTreeView* pane, const Column* columns, int count, int pane_width,
                        int main_minimum) {
        // Each column asks for the wider of its sample in the row font and its caption in the
        // header font, plus padding of two header margins and 6 pixels.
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
        // Subtracting the frames and a vertical scrollbar's width keeps the fitted columns from
        // causing a horizontal scrollbar. For example, a 450-pixel pane with 1-pixel frames and a
        // 16-pixel scrollbar leaves 432.
        const int inside = pane_width - 2 * pane->frameWidth() -
                           pane->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, pane);
        const std::vector<int> widths = library::FitColumns(wants, 0, inside, main_minimum);
        // Turning off last-section stretching and the minimum section size lets resizeSection
        // apply the fitted widths exactly, zero included.
        pane->header()->setStretchLastSection(false);
        pane->header()->setMinimumSectionSize(0);
        for (int i = 0; i < count; ++i) {
            pane->header()->resizeSection(i, widths[static_cast<std::size_t>(i)]);
        }
        // The name column follows the pane's width, so no empty column takes the room.
        pane->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    };
    // 150 and 220 pixels are the least the name and title columns keep.
    fit(LibTree, kTreeColumns, library::LibraryTree::kColumnCount, tree_width, 150);
    fit(TrackList, kTrackListColumns, library::TrackListRows::kColumnCount,
        library_width - tree_width, 220);
}

void TLibraryPanes::RefreshTrackListCaption() {
    // Re-elides the stored full caption, for example after TLTitle's width changed.
    SetTrackListCaption(track_list_caption_.toStdString());
}

void TLibraryPanes::SetTrackListCaption(const std::string& text) {
    track_list_caption_ = QString::fromStdString(text);
    // Shortened with "..." until it fits: then left-aligned, otherwise centred.
    const int width = std::max(TLTitle->width() - 4, 10);
    const QString shown =
        TLTitle->fontMetrics().elidedText(track_list_caption_, Qt::ElideRight, width);
    TLTitle->setAlignment(shown == track_list_caption_ ? Qt::AlignCenter
                                                       : Qt::AlignLeft | Qt::AlignVCenter);
    TLTitle->setText(shown);
}

void TLibraryPanes::SelectQuietly(QTreeView* view, const QModelIndex& index) {
    // Blocking the selection model stops currentRowChanged, so neither LibTreeChange nor
    // TrackListChange reports the selection back to LibraryPanes.
    const QSignalBlocker blocker(view->selectionModel());
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
    // A blocked selection model does not repaint the view.
    view->viewport()->update();
}

void TLibraryPanes::LibTreeChange() {
    panes_->SetCurrentNode(lib_tree_model_->NodeOf(LibTree->currentIndex()));
}

void TLibraryPanes::TrackListChange() {
    // LibraryPanes takes the new track row and returns the album node it belongs to. If that node
    // has no index in the tree, the tree is left as it is.
    const library::NodeId album = panes_->SetCurrentTrackRow(TrackList->currentIndex().row());
    const QModelIndex index = lib_tree_model_->IndexOf(album);
    if (index.isValid()) {
        // The tree follows without filling the track list again.
        SelectQuietly(LibTree, index);
        LibTree->scrollTo(index);
    }
}

database::ViewMode TLibraryPanes::TreeMode() const {
    return panes_->Tree().Mode();
}

void TLibraryPanes::RefreshLevelButtons() {
    // The level flags are turned into checked states for the three level buttons.
    const library::LevelButtonFaces faces = library::LevelButtons::Faces(panes_->LevelFlagsNow());
    AllAlbumsBtn->setChecked(faces.albums);
    AllTracksBtn->setChecked(faces.tracks);
    AllArtistsBtn->setChecked(faces.groups);
}

void TLibraryPanes::SelectTreeNode(library::NodeId node) {
    QModelIndex index = lib_tree_model_->IndexOf(node);
    if (!index.isValid()) {
        // A node with no row in the tree falls back to the first top-level row.
        index = lib_tree_model_->index(0, 0);
    }
    // Expanding down to it makes the node visible.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) {
        LibTree->expand(up);
    }
    LibTree->scrollTo(index);
    // Unlike SelectQuietly, this emits currentRowChanged, so LibTreeChange tells LibraryPanes of
    // the node.
    LibTree->setCurrentIndex(index);
}

void TLibraryPanes::ApplyLevelChange(const library::LevelChange& change) {
    if (change.changes) {
        // The node is read before the fold and the new flags change the tree, so Climb starts from
        // the node the user had.
        const library::NodeId selected = lib_tree_model_->NodeOf(LibTree->currentIndex());
        switch (change.fold) {
        case library::TreeFold::Keep:
            break;
        case library::TreeFold::CollapseAll:
            LibTree->collapseAll();
            break;
        case library::TreeFold::AlbumsOnly:
            // Collapse everything, then open only the top level.
            LibTree->collapseAll();
            LibTree->expandToDepth(0);
            break;
        case library::TreeFold::ExpandAll:
            LibTree->expandAll();
            break;
        }
        panes_->SetLevelFlags(change.flags.album_nodes_on, change.flags.hide_album_nodes,
                              change.flags.track_nodes_on);
        lib_tree_model_->TextsChanged();
        RefreshLevelButtons();
        // The tree is refolded and relabelled first, so SelectTreeNode finds the climbed-to node
        // in its new shape.
        SelectTreeNode(library::LevelButtons::Climb(panes_->Tree(), selected, change.climb));
        return;
    }
    // No change still resets the buttons, because clicking a checkable button flips its checked
    // state by itself.
    RefreshLevelButtons();
}

void TLibraryPanes::AllArtistsBtnClick() {
    ApplyLevelChange(library::LevelButtons::AllArtists(panes_->LevelFlagsNow(), TreeMode()));
}

void TLibraryPanes::AllAlbumsBtnClick() {
    ApplyLevelChange(library::LevelButtons::AllAlbums(panes_->LevelFlagsNow(), TreeMode()));
}

void TLibraryPanes::AllTracksBtnClick() {
    ApplyLevelChange(library::LevelButtons::AllTracks(panes_->LevelFlagsNow(), TreeMode()));
}

void TLibraryPanes::LibraryIndexMouseDown(QChar picked, bool right_button) {
    // '#' selects the master node and focuses the tree. '~' only scrolls back to the current row.
    // A letter searches from the current node, and the right button is passed on to the search.
    if (picked == '#') {
        SelectTreeNode(panes_->Tree().MasterNode());
        LibTree->setFocus();
    } else if (picked == '~') {
        LibTree->scrollTo(LibTree->currentIndex());
    } else if (picked.isLetter()) {
        const library::NodeId from = lib_tree_model_->NodeOf(LibTree->currentIndex());
        const library::NodeId found =
            panes_->TreeIncrementalSearch(QString(picked).toStdString(), from, right_button);
        if (found != library::kNoNode) {
            SelectTreeNode(found);
        }
    }
    // "?" locates the playing track, which needs the player.
}
void TLibraryPanes::SetupLibIndex() {
    // The flag is static, so one guard serves every panel. setFont and setText can resize the
    // label, which sends a Resize back through eventFilter.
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
    // Sizes run from 30 down to 7, stopping at the first whose line height is below height - 3; if
    // none passes, the loop ends at 6. For a 20-pixel label the line height must be under 17.
    for (; size > 6; --size) {
        font.setPointSize(size);
        if (QFontMetrics(font).height() < height - 3) {
            break;
        }
    }
    QString text;
    bool fits = false;
    // From that size down to 6, tries gaps of 8 down to 1 spaces between the 28 characters and
    // keeps the first pair that fits. The font already holds the fitting size when the loop steps
    // size once more.
    for (; size >= 6 && !fits; --size) {
        font.setPointSize(size);
        const QFontMetrics metrics(font);
        for (int run = 8; run >= 1; --run) {
            // Splitting on the empty string yields each character on its own. With a gap of 2 the
            // text becomes "#  a  b  …  z  ?".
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
bool TLibraryPanes::eventFilter(QObject* watched, QEvent* event) {
    // Returns false so the label still handles its own resize.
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
        // Example: a 300-pixel label with 280 pixels of text starts the text at 10, so a click at
        // 15 lands 5 pixels in.
        const int left = (LibraryIndex->width() - metrics.horizontalAdvance(text)) / 2;
        const int x = static_cast<int>(mouse->position().x()) - left;
        QChar picked = x < 0 ? QChar('?') : QChar('~');
        for (int i = 0; x >= 0 && i < text.size(); ++i) {
            // The first prefix wider than x ends in the character under the pointer.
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
        // The press is consumed so the label does nothing else with it.
        return true;
    }
    if (watched == LibTree && event->type() == QEvent::KeyPress) {
        return LibTreeKeyDown(static_cast<QKeyEvent*>(event));
    }
    if (watched == TrackList && event->type() == QEvent::KeyPress) {
        return TrackListKeyDown(static_cast<QKeyEvent*>(event));
    }
    if (watched == LibTree->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QModelIndex hit = LibTree->indexAt(mouse->position().toPoint());
            // A left press on the current row is remembered as a persistent column-0 index, which
            // stays valid if the model changes before the release.
            pressed_selected_ = mouse->button() == Qt::LeftButton && hit.isValid() &&
                                        hit.row() == LibTree->currentIndex().row() &&
                                        hit.parent() == LibTree->currentIndex().parent()
                                    ? QPersistentModelIndex(hit.sibling(hit.row(), 0))
                                    : QPersistentModelIndex();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QModelIndex hit = LibTree->indexAt(mouse->position().toPoint());
            // An icon click wins over the selected-row click. The filter returns false so the view
            // still handles the release.
            if (LibTreeIconClick(mouse, hit)) {
                pressed_selected_ = QPersistentModelIndex();
                return false;
            }
            // Press and release on the same current row count as a click on the selected row.
            if (pressed_selected_.isValid() && hit.isValid() &&
                hit.sibling(hit.row(), 0) == QModelIndex(pressed_selected_)) {
                LibTreeClickSelected(pressed_selected_);
            }
            pressed_selected_ = QPersistentModelIndex();
        }
    }
    return QFrame::eventFilter(watched, event);
}

bool TLibraryPanes::LibTreeKeyDown(const QKeyEvent* key) {
    // Column 0 stands for the row, whatever column holds focus.
    const QModelIndex current = LibTree->currentIndex().sibling(LibTree->currentIndex().row(), 0);
    library::TreeKeyPosition at;
    at.has_current = current.isValid();
    // The group row of the current row.
    QModelIndex group = current;
    while (group.isValid() && group.parent().isValid()) {
        group = group.parent();
    }
    at.group_row = group.isValid() ? group.row() : -1;
    // A top-level row is its own group.
    at.current_is_top_level = at.has_current && group == current;
    at.top_level_rows = lib_tree_model_->rowCount();
    // The second argument is true when Shift or Ctrl is held; the third is true for Shift alone.
    const library::TreeKeyAction action = panes_->KeyDown(
        TreeKeyOf(key), key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier),
        key->modifiers().testFlag(Qt::ShiftModifier), at);
    using Kind = library::TreeKeyAction::Kind;
    switch (action.kind) {
    case Kind::NotHandled:
        return false;
    case Kind::Handled:
        return true;
    case Kind::ToggleExpanded:
        // Toggles the current row's expansion.
        LibTree->setExpanded(current, !LibTree->isExpanded(current));
        return true;
    case Kind::SelectTopRow: {
        // The target is the top-level row named by action.row. setCurrentIndex then emits
        // currentRowChanged, which reports the new node through LibTreeChange.
        const QModelIndex target = lib_tree_model_->index(action.row, 0);
        LibTree->scrollTo(target);
        LibTree->setCurrentIndex(target);
        LibTree->setFocus();
        return true;
    }
    }
    return false;
}

library::TreeKey TLibraryPanes::TreeKeyOf(const QKeyEvent* key) {
    // Return and keypad Enter both map to Enter; every other key is Other.
    switch (key->key()) {
    case Qt::Key_Space:
        return library::TreeKey::Space;
    case Qt::Key_PageUp:
        return library::TreeKey::PageUp;
    case Qt::Key_PageDown:
        return library::TreeKey::PageDown;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return library::TreeKey::Enter;
    default:
        return library::TreeKey::Other;
    }
}

bool TLibraryPanes::TrackListKeyDown(const QKeyEvent* key) {
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) {
        return false;
    }
    // Only Enter: the track list's other keys are the view's own.
    library::TreeKeyPosition at;
    at.has_current = TrackList->currentIndex().isValid();
    const library::TreeKeyAction action = panes_->KeyDown(
        library::TreeKey::Enter, false, key->modifiers().testFlag(Qt::ShiftModifier), at);
    // Any handled action consumes the key.
    return action.kind != library::TreeKeyAction::Kind::NotHandled;
}

bool TLibraryPanes::LibTreeIconClick(const QMouseEvent* mouse, const QModelIndex& hit) {
    if (!hit.isValid() ||
        (mouse->button() != Qt::LeftButton && mouse->button() != Qt::RightButton)) {
        return false;
    }
    const QModelIndex cell = hit.sibling(hit.row(), 0);
    // This relies on Connect having installed TExpandedRowDelegate on the tree.
    const auto* delegate = static_cast<const TExpandedRowDelegate*>(LibTree->itemDelegate());
    if (!delegate->DecorationRect(cell).contains(mouse->position().toPoint())) {
        return false;
    }
    // The press made the row the current item (a right press too).
    if (LibTree->currentIndex().sibling(LibTree->currentIndex().row(), 0) != cell) {
        LibTree->setCurrentIndex(cell);
    }
    panes_->ItemIconClicked(mouse->button() == Qt::RightButton);
    return true;
}

void TLibraryPanes::LibTreeClickSelected(const QModelIndex& index) {
    // Describes the row (kind, expanded, whether the track list shows) and lets
    // library::LibTreeClickSelected decide, with the level flags, what the click does.
    const library::NodeId node = lib_tree_model_->NodeOf(index);
    library::SelectedRow row;
    row.kind = library::LibraryTree::Kind(node);
    row.expanded = LibTree->isExpanded(index);
    row.track_list_shown = TrackListPnl->isVisible();
    switch (library::LibTreeClickSelected(row, panes_->LevelFlagsNow())) {
    case library::SelectedClick::Nothing:
        break;
    case library::SelectedClick::Expand:
        LibTree->expand(index);
        break;
    case library::SelectedClick::Collapse:
        LibTree->collapse(index);
        break;
    case library::SelectedClick::ShowAlbumRows:
        panes_->ShowHiddenAlbumRows(node);
        break;
    }
}

void TLibraryPanes::AddAvailabilityEvents(jukebox::LibraryPanesEvents& events) {
    // Only the viewports repaint; the models and rows stay as they are.
    events.availability_changed = [this] {
        LibTree->viewport()->update();
        TrackList->viewport()->update();
    };
    events.mode_caption_marked = [this](bool marked) { SetModeCaptionMarked(marked); };
}
void TLibraryPanes::SetModeCaptionMarked(bool marked) {
    // Marking saves the caption's style sheet first, so unmarking can restore it.
    QLabel* caption = ViewBar->ViewModeLbl;
    if (marked) {
        // The marked look: the text colour's red, green and blue halved, a one-pixel bevel.
        mode_caption_style_ = caption->styleSheet();
        const QColor colour = caption->palette().color(caption->foregroundRole());
        // A text colour of (200, 100, 50) becomes (100, 50, 25).
        const QColor dim(colour.red() / 2, colour.green() / 2, colour.blue() / 2);
        caption->setStyleSheet(QString("QLabel { color: %1; }").arg(dim.name()));
        caption->setFrameStyle(QFrame::Panel | QFrame::Raised);
        caption->setLineWidth(1);
    } else {
        caption->setStyleSheet(mode_caption_style_);
        caption->setFrameStyle(QFrame::NoFrame);
    }
}

} // namespace jk::app
