#pragma once

#include <QDialog>

#include <string>

class QCheckBox;
class QFileSystemModel;
class QLabel;
class QPushButton;
class QTreeView;

namespace jk::app {

// "MP3 To WAV File Converter": asks where the playlist is to be rendered as WAV files, with the
// free space of the chosen folder's drive, and whether the file names get sequence numbers.
// "Make WAV Files" confirms (only offered when the playlist has entries); Escape or the close
// button cancels.
class TMp3ToWaveForm : public QDialog {
    Q_OBJECT

public:
    // `folder` ("WavePath") is chosen at the start when it exists; `prefix` is "PrefixWave".
    TMp3ToWaveForm(const std::string& folder, bool prefix, bool playlist_empty,
                   QWidget* parent = nullptr);

    std::string Folder() const;
    bool Prefix() const;

    QTreeView* FolderTree = nullptr;
    QLabel* FolderLbl = nullptr;
    QLabel* FreeSpaceLbl = nullptr;
    QCheckBox* PrefixWaveCb = nullptr;
    QPushButton* MakeWavBtn = nullptr;

private:
    void FolderChanged();

    QFileSystemModel* folders_ = nullptr;
};

} // namespace jk::app
