// The player panel's widgets: its user events going to a fake that writes down what reached it,
// and the display adapter driving the widgets (marquees through the scroller, levels and
// spectrum from a real connector).
#include "PlayerDisplayAdapter.h"
#include "PlayerPanelActions.h"
#include "TLamp.h"
#include "TLedTime.h"
#include "TLevelBar.h"
#include "TMaintPanel.h"
#include "TMarquee.h"
#include "TPlayerButton.h"
#include "TPlayerPanel.h"
#include "TSpectrum.h"
#include "TVolumeSlider.h"

#include "playback/Connector.h"

#include "TestApp.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace jk::app {
namespace {

using playback::IndicatorLook;
using playback::Marquee;
using playback::PlayerIndicator;

// Gives the word the fake writes for the right-button flag, so expected lines read like "Play
// right" or "Stop left".
std::string Side(bool right) {
    return right ? "right" : "left";
}

// Names a panel button for the volume lines. Middle breaks out of the switch and falls to the
// final return, so every enumerator is covered without a default.
std::string Name(PanelButton button) {
    switch (button) {
    case PanelButton::Left:
        return "left";
    case PanelButton::Right:
        return "right";
    case PanelButton::Middle:
        break;
    }
    return "middle";
}

// Writes down each action as a short line.
class FakeActions : public PlayerPanelActions {
public:
    // Lines in call order. The fixture's Taken() empties it, so each check sees only what its own
    // gesture produced.
    std::vector<std::string> log;

    void PlayBtnClick(bool right) override { Add("Play " + Side(right)); }
    void PauseBtnClick() override { Add("Pause"); }
    void StopBtnClick(bool right) override { Add("Stop " + Side(right)); }
    void NextBtnMouseUp(bool right) override { Add("Next " + Side(right)); }
    void PrevBtnMouseUp(bool right) override { Add("Prev " + Side(right)); }
    void ShuffleBtnClick() override { Add("Shuffle"); }
    void RepeatBtnClick() override { Add("Repeat"); }
    void XFadeBtnClick() override { Add("XFade"); }
    void TrackPosSldrTrack() override { Add("PosTrack"); }
    void TrackPosSldrTrackEnd() override { Add("PosTrackEnd"); }
    void TrackPosSldrChange(int position_ms) override {
        Add("PosChange " + std::to_string(position_ms));
    }
    void TimePanelClick() override { Add("TimePanel"); }
    // The suffix is added only when the flag is set, so a plain left press logs just "VolDown
    // left".
    void MasterVolumeSldrMouseDown(PanelButton button, bool ctrl_shift) override {
        Add("VolDown " + Name(button) + (ctrl_shift ? " ctrl+shift" : ""));
    }
    void MasterVolumeSldrMouseMove(int position) override {
        Add("VolMove " + std::to_string(position));
    }
    void MasterVolumeSldrMouseUp(PanelButton button) override { Add("VolUp " + Name(button)); }
    // The last word is "all" or "one" by the every-band flag, giving lines like "Eq 3 -8 all".
    void MasterEqSldrChange(int tag, int position, bool all_bands) override {
        Add("Eq " + std::to_string(tag) + " " + std::to_string(position) +
            (all_bands ? " all" : " one"));
    }
    void ResetMasterEqBtnClick() override { Add("ResetEq"); }
    void MasterPitchSldrChange(int position) override { Add("Pitch " + std::to_string(position)); }
    void ResetPitchBtnClick() override { Add("ResetPitch"); }
    void PointABtnMouseDown() override { Add("ADown"); }
    void PointABtnMouseUp(bool right) override { Add("AUp " + Side(right)); }
    void PointBBtnMouseDown() override { Add("BDown"); }
    void PointBBtnMouseUp(bool right) override { Add("BUp " + Side(right)); }
    void ABLoopBtnClick() override { Add("Loop"); }
    void ABClearBtnClick() override { Add("Clear"); }
    void SpectrumRightClick() override { Add("SpectrumRight"); }

private:
    void Add(const std::string& line) { log.push_back(line); }
};

// Each test gets a fresh panel. The fake is attached only after the panel is laid out, shown and
// its pending events processed, so nothing raised while the widgets are first built is logged.
class PlayerPanelTest : public ::testing::Test {
protected:
    PlayerPanelTest() {
        test::TestApplication();
        panel_ = std::make_unique<TPlayerPanel>();
        panel_->resize(1280, 150);
        // Lays the visuals out for the same 1280-pixel width the panel was resized to. The
        // maintenance test later repeats this pair for narrower widths.
        panel_->ArrangeVisuals(1280);
        panel_->show();
        // Lets show and layout settle so the widgets have their sizes and are visible; the first
        // test asserts visibility before every click.
        QApplication::processEvents();
        panel_->SetActions(&actions_);
    }

