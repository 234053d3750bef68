/*
 * Tests of the player's A-B loop points, of playing a chosen track at once, and of rendering
 * tracks to WAV files, most of them run on the PlayerTest fixture's capturing output and fake
 * clock. Each test adds tracks made of constant-valued WAVs, queues their keys, starts the player
 * and drives it with Tick or TickUntil. It then checks loop positions, temporary messages,
 * indicator looks, play counts or the files written. The rendering test also sleeps in real time
 * between ticks, because it waits on a host callback under a wall-clock limit.
 */
#include "playback/Player.h"

#include "PlayerFixture.h"
#include "playback/AudioFileReader.h"
#include "playback/PlayerText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace jk::playback::test {
namespace {

// Each case sets the loop start 25 ticks into playback and the end a given number of ticks later.
// At 8 ticks (about 800 ms) the end is refused and stays at the file's 9000 ms; at 30 ticks it is
// taken, 200 ms past the reader's position.
TEST_F(PlayerTest, LoopEndTooCloseToTheStartIsIgnored) {
    struct Case {
        int ticks_after_start;
        bool taken;
    };
    const Case cases[] = {{8, false}, {30, true}};
    AddTrack("A", Constant("a.wav", 9000, 8000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks_after_start);
        // MakePlayer replaces the previous round's player and rebuilds the database indexes, so
        // each case starts from a fresh player.
        Player& player = MakePlayer();
        Queue({"A"});
        player.PlayBtnClick(false);
        ASSERT_TRUE(TickUntil([&] { return player.PlayerActive(); }));
        Tick(25);
        player.PointABtnMouseDown();
        const std::int64_t at_start = chain_->CurrentReader().Position();
        player.PointABtnMouseUp(false);
        // The expected start is the reader's position at the press, minus the chain's output
        // latency, minus a further 300 ms.
        EXPECT_EQ(player.LoopStart(), at_start - chain_->OutputLatency() - 300);
        EXPECT_EQ(player.LoopEnd(), 9000) << "an end too close to the new start is reset";
        EXPECT_EQ(temp_messages_.back(), "Loop START point set");
        Tick(c.ticks_after_start);
        player.PointBBtnMouseDown();
        const std::int64_t at_end = chain_->CurrentReader().Position();
        player.PointBBtnMouseUp(false);
        EXPECT_EQ(player.LoopEnd(), c.taken ? at_end + 200 : 9000);
        EXPECT_EQ(temp_messages_.back() == "Loop END point set", c.taken);
        player.ABClearBtnClick();
        EXPECT_EQ(player.LoopEnd(), -1);
        EXPECT_EQ(player.LoopStart(), 0);
        EXPECT_EQ(temp_messages_.back(), "START and END points reset");
        player.StopBtnClick(false);
        ASSERT_TRUE(TickUntil([&] { return player.CurrentTrackKey().empty(); }));
    }
}

TEST_F(PlayerTest, LoopWithoutAnEndPlaysToTheFileEndAndRestartsAtTheStart) {
    AddTrack("A", Constant("a.wav", 3000, 8000));
    Player& player = MakePlayer();
    Queue({"A"});
    player.PlayBtnClick(false);
    ASSERT_TRUE(TickUntil([&] { return player.PlayerActive(); }));
    Tick(5);
    player.ABLoopBtnClick();
    EXPECT_TRUE(player.LoopActive());
    // The test itself never sets an end, and here LoopEnd is the file's 3000 ms less 20 ms, which
    // gives 2980.
    EXPECT_EQ(player.LoopEnd(), 2980) << "an end before the start: the file's end - 20 ms";
    EXPECT_EQ(display_.Look(PlayerIndicator::Loop), IndicatorLook::Lit);
    EXPECT_EQ(temp_messages_.back(),
              "Track will loop between START and END points\nPress Clear button to stop looping");
    // Near the end the loop goes back to its start: a second of the old place, a pause of a
    // second, then the start with a short fade-in.
    ASSERT_TRUE(TickUntil([&] { return chain_->CurrentReader().Position() > 2480; }));
    // Each of the two waits is limited to 15 ticks, 1.5 s of fake time, which bounds how long the
    // old audio and the pause may each take.
    ASSERT_TRUE(TickUntil([&] { return player.Paused(); }, 15));
    ASSERT_TRUE(TickUntil([&] { return !player.Paused(); }, 15));
    Tick(3);
    EXPECT_LT(chain_->CurrentReader().Position(), 600);
    EXPECT_TRUE(player.PlayerActive());
    EXPECT_EQ(player.CurrentTrackKey(), "A");
    // The play count field stays empty until the track actually ends.
    EXPECT_EQ(Field("A", database::PlayCount), "") << "a looping track has not ended";
    player.ABClearBtnClick();
    EXPECT_EQ(temp_messages_.back(), "START and END points reset\nTrack loop cancelled");
    EXPECT_FALSE(player.LoopActive());
    // Clearing the loop lets A play out to its end, and only then does its count become 1.
    ASSERT_TRUE(TickUntil([&] { return player.CurrentTrackKey().empty(); }));
    EXPECT_EQ(Field("A", database::PlayCount), "1");
}

TEST_F(PlayerTest, PlayImmediatePlaysTheChosenTrackAlsoWhenStopped) {
    const std::string file = Constant("a.wav", 2000, 8000);
    AddTrack("A", file);
    AddTrack("B", file);
    AddTrack("C", file);
    for (const bool stopped_first : {false, true}) {
        SCOPED_TRACE(stopped_first);
        Player& player = MakePlayer();
        // queue_ is assigned rather than appended to, so each round starts with exactly A and B
        // whatever the last round left.
        queue_ = {"A", "B"};
        player.PlayBtnClick(false);
        ASSERT_TRUE(TickUntil([&] { return player.CurrentTrackKey() == "A"; }));
        Tick(3);
        if (stopped_first) {
            player.StopBtnClick(false);
            ASSERT_TRUE(TickUntil([&] { return player.CurrentTrackKey().empty(); }));
        }
        player.PlayImmediate(Index("C"), false);
        ASSERT_TRUE(TickUntil([&] { return player.CurrentTrackKey() == "C"; }));
        ASSERT_TRUE(TickUntil([&] { return player.CurrentTrackKey() != "C"; }));
        // After a stop only the chosen track plays.
        EXPECT_EQ(player.CurrentTrackKey(), stopped_first ? "" : "B");
        // The player is destroyed and the capture output stopped, which clears started_, paused_
        // and heard_ so the next round starts from a stopped device.
        player_.reset();
        output_->Stop();
    }
}

TEST_F(PlayerTest, RenderTargetNamesReplaceTheForbiddenCharacters) {
    struct Case {
        std::string title;
        bool prefix;
        int sequence;
        std::string expected;
    };
    // Each forbidden character becomes '-' and the prefix is sequence + 1 in two digits, so 0
    // gives "01" and 11 gives "12". With the prefix, the inner spaces after "12 " survive
    // trimming.
    const Case cases[] = {
        {"AC/DC: Live?", false, 0, "/out/AC-DC- Live-.wav"},
        {"AC/DC: Live?", true, 0, "/out/01 AC-DC- Live-.wav"},
        // The number goes in front before the name is trimmed.
        {"  \"100%\" <*|\\>  ", true, 11, "/out/12   -100-- -----.wav"},
        {"  \"100%\" <*|\\>  ", false, 11, "/out/-100-- -----.wav"},
        {"Plain", false, 3, "/out/Plain.wav"},
    };
    // Every case is checked with and without a trailing slash on the folder, and both must give
    // the same path.
    for (const Case& c : cases) {
        EXPECT_EQ(WaveTargetName(c.title, "/out", c.prefix, c.sequence), c.expected);
        EXPECT_EQ(WaveTargetName(c.title, "/out/", c.prefix, c.sequence), c.expected);
    }
}

TEST_F(PlayerTest, RenderingWritesEachTrackToItsNumberedFileAndEnds) {
    AddTrack("A", Constant("a.wav", 400, 8000), {{database::TrackTitle, "AC/DC: Live?"}});
    AddTrack("B", Constant("b.wav", 300, 6000), {{database::TrackTitle, "Two"}});
    int ended = 0;
    host_.render_ended = [&] { ++ended; };
    PlayerSettings settings;
    // Crossfade is set so the test can see rendering switch it to PlayOn and restore it
    // afterwards.
    settings.track_end_action = TrackEndAction::Crossfade;
    Player& player = MakePlayer(settings);
    Queue({"A", "B"});
    const jk::test::TempFolder out("jk_render");
    player.BeginRenderToFiles(out.Path().string());
    EXPECT_TRUE(player.RenderToFile());
    EXPECT_EQ(player.Settings().track_end_action, TrackEndAction::PlayOn)
        << "no crossfades between rendered files";
    // The wait is for the render_ended callback under a 20 s wall-clock limit, not a tick count.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ended == 0 && std::chrono::steady_clock::now() < give_up) {
        Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(ended, 1);
    EXPECT_FALSE(player.RenderToFile());
    EXPECT_EQ(player.Settings().track_end_action, TrackEndAction::Crossfade);
    EXPECT_EQ(display_.Marquee(Marquee::Album), "End of Playlist");
    const struct {
        std::string name;
        std::int64_t length;
    } files[] = {{"01 AC-DC- Live-.wav", 400}, {"02 Two.wav", 300}};
    for (const auto& file : files) {
        AudioFileReader reader;
        ASSERT_TRUE(reader.SetFileName(out / file.name)) << file.name;
        EXPECT_EQ(reader.Length(), file.length) << file.name;
    }
    EXPECT_EQ(Field("A", database::PlayCount), "1");
    EXPECT_EQ(Field("B", database::PlayCount), "1");
}

} // namespace
} // namespace jk::playback::test
