/*
 * Tests VolumeControl against fake volume lines and a fake clock; each line (wave and master) has
 * a left and a right level in 0..65535. The vol_control choice sets what the player's slider
 * drives: 0 the wave line, 1 the master line, 2 both; for 0 and 1 the other line is the opposite
 * control. Levels change through direct sets, the slider, remote and screen-saver inputs, steps,
 * fades advanced by Tick, and mute. Each change goes through the display callback to every display
 * except the one it came from, and the fixture records these per display. The control's own
 * changes make it ignore outside reports until a OneSecondTick has passed.
 */
#include "playback/VolumeControl.h"

#include "support/FakeClock.h"
#include "support/FakeVolumeLines.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace jk::playback {
namespace {

using namespace std::chrono_literals;
using Levels = VolumeLines::Levels;
using Line = VolumeLines::Line;

class VolumeControlTest : public ::testing::Test {
protected:
    // Choice "VolControl" and the lines' levels as the test needs them.
    void Make(int choice, Levels wave = {32767, 32767}, Levels master = {32767, 32767}) {
        settings.volume.vol_control = choice;
        control.reset(); // before the lines it uses
        lines = std::make_unique<test::FakeVolumeLines>(wave, master);
        control = std::make_unique<VolumeControl>(*lines, settings, clock);
        control->SetDisplayCallback(
            [this](VolumeDisplay display, int level) { shown[display].push_back(level); });
    }
    // The last level sent to a display, or -1 if none was sent.
    int Shown(VolumeDisplay display) const {
        const auto found = shown.find(display);
        return found == shown.end() || found->second.empty() ? -1 : found->second.back();
    }
    // Moves the fake clock, then lets the control act at the new time, so a fade takes every step
    // that is due.
    void Advance(std::chrono::milliseconds step) {
        clock.Advance(step);
        control->Tick(clock.TickNow());
    }