    // Takes what reached the actions so far.
    std::vector<std::string> Taken() {
        // Swapping with an empty vector hands back the lines and leaves the fake's log empty in
        // one step.
        std::vector<std::string> log;
        log.swap(actions_.log);
        return log;
    }

    FakeActions actions_;
    // Declared after actions_, so the panel is destroyed first and never outlives the fake it
    // points at.
    std::unique_ptr<TPlayerPanel> panel_;
};

using Lines = std::vector<std::string>;

// Covers clicks on every button-like widget, a press released off the button, and clicks with no
// actions attached.
TEST_F(PlayerPanelTest, ClicksAndPressesReachTheActionsWithTheirButton) {
    struct Case {
        QWidget* widget;
        Qt::MouseButton button;
        Lines expected;
    };
    TPlayerPanel& p = *panel_;
    // Each entry is a widget, the mouse button clicked on it and the lines expected. An empty list
    // means that click must raise nothing, as with a right click on Pause, Repeat or the time
    // panel, or a left click on the spectrum. Point A logs a press and a release for the left
    // button but only the release for the right one.
    const Case cases[] = {
        {p.PlayBtn, Qt::LeftButton, {"Play left"}},
        {p.PlayBtn, Qt::RightButton, {"Play right"}},
        {p.PauseBtn, Qt::LeftButton, {"Pause"}},
        {p.PauseBtn, Qt::RightButton, {}},
        {p.StopBtn, Qt::LeftButton, {"Stop left"}},
        {p.StopBtn, Qt::RightButton, {"Stop right"}},
        {p.NextBtn, Qt::RightButton, {"Next right"}},
        {p.PrevBtn, Qt::LeftButton, {"Prev left"}},
        {p.ShuffleBtn, Qt::LeftButton, {"Shuffle"}},
        {p.RepeatBtn, Qt::LeftButton, {"Repeat"}},
        {p.RepeatBtn, Qt::RightButton, {}},
        {p.XFadeBtn, Qt::LeftButton, {"XFade"}},
        {p.PointABtn, Qt::LeftButton, {"ADown", "AUp left"}},
        {p.PointABtn, Qt::RightButton, {"AUp right"}},
        {p.PointBBtn, Qt::LeftButton, {"BDown", "BUp left"}},
        {p.ABLoopBtn, Qt::LeftButton, {"Loop"}},
        {p.ABClearBtn, Qt::LeftButton, {"Clear"}},
        {p.ResetMasterEqBtn, Qt::LeftButton, {"ResetEq"}},
        {p.ResetPitchBtn, Qt::LeftButton, {"ResetPitch"}},
        {p.TimePanel, Qt::LeftButton, {"TimePanel"}},
        {p.TimePanel, Qt::RightButton, {}},
        {p.Spectrum, Qt::RightButton, {"SpectrumRight"}},
        {p.Spectrum, Qt::LeftButton, {}},
    };
    for (const Case& c : cases) {
        // Stops at a widget that is not shown, naming it by its object name.
        ASSERT_TRUE(c.widget->isVisible()) << c.widget->objectName().toStdString();
        QTest::mouseClick(c.widget, c.button);
        // The message names the widget and the mouse button so a failing case can be found in the
        // table.
        EXPECT_EQ(Taken(), c.expected) << c.widget->objectName().toStdString() << " "
                                       << (c.button == Qt::LeftButton ? "left" : "right");
    }

    // Released off the button: no click, but the loop points still hear the release.
    for (TPlayerButton* button : {p.PlayBtn, p.PointABtn}) {
        // Press inside, move to a point outside the button and release there. Play then logs
        // nothing, while point A still logs its press and its release, giving the two lines
        // checked below.
        QTest::mousePress(button, Qt::LeftButton);
        QTest::mouseMove(button, QPoint(-20, -20));
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-20, -20));
    }
    EXPECT_EQ(Taken(), (Lines{"ADown", "AUp left"}));

    // Without actions the events go nowhere.
    panel_->SetActions(nullptr);
    // The same clicks that logged above now log nothing, since the panel holds no actions.
    QTest::mouseClick(p.PlayBtn, Qt::LeftButton);
    QTest::mouseClick(p.Spectrum, Qt::RightButton);
    EXPECT_TRUE(Taken().empty());
}

