/*
 * Checks small path and text helpers that treat only the forward slash as a separator. They add
 * and collapse slashes, cut text by characters rather than bytes, query file size and free space,
 * split off the folder and join a folder with a name. Backslashes are ordinary characters
 * throughout, so Windows-style paths get no special handling. File tests build real files, links
 * and folders in a temporary folder that is removed afterwards.
 */
#include "core/PathUtils.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace jk::core {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it afterwards.
using jk::test::TempFolder;

TEST(PathUtilsTest, AddBackslash) {
    EXPECT_EQ(AddBackslash("/music"), "/music/");
    EXPECT_EQ(AddBackslash("/music/"), "/music/");
    EXPECT_EQ(AddBackslash("/"), "/");
    EXPECT_EQ(AddBackslash(""), ""); // an unset folder must not become the root
    EXPECT_EQ(AddBackslash("C:\\Music"), "C:\\Music/");
}

TEST(PathUtilsTest, CollapseBackslashes) {
    EXPECT_EQ(CollapseBackslashes("/a//b///c"), "/a/b/c");
    // A leading double slash collapses too, so a network-style path loses its second slash.
    EXPECT_EQ(CollapseBackslashes("//server/share"), "/server/share");
    EXPECT_EQ(CollapseBackslashes("/a/b/"), "/a/b/");
    EXPECT_EQ(CollapseBackslashes("a\\\\b"), "a\\\\b"); // backslashes are ordinary characters
    EXPECT_EQ(CollapseBackslashes(""), "");
}

// n counts characters from the end: LeftChars drops the last n and RightChars keeps them. An n of
// zero or less leaves everything on the left, and an n at or past the length moves everything
// right. A byte that is not valid UTF-8 counts as one character.
TEST(PathUtilsTest, LeftAndRightCharsCountCharacters) {
    struct Case {
        std::string text;
        int n;
        std::string left;
        std::string right;
    };
    const std::vector<Case> cases = {
        {"song.mp3", 4, "song", ".mp3"},
        {"song.mp3", 0, "song.mp3", ""},
        {"song.mp3", 8, "", "song.mp3"},
        {"song.mp3", 50, "", "song.mp3"},
        {"song.mp3", -2, "song.mp3", ""},
        {"", 3, "", ""},
        {"caf\xC3\xA9", 1, "caf", "\xC3\xA9"}, // never cuts the two-byte é
        {"a\xFF"
         "b",
         2, "a",
         "\xFF"
         "b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LeftChars(c.text, c.n), c.left) << c.text << " n=" << c.n;
        EXPECT_EQ(RightChars(c.text, c.n), c.right) << c.text << " n=" << c.n;
    }
}

// Gives the target's size through a link, 0 for a folder, and -1 for a missing path, a path
// through a file, an empty name or a dangling link.
TEST(PathUtilsTest, GetFileSizeOfFileFolderAndMissingPath) {
    TempFolder temp;
    const std::string file = temp.File("tone.mp3");
    {
        std::ofstream out(file, std::ios::binary);
        out << std::string(1234, 'x');
    }
    const std::string empty_file = temp.File("empty.wav");
    std::ofstream(empty_file).close();

    EXPECT_EQ(GetFileSize(file), 1234);
    EXPECT_EQ(GetFileSize(empty_file), 0);
    EXPECT_EQ(GetFileSize(temp.Path().string()), 0);
    EXPECT_EQ(GetFileSize(temp.File("missing.mp3")), -1);
    EXPECT_EQ(GetFileSize(temp.File("tone.mp3/inside")), -1);
    EXPECT_EQ(GetFileSize(""), -1);

    const std::string link = temp.File("link.mp3");
    fs::create_symlink(file, link);
    EXPECT_EQ(GetFileSize(link), 1234);
    const std::string dangling = temp.File("dangling.mp3");
    fs::create_symlink(temp.File("gone.mp3"), dangling);
    EXPECT_EQ(GetFileSize(dangling), -1);
}

TEST(PathUtilsTest, FreeSpaceOfExistingAndNotYetCreatedPaths) {
    TempFolder temp;
    // An existing folder and a folder not yet created both measure zero or more; only an empty
    // path gives -1.
    const std::int64_t here = FreeSpace(temp.Path().string());
    EXPECT_GE(here, 0);
    // A folder that does not exist yet is measured where it would be created.
    const std::int64_t planned = FreeSpace(temp.File("new/deeper/folder"));
    EXPECT_GE(planned, 0);
    EXPECT_EQ(FreeSpace(""), -1);
}

TEST(PathUtilsTest, FolderOf) {
    struct Case {
        std::string path;
        std::string folder;
    };
    const std::vector<Case> cases = {
        {"/media/usb/a.mp3", "/media/usb"},
        {"/a.mp3", "/"},
        {"/", "/"},
        {"relative/a.mp3", "relative"},
        {"a.mp3", ""}, // no folder named: the caller decides what that means
        {"", ""},
        {"C:\\Music\\a.mp3", ""}, // a backslash separates nothing here
        {"/media/usb/", "/media/usb"},
    };
    // The folder is the part before the last slash, with a trailing slash ignored, and a file at
    // the root keeps "/" as its folder.
    for (const auto& c : cases) {
        EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
    }
}

TEST(PathUtilsTest, JoinPath) {
    struct Case {
        std::string folder;
        std::string name;
        std::string joined;
    };
    const std::vector<Case> cases = {
        {"/music", "a.mp3", "/music/a.mp3"},
        {"/music/", "a.mp3", "/music/a.mp3"},
        {"/music//", "//a.mp3", "/music/a.mp3"},
        {"/", "a.mp3", "/a.mp3"},
        {"/music", "sub/a.mp3", "/music/sub/a.mp3"},
        {"", "a.mp3", "a.mp3"},
        {"", "/abs/a.mp3", "/abs/a.mp3"},
        {"/music", "", "/music/"},
        {"relative", "a.mp3", "relative/a.mp3"},
    };
    // Exactly one slash joins the parts, whatever slashes each brings. An empty folder gives the
    // name alone, and an empty name leaves the folder ending in a slash.
    for (const auto& c : cases) {
        EXPECT_EQ(JoinPath(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
    }
}

} // namespace
} // namespace jk::core
