/*
 * Shows the current playlist over the list of saved playlists, each a tree view with its own
 * buttons, a status line with a lamp and totals, and a name box for saving or renaming. The
 * constructor only builds the widgets; Connect attaches models over the given playlist and saved
 * rows and wires every button, header, search and callback to a PlaylistPaneActions, and
 * Disconnect undoes all of it, so Connect may be called again. User input reaches the actions by
 * two paths: Qt signals for buttons, headers and double clicks, and eventFilter for keys, mouse
 * releases, drags and drops on the views, their viewports and the totals labels. The playlist, the
 * saved rows and the actions are held by pointer and must outlive the connection.
 */
#include "TPlaylistPanes.h"

#include "ListIcons.h"
#include "PaneControls.h"
#include "PlaylistModel.h"
#include "ProgramColours.h"
#include "SavedListModel.h"
#include "TSearchableTreeView.h"
#include "TViewBar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>

namespace jk::app {
namespace {

// Draws cells as usual, except that a cell narrower than 12 pixels shows no text; also tells
// where a row's images are drawn, so a click can be matched to them.
class TPaneDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Fills a copy of the option from the model before testing its width, so the text that is
    // cleared is the model's own; a column squeezed under 12 pixels then shows at most its images
    // and no clipped letters.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem cell(option);
        initStyleOption(&cell, index);
        if (cell.rect.width() < 12) {
            cell.text.clear();
        }
        const QWidget* widget = option.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    }

    // The rectangle of the images of the cell `index` in `view`'s viewport; empty when it has
    // none.
    QRect DecorationRect(const QAbstractItemView* view, const QModelIndex& index) const {
        // Builds the option the way the view paints a cell, taking its rectangle from visualRect,
        // its icon size from the view (16 by 16 if the view has none) and its contents from the
        // model, then lets the style place the decoration inside it, so the rectangle follows the
        // style's own layout.
        QStyleOptionViewItem cell;
        cell.initFrom(view);
        cell.widget = view;
        cell.rect = view->visualRect(index);
        cell.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(16, 16);
        initStyleOption(&cell, index);
        // No decoration means an empty rectangle, which contains no point, so HitOf reports such a
        // cell as text.
        if (!cell.features.testFlag(QStyleOptionViewItem::HasDecoration)) {
            return {};
        }
        return view->style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &cell, view);
    }
};

// The playlist pane: a drag of its rows is announced before it starts and after it ends.
class TPlaylistView : public TSearchableTreeView {
public:
    explicit TPlaylistView(QWidget* parent) : TSearchableTreeView(parent) {}

    std::function<void()> on_drag_start;
    std::function<void()> on_drag_end;

protected:
    // on_drag_start runs before the base drag begins and on_drag_end after it returns; either may
    // be left empty.
    void startDrag(Qt::DropActions supported) override {
        if (on_drag_start) {
            on_drag_start();
        }
        TSearchableTreeView::startDrag(supported);
        if (on_drag_end) {
            on_drag_end();
        }
    }
};

// Replaces every character the name box refuses as it is typed or pasted; nothing is refused.
class TNameBoxValidator : public QValidator {
public:
    using QValidator::QValidator;

    // Works on UCS-4 code points so that a character outside the Basic Multilingual Plane is
    // mapped as one unit and never split into two halves. Returns Acceptable every time, so typing
    // and pasting are never blocked; characters are only swapped through NameBoxChar.
    State validate(QString& input, int& pos) const override {
        const QList<uint> in = input.toUcs4();
        std::u32string out;
        out.reserve(static_cast<std::size_t>(in.size()));
        for (const uint c : in) {
            out.push_back(playlists::NameBoxChar(static_cast<char32_t>(c)));
        }
        const QString made = QString::fromStdU32String(out);
        if (made != input) {
            input = made;
            // A mapped character may take fewer UTF-16 units than the one it replaces, so the text
            // can get shorter: if a four-unit text with the cursor at 4 became three units, the
            // cursor would be clamped to 3.
            pos = std::min(pos, static_cast<int>(input.size()));
        }
        return Acceptable;
    }
};

// An arrow drawn in the button text's colour (no font needs the glyph).
QIcon ArrowIcon(bool up) {
    // A 12 by 12 transparent pixmap with one filled triangle: pointing up has its apex at (6,2)
    // and its base on y 9, pointing down has its base on y 3 and its apex at (6,10).
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(colours::kListText));
    const QPolygonF shape = up ? QPolygonF({QPointF(6, 2), QPointF(11, 9), QPointF(1, 9)})
                               : QPolygonF({QPointF(1, 3), QPointF(11, 3), QPointF(6, 10)});
    painter.drawPolygon(shape);
    return QIcon(pixmap);
}

// A right-aligned sunken label, so the digits of the totals line up at the right edge as they
// change.
QLabel* MakeTotalsPanel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setLineWidth(1);
    label->setMargin(2);
    return label;
}

} // namespace

// --- TStatusLed ----------------------------------------------------------------------------

TStatusLed::TStatusLed(QWidget* parent) : QWidget(parent) {
    // A fixed 14 by 14 size; paintEvent draws the lamp inside this square.
    setFixedSize(14, 14);
}

