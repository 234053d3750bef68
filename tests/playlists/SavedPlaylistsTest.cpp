/*
 * Checks the saved-playlist functions against a fresh temporary user-files folder and a four-track
 * library for each test. The functions covered write a .jkl playlist and its .m3u twin, read a
 * playlist's name, track count and time as a row, and list a folder, converting M3U files found
 * there. They also build sort keys, clean typed names in two different ways, plan and carry out
 * saves, renames and deletes, and append dropped rows. The expected file texts pin the formats
 * byte for byte: a tab-separated header line, then one tab-separated line per entry, each ended by
 * CRLF.
 */
#include "playlists/SavedPlaylists.h"

#include "PlaylistFileSupport.h"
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
using jk::test::ReadFile;
using jk::test::TempFolder;
using test::Entry;
using test::LogLines;
using test::TrackLibrary;
using test::WriteRaw;

// A user-files folder with a library of four tracks (K1..K3 of a minute, K4 of 100 minutes).
class SavedPlaylistsTest : public ::testing::Test {
protected:
    // The API functions take the folder as a plain string, so the fixture converts it once here.
    std::string Folder() const { return folder_.Path().string(); }
    std::string Path(const std::string& name) const { return folder_ / name; }

    // A saved playlist with the given entries, written as the program writes one.
    void Save(const std::string& name, const std::vector<PlaylistEntry>& entries) {
        // The header tuple {-1, 0, count, false, false} comes out as
        // "-1\t00:00:00\t<count>\t\t\t". An ASSERT inside this void helper only leaves the helper,
        // so the calling test goes on after a failed save.
        ASSERT_TRUE(SavePlaylistFiles(SavedPlaylistPath(Folder(), name),
                                      {-1, 0, static_cast<int>(entries.size()), false, false},
                                      entries, library_.Db(), true));
    }

    TempFolder folder_;
    // K4's "6000000" is its length; with the fixture's 100 minutes that is milliseconds, 6000000 /
    // 60000 = 100.
    TrackLibrary library_{{"K1", "/m/one.mp3"},
                          {"K2", "/m/two.mp3"},
                          {"K3", "/m/three.mp3"},
                          {"K4", "/m/four.mp3", "6000000"}};
};

TEST_F(SavedPlaylistsTest, SaveWritesThePlaylistAndItsM3uTwin) {
    // A Played entry is written with state 1 and a Playing one with 0; the twin holds the
    // catalogued file paths in the same order.
    Save("Party", {Entry("K1", EntryState::Played), Entry("K2", EntryState::Playing)});
    EXPECT_EQ(ReadFile(Path("Party.jkl")), "-1\t00:00:00\t2\t\t\t\r\nK1\t1\t\r\nK2\t0\t\r\n");
    EXPECT_EQ(ReadFile(Path("Party.m3u")), "/m/one.mp3\r\n/m/two.mp3\r\n");
    // The twin is never the newer file, so a refresh does not convert it over the playlist.
    EXPECT_FALSE(fs::last_write_time(Path("Party.jkl")) < fs::last_write_time(Path("Party.m3u")));
}

TEST_F(SavedPlaylistsTest, RowCountsOnlyCataloguedEntriesAndTheirTime) {
    // Worked example: K1 (1 min) + K4 (100 min) + K2 (1 min) = 102 min, shown as "1:42:00". GONE
    // is not in the library and is not counted, while K2's line with no state field still counts,
    // so there are 3 tracks.
    WriteRaw(Path("Mix.jkl"), "0\t\t4\t\t\t\r\nK1\t0\t\r\nGONE\t0\t\r\nK4\t1\t\r\nK2\r\n");
    const SavedPlaylistRow row = GetSavedPlaylistInfo(Path("Mix.jkl"), library_.Db());
    EXPECT_EQ(row.name, "Mix");
    EXPECT_EQ(row.tracks, 3);
    EXPECT_EQ(row.time, "1:42:00");
    // Text joins name, track count, time and path with tabs.
    EXPECT_EQ(row.Text(), "Mix\t3\t1:42:00\t" + Path("Mix.jkl"));

    // A header with no entry lines gives 0 tracks and the short time form "0:00", which has no
    // hours part.
    WriteRaw(Path("Short.jkl"), "0\t\t4\t\t\t\r\n");
    const SavedPlaylistRow empty = GetSavedPlaylistInfo(Path("Short.jkl"), library_.Db());
    EXPECT_EQ(empty.tracks, 0);
    EXPECT_EQ(empty.time, "0:00");
}