    core::Settings settings;
    test::FakeClock clock;
    std::unique_ptr<test::FakeVolumeLines> lines;
    std::unique_ptr<VolumeControl> control;
    std::map<VolumeDisplay, std::vector<int>> shown;
};

TEST_F(VolumeControlTest, SettingALevelKeepsTheLinesBalance) {
    struct Case {
        Levels before;
        int level;
        Levels after;
    };
    const Case cases[] = {
        {{30000, 15000}, 20000, {20000, 10000}}, // the louder side gets the level
        {{15000, 30000}, 20000, {10000, 20000}},
        {{30000, 30000}, 1000, {1000, 1000}},
        {{65535, 1}, 65535, {65535, 1}},
        {{40000, 39999}, 65535, {65535, 65533}}, // truncated: 65533.36
        {{0, 0}, 20000, {20000, 20000}},         // nothing left of a balance
        {{30000, 15000}, 70000, {65535, 32767}}, // clamped to the range first
        {{30000, 15000}, -5, {0, 0}},
    };
    // Choice 0 drives the wave line. The louder side takes the level and the other side keeps its
    // ratio: 15000 × 20000 / 30000 = 10000.
    for (const Case& c : cases) {
        Make(0, c.before);
        control->MySetVolume(0, c.level);
        EXPECT_EQ(lines->Wave(), c.after)
            << c.before.left << "/" << c.before.right << " <- " << c.level;
        EXPECT_EQ(lines->Master(), (Levels{32767, 32767})) << "only the wave line moves";
    }
}

TEST_F(VolumeControlTest, BothSetsBothLinesAndOtherControlsNothing) {
    Make(2, {30000, 15000}, {10000, 20000});
    control->MySetVolume(2, 20000);
    EXPECT_EQ(lines->Wave(), (Levels{20000, 10000}));
    EXPECT_EQ(lines->Master(), (Levels{10000, 20000}));
    lines->sets.clear();
    // 3 and -1 are not controls, so no line is set.
    control->MySetVolume(3, 5000);
    control->MySetVolume(-1, 5000);
    EXPECT_TRUE(lines->sets.empty());
}

TEST_F(VolumeControlTest, ReadingTakesTheLouderSideAndAMissingLineReads32000) {
    Make(0, {30000, 15000}, {1000, 9000});
    // Each line reads as its louder side. Choice 2 averages the two lines, (30000 + 9000) / 2 =
    // 19500, and 3 reads 0.
    EXPECT_EQ(control->MyGetVolume(0), 30000);
    EXPECT_EQ(control->MyGetVolume(1), 9000);
    EXPECT_EQ(control->MyGetVolume(2), 19500);
    EXPECT_EQ(control->MyGetVolume(3), 0);
    lines->RemoveLine(Line::Master);
    EXPECT_EQ(control->MyGetVolume(1), 32000);
    // With master missing it reads 32000, so the average becomes (30000 + 32000) / 2 = 31000.
    EXPECT_EQ(control->MyGetVolume(2), 31000);
    control->MySetVolume(1, 100);
    EXPECT_EQ(lines->sets.size(), 0u) << "a line not found is not set";
}

TEST_F(VolumeControlTest, StartLevelsGoToThePlayerAndTheOppositeControl) {
    // jk_vari_vol is applied to the player's control and jk_fixed_vol to the opposite one.
    settings.volume.jk_vari_vol = 40000;
    settings.volume.jk_fixed_vol = 50000;
    Make(0, {30000, 15000}, {1000, 1000});
    EXPECT_EQ(control->OppositeControl(), 1);
    control->ApplyStartLevels();
    // Wave keeps its 2:1 balance at the louder level 40000, while master gets 50000 on both sides.
    EXPECT_EQ(lines->Wave(), (Levels{40000, 20000}));
    EXPECT_EQ(lines->Master(), (Levels{50000, 50000}));
    EXPECT_EQ(Shown(VolumeDisplay::PlayerSlider), 40000);
    EXPECT_EQ(control->FadeLevel(), 40000);

    // "Both Simultaneously" has no opposite control: the fixed level is not used.
    Make(2, {1000, 1000}, {2000, 2000});
    EXPECT_EQ(control->OppositeControl(), VolumeControl::kNoControl);
    control->ApplyStartLevels();
    EXPECT_EQ(lines->Wave(), (Levels{40000, 40000}));
    EXPECT_EQ(lines->Master(), (Levels{40000, 40000}));
}

TEST_F(VolumeControlTest, EachSourceSetsTheLevelAndEveryOtherDisplayShowsIt) {
    Make(1);
    // 50 percent of 65535 is 32767.5, which rounds to 32768. PercentOf maps that back to 50.
    control->RemoteVolume(50);
    EXPECT_EQ(lines->Master(), (Levels{32768, 32768})); // Round(32767.5)
    EXPECT_EQ(Shown(VolumeDisplay::PlayerSlider), 32768);
    EXPECT_EQ(Shown(VolumeDisplay::ScreenSaver), 32768);
    EXPECT_EQ(Shown(VolumeDisplay::LibEdit), 32768);
    EXPECT_EQ(Shown(VolumeDisplay::Remote), -1) << "not sent back to the remote";
    EXPECT_EQ(VolumeControl::PercentOf(32768), 50);

    shown.clear();
    // One third of 65535 is 21845. The level is shown everywhere except on the screen saver it
    // came from.
    control->ScaledSliderChange(VolumeSource::ScreenSaver, 1, 3);
    EXPECT_EQ(lines->Master(), (Levels{21845, 21845}));
    EXPECT_EQ(Shown(VolumeDisplay::ScreenSaver), -1);
    EXPECT_EQ(Shown(VolumeDisplay::Remote), 21845);

    shown.clear();
    control->MasterVolumeSldrChange(1000);
    EXPECT_EQ(lines->Master(), (Levels{1000, 1000}));
    EXPECT_EQ(lines->Wave(), (Levels{32767, 32767}));
    EXPECT_EQ(Shown(VolumeDisplay::PlayerSlider), -1) << "the slider moved itself";
    EXPECT_EQ(control->SliderPosition(), 1000);
    EXPECT_EQ(Shown(VolumeDisplay::LibEdit), 1000);
}

TEST_F(VolumeControlTest, OwnChangesAreNotEchoedUntilTheNextSecond) {
    Make(0);
    // The control's own change: the source is remembered, and outside reports are ignored for the
    // rest of the second.
    control->MasterVolumeSldrChange(20000);
    EXPECT_EQ(control->RememberedSource(), VolumeSource::PlayerSlider);
    shown.clear();
    // The server's report of that change, or anything else, arriving within the second.
    lines->ChangeOutside(Line::Wave, {5000, 5000});
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(control->SliderPosition(), 20000);

    control->OneSecondTick();
    // After the tick an outside change is taken as real. The slider follows the louder side, 6000,
    // and the source becomes Outside.
    lines->ChangeOutside(Line::Wave, {6000, 3000});
    EXPECT_EQ(control->RememberedSource(), VolumeSource::Outside);
    EXPECT_EQ(Shown(VolumeDisplay::PlayerSlider), 6000);
    EXPECT_EQ(Shown(VolumeDisplay::Remote), 6000);
    EXPECT_EQ(lines->Wave(), (Levels{6000, 3000})) << "an outside change is only read";
    // And its own report is ignored until the next tick in turn.
    shown.clear();
    lines->ChangeOutside(Line::Wave, {7000, 7000});
    EXPECT_TRUE(shown.empty());
}

TEST_F(VolumeControlTest, TheServersReportsOfFadeStepsAreNotTakenForOutsideChanges) {
    Make(0, {40000, 40000});
    control->MasterVolumeSldrChange(40000);
    control->OneSecondTick();
    shown.clear();
    // A stop's fade: the slider stays, and each step's report comes back from the server.
    control->FadeOut(20, false);
    // Each fade step's level comes back as an outside report. None of these may move the slider.
    for (int step = 0; step < 12; ++step) {
        Advance(20ms);
        lines->ChangeOutside(Line::Wave, lines->Wave());
    }
    control->FadeIn(2, false);
    for (int step = 0; step < 12; ++step) {
        Advance(2ms);
        lines->ChangeOutside(Line::Wave, lines->Wave());
    }
    EXPECT_FALSE(control->Fading());
    // Reports arriving just after the next second are still echoes of the ramp.
    control->OneSecondTick();
    lines->ChangeOutside(Line::Wave, lines->Wave());
    EXPECT_TRUE(shown[VolumeDisplay::PlayerSlider].empty());
    EXPECT_EQ(control->SliderPosition(), 40000);
    EXPECT_EQ(lines->Wave(), (Levels{40000, 40000}));
    // Later ones are the user's own again.
    control->OneSecondTick();
    lines->ChangeOutside(Line::Wave, {9000, 9000});
    EXPECT_EQ(Shown(VolumeDisplay::PlayerSlider), 9000);
}

TEST_F(VolumeControlTest, AnyChangeCancelsMute) {
    settings.volume.smooth_fade = false;
    Make(0);
    control->MasterVolumeSldrChange(30000);
    control->MutePlayer();
    EXPECT_TRUE(control->Muted());
    control->OneSecondTick();
    // An outside change, accepted after the tick, ends the mute.
    lines->ChangeOutside(Line::Wave, {100, 100});
    EXPECT_FALSE(control->Muted());
}

TEST_F(VolumeControlTest, RightButtonDragsTheOppositeControlUntilReleased) {
    Make(0, {30000, 30000}, {10000, 10000});
    control->MasterVolumeSldrMouseDown(MouseButton::Right, false);
    // Pressing the right button shows the opposite (master) line's level on the slider while the
    // drag lasts.
    EXPECT_EQ(Shown(VolumeDisplay::PlayerSlider), 10000) << "the master line's level";
    control->MasterVolumeSldrMouseMove(12000);
    EXPECT_EQ(lines->Master(), (Levels{12000, 12000}));
    EXPECT_EQ(lines->Wave(), (Levels{30000, 30000}));
    // Releasing brings the slider back to the player's wave level and keeps the fade level there.
    control->MasterVolumeSldrMouseUp();
    EXPECT_EQ(Shown(VolumeDisplay::PlayerSlider), 30000) << "back to the player control";
    EXPECT_EQ(control->FadeLevel(), 30000);

    control->MasterVolumeSldrMouseDown(MouseButton::Left, false);
    control->MasterVolumeSldrMouseMove(25000);
    control->MasterVolumeSldrMouseUp();
    EXPECT_EQ(lines->Wave(), (Levels{25000, 25000}));
    EXPECT_EQ(control->FadeLevel(), 25000);

    // Moves without a press are not drags; Ctrl+Shift presses are not presses.
    control->MasterVolumeSldrMouseDown(MouseButton::Left, true);
    control->MasterVolumeSldrMouseMove(1);
    EXPECT_EQ(lines->Wave(), (Levels{25000, 25000}));
}

TEST_F(VolumeControlTest, RightButtonWithBothSimultaneouslyOperatesBoth) {
    Make(2, {30000, 30000}, {10000, 10000});
    control->MasterVolumeSldrMouseDown(MouseButton::Right, false);
    // With both lines driven, the slider shows their average: (30000 + 10000) / 2 = 20000.
    EXPECT_EQ(Shown(VolumeDisplay::PlayerSlider), 20000);
    control->MasterVolumeSldrMouseMove(5000);
    EXPECT_EQ(lines->Wave(), (Levels{5000, 5000}));
    EXPECT_EQ(lines->Master(), (Levels{5000, 5000}));
}

TEST_F(VolumeControlTest, FiveF11PressesFromSilenceWithBothRaiseBy5Times4095) {
    Make(2, {0, 0}, {0, 0});
    control->SelectVolumeControl(2, true);
    ASSERT_EQ(control->SliderPosition(), 0);
    // Here each press adds 4095, so five presses give 20475. Twenty more are clamped at 65535.
    for (int i = 0; i < 5; ++i) {
        control->AdjustVolume(+1);
    }
    EXPECT_EQ(control->SliderPosition(), 5 * 4095);
    EXPECT_EQ(lines->Wave(), (Levels{20475, 20475}));
    for (int i = 0; i < 20; ++i) {
        control->AdjustVolume(+1);
    }
    EXPECT_EQ(control->SliderPosition(), 65535);
}

TEST_F(VolumeControlTest, StepsFollowTheShadowLevelRule) {
    struct Case {
        int start;
        bool log;
        int direction;
        int after;
    };
    const Case cases[] = {
        {0, false, +1, 2048}, // below 10 % of the range the step is 1024
        {6000, false, -1, 3952},   {32768, false, +1, 42598}, // 15 % of the shadow: 4915.2, twice
        {32768, true, +1, 38011},                             // 4 % of the range: 2621.4, twice
        {8000, false, +1, 11932},  // at least 3 % of the range: 1966.05, twice
        {60000, false, +1, 65535}, // clamped
        {65535, false, +1, 65535}, // nothing at the end of the range
        {0, false, -1, 0},
    };
    // The result is rounded to the nearest level: 32768 + 2 × 4915.2 = 42598.4 gives 42598, and
    // 32768 + 2 × 2621.4 = 38010.8 gives 38011.
    for (const Case& c : cases) {
        settings.sound_cards.log_controls = c.log;
        Make(0);
        control->MasterVolumeSldrChange(c.start);
        control->AdjustVolume(c.direction);
        EXPECT_EQ(control->SliderPosition(), c.after) << c.start << (c.log ? " log" : "");
        EXPECT_EQ(lines->Wave().left, c.after);
    }
}

TEST_F(VolumeControlTest, TheShadowKeepsItsFractionBetweenSteps) {
    Make(0);
    control->MasterVolumeSldrChange(32768);
    control->AdjustVolume(+1); // 42598.4
    control->AdjustVolume(+1); // + 2 × 6389.76 = 55377.92
    EXPECT_EQ(control->SliderPosition(), 55378);
    // A slider moved meanwhile resets the shadow.
    control->MasterVolumeSldrChange(10000);
    control->AdjustVolume(-1); // 10000 - 2 × 1966.05
    EXPECT_EQ(control->SliderPosition(), 6068);
}

TEST_F(VolumeControlTest, AStepWhilePausedMutesAndResumes) {
    settings.volume.smooth_fade = false;
    Make(2);
    bool paused = true;
    int resumes = 0;
    // The first hook reports paused and the second resumes play. After one resume the player is no
    // longer paused, so the next step resumes nothing.
    control->SetPlayerHooks({[&] { return paused; },
                             [&] {
                                 paused = false;
                                 ++resumes;
                             }});
    control->MasterVolumeSldrChange(30000);
    control->AdjustVolume(+1);
    EXPECT_EQ(resumes, 1);
    control->AdjustVolume(+1);
    EXPECT_EQ(resumes, 1);
}

TEST_F(VolumeControlTest, FadeOutStepsDownToTheFloorAsTimePasses) {
    Make(0);
    control->MasterVolumeSldrChange(32767);
    control->FadeOut(30, true);
    EXPECT_TRUE(control->Fading());
    EXPECT_EQ(control->FadeLevel(), 32767);
    // Each step is a tenth of the start level, 3276.7. The second step after 30 ms gives
    // Trunc(32767 - 6553.4) = 26213.
    EXPECT_EQ(lines->Wave().left, 29490) << "the first step at once: Trunc(32767 - 3276.7)";
    EXPECT_EQ(Shown(VolumeDisplay::PlayerSlider), 29490);
    Advance(29ms);
    EXPECT_EQ(lines->Wave().left, 29490);
    Advance(1ms);
    EXPECT_EQ(lines->Wave().left, 26213);
    // Steps 3 to 10 are due by 270 ms; the ramp ends one step after its last one.
    Advance(240ms);
    // The tenth step would reach 0 and stops at the floor, 1024.
    EXPECT_EQ(lines->Wave().left, 1024);
    EXPECT_TRUE(control->Fading());
    Advance(30ms);
    EXPECT_FALSE(control->Fading());
    EXPECT_EQ(Shown(VolumeDisplay::PlayerSlider), 1024);
    int wave_sets = 0;
    for (const auto& set : lines->sets) {
        wave_sets += set.line == Line::Wave ? 1 : 0;
    }
    // Reaching the floor takes ten wave sets; the ramp's last tick sets nothing more.
    EXPECT_EQ(wave_sets, 1 + 10) << "the slider's own change and ten steps";
}

TEST_F(VolumeControlTest, ALateTickCatchesUpAndFadeInReturnsToTheFadeLevel) {
    Make(1);
    control->MasterVolumeSldrChange(40000);
    control->FadeOut(20, false);
    // A single late tick takes all the overdue steps, so the master line ends at the floor.
    Advance(5s);
    EXPECT_FALSE(control->Fading());
    EXPECT_EQ(lines->Master(), (Levels{1024, 1024}));
    EXPECT_EQ(control->SliderPosition(), 40000) << "the slider was left alone";

    control->FadeIn(10, true);
    // The fade-in step is a tenth of the fade level 40000, so 4000.
    EXPECT_EQ(lines->Master().left, 5024) << "1024 + 4000 at once";
    Advance(10ms);
    EXPECT_EQ(lines->Master().left, 9024);
    Advance(80ms); // 1024 + 9 × 4000 = 37024; then min(41024, 40000)
    EXPECT_EQ(lines->Master().left, 40000);
    EXPECT_TRUE(control->Fading());
    Advance(10ms);
    EXPECT_FALSE(control->Fading());
    EXPECT_EQ(Shown(VolumeDisplay::PlayerSlider), 40000);
}

TEST_F(VolumeControlTest, FadesWithoutSmoothFadingAndAtTheFloor) {
    settings.volume.smooth_fade = false;
    Make(0);
    control->MasterVolumeSldrChange(30000);
    lines->sets.clear();
    control->FadeOut(30, true);
    // Without smooth fading, FadeOut and FadeIn with a step set nothing.
    EXPECT_FALSE(control->Fading());
    EXPECT_TRUE(lines->sets.empty());
    control->FadeIn(10, true);
    EXPECT_TRUE(lines->sets.empty());
    // A step of 0 restores at once all the same.
    lines->ChangeOutside(Line::Wave, {0, 0});
    control->FadeIn(0, true);
    // FadeIn(0) puts the fade level back even after an outside change to silence.
    EXPECT_EQ(lines->Wave(), (Levels{32767, 32767}));

    settings.volume.smooth_fade = true;
    control->OneSecondTick();
    control->MasterVolumeSldrChange(1024);
    control->FadeOut(30, true);
    EXPECT_FALSE(control->Fading()) << "nothing to fade at the floor";
    EXPECT_EQ(control->FadeLevel(), 1024);
}

TEST_F(VolumeControlTest, TheUserMovingTheSliderEndsARamp) {
    Make(0);
    control->MasterVolumeSldrChange(30000);
    control->FadeOut(30, true);
    // The user's level replaces the ramp, and later ticks leave it alone.
    control->MasterVolumeSldrChange(20000);
    EXPECT_FALSE(control->Fading());
    Advance(1s);
    EXPECT_EQ(lines->Wave().left, 20000);
}

TEST_F(VolumeControlTest, MuteFadesOutAndBackWithTheSlider) {
    Make(0);
    control->MasterVolumeSldrChange(30000);
    control->MutePlayer();
    EXPECT_TRUE(control->Muted());
    Advance(100ms);
    // Muting fades the wave line, and the slider with it, to the floor.
    EXPECT_EQ(lines->Wave().left, 1024);
    EXPECT_EQ(control->SliderPosition(), 1024);
    control->MutePlayer();
    EXPECT_FALSE(control->Muted());
    Advance(18ms);
    // Unmuting fades back to the level held before the mute.
    EXPECT_EQ(lines->Wave().left, 30000);
    EXPECT_EQ(control->SliderPosition(), 30000);
}

TEST_F(VolumeControlTest, PauseAndStopWhileMutedKeepTheLevelMuteReturnsTo) {
    Make(0);
    control->MasterVolumeSldrChange(30000);
    control->MutePlayer();
    Advance(100ms);
    // Pause (30 ms out, 10 ms in) and stop (20 ms out, 2 ms in) while muted.
    control->FadeOut(30, true);
    Advance(1s);
    control->FadeIn(10, true);
    Advance(1s);
    // Pause and stop fades while muted do not lift the mute; they keep the level that unmuting
    // returns to.
    EXPECT_EQ(lines->Wave().left, 1024) << "still muted";
    control->FadeOut(20, true);
    control->FadeIn(0, false);
    EXPECT_EQ(lines->Wave().left, 1024);
    control->MutePlayer();
    Advance(1s);
    EXPECT_EQ(lines->Wave().left, 30000);
    EXPECT_EQ(control->SliderPosition(), 30000);
}

TEST_F(VolumeControlTest, MuteWithoutSmoothFadingUsesTheSlider) {
    settings.volume.smooth_fade = false;
    Make(0);
    control->MasterVolumeSldrChange(30000);
    control->MutePlayer();
    // Without smooth fading, mute jumps straight to 500.
    EXPECT_EQ(lines->Wave().left, 500);
    EXPECT_EQ(Shown(VolumeDisplay::PlayerSlider), 500);
    core::Settings stored;
    control->StoreSettings(stored);
    EXPECT_EQ(stored.volume.jk_vari_vol, 30000) << "a muted run starts again at its level";
    control->MutePlayer();
    EXPECT_EQ(lines->Wave().left, 30000);
    EXPECT_EQ(Shown(VolumeDisplay::PlayerSlider), 30000);
}

TEST_F(VolumeControlTest, StoredLevelsAndTheRestoreAtExit) {
    Make(0, {30000, 15000}, {20000, 20000});
    // Remembers the current line levels, which RestoreLevels brings back when volume_restore is
    // set.
    control->RememberLevels();
    control->MasterVolumeSldrChange(10000);
    control->MySetVolume(1, 5000);
    core::Settings stored;
    control->StoreSettings(stored);
    EXPECT_EQ(stored.volume.jk_vari_vol, 10000);
    EXPECT_EQ(stored.volume.jk_fixed_vol, 5000);

    control->RestoreLevels();
    // With volume_restore off, RestoreLevels keeps the current levels.
    EXPECT_EQ(lines->Wave(), (Levels{10000, 5000})) << "\"VolumeRestore\" is off";
    settings.volume.volume_restore = true;
    control->RestoreLevels();
    EXPECT_EQ(lines->Wave(), (Levels{30000, 15000}));
    EXPECT_EQ(lines->Master(), (Levels{20000, 20000}));
}

TEST_F(VolumeControlTest, SelectingAControlShowsItsLevel) {
    Make(0, {30000, 30000}, {10000, 10000});
    control->SelectVolumeControl(1, true);
    EXPECT_EQ(control->PlayerControl(), 1);
    EXPECT_EQ(Shown(VolumeDisplay::PlayerSlider), 10000);
    // Choice 7 leaves control 2 selected, and the slider's last shown level stays 10000.
    control->SelectVolumeControl(7, false);
    EXPECT_EQ(control->PlayerControl(), 2);
    EXPECT_EQ(Shown(VolumeDisplay::PlayerSlider), 10000);
    // Sends LibEdit the 10000 the slider shows.
    control->SyncVolControl(VolumeDisplay::LibEdit);
    EXPECT_EQ(Shown(VolumeDisplay::LibEdit), 10000);
}

} // namespace
} // namespace jk::playback
