// The player on a sound server of the test's own that is killed while it plays and started again,
// as a user restarting the sound server does: the player reports the loss once, goes idle without
// waiting on the dead server, and plays again on the restarted server when Play is pressed.

#include "playback/Player.h"

#include "PlayerFixture.h"
#include "platform/PulseAudioOutput.h"
#include "platform/SoundServerSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace jk::playback::test {
namespace {

using namespace std::chrono_literals;

class PlayerServerRestartTest : public RealTimePlayerTest {
protected:
    void SetUp() override {
        JK_REQUIRE_SOUND_SERVER(); // the same program that runs the shared server runs this one
        server_ = std::make_unique<jk::test::PrivateSoundServer>();
        ASSERT_TRUE(server_->Ready()) << "could not start a private sound server";
        auto output = std::make_unique<platform::PulseAudioOutput>(server_->Address());
        pulse_ = output.get();
        UseOutput(std::move(output));
    }

    // Whether the restarted server has a stream of ours.
    bool ServerHasOurStream() const {
        return !jk::test::CommandOutput("pactl -s " + server_->Address() +
                                        " list short sink-inputs")
                    .empty();
    }

    std::unique_ptr<jk::test::PrivateSoundServer> server_;
    platform::PulseAudioOutput* pulse_ = nullptr;
};

TEST_F(PlayerServerRestartTest, ALostServerIsReportedOnceAndPlayWorksAgainOnceItIsBack) {
    const std::string file = Constant("long.wav", 4000, 3000);
    AddTrack("A", file);
    AddTrack("B", file);
    Player& player = MakePlayer();
    Queue({"A", "B"});
    player.PlayBtnClick(false);
    server_->Wake();
    ASSERT_TRUE(
        RunUntil([&] { return player.CurrentTrackKey() == "A" && pulse_->PositionMs() > 200; }, 5s))
        << "heard " << pulse_->PositionMs() << " ms";

    server_->Kill();
    ASSERT_TRUE(RunUntil([&] { return !player.PlayerActive(); }, 3s));
    // A while longer: the loss stays one message, and the ticks never wait on the dead server.
    RunFor(500ms);
    EXPECT_EQ(CountLogged("reported an error"), 1);
    EXPECT_TRUE(Logged("*** WaveOut device \"Null Output\" reported an error."));
    EXPECT_EQ(std::count_if(short_messages_.begin(), short_messages_.end(),
                            [](const std::string& text) { return text.starts_with("WaveOut"); }),
              1);
    EXPECT_FALSE(player.PlayerActive());
    EXPECT_FALSE(player.NeedsFastTick());
    EXPECT_FALSE(pulse_->IsOpen());
    EXPECT_EQ(Field("A", database::PlayCount), "");
    EXPECT_LT(longest_call_, 1000ms);

    // Play while the server is still away: refused at once, with the reason.
    player.PlayBtnClick(false);
    RunFor(300ms);
    EXPECT_FALSE(player.PlayerActive());
    EXPECT_EQ(CountLogged("Cannot connect"), 1);
    EXPECT_LT(longest_call_, 1000ms);

    ASSERT_TRUE(server_->Restart()) << "the private sound server did not come back";
    Queue({"B"});
    player.PlayBtnClick(false);
    server_->Wake();
    ASSERT_TRUE(
        RunUntil([&] { return player.CurrentTrackKey() == "B" && pulse_->PositionMs() > 200; }, 5s))
        << "heard " << pulse_->PositionMs() << " ms";
    EXPECT_TRUE(player.PlayerActive());
    EXPECT_TRUE(ServerHasOurStream());
    EXPECT_EQ(CountLogged("reported an error"), 1);
}

} // namespace
} // namespace jk::playback::test
