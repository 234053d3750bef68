/*
 * Keeps the player's volume slider and the mixer's wave and master lines in step. Control 0 drives
 * the wave line, control 1 the master line and control 2 both; with 0 or 1 the other line is the
 * opposite control, held at a fixed level. Slider, remote and scaled changes all go through
 * DoVolumeChange, which writes the active line, updates the slider and shows the level on the
 * other displays. Mixer callbacks return as Outside changes unless a recent own change or a ramp
 * is pending; OneSecondTick counts that down. Fades are Ramp steps applied by Tick against the
 * clock, and mute remembers the level to return to.
 */
#include "playback/VolumeControl.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace jk::playback {

namespace {

using Line = VolumeLines::Line;
using Levels = VolumeLines::Levels;

// Negative levels become 0; anything above kMaxLevel becomes kMaxLevel.
int ClampLevel(int level) {
    return std::clamp(level, 0, VolumeControl::kMaxLevel);
}

// Rounds halves away from zero, as the slider positions always were.
int RoundLevel(double level) {
    return static_cast<int>(std::lround(level));
}

bool ValidControl(int control) {
    return control >= 0 && control <= 2;
}

} // namespace

VolumeControl::VolumeControl(VolumeLines& lines, core::Settings& settings, const core::Clock& clock)
    : lines_(lines), settings_(settings), clock_(clock) {
    // A stored control outside 0..2 falls back to 2, both lines.
    player_control_ = ValidControl(settings_.volume.vol_control) ? settings_.volume.vol_control : 2;
    // The callback captures this; the destructor clears it so the lines never call into a
    // destroyed control.
    lines_.SetChangeCallback([this](Line) { MixerControlChange(); });
}

VolumeControl::~VolumeControl() {
    lines_.SetChangeCallback({});
}

int VolumeControl::MyGetVolume(int control) const {
    if (control == 0 || control == 1) {
        Levels levels;
        if (!lines_.Get(control == 0 ? Line::Wave : Line::Master, levels)) {
            return kMissingLineLevel;
        }
        // The louder side stands for the line: left 300 and right 200 read as 300.
        return std::max(levels.left, levels.right);
    }
    if (control == 2) {
        // Integer average of both lines: 300 and 201 give 250. A missing line enters the average
        // as kMissingLineLevel.
        return (MyGetVolume(0) + MyGetVolume(1)) / 2;
    }
    return 0;
}

void VolumeControl::MySetVolume(int control, int level) {
    if (control == 2) {
        MySetVolume(0, level);
        MySetVolume(1, level);
        return;
    }
    if (control != 0 && control != 1) {
        return;
    }
    const Line line = control == 0 ? Line::Wave : Line::Master;
    Levels old;
    if (!lines_.Get(line, old)) {
        return;
    }
    // The balance is kept: old left 400 and right 200 set to 300 become left 300 and right 300 ×
    // 200 / 400 = 150.
    level = ClampLevel(level);
    const int louder = std::max(old.left, old.right);
    Levels levels{level, level};
    // With both sides at 0 there is no ratio to keep, so both get the new level.
    if (louder > 0) {
        // 64 bits: level × quieter can exceed an int.
        const auto share = [&](int side) {
            return static_cast<int>(static_cast<long long>(level) * side / louder);
        };
        if (old.left >= old.right) {
            levels.right = share(old.right);
        } else {
            levels.left = share(old.left);
        }
    }
    lines_.Set(line, levels);
}

void VolumeControl::SelectVolumeControl(int choice, bool show_level) {
    // Clearing right_drag_ stops a drag that is in progress from steering the other line after the
    // choice changes.
    player_control_ = ValidControl(choice) ? choice : 2;
    right_drag_ = false;
    if (show_level) {
        ShowSlider(MyGetVolume(player_control_));
    }
}

// Control 2 drives both lines, so it has no opposite.
int VolumeControl::OppositeControl() const {
    switch (player_control_) {
    case 0:
        return 1;
    case 1:
        return 0;
    default:
        return kNoControl;
    }
}

