#pragma once

#include "jukebox/NormalisationScanner.h"

#include <QFrame>
#include <functional>

class QLabel;
class QPushButton;

namespace jk::app {

// The normalisation panel: what the background gain measurement is reading now, how many files
// are left and how long that may take, with a button to end the scan after the current file.
// Clicking the panel hides it.
class TNormalisePanel : public QFrame {
    Q_OBJECT

public:
    TNormalisePanel(std::function<void()> cancel, std::function<void()> click,
                    QWidget* parent = nullptr);

    // Shows or hides the panel with the scanner's data.
    void Refresh(const jukebox::NormalisationPanel& panel);

    QLabel* ArtistLbl = nullptr;
    QLabel* AlbumLbl = nullptr;
    QLabel* TrackLbl = nullptr;
    QLabel* FilesLeftLbl = nullptr;
    QLabel* TimeLeftLbl = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> click_;
};

} // namespace jk::app
