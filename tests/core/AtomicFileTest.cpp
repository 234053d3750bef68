#include "core/AtomicFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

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

} // namespace
} // namespace jk::core
