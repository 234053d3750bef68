#pragma once

#include "core/Clock.h"
#include "core/Settings.h"
#include "playback/MasterFader.h"
#include "playback/VolumeLines.h"

#include <chrono>
#include <functional>

namespace jk::playback {

// Where a volume change came from; the numbers are the ones the program's handlers pass.
enum class VolumeSource : int {
    None = 0,
    PlayerSlider = 1, // the player's volume slider `MasterVolumeSldr`
    ScreenSaver = 2,  // the screen saver's volume slider
    LibEdit = 3,      // the library edit form's volume slider
    Remote = 4,       // the remote-control program, in percent
    Outside = 6,      // another program moved a line
};

// The places that show the volume level. The window draws them; it shows the screen saver's
// slider only while the screen saver shows its controls, and tells the remote only when one has
// announced itself (as PercentOf(level), with lParam 37305).
enum class VolumeDisplay { PlayerSlider, ScreenSaver, LibEdit, Remote };

enum class MouseButton { Left, Right, Middle };

// The player's volume: the slider `MasterVolumeSldr` (0 .. 65535) drives the sound card's volume
// lines, not a gain inside the audio chain.
//
// Controls. Control 0 is the wave line, 1 the master line, 2 both. The player control is the
// choice "VolControl"; the opposite control is 1 for choice 0, 0 for choice 1 and none for 2.
// Pressing the slider with the right button operates the opposite control while the button is
// down.
//
// Echoes. A change the program makes is remembered by its source until the next one-second tick;
// meanwhile the lines' change reports are taken for echoes of it and ignored.
//
// Fades (MasterFader): the ramps of pause, stop and mute move the player control, step by step as
// time passes. Tick applies every step whose time has come (a late tick catches up); nothing here
// sleeps. A change of the volume by the user (sources 1 to 4) ends a ramp under way: the user's
// level wins. While muted the fades of pause and stop do nothing: the volume is down already, and
// ending mute returns to the level the user had before it.
//
// The settings object is the program's (not owned; it must outlive this object): "VolControl",
// "SmoothFade", "LogControls", "JKVariVol", "JKFixedVol" and "VolumeRestore" are read from it
// when they are used, so the settings dialog's changes take effect at once.
//
// User-interface thread only.
class VolumeControl final : public MasterFader {
public:
    static constexpr int kMaxLevel = 65535;
    // What a control whose line was not found reads as.
    static constexpr int kMissingLineLevel = 32000;
    static constexpr int kFadeFloor = 1024;
    static constexpr int kInitialFadeLevel = 32767;
    // The slider's level while muted without smooth fading.
    static constexpr int kMutedLevel = 500;
    // F10/F11 step with "Both Simultaneously".
    static constexpr int kBothStep = kMaxLevel / 16;
    // No control (the opposite control of "Both Simultaneously").
    static constexpr int kNoControl = -1;

    // Shows `level` (0 .. 65535) on `display`; for the player slider without firing its change
    // event.
    using DisplayCallback = std::function<void(VolumeDisplay display, int level)>;
    // What AdjustVolume needs of the player: whether it is paused, and resuming it.
    struct PlayerHooks {
        std::function<bool()> paused;
        std::function<void()> resume;
    };

    // `lines` and `clock` are not owned and must outlive this object. Takes the lines' change
    // callback (MixerControlChange). Starts with the player control from "VolControl", the slider
    // at 0 and the fade level at 32767; ApplyStartLevels sets the levels of a run's start.
    VolumeControl(VolumeLines& lines, core::Settings& settings, const core::Clock& clock);
    ~VolumeControl() override;
    VolumeControl(const VolumeControl&) = delete;
    VolumeControl& operator=(const VolumeControl&) = delete;

    void SetDisplayCallback(DisplayCallback callback) { display_ = std::move(callback); }
    void SetPlayerHooks(PlayerHooks hooks) { player_ = std::move(hooks); }

    // --- Levels of the controls. ---
    // Control 0 or 1: the louder side of its line (kMissingLineLevel without the line); 2: the
    // average of master and wave, truncated; anything else 0.
    int MyGetVolume(int control) const;
    // Sets control 0 or 1 to `level` (clamped to 0 .. 65535) keeping the line's balance: the
    // louder side gets the level, the other the level times its old share of the louder side,
    // truncated (a silent line, with no balance left, gets the level on both sides). Control 2
    // sets both lines; other values, and a line not found, do nothing.
    void MySetVolume(int control, int level);

    // Makes choice 0, 1 or 2 the player control (anything else counts as 2). With `show_level`
    // the slider moves to the level of the control chosen.
    void SelectVolumeControl(int choice, bool show_level);
    int PlayerControl() const { return player_control_; }
    // 1 for choice 0, 0 for choice 1, kNoControl for 2.
    int OppositeControl() const;

