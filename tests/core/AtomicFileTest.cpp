#include "core/AtomicFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace jk::core {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
    std::string text;
    ReadWholeFile(path.string(), text);
    return text;
}

class AtomicFileTest : public ::testing::Test {
protected:
    void Write(const fs::path& path, const std::string& text) {
        ASSERT_TRUE(WriteFileAtomically(path.string(), text));
    }
    jk::test::TempFolder folder_;
};

// A file reached through a link (absolute, relative, a chain of two) is replaced where it lives:
// the links stay links and everyone reading through them sees the new text.
TEST_F(AtomicFileTest, WriteThroughASymbolicLinkUpdatesTheTargetAndKeepsTheLink) {
    const fs::path real_dir = folder_.Path() / "elsewhere";
    const fs::path user_dir = folder_.Path() / "user";
    fs::create_directories(real_dir);
    fs::create_directories(user_dir);
    const fs::path target = real_dir / "Jukora.db";
    Write(target, "old");
    chmod(target.c_str(), 0640);

    struct Case {
        const char* what;
        fs::path link;
        fs::path points_to;
    };
    const Case cases[] = {
        {"absolute link", user_dir / "absolute.db", target},
        {"relative link", user_dir / "relative.db", fs::path("../elsewhere/Jukora.db")},
        {"link to a link", user_dir / "chain.db", user_dir / "absolute.db"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_symlink(c.points_to, c.link);
        const std::string text = "new text " + std::to_string(++n);
        std::string error;
        ASSERT_TRUE(WriteFileAtomically(c.link.string(), text, &error)) << error;
        EXPECT_TRUE(fs::is_symlink(c.link));
        EXPECT_EQ(fs::read_symlink(c.link), c.points_to);
        EXPECT_EQ(Read(target), text);
        EXPECT_EQ(Read(c.link), text);
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
    // No temporary file is left in either folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(real_dir), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(user_dir), fs::directory_iterator()), 3);
}

TEST_F(AtomicFileTest, LinkToAMissingFileCreatesTheTargetAndALoopFailsCleanly) {
    const fs::path link = folder_.Path() / "link.db";
    fs::create_symlink("made.db", link);
    ASSERT_TRUE(WriteFileAtomically(link.string(), "made"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(folder_.Path() / "made.db"), "made");

    const fs::path a = folder_.Path() / "a";
    const fs::path b = folder_.Path() / "b";
    fs::create_symlink(b, a);
    fs::create_symlink(a, b);
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(a.string(), "never", &error));
    EXPECT_TRUE(fs::is_symlink(a));
    EXPECT_TRUE(fs::is_symlink(b));
}

// The rename needs only the folder's permission, so a read-only file must be refused by looking
// at the file itself; the mode bits decide even for a user who may override permissions.
TEST_F(AtomicFileTest, ReadOnlyFileIsNeverReplaced) {
    const fs::path path = folder_.Path() / "Jukora.db";
    Write(path, "kept");
    EXPECT_FALSE(FileIsReadOnly(path.string()));
    chmod(path.c_str(), 0444);
    EXPECT_TRUE(FileIsReadOnly(path.string()));
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(path.string(), "replaced", &error));
    EXPECT_NE(error.find("read-only"), std::string::npos) << error;
    EXPECT_EQ(Read(path), "kept");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_.Path()), fs::directory_iterator()), 1);

    // Through a link the target's permission counts.
    const fs::path link = folder_.Path() / "link.db";
    fs::create_symlink(path, link);
    EXPECT_TRUE(FileIsReadOnly(link.string()));
    EXPECT_FALSE(WriteFileAtomically(link.string(), "replaced"));
    EXPECT_EQ(Read(path), "kept");

    chmod(path.c_str(), 0644);
    EXPECT_TRUE(WriteFileAtomically(link.string(), "replaced"));
    EXPECT_EQ(Read(path), "replaced");
    EXPECT_FALSE(FileIsReadOnly((folder_.Path() / "missing").string()));
}

// The names in a folder, to see that no temporary file is left behind.
std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::span<const std::uint8_t> AsBytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

using Names = std::vector<std::string>;

