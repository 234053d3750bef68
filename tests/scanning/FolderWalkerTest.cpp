// The folder walk: which files are taken, in which order, and what is skipped and logged.

#include "scanning/FolderWalker.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace jk::scanning {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary folder, and logged_ gathers every message the walker passes to
// its log callback, so a test can check what was skipped.
class FolderWalkerTest : public ::testing::Test {
protected:
    // Creates any missing parent folders and writes a one-byte file, so a path like
    // "Music/Album/sub/02.mp3" needs no separate folder setup; returns the absolute path.
    std::string Touch(const std::string& relative) {
        const fs::path path = folder_.Path() / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
        return path.string();
    }
    std::string Root() const { return folder_.Path().string(); }

    // Walks `start` to its end; returns the files found, relative to the temporary folder.
    std::vector<std::string> Walk(const std::string& start, FolderWalker::Options options,
                                  FolderWalker::VisitedFolders* shared = nullptr) {
        // Used only when no shared set is passed; a shared set carries the folders visited by
        // earlier walks into this one.
        FolderWalker::VisitedFolders own;
        FolderWalker walker(start, options, shared != nullptr ? *shared : own,
                            [this](const std::string& message, bool, bool important) {
                                EXPECT_TRUE(important);
                                logged_.push_back(message);
                            });
        // Each call enters one more folder and returns false once none is left, so this empty loop
        // runs the walk to its end.
        while (walker.EnterNextFolder()) {
        }
        std::vector<std::string> found;
        for (const auto& path : walker.TakeFound()) {
            // Drops the root and its separator, so the found paths must all lie below the
            // temporary folder.
            found.push_back(path.substr(Root().size() + 1));
        }
        return found;
    }

    jk::test::TempFolder folder_{"jk_walk"};
    std::vector<std::string> logged_;
};

using Files = std::vector<std::string>;

TEST_F(FolderWalkerTest, TakesMusicFilesByKindInWalkOrder) {
    Touch("Music/b.mp3");
    Touch("Music/A.MP3");
    Touch("Music/notes.txt");
    Touch("Music/song.wav");
    Touch("Music/Album/01.Mp3");
    Touch("Music/Album/sub/02.mp3");
    Touch("Music/Zed/03.mp3");
    // Both links, and the .wav file, are left out by default options and taken with {true, true}.
    fs::create_symlink(folder_.Path() / "Music/b.mp3", folder_.Path() / "Music/link.mp3");
    fs::create_symlink(folder_.Path() / "Music/song.wav", folder_.Path() / "Music/Album/l.wav");

    // The expected order lists a folder's files before its subfolders, and A.MP3 before b.mp3
    // (uppercase sorts first); extensions match in any case.
    EXPECT_EQ(Walk(Root() + "/Music", {}),
              (Files{"Music/A.MP3", "Music/b.mp3", "Music/Album/01.Mp3", "Music/Album/sub/02.mp3",
                     "Music/Zed/03.mp3"}));
    // A trailing slash on the start folder gives the same paths; the extra files come last in the
    // expected list.
    EXPECT_EQ(Walk(Root() + "/Music/", {true, true}),
              (Files{"Music/A.MP3", "Music/b.mp3", "Music/Album/01.Mp3", "Music/Album/sub/02.mp3",
                     "Music/Zed/03.mp3", "Music/link.mp3", "Music/song.wav", "Music/Album/l.wav"}));
    EXPECT_TRUE(logged_.empty());
}

TEST_F(FolderWalkerTest, FoldersOfDeletedFilesAreNotEntered) {
    Touch("Music/a.mp3");
    Touch("Music/recycled/b.mp3");
    // .Trash-1000 and .Trash are skipped but .Trash-x is walked, and a file named RECYCLED.mp3 is
    // still taken.
    Touch("Music/.Trash-1000/c.mp3");
    Touch("Music/.Trash/d.mp3");
    Touch("Music/.Trash-x/e.mp3");
    Touch("Music/RECYCLED.mp3");
    EXPECT_EQ(Walk(Root() + "/Music", {}),
              (Files{"Music/RECYCLED.mp3", "Music/a.mp3", "Music/.Trash-x/e.mp3"}));

    EXPECT_TRUE(FolderWalker::InDeletedFilesFolder("/d/x/Recycled/a.mp3"));
    EXPECT_TRUE(FolderWalker::InDeletedFilesFolder("/RECYCLED/a.mp3"));
    // Only a whole folder name above the file counts, matched in any case: a last component or a
    // longer name does not.
    EXPECT_FALSE(FolderWalker::InDeletedFilesFolder("/d/RECYCLED"));
    EXPECT_FALSE(FolderWalker::InDeletedFilesFolder("/d/RECYCLEDX/a.mp3"));
}

