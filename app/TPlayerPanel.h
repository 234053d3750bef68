#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace jk::app {

class TMaintPanel;

// The player panel at the top of the main window: the title marquees, the power and tools
// buttons and four visual slots, with the maintenance buttons parked over the first slot.
class TPlayerPanel : public QFrame {
    Q_OBJECT

public:
    explicit TPlayerPanel(QWidget* parent = nullptr);

    // The visual slots need room: the last three show only on wide windows. The open
    // maintenance panel follows the first slot.
    void ArrangeVisuals(int window_width);
    // Shows the maintenance panel over the first visual slot, or parks it.
    void SetMaintPanelOpen(bool open);

    QLabel* ArtistTitle = nullptr;
    QLabel* AlbumTitle = nullptr;
    QLabel* TrackTitle = nullptr;
    // The one-line status (the playlist's waiting time, the source of the next track).
    QLabel* ShortMsg = nullptr;
    QPushButton* PowerBtn = nullptr;
    QPushButton* OpenMaintPanelBtn = nullptr;
    QFrame* VisualPanel1 = nullptr;
    QFrame* VisualPanel2 = nullptr;
    QFrame* VisualPanel3 = nullptr;
    QFrame* VisualPanel4 = nullptr;
    TMaintPanel* MaintBtnPnl = nullptr;
};

} // namespace jk::app
