#pragma once

#include "playlists/Playlist.h"

#include <QAbstractTableModel>
#include <QPixmap>

#include <functional>

class QHeaderView;
class QMimeData;

namespace jk::database {
class Database;
}

namespace jk::app {

// The current playlist (`PlayList`) as a Qt table model over the plain Playlist: row n is entry
// n, the 14 columns show Playlist::Text, the "Track" column carries the row's state image and its
// availability icon side by side, favourites are drawn in the lighter favourite colour. Sorting
// is the playlist's own (a click on a caption), not Qt's. The playlist and the database must
// outlive the model; call Refilled() when rows were added, removed or moved and Changed() when
// only their texts or icons changed.
class PlaylistModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // The column that carries the icons.
    static constexpr int kIconColumn = 1;
    // The entry's state (0 waiting, 1 played, 2 playing) and its availability icon (an image
    // number of ListIcons; 0 for an orphan).
    static constexpr int kStateRole = Qt::UserRole + 1;
    static constexpr int kTrackIconRole = Qt::UserRole + 2;
    // What a drag of playlist rows carries: the rows, top to bottom, as comma-separated numbers.
    static constexpr const char* kPlaylistRowsMime = "application/x-jukora-playlist-rows";

    // `track_icon(index)` gives a record's availability icon (Volumes::TrackStatusToIcon);
    // empty: no availability icons.
    PlaylistModel(const playlists::Playlist& playlist, const database::Database& db,
                  std::function<int(int index)> track_icon = {}, QObject* parent = nullptr);

    void Refilled();
    void Changed();

    // Called when a row's icon is drawn and its key is no longer in the database (an orphan),
    // once the drawing is over, so that it may delete rows; once per batch of such rows.
    std::function<void()> on_orphan_drawn;
    // The playlist's "Show Track Numbers" option for the "Track" column.
    void SetShowTrackNumbers(bool show);
    // Puts the arrow of the playlist's last sort on `header`'s caption, or takes it away.
    void ShowSortArrow(QHeaderView* header) const;

    // The two images of a row as drawn: the state image, then the availability icon.
    static QPixmap RowIcons(int state, int track_icon);
    // The rows a drag of kPlaylistRowsMime carries; empty for other data.
    static std::vector<int> RowsOf(const QMimeData* data);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

private:
    int TrackIcon(int row) const;

    const playlists::Playlist& playlist_;
    const database::Database& db_;
    std::function<int(int)> track_icon_;
    bool show_track_numbers_ = false;
    mutable bool orphan_call_queued_ = false;
};

} // namespace jk::app
