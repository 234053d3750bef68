#pragma once

#include "playlists/SavedPlaylists.h"

#include <QAbstractTableModel>

#include <functional>
#include <string>
#include <vector>

class QMimeData;

namespace jk::app {

// The saved playlists (`SavedList`) as a Qt table model over the plain rows of
// playlists::GetSavedPlayLists: the columns "Playlists", "Tracks" and "Time", the playlist icon
// beside each name. The rows must outlive the model; call Refilled() whenever they were rebuilt,
// sorted or changed.
class SavedListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kColumnCount = 3;
    // What a drag of a saved playlist carries: its row number.
    static constexpr const char* kSavedPlaylistMime = "application/x-jukora-saved-playlist";

    explicit SavedListModel(const std::vector<playlists::SavedPlaylistRow>& rows,
                            QObject* parent = nullptr);

    void Refilled();

    // Receives a name typed in place over row `row`'s name; called once the editor has closed,
    // so it may rebuild the rows (and call Refilled).
    std::function<void(int row, const std::string& text)> on_new_text;

    static QString ColumnCaption(int column);
    // The row a drag of kSavedPlaylistMime carries; -1 for other data.
    static int RowOf(const QMimeData* data);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

private:
    const std::vector<playlists::SavedPlaylistRow>& rows_;
};

} // namespace jk::app