int VolumeControl::ActiveControl() const {
    const int opposite = OppositeControl();
    return right_drag_ && opposite != kNoControl ? opposite : player_control_;
}

void VolumeControl::RememberLevels() {
    // The flags record which lines could be read, so RestoreLevels writes back only those.
    has_wave_levels_ = lines_.Get(Line::Wave, wave_levels_);
    has_master_levels_ = lines_.Get(Line::Master, master_levels_);
    remembered_ = true;
}

void VolumeControl::ApplyStartLevels() {
    // Mixer callbacks caused by the writes below are ignored until the second OneSecondTick.
    own_change_ticks_ = 2;
    const int opposite = OppositeControl();
    if (opposite != kNoControl) {
        MySetVolume(opposite, settings_.volume.jk_fixed_vol);
    }
    MySetVolume(player_control_, settings_.volume.jk_vari_vol);
    ShowSlider(MyGetVolume(player_control_));
    // The start level becomes the target for a later FadeIn.
    fade_level_ = slider_;
}

void VolumeControl::RestoreLevels() {
    if (!settings_.volume.volume_restore || !remembered_) {
        return;
    }
    if (has_master_levels_) {
        lines_.Set(Line::Master, master_levels_);
    }
    if (has_wave_levels_) {
        lines_.Set(Line::Wave, wave_levels_);
    }
}

void VolumeControl::StoreSettings(core::Settings& settings) const {
    // The stored level is the one the user chose: the pre-mute level while muted, the fade target
    // while a ramp runs, not the slider's passing position.
    int level = slider_;
    if (muted_) {
        level = mute_level_;
    } else if (ramp_.active) {
        level = fade_level_;
    }
    settings.volume.jk_vari_vol = ClampLevel(level);
    const int opposite = OppositeControl();
    if (opposite != kNoControl) {
        settings.volume.jk_fixed_vol = ClampLevel(MyGetVolume(opposite));
    }
}

void VolumeControl::DoVolumeChange(VolumeSource source, int level) {
    source_ = source;
    // An Outside change only reads the mixer. Any other source clamps the level, cancels a running
    // ramp so its next step cannot overwrite the level, and writes the active control, which is
    // the opposite line during a right drag.
    if (source == VolumeSource::Outside) {
        level = MyGetVolume(player_control_);
    } else {
        level = ClampLevel(level);
        ramp_.active = false;
        MySetVolume(ActiveControl(), level);
    }
    // Every change ends mute, which is why MutePlayer sets muted_ only after its own change.
    muted_ = false;
    if (source == VolumeSource::PlayerSlider) {
        // The player slider already shows this position, so only the stored value follows it.
        slider_ = level;
    } else {
        ShowSlider(level);
    }
    // Every display but the source's own shows the level.
    const std::pair<VolumeDisplay, VolumeSource> others[] = {
        {VolumeDisplay::ScreenSaver, VolumeSource::ScreenSaver},
        {VolumeDisplay::LibEdit, VolumeSource::LibEdit},
        {VolumeDisplay::Remote, VolumeSource::Remote},
    };
    for (const auto& [display, own_source] : others) {
        if (own_source != source) {
            Show(display, level);
        }
    }
}

void VolumeControl::MasterVolumeSldrChange(int position) {
    DoVolumeChange(VolumeSource::PlayerSlider, position);
}

void VolumeControl::ScaledSliderChange(VolumeSource source, int position, int maximum) {
    // A maximum of zero or below would divide by zero or invert the scale.
    if (maximum <= 0) {
        return;
    }
    // Position 50 of maximum 100 gives kMaxLevel / 2, rounded.
    DoVolumeChange(source, RoundLevel(static_cast<double>(position) * kMaxLevel / maximum));
}

