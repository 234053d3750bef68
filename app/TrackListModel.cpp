/*
 * Presents the track list rows as a flat Qt table. Cell texts, column captions and the sort arrow
 * all come from TrackListRows, and rows whose database index the database reports as a favourite
 * are coloured. The model keeps no copy of the rows, so after any change Refilled resets it and
 * views read everything again. Rows can be dragged but nothing is dropped here, and the drag
 * carries only the library-item format built by TViewBar::LibraryItemData.
 */
#include "TrackListModel.h"

#include "TViewBar.h"

#include <QMimeData>

#include "LibTreeModel.h"

#include <QBrush>
#include <QHeaderView>

namespace jk::app {

TrackListModel::TrackListModel(const library::TrackListRows& rows, const database::Database& db,
                               QObject* parent)
    : QAbstractTableModel(parent), rows_(rows), db_(db) {}

void TrackListModel::Refilled() {
    // A full reset rather than row inserts or moves, since the rows may have been refilled,
    // cleared or reordered all at once.
    beginResetModel();
    endResetModel();
}

void TrackListModel::ShowSortArrow(QHeaderView* header) const {
    using Order = library::TrackListRows::SortOrder;
    const Order order = rows_.ShownOrder();
    // With no sort the indicator is hidden, so no arrow from an earlier sort stays on the header.
    header->setSortIndicatorShown(order != Order::None);
    if (order != Order::None) {
        header->setSortIndicator(rows_.SortColumn(), order == Order::Ascending
                                                         ? Qt::AscendingOrder
                                                         : Qt::DescendingOrder);
    }
}

int TrackListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent gets zero rows and columns, which keeps the model flat with no children under
    // any cell.
    return parent.isValid() ? 0 : rows_.RowCount();
}

int TrackListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : library::TrackListRows::kColumnCount;
}

QVariant TrackListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(rows_.Text(index.row(), index.column()));
    case Qt::ForegroundRole:
        // Looked up for each cell through the row's database index. Rows that are not favourites
        // return an empty variant, so the view's default colour applies.
        if (db_.IsFavorite(rows_.DatabaseIndex(index.row()))) {
            return QBrush(LibTreeModel::FavoriteColour());
        }
        return {};
    default:
        return {};
    }
}

QVariant TrackListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        return QString::fromStdString(library::TrackListRows::ColumnCaption(section));
    }
    if (orientation == Qt::Horizontal && role == Qt::ToolTipRole) {
        return "Click to sort by " +
               QString::fromStdString(library::TrackListRows::ColumnCaption(section));
    }
    return {};
}

QStringList TrackListModel::mimeTypes() const {
    return {TViewBar::kLibraryItemMime};
}

QMimeData* TrackListModel::mimeData(const QModelIndexList& indexes) const {
    // Only the count of indexes is passed, with one entry for each cell the view hands over; the
    // drop target reads the item itself from the panes.
    return TViewBar::LibraryItemData(static_cast<int>(indexes.size()));
}

Qt::ItemFlags TrackListModel::flags(const QModelIndex& index) const {
    // No item gets ItemIsDropEnabled, so rows accept no drops. Invalid indexes get no flags at
    // all.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled
                           : Qt::NoItemFlags;
}

} // namespace jk::app
