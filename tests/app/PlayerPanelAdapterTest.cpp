// The player panel of the real main window over the real Jukebox (null output): its controls
// reach the player, the switches, the equaliser and the pitch, and what they change is drawn.
#include "TLamp.h"
#include "TMainForm.h"
#include "TPlayerButton.h"
#include "TPlayerPanel.h"
#include "TSpectrum.h"

#include "jukebox/PlayerPart.h"
#include "playback/EqualiserBands.h"
#include "playback/MasterPitch.h"

#include "MainFormFixture.h"

#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace jk::app {
namespace {

class PlayerPanelAdapterTest : public test::MainFormFixture {};

TEST_F(PlayerPanelAdapterTest, PanelControlsReachThePlayerAndTheirResultsAreDrawn) {
    TMainForm form(info_, nullptr);
    ASSERT_TRUE(form.ProgramInit());
    TPlayerPanel& panel = *form.PlayerPnl;
    jukebox::PlayerPart& player = form.Box().Player();
    ASSERT_TRUE(player.Ready());

    // The end-action button: play on -> inter-track delay, with its lamp.
    QTest::mouseClick(panel.XFadeBtn, Qt::LeftButton);
    EXPECT_EQ(player.GetPlayer()->Settings().track_end_action, playback::TrackEndAction::Delay);
    EXPECT_EQ(panel.XFadeLook(), 4);

    // Shuffle and Repeat switch the next-track choice and light their lamps.
    QTest::mouseClick(panel.ShuffleBtn, Qt::LeftButton);
    EXPECT_TRUE(form.Box().Playlists().Next().Shuffle());
    EXPECT_EQ(panel.Shuffle_LED->CurrentLook(), TLamp::Look::Lit);
    QTest::mouseClick(panel.RepeatBtn, Qt::LeftButton);
    EXPECT_TRUE(form.Box().Playlists().Next().Repeat());
    EXPECT_EQ(panel.Repeat_LED->CurrentLook(), TLamp::Look::Lit);

    // A band and the pitch, moved as the user moves them.
    panel.MasterEqSldrs[5]->setValue(3);
    EXPECT_EQ(player.Bands()->Position(5), 3);
    panel.MasterPitchSldr->setValue(-12);
    EXPECT_EQ(player.Pitch()->Position(), -12);
    // The equaliser's reset brings every band back to 0, and the panel shows it.
    QTest::mouseClick(panel.ResetMasterEqBtn, Qt::LeftButton);
    EXPECT_EQ(player.Bands()->Position(5), 0);
    EXPECT_EQ(panel.MasterEqSldrs[5]->value(), 0);

    // A right click on the spectrum switches lines and bars, kept in the settings.
    const int kind = form.Box().Settings().display.spectrum_kind;
    QTest::mouseClick(panel.Spectrum, Qt::RightButton);
    EXPECT_NE(form.Box().Settings().display.spectrum_kind, kind);
    EXPECT_EQ(static_cast<int>(panel.Spectrum->CurrentKind()),
              form.Box().Settings().display.spectrum_kind);

    // Stop, left button: the player's stopped state.
    QTest::mouseClick(panel.StopBtn, Qt::LeftButton);
    EXPECT_EQ(player.GetPlayer()->GetStopRequest(), playback::StopRequest::AtTrackEnd);
    form.Box().ShutDownProgram();
}

} // namespace
} // namespace jk::app
