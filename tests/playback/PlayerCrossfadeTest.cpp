/*
 * Tests the Player's crossfades and display text against a fixture with a fake output that records
 * every played frame, a chain of two reader ports and a fake clock. Tracks are constant-level
 * files, so the left sample of each played frame shows which tracks sound and how loud; a sum of
 * two levels means both are heard. Ticks move playback on, and the tests check when the port
 * switches, the fade lengths the readers were given and the levels that result. Other tests cover
 * the crossfade button, the time display, the marquee titles, PlayImmediate and a seek with a DSP
 * plug-in in the chain.
 */
#include "playback/Player.h"

#include "PlayerFixture.h"
#include "playback/PlayerText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jk::playback::test {
namespace {

// The first frame from `from` on whose left sample is not 0; -1 when none.
std::int64_t FirstSound(const Samples& played, std::int64_t from = 0) {
    for (std::int64_t f = from; f < static_cast<std::int64_t>(played.size()) / 2; ++f) {
        // Only the left sample of each frame is looked at, at index 2 * f.
        if (played[static_cast<std::size_t>(2 * f)] != 0) {
            return f;
        }
    }
    return -1;
}

std::int16_t Left(const Samples& played, std::int64_t frame) {
    // at() makes a frame past the end fail the test instead of reading out of range.
    return played.at(static_cast<std::size_t>(2 * frame));
}

TEST_F(PlayerTest, CrossfadeStartsBeforeTheEndAndTheOldSoundEndsAfterTheFadeOut) {
    // BeforeEnd 10000, FadeOut 2500: a 12 s track crossfades 2 s in and is silent 2.5 s later.
    AddTrack("A", Constant("a.wav", 12000, 10000));
    AddTrack("B", Constant("b.wav", 4000, 3000));
    PlayerSettings settings;
    settings.track_end_action = TrackEndAction::Crossfade;
    Player& player = MakePlayer(settings);
    Queue({"A", "B"});
    player.PlayBtnClick(false);
    ASSERT_TRUE(TickUntil([&] { return player.PlayerActive(); }));
    EXPECT_TRUE(player.XFadeThisTrack());
    // Look 2 is the crossfade look, as the button test also expects.
    EXPECT_EQ(display_.xfade_look, 2);
    const int first_port = chain_->CurrentPort();
    // The switch to the other port marks the trigger; the frames played at that tick are taken as
    // its frame.
    ASSERT_TRUE(TickUntil([&] { return chain_->CurrentPort() != first_port; }));
    const std::int64_t trigger = output_->FramesPlayed();
    ASSERT_TRUE(TickUntil([&] { return player.CurrentTrackKey() == "B"; }));
    ASSERT_TRUE(TickUntil([&] { return !chain_->OtherReader().IsOpen(); }))
        << "the old reader is released when its port closes";
    // More ticks, so enough is played past the trigger for the checks below.
    Tick(30);

    const Samples& played = output_->Played();
    const std::int64_t start = FirstSound(played);
    ASSERT_GE(start, 0);
    // The trigger tick is the first whose position passed TrackEnd - BeforeEnd.
    EXPECT_GT(trigger - start, FrameOf(2000));
    // The margin of 4410 frames lets the trigger fall in a tick after the exact point.
    EXPECT_LE(trigger - start, FrameOf(2000) + 4410);
    for (std::int64_t f = start; f < trigger; ++f) {
        // Until the trigger only A sounds, unfaded.
        ASSERT_EQ(Left(played, f), 10000) << "frame " << f;
    }
    // 100 ms before the end of the fade-out the old track still adds about 400 to B's 3000.
    const std::int16_t late = Left(played, trigger + FrameOf(2400));
    // Worked: with 100 of 2500 ms of fade left, A adds 10000 * 100 / 2500 = 400, about 3400 in
    // all.
    EXPECT_GT(late, 3300);
    EXPECT_LT(late, 3500);
    // From the end of the fade-out on only B sounds.
    for (std::int64_t f = trigger + FrameOf(2500) + 1; f < trigger + FrameOf(3500); ++f) {
        ASSERT_EQ(Left(played, f), 3000) << "frame " << f - trigger << " after the trigger";
    }
    // B rose over the crossfade's fade-in from its start.
    EXPECT_EQ(Left(played, trigger + 1), 10000);
    // A counts as played although it was left before its end.
    EXPECT_EQ(Field("A", database::PlayCount), "1");
}

TEST_F(PlayerTest, ANextTrackThatForbidsCrossfadesIsPlayedAfterTheEnd) {
    struct Case {
        bool next_disables;
        std::int64_t old_sound_ms; // how long A is heard
    };
    // Worked: with a crossfade, A (2000 ms) fades from 1000 ms in (2000 - before_end) over 500 ms,
    // so it is heard for 1500 ms; when the next track forbids crossfades A plays all 2000 ms.
    const Case cases[] = {{false, 1500}, {true, 2000}};
    AddTrack("A", Constant("a.wav", 2000, 10000));
    AddTrack("B", Constant("b.wav", 500, 3000));
    // NOX uses the same file as B and differs only in DisableXFade.
    AddTrack("NOX", Constant("b.wav", 500, 3000), {{database::DisableXFade, "1"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next_disables);
        PlayerSettings settings;
        settings.track_end_action = TrackEndAction::Crossfade;
        settings.before_end = 1000;
        settings.fade_out = 500;
        Player& player = MakePlayer(settings);
        const std::string next = c.next_disables ? "NOX" : "B";
        queue_ = {"A", next};
        // Each case plays after the one before, so frames are counted from where this case begins.
        const std::int64_t from = output_->FramesPlayed();
        player.PlayBtnClick(false);
        ASSERT_TRUE(TickUntil([&] { return player.CurrentTrackKey() == next; }));
        EXPECT_EQ(player.XFadeThisTrack(), !c.next_disables)
            << "no crossfade out of a track that forbids it";
        ASSERT_TRUE(TickUntil([&] { return player.CurrentTrackKey().empty(); }));
        const Samples& played = output_->Played();
        const std::int64_t start = FirstSound(played, from);
        std::int64_t a_end = start;
        // Any sample above B's 3000 still has A in it; A ends at the first frame at or below 3000.
        while (a_end < output_->FramesPlayed() && Left(played, a_end) > 3000) {
            ++a_end;
        }
        EXPECT_NEAR(static_cast<double>(a_end - start),
                    static_cast<double>(FrameOf(c.old_sound_ms)), 4410 + 2);
        if (c.next_disables) {
            // A played out whole at full level.
            EXPECT_EQ(a_end - start, FrameOf(2000));
        }
        // The player is destroyed and the output stopped so the next case builds a new player from
        // a quiet output.
        player_.reset();
        output_->Stop();
    }
}

TEST_F(PlayerTest, PlayDuringACrossfadedTrackRestartsItWithACrossfade) {
    AddTrack("A", Constant("a.wav", 6000, 8000));
    PlayerSettings settings;
    settings.track_end_action = TrackEndAction::Crossfade;
    settings.before_end = 2000;
    Player& player = MakePlayer(settings);
    Queue({"A"});
    player.PlayBtnClick(false);
    ASSERT_TRUE(TickUntil([&] { return player.PlayerActive(); }));
    Tick(15);
    const int port = chain_->CurrentPort();
    const std::int64_t at = output_->FramesPlayed();
    player.PlayBtnClick(false);
    EXPECT_NE(chain_->CurrentPort(), port);
    // Pressing Play again crossfades into a new reader: it fades in over 1500 ms while the old one
    // fades out over 1000 ms.
    EXPECT_EQ(chain_->CurrentReader().FadeInLength(), 1500);
    EXPECT_EQ(chain_->OtherReader().FadeOutLength(), 1000);
    Tick(20);
    EXPECT_FALSE(chain_->OtherReader().IsOpen());
    // The new reader is still near the start, so it began from the top of the track rather than
    // the old position.
    EXPECT_LT(chain_->CurrentReader().Position(), 2100);
    ASSERT_GT(output_->FramesPlayed(), at + FrameOf(1600));
    const Samples& played = output_->Played();
    // Half-way through both fades: 8000 * 0.5 falling plus 8000 * 500 / 1500 rising.
    EXPECT_NEAR(Left(played, at + FrameOf(500)), 4000 + 2667, 3);
    // By 1600 ms both fades are over and only the new reader sounds, at full level.
    EXPECT_EQ(Left(played, at + FrameOf(1600)), 8000);
    EXPECT_TRUE(player.PlayerActive());
}

TEST_F(PlayerTest, SeekWithCrossfadeOnFadesBetweenTheTwoPlaces) {
    AddTrack("A", Constant("a.wav", 8000, 8000));
    PlayerSettings settings;
    settings.track_end_action = TrackEndAction::Crossfade;
    Player& player = MakePlayer(settings);
    Queue({"A"});
    player.PlayBtnClick(false);
    ASSERT_TRUE(TickUntil([&] { return player.PlayerActive(); }));
    Tick(10);
    const int port = chain_->CurrentPort();
    player.TrackPosSldrTrack();
    // The seek is made as a drag: start, move to 5000, release; after the release the port has
    // switched.
    player.TrackPosSldrChange(5000);
    player.TrackPosSldrTrackEnd();
    EXPECT_NE(chain_->CurrentPort(), port);
    EXPECT_EQ(chain_->CurrentReader().Position(), 5000);
    // Both sides of a seek under crossfade get 500 ms fades.
    EXPECT_EQ(chain_->CurrentReader().FadeInLength(), 500);
    EXPECT_EQ(chain_->OtherReader().FadeOutLength(), 500);
    Tick(10);
    EXPECT_FALSE(chain_->OtherReader().IsOpen());
    EXPECT_GT(chain_->CurrentReader().Position(), 5500);
    EXPECT_FALSE(player.CountPending()) << "a forward jump of more than 5 s";
}

TEST_F(PlayerTest, CrossfadeButtonCyclesThroughTheEndActions) {
    struct Step {
        TrackEndAction action;
        int look;
        const char* message;
        StopRequest request;
    };
    // In click order from the default settings; each click moves one step and shows a temporary
    // message, and AutoStop also requests a stop at the track's end.
    const Step steps[] = {
        {TrackEndAction::Delay, 4, "8 secs delay enabled", StopRequest::None},
        {TrackEndAction::AutoStop, 5, "Autostop enabled", StopRequest::AtTrackEnd},
        {TrackEndAction::Crossfade, 2, "Crossfade enabled", StopRequest::None},
        {TrackEndAction::PlayOn, 0, "Crossfade disabled", StopRequest::None},
    };
    Player& player = MakePlayer();
    for (const Step& step : steps) {
        player.XFadeBtnClick();
        EXPECT_EQ(player.Settings().track_end_action, step.action);
        EXPECT_EQ(display_.xfade_look, step.look);
        EXPECT_EQ(temp_messages_.back(), step.message);
        EXPECT_EQ(player.GetStopRequest(), step.request);
    }
    // A crossfade that does not apply to this track has its own look.
    EXPECT_EQ(XFadeLook(TrackEndAction::Crossfade, false), 3);
}

TEST_F(PlayerTest, TimeDisplayCountsUpOrDownFromTheTrimmedStart) {
    for (const bool up : {true, false}) {
        SCOPED_TRACE(up);
        // The database keeps its tracks across rounds, so the track is added only once.
        if (db_.Count() == 0) {
            // StartTime 1000 trims the first second, so the slider runs from 1000 to the track's
            // 5000.
            AddTrack("A", Constant("a.wav", 5000, 8000), {{database::StartTime, "1000"}});
        }
        PlayerSettings settings;
        settings.time_count_up = up;
        Player& player = MakePlayer(settings);
        Queue({"A"});
        player.PlayBtnClick(false);
        ASSERT_TRUE(TickUntil([&] { return player.PlayerActive(); }));
        EXPECT_EQ(display_.minimum, 1000);
        EXPECT_EQ(display_.maximum, 5000);
        player.TrackPosSldrChange(3500);
        // Worked: at 3500, counting up shows 3500 - 1000 = 2500; counting down shows 5000 - 3500 =
        // 1500 left, with the minus sign.
        EXPECT_EQ(display_.time_ms, up ? 2500 : 1500);
        EXPECT_EQ(display_.time_minus, !up);
        player.StopBtnClick(false);
        ASSERT_TRUE(TickUntil([&] { return player.CurrentTrackKey().empty(); }));
    }
    // Worked: 754321 ms is 12 min 34.321 s, shown as the digits 1 2 3 4.
    EXPECT_EQ(TimeDigits(754321), (std::array<int, 4>{1, 2, 3, 4}));
}

TEST_F(PlayerTest, TitlesShowArtistConductorAlbumAndTrack) {
    const std::string file = Constant("a.wav", 500, 8000);
    AddTrack("A", file,
             {{database::AlbumArtist, "Berlin Phil"},
              {database::Conductor, "Karajan, Herbert"},
              {database::TrackTitle, "Adagio"}});
    AddTrack("B", file,
             {{database::AlbumArtist, "Herbert Karajan Ensemble"},
              {database::Conductor, "Karajan, Herbert"}});
    AddTrack("P", file);
    // A sub-track of P; its SubTrack number comes before its title in the marquee.
    AddTrack("P~st02", "/", {{database::SubTrack, "02"}, {database::TrackTitle, "Part"}});
    Player& player = MakePlayer();
    player.LoadPlayerTitles(Index("A"));
    // The conductor's "Last, First" appears as "First Last" after the album artist.
    EXPECT_EQ(display_.Marquee(Marquee::Artist), "Berlin Phil - Herbert Karajan");
    EXPECT_EQ(display_.Marquee(Marquee::Album), "Album A");
    EXPECT_EQ(display_.Marquee(Marquee::Track), "Adagio");
    EXPECT_EQ(display_.window_title, "Adagio (Berlin Phil)");
    player.LoadPlayerTitles(Index("B"));
    // Here the album artist is shown alone, without the conductor.
    EXPECT_EQ(display_.Marquee(Marquee::Artist), "Herbert Karajan Ensemble");
    player.LoadPlayerTitles(Index("P~st02"));
    EXPECT_EQ(display_.Marquee(Marquee::Track), "02 Part");
    // -1 clears the album and track lines.
    player.LoadPlayerTitles(-1);
    EXPECT_EQ(display_.Marquee(Marquee::Album), "");
    EXPECT_EQ(display_.Marquee(Marquee::Track), "");
}

} // namespace
} // namespace jk::playback::test

