/*
 * Presents the library tree to Qt views as an item model in which every index carries its tree
 * node id as its internal id. The model keeps no rows of its own: index, parent, rowCount and data
 * each map an index back to a node and ask the tree. Rebuilt resets every view after the tree is
 * reloaded, and TextsChanged makes views fetch again the texts of rows that remain. Icons,
 * favourite state and colours come from the icon table, the database and the palette on each data
 * call.
 */
#include "LibTreeModel.h"

#include "TViewBar.h"

#include <QMimeData>

#include "ListIcons.h"

#include <QBrush>
#include <QColor>
#include <QPalette>
#include <QSize>

#include <algorithm>

namespace jk::app {

using library::LibraryTree;
using library::NodeId;
using library::NodeKind;

LibTreeModel::LibTreeModel(const LibraryTree& tree, const database::Database& db,
                           const library::LibraryIcons& icons, QObject* parent)
    : QAbstractItemModel(parent), tree_(tree), db_(db), icons_(icons) {}

void LibTreeModel::Rebuilt() {
    beginResetModel();
    endResetModel();
}

void LibTreeModel::TextsChanged() {
    // Rows shown are few; a layout change makes the view ask again for what it draws.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

// The invalid root index maps to kNoNode, which is what the tree is given as the parent of the
// top-level rows.
NodeId LibTreeModel::NodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<NodeId>(index.internalId()) : library::kNoNode;
}

QModelIndex LibTreeModel::IndexOf(NodeId node) const {
    // A negative row from the tree means the node is not in it, and the index is then invalid.
    const int row = tree_.Row(node);
    return row < 0 ? QModelIndex() : createIndex(row, 0, static_cast<quintptr>(node));
}

QString LibTreeModel::ColumnCaption(int column) {
    static const char* const kCaptions[LibraryTree::kColumnCount] = {
        "Name", "Stats",    "Artist", "Tracks",  "Favorite", "Count",     "Year",
        "Time", "Comments", "Xfade",  "Bitrate", "Composer", "Conductor", "Spare1"};
    // Any column outside 0..kColumnCount-1 gets an empty caption.
    return column >= 0 && column < LibraryTree::kColumnCount ? kCaptions[column] : QString();
}

QColor LibTreeModel::FavoriteColour() {
    // Example: black text (0, 0, 0) gives (220, 220, 220), while text at (60, 60, 60) is capped to
    // white (255, 255, 255).
    const QColor base = QPalette().color(QPalette::Text);
    return QColor(std::min(base.red() + 220, 255), std::min(base.green() + 220, 255),
                  std::min(base.blue() + 220, 255));
}

QModelIndex LibTreeModel::index(int row, int column, const QModelIndex& parent) const {
    // Only column 0 has children, so a parent in any other column yields no index. When Child
    // returns kNoNode the index is invalid.
    if (column < 0 || column >= LibraryTree::kColumnCount ||
        (parent.isValid() && parent.column() != 0)) {
        return {};
    }
    const NodeId child = tree_.Child(NodeOf(parent), row);
    return child == library::kNoNode ? QModelIndex()
                                     : createIndex(row, column, static_cast<quintptr>(child));
}

QModelIndex LibTreeModel::parent(const QModelIndex& child) const {
    // A top-level node has kNoNode as its parent and so maps to the invalid root. Any other parent
    // is placed in column 0, at the row the tree gives it.
    const NodeId up = tree_.Parent(NodeOf(child));
    return up == library::kNoNode ? QModelIndex() : IndexOf(up);
}

int LibTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0) {
        return 0;
    }
    return tree_.ChildCount(NodeOf(parent));
}

int LibTreeModel::columnCount(const QModelIndex&) const {
    return LibraryTree::kColumnCount;
}

bool LibTreeModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        // The root always reports children, so the view goes on to ask rowCount for the top level.
        return true;
    }
    // Groups and albums always have a record; asking the tree would work out the children.
    const NodeKind kind = LibraryTree::Kind(NodeOf(parent));
    return parent.column() == 0 && (kind == NodeKind::Group || kind == NodeKind::Album);
}

QVariant LibTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const NodeId node = NodeOf(index);
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(tree_.NodeText(node, index.column()));
    case Qt::DecorationRole:
        return index.column() == 0 ? QVariant(ListIcons::Icon(icons_.IconOf(node))) : QVariant();
    case Qt::SizeHintRole:
        // Hidden levels keep their children visible: they are drawn one pixel high.
        return tree_.IsRowHidden(node) ? QVariant(QSize(-1, 1)) : QVariant();
    case Qt::ForegroundRole:
        // Only tracks can be drawn as favourites. The node's data value is what the database is
        // asked about.
        if (LibraryTree::Kind(node) == NodeKind::Track &&
            db_.IsFavorite(LibraryTree::NodeData(node))) {
            return QBrush(FavoriteColour());
        }
        return {};
    default:
        return {};
    }
}

QVariant LibTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        return ColumnCaption(section);
    }
    return {};
}

QStringList LibTreeModel::mimeTypes() const {
    return {TViewBar::kLibraryItemMime};
}

QMimeData* LibTreeModel::mimeData(const QModelIndexList& indexes) const {
    // Only the number of dragged indexes is passed on, not their nodes.
    return TViewBar::LibraryItemData(static_cast<int>(indexes.size()));
}

Qt::ItemFlags LibTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // Without ItemIsEditable or ItemIsDropEnabled, rows can be selected and dragged but not edited
    // or dropped onto.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

} // namespace jk::app
