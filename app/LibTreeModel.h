#pragma once

#include "database/Database.h"
#include "library/LibraryIcons.h"
#include "library/LibraryTree.h"

#include <QAbstractItemModel>
#include <QColor>

namespace jk::app {

// The library tree (`LibTree`) as a Qt item model over the plain LibraryTree: each index keeps
// its node id, rows and texts come from the tree, children are asked for only when a row is
// expanded. The tree and its database must outlive the model; call Rebuilt() after every LoadView,
// since node ids are only valid until then.
class LibTreeModel : public QAbstractItemModel {
    Q_OBJECT

public:
    LibTreeModel(const library::LibraryTree& tree, const database::Database& db,
                 const library::LibraryIcons& icons, QObject* parent = nullptr);

    // The tree was rebuilt (LoadView): every index is dropped.
    void Rebuilt();
    // The texts of existing rows changed (a field edit, a membership toggle).
    void TextsChanged();

    library::NodeId NodeOf(const QModelIndex& index) const;
    // The index of `node` in column 0; invalid for kNoNode or a node not in the tree.
    QModelIndex IndexOf(library::NodeId node) const;

    // The column captions, as the appearance customisation names the cells.
    static QString ColumnCaption(int column);
    // A favourite track is drawn in a lighter version of the cell colour: each of red, green
    // and blue raised by 220, capped at 255.
    static QColor FavoriteColour();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Dragging a row carries the library-item format; the drop target takes the panes' current
    // item, which the press on the row made.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

private:
    const library::LibraryTree& tree_;
    const database::Database& db_;
    const library::LibraryIcons& icons_;
};

} // namespace jk::app
