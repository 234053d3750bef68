/*
 * Runs the dialog that picks the folders to search for music files and sets the search options,
 * then drives the search itself. Every control mirrors state held by the session: LoadControls
 * writes the session's options into the widgets and StoreControls reads them back, while
 * RefreshList rebuilds the folder list from the session's list. The `loading_` flag stops the
 * widgets' change signals from writing back while the form is being filled. A search is stepped by
 * a zero-interval timer calling SearchTick, so the dialog keeps handling events; Lock switches the
 * controls off until Step reports the search is over.
 */
#include "TSearchPathsForm.h"

#include "core/Dialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace jk::app {

namespace {

// Labels for the deriving grid's rows, top to bottom, in the order PartOfRow and TagsOfRow use for
// their row numbers.
constexpr const char* kRowNames[TSearchPathsForm::kNameRows] = {"Album Artist", "Album Title",
                                                                "Track No & Title", "Track Artist"};
constexpr const char* kSearchCaption = "Search Checked Folders";
constexpr const char* kStopCaption = "Stop Search";

// The name part each row takes: the settings' AAButton, ATButton, TTButton and TAButton.
int& PartOfRow(core::Settings::SearchPanelKeys& panel, int row) {
    // Returns a reference so LoadControls can read the chosen part and StoreControls can write it.
    // Any row other than 0, 1 or 2 maps to the track-artist part.
    switch (row) {
    case 0:
        return panel.aa_button;
    case 1:
        return panel.at_button;
    case 2:
        return panel.tt_button;
    default:
        return panel.ta_button;
    }
}

// The check-tags setting of each row (CheckTags0..3 are album artist, album title, track number
// and title, track artist).
bool& TagsOfRow(core::Settings::SearchPanelKeys& panel, int row) {
    // The row indexes the array directly, so it must lie in 0 to kNameRows - 1.
    return panel.check_tags[static_cast<std::size_t>(row)];
}

} // namespace

TSearchPathsForm::TSearchPathsForm(jukebox::SearchSession& session,
                                   const platform::VolumeTable& table, core::Dialogs& dialogs,
                                   QWidget* parent)
    : QDialog(parent), session_(session), table_(table), dialogs_(dialogs) {
    // The object name lets the style sheet below apply to this dialog only and not to the dialogs
    // it opens.
    setObjectName("SearchPathsForm");
    setWindowTitle(tr("Search for Music Files"));
    // The window takes the main window's built-in colours, so every text stays readable.
    setStyleSheet("QDialog#SearchPathsForm { background-color: #2b2f36; }"
                  "QDialog#SearchPathsForm QCheckBox, QDialog#SearchPathsForm QLabel"
                  " { color: #a6cbf0; }");
    BuildWindow();
    // With a zero interval the timer fires whenever the event loop is idle, so each SearchTick
    // does one step of the search between repaints and clicks.
    search_timer_ = new QTimer(this);
    search_timer_->setInterval(0);
    connect(search_timer_, &QTimer::timeout, this, &TSearchPathsForm::SearchTick);
}

