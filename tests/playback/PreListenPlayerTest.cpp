/*
 * Tests of the pre-listen player against a null output paced by hand. A 440 Hz tone made with sox
 * is played from a start position, and samples are read straight from the player's reader to check
 * the fade-in and the position. The last test checks that a start at the maximum, or a missing
 * file, is refused.
 */
#include "playback/PreListenPlayer.h"

#include "platform/NullOutput.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace jk::playback {
namespace {

// The largest absolute sample over both interleaved channels; widening to int first keeps std::abs
// defined for -32768.
int PeakOf(const std::vector<std::int16_t>& samples) {
    int peak = 0;
    for (const std::int16_t s : samples) {
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    }
    return peak;
}

TEST(PreListenPlayerTest, PlaysFromTheStartSettingWithAFadeInAndStops) {
    test::TempFolder folder("jk_prelisten");
    const std::string path = folder / "tone.wav";
    ASSERT_TRUE(
        test::RunQuiet("sox -n -r 44100 -c 2 -b 16 '" + path + "' synth 24 sine 440 vol 0.5"));
    // With manual pace the test moves the device on itself (Advance) while it reads from the
    // player's reader.
    auto output = std::make_unique<platform::NullOutput>(platform::NullOutput::Pace::Manual);
    platform::NullOutput* device = output.get();
    PreListenPlayer player(std::move(output));

    ASSERT_TRUE(player.PreListen(path, 21000));
    EXPECT_TRUE(player.Playing());
    // The first 10 ms rise from silence; a second later the fade is half-way.
    std::vector<std::int16_t> start(441 * 2);
    ASSERT_EQ(player.Reader().Read(start.data(), 441), 441);
    // Below 1% of the tone's full peak: 16384 / 100 = 163.
    EXPECT_LT(PeakOf(start), 16384 / 100);
    // The reader's position counts in milliseconds: 21000 start + 10 ms read = 21010.
    EXPECT_NEAR(static_cast<double>(player.Reader().Position()), 21010.0, 2.0);
    // The rest of one second (44100 − 441 frames), so the next read starts one second after the
    // start.
    device->Advance(44100 - 441);
    std::vector<std::int16_t> middle(441 * 2);
    ASSERT_EQ(player.Reader().Read(middle.data(), 441), 441);
    // Half the tone's peak, 8192, within 819.
    EXPECT_NEAR(PeakOf(middle), 16384 / 2, 16384 / 20);

    player.Stop();
    EXPECT_FALSE(player.Playing());
    EXPECT_FALSE(player.Reader().IsOpen());
}

TEST(PreListenPlayerTest, NothingPlaysAtTheMaximumStartOrWithoutAFile) {
    test::TempFolder folder("jk_prelisten");
    const std::string path = folder / "tone.wav";
    ASSERT_TRUE(test::RunQuiet("sox -n -r 44100 -c 2 -b 16 '" + path + "' synth 1 sine 440"));
    PreListenPlayer player(
        std::make_unique<platform::NullOutput>(platform::NullOutput::Pace::Manual));
    EXPECT_FALSE(player.PreListen(path, PreListenPlayer::kMaxStartMs));
    EXPECT_FALSE(player.PreListen(folder / "missing.mp3", 20000));
    EXPECT_FALSE(player.Playing());
    EXPECT_FALSE(player.Reader().IsOpen());
}

} // namespace
} // namespace jk::playback