// Repaints only when the colour differs, so repeating the same colour costs nothing.
void TStatusLed::SetColour(int colour) {
    if (colour != colour_) {
        colour_ = colour;
        update();
    }
}

// The int holds red in its lowest byte, green in the next and blue in the third; the top byte is
// dropped. 0x0000FF gives red 255, 0xFF0000 gives blue 255.
QColor TStatusLed::ShownColour() const {
    return QColor(colour_ & 0xff, (colour_ >> 8) & 0xff, (colour_ >> 16) & 0xff);
}

// The rim is the same colour darkened, and the ellipse is inset 1.5 pixels on each side so the
// one-pixel antialiased pen stays inside the widget.
void TStatusLed::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = ShownColour();
    painter.setPen(QPen(colour.darker(180), 1));
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
}

// --- TNameBox ------------------------------------------------------------------------------

TNameBox::TNameBox(QWidget* parent) : QLineEdit(parent) {
    // The validator is parented to the box and goes with it.
    setValidator(new TNameBoxValidator(this));
}

// Return, Enter and Escape go only to the callbacks and never reach QLineEdit's own handling; the
// event stays accepted, so it is not passed on to the parent either.
void TNameBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (on_enter) {
            on_enter();
        }
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        if (on_exit) {
            on_exit();
        }
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// The base handler runs first. A focus lost to a window becoming active or to a popup does not end
// the editing, and neither does the focus leaving a box that is already hidden.
void TNameBox::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A focus lost to another window (a question about the name) is not a leave.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason &&
        isVisible() && on_exit) {
        on_exit();
    }
}

// --- TPlaylistPanes ------------------------------------------------------------------------

