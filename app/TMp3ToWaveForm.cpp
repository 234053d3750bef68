/*
 * A dialog for choosing a folder for WAV files. It shows a tree of directories only, the chosen
 * path, the free space on that drive, and a checkbox for sequence-number prefixes. Folder() reads
 * the tree's current item. FolderChanged refreshes both labels whenever that item changes. "Make
 * WAV Files" accepts only while a folder is selected; callers then read Folder() and Prefix().
 */
#include "TMp3ToWaveForm.h"

#include "core/TextUtils.h"

#include <QCheckBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>

namespace jk::app {

TMp3ToWaveForm::TMp3ToWaveForm(const std::string& folder, bool prefix, bool playlist_empty,
                               QWidget* parent)
    : QDialog(parent) {
    setObjectName("Mp3ToWaveForm");
    setWindowTitle(tr("MP3 To WAV File Converter"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Folder for the WAV files:"), this));
    folders_ = new QFileSystemModel(this);
    // The model lists directories only, without the "." and ".." entries.
    folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    folders_->setRootPath(QDir::rootPath());
    FolderTree = new QTreeView(this);
    FolderTree->setObjectName("FolderTree");
    FolderTree->setModel(folders_);
    FolderTree->setHeaderHidden(true);
    // Every column after the name (size, type, date) is hidden, leaving a plain folder tree.
    for (int column = 1; column < folders_->columnCount(); ++column) {
        FolderTree->hideColumn(column);
    }
    FolderTree->setMinimumSize(360, 280);
    layout->addWidget(FolderTree, 1);
    FolderLbl = new QLabel(this);
    FolderLbl->setObjectName("FolderLbl");
    FolderLbl->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(FolderLbl);
    FreeSpaceLbl = new QLabel(this);
    FreeSpaceLbl->setObjectName("FreeSpaceLbl");
    layout->addWidget(FreeSpaceLbl);
    PrefixWaveCb = new QCheckBox(tr("Prefix WAV file names with sequence numbers"), this);
    PrefixWaveCb->setObjectName("PrefixWaveCb");
    PrefixWaveCb->setChecked(prefix);
    layout->addWidget(PrefixWaveCb);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    MakeWavBtn = new QPushButton(tr("Make WAV Files"), this);
    MakeWavBtn->setObjectName("MakeWavBtn");
    // With an empty playlist the button stays disabled, and its tooltip says why.
    MakeWavBtn->setEnabled(!playlist_empty);
    MakeWavBtn->setDefault(true);
    if (playlist_empty) {
        MakeWavBtn->setToolTip(tr("The playlist is empty"));
    }
    buttons->addWidget(MakeWavBtn);
    layout->addLayout(buttons);
    connect(MakeWavBtn, &QPushButton::clicked, this, [this] {
        // A click with no valid current item does nothing, so the dialog is never accepted with an
        // empty folder.
        if (!Folder().empty()) {
            accept();
        }
    });
    connect(FolderTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { FolderChanged(); });

    // A stored folder that no longer exists falls back to the user's home folder.
    const QString start = QDir(QString::fromStdString(folder)).exists()
                              ? QString::fromStdString(folder)
                              : QDir::homePath();
    const QModelIndex index = folders_->index(start);
    FolderTree->setCurrentIndex(index);
    FolderTree->scrollTo(index);
    // The folders are read in the background: the chosen one is shown once its parents are in.
    connect(folders_, &QFileSystemModel::directoryLoaded, this, [this] {
        FolderTree->scrollTo(FolderTree->currentIndex(), QAbstractItemView::PositionAtCenter);
    });
    // Called directly so the labels are filled even when setting the start index emitted no
    // currentChanged.
    FolderChanged();
}

std::string TMp3ToWaveForm::Folder() const {
    const QModelIndex index = FolderTree->currentIndex();
    return index.isValid() ? folders_->filePath(index).toStdString() : std::string();
}

bool TMp3ToWaveForm::Prefix() const {
    return PrefixWaveCb->isChecked();
}

void TMp3ToWaveForm::FolderChanged() {
    const std::string folder = Folder();
    FolderLbl->setText(QString::fromStdString(folder));
    if (folder.empty()) {
        FreeSpaceLbl->clear();
        return;
    }
    const QStorageInfo storage(QString::fromStdString(folder));
    // A drive that cannot be queried shows as 0.
    const auto available = storage.isValid() ? storage.bytesAvailable() : 0;
    FreeSpaceLbl->setText(
        tr("Free space: %1")
            .arg(QString::fromStdString(
                core::GroupThousands(static_cast<std::uint64_t>(std::max<qint64>(available, 0)) /
                                     1000000) +
                " MB")));
}

} // namespace jk::app