void VolumeControl::RemoteVolume(int percent) {
    DoVolumeChange(VolumeSource::Remote,
                   RoundLevel(static_cast<double>(percent) * kMaxLevel / 100));
}

void VolumeControl::MixerControlChange() {
    // Skipped while a player-side change is still marked for this second, while own writes are
    // settling, or while a ramp runs; otherwise the control's own writes would be read back as
    // outside changes.
    if (source_ != VolumeSource::None || own_change_ticks_ > 0 || ramp_.active) {
        return;
    }
    DoVolumeChange(VolumeSource::Outside, 0);
}

void VolumeControl::OneSecondTick() {
    source_ = VolumeSource::None;
    if (own_change_ticks_ > 0) {
        --own_change_ticks_;
    }
}

void VolumeControl::SyncVolControl(VolumeDisplay target) {
    Show(target, slider_);
}

void VolumeControl::MasterVolumeSldrMouseDown(MouseButton button, bool ctrl_shift) {
    if (ctrl_shift) {
        return;
    }
    pressed_ = true;
    // A right drag counts only when an opposite line exists to steer.
    right_drag_ = button == MouseButton::Right && OppositeControl() != kNoControl;
    ShowSlider(MyGetVolume(ActiveControl()));
}

void VolumeControl::MasterVolumeSldrMouseMove(int position) {
    if (!pressed_) {
        return;
    }
    MasterVolumeSldrChange(position);
}

void VolumeControl::MasterVolumeSldrMouseUp() {
    if (right_drag_) {
        right_drag_ = false;
        // After a right drag the slider shows the player control's own line again.
        ShowSlider(MyGetVolume(player_control_));
    }
    pressed_ = false;
    // The released position becomes the level a later FadeIn returns to.
    fade_level_ = slider_;
}

void VolumeControl::AdjustVolume(int direction) {
    if (direction == 0) {
        return;
    }
    direction = direction > 0 ? 1 : -1;
    // Changing the volume while paused first mutes (when not already muted), then resumes
    // playback.
    if (player_.paused && player_.paused()) {
        if (!muted_) {
            MutePlayer();
        }
        if (player_.resume) {
            player_.resume();
        }
    }
    if (player_control_ == 2) {
        ShowSlider(ClampLevel(slider_ + direction * kBothStep));
        MasterVolumeSldrChange(slider_);
        return;
    }
    // shadow_ keeps the fractional level between presses; it restarts from the slider when the
    // slider was moved some other way.
    if (RoundLevel(shadow_) != slider_) {
        shadow_ = slider_;
    }
    // The step is 4% of kMaxLevel with logarithmic controls, otherwise 15% of the present level
    // but at least 3%; below 10% it is 1024. Each press moves twice the step, so from half of
    // kMaxLevel the linear case moves 15% of kMaxLevel.
    double step = settings_.sound_cards.log_controls ? 0.04 * kMaxLevel
                                                     : std::max(0.15 * shadow_, 0.03 * kMaxLevel);
    if (shadow_ < 0.1 * kMaxLevel) {
        step = 1024;
    }
    // At either end a press changes nothing and raises no change.
    if ((direction > 0 && shadow_ >= kMaxLevel) || (direction < 0 && shadow_ <= 0)) {
        return;
    }
    shadow_ = std::clamp(shadow_ + direction * 2 * step, 0.0, double{kMaxLevel});
    ShowSlider(RoundLevel(shadow_));
    MasterVolumeSldrChange(slider_);
}

void VolumeControl::MutePlayer() {
    if (!muted_) {
        // The level to return to when mute ends.
        mute_level_ = slider_;
        if (SmoothFading()) {
            FadeOut(5, true);
        } else {
            ShowSlider(kMutedLevel);
            MasterVolumeSldrChange(kMutedLevel);
        }
        // After the change above, which cancels mute.
        muted_ = true;
        return;
    }
    if (SmoothFading()) {
        // Cleared before FadeIn, which does nothing while muted.
        muted_ = false;
        FadeIn(2, true);
    } else {
        ShowSlider(mute_level_);
        MasterVolumeSldrChange(mute_level_);
    }
    muted_ = false;
}