TPlaylistPanes::TPlaylistPanes(QWidget* parent) : QFrame(parent) {
    setObjectName("PlaylistMasterPnl");
    // No margins or spacing, so the header, the splitter and the panels sit edge to edge.
    auto* playlist_layout = new QVBoxLayout(this);
    playlist_layout->setContentsMargins(0, 0, 0, 0);
    playlist_layout->setSpacing(0);

    // The playlist's buttons in its header.
    PlayListHdrPnl = MakePanel("PlayListHdrPnl", this);
    // The header strip keeps a fixed height of 27 pixels whatever the window's height.
    PlayListHdrPnl->setFixedHeight(27);
    auto* header_layout = new QHBoxLayout(PlayListHdrPnl);
    header_layout->setContentsMargins(2, 2, 2, 2);
    header_layout->setSpacing(2);
    PromoteBtn = MakeButton("PromoteBtn", QString(), PlayListHdrPnl);
    PromoteBtn->setIcon(ArrowIcon(true));
    PromoteBtn->setToolTip(tr("Move the selected tracks up (Ctrl+Up)"));
    DemoteBtn = MakeButton("DemoteBtn", QString(), PlayListHdrPnl);
    DemoteBtn->setIcon(ArrowIcon(false));
    DemoteBtn->setToolTip(tr("Move the selected tracks down (Ctrl+Down)"));
    DeleteTrackBtn = MakeButton("DeleteTrackBtn", tr("Delete"), PlayListHdrPnl);
    DeleteTrackBtn->setToolTip(tr("Delete the selected tracks from the playlist (Delete)"));
    ClearPlayListBtn = MakeButton("ClearPlayListBtn", tr("Clear"), PlayListHdrPnl);
    ClearPlayListBtn->setToolTip(tr("Clear the playlist (Shift+Delete)"));
    NoDupsBtn = MakeButton("NoDupsBtn", tr("No Dups"), PlayListHdrPnl);
    NoDupsBtn->setToolTip(tr("Remove duplicate tracks from the playlist"));
    PlaySelectedBtn = MakeButton("PlaySelectedBtn", tr("Play"), PlayListHdrPnl);
    PlaySelectedBtn->setToolTip(tr("Play the selected track now (Enter)"));
    ClearPlayedBtn = MakeButton("ClearPlayedBtn", tr("Unplay"), PlayListHdrPnl);
    ClearPlayedBtn->setToolTip(tr("Mark every played track as waiting again"));
    for (QPushButton* button : {PromoteBtn, DemoteBtn, DeleteTrackBtn, ClearPlayListBtn, NoDupsBtn,
                                PlaySelectedBtn, ClearPlayedBtn}) {
        // Narrower than the main window's buttons, so all seven fit beside each other.
        button->setStyleSheet("padding: 2px 4px;");
        // Preferred size policies let the layout shrink the buttons below their usual width when
        // the pane is narrow.
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The arrow buttons get stretch 0 and keep their icon width, while the five text buttons
        // share any extra width with stretch 1.
        header_layout->addWidget(button, button == PromoteBtn || button == DemoteBtn ? 0 : 1);
    }
    playlist_layout->addWidget(PlayListHdrPnl);

    // The splitter puts the playlist panel above the saved-playlists panel; stretch factors are
    // set once both are added.
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setObjectName("PlaylistSplitter");

    // The playlist over its status line: lamp, waiting tracks and their time.
    PlayListPnl = MakePanel("PlayListPnl", splitter_);
    auto* list_layout = new QVBoxLayout(PlayListPnl);
    list_layout->setContentsMargins(0, 0, 0, 0);
    list_layout->setSpacing(0);
    // A TPlaylistView so that drags from the playlist can be announced to the actions; flat rows
    // with uniform heights and whole-row focus, with Shift and Ctrl selections.
    auto* playlist_view = new TPlaylistView(PlayListPnl);
    playlist_view->setObjectName("PlayList");
    playlist_view->setRootIsDecorated(false);
    playlist_view->setUniformRowHeights(true);
    playlist_view->setAllColumnsShowFocus(true);
    playlist_view->header()->setStretchLastSection(true);
    playlist_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Stored under its base type; Connect and Disconnect cast PlayList back to TPlaylistView for
    // the drag callbacks, so it must stay this class.
    PlayList = playlist_view;
    list_layout->addWidget(PlayList, 1);
    PLStatusPnl = MakePanel("PLStatusPnl", PlayListPnl);
    auto* status_layout = new QHBoxLayout(PLStatusPnl);
    status_layout->setContentsMargins(4, 2, 2, 2);
    status_layout->setSpacing(4);
    PLStatusLED = new TStatusLed(PLStatusPnl);
    PLStatusLED->setObjectName("PLStatusLED");
    PLStatusLED->setToolTip(tr("Availability of the playlist's tracks"));
    status_layout->addWidget(PLStatusLED);
    status_layout->addStretch(1);
    PLTotalTracksPnl = MakeTotalsPanel("PLTotalTracksPnl", PLStatusPnl);
    PLTotalTracksPnl->setToolTip(tr("Tracks waiting to play (hold the button down for all)"));
    PLTotalTimePnl = MakeTotalsPanel("PLTotalTimePnl", PLStatusPnl);
    PLTotalTimePnl->setToolTip(tr("Playing time of the waiting tracks (hold the button down for "
                                  "all)"));
    // Wide enough for their longest usual texts, so the line does not jump as they change.
    const QFontMetrics metrics(PLTotalTimePnl->font());
    // Minimum widths from sample texts: five digits for the track count and a three-digit hour for
    // the time, each plus 10 pixels for the label's margins and frame.
    PLTotalTracksPnl->setMinimumWidth(metrics.horizontalAdvance("00000") + 10);
    PLTotalTimePnl->setMinimumWidth(metrics.horizontalAdvance("000:00:00") + 10);
    status_layout->addWidget(PLTotalTracksPnl);
    status_layout->addWidget(PLTotalTimePnl);
    list_layout->addWidget(PLStatusPnl);
    // Shows the totals of an empty PlaylistInfo until a playlist is connected.
    SetTotals({});

    // The saved playlists under their buttons and name box.
    SavedListPnl = MakePanel("SavedListPnl", splitter_);
    auto* saved_layout = new QVBoxLayout(SavedListPnl);
    saved_layout->setContentsMargins(0, 2, 0, 0);
    saved_layout->setSpacing(2);
    SLBtnPnl = MakePanel("SLBtnPnl", SavedListPnl);
    auto* saved_buttons = new QHBoxLayout(SLBtnPnl);
    saved_buttons->setContentsMargins(2, 0, 2, 0);
    saved_buttons->setSpacing(2);
    SaveBtn = MakeButton("SaveBtn", tr("Save"), SLBtnPnl);
    SaveBtn->setToolTip(tr("Save the playlist under a name"));
    AddToBtn = MakeButton("AddToBtn", tr("Add"), SLBtnPnl);
    AddToBtn->setToolTip(tr("Add the selected saved playlist to the playlist (Enter; with "
                            "Shift it replaces the playlist)"));
    DeleteBtn = MakeButton("DeleteBtn", tr("Delete"), SLBtnPnl);
    DeleteBtn->setToolTip(tr("Delete the selected saved playlist (Delete)"));
    // The name box stays hidden until SetNameBox shows it for saving or renaming, and takes all
    // spare width in the button row.
    SavePLEdit = new TNameBox(SLBtnPnl);
    SavePLEdit->setObjectName("SavePLEdit");
    SavePLEdit->setPlaceholderText(tr("Playlist name"));
    SavePLEdit->setToolTip(tr("Enter saves, Escape cancels"));
    SavePLEdit->setStyleSheet(QString("QLineEdit { background: %1; color: %2; border: 1px solid "
                                      "%3; padding: 1px 3px; }")
                                  .arg(colours::kList, colours::kText, colours::kHighlight));
    SavePLEdit->hide();
    for (QPushButton* button : {SaveBtn, AddToBtn, DeleteBtn}) {
        button->setStyleSheet("padding: 2px 6px;");
        saved_buttons->addWidget(button);
    }
    saved_buttons->addWidget(SavePLEdit, 1);
    saved_buttons->addStretch(0);
    saved_layout->addWidget(SLBtnPnl);
    SavedList = MakeList("SavedList", SavedListPnl);
    // Single selection: every action on a saved playlist uses one row, the current one from
    // SavedListRow.
    SavedList->setSelectionMode(QAbstractItemView::SingleSelection);
    SavedList->setAllColumnsShowFocus(true);
    // Only F2 starts renaming in place: a double click adds the playlist.
    SavedList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    saved_layout->addWidget(SavedList, 1);

    // On resize the playlist takes three parts of the height for each part given to the saved
    // list.
    splitter_->setStretchFactor(0, 3);
    splitter_->setStretchFactor(1, 1);
    playlist_layout->addWidget(splitter_, 1);

    for (QTreeView* view : {PlayList, SavedList}) {
        // One TPaneDelegate per view, parented to it; HitOf casts each view's delegate to
        // TPaneDelegate, so neither view may be given another delegate.
        view->setItemDelegate(new TPaneDelegate(view));
    }
    // The playlist drags with one cursor for a single row and another for several; the saved list
    // always uses the multi-row cursor.
    static_cast<TSearchableTreeView*>(PlayList)->drag_cursor = [](const QModelIndexList& rows) {
        return rows.size() == 1 ? DragCursor::Single : DragCursor::Multi;
    };
    static_cast<TSearchableTreeView*>(SavedList)->drag_cursor = [](const QModelIndexList&) {
        return DragCursor::Multi;
    };
    // When the in-place editor closes, the flag set by F2 in SavedListKeyDown is cleared; while it
    // is set, keys on the saved list are not turned into actions.
    connect(SavedList->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this] { saved_list_editing_ = false; });
}

