/*
 * Tests of the player driven without a sound server: each test adds records and files through the
 * fixture, queues keys, presses the player's buttons and sliders, advances with ticks, then checks
 * the player's accessors, the recorded display, the log, the database fields and the frames the
 * fixture's output played. The database, queue, display and fader stay the same objects across the
 * rounds of a looping test, so loops add their tracks once and clear or replace the rest before
 * each round. Several tests hold the fader's ramps so that the point where a fade ends is chosen
 * by the test.
 */
#include "playback/Player.h"

#include "PlayerFixture.h"
#include "playback/PlayerText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace jk::playback::test {
namespace {

// Each case gives a record's fade-out presets as stored text and the start, duration and track end
// the player must derive from them for a 1000 ms file. For example, start 800 with duration 900
// leaves only 200 ms of file, so the duration used is 200 and the track still ends at 1000.
TEST_F(PlayerTest, TrackEndFollowsTheFadeOutPresetOfTheRecord) {
    struct Case {
        std::string fade_out_start;
        std::string fade_out_duration;
        std::int64_t fade_out_start_used;
        std::int64_t duration_used;
        std::int64_t track_end;
    };
    const Case cases[] = {
        {"-1", "300", 1000, 0, 1000},   // no preset: the whole file
        {"", "", 1000, 0, 1000},        // never set: the same
        {"5000", "300", 1000, 0, 1000}, // past the end: the end, without a fade
        {"600", "300", 600, 300, 900},
        {"800", "900", 800, 200, 1000}, // a fade longer than what is left ends with the file
        {"-77", "", 1000, 0, 1000},     // nonsense: the whole file
    };
    // One file serves every case; the records differ only in their presets.
    const std::string file = Constant("one.wav", 1000, 8000);
    int n = 0;
    // Keys run K0, K1, …, and n ends as the number of cases, which the playing loop reuses to find
    // each key again.
    for (const Case& c : cases) {
        AddTrack("K" + std::to_string(n++), file,
                 {{database::FadeOutStart, c.fade_out_start},
                  {database::FadeOutDuration, c.fade_out_duration}});
    }
    Player& player = MakePlayer();
    for (int i = 0; i < n; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("FadeOutStart '" + c.fade_out_start + "'");
        const std::string key = "K" + std::to_string(i);
        Queue({key});
        player.PlayBtnClick(false);
        // The player reads the presets when the track becomes current, so the checks below wait
        // for that.
        ASSERT_TRUE(TickUntil([&] { return player.CurrentTrackKey() == key; }));
        EXPECT_EQ(player.PlayingTime(), 1000);
        EXPECT_EQ(player.FadeOutStart(), c.fade_out_start_used);
        EXPECT_EQ(player.FadeOutDuration(), c.duration_used);
        EXPECT_EQ(player.TrackEnd(), c.track_end);
        // The position slider's maximum on the display follows the derived track end, not the
        // file's length.
        EXPECT_EQ(display_.maximum, c.track_end);
        // The record learns the file's playing time; its presets are kept as they were.
        EXPECT_EQ(Field(key, database::PlayingTime), "1000");
        EXPECT_EQ(Field(key, database::FadeOutStart), c.fade_out_start);
        // The sound stops where the track ends.
        const std::int64_t first = output_->FramesPlayed();
        ASSERT_TRUE(TickUntil([&] { return !player.PlayerActive(); }));
        const Samples& played = output_->Played();
        std::int64_t last = -1;
        // Played holds interleaved stereo samples, so index 2 * f is frame f's left sample; last
        // ends as the latest frame with any sound.
        for (std::int64_t f = first; f < output_->FramesPlayed(); ++f) {
            if (played[static_cast<std::size_t>(2 * f)] != 0) {
                last = f;
            }
        }
        // The last sound may lie up to 4410 + 2 frames either side of the track end's frame; the
        // next check tightens the lower side by one frame.
        EXPECT_NEAR(static_cast<double>(last - first), static_cast<double>(FrameOf(c.track_end)),
                    4410 + 2)
            << "the last sound";
        EXPECT_GE(last - first, FrameOf(c.track_end) - 1 - 4410);
        // Waiting for the current key to clear lets the next round queue its track on an idle
        // player.
        ASSERT_TRUE(TickUntil([&] { return player.CurrentTrackKey().empty(); }));
    }
}

// The trimmed time is the length from the start time to the end (fade-out start plus duration, or
// the playing time), negated when either end is trimmed. For example, fade-out start 150000 with
// duration 2000 ends at 152000, giving -152000; start 500 with an empty duration gives -(150000 -
// 500) = -149500.
TEST_F(PlayerTest, TrimmedTimeIsPositiveOnlyForAnUntrimmedTrack) {
    struct Case {
        std::string start, fade_out_start, fade_out_duration;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"", "-1", "", 200000},
        {"", "-1", "3000", 200000},  // the fade of an untrimmed end does not count
        {"1000", "-1", "", -199000}, // trimmed at the start
        {"", "150000", "2000", -152000},
        {"500", "150000", "", -149500},
    };
    for (const Case& c : cases) {
        // A fresh database per case makes the case's record index 0, the index read below.
        database::Database db{clock_};
        db.AppendRecord(jk::test::RecordLine({{database::DatabaseKey, "K"},
                                              {database::PlayingTime, "200000"},
                                              {database::StartTime, c.start},
                                              {database::FadeOutStart, c.fade_out_start},
                                              {database::FadeOutDuration, c.fade_out_duration}}));
        EXPECT_EQ(GetTrimmedTime(db, 0), c.expected) << c.start << "/" << c.fade_out_start;
    }
}

