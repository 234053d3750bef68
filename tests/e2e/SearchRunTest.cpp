// Runs the real program's collection search: "/h /SS" searches the folders of the settings
// file without any window interaction, and the stop marker ends the program cleanly afterwards.

#include "ProgramRun.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using jk::test::Patience;
using jk::test::ProgramSandbox;
using jk::test::RunQuiet;
using namespace std::chrono_literals;

namespace {

// A short MP3 with the given tags (album artist, album, title, track number) at `path`.
void MakeTrack(const fs::path& path, const std::string& artist, const std::string& album,
               const std::string& title, int number) {
    fs::create_directories(path.parent_path());
    const std::string wav = path.string() + ".wav";
    ASSERT_TRUE(RunQuiet("sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth 0.3 sine 440"));
    ASSERT_TRUE(RunQuiet("lame --quiet -b 128 '" + wav + "' '" + path.string() + "'"));
    fs::remove(wav);
    ASSERT_TRUE(RunQuiet("mid3v2 -a '" + artist + "' -A '" + album + "' -t '" + title + "' -T " +
                         std::to_string(number) + " '" + path.string() + "'"));
}

// Records of the database file that name `file` in their FileName field.
int RecordsNaming(const std::string& database, const std::string& file) {
    int count = 0;
    std::istringstream lines(database);
    for (std::string line; std::getline(lines, line);) {
        count += line.find("\t" + file + "\t") != std::string::npos ? 1 : 0;
    }
    return count;
}

// Runs "/h /SS" until the search has ended, then stops the program through the marker. The log
// of an earlier run is moved aside first, so only this run's lines are waited for.
void SearchOnce(ProgramSandbox& box) {
    if (fs::exists(box.Home() / "Jukora.log")) {
        fs::rename(box.Home() / "Jukora.log", box.Home() / "Jukora.earlier.log");
    }
    const pid_t pid = box.Start({"/h", "/SS"});
    ASSERT_TRUE(box.WaitForText("Jukora.log", "Music file search panel closed", Patience(30s)))
        << box.ReadHomeFile("Jukora.log");
    std::ofstream(box.Home() / "Stop").close();
    ASSERT_EQ(box.Wait(pid, Patience(10s)), 0) << box.ReadHomeFile("Jukora.log");
}

} // namespace

TEST(SearchRun, HiddenSearchOfTheSearchListCataloguesTheFilesOnceAndStopsCleanly) {
    ProgramSandbox box;
    const fs::path music = box.Root() / "music";
    const fs::path first = music / "Abba" / "Gold" / "01 Waterloo.mp3";
    const fs::path second = music / "Abba" / "Gold" / "02 SOS.mp3";
    MakeTrack(first, "Abba", "Gold", "Waterloo", 1);
    MakeTrack(second, "Abba", "Gold", "SOS", 2);
    {
        std::ofstream ini(box.Home() / "Jukora.ini");
        ini << "[SearchPaths]\n000=1" << music.string() << "\n";
    }

    SearchOnce(box);
    std::string database = box.ReadHomeFile("Jukora.db");
    EXPECT_EQ(RecordsNaming(database, first.string()), 1) << database;
    EXPECT_EQ(RecordsNaming(database, second.string()), 1);
    EXPECT_NE(database.find("Abba\tGold\t01\t\tWaterloo\t"), std::string::npos) << database;
    EXPECT_NE(box.ReadHomeFile("Jukora.log").find("2 new tracks added to"), std::string::npos);

    // A second search finds nothing new and changes no record.
    SearchOnce(box);
    const std::string again = box.ReadHomeFile("Jukora.db");
    EXPECT_EQ(RecordsNaming(again, first.string()), 1);
    EXPECT_EQ(RecordsNaming(again, second.string()), 1);
}
