#pragma once

#include <QFrame>

#include <array>
#include <vector>

class QLabel;
class QPushButton;
class QSlider;

namespace jk::app {

class PlayerPanelActions;
class TLamp;
class TLedTime;
class TLevelBar;
class TMaintPanel;
class TMarquee;
class TPlayerButton;
class TSpectrum;
class TVolumeSlider;

// The player panel at the top of the main window: the title marquees, the time display, the
// position slider, the transport buttons with their lamps, the volume slider with the level
// gauges, and four visual slots (meters and spectrum; equaliser; pitch and the A-B loop; the
// last kept free), with the maintenance buttons parked over the first slot. Every control is a
// widget of its own named after its role, so that a skin can draw over the same places.
//
// The panel decides nothing: user events go to the PlayerPanelActions (none set: ignored), and
// the program sets what the controls show, never firing their change events.
class TPlayerPanel : public QFrame {
    Q_OBJECT

public:
    static constexpr int kEqBands = 10;

    explicit TPlayerPanel(QWidget* parent = nullptr);

    // Not owned; null ignores the panel's events.
    void SetActions(PlayerPanelActions* actions) { actions_ = actions; }

    // The visual slots need room: the last three show only on wide windows. The open
    // maintenance panel follows the first slot.
    void ArrangeVisuals(int window_width);
    // Shows the maintenance panel over the first visual slot, or parks it.
    void SetMaintPanelOpen(bool open);

    // What the program shows; none of these raises a change event.
    void SetPositionRange(int minimum_ms, int maximum_ms);
    void SetPosition(int position_ms);
    void SetVolume(int position);
    void SetEqBand(int tag, int position);
    void SetPitch(int position);
    // The end-action lamp: 0 play on, 2 crossfade, 3 crossfade (not for this track), 4
    // inter-track delay, 5 autostop.
    void SetXFadeLook(int look);
    // The controls that move the player on (all transport buttons but Stop, the position slider
    // and the A-B loop): disabled while the playlist renders to files, which Stop ends.
    std::vector<QWidget*> TransportControls() const;
    [[nodiscard]] int XFadeLook() const { return xfade_look_; }

    TMarquee* ArtistTitle = nullptr;
    TMarquee* AlbumTitle = nullptr;
    TMarquee* TrackTitle = nullptr;
    // The one-line status (the playlist's waiting time, the source of the next track).
    QLabel* ShortMsg = nullptr;
    QPushButton* PowerBtn = nullptr;
    QPushButton* OpenMaintPanelBtn = nullptr;

    TPlayerButton* PrevBtn = nullptr;
    TPlayerButton* PlayBtn = nullptr;
    TPlayerButton* PauseBtn = nullptr;
    TPlayerButton* StopBtn = nullptr;
    TPlayerButton* NextBtn = nullptr;
    TPlayerButton* ShuffleBtn = nullptr;
    TPlayerButton* RepeatBtn = nullptr;
    TPlayerButton* XFadeBtn = nullptr;
    TLamp* Prev_LED = nullptr;
    TLamp* Play_LED = nullptr;
    TLamp* Pause_LED = nullptr;
    TLamp* Stop_LED = nullptr;
    TLamp* Next_LED = nullptr;
    TLamp* Shuffle_LED = nullptr;
    TLamp* Repeat_LED = nullptr;
    TLamp* Loop_LED = nullptr;
    TLamp* Timer_LED = nullptr;
    TLamp* XFade_LED = nullptr;

    QSlider* TrackPosSldr = nullptr;
    TLedTime* TimePanel = nullptr;
    QLabel* ModeLbl = nullptr;
    QLabel* SampleRateLbl = nullptr;
    QLabel* BitRateLbl = nullptr;

    TVolumeSlider* MasterVolumeSldr = nullptr;
    TLevelBar* LAudioLevelGauge = nullptr;
    TLevelBar* RAudioLevelGauge = nullptr;
    TLevelBar* LMeter = nullptr;
    TLevelBar* RMeter = nullptr;
    TSpectrum* Spectrum = nullptr;

    QFrame* MasterEqPnl = nullptr;
    // MasterEq01Sldr .. MasterEq10Sldr, tags 0..9.
    std::array<QSlider*, kEqBands> MasterEqSldrs{};
    QPushButton* ResetMasterEqBtn = nullptr;
    QFrame* MasterPitchPnl = nullptr;
    QSlider* MasterPitchSldr = nullptr;
    QLabel* PitchValueLbl = nullptr;
    QPushButton* ResetPitchBtn = nullptr;
    QFrame* ABLoopPnl = nullptr;
    TPlayerButton* PointABtn = nullptr;
    TPlayerButton* PointBBtn = nullptr;
    TPlayerButton* ABLoopBtn = nullptr;
    TPlayerButton* ABClearBtn = nullptr;

    QFrame* VisualPanel1 = nullptr;
    QFrame* VisualPanel2 = nullptr;
    QFrame* VisualPanel3 = nullptr;
    QFrame* VisualPanel4 = nullptr;
    TMaintPanel* MaintBtnPnl = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* BuildDeck();
    QLayout* BuildVolume();
    void BuildMeters();
    void BuildEqualiser();
    void BuildPitchAndLoop();
    void ConnectEvents();
    void ShowPitchValue(int position);
    [[nodiscard]] QRect MaintPanelPlace() const;

    PlayerPanelActions* actions_ = nullptr;
    int xfade_look_ = 0;
    // Ctrl or the middle button seen with the last mouse event on a band slider.
    bool eq_all_bands_ = false;
};

} // namespace jk::app