// With the delay action a finished track leaves the player idle for a countdown of 80 ticks before
// the next one starts; Play during the countdown cuts it to zero.
TEST_F(PlayerTest, InterTrackDelayCountsDownAndPlayCutsItShort) {
    const std::string file = Constant("short.wav", 300, 5000);
    AddTrack("A", file);
    AddTrack("B", file);
    AddTrack("C", file);
    PlayerSettings settings;
    settings.track_end_action = TrackEndAction::Delay;
    Player& player = MakePlayer(settings);
    Queue({"A", "B", "C"});
    player.PlayBtnClick(false);
    ASSERT_TRUE(TickUntil([&] { return player.PlayerActive(); }));
    ASSERT_TRUE(TickUntil([&] { return !player.PlayerActive(); }));
    EXPECT_EQ(player.DelayCountdown(), 80);
    // Only the messages shown during this delay are compared.
    display_.album_history.clear();
    int ticks = 0;
    while (player.CurrentTrackKey() != "B" && ticks < 200) {
        Tick();
        ++ticks;
    }
    // The 80 ticks of countdown plus the one that starts B.
    EXPECT_EQ(ticks, 81);
    std::vector<std::string> shown;
    for (const std::string& text : display_.album_history) {
        // The same text is shown on many ticks; only changes are kept, giving whole seconds from 8
        // down to 1.
        if (text.starts_with("Delayed") && (shown.empty() || shown.back() != text)) {
            shown.push_back(text);
        }
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Delayed for 8 secs", "Delayed for 7 secs",
                                               "Delayed for 6 secs", "Delayed for 5 secs",
                                               "Delayed for 4 secs", "Delayed for 3 secs",
                                               "Delayed for 2 secs", "Delayed for 1 secs"}));

    // B ends; a few ticks into its delay Play starts C on the next tick.
    ASSERT_TRUE(TickUntil([&] { return !player.PlayerActive(); }));
    Tick(5);
    EXPECT_GT(player.DelayCountdown(), 0);
    // Play clears the countdown at once; the next tick then starts C.
    player.PlayBtnClick(false);
    EXPECT_EQ(player.DelayCountdown(), 0);
    Tick();
    EXPECT_EQ(player.CurrentTrackKey(), "C");
}