TPlaylistPanes::~TPlaylistPanes() {
    // Detaches and deletes the models before the widgets are destroyed, so no view is left holding
    // a model built over data that may be gone.
    Disconnect();
}

// Undoes Connect step by step: models, event filters, signal connections, callbacks and the three
// pointers. Connect calls it first, so a second Connect never doubles connections or filters.
void TPlaylistPanes::Disconnect() {
    if (PlayList != nullptr) {
        // Each view lets go of its model before the model is deleted, so neither view ever points
        // at a deleted model.
        PlayList->setModel(nullptr);
    }
    if (SavedList != nullptr) {
        SavedList->setModel(nullptr);
    }
    // The models are parented to this frame but deleted here explicitly, so a repeated Connect
    // does not leave old models alive until the frame goes.
    delete playlist_model_;
    playlist_model_ = nullptr;
    delete saved_model_;
    saved_model_ = nullptr;
    for (QObject* watched :
         std::initializer_list<QObject*>{PlayList, PlayList->viewport(), SavedList,
                                         SavedList->viewport(), PLTotalTracksPnl, PLTotalTimePnl}) {
        watched->removeEventFilter(this);
    }
    for (QPushButton* button : {PromoteBtn, DemoteBtn, DeleteTrackBtn, ClearPlayListBtn, NoDupsBtn,
                                PlaySelectedBtn, ClearPlayedBtn, SaveBtn, AddToBtn, DeleteBtn}) {
        // Drops only the connections from the button to this frame, that is the lambdas made in
        // Connect; other receivers keep theirs.
        button->disconnect(this);
    }
    PlayList->header()->disconnect(this);
    SavedList->header()->disconnect(this);
    SavePLEdit->on_enter = {};
    SavePLEdit->on_exit = {};
    auto* view = static_cast<TPlaylistView*>(PlayList);
    view->on_drag_start = {};
    view->on_drag_end = {};
    static_cast<TSearchableTreeView*>(PlayList)->SetSearchFunction({});
    static_cast<TSearchableTreeView*>(SavedList)->SetSearchFunction({});
    // With actions_ null, eventFilter passes every event straight through.
    actions_ = nullptr;
    playlist_ = nullptr;
    saved_ = nullptr;
}

