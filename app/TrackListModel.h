#pragma once

#include "database/Database.h"
#include "library/TrackListRows.h"

#include <QAbstractTableModel>

class QHeaderView;

namespace jk::app {

// The track list (`TrackList`) as a Qt table model over the plain TrackListRows. Sorting is the
// rows' own column sort (clicking a column caption), not Qt's. The rows and the database must
// outlive the model; call Refilled() whenever the rows were filled, cleared or sorted.
class TrackListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    TrackListModel(const library::TrackListRows& rows, const database::Database& db,
                   QObject* parent = nullptr);

    void Refilled();
    // Puts the arrow of the rows' last sort on `header`'s column caption, or takes it away.
    void ShowSortArrow(QHeaderView* header) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Dragging a row carries the library-item format; the drop target takes the panes' current
    // item, which the press on the row made.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

private:
    const library::TrackListRows& rows_;
    const database::Database& db_;
};

} // namespace jk::app
