#pragma once

// Plain C++ with no toolkit types, so the toolkit-free player can implement it as it stands (or
// through a thin adapter) and the widget's tests can use a fake.

namespace jk::app {

// The mouse button of a press or release.
enum class PanelButton { Left, Right, Middle };

// Everything the player panel forwards: one method per user event. The panel decides nothing:
// the implementation acts and then tells the panel what to show (through the PlayerDisplay
// adapter for the player, through the panel's own setters for volume, equaliser and pitch).
// Positions are the slider values: ms for the position slider, 0..65535 for the volume,
// -8..+8 for a band, -30..+30 for the pitch.
class PlayerPanelActions {
public:
    virtual ~PlayerPanelActions() = default;

    // --- Transport ---------------------------------------------------------------------------

    // PlayBtn clicked; `right` when released with the right button (random play from the
    // library).
    virtual void PlayBtnClick(bool right) = 0;
    virtual void PauseBtnClick() = 0;
    // StopBtn clicked; `right`: stop at the end of the track instead of now.
    virtual void StopBtnClick(bool right) = 0;
    // NextBtn and PrevBtn act on release, with the button that released them.
    virtual void NextBtnMouseUp(bool right) = 0;
    virtual void PrevBtnMouseUp(bool right) = 0;
    virtual void ShuffleBtnClick() = 0;
    virtual void RepeatBtnClick() = 0;
    // The end-action button (play on, crossfade, inter-track delay, autostop).
    virtual void XFadeBtnClick() = 0;

    // --- Position slider and time display ----------------------------------------------------

    // A drag of TrackPosSldr begins and ends.
    virtual void TrackPosSldrTrack() = 0;
    virtual void TrackPosSldrTrackEnd() = 0;
    // The user moved the slider (dragging, clicking or a key); never raised when the program
    // sets it.
    virtual void TrackPosSldrChange(int position_ms) = 0;
    // A left click on the time display (switches between counting up and down).
    virtual void TimePanelClick() = 0;

    // --- Volume ------------------------------------------------------------------------------

    // MasterVolumeSldr pressed; `ctrl_shift` when Ctrl and Shift were both held.
    virtual void MasterVolumeSldrMouseDown(PanelButton button, bool ctrl_shift) = 0;
    // The pointer moved with a button down over the slider: the value under the pointer.
    virtual void MasterVolumeSldrMouseMove(int position) = 0;
    virtual void MasterVolumeSldrMouseUp(PanelButton button) = 0;

    // --- Equaliser and pitch -----------------------------------------------------------------

    // The user moved band slider `tag` (0..9, MasterEq01Sldr..MasterEq10Sldr) to `position`;
    // `all_bands` when Ctrl was held or the middle button was down (all bands move by as much).
    virtual void MasterEqSldrChange(int tag, int position, bool all_bands) = 0;
    virtual void ResetMasterEqBtnClick() = 0;
    virtual void MasterPitchSldrChange(int position) = 0;
    virtual void ResetPitchBtnClick() = 0;

    // --- A-B loop ----------------------------------------------------------------------------

    // The "Start" and "End" buttons act on a left press and on release; `right` for a
    // right-button release.
    virtual void PointABtnMouseDown() = 0;
    virtual void PointABtnMouseUp(bool right) = 0;
    virtual void PointBBtnMouseDown() = 0;
    virtual void PointBBtnMouseUp(bool right) = 0;
    virtual void ABLoopBtnClick() = 0;
    virtual void ABClearBtnClick() = 0;

    // --- Spectrum ----------------------------------------------------------------------------

    // A right-button release over the spectrum (normally switches lines and bars).
    virtual void SpectrumRightClick() = 0;
};

} // namespace jk::app