// Checks that program-side setters stay silent while user gestures on the sliders are reported.
TEST_F(PlayerPanelTest, SlidersReportTheUsersMovesButNeverTheProgramsOwn) {
    TPlayerPanel& p = *panel_;
    // These setters move the widgets without reaching the actions, as the empty log right after
    // shows.
    p.SetPositionRange(0, 100000);
    p.SetPosition(30000);
    p.SetVolume(20000);
    p.SetEqBand(3, 5);
    p.SetPitch(7);
    EXPECT_TRUE(Taken().empty());
    EXPECT_EQ(p.TrackPosSldr->value(), 30000);
    EXPECT_EQ(p.MasterVolumeSldr->value(), 20000);
    EXPECT_EQ(p.MasterEqSldrs[3]->value(), 5);
    EXPECT_EQ(p.MasterPitchSldr->value(), 7);
    // A positive pitch is shown with its sign: 7 reads "+7".
    EXPECT_EQ(p.PitchValueLbl->text(), "+7");

    // A click on the position slider's groove puts the thumb there and reports a drag.
    QSlider* position = p.TrackPosSldr;
    // Nine tenths along the groove of a 0..100000 range lands near 90000. The groove's margins
    // shift the exact value, so only a bound of more than 80000 is checked.
    const QPoint near_end(position->width() * 9 / 10, position->height() / 2);
    QTest::mouseClick(position, Qt::LeftButton, {}, near_end);
    const Lines seek = Taken();
    // A groove click gives three lines in this order: the change with the new position, then a
    // track start and a track end, so the receiver sees the seek as a short drag.
    ASSERT_EQ(seek.size(), 3u);
    // rfind from position 0 tests that the line starts with the prefix. substr(10) then skips the
    // ten characters of "PosChange " to reach the number.
    EXPECT_EQ(seek[0].rfind("PosChange ", 0), 0u);
    EXPECT_GT(std::stoi(seek[0].substr(10)), 80000);
    EXPECT_EQ(seek[1], "PosTrack");
    EXPECT_EQ(seek[2], "PosTrackEnd");

    // The volume slider reports the gesture and leaves its position to the program.
    TVolumeSlider* volume = p.MasterVolumeSldr;
    // Two pixels below the top of the volume slider, where the pointer reads as 65535, the maximum
    // checked in the naming test.
    const QPoint top(volume->width() / 2, 2);
    // Right button with Ctrl and Shift held. The press, the move to the same point and the release
    // give the three lines below, with the move reporting the position under the pointer.
    QTest::mousePress(volume, Qt::RightButton, Qt::ControlModifier | Qt::ShiftModifier, top);
    QTest::mouseMove(volume, top);
    QTest::mouseRelease(volume, Qt::RightButton, {}, top);
    EXPECT_EQ(Taken(), (Lines{"VolDown right ctrl+shift", "VolMove 65535", "VolUp right"}));
    // The thumb still sits at the 20000 from SetVolume: the gesture is reported but does not move
    // the slider.
    EXPECT_EQ(volume->value(), 20000);
    // Shift alone does not count as ctrl+shift. With no move between press and release, no VolMove
    // line appears.
    QTest::mousePress(volume, Qt::LeftButton, Qt::ShiftModifier, top);
    QTest::mouseRelease(volume, Qt::LeftButton, {}, top);
    EXPECT_EQ(Taken(), (Lines{"VolDown left", "VolUp left"}));

    // A band moved with Ctrl or the middle button carries the every-band flag.
    QSlider* band = p.MasterEqSldrs[3];
    // One pixel from the top and two from the bottom, the two ends of a band's -8..8 range.
    const QPoint band_top(band->width() / 2, 1);
    const QPoint band_bottom(band->width() / 2, band->height() - 2);
    QTest::mouseClick(band, Qt::LeftButton, {}, band_top);
    QTest::mouseClick(band, Qt::LeftButton, Qt::ControlModifier, band_bottom);
    QTest::mouseClick(band, Qt::MiddleButton, {}, band_top);
    // A plain click gives "one". Ctrl or the middle button give "all", whichever end is clicked.
    EXPECT_EQ(Taken(), (Lines{"Eq 3 8 one", "Eq 3 -8 all", "Eq 3 8 all"}));

    QSlider* pitch = p.MasterPitchSldr;
    // The bottom pixel of the pitch slider is its minimum, -30, which the label shows with its
    // minus sign.
    QTest::mouseClick(pitch, Qt::LeftButton, {}, QPoint(pitch->width() / 2, pitch->height() - 1));
    EXPECT_EQ(Taken(), (Lines{"Pitch -30"}));
    EXPECT_EQ(p.PitchValueLbl->text(), "-30");
}

