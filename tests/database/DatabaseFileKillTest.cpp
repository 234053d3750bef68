// A save killed at any moment leaves the old or the new database whole: the real save program is
// killed with SIGKILL at random moments and the file is read back after each kill.

#include "DatabaseFileTest.h"
#include "support/FakeClock.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

namespace jk::database::testing {
namespace {

class DatabaseFileKillTest : public DatabaseFileTestBase {
protected:
    // Starts the save loop on the folder; returns its process id once it has opened the
    // database (-1 when it ended before).
    pid_t StartSaveLoop(const std::string& saves) {
        int out[2];
        if (pipe(out) != 0) {
            return -1;
        }
        const std::string tool = std::string(JK_BIN_DIR) + "/db_save_loop";
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execl(tool.c_str(), tool.c_str(), folder_.c_str(), saves.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        std::string said;
        char c = 0;
        while (said.find("opened\n") == std::string::npos && read(out[0], &c, 1) == 1) {
            said += c;
        }
        close(out[0]);
        return said.find("opened\n") == std::string::npos ? -1 : pid;
    }

    static int Wait(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }
};

TEST_F(DatabaseFileKillTest, KilledSavesLeaveTheOldOrTheNewFileWhole) {
    // A library of 20,000 records, sorted as the program keeps it.
    Database generated(jk::test::RealClock());
    for (int i = 0; i < 20000; ++i) {
        const std::string n = std::to_string(100000 + i);
        generated.AppendRecord(MakeRecord({{AlbumArtist, "Artist " + std::to_string(i % 700)},
                                           {AlbumTitle, "Album " + std::to_string(i % 1900)},
                                           {TrackNumber, std::to_string(10 + i % 12)},
                                           {TrackTitle, "A track title number " + n},
                                           {Genre, "Rock"},
                                           {Year, "1999"},
                                           {DatabaseKey, "0" + n + "KEY"},
                                           {FileName, "/music/Artist/Album/" + n + " - Track.mp3"},
                                           {PlayingTime, "245000"},
                                           {Comment, "Some comment text for realism"}}));
    }
    generated.RebuildDatabaseIndexes(true);
    const std::string original = generated.ToText();
    WriteDb(original);

    std::mt19937 random(20261212);
    std::uniform_int_distribution<int> delay_us(0, 150000);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const pid_t pid = StartSaveLoop("0");
        ASSERT_GT(pid, 0);
        usleep(static_cast<useconds_t>(delay_us(random)));
        kill(pid, SIGKILL);
        const int status = Wait(pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;

        // Whatever the moment, the file is a whole database: the original with some play count.
        const std::string text = ReadFile(DbPath());
        Database reread(jk::test::RealClock());
        ASSERT_EQ(reread.LoadFromText(text).status, LayoutStatus::Current);
        ASSERT_EQ(reread.Count(), 20000);
        Database expected(jk::test::RealClock());
        ASSERT_EQ(expected.LoadFromText(original).status, LayoutStatus::Current);
        expected.SetDbField(0, reread.GetDbField(0, PlayCount), PlayCount);
        ASSERT_TRUE(text == expected.ToText());
    }

    // Leftover temporary files carry names of their own and are cleared by the next start.
    for (const std::string& name : FilesIn()) {
        EXPECT_TRUE(name == "Jukora.db" || name == "UsedKeys.txt" ||
                    name.rfind("Jukora.db.tmp", 0) == 0 || name.rfind("UsedKeys.txt.tmp", 0) == 0)
            << name;
    }
    const pid_t last = StartSaveLoop("1");
    ASSERT_GT(last, 0);
    const int status = Wait(last);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(FilesIn(), (std::vector<std::string>{"Jukora.db", "UsedKeys.txt"}));
    Database reread(jk::test::RealClock());
    ASSERT_EQ(reread.LoadFromText(ReadFile(DbPath())).status, LayoutStatus::Current);
    EXPECT_EQ(reread.GetDbField(0, PlayCount), "1");
}

} // namespace
} // namespace jk::database::testing