// With auto stop a stop at the track's end is requested as soon as each track starts, so A plays
// out and B waits in the queue for the next Play.
TEST_F(PlayerTest, AutostopPlaysOneTrackPerPlay) {
    const std::string file = Constant("short.wav", 300, 5000);
    AddTrack("A", file);
    AddTrack("B", file);
    PlayerSettings settings;
    settings.track_end_action = TrackEndAction::AutoStop;
    Player& player = MakePlayer(settings);
    Queue({"A", "B"});
    player.PlayBtnClick(false);
    ASSERT_TRUE(TickUntil([&] { return player.CurrentTrackKey() == "A"; }));
    EXPECT_EQ(player.GetStopRequest(), StopRequest::AtTrackEnd);
    ASSERT_TRUE(TickUntil([&] { return display_.Marquee(Marquee::Album) == "Auto Stopped"; }));
    Tick(20);
    EXPECT_TRUE(player.CurrentTrackKey().empty());
    // B is still queued: auto stop does not take the next track.
    EXPECT_EQ(queue_.size(), 1u);
    player.PlayBtnClick(false);
    ASSERT_TRUE(TickUntil([&] { return player.CurrentTrackKey() == "B"; }));
}

// A right click on Stop arms a stop at the end of the current track and shows Play as armed; a
// second right click or a Play press disarms it and playback goes on into B. Each round resets the
// queue and display, and adds the two tracks only in the first round because the database
// persists.
TEST_F(PlayerTest, RightClickOnStopLetsTheTrackFinishUnlessCancelled) {
    enum class Cancel { None, RightClickAgain, Play };
    for (const Cancel cancel : {Cancel::None, Cancel::RightClickAgain, Cancel::Play}) {
        SCOPED_TRACE(static_cast<int>(cancel));
        queue_.clear();
        display_ = RecordingDisplay{};
        const std::string file = Constant("half.wav", 800, 5000);
        if (db_.Count() == 0) {
            AddTrack("A", file);
            AddTrack("B", file);
        }
        Player& player = MakePlayer();
        Queue({"A", "B"});
        player.PlayBtnClick(false);
        ASSERT_TRUE(TickUntil([&] { return player.CurrentTrackKey() == "A"; }));
        // A few ticks into A, so that the armed stop meets a playing track.
        Tick(6);
        player.StopBtnClick(true);
        EXPECT_TRUE(player.PlayerActive()) << "the track goes on";
        EXPECT_EQ(display_.Look(PlayerIndicator::Play), IndicatorLook::Armed);
        EXPECT_EQ(player.GetStopRequest(), StopRequest::AtTrackEnd);
        if (cancel == Cancel::RightClickAgain) {
            player.StopBtnClick(true);
        } else if (cancel == Cancel::Play) {
            player.PlayBtnClick(false);
        }
        if (cancel != Cancel::None) {
            EXPECT_EQ(player.GetStopRequest(), StopRequest::None);
            EXPECT_EQ(display_.Look(PlayerIndicator::Play), IndicatorLook::Lit);
            ASSERT_TRUE(TickUntil([&] { return player.CurrentTrackKey() == "B"; }));
            ASSERT_TRUE(TickUntil([&] { return !player.PlayerActive(); }));
        } else {
            ASSERT_TRUE(
                TickUntil([&] { return display_.Marquee(Marquee::Album) == "Player Stopped"; }));
            EXPECT_EQ(display_.Look(PlayerIndicator::Stop), IndicatorLook::Lit);
            Tick(10);
            EXPECT_TRUE(player.CurrentTrackKey().empty());
        }
        // The round's player is dropped so that the next round's MakePlayer starts from a new one.
        player_.reset();
        chain_->WaveDevDo(5);
    }
}