void TSearchPathsForm::BuildWindow() {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    layout->addLayout(top, 1);

    folders_ = new QFileSystemModel(this);
    // Only folders are listed, without the "." and ".." entries; music files themselves are never
    // shown in the tree.
    folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    folders_->setRootPath("/");
    Explorer = new QTreeView(this);
    Explorer->setObjectName("Explorer");
    Explorer->setModel(folders_);
    // Only the name column stays visible; the model's size, type and date columns are hidden.
    for (int column = 1; column < folders_->columnCount(); ++column) {
        Explorer->hideColumn(column);
    }
    Explorer->header()->hide();
    top->addWidget(Explorer, 1);
    connect(Explorer->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { UpdateButtons(); });
    // The folders above the chosen one are read in the background: keep it in sight as they come.
    connect(folders_, &QFileSystemModel::directoryLoaded, this, [this] {
        if (Explorer->currentIndex().isValid()) {
            Explorer->scrollTo(Explorer->currentIndex(), QAbstractItemView::PositionAtCenter);
        }
    });

    auto* middle = new QVBoxLayout();
    AddBtn = new QPushButton(tr("Add to Search List =>"), this);
    AddBtn->setObjectName("AddBtn");
    middle->addStretch(1);
    middle->addWidget(AddBtn);
    middle->addStretch(1);
    top->addLayout(middle);

    auto* right = new QVBoxLayout();
    SearchListBox = new QListWidget(this);
    SearchListBox->setObjectName("SearchListBox");
    right->addWidget(SearchListBox, 1);
    auto* list_buttons = new QHBoxLayout();
    UpBtn = new QPushButton(tr("Up"), this);
    DnBtn = new QPushButton(tr("Dn"), this);
    RemoveBtn = new QPushButton(tr("X"), this);
    for (QPushButton* button : {UpBtn, DnBtn, RemoveBtn}) {
        list_buttons->addWidget(button);
    }
    right->addLayout(list_buttons);
    top->addLayout(right, 1);

    // Options.
    auto* options = new QGridLayout();
    IncludeWavCb = new QCheckBox(tr("Include WAV files"), this);
    IncludeShortCutsCb = new QCheckBox(tr("Include shortcuts (links) to music files"), this);
    SubTrackCb = new QCheckBox(tr("Check for Subtrack info in ID3 Tags"), this);
    RefreshNamesCb = new QCheckBox(tr("Refresh Artist, Album and Track database titles for files "
                                      "searched in selected folders. Note that any titles"),
                                   this);
    RefreshNamesLbl = new QLabel(tr("which may have been manually edited in the library, will be "
                                    "replaced when selecting this option for searching."),
                                 this);
    // The filter makes a click on this label act like a click on the check box above it (see
    // eventFilter).
    RefreshNamesLbl->installEventFilter(this);
    options->addWidget(IncludeWavCb, 0, 0);
    options->addWidget(IncludeShortCutsCb, 0, 1);
    options->addWidget(SubTrackCb, 1, 0);
    options->addWidget(RefreshNamesCb, 2, 0, 1, 2);
    options->addWidget(RefreshNamesLbl, 3, 0, 1, 2);
    layout->addLayout(options);

    // The deriving grid: a row per name, an "ID3 Tags" box and five part boxes, with the four
    // delimiter boxes between the part columns.
    auto* grid = new QGridLayout();
    grid->addWidget(new QLabel(tr("ID3 Tags"), this), 0, 1);
    // Part boxes go in the even columns from 2 and delimiter boxes in the odd columns between
    // them: part 0 in column 2, delimiter 0 in column 3, part 1 in column 4, and so on. Only the
    // first four parts get a delimiter after them.
    for (int part = 0; part < kNameParts; ++part) {
        PartLbl[static_cast<std::size_t>(part)] = new QLabel(this);
        grid->addWidget(PartLbl[static_cast<std::size_t>(part)], 0, 2 + part * 2, Qt::AlignCenter);
        if (part < 4) {
            auto* box = new QComboBox(this);
            box->setObjectName(QString("Delim%1").arg(part + 1));
            for (const char* choice : scanning::SearchOptions::kDelimiterChoices) {
                box->addItem(QString::fromUtf8(choice));
            }
            DelimBox[static_cast<std::size_t>(part)] = box;
            // Each delimiter box spans every name row, so one delimiter applies to all four names.
            grid->addWidget(box, 1, 3 + part * 2, kNameRows, 1, Qt::AlignVCenter);
            // After storing the new delimiter, the controls are reloaded so the part column
            // labels, which LoadControls takes from the options, show the change.
            connect(box, &QComboBox::currentIndexChanged, this, [this] {
                if (!loading_) {
                    StoreControls();
                    LoadControls();
                }
            });
        }
    }
    for (int row = 0; row < kNameRows; ++row) {
        grid->addWidget(new QLabel(tr(kRowNames[row]), this), 1 + row, 0);
        auto* tags = new QCheckBox(this);
        TagsCb[static_cast<std::size_t>(row)] = tags;
        grid->addWidget(tags, 1 + row, 1, Qt::AlignCenter);
        for (int part = 0; part < kNameParts; ++part) {
            auto* box = new QCheckBox(this);
            PartCb[static_cast<std::size_t>(row)][static_cast<std::size_t>(part)] = box;
            grid->addWidget(box, 1 + row, 2 + part * 2, Qt::AlignCenter);
            // At most one part per row.
            connect(box, &QCheckBox::toggled, this, [this, row, part](bool on) {
                if (loading_) {
                    return;
                }
                // The box that sent the signal; untick and tick are handled separately below.
                QCheckBox* self =
                    PartCb[static_cast<std::size_t>(row)][static_cast<std::size_t>(part)];
                if (!on) {
                    // The settings keep one part per name: the last tick cannot be removed.
                    const QSignalBlocker blocker(self);
                    self->setChecked(true);
                    return;
                }
                if (on) {
                    for (int other = 0; other < kNameParts; ++other) {
                        if (other != part) {
                            QCheckBox* o = PartCb[static_cast<std::size_t>(row)]
                                                 [static_cast<std::size_t>(other)];
                            const QSignalBlocker blocker(o);
                            o->setChecked(false);
                        }
                    }
                }
                // Stored only after the other boxes in the row are cleared, so StoreControls finds
                // exactly one ticked part in it.
                StoreControls();
            });
        }
    }
    layout->addLayout(grid);

    auto* bottom = new QHBoxLayout();
    StatusLine = new QLabel(this);
    StatusLine->setObjectName("StatusLine");
    StatusLine->setMinimumWidth(300);
    StatusLine->setWordWrap(true);
    bottom->addWidget(StatusLine, 1);
    SetDefaultsBtn = new QPushButton(tr("Set Defaults"), this);
    SearchBtn = new QPushButton(tr(kSearchCaption), this);
    SearchBtn->setObjectName("SearchBtn");
    CloseBtn = new QPushButton(tr("Close"), this);
    for (QPushButton* button : {SetDefaultsBtn, SearchBtn, CloseBtn}) {
        button->setAutoDefault(false);
        bottom->addWidget(button);
    }
    layout->addLayout(bottom);

    // Without the `loading_` check, LoadControls setting these boxes one by one would store a
    // half-loaded mix of old and new values.
    for (QCheckBox* box : {IncludeWavCb, IncludeShortCutsCb, SubTrackCb, RefreshNamesCb}) {
        connect(box, &QCheckBox::toggled, this, [this] {
            if (!loading_) {
                StoreControls();
            }
        });
    }
    for (QCheckBox* box : TagsCb) {
        connect(box, &QCheckBox::toggled, this, [this] {
            if (!loading_) {
                StoreControls();
            }
        });
    }
    connect(AddBtn, &QPushButton::clicked, this, &TSearchPathsForm::AddBtnClick);
    connect(UpBtn, &QPushButton::clicked, this, &TSearchPathsForm::UpBtnClick);
    connect(DnBtn, &QPushButton::clicked, this, &TSearchPathsForm::DnBtnClick);
    connect(RemoveBtn, &QPushButton::clicked, this, &TSearchPathsForm::RemoveBtnClick);
    connect(SearchBtn, &QPushButton::clicked, this, &TSearchPathsForm::SearchBtnClick);
    connect(SetDefaultsBtn, &QPushButton::clicked, this, &TSearchPathsForm::SetDefaultsBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &TSearchPathsForm::CloseBtnClick);
    // The list row and the session's entry share an index, because RefreshList builds the rows in
    // the session's order.
    connect(SearchListBox, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (!loading_) {
            session_.List().SetChecked(SearchListBox->row(item), item->checkState() == Qt::Checked);
            UpdateButtons();
        }
    });
    connect(SearchListBox, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
}