// Keeps pointers to the playlist, the saved rows and the actions, so all three must outlive the
// connection. Builds both models, sizes the columns, wires buttons, headers, double clicks, the
// name box, drag callbacks and the type-ahead searches, and installs the event filters last.
void TPlaylistPanes::Connect(const playlists::Playlist& playlist,
                             const std::vector<playlists::SavedPlaylistRow>& saved,
                             const database::Database& db, PlaylistPaneActions& actions,
                             std::function<int(int)> track_icon) {
    Disconnect();
    actions_ = &actions;
    playlist_ = &playlist;
    saved_ = &saved;
    playlist_model_ = new PlaylistModel(playlist, db, std::move(track_icon), this);
    PlayList->setModel(playlist_model_);
    // Both model callbacks check actions_ before use.
    playlist_model_->on_orphan_drawn = [this] {
        if (actions_ != nullptr) {
            actions_->PlayListOrphanDrawn();
        }
    };
    saved_model_ = new SavedListModel(saved, this);
    saved_model_->on_new_text = [this](int row, const std::string& text) {
        if (actions_ != nullptr) {
            actions_->SavedListNewText(row, text);
        }
    };
    SavedList->setModel(saved_model_);
    const QFontMetrics metrics(PlayList->font());
    // The captions keep a gap between them: their own margins and room for the sort arrow.
    const int caption_padding =
        2 * PlayList->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, PlayList) + 16;
    PlayList->header()->resizeSection(
        0, PlayList->header()->fontMetrics().horizontalAdvance("Seq No") + caption_padding);
    // The icon column holds two images side by side (the state image and the availability icon, as
    // HitOf expects) plus the width of 14 "M" letters.
    PlayList->header()->resizeSection(PlaylistModel::kIconColumn,
                                      2 * ListIcons::kSize + metrics.horizontalAdvance("M") * 14);
    // In the saved list the name column takes all spare width, while the track count and time
    // columns are sized to their sample texts plus 16 pixels.
    SavedList->header()->setStretchLastSection(false);
    SavedList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    SavedList->header()->resizeSection(1, metrics.horizontalAdvance("Tracks") + 16);
    SavedList->header()->resizeSection(2, metrics.horizontalAdvance("00:00:00") + 16);
    // Drags and drops are enabled with copy as the default; which drops are accepted is decided in
    // eventFilter by MIME format.
    for (QTreeView* view : {PlayList, SavedList}) {
        view->header()->setSectionsClickable(true);
        view->setDragEnabled(true);
        view->setDragDropMode(QAbstractItemView::DragDrop);
        view->setDefaultDropAction(Qt::CopyAction);
        view->viewport()->setAcceptDrops(true);
    }

    // Reads the selection when the button is clicked, sorted ascending, and is shared by the three
    // buttons that act on the selected tracks.
    const auto selected = [this] { return SelectedRows(); };
    // These lambdas call actions_ without a check; Disconnect removes them before it nulls
    // actions_, so they run only while connected.
    connect(PromoteBtn, &QPushButton::clicked, this,
            [this, selected] { actions_->PromoteBtnClick(selected()); });
    connect(DemoteBtn, &QPushButton::clicked, this,
            [this, selected] { actions_->DemoteBtnClick(selected()); });
    connect(DeleteTrackBtn, &QPushButton::clicked, this,
            [this, selected] { actions_->DeleteTrackBtnClick(selected()); });
    connect(ClearPlayListBtn, &QPushButton::clicked, this,
            [this] { actions_->ClearPlayListBtnClick(); });
    connect(NoDupsBtn, &QPushButton::clicked, this, [this] { actions_->NoDupsBtnClick(); });
    connect(PlaySelectedBtn, &QPushButton::clicked, this,
            [this] { actions_->PlaySelectedBtnClick(CurrentRow()); });
    connect(ClearPlayedBtn, &QPushButton::clicked, this,
            [this] { actions_->ClearPlayedBtnClick(); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { actions_->SaveBtnClick(); });
    connect(AddToBtn, &QPushButton::clicked, this,
            [this] { actions_->AddToBtnClick(SavedListRow(), false, false); });
    connect(DeleteBtn, &QPushButton::clicked, this,
            [this] { actions_->DeleteBtnClick(SavedListRow()); });
    connect(PlayList->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { actions_->PHSeqNoMouseDown(column, CurrentRow()); });
    connect(SavedList->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { actions_->SLPlaylistsMouseDown(column, SavedListRow()); });
    connect(PlayList, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        // Plays on a double click only when the cursor is over the row's text: a click on one of
        // the images has already acted through PlayListMouseUp.
        if (HitOf(PlayList, index, PlayList->viewport()->mapFromGlobal(QCursor::pos())) ==
            RowHit::Text) {
            actions_->PlaySelectedBtnClick(index.row());
        }
    });
    connect(SavedList, &QTreeView::doubleClicked, this,
            [this] { actions_->PlaySelectedBtnClick(CurrentRow()); });

    // The box text goes to the actions as UTF-8 through toStdString.
    SavePLEdit->on_enter = [this] { actions_->SavePLEditEnter(SavePLEdit->text().toStdString()); };
    SavePLEdit->on_exit = [this] {
        // A click on Save takes the focus from the box on its way: that click saves what the
        // box holds, so the box must not close under it.
        if (name_mode_ != NameBoxMode::Hidden && QApplication::focusWidget() != SaveBtn) {
            actions_->SavePLEditExit();
        }
    };
    auto* view = static_cast<TPlaylistView*>(PlayList);
    view->on_drag_start = [this] { actions_->PlayListStartDrag(SelectedRows()); };
    view->on_drag_end = [this] { actions_->PlayListEndDrag(); };

    // A first letter starts the search one row past the current row, so retyping it moves on;
    // longer texts search from the current row so a row that still matches stays chosen. With the
    // current row at 4, "b" searches from 5 and "be" from 4; with no current row, the current row
    // counts as 0.
    static_cast<TSearchableTreeView*>(PlayList)->SetSearchFunction([this](const QString& typed) {
        // A first letter moves on from the current row; more letters refine the match.
        const int current = std::max(CurrentRow(), 0);
        const int row = playlist_->FindIncremental(typed.toStdString(),
                                                   typed.size() == 1 ? current + 1 : current);
        return row >= 0 ? playlist_model_->index(row, 0) : QModelIndex();
    });
    // Case-insensitive prefix match on the names, wrapping round the list: with 5 rows, the
    // current row at 3 and one letter typed, rows 4, 0, 1, 2 and 3 are tried in turn. An empty
    // list tries no row and gives an invalid index.
    static_cast<TSearchableTreeView*>(SavedList)->SetSearchFunction([this](const QString& typed) {
        const int count = static_cast<int>(saved_->size());
        const int start = std::max(SavedListRow(), 0) + (typed.size() == 1 ? 1 : 0);
        for (int n = 0; n < count; ++n) {
            const int row = (start + n) % count;
            if (QString::fromStdString((*saved_)[static_cast<std::size_t>(row)].name)
                    .startsWith(typed, Qt::CaseInsensitive)) {
                return saved_model_->index(row, 0);
            }
        }
        return QModelIndex();
    });

    // Keys arrive at the views, while mouse, drag and drop events arrive at their viewports, so
    // both are watched; the totals labels are watched for their presses.
    for (QObject* watched :
         std::initializer_list<QObject*>{PlayList, PlayList->viewport(), SavedList,
                                         SavedList->viewport(), PLTotalTracksPnl, PLTotalTimePnl}) {
        watched->installEventFilter(this);
    }
}