// A track's play count rises and its play is logged only when it ran out, was stopped less than 10
// s before its end, or was sought forward by no more than the limit the case names give; a 5100 ms
// jump is over it, 4000 ms is not. Every case plays its own record of the same 12000 ms file.
TEST_F(PlayerTest, PlayCountRisesOnlyForATrackThatRanOut) {
    enum class How { RunOut, StopEarly, StopNearEnd, ForwardSeek, ShortSeek };
    struct Case {
        How how;
        bool counted;
        const char* name;
    };
    const Case cases[] = {
        {How::RunOut, true, "run out"},
        {How::StopEarly, false, "stopped more than 10 s before the end"},
        {How::StopNearEnd, true, "stopped less than 10 s before the end"},
        {How::ForwardSeek, false, "a forward seek of more than 5 s"},
        {How::ShortSeek, true, "a forward seek of 4 s"},
    };
    const std::string file = Constant("long.wav", 12000, 3000);
    int n = 0;
    for (const Case& c : cases) {
        AddTrack("K" + std::to_string(n++), file);
        (void)c;
    }
    Player& player = MakePlayer();
    for (int i = 0; i < n; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string key = "K" + std::to_string(i);
        Queue({key});
        player.PlayBtnClick(false);
        ASSERT_TRUE(TickUntil([&] { return player.CurrentTrackKey() == key; }));
        // Ten ticks in, so that StopEarly stops far from the end and the seeks start from a
        // position the slider reports.
        Tick(10);
        switch (c.how) {
        case How::RunOut:
            break;
        case How::StopEarly:
            player.StopBtnClick(false);
            break;
        case How::StopNearEnd:
            // Another 95 ticks bring the stop within the case's 10 s of the end.
            Tick(95);
            player.StopBtnClick(false);
            break;
        case How::ForwardSeek:
        case How::ShortSeek: {
            const int jump = c.how == How::ForwardSeek ? 5100 : 4000;
            player.TrackPosSldrTrack();
            // The jump is added to the slider's current position, so it is a forward seek of
            // exactly that many ms.
            player.TrackPosSldrChange(player.SliderPosition() + jump);
            player.TrackPosSldrTrackEnd();
            break;
        }
        }
        ASSERT_TRUE(TickUntil([&] { return player.CurrentTrackKey().empty(); }));
        EXPECT_EQ(Field(key, database::PlayCount), c.counted ? "1" : "");
        EXPECT_EQ(played_log_.size(), c.counted ? 1u : 0u);
        // The log is cleared so that each case counts only its own entry.
        played_log_.clear();
    }
}

// Under both the play-on and crossfade actions, a pause fades out first and pauses the device only
// once the fade is done; a seek made while paused moves the reader and leaves it paused, and Play
// fades back in from there.
TEST_F(PlayerTest, SeekWhilePausedStaysPaused) {
    for (const TrackEndAction action : {TrackEndAction::PlayOn, TrackEndAction::Crossfade}) {
        SCOPED_TRACE(static_cast<int>(action));
        if (db_.Count() == 0) {
            AddTrack("A", Constant("long.wav", 4000, 3000));
        }
        PlayerSettings settings;
        settings.track_end_action = action;
        Player& player = MakePlayer(settings);
        // Held ramps keep the fader reporting a fade until the test clears fading, so the pause
        // waits at that point.
        fader_.hold_ramps = true;
        Queue({"A"});
        player.PlayBtnClick(false);
        ASSERT_TRUE(TickUntil([&] { return player.PlayerActive(); }));
        Tick(5);
        player.PauseBtnClick();
        EXPECT_EQ(fader_.calls.back(), "out 30 slider");
        EXPECT_FALSE(player.Paused()) << "the device pauses when the fade is done";
        fader_.fading = false;
        // The tick after the fade ends is the one that pauses the device.
        Tick();
        ASSERT_TRUE(player.Paused());
        EXPECT_EQ(display_.Look(PlayerIndicator::Pause), IndicatorLook::Lit);
        player.TrackPosSldrTrack();
        player.TrackPosSldrChange(2500);
        player.TrackPosSldrTrackEnd();
        EXPECT_TRUE(player.Paused());
        // The seek moves the reader immediately, and ten ticks later it has not moved, since
        // nothing plays while paused.
        EXPECT_EQ(chain_->CurrentReader().Position(), 2500);
        Tick(10);
        EXPECT_TRUE(player.Paused());
        EXPECT_TRUE(player.PlayerActive());
        EXPECT_EQ(chain_->CurrentReader().Position(), 2500);
        // Play resumes and the faded pause fades back in.
        player.PlayBtnClick(false);
        EXPECT_FALSE(player.Paused());
        EXPECT_EQ(fader_.calls.back(), "in 10 slider");
        fader_.fading = false;
        Tick(3);
        // Once the fade-in is let finish, the reader moves past the sought position again.
        EXPECT_GT(chain_->CurrentReader().Position(), 2500);
        player.StopBtnClick(false);
        // The stop's fade-out must also be released, or the player would wait on it and the key
        // never clear.
        fader_.fading = false;
        ASSERT_TRUE(TickUntil([&] { return player.CurrentTrackKey().empty(); }));
        player_.reset();
    }
}