jukebox::SearchWindowResult TSearchPathsForm::ShowModal(bool automatic) {
    Prepare(automatic);
    // The first search step is delayed by a timer instead of run here, so exec below has shown the
    // window before the search begins.
    if (automatic_) {
        // "/SS": the search starts by itself within a second.
        QTimer::singleShot(500, this, [this] {
            // With no folder ticked there is nothing to search, and the automatic run closes the
            // dialog straight away.
            if (session_.List().AnyChecked()) {
                SearchBtnClick();
            } else {
                CloseBtnClick();
            }
        });
    }
    exec();
    // exec returns once done has been called by CloseBtnClick or CancelAndClose; the result is
    // read from the session, not from exec's return value.
    return session_.Result();
}

void TSearchPathsForm::Prepare(bool automatic) {
    automatic_ = automatic;
    // The session is opened first: LoadControls and RefreshList read its options and list, and
    // StartFolder needs the list.
    session_.Open();
    LoadControls();
    RefreshList();
    // Called after RefreshList so the folder tree starts at the most recently added folder.
    SelectFolder(StartFolder());
    SetStatus("");
}

QString TSearchPathsForm::StartFolder() const {
    // The folder tree opens where the user last added music, else at the home folder, where
    // music usually lives.
    const auto& entries = session_.List().Entries();
    if (!entries.empty()) {
        // Only the last entry is tried; if its folder no longer exists, the home folder is used.
        const QString last = QString::fromStdString(entries.back().folder);
        if (QDir(last).exists()) {
            return last;
        }
    }
    return QDir::homePath();
}

