#include "SavedListModel.h"

#include "ListIcons.h"

#include <QMimeData>

namespace jk::app {

SavedListModel::SavedListModel(const std::vector<playlists::SavedPlaylistRow>& rows,
                               QObject* parent)
    : QAbstractTableModel(parent), rows_(rows) {}

void SavedListModel::Refilled() {
    beginResetModel();
    endResetModel();
}

QString SavedListModel::ColumnCaption(int column) {
    switch (column) {
    case 0:
        return "Playlists";
    case 1:
        return "Tracks";
    case 2:
        return "Time";
    default:
        return {};
    }
}

int SavedListModel::RowOf(const QMimeData* data) {
    if (data == nullptr || !data->hasFormat(kSavedPlaylistMime)) {
        return -1;
    }
    bool ok = false;
    const int row = QString::fromLatin1(data->data(kSavedPlaylistMime)).toInt(&ok);
    return ok && row >= 0 ? row : -1;
}

int SavedListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int SavedListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant SavedListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const playlists::SavedPlaylistRow& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0:
            return QString::fromStdString(row.name);
        case 1:
            return QString::number(row.tracks);
        case 2:
            return QString::fromStdString(row.time);
        default:
            return {};
        }
    case Qt::DecorationRole:
        return index.column() == 0 ? QVariant(ListIcons::Icon(ListIcons::kIconPlaylist))
                                   : QVariant();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(index.column() == 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                                       : Qt::AlignRight | Qt::AlignVCenter);
    case Qt::ToolTipRole:
        return QString::fromStdString(row.path);
    default:
        return {};
    }
}

QVariant SavedListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return ColumnCaption(section);
    case Qt::ToolTipRole:
        return "Click to sort by " + ColumnCaption(section);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(section == 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                                : Qt::AlignRight | Qt::AlignVCenter);
    default:
        return {};
    }
}

Qt::ItemFlags SavedListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled
                           : Qt::ItemIsDropEnabled;
}

QStringList SavedListModel::mimeTypes() const {
    return {kSavedPlaylistMime};
}

QMimeData* SavedListModel::mimeData(const QModelIndexList& indexes) const {
    auto* data = new QMimeData;
    const int row = indexes.isEmpty() ? -1 : indexes.first().row();
    data->setData(kSavedPlaylistMime, QByteArray::number(row));
    return data;
}

} // namespace jk::app
