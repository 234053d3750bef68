/*
 * Tests M3U import. M3uFilePaths turns a list's text into absolute file paths, and M3uTargetPath
 * names the .jkl file that goes beside the list. ConvertM3UToZUR looks each path up in a
 * TrackLibrary database, writes the .jkl and logs the paths it could not match. The fixture places
 * real MP3 copies in a temporary Music folder, so keys come from tags or from
 * database::MakeFileKey as scanning would make them; it skips itself when a needed command-line
 * tool is missing.
 */
#include "playlists/M3uImport.h"

#include "PlaylistFileSupport.h"
#include "database/FileKey.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace jk::playlists {
namespace {

namespace fs = std::filesystem;
using jk::test::Quote;
using jk::test::ReadFile;
using jk::test::RunQuiet;
using jk::test::TempFolder;
using test::LogLines;
using test::TrackLibrary;

// Binary mode writes CR, LF and any other bytes exactly as given.
void WriteRaw(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Moves a file's modification time by `shift` from now.
void Age(const std::string& path, std::chrono::seconds shift) {
    // A negative shift makes the file older than now.
    fs::last_write_time(path, fs::file_time_type::clock::now() + shift);
}

TEST(M3uFilePathsTest, SkipsCommentsResolvesRelativePathsAndDecodesUris) {
    const std::string text =
        "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:123,Artist - Title\r\n"
        "/abs/a.mp3\r\n\r\n  sub/b.mp3  \n../c.mp3\r"
        "file:///x/with%20blank%C3%A9.mp3\n"
        "file://localhost/y/z.mp3\nfile://host\nfile:\nFILE:/w/100%25.mp3\n./d%zz.mp3\n";
    EXPECT_EQ(M3uFilePaths(text, "/lists/mine/p.m3u"),
              (std::vector<std::string>{"/abs/a.mp3", "/lists/mine/sub/b.mp3", "/lists/c.mp3",
                                        "/x/with blank\xC3\xA9.mp3", "/y/z.mp3", "/w/100%.mp3",
                                        "/lists/mine/d%zz.mp3"}));
}

// A .m3u whose bytes are not valid UTF-8 is read as Latin-1, so byte E9 becomes C3 A9; valid UTF-8
// is kept, and the .m3u8 extension is matched without regard to case.
TEST(M3uFilePathsTest, LatinOneOnlyForM3uThatIsNotUtf8) {
    // "é" in Latin-1 and in UTF-8.
    EXPECT_EQ(M3uFilePaths("/m/caf\xE9.mp3\n", "/l/p.m3u"),
              std::vector<std::string>{"/m/caf\xC3\xA9.mp3"});
    EXPECT_EQ(M3uFilePaths("/m/caf\xC3\xA9.mp3\n", "/l/p.m3u"),
              std::vector<std::string>{"/m/caf\xC3\xA9.mp3"});
    EXPECT_EQ(M3uFilePaths("/m/caf\xC3\xA9.mp3\n", "/l/p.M3U8"),
              std::vector<std::string>{"/m/caf\xC3\xA9.mp3"});
    // An .m3u8 is never re-read as Latin-1, even with a stray byte.
    EXPECT_EQ(M3uFilePaths("/m/caf\xE9.mp3\n", "/l/p.m3u8"),
              std::vector<std::string>{"/m/caf\xE9.mp3"});
}

TEST(M3uFilePathsTest, BackslashesStandForSlashesWhenThatNamesAFile) {
    TempFolder folder;
    fs::create_directories(folder.Path() / "Music");
    WriteRaw(folder / "Music/a.mp3", "x");
    const std::string list = folder / "p.m3u";
    // Music\a.mp3 becomes Music/a.mp3 because that file exists; Music\none.mp3 names nothing, so
    // its backslash stays, though the path is still made absolute.
    EXPECT_EQ(M3uFilePaths("Music\\a.mp3\nMusic\\none.mp3\n", list),
              (std::vector<std::string>{folder / "Music/a.mp3", folder / "Music\\none.mp3"}));
}

TEST(M3uTargetPathTest, ExtensionBecomesJkl) {
    EXPECT_EQ(M3uTargetPath("/u/Party.m3u"), "/u/Party.jkl");
    EXPECT_EQ(M3uTargetPath("/u/Party.m3u8"), "/u/Party.jkl");
    // The extension is matched without regard to case.
    EXPECT_EQ(M3uTargetPath("/u/Party.M3U"), "/u/Party.jkl");
}

// Real MP3 files, so that their keys come from their tags or their dates and names as scanning
// makes them.
class M3uImportTest : public ::testing::Test {
protected:
    static const std::string& Tone() { return jk::test::SharedToneMp3(); }

    void SetUp() override {
        // Skipped rather than failed when a tool or the shared tone is unavailable.
        if (!RunQuiet("command -v sox") || !RunQuiet("command -v lame") ||
            !RunQuiet("command -v mid3v2") || Tone().empty()) {
            GTEST_SKIP() << "sox, lame or mid3v2 missing";
        }
        fs::create_directories(folder_.Path() / "Music");
        fs::create_directories(folder_.Path() / "User Files");
    }

    // A copy of the tone at Music/`name`, its key stored in its tag when `tag_key` is given.
    std::string Place(const std::string& name, const std::string& tag_key = "") {
        const std::string path = folder_ / ("Music/" + name);
        fs::copy_file(Tone(), path, fs::copy_options::overwrite_existing);
        if (!tag_key.empty()) {
            // mid3v2 writes a TXXX user text frame whose description is JKTag and whose value is
            // the key.
            EXPECT_TRUE(RunQuiet("mid3v2 --TXXX " + Quote("JKTag:" + tag_key) + " " + Quote(path)));
        }
        return path;
    }

    std::string UserFile(const std::string& name) const { return folder_ / ("User Files/" + name); }

    TempFolder folder_;
};

TEST_F(M3uImportTest, CataloguedFilesBecomeEntriesByTagKeyOrDateAndName) {
    const std::string plain = Place("01 - Plain.mp3");
    const std::string tagged = Place("Tagged.mp3", "TAGGEDKEY1");
    const std::string stranger = Place("Stranger.mp3");
    const std::string plain_key = database::MakeFileKey(plain);
    ASSERT_FALSE(plain_key.empty());
    // The header's 4:07 matches the third column read as milliseconds: 61000 + 125500 + 61000 =
    // 247500 for the three matched entries.
    TrackLibrary library{{plain_key, plain, "61000"},
                         {"TAGGEDKEY1", "/elsewhere/Tagged.mp3", "125500"}};

    const std::string list = UserFile("Party.m3u");
    // Plain appears twice and each occurrence becomes an entry. Tagged is matched by its tag key
    // although the library records it elsewhere. Stranger and the missing path are the two
    // unmatched files, reported together in one log line that names the list.
    WriteRaw(list, "#EXTM3U\r\n#EXTINF:61,Plain\r\n../Music/01 - Plain.mp3\r\n" + tagged + "\r\n" +
                       stranger + "\r\n/no/such/file.mp3\r\n" + plain + "\r\n");
    LogLines log;
    ASSERT_TRUE(ConvertM3UToZUR(list, library.Db(), log.Function()));
    EXPECT_EQ(ReadFile(UserFile("Party.jkl")), "0\t4:07\t3\t0\t0\t\r\n" + plain_key +
                                                   "\t0\t\r\nTAGGEDKEY1\t0\t\r\n" + plain_key +
                                                   "\t0\t\r\n");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("2 file(s) not in the library"), std::string::npos);
    EXPECT_NE(log.lines[0].find(list), std::string::npos);

    // Read back as any playlist file.
    const PlaylistFileContent content = ReadPlaylistFile(UserFile("Party.jkl"), library.Db());
    EXPECT_EQ(content.entries.size(), 3u);
    EXPECT_EQ(content.position, 0);
    EXPECT_FALSE(content.repeat);
}

TEST_F(M3uImportTest, RecordHoldingTheFileGivesItsKey) {
    // A key made unique at a search is in no tag: the record holding the file name tells it.
    const std::string file = Place("Same Name.mp3");
    // Both records carry the file name. The entry takes the suffixed key, so the record whose path
    // equals the file wins over the one whose key equals MakeFileKey.
    TrackLibrary library{{database::MakeFileKey(file), "/other/Same Name.mp3"},
                         {database::MakeFileKey(file) + "ABCD1234", file}};
    const std::string list = UserFile("L.m3u");
    WriteRaw(list, file + "\n");
    ASSERT_TRUE(ConvertM3UToZUR(list, library.Db()));
    EXPECT_EQ(ReadFile(UserFile("L.jkl")),
              "0\t1:00\t1\t0\t0\t\r\n" + database::MakeFileKey(file) + "ABCD1234\t0\t\r\n");
}

TEST_F(M3uImportTest, ConvertedOnlyWhenTheTargetIsMissingOrOlder) {
    const std::string file = Place("A.mp3");
    TrackLibrary library{{database::MakeFileKey(file), file}};
    const std::string list = UserFile("L.m3u");
    const std::string target = UserFile("L.jkl");
    WriteRaw(list, file + "\n");
    // The list is made 100 s old, so the target written next is newer.
    Age(list, std::chrono::seconds(-100));
    ASSERT_TRUE(ConvertM3UToZUR(list, library.Db()));

    // The target is newer: left alone.
    WriteRaw(target, "kept");
    EXPECT_FALSE(ConvertM3UToZUR(list, library.Db()));
    EXPECT_EQ(ReadFile(target), "kept");

    // The list edited later: converted again.
    Age(target, std::chrono::seconds(-200));
    // The target is now 200 s old, older than the list.
    EXPECT_TRUE(ConvertM3UToZUR(list, library.Db()));
    EXPECT_NE(ReadFile(target), "kept");
}

TEST_F(M3uImportTest, NothingCataloguedWritesNothing) {
    const std::string file = Place("A.mp3");
    TrackLibrary library{{"OTHERKEY", "/x/y.mp3"}};
    const std::string list = UserFile("L.m3u");
    WriteRaw(list, "#EXTM3U\n" + file + "\n");
    LogLines log;
    // With no matched file there is no target and the result is false, with one log line.
    EXPECT_FALSE(ConvertM3UToZUR(list, library.Db(), log.Function()));
    EXPECT_FALSE(fs::exists(UserFile("L.jkl")));
    EXPECT_EQ(log.lines.size(), 1u);

    // Empty, binary and missing lists: nothing written, nothing thrown.
    WriteRaw(list, "");
    EXPECT_FALSE(ConvertM3UToZUR(list, library.Db(), log.Function()));
    // Binary bytes, including a NUL and 0xFF.
    WriteRaw(list, std::string("\0\xff\r\n\x01\x02", 6));
    EXPECT_FALSE(ConvertM3UToZUR(list, library.Db(), log.Function()));
    EXPECT_FALSE(ConvertM3UToZUR(UserFile("none.m3u"), library.Db(), log.Function()));
    EXPECT_FALSE(fs::exists(UserFile("L.jkl")));
}

TEST_F(M3uImportTest, LatinOneFileNameIsFound) {
    const std::string file = Place("Caf\xC3\xA9.mp3");
    TrackLibrary library{{database::MakeFileKey(file), file}};
    const std::string list = UserFile("L.m3u");
    // The list names the file in Latin-1 while the name on disk is UTF-8, and the conversion must
    // still find the record.
    WriteRaw(list, "../Music/Caf\xE9.mp3\r\n");
    ASSERT_TRUE(ConvertM3UToZUR(list, library.Db()));
    EXPECT_EQ(ReadFile(UserFile("L.jkl")),
              "0\t1:00\t1\t0\t0\t\r\n" + database::MakeFileKey(file) + "\t0\t\r\n");
}

} // namespace
} // namespace jk::playlists