void TSearchPathsForm::LoadControls() {
    // Every widget change below emits a signal; the flag makes those handlers do nothing until
    // loading ends.
    loading_ = true;
    scanning::SearchOptions& options = session_.Options();
    IncludeWavCb->setChecked(options.panel.include_wav);
    IncludeShortCutsCb->setChecked(options.panel.include_short_cuts);
    SubTrackCb->setChecked(options.search_sub_tracks);
    RefreshNamesCb->setChecked(options.refresh_names);
    for (int row = 0; row < kNameRows; ++row) {
        TagsCb[static_cast<std::size_t>(row)]->setChecked(TagsOfRow(options.panel, row));
        for (int part = 0; part < kNameParts; ++part) {
            PartCb[static_cast<std::size_t>(row)][static_cast<std::size_t>(part)]->setChecked(
                PartOfRow(options.panel, row) == part);
        }
    }
    for (int d = 0; d < 4; ++d) {
        QString delimiter =
            QString::fromStdString(options.panel.delims[static_cast<std::size_t>(d)]);
        // A stored "/" is shown as the backslash choice, so storing the controls afterwards writes
        // back "\\".
        if (delimiter == "/") {
            delimiter = "\\";
        }
        QComboBox* box = DelimBox[static_cast<std::size_t>(d)];
        const int at = box->findText(delimiter);
        // A delimiter missing from the box's choices shows as the first choice.
        box->setCurrentIndex(at >= 0 ? at : 0);
    }
    // Labels are reloaded last, after the delimiters, and depend on the options only.
    for (int part = 0; part < kNameParts; ++part) {
        PartLbl[static_cast<std::size_t>(part)]->setText(
            QString::fromStdString(options.PartColumnLabel(part)));
    }
    loading_ = false;
}

void TSearchPathsForm::StoreControls() {
    scanning::SearchOptions& options = session_.Options();
    options.panel.include_wav = IncludeWavCb->isChecked();
    options.panel.include_short_cuts = IncludeShortCutsCb->isChecked();
    options.search_sub_tracks = SubTrackCb->isChecked();
    options.refresh_names = RefreshNamesCb->isChecked();
    for (int row = 0; row < kNameRows; ++row) {
        TagsOfRow(options.panel, row) = TagsCb[static_cast<std::size_t>(row)]->isChecked();
        // If several parts were ticked the last one wins; if none is ticked the row stores -1.
        int chosen = -1;
        for (int part = 0; part < kNameParts; ++part) {
            if (PartCb[static_cast<std::size_t>(row)][static_cast<std::size_t>(part)]
                    ->isChecked()) {
                chosen = part;
            }
        }
        PartOfRow(options.panel, row) = chosen;
    }
    for (int d = 0; d < 4; ++d) {
        options.panel.delims[static_cast<std::size_t>(d)] =
            DelimBox[static_cast<std::size_t>(d)]->currentText().toStdString();
    }
}

