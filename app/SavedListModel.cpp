/*
 * Presents saved-playlist rows, read through a reference to the caller's vector, as a flat
 * three-column table with icons, tooltips, in-place renaming and drag and drop. A typed name goes
 * to on_new_text only after the editor closes; a drag carries the row number as text under
 * kSavedPlaylistMime, which RowOf reads back.
 */
#include "SavedListModel.h"

#include "ListIcons.h"

#include <QMetaObject>
#include <QMimeData>

namespace jk::app {

SavedListModel::SavedListModel(const std::vector<playlists::SavedPlaylistRow>& rows,
                               QObject* parent)
    : QAbstractTableModel(parent), rows_(rows) {}

void SavedListModel::Refilled() {
    // An empty reset is enough because the model keeps no copy; views drop their indexes and
    // reread every row.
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
    // The row travels as decimal text; text that does not parse, or a negative number such as the
    // -1 of an empty drag, gives -1.
    const int row = QString::fromLatin1(data->data(kSavedPlaylistMime)).toInt(&ok);
    return ok && row >= 0 ? row : -1;
}

int SavedListModel::rowCount(const QModelIndex& parent) const {
    // Only the invisible root has children, so the table stays flat.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int SavedListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant SavedListModel::data(const QModelIndex& index, int role) const {
    // Guards against rows past the end of the referenced vector, whose size may have changed
    // before Refilled was called.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const playlists::SavedPlaylistRow& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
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
        // Names read from the left, while track counts and times line up on the right.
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
    if (!index.isValid()) {
        // The invalid index stands for the area outside any row, so drops are accepted there too.
        return Qt::ItemIsDropEnabled;
    }
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    // Only the name column opens an editor.
    return index.column() == 0 ? flags | Qt::ItemIsEditable : flags;
}

bool SavedListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || index.column() != 0 || !on_new_text || index.row() < 0 ||
        index.row() >= static_cast<int>(rows_.size())) {
        return false;
    }
    const std::string text = value.toString().toStdString();
    // An unchanged name returns false and sends no callback.
    if (text == rows_[static_cast<std::size_t>(index.row())].name) {
        return false;
    }
    // The rename rebuilds the rows; the editor is still closing while this runs.
    QMetaObject::invokeMethod(
        this, [this, row = index.row(), text] { on_new_text(row, text); }, Qt::QueuedConnection);
    return true;
}

QStringList SavedListModel::mimeTypes() const {
    return {kSavedPlaylistMime};
}

QMimeData* SavedListModel::mimeData(const QModelIndexList& indexes) const {
    // The caller takes ownership of the returned object.
    auto* data = new QMimeData;
    // Only the first index's row travels, so several selected cells still drag one playlist; an
    // empty list sends -1.
    const int row = indexes.isEmpty() ? -1 : indexes.first().row();
    data->setData(kSavedPlaylistMime, QByteArray::number(row));
    return data;
}

} // namespace jk::app