// Drives the panel only through PlayerDisplayAdapter and checks each widget it reaches.
TEST_F(PlayerPanelTest, TheAdapterShowsWhatThePlayerTellsIt) {
    TPlayerPanel& p = *panel_;
    PlayerDisplayAdapter display(p);
    std::string title;
    // Captures what the adapter hands on as the window title, so SetWindowTitle can be checked at
    // the end.
    display.window_title_changed = [&title](const std::string& text) { title = text; };

    // Each player indicator paired with the lamp the adapter must drive. The inner loop takes each
    // one through Lit, Armed and Off, leaving every lamp off.
    const std::pair<PlayerIndicator, TLamp*> lamps[] = {
        {PlayerIndicator::Play, p.Play_LED},     {PlayerIndicator::Pause, p.Pause_LED},
        {PlayerIndicator::Stop, p.Stop_LED},     {PlayerIndicator::Next, p.Next_LED},
        {PlayerIndicator::Previous, p.Prev_LED}, {PlayerIndicator::Loop, p.Loop_LED},
        {PlayerIndicator::Timer, p.Timer_LED},   {PlayerIndicator::Shuffle, p.Shuffle_LED},
        {PlayerIndicator::Repeat, p.Repeat_LED},
    };
    for (const auto& [indicator, lamp] : lamps) {
        for (const auto& [look, shown] : {std::pair{IndicatorLook::Lit, TLamp::Look::Lit},
                                          std::pair{IndicatorLook::Armed, TLamp::Look::Armed},
                                          std::pair{IndicatorLook::Off, TLamp::Look::Off}}) {
            display.SetIndicator(indicator, look);
            EXPECT_EQ(lamp->CurrentLook(), shown) << lamp->objectName().toStdString();
        }
    }
    // With all lamps off after the loop, lighting Stop must leave Play off: the adapter touches
    // only the lamp it is told.
    display.SetIndicator(PlayerIndicator::Stop, IndicatorLook::Lit);
    EXPECT_EQ(p.Play_LED->CurrentLook(), TLamp::Look::Off); // only the lamp told

    // Looks 2 and 3 share the X-FADE caption, while 4 and 5 have their own. Only look 0 turns the
    // lamp off.
    struct XFadeCase {
        int look;
        const char* caption;
        TLamp::Look lamp;
    };
    for (const XFadeCase& c :
         {XFadeCase{2, "X-FADE", TLamp::Look::Lit}, XFadeCase{3, "X-FADE", TLamp::Look::Lit},
          XFadeCase{4, "DELAY", TLamp::Look::Lit}, XFadeCase{5, "AUTOSTOP", TLamp::Look::Lit},
          XFadeCase{0, "PLAY ON", TLamp::Look::Off}}) {
        display.SetXFadeLook(c.look);
        EXPECT_EQ(p.XFadeLook(), c.look);
        EXPECT_EQ(p.XFade_LED->Caption(), c.caption) << c.look;
        EXPECT_EQ(p.XFade_LED->CurrentLook(), c.lamp) << c.look;
    }

    // The range and value pass straight to the position slider.
    display.SetPositionRange(1500, 183000);
    display.SetPosition(42000);
    EXPECT_EQ(p.TrackPosSldr->minimum(), 1500);
    EXPECT_EQ(p.TrackPosSldr->maximum(), 183000);
    EXPECT_EQ(p.TrackPosSldr->value(), 42000);
    // A 0..0 range leaves the slider no other value than 0, so the 42000 set before is gone.
    display.SetPositionRange(0, 0); // idle
    EXPECT_EQ(p.TrackPosSldr->value(), 0);

    // Each time is in milliseconds, paired with whether it counts down. A countdown gets a leading
    // minus and otherwise there is a space, so the text keeps one width.
    const std::pair<int, bool> times[] = {
        {754000, true}, {0, false}, {3599999, false}, {6000000, false}, {-500, true}};
    // 754000 ms is 754 s, or 12:34. 3599999 ms drops its fraction to 59:59. 6000000 ms, which is
    // 100 minutes, reads 00:00. -500 ms reads -00:00.
    const char* shown[] = {"-12:34", " 00:00", " 59:59", " 00:00", "-00:00"};
    for (int i = 0; i < 5; ++i) {
        display.SetTime(times[i].first, times[i].second);
        EXPECT_EQ(p.TimePanel->Text().toStdString(), shown[i]) << times[i].first;
    }

    // The format texts are shown exactly as given, with nothing added.
    display.SetTrackFormat("Joint Stereo", "44", "320");
    EXPECT_EQ(p.ModeLbl->text(), "Joint Stereo");
    EXPECT_EQ(p.SampleRateLbl->text(), "44");
    EXPECT_EQ(p.BitRateLbl->text(), "320");
    // Each gauge takes the overload flag for its own side.
    display.SetOverload(false, true);
    EXPECT_FALSE(p.LAudioLevelGauge->Overload());
    EXPECT_TRUE(p.RAudioLevelGauge->Overload());
    display.SetWindowTitle("Track (Artist)");
    EXPECT_EQ(title, "Track (Artist)");
    // Nothing the program showed came back as a user event.
    EXPECT_TRUE(Taken().empty());
}