void TSearchPathsForm::RefreshList() {
    loading_ = true;
    // The current row is kept across the rebuild; clear alone would reset it.
    const int current = SearchListBox->currentRow();
    SearchListBox->clear();
    for (const scanning::SearchListEntry& entry : session_.List().Entries()) {
        auto* item = new QListWidgetItem(QString::fromStdString(entry.folder), SearchListBox);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(entry.checked ? Qt::Checked : Qt::Unchecked);
    }
    // The row is clamped to the new count: with row 4 current and an entry removed from five, row
    // 3 becomes current. An empty list gives -1, meaning no current row.
    SearchListBox->setCurrentRow(std::min(current, SearchListBox->count() - 1));
    loading_ = false;
    UpdateButtons();
}

void TSearchPathsForm::UpdateButtons() {
    const bool searching = session_.Searching();
    const QString folder = folders_->filePath(Explorer->currentIndex());
    // CanAdd lets the session refuse a folder, for example one it already lists.
    AddBtn->setEnabled(!searching && !folder.isEmpty() &&
                       session_.List().CanAdd(folder.toStdString()));
    const int row = SearchListBox->currentRow();
    UpBtn->setEnabled(!searching && row > 0);
    DnBtn->setEnabled(!searching && row >= 0 && row + 1 < SearchListBox->count());
    RemoveBtn->setEnabled(!searching && row >= 0);
    // While searching, this button is the Stop button and must stay enabled; otherwise a search
    // needs at least one ticked folder.
    SearchBtn->setEnabled(searching || session_.List().AnyChecked());
}

void TSearchPathsForm::SelectFolder(const QString& folder) {
    const QModelIndex index = folders_->index(folder);
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) {
        Explorer->expand(up);
    }
    Explorer->setCurrentIndex(index);
    Explorer->scrollTo(index, QAbstractItemView::PositionAtCenter);
    UpdateButtons();
}

QString TSearchPathsForm::SelectedFolder() const {
    return folders_->filePath(Explorer->currentIndex());
}

void TSearchPathsForm::AddBtnClick() {
    const QString folder = folders_->filePath(Explorer->currentIndex());
    if (folder.isEmpty()) {
        return;
    }
    session_.List().Add(folder.toStdString(), table_, &dialogs_);
    RefreshList();
}

void TSearchPathsForm::UpBtnClick() {
    const int row = SearchListBox->currentRow();
    if (session_.List().MoveUp(row)) {
        RefreshList();
        // RefreshList kept the old row number; this moves the highlight along with the entry, from
        // row 2 to row 1 for example.
        SearchListBox->setCurrentRow(row - 1);
    }
}

void TSearchPathsForm::DnBtnClick() {
    const int row = SearchListBox->currentRow();
    if (session_.List().MoveDown(row)) {
        RefreshList();
        // As in UpBtnClick, the highlight follows the moved entry, from row 2 to row 3 for
        // example.
        SearchListBox->setCurrentRow(row + 1);
    }
}

void TSearchPathsForm::RemoveBtnClick() {
    // Remove returns false for a row it rejects, such as -1 when nothing is current, and then the
    // list is left as it is.
    if (session_.List().Remove(SearchListBox->currentRow())) {
        RefreshList();
    }
}

void TSearchPathsForm::SetDefaultsBtnClick() {
    session_.Options().SetDefaults();
    LoadControls();
}

void TSearchPathsForm::SearchBtnClick() {
    if (session_.Searching()) {
        session_.RequestStop();
        return;
    }
    // The options are stored first so the search runs with what the controls show.
    StoreControls();
    const std::string message = "Searching selected paths for music files - press Esc to interrupt";
    // The session reports progress through SetStatus; if the search does not start, the form stays
    // unlocked and the timer stays off.
    if (!session_.StartSearch([this](const std::string& text) { SetStatus(text); })) {
        return;
    }
    dialogs_.ShowTempMsg(message, core::TempMsgKind::Large, core::Dialogs::kNoLimit, false);
    SetStatus(message);
    Lock(true);
    // From here SearchTick drives the search until Step returns false.
    search_timer_->start();
}