// Stop runs in steps: a fade-out with fast ticks, the device leaving its playing state only when
// the fade ends, a 200 ms wait on the clock, then a fade back in with the reader closed and fast
// ticks off.
TEST_F(PlayerTest, StopFadesOutStopsWaitsAndFadesBackIn) {
    AddTrack("A", Constant("long.wav", 4000, 3000));
    Player& player = MakePlayer();
    fader_.hold_ramps = true;
    Queue({"A"});
    player.PlayBtnClick(false);
    ASSERT_TRUE(TickUntil([&] { return player.PlayerActive(); }));
    Tick(5);
    player.StopBtnClick(false);
    EXPECT_EQ(fader_.calls.back(), "out 20");
    EXPECT_TRUE(player.NeedsFastTick());
    Tick(2);
    EXPECT_TRUE(chain_->IsInWaveDev(2)) << "the device plays until the fade is done";
    fader_.fading = false;
    // CheckWaits is called by hand with the fixture's clock so that each step happens at a chosen
    // time.
    player.CheckWaits(clock_.TickNow());
    EXPECT_FALSE(chain_->IsInWaveDev(2));
    EXPECT_EQ(fader_.calls.back(), "out 20") << "then 200 ms pass";
    // At 199 ms of the wait nothing changes; at 200 ms the fade back in begins, so the wait ends
    // when 200 ms have passed, not after.
    clock_.Advance(std::chrono::milliseconds(199));
    player.CheckWaits(clock_.TickNow());
    EXPECT_EQ(fader_.calls.back(), "out 20");
    clock_.Advance(std::chrono::milliseconds(1));
    player.CheckWaits(clock_.TickNow());
    EXPECT_EQ(fader_.calls.back(), "in 2");
    EXPECT_FALSE(chain_->CurrentReader().IsOpen());
    EXPECT_FALSE(player.NeedsFastTick());
    ASSERT_TRUE(TickUntil([&] { return display_.Marquee(Marquee::Album) == "Player Stopped"; }));
    EXPECT_EQ(player.GetStopReason(), StopReason::Stopped);
}

// Play with nothing to take says why on the album marquee: an empty playlist or one played to its
// end, lighting Stop and leaving the short message Ready either way.
TEST_F(PlayerTest, AnEmptyOrPlayedOutPlaylistSaysSo) {
    for (const bool empty : {true, false}) {
        playlist_empty_ = empty;
        Player& player = MakePlayer();
        player.PlayBtnClick(false);
        Tick(2);
        EXPECT_EQ(display_.Marquee(Marquee::Album), empty ? "Playlist Empty" : "End of Playlist");
        EXPECT_EQ(display_.Look(PlayerIndicator::Stop), IndicatorLook::Lit);
        EXPECT_EQ(short_messages_.back(), "Ready");
    }
}

// Five records lead to GOOD: a missing file, a file of generated bytes, a WAV cut to half its
// size, and a good file with a start time far past its end and a negative fade-in. Each bad one is
// passed over, GOOD plays and is counted, and the bad records are left as they were.
TEST_F(PlayerTest, BadFilesAndPresetsAreSkippedAndTheRecordsKept) {
    const std::string good = Constant("good.wav", 300, 4000);
    const std::string corrupt = folder_ / "corrupt.mp3";
    {
        std::ofstream out(corrupt, std::ios::binary);
        for (int i = 0; i < 20000; ++i) {
            // The bytes follow a fixed formula, so the file is the same on every run.
            out.put(static_cast<char>((i * 7919) % 251));
        }
    }
    const std::string lying = folder_ / "lying.wav";
    {
        // A RIFF header that promises far more data than the file holds.
        std::string bytes = jk::test::ReadFile(good);
        // Cutting the file in half keeps its header, which still gives the whole file's length.
        bytes.resize(bytes.size() / 2);
        std::ofstream(lying, std::ios::binary) << bytes;
    }
    AddTrack("GONE", folder_ / "vanished.wav");
    AddTrack("CORRUPT", corrupt);
    AddTrack("LYING", lying);
    AddTrack("ABSURD", good, {{database::StartTime, "99999999"}, {database::FadeInDuration, "-5"}});
    AddTrack("GOOD", good);
    Player& player = MakePlayer();
    // GONE's whole record line is kept so that any change made while skipping it would show.
    const std::string before_gone = db_.GetRecordLine(Index("GONE"));
    EXPECT_EQ(Field("ABSURD", database::StartTime), "99999999");
    Queue({"GONE", "CORRUPT", "LYING", "ABSURD", "GOOD"});
    player.PlayBtnClick(false);
    ASSERT_TRUE(TickUntil([&] { return player.CurrentTrackKey() == "GOOD"; }));
    ASSERT_TRUE(TickUntil([&] { return player.CurrentTrackKey().empty(); }));
    EXPECT_TRUE(Logged("*** Can't open music file: " + folder_ / "vanished.wav"));
    EXPECT_TRUE(Logged("*** Unable to load file \"" + corrupt +
                       "\" - possible unsupported format or sample rate"));
    EXPECT_EQ(display_.Marquee(Marquee::Album), "End of Playlist");
    EXPECT_EQ(db_.GetRecordLine(Index("GONE")), before_gone);
    EXPECT_EQ(Field("ABSURD", database::StartTime), "99999999");
    EXPECT_EQ(Field("GOOD", database::PlayCount), "1");
}

