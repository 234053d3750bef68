#pragma once

#include "PlayerPanelActions.h"

namespace jk::playback {
class PlayerDisplay;
}

namespace jk::jukebox {
class PlayerPart;
class PlaylistPanes;
} // namespace jk::jukebox

namespace jk::app {

class TPlayerPanel;

// The player panel's events carried to the toolkit-free player part (the player, the volume,
// the equaliser and the pitch) and to the playlist's switches; the volume, band and pitch
// sliders and the Shuffle and Repeat lamps are drawn back on the panel. The part, the panes and
// the panel must outlive the adapter.
class PlayerPanelAdapter : public PlayerPanelActions {
public:
    // `display` draws the lamps (the panel's display adapter).
    PlayerPanelAdapter(jukebox::PlayerPart& player, jukebox::PlaylistPanes& playlists,
                       TPlayerPanel& panel, playback::PlayerDisplay& display);
    ~PlayerPanelAdapter() override;
    PlayerPanelAdapter(const PlayerPanelAdapter&) = delete;
    PlayerPanelAdapter& operator=(const PlayerPanelAdapter&) = delete;

    // Links the panel's sliders to the part's volume, bands and pitch once the part is ready
    // (after the sound card was chosen), and shows the switches' lamps.
    void Connect();
    // The Shuffle and Repeat lamps as the switches stand.
    void ShowSwitches();

    void PlayBtnClick(bool right) override;
    void PauseBtnClick() override;
    void StopBtnClick(bool right) override;
    void NextBtnMouseUp(bool right) override;
    void PrevBtnMouseUp(bool right) override;
    void ShuffleBtnClick() override;
    void RepeatBtnClick() override;
    void XFadeBtnClick() override;
    void TrackPosSldrTrack() override;
    void TrackPosSldrTrackEnd() override;
    void TrackPosSldrChange(int position_ms) override;
    void TimePanelClick() override;
    void MasterVolumeSldrMouseDown(PanelButton button, bool ctrl_shift) override;
    void MasterVolumeSldrMouseMove(int position) override;
    void MasterVolumeSldrMouseUp(PanelButton button) override;
    void MasterEqSldrChange(int tag, int position, bool all_bands) override;
    void ResetMasterEqBtnClick() override;
    void MasterPitchSldrChange(int position) override;
    void ResetPitchBtnClick() override;
    void PointABtnMouseDown() override;
    void PointABtnMouseUp(bool right) override;
    void PointBBtnMouseDown() override;
    void PointBBtnMouseUp(bool right) override;
    void ABLoopBtnClick() override;
    void ABClearBtnClick() override;
    void SpectrumRightClick() override;

private:
    jukebox::PlayerPart& player_;
    jukebox::PlaylistPanes& playlists_;
    TPlayerPanel& panel_;
    playback::PlayerDisplay& display_;
};

} // namespace jk::app
