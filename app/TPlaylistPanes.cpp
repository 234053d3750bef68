#include "TPlaylistPanes.h"

#include "PaneControls.h"

#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

namespace jk::app {

TPlaylistPanes::TPlaylistPanes(QWidget* parent) : QFrame(parent) {
    setObjectName("PlaylistMasterPnl");
    auto* playlist_layout = new QVBoxLayout(this);
    playlist_layout->setContentsMargins(0, 0, 0, 0);
    playlist_layout->setSpacing(0);
    PlayListHdrPnl = MakePanel("PlayListHdrPnl", this);
    PlayListHdrPnl->setFixedHeight(27);
    playlist_layout->addWidget(PlayListHdrPnl);
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setObjectName("PlaylistSplitter");
    PlayList = MakeList("PlayList", splitter_);
    SavedList = MakeList("SavedList", splitter_);
    splitter_->setStretchFactor(0, 3);
    splitter_->setStretchFactor(1, 1);
    playlist_layout->addWidget(splitter_, 1);
}

} // namespace jk::app
