#pragma once

#include <QApplication>
#include <QDrag>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTreeView>
#include <functional>

namespace jk::app {

// The pointer shown while items are dragged: one item (a track, a playlist row) or several (a
// group, an album, a saved playlist, several rows).
enum class DragCursor { Single, Multi };

// The pointer's picture for `kind`.
QPixmap DragCursorPixmap(DragCursor kind);

// A tree view whose incremental search (typing in the pane) is the program's own: the text typed
// so far goes to `search`, which returns the index to select (invalid: no match, nothing moves).
class TSearchableTreeView : public QTreeView {
    Q_OBJECT

public:
    using SearchFunction = std::function<QModelIndex(const QString& typed)>;

    explicit TSearchableTreeView(QWidget* parent = nullptr) : QTreeView(parent) {}

    void SetSearchFunction(SearchFunction search) { search_ = std::move(search); }

    // SetDragCursor: which pointer a drag of the selected items shows; unset, the drag shows
    // Qt's picture of the items.
    std::function<DragCursor(const QModelIndexList& dragged)> drag_cursor;

    void startDrag(Qt::DropActions supported) override {
        const QModelIndexList dragged = DraggedIndexes();
        if (!drag_cursor || dragged.isEmpty()) {
            QTreeView::startDrag(supported);
            return;
        }
        QMimeData* mime = model()->mimeData(dragged);
        if (mime == nullptr) {
            return;
        }
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        const QPixmap cursor = DragCursorPixmap(drag_cursor(dragged));
        for (const Qt::DropAction action : {Qt::CopyAction, Qt::MoveAction, Qt::LinkAction}) {
            drag->setDragCursor(cursor, action);
        }
        drag->exec(supported, defaultDropAction());
    }

    // Qt hands over each key's text; keys typed within the keyboard input interval add up.
    void keyboardSearch(const QString& search) override {
        if (!search_) {
            QTreeView::keyboardSearch(search);
            return;
        }
        if (!typing_.isValid() || typing_.elapsed() > QApplication::keyboardInputInterval()) {
            typed_.clear();
        }
        typing_.start();
        typed_ += search;
        const QModelIndex found = search_(typed_);
        if (found.isValid()) {
            // A match is made visible and becomes the current row.
            scrollTo(found);
            setCurrentIndex(found);
        }
    }

private:
    // The selected rows that may be dragged, one index a row.
    QModelIndexList DraggedIndexes() const {
        QModelIndexList dragged;
        for (const QModelIndex& index : selectedIndexes()) {
            if (index.column() == 0 && model()->flags(index).testFlag(Qt::ItemIsDragEnabled)) {
                dragged.append(index);
            }
        }
        return dragged;
    }

    SearchFunction search_;
    QString typed_;
    QElapsedTimer typing_;
};

} // namespace jk::app