// Until Commit the target keeps its old content and the new one lives in a temporary file
// beside it; Commit replaces the whole file (a shorter text leaves nothing of the old one) and
// keeps its permission bits.
TEST_F(AtomicFileTest, WriterCommitReplacesTheWholeFileAndKeepsItsPermissions) {
    const fs::path path = folder_.Path() / "playlist.txt";
    Write(path, std::string(1000, 'o'));
    chmod(path.c_str(), 0640);
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(path.string())) << writer.Error();
    EXPECT_TRUE(writer.IsOpen());
    EXPECT_EQ(writer.TargetPath(), path.string());
    ASSERT_TRUE(writer.Write("first line\n"));
    ASSERT_TRUE(writer.Write(AsBytes("second line\n")));
    EXPECT_EQ(writer.Size(), 23u);
    EXPECT_EQ(Read(path), std::string(1000, 'o'));
    EXPECT_TRUE(fs::exists(writer.TemporaryPath()));
    EXPECT_EQ(fs::path(writer.TemporaryPath()).parent_path(), folder_.Path());

    ASSERT_TRUE(writer.Commit()) << writer.Error();
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(Read(path), "first line\nsecond line\n");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(NamesIn(folder_.Path()), Names{"playlist.txt"});

    // A new file gets rw-r--r--, and an empty content is a content too.
    const fs::path fresh = folder_.Path() / "fresh.txt";
    ASSERT_TRUE(writer.Open(fresh.string()));
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(Read(fresh), "");
    EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    EXPECT_TRUE(writer.Commit()); // nothing open: nothing to do
}

// However the new content is given up (Abandon, destruction, a second Open), the old file is
// left whole and no temporary file stays behind.
TEST_F(AtomicFileTest, WriterGivenUpLeavesTheOldFileAndNoTemporaryFile) {
    const fs::path path = folder_.Path() / "cache.dat";
    Write(path, "old content");
    const fs::path other = folder_.Path() / "other.dat";
    enum class Ending { Abandon, Destruction, OpenAgain };
    for (const Ending ending : {Ending::Abandon, Ending::Destruction, Ending::OpenAgain}) {
        SCOPED_TRACE(static_cast<int>(ending));
        {
            AtomicFileWriter writer;
            ASSERT_TRUE(writer.Open(path.string()));
            ASSERT_TRUE(writer.Write(std::string(200000, 'n')));
            const std::string temporary = writer.TemporaryPath();
            EXPECT_TRUE(fs::exists(temporary));
            if (ending == Ending::Abandon) {
                writer.Abandon();
                EXPECT_FALSE(writer.IsOpen());
                EXPECT_FALSE(fs::exists(temporary));
                EXPECT_TRUE(writer.Commit()); // nothing is open any more
            } else if (ending == Ending::OpenAgain) {
                ASSERT_TRUE(writer.Open(other.string()));
                EXPECT_FALSE(fs::exists(temporary));
                ASSERT_TRUE(writer.Write("other"));
                ASSERT_TRUE(writer.Commit());
            }
        }
        EXPECT_EQ(Read(path), "old content");
        const Names expected =
            ending == Ending::OpenAgain ? Names{"cache.dat", "other.dat"} : Names{"cache.dat"};
        EXPECT_EQ(NamesIn(folder_.Path()), expected);
    }
}

// Pieces of every size, from single bytes to several megabytes, arrive in order, and a header
// written at the end over the first bytes lands where it belongs.
TEST_F(AtomicFileTest, WriterStreamsLargeContentInPiecesOfAnySize) {
    const fs::path path = folder_.Path() / "render.wav";
    Write(path, "short old file");
    std::string expected;
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(path.string()));
    ASSERT_TRUE(writer.Write(std::string(8, '\0'))); // the header, filled in at the end
    expected += std::string(8, '\0');
    std::uint32_t seed = 1;
    for (const std::size_t size :
         {1u, 7u, 4096u, 65535u, 65536u, 65537u, 1u, 3000000u, 100u, 9000000u, 2u}) {
        std::string piece(size, '\0');
        for (char& c : piece) {
            seed = seed * 1103515245u + 12345u;
            c = static_cast<char>(seed >> 24);
        }
        ASSERT_TRUE(writer.Write(piece));
        expected += piece;
    }
    ASSERT_TRUE(writer.WriteAt(0, AsBytes("HEADER!!")));
    expected.replace(0, 8, "HEADER!!");
    EXPECT_EQ(writer.Size(), expected.size());
    ASSERT_TRUE(writer.Commit()) << writer.Error();
    const std::string back = Read(path);
    ASSERT_EQ(back.size(), expected.size());
    EXPECT_TRUE(back == expected);
    EXPECT_EQ(NamesIn(folder_.Path()), Names{"render.wav"});
}