// Before Connect there is no model and these calls do nothing; a refill also redraws the header's
// sort arrow.
void TPlaylistPanes::PlaylistRefilled() {
    if (playlist_model_ != nullptr) {
        playlist_model_->Refilled();
        playlist_model_->ShowSortArrow(PlayList->header());
    }
}

void TPlaylistPanes::PlaylistChanged() {
    if (playlist_model_ != nullptr) {
        playlist_model_->Changed();
    }
}

void TPlaylistPanes::SetShowTrackNumbers(bool show) {
    if (playlist_model_ != nullptr) {
        playlist_model_->SetShowTrackNumbers(show);
    }
}

// Out-of-range rows are skipped and each chosen row is selected across all columns. The current
// index becomes the first range added, so rows {7, 3} make 7 current; it is set with NoUpdate
// before the selection is replaced, so moving it does not alter the selection. With no valid rows
// the selection is cleared and, unless scroll_to is in range, nothing is scrolled.
void TPlaylistPanes::SelectPlaylistRows(const std::vector<int>& rows, int scroll_to) {
    if (playlist_model_ == nullptr) {
        return;
    }
    QItemSelectionModel* selection = PlayList->selectionModel();
    QItemSelection chosen;
    for (const int row : rows) {
        if (row >= 0 && row < playlist_model_->rowCount()) {
            chosen.select(playlist_model_->index(row, 0),
                          playlist_model_->index(row, playlist_model_->columnCount() - 1));
        }
    }
    const QModelIndex first =
        chosen.isEmpty() ? QModelIndex() : playlist_model_->index(chosen.first().top(), 0);
    selection->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    selection->select(chosen, QItemSelectionModel::ClearAndSelect);
    const int scroll = scroll_to >= 0 ? scroll_to : first.row();
    if (scroll >= 0 && scroll < playlist_model_->rowCount()) {
        PlayList->scrollTo(playlist_model_->index(scroll, 0));
    }
}