// Checks when marquees start scrolling, that only one scrolls at a time, and how texts and
// messages interrupt them.
TEST_F(PlayerPanelTest, MarqueesScrollWhenTheScrollerSaysAndOneAtATime) {
    TPlayerPanel& p = *panel_;
    PlayerDisplayAdapter display(p);
    // 200 wide letters, far wider than any marquee, so album and track need to scroll while
    // "Short" fits.
    const std::string long_title(200, 'W');
    display.SetMarqueeText(Marquee::Artist, "Short");
    display.SetMarqueeText(Marquee::Album, long_title);
    display.SetMarqueeText(Marquee::Track, long_title + " 2");
    // The long text is stored whole, not cut to the marquee's width.
    EXPECT_EQ(p.AlbumTitle->text().toStdString(), long_title);
    std::int64_t now = 0;
    // 18 ticks of 100 ms reach 1800 ms, not yet enough to start a pass. The single tick below, at
    // 1900 ms, starts one.
    for (int t = 0; t < 18; ++t) {
        display.Tick(now += 100);
    }
    EXPECT_FALSE(p.AlbumTitle->IsScrolling());
    display.Tick(now += 100);
    EXPECT_TRUE(p.AlbumTitle->IsScrolling());
    // The album started first, so the track marquee does not scroll even though its text is too
    // long too.
    EXPECT_FALSE(p.TrackTitle->IsScrolling()); // waits its turn
    EXPECT_FALSE(p.ArtistTitle->IsScrolling());

    // The album's pass runs to its end; then the track takes its turn.
    int steps = 0;
    // Steps the album by hand, capped at 100000 steps so a pass that never ends fails instead of
    // hanging. A full pass takes more steps than the text is pixels wide and ends at offset 0.
    while (p.AlbumTitle->IsScrolling() && steps < 100000) {
        p.AlbumTitle->Step();
        ++steps;
    }
    EXPECT_GT(steps, p.AlbumTitle->TextWidth(QString::fromStdString(long_title)));
    EXPECT_EQ(p.AlbumTitle->Offset(), 0);
    // The scroller has seen the pass end, so the next tick gives the turn to the track marquee.
    EXPECT_FALSE(display.Scroller().IsScrolling(Marquee::Album));
    display.Tick(now += 100);
    EXPECT_TRUE(p.TrackTitle->IsScrolling());
    EXPECT_FALSE(p.AlbumTitle->IsScrolling());

    // A new text stops the pass at once.
    p.TrackTitle->Step();
    // New text stops the pass at once and puts the offset back to 0, even one step in.
    display.SetMarqueeText(Marquee::Track, long_title + " 3");
    EXPECT_FALSE(p.TrackTitle->IsScrolling());
    EXPECT_EQ(p.TrackTitle->Offset(), 0);

    // A message: centred in the album marquee, the others cleared.
    display.SetMarqueeMsg("Playlist Empty");
    EXPECT_TRUE(p.ArtistTitle->text().isEmpty());
    EXPECT_TRUE(p.TrackTitle->text().isEmpty());
    // The album text ends with the message and has something in front of it. The width before the
    // message and the free width to its right must match to within two spaces' width plus a pixel.
    const QString album = p.AlbumTitle->text();
    EXPECT_TRUE(album.endsWith("Playlist Empty"));
    const int lead = p.AlbumTitle->TextWidth(album) - p.AlbumTitle->TextWidth("Playlist Empty");
    const int right = p.AlbumTitle->UsableWidth() - p.AlbumTitle->TextWidth(album);
    EXPECT_GT(lead, 0);
    EXPECT_NEAR(lead, right, 2 * p.AlbumTitle->TextWidth(" ") + 1);
}