// A folder that cannot take a new file: the writer does not open, names the target and says why.
TEST_F(AtomicFileTest, WriterReportsAFolderThatTakesNoFile) {
    struct Case {
        const char* what;
        std::string path;
    };
    std::vector<Case> cases = {
        {"missing folder", (folder_.Path() / "missing" / "a.txt").string()},
        {"kernel's folder", "/proc/jk-atomic-file-test.txt"},
    };
    const fs::path locked = folder_.Path() / "locked";
    fs::create_directories(locked);
    chmod(locked.c_str(), 0555);
    if (geteuid() != 0) { // root writes whatever the folder's permissions say
        cases.push_back({"read-only folder", (locked / "a.txt").string()});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AtomicFileWriter writer;
        EXPECT_FALSE(writer.Open(c.path));
        EXPECT_FALSE(writer.IsOpen());
        EXPECT_EQ(writer.FailedStep(), AtomicFileStep::Open);
        EXPECT_NE(writer.ErrorNumber(), 0);
        EXPECT_NE(writer.Error().find(c.path), std::string::npos) << writer.Error();
        EXPECT_FALSE(writer.Write("never"));
        EXPECT_FALSE(fs::exists(c.path));
    }
    chmod(locked.c_str(), 0755);
    EXPECT_TRUE(fs::is_empty(locked));
}

// A disk that fills up (a file-size limit stands in for it) and a rename that cannot happen:
// the step and the reason are reported, later writes are refused, the old file stays whole and
// the temporary file goes.
TEST_F(AtomicFileTest, WriterFailuresLeaveTheOldFileWhole) {
    const fs::path path = folder_.Path() / "Jukora.db";
    Write(path, "old database");
    {
        AtomicFileWriter writer;
        bool opened = false;
        bool wrote = false;
        bool refused_later = false;
        bool committed = true;
        {
            const test::FileSizeLimit full_disk(256 * 1024);
            ASSERT_TRUE(full_disk.Active());
            opened = writer.Open(path.string());
            wrote = opened;
            for (int i = 0; wrote && i < 100; ++i) {
                wrote = writer.Write(std::string(10000, 'x'));
            }
            refused_later = !writer.Write("y");
            committed = writer.Commit();
        }

        ASSERT_TRUE(opened) << writer.Error();
        EXPECT_FALSE(wrote);
        EXPECT_TRUE(refused_later);
        EXPECT_FALSE(committed);
        EXPECT_EQ(writer.FailedStep(), AtomicFileStep::Write);
        EXPECT_EQ(writer.ErrorNumber(), EFBIG);
        EXPECT_NE(writer.Error().find("cannot write " + path.string() + ".tmp"), std::string::npos)
            << writer.Error();
        EXPECT_EQ(Read(path), "old database");
        EXPECT_EQ(NamesIn(folder_.Path()), Names{"Jukora.db"});
    }
    {
        // A folder where the file should be: the rename fails, nothing is left over.
        const fs::path busy = folder_.Path() / "busy";
        fs::create_directories(busy / "inside");
        AtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(busy.string())) << writer.Error();
        ASSERT_TRUE(writer.Write("text"));
        EXPECT_FALSE(writer.Commit());
        EXPECT_EQ(writer.FailedStep(), AtomicFileStep::Replace);
        EXPECT_NE(writer.Error().find("cannot replace " + busy.string()), std::string::npos)
            << writer.Error();
        EXPECT_TRUE(fs::is_directory(busy / "inside"));
        EXPECT_EQ(NamesIn(folder_.Path()), (Names{"Jukora.db", "busy"}));
    }
}

// The temporary file can carry a name of the caller's choosing; without link following a link
// at the path is replaced by the new file itself.
TEST_F(AtomicFileTest, WriterOptionsForTheTemporaryNameAndLinks) {
    const fs::path target = folder_.Path() / "real.mp3";
    Write(target, "real");
    const fs::path link = folder_.Path() / "link.mp3";
    fs::create_symlink(target, link);
    AtomicFileOptions options;
    options.follow_links = false;
    options.temporary_prefix = (folder_.Path() / ".link.mp3.part-").string();
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(link.string(), options));
    EXPECT_EQ(writer.TargetPath(), link.string());
    const std::string name = fs::path(writer.TemporaryPath()).filename().string();
    EXPECT_EQ(name.rfind(".link.mp3.part-", 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string(".link.mp3.part-").size() + 6);
    ASSERT_TRUE(writer.Write("replaced"));
    ASSERT_TRUE(writer.Commit());
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(Read(link), "replaced");
    EXPECT_EQ(Read(target), "real");

    // The default follows it: the link stays, its target changes.
    fs::remove(link);
    fs::create_symlink(target, link);
    ASSERT_TRUE(writer.Open(link.string()));
    EXPECT_EQ(writer.TargetPath(), target.string());
    ASSERT_TRUE(writer.Write("through the link"));
    ASSERT_TRUE(writer.Commit());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(target), "through the link");
}

} // namespace
} // namespace jk::core