// selectedRows gives one index per fully selected row in selection order; sorting makes the list
// ascending. Without a selection model (no model yet) the list is empty.
std::vector<int> TPlaylistPanes::SelectedRows() const {
    std::vector<int> rows;
    if (PlayList->selectionModel() == nullptr) {
        return rows;
    }
    for (const QModelIndex& index : PlayList->selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

int TPlaylistPanes::CurrentRow() const {
    const QModelIndex current = PlayList->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// Formats the seconds through TotalTimeText; the overload below takes text already formatted.
void TPlaylistPanes::SetTotals(const playlists::PlaylistInfo& info) {
    PLTotalTracksPnl->setText(QString::number(info.count));
    PLTotalTimePnl->setText(QString::fromStdString(playlists::TotalTimeText(info.seconds)));
}

void TPlaylistPanes::SetTotals(int tracks, const std::string& time) {
    PLTotalTracksPnl->setText(QString::number(tracks));
    PLTotalTimePnl->setText(QString::fromStdString(time));
}

void TPlaylistPanes::SetPLStatusLED(int colour) {
    PLStatusLED->SetColour(colour);
}

// A select out of range leaves the current row as it is.
void TPlaylistPanes::SavedListRefilled(int select) {
    if (saved_model_ == nullptr) {
        return;
    }
    saved_model_->Refilled();
    if (select >= 0 && select < saved_model_->rowCount()) {
        const QModelIndex index = saved_model_->index(select, 0);
        SavedList->setCurrentIndex(index);
        SavedList->scrollTo(index);
    }
}

int TPlaylistPanes::SavedListRow() const {
    const QModelIndex current = SavedList->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// The mode is kept for the name box's on_exit, which does nothing while it is Hidden. Showing the
// box fills in the text, sets the tooltip for the mode, gives it focus and moves the cursor to the
// end without selecting.
void TPlaylistPanes::SetNameBox(NameBoxMode mode, const std::string& text) {
    name_mode_ = mode;
    if (mode == NameBoxMode::Hidden) {
        SavePLEdit->hide();
        return;
    }
    SavePLEdit->setText(QString::fromStdString(text));
    SavePLEdit->setToolTip(mode == NameBoxMode::Rename
                               ? tr("The new name of the playlist: Enter renames, Escape cancels")
                               : tr("The name to save the playlist under: Enter saves, Escape "
                                    "cancels"));
    SavePLEdit->show();
    SavePLEdit->setFocus(Qt::OtherFocusReason);
    SavePLEdit->end(false);
}

// Tests the images of the icon column for the playlist and of column 0 for the saved list, in the
// row of `index` whatever its column. A point outside them is text.
RowHit TPlaylistPanes::HitOf(QTreeView* view, const QModelIndex& index, const QPoint& point) const {
    const auto* delegate = static_cast<const TPaneDelegate*>(view->itemDelegate());
    const QModelIndex cell =
        index.sibling(index.row(), view == PlayList ? PlaylistModel::kIconColumn : 0);
    const QRect images = delegate->DecorationRect(view, cell);
    if (!images.contains(point)) {
        return RowHit::Text;
    }
    if (view == PlayList) {
        // The state image comes first, then the availability icon.
        return point.x() < images.left() + ListIcons::kSize + 1 ? RowHit::StateIcon
                                                                : RowHit::NormalIcon;
    }
    return RowHit::NormalIcon;
}

// Returns true for the keys it acts on, so the filter eats them and the view does not act as well;
// plain Up and Down return false and keep moving the current row.
bool TPlaylistPanes::PlayListKeyDown(const QKeyEvent* key) {
    const bool ctrl = key->modifiers().testFlag(Qt::ControlModifier);
    const bool shift = key->modifiers().testFlag(Qt::ShiftModifier);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        actions_->PlaySelectedBtnClick(CurrentRow());
        return true;
    case Qt::Key_Space:
        actions_->ToggleWithSpace(CurrentRow());
        return true;
    case Qt::Key_Up:
        if (ctrl) {
            actions_->PromoteBtnClick(SelectedRows());
            return true;
        }
        return false;
    case Qt::Key_Down:
        if (ctrl) {
            actions_->DemoteBtnClick(SelectedRows());
            return true;
        }
        return false;
    case Qt::Key_Delete:
        if (shift) {
            actions_->ClearPlayListBtnClick();
        } else {
            actions_->DeleteTrackBtnClick(SelectedRows());
        }
        return true;
    default:
        return false;
    }
}

// While an in-place edit runs, every key is left to the view and its editor. Shift+Enter passes
// true for both flags; F2 edits the name column whatever column is current and is eaten even when
// there is no current row.
bool TPlaylistPanes::SavedListKeyDown(const QKeyEvent* key) {
    if (saved_list_editing_) {
        return false;
    }
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const bool shift = key->modifiers().testFlag(Qt::ShiftModifier);
        actions_->AddToBtnClick(SavedListRow(), shift, shift);
        return true;
    }
    case Qt::Key_Delete:
        actions_->DeleteBtnClick(SavedListRow());
        return true;
    case Qt::Key_F2: {
        const QModelIndex current = SavedList->currentIndex();
        if (current.isValid()) {
            saved_list_editing_ = true;
            SavedList->edit(current.siblingAtColumn(0));
        }
        return true;
    }
    default:
        return false;
    }
}

// Left button: a release below the rows is reported as such; on a row, the state image toggles it
// and the availability icon plays it, and the row click is reported after either. Right button: on
// the images it deletes the selected tracks, elsewhere it opens the context menu at the screen
// position. Other buttons do nothing.
void TPlaylistPanes::PlayListMouseUp(const QMouseEvent* mouse) {
    const QPoint point = mouse->position().toPoint();
    const QModelIndex index = PlayList->indexAt(point);
    if (mouse->button() == Qt::LeftButton) {
        if (!index.isValid()) {
            actions_->PlayListClickBelowRows();
            return;
        }
        switch (HitOf(PlayList, index, point)) {
        case RowHit::StateIcon:
            actions_->ToggleStateIcon(index.row());
            break;
        case RowHit::NormalIcon:
            actions_->PlaySelectedBtnClick(index.row());
            break;
        case RowHit::Text:
            break;
        }
        actions_->PlayListRowClicked(index.row());
    } else if (mouse->button() == Qt::RightButton) {
        if (index.isValid() && HitOf(PlayList, index, point) != RowHit::Text) {
            actions_->DeleteTrackBtnClick(SelectedRows());
            return;
        }
        const QPoint global = mouse->globalPosition().toPoint();
        actions_->PlayListContextMenu(global.x(), global.y());
    }
}

// Any release on a row reports the click first. Left on the images adds the playlist, with Shift
// passed as the first flag; right on the images removes it from the playlist, and right anywhere
// else, empty space included, opens the context menu.
void TPlaylistPanes::SavedListMouseUp(const QMouseEvent* mouse) {
    const QPoint point = mouse->position().toPoint();
    const QModelIndex index = SavedList->indexAt(point);
    const bool on_icon = index.isValid() && HitOf(SavedList, index, point) != RowHit::Text;
    if (index.isValid()) {
        actions_->SavedListClick(index.row());
    }
    if (mouse->button() == Qt::LeftButton && on_icon) {
        actions_->AddToBtnClick(index.row(), mouse->modifiers().testFlag(Qt::ShiftModifier), false);
    } else if (mouse->button() == Qt::RightButton) {
        if (on_icon) {
            actions_->RemoveSavedFromPlaylist(index.row());
        } else {
            const QPoint global = mouse->globalPosition().toPoint();
            actions_->SavedListContextMenu(global.x(), global.y());
        }
    }
}

// Passes DropTargetRow the row under the point (-1 below the rows), the row count, the point's
// height and the viewport's height.
int TPlaylistPanes::DropTarget(QTreeView* view, const QPoint& point) {
    const QModelIndex index = view->indexAt(point);
    return playlists::DropTargetRow(index.isValid() ? index.row() : -1, view->model()->rowCount(),
                                    point.y(), view->viewport()->height());
}

// Accepts the three formats that PlayListDragDrop handles and nothing else.
bool TPlaylistPanes::PlayListDragOver(const QMimeData* mime) {
    return mime->hasFormat(PlaylistModel::kPlaylistRowsMime) ||
           mime->hasFormat(TViewBar::kLibraryItemMime) ||
           mime->hasFormat(SavedListModel::kSavedPlaylistMime);
}

void TPlaylistPanes::PlayListDragDrop(QDropEvent* event) {
    const QMimeData* mime = event->mimeData();
    const int target = DropTarget(PlayList, event->position().toPoint());
    // Tested in this order, so data carrying several formats is handled as the first one that
    // matches.
    if (mime->hasFormat(PlaylistModel::kPlaylistRowsMime)) {
        actions_->MovePlaylistNodes(PlaylistModel::RowsOf(mime), target);
    } else if (mime->hasFormat(TViewBar::kLibraryItemMime)) {
        actions_->DropLibraryItem(target);
    } else if (mime->hasFormat(SavedListModel::kSavedPlaylistMime)) {
        actions_->DropSavedPlaylist(SavedListModel::RowOf(mime), target);
    }
}

void TPlaylistPanes::SavedListDragDrop(QDropEvent* event) {
    const int target = DropTarget(SavedList, event->position().toPoint());
    // A negative target is treated as empty space below the saved playlists.
    if (target < 0) {
        // Empty space: the rows are to be saved as a new playlist, none of the old ones chosen.
        SavedList->clearSelection();
        SavedList->setCurrentIndex({});
    }
    actions_->SavedListDropRows(target, PlaylistModel::RowsOf(event->mimeData()));
}

// Tests run in order: with no actions everything passes through, then the totals labels, then keys
// on either view, then events on the two viewports; anything else goes to QFrame.
bool TPlaylistPanes::eventFilter(QObject* watched, QEvent* event) {
    if (actions_ == nullptr) {
        return QFrame::eventFilter(watched, event);
    }
    const QEvent::Type type = event->type();
    if (watched == PLTotalTracksPnl || watched == PLTotalTimePnl) {
        // A left press and its release are both eaten and reported with true for the press and
        // false for the release, so the actions see the button held and let go; other events on
        // the labels pass on.
        if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            actions_->PLTotalTracksPnlMouse(type == QEvent::MouseButtonPress);
            return true;
        }
        return false;
    }
    if (type == QEvent::KeyPress && (watched == PlayList || watched == SavedList)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        return watched == PlayList ? PlayListKeyDown(key) : SavedListKeyDown(key);
    }
    const bool on_playlist = watched == PlayList->viewport();
    const bool on_saved = watched == SavedList->viewport();
    if (!on_playlist && !on_saved) {
        return QFrame::eventFilter(watched, event);
    }
    switch (type) {
    case QEvent::MouseButtonRelease:
        if (on_playlist) {
            PlayListMouseUp(static_cast<QMouseEvent*>(event));
        } else {
            SavedListMouseUp(static_cast<QMouseEvent*>(event));
        }
        // Returns false so the view still handles the release, for example its selection, after
        // the actions have run.
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // The playlist takes its three formats; the saved list takes playlist rows only.
        const bool accepted = on_playlist
                                  ? PlayListDragOver(drag->mimeData())
                                  : drag->mimeData()->hasFormat(PlaylistModel::kPlaylistRowsMime);
        if (accepted) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        // Always eaten, so the view's own drag-move handling does not run after the filter.
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (on_playlist) {
            if (!PlayListDragOver(drop->mimeData())) {
                drop->ignore();
                return true;
            }
            PlayListDragDrop(drop);
        } else {
            if (!drop->mimeData()->hasFormat(PlaylistModel::kPlaylistRowsMime)) {
                drop->ignore();
                return true;
            }
            SavedListDragDrop(drop);
        }
        // The drop is reported as a copy, so the view the drag came from does not remove its rows
        // as it would after a move.
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        return true;
    }
    default:
        return false;
    }
}

} // namespace jk::app