namespace jk::playback::test {
namespace {

TEST_F(PlayerTest, PlayImmediateCrossfadesIntoTheChosenTrackAndAPausedCrossfadeStops) {
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused);
        // Both tracks are added once and kept across the two rounds.
        if (db_.Count() == 0) {
            AddTrack("A", Constant("a.wav", 6000, 8000));
            AddTrack("C", Constant("c.wav", 1000, 2000));
        }
        PlayerSettings settings;
        settings.track_end_action = TrackEndAction::Crossfade;
        settings.before_end = 2000;
        Player& player = MakePlayer(settings);
        queue_ = {"A"};
        player.PlayBtnClick(false);
        ASSERT_TRUE(TickUntil([&] { return player.PlayerActive(); }));
        Tick(5);
        if (paused) {
            player.PauseBtnClick();
            ASSERT_TRUE(TickUntil([&] { return player.Paused(); }));
        }
        const int port = chain_->CurrentPort();
        player.PlayImmediate(Index("C"), false);
        if (paused) {
            // No crossfade from a paused track: it stops, and C starts as usual.
            EXPECT_EQ(chain_->CurrentPort(), port);
            EXPECT_FALSE(chain_->IsInWaveDev(2));
        } else {
            EXPECT_NE(chain_->CurrentPort(), port);
            // Not paused: A fades out over 2500 ms while C comes in on the other port.
            EXPECT_EQ(chain_->OtherReader().FadeOutLength(), 2500);
        }
        ASSERT_TRUE(TickUntil([&] { return player.CurrentTrackKey() == "C"; }));
        EXPECT_FALSE(player.Paused());
        EXPECT_EQ(Field("A", database::PlayCount), "") << "left with more than 5 s to go";
        ASSERT_TRUE(TickUntil([&] { return player.CurrentTrackKey().empty(); }));
        // The player is destroyed so the next round starts from a new one.
        player_.reset();
    }
}