// Feeds known audio through a real connector and checks what one tick shows.
TEST_F(PlayerPanelTest, GaugesMetersAndSpectrumFollowTheConnector) {
    TPlayerPanel& p = *panel_;
    PlayerDisplayAdapter display(p);
    std::vector<bool> clipped;
    // Keeps the last clip report. It stays empty while nothing clips.
    display.clipping_seen = [&clipped](bool left, bool right) { clipped = {left, right}; };
    playback::Connector connector;
    display.SetConnector(&connector);
    // A 1 kHz sine, louder on the left.
    std::vector<std::int16_t> frames(2 * 4096);
    for (int i = 0; i < 4096; ++i) {
        const double v = std::sin(2 * M_PI * 1000.0 * i / 44100.0);
        frames[2 * i] = static_cast<std::int16_t>(std::lround(16000 * v));
        frames[2 * i + 1] = static_cast<std::int16_t>(std::lround(4000 * v));
    }
    // The count passed is frames, not samples: 4096 frames of two samples each.
    connector.Feed(frames.data(), 4096);
    // One tick reads what was fed and updates gauges, meters and spectrum together.
    display.Tick(1000);
    EXPECT_NEAR(p.LAudioLevelGauge->Level(), 16000, 200);
    EXPECT_NEAR(p.RAudioLevelGauge->Level(), 4000, 200);
    // Each meter shows the same level as the gauge on its side, and its peak is never below its
    // level.
    EXPECT_EQ(p.LMeter->Level(), p.LAudioLevelGauge->Level());
    EXPECT_GE(p.RMeter->Peak(), p.RMeter->Level());
    const std::vector<float>& bands = p.Spectrum->Bands();
    ASSERT_EQ(static_cast<int>(bands.size()), p.Spectrum->BandCount());
    // The tone lifts at least one band above -20.
    EXPECT_GT(*std::max_element(bands.begin(), bands.end()), -20.0f);
    EXPECT_TRUE(clipped.empty());

    // A flattened wave on the right clips.
    std::vector<std::int16_t> flat(2 * 64, 0);
    for (int i = 0; i < 64; ++i) {
        flat[2 * i + 1] = 32767;
    }
    connector.Feed(flat.data(), 64);
    // The later time lets this tick read the newly fed frames.
    display.Tick(1100);
    EXPECT_EQ(clipped, (std::vector<bool>{false, true}));

    // Detaching the connector zeroes the gauges and empties the spectrum bands straight away,
    // without a tick.
    display.SetConnector(nullptr);
    EXPECT_EQ(p.LAudioLevelGauge->Level(), 0);
    EXPECT_TRUE(p.Spectrum->Bands().empty());
}

