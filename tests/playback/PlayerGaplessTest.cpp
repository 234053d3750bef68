#include "playback/Player.h"

#include "MonitorRecorder.h"
#include "PlayerFixture.h"
#include "playback/AudioFileReader.h"

#include "ToneSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace jk::playback::test {
namespace {

// Every frame of a file as the reader plays it.
Samples Decode(const std::string& path) {
    Samples all = jk::test::DecodeFile(path);
    EXPECT_FALSE(all.empty()) << path;
    return all;
}

class PlayerGaplessTest : public PlayerTest {
protected:
    std::string Make(const std::string& name, const std::string& input,
                     const std::string& effects) {
        return jk::test::MakeSoundFile(folder_.Path(), name, input, effects, 160);
    }
};

TEST_F(PlayerGaplessTest, PlayOnJoinsTheHalvesOfOneToneSampleExactly) {
    // One tone cut inside an MPEG frame into two MP3 files: played on, the two make the whole
    // tone again, with neither a gap nor an overlap at the join.
    const std::string tone =
        Make("tone.wav", "-n -r 44100 -c 2 -b 16", "synth 4.2 sine 440 vol 0.5");
    const int cut = 140000;
    const std::string first =
        Make("a.mp3", jk::test::Quote(tone), "trim 0 " + std::to_string(cut) + "s");
    const std::string second =
        Make("b.mp3", jk::test::Quote(tone), "trim " + std::to_string(cut) + "s");
    Samples whole = Decode(first);
    ASSERT_EQ(whole.size(), static_cast<std::size_t>(2 * cut));
    const Samples rest = Decode(second);
    whole.insert(whole.end(), rest.begin(), rest.end());

    AddTrack("A", first);
    AddTrack("B", second);
    AddTrack("C", Constant("c.wav", 300, 1000));
    Player& player = MakePlayer();
    Queue({"A", "B", "C"});
    player.PlayBtnClick(false);
    ASSERT_TRUE(TickUntil([&] { return player.CurrentTrackKey() == "A"; }));
    ASSERT_TRUE(TickUntil([&] { return player.FollowerReady(); }));
    EXPECT_EQ(player.CurrentTrackKey(), "A") << "B waits in the other pair";
    ASSERT_TRUE(TickUntil([&] { return player.CurrentTrackKey() == "B"; }));
    EXPECT_TRUE(player.PlayerActive()) << "no idle moment between A and B";
    EXPECT_EQ(Field("A", database::PlayCount), "1");
    EXPECT_EQ(display_.Marquee(Marquee::Track), "Title B");
    ASSERT_TRUE(TickUntil([&] { return player.CurrentTrackKey() == "C"; }));
    ASSERT_TRUE(TickUntil([&] { return player.CurrentTrackKey().empty(); }));
    EXPECT_EQ(Field("B", database::PlayCount), "1");
    EXPECT_EQ(Field("C", database::PlayCount), "1");
    // Only the last track waits for its queued audio before the player goes idle.
    EXPECT_EQ(CountLogged("Loading"), 3);

    const Samples& played = output_->Played();
    // The tone starts with a zero sample: find it by its first sound.
    const auto first_sound = [](const Samples& s) {
        return std::find_if(s.begin(), s.end(), [](std::int16_t v) { return v != 0; }) - s.begin();
    };
    const std::ptrdiff_t start = first_sound(played) - first_sound(whole);
    ASSERT_GE(start, 0);
    ASSERT_GE(played.size(), static_cast<std::size_t>(start) + whole.size());
    const auto mismatch = std::mismatch(whole.begin(), whole.end(), played.begin() + start);
    EXPECT_EQ(mismatch.first, whole.end())
        << "first difference at frame " << (mismatch.first - whole.begin()) / 2 << " (join at "
        << cut << ")";
    // C follows B at once as well.
    EXPECT_EQ(played[static_cast<std::size_t>(start) + whole.size()], 1000);
}

TEST_F(PlayerGaplessTest, StopOrSeekDropsTheWaitingTrack) {
    const std::string file = Constant("a.wav", 4000, 5000);
    AddTrack("A", file);
    AddTrack("B", file);
    Player& player = MakePlayer();
    Queue({"A", "B"});
    player.PlayBtnClick(false);
    ASSERT_TRUE(TickUntil([&] { return player.FollowerReady(); }));
    EXPECT_TRUE(chain_->OtherReader().IsOpen());
    // A seek back puts B away; it lines up again near the end.
    player.TrackPosSldrTrack();
    player.TrackPosSldrChange(500);
    player.TrackPosSldrTrackEnd();
    EXPECT_FALSE(player.FollowerReady());
    EXPECT_FALSE(chain_->OtherReader().IsOpen());
    ASSERT_TRUE(TickUntil([&] { return player.FollowerReady(); }));
    player.StopBtnClick(false);
    EXPECT_FALSE(player.FollowerReady());
    ASSERT_TRUE(TickUntil([&] { return player.CurrentTrackKey().empty(); }));
    Tick(10);
    EXPECT_EQ(queue_.size(), 1u) << "B was only looked at, not taken";
    EXPECT_EQ(Field("A", database::PlayCount), "1");
}

} // namespace
} // namespace jk::playback::test
