/*
 * Presents the playlist as a table that a Qt view reads; each cell is fetched from the Playlist on
 * demand, so the model holds only the track-number option and one pending-orphan flag. Refilled
 * makes views re-read everything, including the row count, while Changed repaints every cell with
 * the count unchanged. The icon column shows the state mark and the availability icon as one
 * pixmap, built once per pair and cached. A drag carries the selected rows as comma-separated
 * numbers, which RowsOf parses back for the drop side.
 */
#include "PlaylistModel.h"

#include "LibTreeModel.h"
#include "ListIcons.h"

#include "database/Database.h"

#include <QBrush>
#include <QHash>
#include <QHeaderView>
#include <QMetaObject>
#include <QMimeData>
#include <QPainter>

#include <set>

namespace jk::app {
namespace {

// Numbers read best right-aligned, the one-character marks centred.
Qt::Alignment ColumnAlignment(int column) {
    // Columns not listed, out-of-range ones included, are left-aligned; headerData reuses this
    // choice for the captions.
    switch (column) {
    case 0:  // Seq No
    case 6:  // Count
    case 7:  // Year
    case 8:  // Time
    case 10: // Bitrate
        return Qt::AlignRight | Qt::AlignVCenter;
    case 5: // Favorite
    case 9: // Xfade
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

} // namespace

PlaylistModel::PlaylistModel(const playlists::Playlist& playlist, const database::Database& db,
                             std::function<int(int)> track_icon, QObject* parent)
    : QAbstractTableModel(parent), playlist_(playlist), db_(db),
      track_icon_(std::move(track_icon)) {}

void PlaylistModel::Refilled() {
    // Nothing changes between begin and end because the playlist has already changed; the reset
    // alone makes views drop their selection and re-read the row count.
    beginResetModel();
    endResetModel();
}

void PlaylistModel::Changed() {
    // An empty table is skipped, since index(-1, ...) would be invalid. This repaints cells only;
    // a changed row count needs Refilled.
    if (rowCount() > 0) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }
}

void PlaylistModel::SetShowTrackNumbers(bool show) {
    // Repaints only when the option really changes.
    if (show != show_track_numbers_) {
        show_track_numbers_ = show;
        Changed();
    }
}

void PlaylistModel::ShowSortArrow(QHeaderView* header) const {
    const int column = playlist_.SortColumn();
    // A negative SortColumn means no sort yet, and the arrow is hidden.
    header->setSortIndicatorShown(column >= 0);
    if (column >= 0) {
        // The step the next click applies is 2 after an ascending sort, 1 after a descending one.
        header->setSortIndicator(column, playlist_.NextSortStep() == 2 ? Qt::AscendingOrder
                                                                       : Qt::DescendingOrder);
    }
}

QPixmap PlaylistModel::RowIcons(int state, int track_icon) {
    // The cache is shared by all models and is never cleared. Key example: state 2 with icon 7
    // gives key 2007.
    static QHash<int, QPixmap> cache;
    const int key = state * 1000 + track_icon;
    auto it = cache.find(key);
    if (it != cache.end()) {
        return *it;
    }
    const int size = ListIcons::kSize;
    // Two icon slots separated by a 2-pixel gap: the state mark at x 0, the icon at size + 2. A
    // null image leaves its slot transparent.
    QPixmap both(2 * size + 2, size);
    both.fill(Qt::transparent);
    {
        QPainter painter(&both);
        const QPixmap mark = ListIcons::StateIcon(state);
        if (!mark.isNull()) {
            painter.drawPixmap(0, 0, mark);
        }
        const QPixmap icon = ListIcons::Icon(track_icon);
        if (!icon.isNull()) {
            painter.drawPixmap(size + 2, 0, icon);
        }
    }
    return *cache.insert(key, both);
}

std::vector<int> PlaylistModel::RowsOf(const QMimeData* data) {
    // Example: "1,3,x,-2,,4" yields {1, 3, 4}. Empty parts, non-numbers and negative values are
    // dropped, and the order is kept as sent.
    std::vector<int> rows;
    if (data == nullptr || !data->hasFormat(kPlaylistRowsMime)) {
        return rows;
    }
    const QString text = QString::fromLatin1(data->data(kPlaylistRowsMime));
    for (const QString& part : text.split(',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int row = part.toInt(&ok);
        if (ok && row >= 0) {
            rows.push_back(row);
        }
    }
    return rows;
}

int PlaylistModel::TrackIcon(int row) const {
    const int index = playlist_.DatabaseIndex(row);
    // A row with no database record, or no callback, gets icon 0.
    if (index < 0 || !track_icon_) {
        return 0;
    }
    return track_icon_(index);
}

int PlaylistModel::rowCount(const QModelIndex& parent) const {
    // A flat table: any valid parent has no rows and no columns.
    return parent.isValid() ? 0 : playlist_.RowCount();
}

int PlaylistModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : playlists::Playlist::kColumnCount;
}

QVariant PlaylistModel::data(const QModelIndex& index, int role) const {
    // Guards against a view that still holds a row count from before the playlist shrank and
    // Refilled was called.
    if (!index.isValid() || index.row() >= playlist_.RowCount()) {
        return {};
    }
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(playlist_.Text(row, index.column(), show_track_numbers_));
    case Qt::DecorationRole:
        if (index.column() != kIconColumn) {
            return {};
        }
        // data() is const and runs while the view paints, so the callback is queued until painting
        // ends. The flag folds every orphan drawn in one pass into a single call, and it is
        // cleared before the call so that a later pass can queue again.
        if (on_orphan_drawn && !orphan_call_queued_ && playlist_.IsOrphan(row)) {
            // Rows cannot go while the view draws them.
            orphan_call_queued_ = true;
            QMetaObject::invokeMethod(
                const_cast<PlaylistModel*>(this),
                [this] {
                    orphan_call_queued_ = false;
                    on_orphan_drawn();
                },
                Qt::QueuedConnection);
        }
        // The entry's state is a digit character; subtracting '0' gives its number, so '2' becomes
        // 2.
        return RowIcons(static_cast<char>(playlist_.Entry(row).state) - '0', TrackIcon(row));
    case Qt::ForegroundRole:
        // Only favourites get a colour; every other row keeps the view's default text colour.
        if (db_.IsFavorite(playlist_.DatabaseIndex(row))) {
            return QBrush(LibTreeModel::FavoriteColour());
        }
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(ColumnAlignment(index.column()));
    case kStateRole:
        return static_cast<char>(playlist_.Entry(row).state) - '0';
    case kTrackIconRole:
        return TrackIcon(row);
    default:
        return {};
    }
}

QVariant PlaylistModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) {
        return {};
    }
    const QString caption = QString::fromStdString(playlists::Playlist::ColumnCaption(section));
    switch (role) {
    case Qt::DisplayRole:
        return caption;
    case Qt::ToolTipRole:
        return "Click to sort by " + caption;
    case Qt::TextAlignmentRole:
        // Captions over right-aligned numbers are centred, so they never run into the caption
        // of the column after them.
        return QVariant::fromValue(ColumnAlignment(section).testFlag(Qt::AlignLeft)
                                       ? Qt::AlignLeft | Qt::AlignVCenter
                                       : Qt::AlignHCenter | Qt::AlignVCenter);
    default:
        return {};
    }
}

Qt::ItemFlags PlaylistModel::flags(const QModelIndex& index) const {
    // Cells are not drop targets themselves; only the root is, so a drop lands between rows or
    // below them.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled
                           : Qt::ItemIsDropEnabled;
}

QStringList PlaylistModel::mimeTypes() const {
    return {kPlaylistRowsMime};
}

QMimeData* PlaylistModel::mimeData(const QModelIndexList& indexes) const {
    // The std::set merges the many cells of one row and sorts the rows: cells from rows 4, 2 and 4
    // give "2,4". The caller takes ownership of the new QMimeData.
    std::set<int> rows;
    for (const QModelIndex& index : indexes) {
        rows.insert(index.row());
    }
    QStringList parts;
    for (const int row : rows) {
        parts << QString::number(row);
    }
    auto* data = new QMimeData;
    data->setData(kPlaylistRowsMime, parts.join(',').toLatin1());
    return data;
}

} // namespace jk::app