void TSearchPathsForm::SearchTick() {
    if (session_.Paused()) {
        // The stop question runs its own event loop; the search waits for the answer and the
        // step that asked restarts the timer.
        search_timer_->stop();
        return;
    }
    // While waiting for a drive the search is asked again about every 100 ms.
    search_timer_->setInterval(session_.WaitingForDrive() ? 100 : 0);
    // Step returns true while there is more to do.
    if (session_.Step()) {
        // Something during the step may have stopped the timer; it is started again so the search
        // keeps going.
        if (!search_timer_->isActive()) {
            search_timer_->start();
        }
        return;
    }
    // The search is over: the controls are unlocked and the window is brought forward so its
    // result can be seen.
    search_timer_->stop();
    Lock(false);
    raise();
    activateWindow();
    if (automatic_) {
        CloseBtnClick();
    }
}

void TSearchPathsForm::Lock(bool locked) {
    // The same button starts and stops: SearchBtnClick checks Searching to decide which.
    SearchBtn->setText(locked ? tr(kStopCaption) : tr(kSearchCaption));
    for (QWidget* control : std::initializer_list<QWidget*>{
             Explorer, SearchListBox, SetDefaultsBtn, CloseBtn, IncludeWavCb, IncludeShortCutsCb,
             SubTrackCb, RefreshNamesCb}) {
        control->setEnabled(!locked);
    }
    // The list and Add buttons are not in the list above; UpdateButtons switches them off because
    // the session is now searching.
    UpdateButtons();
}

void TSearchPathsForm::SetStatus(const std::string& text) {
    const QString full = QString::fromStdString(text);
    StatusLine->setToolTip(full);
    // Text with a slash is taken to be a path being searched; text without one is a message.
    if (!full.contains(QLatin1Char('/'))) {
        StatusLine->setText(full); // a result is shown whole, over two lines when need be
        return;
    }
    // A long path is shortened in the middle so the line fits.
    StatusLine->setText(StatusLine->fontMetrics().elidedText(full, Qt::ElideMiddle,
                                                             std::max(StatusLine->width(), 300)));
}

void TSearchPathsForm::CloseBtnClick() {
    // While a search runs, closing only asks it to stop; the dialog stays open until the search
    // ends.
    if (session_.Searching()) {
        session_.RequestStop();
        return;
    }
    StoreControls();
    session_.Close();
    done(static_cast<int>(session_.Result()));
}

void TSearchPathsForm::CancelAndClose() {
    // Unlike CloseBtnClick this closes even during a search: the timer is stopped first so no more
    // steps run.
    search_timer_->stop();
    StoreControls();
    session_.Close();
    done(static_cast<int>(session_.Result()));
}

void TSearchPathsForm::keyPressEvent(QKeyEvent* event) {
    // Escape is handled in three ways: a drive wait skips that folder, a running search is asked
    // to stop, and otherwise the dialog closes.
    if (event->key() == Qt::Key_Escape) {
        if (session_.WaitingForDrive()) {
            session_.SkipWaitingFolder();
        } else if (session_.Searching()) {
            session_.RequestStop();
        } else {
            CloseBtnClick();
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

void TSearchPathsForm::reject() {
    // Escape and the title bar's close button both come here.
    if (session_.Searching()) {
        session_.RequestStop();
        return;
    }
    CloseBtnClick();
}

bool TSearchPathsForm::eventFilter(QObject* watched, QEvent* event) {
    // The continuation label of the refresh option toggles its box.
    if (watched == RefreshNamesLbl && event->type() == QEvent::MouseButtonRelease &&
        RefreshNamesCb->isEnabled()) {
        RefreshNamesCb->toggle();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TSearchPathsForm::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open while the search winds down.
    if (session_.Searching()) {
        session_.RequestStop();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace jk::app