// An output that breaks during play is reported once in the log and once as a short message,
// leaves the player idle without fast ticks and A uncounted, and stays one report over later
// ticks; the next Play goes on with B on the same output.
TEST_F(PlayerTest, AFailingOutputIsReportedOnceAndPlayWorksAgain) {
    const std::string file = Constant("long.wav", 2000, 3000);
    AddTrack("A", file);
    AddTrack("B", file);
    Player& player = MakePlayer();
    Queue({"A", "B"});
    player.PlayBtnClick(false);
    ASSERT_TRUE(TickUntil([&] { return player.PlayerActive(); }));
    Tick(5);
    output_->BreakDown("Connection to the sound server lost");
    // Three ticks are enough for the player to notice the broken output and stop.
    Tick(3);
    EXPECT_EQ(CountLogged("reported an error"), 1);
    EXPECT_TRUE(Logged("*** WaveOut device \"Test output\" reported an error."));
    EXPECT_EQ(std::count_if(short_messages_.begin(), short_messages_.end(),
                            [](const std::string& text) {
                                return text.starts_with("WaveOut device \"Test output\"");
                            }),
              1);
    EXPECT_FALSE(player.PlayerActive());
    EXPECT_FALSE(player.NeedsFastTick());
    EXPECT_EQ(Field("A", database::PlayCount), "");
    // Ten more ticks must add no further report.
    Tick(10);
    EXPECT_EQ(CountLogged("reported an error"), 1);
    EXPECT_EQ(display_.Marquee(Marquee::Album), "Player Stopped");

    player.PlayBtnClick(false);
    // Play takes B, not A again: the track lost to the failure is not replayed.
    ASSERT_TRUE(TickUntil([&] { return player.CurrentTrackKey() == "B"; }));
    const std::int64_t before = output_->FramesPlayed();
    Tick(5);
    EXPECT_GT(output_->FramesPlayed(), before);
    ASSERT_TRUE(TickUntil([&] { return player.CurrentTrackKey().empty(); }));
    EXPECT_EQ(Field("B", database::PlayCount), "1");
}

// When the output's operations fail from the first Play, the player logs the device as
// unrecoverable and stays idle; once they work again, Play takes B and plays it through to a
// counted end.
TEST_F(PlayerTest, AFailingDeviceOperationLeavesThePlayerIdle) {
    const std::string file = Constant("long.wav", 1000, 3000);
    AddTrack("A", file);
    AddTrack("B", file);
    Player& player = MakePlayer();
    Queue({"A", "B"});
    output_->FailOperations(true);
    player.PlayBtnClick(false);
    Tick(5);
    EXPECT_TRUE(Logged("*** WaveOut device encountered an unrecoverable problem"));
    EXPECT_FALSE(player.PlayerActive());
    output_->FailOperations(false);
    player.PlayBtnClick(false);
    ASSERT_TRUE(TickUntil([&] { return player.CurrentTrackKey() == "B"; }));
    ASSERT_TRUE(TickUntil([&] { return player.CurrentTrackKey().empty(); }));
    EXPECT_EQ(Field("B", database::PlayCount), "1");
}

} // namespace
} // namespace jk::playback::test