TEST_F(SavedPlaylistsTest, ListingConvertsM3uListsAndSkipsSubfolders) {
    // Saved in this order, yet the rows come back sorted without regard to case.
    Save("b list", {Entry("K1")});
    Save("A list", {Entry("K2"), Entry("K3")});
    // An M3U copied in by the user, and lists with nothing catalogued or in a subfolder.
    WriteRaw(Path("Copied.m3u8"), "#EXTM3U\n/m/three.mp3\n/m/unknown.mp3\n");
    // The upper-case extension is still read as M3U, but with nothing catalogued no .jkl is
    // written for it.
    WriteRaw(Path("Nothing.M3U"), "/m/unknown.mp3\n");
    fs::create_directories(Path("sub"));
    WriteRaw(Path("sub/Inner.jkl"), "0\r\nK1\r\n");
    WriteRaw(Path("sub/Inner.m3u"), "/m/one.mp3\n");
    // A directory named like a playlist is not listed.
    fs::create_directories(Path("Folder.jkl"));
    WriteRaw(Path("notes.txt"), "x");

    LogLines log;
    const std::vector<SavedPlaylistRow> rows =
        GetSavedPlayLists(Folder(), library_.Db(), log.Function());
    // Only the two saved lists and the converted "Copied" give rows; "Nothing", the subfolder's
    // files, the directory and the .txt give none.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].Text(), "A list\t2\t2:00\t" + Path("A list.jkl"));
    EXPECT_EQ(rows[1].Text(), "b list\t1\t1:00\t" + Path("b list.jkl"));
    EXPECT_EQ(rows[2].Text(), "Copied\t1\t1:00\t" + Path("Copied.jkl"));
    // position is the row's index in the sorted list.
    EXPECT_EQ(rows[2].position, 2);
    EXPECT_FALSE(fs::exists(Path("Nothing.jkl")));
    EXPECT_EQ(log.lines.size(), 2u); // one line per list with files not in the library

    // Our own twins are not converted again: the playlists keep their states.
    const std::string before = ReadFile(Path("A list.jkl"));
    static_cast<void>(GetSavedPlayLists(Folder(), library_.Db(), log.Function()));
    EXPECT_EQ(ReadFile(Path("A list.jkl")), before);
}

TEST_F(SavedPlaylistsTest, MissingFolderListsNothing) {
    EXPECT_TRUE(GetSavedPlayLists(Path("none"), library_.Db()).empty());
}

TEST(SavedListSortKeyTest, ColumnsSortAsText) {
    // Field order: name, tracks, time, path, position.
    const SavedPlaylistRow row{"Name", 42, "1:02:05", "/p/Name.jkl", 0};
    EXPECT_EQ(SavedListSortKey(row, 0), "Name");
    // Counts are zero-padded to 8 digits so that text order matches number order, and times are
    // right-aligned in 10 characters ("1:02:05" gets 3 leading blanks). Column 3 gives an empty
    // key.
    EXPECT_EQ(SavedListSortKey(row, 1), "00000042");
    EXPECT_EQ(SavedListSortKey(row, 2), "   1:02:05");
    EXPECT_EQ(SavedListSortKey(row, 3), "");
    const SavedPlaylistRow long_time{"N", 0, "1234:00:00", "", 0};
    // A time already 10 characters long comes back unchanged.
    EXPECT_EQ(SavedListSortKey(long_time, 2), "1234:00:00");
}

