/*
 * Carries the player panel's events into the player part and draws the part's volume, band and
 * pitch values back onto the panel. Transport, track-position and A-B buttons go to the part's
 * Player, the volume slider to its VolumeControl, the equaliser and pitch sliders to its bands and
 * pitch objects, and Shuffle and Repeat to the next-playlist switches of the playlist panes. Each
 * forward fetches its target from the part at that moment and drops the event when the getter
 * gives null. Connect makes this adapter the panel's actions and installs display callbacks that
 * capture `this`; the destructor clears them again.
 */
#include "PlayerPanelAdapter.h"

#include "TPlayerPanel.h"
#include "TSpectrum.h"

#include "jukebox/PlayerPart.h"
#include "jukebox/PlaylistPanes.h"
#include "playback/EqualiserBands.h"
#include "playback/MasterPitch.h"
#include "playback/PlayerDisplay.h"

namespace jk::app {

namespace {

// Left, and any value outside the three listed, falls through to the final Left.
playback::MouseButton ToMouseButton(PanelButton button) {
    switch (button) {
    case PanelButton::Right:
        return playback::MouseButton::Right;
    case PanelButton::Middle:
        return playback::MouseButton::Middle;
    case PanelButton::Left:
        break;
    }
    return playback::MouseButton::Left;
}

} // namespace

PlayerPanelAdapter::PlayerPanelAdapter(jukebox::PlayerPart& player,
                                       jukebox::PlaylistPanes& playlists, TPlayerPanel& panel,
                                       playback::PlayerDisplay& display)
    : player_(player), playlists_(playlists), panel_(panel), display_(display) {}

PlayerPanelAdapter::~PlayerPanelAdapter() {
    // Every hook Connect installed is undone here, because each one captures `this`; left in
    // place, the panel or the part could call into a destroyed adapter. An empty std::function
    // stands for no display.
    panel_.SetActions(nullptr);
    player_.SetVolumeDisplay({});
    player_.SetBandDisplay({});
    player_.SetPitchDisplay({});
}

void PlayerPanelAdapter::Connect() {
    panel_.SetActions(this);
    player_.SetVolumeDisplay([this](playback::VolumeDisplay display, int level) {
        // Only the player slider's volume is mirrored on the panel; levels reported for any other
        // VolumeDisplay are ignored here.
        if (display == playback::VolumeDisplay::PlayerSlider) {
            panel_.SetVolume(level);
        }
    });
    player_.SetBandDisplay([this](int band, int position) { panel_.SetEqBand(band, position); });
    player_.SetPitchDisplay([this](int position) { panel_.SetPitch(position); });
    // A stored kind of 3 selects Bars and any other value Lines; SpectrumRightClick writes 3 or 1
    // back, so the choice survives the next Connect.
    panel_.Spectrum->SetKind(player_.SpectrumKind() == 3 ? TSpectrum::Kind::Bars
                                                         : TSpectrum::Kind::Lines);
    ShowSwitches();
}

void PlayerPanelAdapter::ShowSwitches() {
    // Reads both lamps from the next playlist's switches as they stand, so it must run after any
    // call that flips a switch.
    const auto look = [](bool on) {
        return on ? playback::IndicatorLook::Lit : playback::IndicatorLook::Off;
    };
    display_.SetIndicator(playback::PlayerIndicator::Shuffle, look(playlists_.Next().Shuffle()));
    display_.SetIndicator(playback::PlayerIndicator::Repeat, look(playlists_.Next().Repeat()));
}

void PlayerPanelAdapter::PlayBtnClick(bool right) {
    // The library-random toggle happens even when the part has no Player yet; only the click
    // itself needs one.
    if (right) {
        // The right button switches random play from the library.
        playlists_.Next().ToggleLibRandom();
    }
    if (playback::Player* player = player_.GetPlayer()) {
        player->PlayBtnClick(right);
    }
}

void PlayerPanelAdapter::PauseBtnClick() {
    if (playback::Player* player = player_.GetPlayer()) {
        player->PauseBtnClick();
    }
}

void PlayerPanelAdapter::StopBtnClick(bool right) {
    if (playback::Player* player = player_.GetPlayer()) {
        player->StopBtnClick(right);
    }
}

void PlayerPanelAdapter::NextBtnMouseUp(bool right) {
    // Next and Previous go to the part itself rather than its Player, so no null check is made
    // here.
    player_.NextBtnMouseUp(right);
}

void PlayerPanelAdapter::PrevBtnMouseUp(bool right) {
    player_.PrevBtnMouseUp(right);
}

void PlayerPanelAdapter::ShuffleBtnClick() {
    // The lamps are redrawn after the toggle, so they show the new state.
    playlists_.Next().ShuffleBtnClick();
    ShowSwitches();
}

void PlayerPanelAdapter::RepeatBtnClick() {
    playlists_.Next().RepeatBtnClick();
    ShowSwitches();
}

void PlayerPanelAdapter::XFadeBtnClick() {
    if (playback::Player* player = player_.GetPlayer()) {
        player->XFadeBtnClick();
    }
}

void PlayerPanelAdapter::TrackPosSldrTrack() {
    if (playback::Player* player = player_.GetPlayer()) {
        player->TrackPosSldrTrack();
    }
}

void PlayerPanelAdapter::TrackPosSldrTrackEnd() {
    if (playback::Player* player = player_.GetPlayer()) {
        player->TrackPosSldrTrackEnd();
    }
}

void PlayerPanelAdapter::TrackPosSldrChange(int position_ms) {
    if (playback::Player* player = player_.GetPlayer()) {
        player->TrackPosSldrChange(position_ms);
    }
}

void PlayerPanelAdapter::TimePanelClick() {
    if (playback::Player* player = player_.GetPlayer()) {
        player->TimePanelClick();
    }
}

void PlayerPanelAdapter::MasterVolumeSldrMouseDown(PanelButton button, bool ctrl_shift) {
    if (playback::VolumeControl* volume = player_.Volume()) {
        // The panel's button is turned into the playback library's own button type; see
        // ToMouseButton.
        volume->MasterVolumeSldrMouseDown(ToMouseButton(button), ctrl_shift);
    }
}

void PlayerPanelAdapter::MasterVolumeSldrMouseMove(int position) {
    if (playback::VolumeControl* volume = player_.Volume()) {
        volume->MasterVolumeSldrMouseMove(position);
    }
}

void PlayerPanelAdapter::MasterVolumeSldrMouseUp(PanelButton button) {
    (void)button;
    if (playback::VolumeControl* volume = player_.Volume()) {
        volume->MasterVolumeSldrMouseUp();
    }
}

void PlayerPanelAdapter::MasterEqSldrChange(int tag, int position, bool all_bands) {
    if (playback::EqualiserBands* bands = player_.Bands()) {
        // `tag` picks the band, and `all_bands` is passed on unchanged for the bands object to
        // apply.
        bands->MasterEq01SldrChange(tag, position, all_bands);
    }
}

void PlayerPanelAdapter::ResetMasterEqBtnClick() {
    if (playback::EqualiserBands* bands = player_.Bands()) {
        bands->ResetMasterEqBtnClick();
    }
}

void PlayerPanelAdapter::MasterPitchSldrChange(int position) {
    if (playback::MasterPitch* pitch = player_.Pitch()) {
        pitch->MasterPitchSldrChange(position);
    }
}

void PlayerPanelAdapter::ResetPitchBtnClick() {
    if (playback::MasterPitch* pitch = player_.Pitch()) {
        pitch->ResetPitchBtnClick();
    }
}

void PlayerPanelAdapter::PointABtnMouseDown() {
    if (playback::Player* player = player_.GetPlayer()) {
        player->PointABtnMouseDown();
    }
}

void PlayerPanelAdapter::PointABtnMouseUp(bool right) {
    if (playback::Player* player = player_.GetPlayer()) {
        player->PointABtnMouseUp(right);
    }
}

void PlayerPanelAdapter::PointBBtnMouseDown() {
    if (playback::Player* player = player_.GetPlayer()) {
        player->PointBBtnMouseDown();
    }
}

void PlayerPanelAdapter::PointBBtnMouseUp(bool right) {
    if (playback::Player* player = player_.GetPlayer()) {
        player->PointBBtnMouseUp(right);
    }
}

void PlayerPanelAdapter::ABLoopBtnClick() {
    if (playback::Player* player = player_.GetPlayer()) {
        player->ABLoopBtnClick();
    }
}

void PlayerPanelAdapter::ABClearBtnClick() {
    if (playback::Player* player = player_.GetPlayer()) {
        player->ABClearBtnClick();
    }
}

void PlayerPanelAdapter::SpectrumRightClick() {
    // The current kind is read from the view itself, not from the part. Example: the view shows
    // Bars, so it switches to Lines and stores 1; the next Connect then reads 1 and chooses Lines.
    const bool bars = panel_.Spectrum->CurrentKind() == TSpectrum::Kind::Bars;
    panel_.Spectrum->SetKind(bars ? TSpectrum::Kind::Lines : TSpectrum::Kind::Bars);
    player_.SetSpectrumKind(bars ? 1 : 3);
}

} // namespace jk::app