TEST_F(FolderWalkerTest, LinkLoopsEndAndEachFolderIsWalkedOnce) {
    Touch("Music/Album/01.mp3");
    // A link back to an enclosing folder, a link to itself and a link to a missing file: each is
    // logged once, and 01.mp3 is found only once.
    fs::create_directory_symlink(folder_.Path() / "Music", folder_.Path() / "Music/Album/loop");
    fs::create_symlink(folder_.Path() / "Music/self", folder_.Path() / "Music/self");
    fs::create_symlink(folder_.Path() / "nowhere.mp3", folder_.Path() / "Music/dangling.mp3");
    EXPECT_EQ(Walk(Root() + "/Music", {true, true}), (Files{"Music/Album/01.mp3"}));
    ASSERT_EQ(logged_.size(), 3u);
    std::string all;
    for (const auto& line : logged_) {
        all += line + "\n";
    }
    for (const char* name : {"Music/dangling.mp3", "Music/self", "Music/Album/loop"}) {
        EXPECT_NE(all.find(name), std::string::npos) << all;
    }

    // A later walk of the same search does not walk a folder again.
    FolderWalker::VisitedFolders shared;
    // The first walk records Album as visited in shared, so the second walk, starting there, finds
    // nothing.
    Walk(Root() + "/Music", {}, &shared);
    EXPECT_TRUE(Walk(Root() + "/Music/Album", {}, &shared).empty());
}

TEST_F(FolderWalkerTest, UnreadableVanishedAndBadlyNamedEntriesAreLoggedAndSkipped) {
    Touch("Music/a.mp3");
    // Names with bytes that are not valid UTF-8, or with control characters, are expected to be
    // skipped and logged with escapes such as \xFF and \t.
    Touch(std::string("Music/bad\xff name.mp3"));
    Touch(std::string("Music/bad\xfe folder/b.mp3"));
    Touch("Music/tab\tname.mp3");
    Touch("Music/line\nbreak/e.mp3");
    Touch("Music/Gone/c.mp3");
    Touch("Music/Locked/d.mp3");
    // With no permissions the folder cannot be listed, except by the superuser.
    fs::permissions(folder_.Path() / "Music/Locked", fs::perms::none);

    FolderWalker::VisitedFolders visited;
    FolderWalker walker(
        Root() + "/Music", {}, visited,
        [this](const std::string& message, bool, bool) { logged_.push_back(message); });
    // The first call lists Music's entries, so Gone is removed only after it has been listed.
    ASSERT_TRUE(walker.EnterNextFolder());
    // The subfolder vanishes after it was listed and before it is entered.
    fs::remove_all(folder_.Path() / "Music/Gone");
    while (walker.EnterNextFolder()) {
    }
    fs::permissions(folder_.Path() / "Music/Locked", fs::perms::owner_all);
    const auto found = walker.TakeFound();
    const bool root = geteuid() == 0; // permissions do not stop the superuser
    // Only a.mp3 is found unless the superuser can also read Locked/d.mp3.
    EXPECT_EQ(found.size(), root ? 2u : 1u);
    EXPECT_EQ(found.front(), Root() + "/Music/a.mp3");

    std::string all;
    for (const auto& line : logged_) {
        all += line + "\n";
    }
    EXPECT_NE(all.find("bad\\xFF name.mp3"), std::string::npos) << all;
    EXPECT_NE(all.find("bad\\xFE folder"), std::string::npos) << all;
    EXPECT_NE(all.find("tab\\tname.mp3"), std::string::npos) << all;
    EXPECT_NE(all.find("line\\nbreak"), std::string::npos) << all;
    EXPECT_NE(all.find("Music/Gone"), std::string::npos) << all;
    if (!root) {
        EXPECT_NE(all.find("Music/Locked"), std::string::npos) << all;
    }
    // Valid UTF-8 passes through Printable unchanged.
    EXPECT_EQ(FolderWalker::Printable("ok/\xc3\xa9"), "ok/\xc3\xa9");
}

} // namespace
} // namespace jk::scanning