TEST(PlaylistNameTest, NameBoxAndInPlaceRenameReplaceDifferently) {
    // The same name typed in the name box and in place in the pane.
    EXPECT_EQ(NameBoxText("Best: of"), "Best- of");
    EXPECT_EQ(CleanRenamedName("Best: of"), "Best; of");

    struct Case {
        const char* typed;
        const char* box;
        const char* in_place;
    };
    // The name box maps every forbidden character, and also %, + and =, to '-', and trims only the
    // ends. In-place renaming maps to '_', '\'', '(' and ')', keeps % + =, turns tabs into blanks
    // and collapses runs of blanks. UTF-8 bytes pass both unchanged.
    const Case cases[] = {
        {"a\\b/c", "a-b-c", "a_b_c"},
        {"*?|", "---", "___"},
        {"\"q\"", "-q-", "'q'"},
        {"<x>", "-x-", "(x)"},
        {"50% + = more", "50- - - more", "50% + = more"},
        {"  two  blanks  ", "two  blanks", "two blanks"},
        {"tab\there", "tab-here", "tab here"},
        {"caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NameBoxText(c.typed), c.box) << c.typed;
        EXPECT_EQ(CleanRenamedName(c.typed), c.in_place) << c.typed;
    }
    // NameBoxChar applies the name-box rule to one code point.
    EXPECT_EQ(NameBoxChar(U':'), U'-');
    EXPECT_EQ(NameBoxChar(U'a'), U'a');
}

TEST_F(SavedPlaylistsTest, PlanSaveAsksBeforeOverwriting) {
    Save("Old", {Entry("K1")});
    // The path uses the trimmed name "Old", while the question quotes it with a blank inside each
    // quote.
    const SaveTarget taken = PlanSave(Folder(), "  Old ");
    EXPECT_EQ(taken.path, Path("Old.jkl"));
    EXPECT_TRUE(taken.exists);
    EXPECT_EQ(taken.question, "\" Old \" already exists. Overwrite it?");

    // '/' becomes '-' by the name-box rule.
    const SaveTarget fresh = PlanSave(Folder(), "New/One");
    EXPECT_EQ(fresh.path, Path("New-One.jkl"));
    EXPECT_FALSE(fresh.exists);
    EXPECT_TRUE(fresh.question.empty());

    // Input of blanks only trims to an empty name.
    EXPECT_TRUE(PlanSave(Folder(), "   ").name.empty());
}

TEST_F(SavedPlaylistsTest, BoxRenameMovesBothFilesOrReportsTheTakenName) {
    Save("Old", {Entry("K1")});
    Save("Other", {Entry("K2")});

    const BoxRename taken = RenameSavedPlaylist(Folder(), "Old", "Other");
    EXPECT_EQ(taken.kind, BoxRename::Kind::NameTaken);
    EXPECT_EQ(taken.message, "Playlist \" Other \" already exists. Use a different name");
    EXPECT_EQ(taken.box_text, "Other ???");
    EXPECT_TRUE(fs::exists(Path("Old.jkl")));

    // On a file system that tells case apart, "other" is another name: a plain rename.
    EXPECT_EQ(RenameSavedPlaylist(Folder(), "Old", "New: one").kind, BoxRename::Kind::Renamed);
    EXPECT_FALSE(fs::exists(Path("Old.jkl")));
    EXPECT_FALSE(fs::exists(Path("Old.m3u")));
    EXPECT_EQ(ReadFile(Path("New- one.jkl")), "-1\t00:00:00\t1\t\t\t\r\nK1\t0\t\r\n");
    EXPECT_EQ(ReadFile(Path("New- one.m3u")), "/m/one.mp3\r\n");

    // A blank new name is Ignored; a missing source playlist is Failed.
    EXPECT_EQ(RenameSavedPlaylist(Folder(), "New- one", " ").kind, BoxRename::Kind::Ignored);
    EXPECT_EQ(RenameSavedPlaylist(Folder(), "Gone", "Fresh").kind, BoxRename::Kind::Failed);
}

TEST_F(SavedPlaylistsTest, InPlaceRenameAsksAndReplacesOnlyWhenTold) {
    Save("Old", {Entry("K1")});
    Save("Other", {Entry("K2")});

    // The target exists, so the plan stops at AskReplace and carries the question text.
    const InPlaceRename plan = PlanInPlaceRename(Path("Old.jkl"), "Other");
    ASSERT_EQ(plan.step, InPlaceRename::Step::AskReplace);
    EXPECT_EQ(plan.question, "A playlist with the new filename already exists. Do you wish to "
                             "replace it with this renamed playlist ?");
    // Answering false refuses the rename and leaves the existing Other files alone.
    EXPECT_FALSE(CarryOutRename(plan, false));
    EXPECT_EQ(ReadFile(Path("Other.m3u")), "/m/two.mp3\r\n");

    // Answering true replaces both of Other's files with Old's.
    EXPECT_TRUE(CarryOutRename(plan, true));
    EXPECT_FALSE(fs::exists(Path("Old.jkl")));
    EXPECT_EQ(ReadFile(Path("Other.jkl")), "-1\t00:00:00\t1\t\t\t\r\nK1\t0\t\r\n");
    EXPECT_EQ(ReadFile(Path("Other.m3u")), "/m/one.mp3\r\n");

    // A cleaned name: ":" becomes ";".
    const InPlaceRename cleaned = PlanInPlaceRename(Path("Other.jkl"), " Best:  of ");
    EXPECT_EQ(cleaned.step, InPlaceRename::Step::Rename);
    EXPECT_EQ(cleaned.new_path, Path("Best; of.jkl"));
    EXPECT_TRUE(CarryOutRename(cleaned, false));
    EXPECT_TRUE(fs::exists(Path("Best; of.m3u")));

    EXPECT_EQ(PlanInPlaceRename(Path("Best; of.jkl"), "  ").step, InPlaceRename::Step::Ignore);
    // A name that differs from the current one only by a blank is also ignored.
    EXPECT_EQ(PlanInPlaceRename(Path("Best; of.jkl"), "Best;of").step, InPlaceRename::Step::Ignore);
}

TEST_F(SavedPlaylistsTest, InPlaceCaseChangeKeepsAnotherPlaylistOfThatCase) {
    Save("rock", {Entry("K1")});
    Save("Rock", {Entry("K2")});
    const InPlaceRename plan = PlanInPlaceRename(Path("rock.jkl"), "Rock");
    // Two files here (case counts): renaming must not silently replace the other one.
    EXPECT_EQ(plan.step, InPlaceRename::Step::AskReplace);
}

TEST_F(SavedPlaylistsTest, DeleteRemovesThePairAndAFailureKeepsTheM3u) {
    Save("Old", {Entry("K1")});
    // Deleting removes both the .jkl and the .m3u.
    EXPECT_TRUE(DeleteSavedPlaylist(Path("Old.jkl")));
    EXPECT_FALSE(fs::exists(Path("Old.jkl")));
    EXPECT_FALSE(fs::exists(Path("Old.m3u")));

    WriteRaw(Path("Lone.m3u"), "/m/one.mp3\r\n");
    // A missing .jkl gives false, and the stray .m3u is left in place.
    EXPECT_FALSE(DeleteSavedPlaylist(Path("Lone.jkl")));
    EXPECT_TRUE(fs::exists(Path("Lone.m3u")));
}

TEST_F(SavedPlaylistsTest, DroppedRowsAreAppendedOnceWithTheirFileNames) {
    Save("Mix", {Entry("K1", EntryState::Played)});
    // Worked example: "k1" matches the K1 already listed regardless of case, and the second K2
    // repeats the first. That leaves 3 appended: K2 (Played, written as 1), K3 (Playing, written
    // as 0) and GONE, which is kept although uncatalogued. The header count stays at 1.
    const std::vector<PlaylistEntry> rows = {Entry("k1"), Entry("K2", EntryState::Played),
                                             Entry("K3", EntryState::Playing), Entry("K2"),
                                             Entry("GONE")};
    std::string error;
    EXPECT_EQ(AppendToSavedPlaylist(Path("Mix.jkl"), rows, library_.Db(), &error), 3) << error;
    EXPECT_EQ(ReadFile(Path("Mix.jkl")),
              "-1\t00:00:00\t1\t\t\t\r\nK1\t1\t\r\nK2\t1\t\r\nK3\t0\t\r\nGONE\t0\t\r\n");
    // The twin is rewritten from the catalogued entries only, so GONE does not appear in it.
    EXPECT_EQ(ReadFile(Path("Mix.m3u")), "/m/one.mp3\r\n/m/two.mp3\r\n/m/three.mp3\r\n");
    EXPECT_FALSE(fs::last_write_time(Path("Mix.jkl")) < fs::last_write_time(Path("Mix.m3u")));
    // The row counts the 3 catalogued entries.
    EXPECT_EQ(GetSavedPlaylistInfo(Path("Mix.jkl"), library_.Db()).tracks, 3);

    // Nothing new: nothing written.
    EXPECT_EQ(AppendToSavedPlaylist(Path("Mix.jkl"), {Entry("K2")}, library_.Db()), 0);
}

TEST_F(SavedPlaylistsTest, AppendMendsAMissingLineEndAndAnEmptyFile) {
    // The last line lacks its CRLF; the append adds one first, so K2 gets a line of its own.
    WriteRaw(Path("Cut.jkl"), "0\t\t1\t\t\t\r\nK1\t0\t");
    EXPECT_EQ(AppendToSavedPlaylist(Path("Cut.jkl"), {Entry("K2")}, library_.Db()), 1);
    EXPECT_EQ(ReadFile(Path("Cut.jkl")), "0\t\t1\t\t\t\r\nK1\t0\t\r\nK2\t0\t\r\n");
    EXPECT_FALSE(fs::exists(Path("Cut.m3u"))); // no twin is made up from part of the entries

    WriteRaw(Path("Empty.jkl"), "");
    // An empty file is accepted, and afterwards it reads as one track.
    EXPECT_EQ(AppendToSavedPlaylist(Path("Empty.jkl"), {Entry("K2")}, library_.Db()), 1);
    EXPECT_EQ(GetSavedPlaylistInfo(Path("Empty.jkl"), library_.Db()).tracks, 1);

    std::string error;
    // A missing playlist gives -1 and an error text.
    EXPECT_EQ(AppendToSavedPlaylist(Path("None.jkl"), {Entry("K2")}, library_.Db(), &error), -1);
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace jk::playlists