    // The lines were found for a new sound card: their present levels are remembered for
    // "VolumeRestore".
    void RememberLevels();
    // Start of a run: the opposite control := "JKFixedVol", the player control := "JKVariVol",
    // which the slider then shows and which becomes the fade level.
    void ApplyStartLevels();
    // End of a run: with "VolumeRestore", the levels RememberLevels found are written back
    // (both sides as they were). Lines that were not found then are left alone.
    void RestoreLevels();
    // "JKVariVol" := the player's level (the level mute or a fade will return to while one of them
    // holds the volume down); "JKFixedVol" := the opposite control's level when there is one.
    void StoreSettings(core::Settings& settings) const;

    // --- Changes. ---
    // Applies a change from `source` (see the enum): sources 1 to 4 set the active control to
    // `level` and cancel mute; source 6 reads the level from the player control instead and
    // cancels mute. Then every display except the source's shows the level. The source is
    // remembered until the next OneSecondTick.
    void DoVolumeChange(VolumeSource source, int level);
    // The player slider moved (by the user): source 1.
    void MasterVolumeSldrChange(int position);
    // The screen saver's or the edit form's slider moved: its position in 0 .. `maximum`, scaled
    // to the player slider's range and rounded.
    void ScaledSliderChange(VolumeSource source, int position, int maximum);
    // The remote set a volume in percent: Round(percent × 65535 / 100).
    void RemoteVolume(int percent);
    // A line changed outside the program: ignored while a change of the program's own is
    // remembered, else source 6.
    void MixerControlChange();
    // Forgets the remembered source.
    void OneSecondTick();
    // Shows the slider's level on `target` (a display that has just appeared).
    void SyncVolControl(VolumeDisplay target);

    // --- The slider with the mouse. ---
    // A press selects the control to operate (the opposite one for the right button unless the
    // choice is "Both Simultaneously", else the player control) and the slider shows its level;
    // nothing happens with Ctrl+Shift held.
    void MasterVolumeSldrMouseDown(MouseButton button, bool ctrl_shift);
    // Dragging: the slider's new position (from the pointer); source 1.
    void MasterVolumeSldrMouseMove(int position);
    // Returns to the player control (re-reading its level after the opposite one was dragged);
    // the slider's position becomes the fade level.
    void MasterVolumeSldrMouseUp();
    bool Dragging() const { return pressed_; }

    // F10 (-1) and F11 (+1), the mouse wheel and the remote. A paused player is muted and resumed
    // first. "Both Simultaneously" steps by kBothStep; otherwise a fractional shadow level moves
    // by twice a step of 4 % of the range ("LogControls") or 15 % of the shadow (at least 3 % of
    // the range), 1024 below 10 % of the range; nothing happens at the end of the range.
    void AdjustVolume(int direction);

    // Toggles mute: entering remembers the slider's level and fades out in 5 ms steps with the
    // slider following (or, without smooth fading, sets the slider to kMutedLevel); leaving fades
    // back in 2 ms steps (or restores the remembered level).
    void MutePlayer();
    bool Muted() const { return muted_; }

    int SliderPosition() const { return slider_; }
    int FadeLevel() const { return fade_level_; }
    VolumeSource RememberedSource() const { return source_; }

    // --- MasterFader. ---
    bool SmoothFading() const override;
    void FadeOut(int step_ms, bool move_slider) override;
    void FadeIn(int step_ms, bool move_slider) override;
    bool Fading() const override { return ramp_.active; }
    // Applies the steps of a ramp whose time has come by `now`.
    void Tick(core::Clock::Tick now);

    // Round(level × 100 / 65535): the level as the remote shows it.
    static int PercentOf(int level);

private:
    struct Ramp {
        bool active = false;
        bool out = false;
        bool move_slider = false;
        bool last_step_done = false; // only the final wait is left
        double level = 0;            // the fade level the steps are measured by
        double value = 0;
        std::chrono::milliseconds step{0};
        core::Clock::Tick next_due{};
    };

    int ActiveControl() const;
    void Show(VolumeDisplay display, int level) const;
    void ShowSlider(int level);
    void ApplyRampStep();

    VolumeLines& lines_;
    core::Settings& settings_;
    const core::Clock& clock_;
    DisplayCallback display_;
    PlayerHooks player_;

    int player_control_ = 2;
    bool right_drag_ = false; // the opposite control is operated
    bool pressed_ = false;
    int slider_ = 0;
    int fade_level_ = kInitialFadeLevel;
    double shadow_ = 0;
    bool muted_ = false;
    int mute_level_ = 0;
    VolumeSource source_ = VolumeSource::None;
    // One-second ticks left during which line reports are echoes of the program's own moves
    // that have no source (fade steps, the start levels): two, so that an echo arriving just
    // after a tick is still recognised.
    int own_change_ticks_ = 0;
    Ramp ramp_;

    bool remembered_ = false;
    bool has_wave_levels_ = false;
    bool has_master_levels_ = false;
    VolumeLines::Levels wave_levels_;
    VolumeLines::Levels master_levels_;
};

} // namespace jk::playback
