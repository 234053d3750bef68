#pragma once

#include <QFrame>

class QSplitter;
class QTreeView;

namespace jk::app {

// The playlist side of the main window: its header, the current playlist and the saved lists
// below it.
class TPlaylistPanes : public QFrame {
    Q_OBJECT

public:
    explicit TPlaylistPanes(QWidget* parent = nullptr);

    QSplitter* Splitter() const { return splitter_; }

    QFrame* PlayListHdrPnl = nullptr;
    QTreeView* PlayList = nullptr;
    QTreeView* SavedList = nullptr;

private:
    QSplitter* splitter_ = nullptr;
};

} // namespace jk::app