// Passes the equaliser's output on, as a DSP plug-in host does.
class PassOn final : public AudioSource {
public:
    // Holds a reference, so the source passed in must outlive this object.
    explicit PassOn(AudioSource& input) : input_(input) {}
    int Read(std::int16_t* out, int frames) override { return input_.Read(out, frames); }

private:
    AudioSource& input_;
};

TEST_F(PlayerTest, ASeekWithADspPluginRestartsTheDeviceAfterThePluginRested) {
    AddTrack("A", Constant("a.wav", 5000, 8000));
    PassOn dsp(chain_->Equalizer());
    // dsp lives on the stack, so the stage is cleared again at the end before dsp goes out of
    // scope.
    chain_->SetDspStage(&dsp);
    bool enabled = true;
    std::vector<bool> switched;
    // The host hooks report the plug-in as active and enabled and record every switch.
    host_.dsp_active = [] { return true; };
    host_.dsp_enabled = [&] { return enabled; };
    host_.set_dsp_enabled = [&](bool on) {
        enabled = on;
        switched.push_back(on);
    };
    Player& player = MakePlayer();
    Queue({"A"});
    player.PlayBtnClick(false);
    ASSERT_TRUE(TickUntil([&] { return player.PlayerActive(); }));
    Tick(10);
    switched.clear();
    player.TrackPosSldrTrack();
    player.TrackPosSldrChange(3000);
    player.TrackPosSldrTrackEnd();
    // The seek first switches the plug-in off and asks for fast ticks to watch the wait that
    // follows.
    EXPECT_EQ(switched, std::vector<bool>{false});
    EXPECT_TRUE(player.NeedsFastTick());
    clock_.Advance(std::chrono::milliseconds(299));
    player.CheckWaits(clock_.TickNow());
    // At 299 ms nothing more has happened; at 300 ms the plug-in is on again and the device
    // restarts at the seek position.
    EXPECT_EQ(switched, std::vector<bool>{false});
    clock_.Advance(std::chrono::milliseconds(1));
    player.CheckWaits(clock_.TickNow());
    EXPECT_EQ(switched, (std::vector<bool>{false, true}));
    EXPECT_EQ(chain_->CurrentReader().Position(), 3000);
    EXPECT_TRUE(chain_->IsInWaveDev(2));
    EXPECT_FALSE(player.Paused());
    Tick(6);
    // Playback moves on from 3000 once the device restarts.
    EXPECT_GT(chain_->CurrentReader().Position(), 3500);
    chain_->WaveDevDo(5);
    // Detaches dsp before it is destroyed at the end of the test.
    chain_->SetDspStage(nullptr);
}

} // namespace
} // namespace jk::playback::test