// Compares how many pixels each spectrum kind lights for the same flat bands.
TEST_F(PlayerPanelTest, TheSpectrumDrawsLinesOrBars) {
    TSpectrum& spectrum = *panel_->Spectrum;
    // Every band at -20 gives a flat spectrum, so the two kinds draw the same shape.
    std::vector<float> bands(static_cast<std::size_t>(spectrum.BandCount()), -20.0f);
    spectrum.SetBands(bands);
    // Grabs the widget and counts pixels whose blue part is above 128.
    const auto lit = [&spectrum] {
        const QImage image = spectrum.grab().toImage();
        // The background and its grid lines are dark; the drawing is the spectrum's light blue.
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                count += qBlue(image.pixel(x, y)) > 128 ? 1 : 0;
            }
        }
        return count;
    };
    // Lines is the kind a new panel starts with.
    EXPECT_EQ(spectrum.CurrentKind(), TSpectrum::Kind::Lines);
    const int line = lit();
    spectrum.SetKind(TSpectrum::Kind::Bars);
    const int bars = lit();
    EXPECT_GT(line, 0);
    // Bars of a quarter of the height fill far more than a line across.
    EXPECT_GT(bars, 5 * line);
    // Kinds compare by these ints: the main window stores static_cast<int>(CurrentKind()) as its
    // spectrum_kind setting.
    EXPECT_EQ(static_cast<int>(TSpectrum::Kind::Lines), 1);
    EXPECT_EQ(static_cast<int>(TSpectrum::Kind::Bars), 3);
}

// Checks that each named control exists once, and the slider ranges the gesture tests rely on.
TEST_F(PlayerPanelTest, EveryControlIsAWidgetNamedAfterItsRole) {
    for (const char* name :
         {"PlayBtn",          "PauseBtn",       "StopBtn",          "NextBtn",
          "PrevBtn",          "ShuffleBtn",     "RepeatBtn",        "XFadeBtn",
          "XFade_LED",        "Play_LED",       "Pause_LED",        "Stop_LED",
          "Next_LED",         "Prev_LED",       "Loop_LED",         "Timer_LED",
          "Shuffle_LED",      "Repeat_LED",     "TrackPosSldr",     "TimePanel",
          "ModeLbl",          "SampleRateLbl",  "BitRateLbl",       "ArtistTitle",
          "AlbumTitle",       "TrackTitle",     "LAudioLevelGauge", "RAudioLevelGauge",
          "LMeter",           "RMeter",         "Spectrum",         "MasterVolumeSldr",
          "MasterEqPnl",      "MasterEq01Sldr", "MasterEq10Sldr",   "ResetMasterEqBtn",
          "MasterPitchSldr",  "ResetPitchBtn",  "PointABtn",        "PointBBtn",
          "ABLoopBtn",        "ABClearBtn",     "ShortMsg",         "PowerBtn",
          "OpenMaintPanelBtn"}) {
        // Exactly one match per name, so each name is both present and unique among the panel's
        // children.
        EXPECT_EQ(panel_->findChildren<QWidget*>(name).size(), 1) << name;
    }
    // Every band runs -8..8. The pitch slider bottoms at -30 and volume tops at 65535, the end
    // values the slider test reads.
    for (int tag = 0; tag < TPlayerPanel::kEqBands; ++tag) {
        EXPECT_EQ(panel_->MasterEqSldrs[tag]->minimum(), -8);
        EXPECT_EQ(panel_->MasterEqSldrs[tag]->maximum(), 8);
    }
    EXPECT_EQ(panel_->MasterPitchSldr->minimum(), -30);
    EXPECT_EQ(panel_->MasterVolumeSldr->maximum(), 65535);
}

} // namespace
} // namespace jk::app

namespace jk::app {
namespace {

// Checks the open maintenance panel at three window widths.
TEST_F(PlayerPanelTest, TheOpenMaintenancePanelShowsItsCaptionsWholeOnANarrowWindow) {
    // At each width the open panel must start where VisualPanel1 starts, and every button must be
    // at least as wide as its size hint, so no caption is cut.
    for (const int width : {800, 1024, 1280}) {
        panel_->resize(width, 150);
        panel_->ArrangeVisuals(width);
        QApplication::processEvents();
        // Opened only after the layout for this width has settled.
        panel_->SetMaintPanelOpen(true);
        QApplication::processEvents();
        EXPECT_EQ(panel_->MaintBtnPnl->x(), panel_->VisualPanel1->x());
        const QList<QPushButton*> buttons = panel_->MaintBtnPnl->findChildren<QPushButton*>();
        ASSERT_FALSE(buttons.isEmpty());
        for (const QPushButton* button : buttons) {
            EXPECT_GE(button->width(), button->sizeHint().width())
                << width << " " << button->objectName().toStdString();
        }
        // Closed again so the next width starts with the panel shut.
        panel_->SetMaintPanelOpen(false);
    }
}

} // namespace
} // namespace jk::app
