/*
 * Tests the marker-file handshake run by StopMarkers inside a fresh temporary folder. At start-up,
 * any leftover "Stop" or "Stopped" file turns into a single "Started" file. Each one-second tick
 * then deletes "Started", and it answers a "Stop" with exactly one press while leaving "Stopped"
 * behind. A folder that does not exist causes no press and no failure. Presses are counted through
 * the callback passed to the constructor.
 */
#include "jukebox/StopMarkers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace jk::jukebox {
namespace {

class StopMarkersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps concurrent test processes apart, and remove_all clears
        // anything an earlier run with the same id left behind.
        folder_ = fs::temp_directory_path() / ("jk_stop_markers_" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Returned with a trailing slash so that a subfolder name can be appended directly, as the
    // missing-folder test does.
    std::string Folder() const { return folder_.string() + "/"; }
    bool Has(const char* name) const { return fs::exists(folder_ / name); }
    // Creates an empty file; only its existence is ever checked.
    void Make(const char* name) const { std::ofstream(folder_ / name).close(); }

    fs::path folder_;
    int presses_ = 0;
};

TEST_F(StopMarkersTest, MarkersLeftOverBecomeStartedAtStartUp) {
    const struct {
        bool stop;
        bool stopped;
    } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const auto& c : cases) {
        // "Stop" and "Stopped" need no clearing here, because the previous case's expectations
        // already require AtStartUp to have removed them.
        fs::remove(folder_ / "Started");
        if (c.stop) {
            Make("Stop");
        }
        if (c.stopped) {
            Make("Stopped");
        }
        StopMarkers markers(Folder(), [this] { ++presses_; });
        markers.AtStartUp();
        // Labels failures with both flags as digits, e.g. "10" for a "Stop" file alone.
        const std::string what = std::to_string(c.stop) + std::to_string(c.stopped);
        EXPECT_FALSE(Has("Stop")) << what;
        EXPECT_FALSE(Has("Stopped")) << what;
        EXPECT_EQ(Has("Started"), c.stop || c.stopped) << what;
    }
    EXPECT_EQ(presses_, 0);
}

TEST_F(StopMarkersTest, EachSecondClearsStartedAndAnswersAStop) {
    StopMarkers markers(Folder(), [this] { ++presses_; });
    Make("Started");
    markers.OneSecondTick({});
    EXPECT_FALSE(Has("Started"));
    EXPECT_EQ(presses_, 0);

    Make("Stop");
    markers.OneSecondTick({});
    EXPECT_FALSE(Has("Stop"));
    EXPECT_TRUE(Has("Stopped"));
    EXPECT_EQ(presses_, 1);
    // Answered once: "Stopped" stays for the other program to see.
    markers.OneSecondTick({});
    EXPECT_TRUE(Has("Stopped"));
    EXPECT_EQ(presses_, 1);
}

TEST_F(StopMarkersTest, AFolderThatIsGoneIsNoFault) {
    StopMarkers markers(Folder() + "gone/", [this] { ++presses_; });
    markers.AtStartUp();
    markers.OneSecondTick({});
    EXPECT_EQ(presses_, 0);
}

} // namespace
} // namespace jk::jukebox