bool VolumeControl::SmoothFading() const {
    return settings_.volume.smooth_fade;
}

void VolumeControl::FadeOut(int step_ms, bool move_slider) {
    // Mute holds the volume down already, and the slider's muted position must not become the
    // level to return to.
    if (!SmoothFading() || muted_) {
        return;
    }
    fade_level_ = slider_;
    ramp_ = Ramp{};
    // At or below the floor there is nothing to fade; the reset above has already cancelled any
    // earlier ramp.
    if (fade_level_ <= kFadeFloor) {
        return;
    }
    ramp_.active = true;
    ramp_.out = true;
    ramp_.move_slider = move_slider;
    ramp_.level = fade_level_;
    ramp_.value = fade_level_;
    // A negative step becomes 0, so every step is due at once and the Tick below runs the whole
    // fade in one call.
    ramp_.step = std::chrono::milliseconds(std::max(step_ms, 0));
    ramp_.next_due = clock_.TickNow();
    Tick(ramp_.next_due);
}

void VolumeControl::FadeIn(int step_ms, bool move_slider) {
    if (muted_) {
        return; // the volume stays down until mute ends
    }
    ramp_ = Ramp{};
    // A step of 0 or below jumps straight to the target, even without smooth fading.
    if (step_ms <= 0) {
        MySetVolume(player_control_, fade_level_);
        if (move_slider) {
            ShowSlider(fade_level_);
        }
        return;
    }
    if (!SmoothFading()) {
        return;
    }
    const int present = MyGetVolume(player_control_);
    // Already at or above the target: no fade is needed.
    if (fade_level_ <= present) {
        return;
    }
    ramp_.active = true;
    ramp_.out = false;
    ramp_.move_slider = move_slider;
    ramp_.level = fade_level_;
    ramp_.value = present;
    ramp_.step = std::chrono::milliseconds(step_ms);
    ramp_.next_due = clock_.TickNow();
    Tick(ramp_.next_due);
}

void VolumeControl::Tick(core::Clock::Tick now) {
    // Applies every step that is due by now, so a late Tick catches up. The ramp ends on the due
    // time after the step that reached its limit.
    while (ramp_.active && now >= ramp_.next_due) {
        if (ramp_.last_step_done) {
            ramp_.active = false;
            break;
        }
        ApplyRampStep();
        ramp_.next_due += ramp_.step;
    }
}

void VolumeControl::ApplyRampStep() {
    // Each step is 10% of the ramp's level: a fade out from 2000 goes 1800, 1600 and so on, down
    // to kFadeFloor.
    const double step = ramp_.level * 0.1;
    if (ramp_.out) {
        ramp_.value = std::max(ramp_.value - step, double{kFadeFloor});
        ramp_.last_step_done = ramp_.value <= kFadeFloor;
    } else {
        ramp_.value = std::min(ramp_.value + step, ramp_.level);
        ramp_.last_step_done = ramp_.value >= ramp_.level;
    }
    // The mixer gets the value truncated, while the slider below gets it rounded.
    MySetVolume(player_control_, static_cast<int>(ramp_.value));
    own_change_ticks_ = 2;
    if (ramp_.move_slider) {
        ShowSlider(RoundLevel(ramp_.value));
    }
}

// Half of kMaxLevel gives 50.
int VolumeControl::PercentOf(int level) {
    return RoundLevel(static_cast<double>(level) * 100 / kMaxLevel);
}

void VolumeControl::Show(VolumeDisplay display, int level) const {
    if (display_) {
        display_(display, level);
    }
}

void VolumeControl::ShowSlider(int level) {
    // Clamped so that no display is ever given a level outside 0..kMaxLevel.
    slider_ = ClampLevel(level);
    Show(VolumeDisplay::PlayerSlider, slider_);
}

} // namespace jk::playback
