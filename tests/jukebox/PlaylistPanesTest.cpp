/*
 * Tests the playlist panes on their own, then inside the whole program. The first fixture builds a
 * three-track database over one-byte music files in a temporary folder. Pane events are caught in
 * fixture fields, so a test can see whether a tick sent new totals or selected a saved row. The
 * second fixture writes Jukora.db to disk and starts a real Jukebox over it with a null window and
 * a runner that launches nothing. Its tests cover library Enter, the restart playlist,
 * command-line names and WAV rendering.
 */
#include "jukebox/PlaylistPanes.h"

#include "../core/ScriptedUserInterface.h"
#include "core/DialogMemory.h"
#include "core/EventLog.h"
#include "jukebox/Jukebox.h"
#include "platform/LinuxVolumeTable.h"
#include "playlists/PlaylistFile.h"
#include "support/FakeClock.h"
#include "support/RecordBuilder.h"
#include "support/TestSupport.h"

#include "NullWindowHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <tuple>

namespace jk::jukebox {
namespace {

namespace fs = std::filesystem;
using playlists::EntryState;

// Binary mode keeps the \r\n line ends of the playlist texts exactly as given, and any file
// already at the path is truncated.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A track record of album "Album" by "Artist", 200 seconds long, whose file is
// `folder`music/<key>.mp3.
std::string TrackLine(const std::string& folder, const std::string& key, const std::string& title,
                      const std::string& number) {
    // PlayingTime is 200000 ms, which is 200 s. Three tracks therefore total 00:10:00 and two
    // total 00:06:40 in the tests below.
    return test::RecordLine({{database::AlbumArtist, "Artist"},
                             {database::AlbumTitle, "Album"},
                             {database::TrackNumber, number},
                             {database::TrackTitle, title},
                             {database::PlayingTime, "200000"},
                             {database::DatabaseKey, key},
                             {database::FileName, folder + "music/" + key + ".mp3"},
                             {database::DriveType, "3"},
                             {database::FileOnline, "1"}});
}

// Character 10 of each key (A, B or C) is what Letters() reads, and it names the tracks "Song A"
// to "Song C".
constexpr const char* kKeys[] = {"1000000001AAA", "1000000002BBB", "1000000003CCC"};

// The panes on their own, over a real database of three tracks and a real user-files folder.
class PlaylistPanesTest : public ::testing::Test {
protected:
    // Each key gets a one-byte file under music/ and a record numbered 1, 2, 3 in key order. The
    // log goes to this test's folder.
    void SetUp() override {
        core::EventLog::Instance().SetFileName(home_.File("events.log"));
        fs::create_directories(home_.Path() / "music");
        int number = 1;
        for (const char* key : kKeys) {
            WriteText(home_.File("music/" + std::string(key) + ".mp3"), "x");
            db_.AppendRecord(
                TrackLine(Folder(), key, std::string("Song ") + key[10], std::to_string(number++)));
        }
        // Rebuilt once after all three appends, so lookups by key made through Index() see every
        // record.
        db_.RebuildDatabaseIndexes(true);
        for (int i = 0; i < db_.Count(); ++i) {
            db_.SetMarksInViewOnly(i);
        }
        // Each event stores its latest value in a fixture field. Resetting totals_ before a tick
        // therefore shows whether that tick sent totals at all.
        PlaylistPanesEvents events;
        events.totals_changed = [this](const PlaylistTotals& totals) { totals_ = totals; };
        events.short_message_changed = [this](const std::string& text) { short_message_ = text; };
        events.saved_list_changed = [this](int row) { saved_selected_ = row; };
        panes_.SetEvents(std::move(events));
        // The panes read the current short message back from here. A test can put another source's
        // text in it and check that the panes leave it alone.
        panes_.SetShortMessageSource([this] { return short_message_; });
    }
    // Empties the log's file name so later tests no longer write into this folder.
    void TearDown() override { core::EventLog::Instance().SetFileName(""); }

    // Ends in a slash so that Folder() + "music/" + key forms a file path directly.
    std::string Folder() const { return home_.Path().string() + "/"; }
    // Maps a number 0 to 2 into kKeys to that track's database index.
    int Index(int key) const { return db_.FindDbKey(kKeys[key]); }
    // Appends the tracks `keys` (numbers into kKeys) to the playlist.
    void Add(std::initializer_list<int> keys) {
        // ASSERT_TRUE in a void helper stops only this helper when an add fails, not the calling
        // test.
        for (const int key : keys) {
            ASSERT_TRUE(panes_.List().AddItemToPlayList(Index(key)));
        }
    }
    // The playlist as key letters ("ABB").
    std::string Letters() const {
        // For example, rows of kKeys[0], kKeys[1], kKeys[1] give "ABB".
        std::string letters;
        for (int row = 0; row < panes_.List().RowCount(); ++row) {
            letters += panes_.List().Entry(row).key.substr(10, 1);
        }
        return letters;
    }
    // Searches every recorded panel call, so a message shown and later hidden still counts.
    bool PanelShowed(const std::string& text) const {
        for (const auto& call : ui_.panel) {
            if (call.shown && call.message == text) {
                return true;
            }
        }
        return false;
    }

    test::TempFolder home_{"jk_playlist_panes"};
    test::FakeClock clock_;
    // Members are built in declaration order, so clock_ exists before db_, and everything the
    // panes take exists before panes_.
    database::Database db_{clock_};
    core::ScriptedUserInterface ui_;
    core::DialogMemory memory_;
    core::Dialogs dialogs_{ui_, memory_};
    // A fixed seed keeps any random choice the same from run to run.
    core::RandomSource random_{7};
    PlaylistPanes panes_{db_, dialogs_, random_, clock_, {Folder(), "Jukora", true}};
    std::optional<PlaylistTotals> totals_;
    // Starts in the panes' own "Playlist hh:mm:ss" form, the text the totals test expects the
    // panes to rewrite.
    std::string short_message_ = "Playlist 00:00:00";
    // -2 means no saved-list event has come yet; after a save the tests expect the new row, 0.
    int saved_selected_ = -2;
};

// The file's playing row and switches apply only when the playlist was empty before loading. The
// rows are appended in any case.
TEST_F(PlaylistPanesTest, LoadingAFileTakesItsSwitchesAndPlayingRowOnlyIntoAnEmptyPlaylist) {
    struct Case {
        const char* name;
        std::vector<int> before; // rows already in the playlist
        std::string file;
        std::string letters;
        int requested;
        bool shuffle;
        bool repeat;
        std::vector<EntryState> states;
    };
    const std::string a = kKeys[0];
    const std::string b = kKeys[1];
    const std::string c = kKeys[2];
    // Each file starts with a header: the playing row, the total time, the row count and two
    // switch flags. Each line after it holds a key, then a state, where 1 is played and 0 is
    // waiting.
    const std::vector<Case> cases = {
        {"into an empty playlist",
         {},
         "1\t00:10:00\t3\t1\t1\t\r\n" + a + "\t1\t\r\n" + b + "\t0\t\r\n" + c + "\t0\t\r\n",
         "ABC",
         1,
         true,
         true,
         {EntryState::Played, EntryState::Waiting, EntryState::Waiting}},
        {"appended to rows already there",
         {2},
         "1\t00:10:00\t2\t1\t1\t\r\n" + a + "\t1\t\r\n" + b + "\t0\t\r\n",
         "CAB",
         -1,
         false,
         false,
         {EntryState::Waiting, EntryState::Played, EntryState::Waiting}},
        {"every row played starts over; a dropped line moves the position",
         {},
         "2\t\t3\t\t\t\r\n9999999999ZZZ\t0\t\r\n" + a + "\t1\t\r\n" + b + "\t1\t\r\n",
         "AB",
         1,
         false,
         false,
         {EntryState::Waiting, EntryState::Waiting}},
        {"a bare key and state 9 wait",
         {},
         "-1\t\t2\t\t\t\r\n" + c + "\r\n" + a + "\t9\t\r\n",
         "CA",
         -1,
         false,
         false,
         {EntryState::Waiting, EntryState::Waiting}},
        {"a header alone loads nothing",
         {},
         "0\t00:00:00\t0\t1\t1\t\r\n",
         "",
         -1,
         false,
         false,
         {}},
    };
    // Every case starts from an empty list with both switches off, so only the loaded file can
    // turn them on.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        panes_.List().ClearPlayList();
        panes_.Next().SetShuffle(false);
        panes_.Next().SetRepeat(false);
        for (const int key : test.before) {
            Add({key});
        }
        const std::string path = home_.File("load.jkl");
        WriteText(path, test.file);
        // In the third case, header row 2 points at B. The unknown key ZZZ in row 0 is dropped, so
        // B moves to row 1. Because A and B are both played, both start over as waiting.
        panes_.LoadPlayList(path);
        EXPECT_EQ(Letters(), test.letters);
        EXPECT_EQ(panes_.List().RequestedRow(), test.requested);
        EXPECT_EQ(panes_.Next().Shuffle(), test.shuffle);
        EXPECT_EQ(panes_.Next().Repeat(), test.repeat);
        for (int row = 0; row < panes_.List().RowCount(); ++row) {
            EXPECT_EQ(panes_.List().Entry(row).state, test.states[static_cast<std::size_t>(row)]);
            // Renumbered in the order of arrival.
            EXPECT_EQ(panes_.List().Entry(row).sequence, row);
        }
    }
    // The switches went through their buttons.
    EXPECT_TRUE(PanelShowed("Playlist Shuffle On"));
    EXPECT_TRUE(PanelShowed("Playlist Repeat On"));
}

// The save writes a .jkl and an .m3u under the cleaned name, then lists and selects the new saved
// row.
TEST_F(PlaylistPanesTest, SavingUnderANameWritesBothFilesAndListsTheRow) {
    Add({0, 1, 2});
    panes_.List().SetPlayingRow(1);
    // With -1 no saved row is selected, so the name box opens empty.
    panes_.PressSave(-1);
    EXPECT_EQ(panes_.BoxMode(), NameBoxMode::Save);
    EXPECT_EQ(panes_.BoxText(), "");
    panes_.SetBoxText("Party: Mix ");
    panes_.BoxEnter();

    EXPECT_EQ(panes_.BoxMode(), NameBoxMode::Hidden);
    // "Party: Mix " is stored as "Party- Mix": the colon became a dash and the trailing space was
    // dropped.
    const std::string jkl = home_.File("Party- Mix.jkl");
    std::string text;
    ASSERT_TRUE(playlists::ReadPlaylistFileText(jkl, text));
    // The playing row is stored as waiting, and its place in the header.
    EXPECT_EQ(text, "1\t00:10:00\t3\t\t\t\r\n" + std::string(kKeys[0]) + "\t0\t\r\n" + kKeys[1] +
                        "\t0\t\r\n" + kKeys[2] + "\t0\t\r\n");
    ASSERT_TRUE(playlists::ReadPlaylistFileText(home_.File("Party- Mix.m3u"), text));
    // The .m3u lists each track's full file path, one per line, ending in \r\n.
    EXPECT_EQ(text, Folder() + "music/" + kKeys[0] + ".mp3\r\n" + Folder() + "music/" + kKeys[1] +
                        ".mp3\r\n" + Folder() + "music/" + kKeys[2] + ".mp3\r\n");
    ASSERT_EQ(panes_.SavedRows().size(), 1u);
    EXPECT_EQ(panes_.SavedRows()[0].name, "Party- Mix");
    EXPECT_EQ(panes_.SavedRows()[0].tracks, 3);
    // The saved row's time drops the hours: 600 s shows as 10:00, while the file header holds
    // 00:10:00.
    EXPECT_EQ(panes_.SavedRows()[0].time, "10:00");
    EXPECT_EQ(saved_selected_, 0);
    // No question is asked, since no playlist of that name existed.
    EXPECT_TRUE(ui_.dialogs.empty());
}

TEST_F(PlaylistPanesTest, SavingOverAnExistingNameFollowsTheAnswer) {
    struct Case {
        const char* name;
        int answer;
        int tracks_after; // in the saved file
        NameBoxMode box_after;
    };
    const std::vector<Case> cases = {
        {"yes replaces it", core::mrYes, 1, NameBoxMode::Hidden},
        {"no keeps the box open for another name", core::mrNo, 3, NameBoxMode::Save},
        {"cancel closes the box without saving", core::mrCancel, 3, NameBoxMode::Hidden},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // BoxExit closes a box the previous case may have left open (the No case leaves it in Save
        // mode). Removing both files lets each case save "Mix" afresh.
        panes_.BoxExit();
        fs::remove(home_.File("Mix.jkl"));
        fs::remove(home_.File("Mix.m3u"));
        panes_.RefreshSavedLists();
        panes_.List().ClearPlayList();
        Add({0, 1, 2});
        panes_.PressSave(-1);
        panes_.SetBoxText("Mix");
        panes_.BoxEnter();
        ASSERT_EQ(panes_.SavedRows().size(), 1u);

        // One row is left. A replaced file then holds 1 track, and a kept one still holds 3.
        panes_.List().DeleteRows({1, 2});
        ui_.QueueAnswer(test.answer);
        panes_.PressSave(0); // opens the box with the selected row's name
        EXPECT_EQ(panes_.BoxText(), "Mix");
        panes_.PressSave(0); // pressed again: saves
        ASSERT_FALSE(ui_.dialogs.empty());
        EXPECT_EQ(ui_.dialogs.back().message, "\" Mix \" already exists. Overwrite it?");
        EXPECT_EQ(panes_.BoxMode(), test.box_after);
        EXPECT_EQ(playlists::GetSavedPlaylistInfo(home_.File("Mix.jkl"), db_).tracks,
                  test.tracks_after);
    }
}

// The .m3u paths are relative to the folder. The missing file has no record and is skipped. The
// lists/../music path must lead back to A's file for A to match.
TEST_F(PlaylistPanesTest, AnM3uCopiedIntoTheFolderIsListedAfterARefresh) {
    // The lists folder exists so that lists/.. resolves back to the folder itself.
    fs::create_directories(home_.Path() / "lists");
    WriteText(home_.File("Road Trip.m3u"), "#EXTM3U\r\n#EXTINF:200,Artist - Song C\r\nmusic/" +
                                               std::string(kKeys[2]) +
                                               ".mp3\r\n#EXTINF:5,Unknown\r\nmusic/missing.mp3\r\n"
                                               "lists/../music/" +
                                               kKeys[0] + ".mp3\r\n");
    EXPECT_TRUE(panes_.SavedRows().empty());
    panes_.RefreshSavedLists();
    ASSERT_EQ(panes_.SavedRows().size(), 1u);
    const playlists::SavedPlaylistRow& row = panes_.SavedRows()[0];
    EXPECT_EQ(row.name, "Road Trip");
    EXPECT_EQ(row.tracks, 2); // the file nobody catalogued is left out
    // 400 s for the two catalogued tracks at 200 s each. The #EXTINF:5 of the uncatalogued file
    // adds nothing.
    EXPECT_EQ(row.time, "6:40");
    // Refreshing also wrote a .jkl beside the .m3u.
    EXPECT_TRUE(fs::exists(home_.File("Road Trip.jkl")));

    // The rows arrive in the file's order, C then A.
    EXPECT_EQ(panes_.AddSaved(0), 2);
    EXPECT_EQ(Letters(), "CA");
}

TEST_F(PlaylistPanesTest, ASavedPlaylistIsAddedReplacedMergedOrRemoved) {
    // The saved playlist "BC".
    Add({1, 2});
    ASSERT_TRUE(panes_.SavePlayListToFile(playlists::SavedPlaylistPath(Folder(), "BC"), true));
    panes_.RefreshSavedLists();
    ASSERT_EQ(panes_.SavedRows().size(), 1u);

    // The four actions are wrapped with one signature so that they fit one table and run against
    // the same setup.
    const auto add = [](PlaylistPanes& p, int row) { p.AddSaved(row); };
    const auto replace = [](PlaylistPanes& p, int row) { p.ReplaceWithSaved(row); };
    const auto merge = [](PlaylistPanes& p, int row) { p.MergeSaved(row); };
    const auto remove = [](PlaylistPanes& p, int row) { p.RemoveSavedFromCurrent(row); };
    const std::vector<
        std::tuple<const char*, std::function<void(PlaylistPanes&, int)>, std::string>>
        cases = {{"add appends", add, "ABBC"},
                 {"replace clears first", replace, "BC"},
                 {"merge drops the duplicates", merge, "ABC"},
                 {"remove takes one row per entry", remove, "A"}};
    // Each case starts from AB and acts on saved row 0, which holds BC. Merge adds only C because
    // B is already there. Remove takes out B; with no C present, A is left.
    for (const auto& [name, act, letters] : cases) {
        SCOPED_TRACE(name);
        panes_.List().ClearPlayList();
        Add({0, 1});
        act(panes_, 0);
        EXPECT_EQ(Letters(), letters);
    }
}

TEST_F(PlaylistPanesTest, TheTotalsFollowTheRowCountOrARequest) {
    // The first tick sends totals even for an empty list: 0 tracks, 00:00:00 and the empty LED.
    panes_.OneSecondTick({});
    ASSERT_TRUE(totals_);
    EXPECT_EQ(*totals_, (PlaylistTotals{0, "00:00:00", playlists::kLedEmpty}));
    totals_.reset();
    // Unchanged totals are not sent again.
    panes_.OneSecondTick({});
    EXPECT_FALSE(totals_); // nothing changed

    Add({0, 1, 2});
    panes_.OneSecondTick({});
    ASSERT_TRUE(totals_);
    EXPECT_EQ(*totals_, (PlaylistTotals{3, "00:10:00", playlists::kLedAllAvailable}));
    EXPECT_EQ(short_message_, "Playlist 00:10:00");

    // A played mark changes no row count: the totals wait for a request.
    panes_.List().ToggleStateIcon(0);
    totals_.reset();
    panes_.OneSecondTick({});
    EXPECT_FALSE(totals_);
    panes_.RequestTotals();
    panes_.OneSecondTick({});
    ASSERT_TRUE(totals_);
    EXPECT_EQ(totals_->tracks, 2);
    EXPECT_EQ(totals_->time, "00:06:40");
    // Held down, the panel shows every row.
    panes_.TotalsPressed(true);
    EXPECT_EQ(totals_->tracks, 3);
    panes_.TotalsPressed(false);
    EXPECT_EQ(totals_->tracks, 2);
    // Another source's short message is left alone.
    short_message_ = "Library Random";
    // Deleting a row changes the count, so this tick sends totals, but the short message stays as
    // set.
    panes_.List().DeleteRows({0});
    panes_.OneSecondTick({});
    EXPECT_EQ(short_message_, "Library Random");
}

TEST_F(PlaylistPanesTest, RowsDroppedOnASavedPlaylistOrOnEmptySpace) {
    Add({0});
    ASSERT_TRUE(panes_.SavePlayListToFile(playlists::SavedPlaylistPath(Folder(), "A"), true));
    panes_.RefreshSavedLists();
    Add({1, 2});
    // On the saved playlist: only rows it does not hold yet.
    EXPECT_EQ(panes_.DropRowsOnSaved(0, {0, 2}), 1);
    EXPECT_EQ(panes_.SavedRows()[0].tracks, 2);

    // On empty space: the box opens and saves only the dropped rows.
    panes_.DropRowsOnEmptySpace({2, 1});
    EXPECT_EQ(panes_.BoxMode(), NameBoxMode::Save);
    panes_.SetBoxText("Two");
    panes_.BoxEnter();
    // Saved as "Two" but found as "two", so the lookup ignores case.
    const int row = panes_.FindSaved("two");
    ASSERT_GE(row, 0);
    EXPECT_EQ(panes_.SavedRows()[static_cast<std::size_t>(row)].tracks, 2);
    // The request was used up: the next save writes every row.
    ASSERT_TRUE(panes_.SavePlayListToFile(home_.File("all.jkl"), false));
    EXPECT_EQ(playlists::GetSavedPlaylistInfo(home_.File("all.jkl"), db_).tracks, 3);
}

// --- The whole program --------------------------------------------------------------------

class NoRunner : public platform::ProcessRunner {
public:
    // Reports every detached start as successful without running anything, so the program under
    // test launches no outside process.
    bool StartDetached(const std::string&, const std::vector<std::string>&, const std::string&,
                       std::string&) override {
        return true;
    }
};

class PlaylistJukeboxTest : public ::testing::Test {
protected:
    // Writes Jukora.db with the default view names and the three tracks, so each Start loads it
    // from disk.
    void SetUp() override {
        const std::string folder = home_.Path().string() + "/";
        info_.folders.user_files_folder = folder;
        info_.folders.exe_folder = folder;
        info_.version = core::ParseVersion("1.2.0.7");
        core::EventLog::Instance().SetFileName(home_.File("Jukora.log"));
        fs::create_directories(home_.Path() / "music");
        database::Database db{test::RealClock()};
        db.LoadDefaultViewNames();
        int number = 1;
        for (const char* key : kKeys) {
            WriteText(home_.File("music/" + std::string(key) + ".mp3"), "x");
            db.AppendRecord(
                TrackLine(folder, key, std::string("Song ") + key[10], std::to_string(number++)));
        }
        WriteText(home_.File("Jukora.db"), db.ToText());
    }
    void TearDown() override { core::EventLog::Instance().SetFileName(""); }

    // Sets the first command-line parameter (such as /r or a playlist name), then builds the
    // program's steps before ProgramInit, in that order.
    std::unique_ptr<Jukebox> Start(const std::string& first_parameter = {}) {
        info_.command_line.first_parameter = first_parameter;
        auto box = std::make_unique<Jukebox>(info_, ui_, host_, runner_, table_, clock_);
        box->CreateSteps();
        EXPECT_TRUE(box->ProgramInit());
        return box;
    }
    // The first node of `kind` in the library tree, depth first.
    static library::NodeId FindNode(const library::LibraryTree& tree, library::NodeKind kind,
                                    library::NodeId parent = library::kNoNode) {
        for (int n = 0; n < tree.ChildCount(parent); ++n) {
            const library::NodeId node = tree.Child(parent, n);
            if (library::LibraryTree::Kind(node) == kind) {
                return node;
            }
            // A recursive result is taken only when it tests true, which here stands for a found
            // node.
            if (const library::NodeId found = FindNode(tree, kind, node)) {
                return found;
            }
        }
        return library::kNoNode;
    }
    // Counts records carrying the InView mark; a "Playlist" view sets it on the playlist's rows.
    static int InView(const database::Database& db) {
        int count = 0;
        for (int i = 0; i < db.Count(); ++i) {
            count += db.HasMark(i, database::RecordMark::InView) ? 1 : 0;
        }
        return count;
    }
    // The read's success is not checked; the tests compare whatever text it leaves.
    std::string Read(const std::string& name) const {
        std::string text;
        playlists::ReadPlaylistFileText(home_.File(name), text);
        return text;
    }

    test::TempFolder home_{"jk_playlist_box"};
    StartupInfo info_;
    core::ScriptedUserInterface ui_;
    NullHost host_;
    NoRunner runner_;
    platform::LinuxVolumeTable table_;
    test::FakeClock clock_;
};

TEST_F(PlaylistJukeboxTest, EnterOnAnAlbumAddsItsTracksAndShiftEnterReplaces) {
    auto box = Start();
    LibraryPanes& library = box->Library();
    PlaylistPanes& playlist = box->Playlists();
    library.Bar().SetCurrentView(2); // "~ All ~"
    library.LoadView();
    const library::NodeId album = FindNode(library.Tree(), library::NodeKind::Album);
    ASSERT_NE(album, library::kNoNode);
    library.SetCurrentNode(album);
    // Only has_current is set. Without a current row, Enter goes back to the tree, as the
    // NotHandled check below shows.
    library::TreeKeyPosition at;
    at.has_current = true;
    // Enter on the album adds its 3 tracks, and the icon click adds them again (6). Enter with
    // both flags true replaces the list (back to 3).
    EXPECT_EQ(library.KeyDown(library::TreeKey::Enter, false, false, at).kind,
              library::TreeKeyAction::Kind::Handled);
    EXPECT_EQ(playlist.List().RowCount(), 3);
    library.ItemIconClicked(false);
    EXPECT_EQ(playlist.List().RowCount(), 6);
    EXPECT_EQ(library.KeyDown(library::TreeKey::Enter, true, true, at).kind,
              library::TreeKeyAction::Kind::Handled);
    EXPECT_EQ(playlist.List().RowCount(), 3);
    // Without a current row Enter is the tree's own.
    EXPECT_EQ(library.KeyDown(library::TreeKey::Enter, false, false, {}).kind,
              library::TreeKeyAction::Kind::NotHandled);

    // A "Playlist" view follows the playlist's rows.
    library.Bar().SetCurrentView(13);
    library.LoadView();
    EXPECT_EQ(InView(box->Db()), 3);
    // Deleting a row drops its InView mark at once: 3 becomes 2.
    playlist.List().DeleteRows({0});
    EXPECT_EQ(InView(box->Db()), 2);
    box->ShutDownProgram();
}

TEST_F(PlaylistJukeboxTest, TheRestartPlaylistComesBackWithSlashRPlayingTheSameTrackNext) {
    {
        auto box = Start();
        PlaylistPanes& playlist = box->Playlists();
        for (const char* key : kKeys) {
            ASSERT_TRUE(playlist.List().AddItemToPlayList(box->Db().FindDbKey(key)));
        }
        playlist.List().SetState(0, EntryState::Played);
        playlist.List().SetPlayingRow(1);
        // Turns shuffle on, so the restart file must carry it.
        playlist.Next().ShuffleBtnClick();
        box->ShutDownProgram();
    }
    // Jukora.jkr keeps A as played (1) and stores the playing row B as waiting, with row 1 in the
    // header. Only one switch field is set, the one for shuffle.
    EXPECT_EQ(Read("Jukora.jkr"), "1\t00:10:00\t3\t\t1\t\r\n" + std::string(kKeys[0]) +
                                      "\t1\t\r\n" + kKeys[1] + "\t0\t\r\n" + kKeys[2] +
                                      "\t0\t\r\n");

    // /r brings back the rows, requested row 1 and shuffle.
    auto box = Start("/r");
    PlaylistPanes& playlist = box->Playlists();
    EXPECT_EQ(playlist.List().RowCount(), 3);
    EXPECT_EQ(playlist.List().RequestedRow(), 1);
    EXPECT_EQ(playlist.List().Entry(0).state, EntryState::Played);
    EXPECT_EQ(playlist.List().Entry(1).state, EntryState::Waiting);
    EXPECT_TRUE(playlist.Next().Shuffle());
    bool restoring = false;
    for (const auto& call : ui_.panel) {
        restoring = restoring || call.message == "Restoring previous playlist";
    }
    EXPECT_TRUE(restoring);
    // With row 1 requested, B plays next even though shuffle is on.
    EXPECT_EQ(playlist.Next().GetNextTrackToPlay(false), box->Db().FindDbKey(kKeys[1]));
    box->ShutDownProgram();
}

TEST_F(PlaylistJukeboxTest, TheSwitchesAndTheHistorySurviveARestartWithoutSlashR) {
    {
        auto box = Start();
        PlaylistPanes& playlist = box->Playlists();
        ASSERT_TRUE(playlist.List().AddItemToPlayList(box->Db().FindDbKey(kKeys[2])));
        playlist.Next().RepeatBtnClick();
        playlist.History().AddToPlayHistory(kKeys[0], box->Db());
        playlist.History().AddToPlayHistory(kKeys[1], box->Db());
        box->ShutDownProgram();
    }
    // One row in the list at shut-down leaves a restart file.
    ASSERT_TRUE(fs::exists(home_.File("Jukora.jkr")));
    {
        auto box = Start();
        PlaylistPanes& playlist = box->Playlists();
        EXPECT_TRUE(playlist.List().Empty());
        EXPECT_FALSE(playlist.Next().Shuffle());
        EXPECT_TRUE(playlist.Next().Repeat());
        EXPECT_EQ(playlist.History().Keys(), (std::vector<std::string>{kKeys[0], kKeys[1]}));
        // Both switches flip, so the next start shows that they come back without /r.
        playlist.Next().ShuffleBtnClick();
        playlist.Next().RepeatBtnClick();
        box->ShutDownProgram();
    }
    // An empty playlist at shut-down leaves no older restart playlist to bring back.
    EXPECT_FALSE(fs::exists(home_.File("Jukora.jkr")));
    // Upper-case /R also restores. With no file the list stays empty, but the flipped switches
    // come back.
    auto box = Start("/R");
    EXPECT_TRUE(box->Playlists().List().Empty());
    EXPECT_TRUE(box->Playlists().Next().Shuffle());
    EXPECT_FALSE(box->Playlists().Next().Repeat());
    box->ShutDownProgram();
}

TEST_F(PlaylistJukeboxTest, ANameOnTheCommandLineAddsThatSavedPlaylist) {
    WriteText(home_.File("Evening.jkl"),
              "-1\t\t2\t\t\t\r\n" + std::string(kKeys[2]) + "\t0\t\r\n" + kKeys[0] + "\t0\t\r\n");
    // The lower-case name matches Evening.jkl, and the rows come in file order, C first.
    auto box = Start("evening");
    EXPECT_EQ(box->Playlists().List().RowCount(), 2);
    EXPECT_EQ(box->Playlists().List().Entry(0).key, kKeys[2]);
    box->ShutDownProgram();
}

} // namespace
} // namespace jk::jukebox

namespace jk::jukebox {
namespace {

// "Copy All MP3 to WAV": the playlist renders into numbered WAV files through the player part;
// shuffle and repeat are off meanwhile and come back afterwards.
TEST_F(PlaylistJukeboxTest, ThePlaylistRendersToNumberedWavFilesAndTheSwitchesComeBack) {
    const std::string& tone = test::SharedToneMp3();
    if (tone.empty()) {
        GTEST_SKIP() << "sox and lame are needed for a real MP3";
    }
    for (const char* key : kKeys) {
        // Replaces the one-byte files with a real MP3, so the player can decode every track.
        fs::copy_file(tone, home_.File("music/" + std::string(key) + ".mp3"),
                      fs::copy_options::overwrite_existing);
    }
    auto box = Start();
    PlaylistPanes& playlist = box->Playlists();
    PlayerPart& player = box->Player();
    ASSERT_TRUE(player.Ready());
    // Stopped first, so that adding does not start playing.
    player.GetPlayer()->StopBtnClick(false);
    box->Library().Bar().SetCurrentView(2); // "~ All ~"
    box->Library().LoadView();
    // Brings in the three tracks of the loaded "~ All ~" view.
    playlist.AddLibraryItem("Album", 0, box->Db().Count() - 1);
    ASSERT_EQ(playlist.List().RowCount(), 3);
    // Both switches on, so the test can see rendering turn them off and its end restore them.
    playlist.SetSwitches(true, true);

    const fs::path target = home_.Path() / "wav";
    fs::create_directories(target);
    player.CopyToWave(target.string(), true);
    EXPECT_TRUE(player.Rendering());
    EXPECT_FALSE(playlist.Next().Shuffle());
    EXPECT_FALSE(playlist.Next().Repeat());
    // Up to 600 ticks of 100 ms fake time, 60 s in all, stopping once rendering ends. A short real
    // sleep separates the ticks.
    for (int tick = 0; tick < 600 && player.Rendering(); ++tick) {
        clock_.Advance(std::chrono::milliseconds(100));
        box->HiTick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(player.Rendering());
    // Files are numbered by playlist row and named by track title.
    for (const char* name : {"01 Song A.wav", "02 Song B.wav", "03 Song C.wav"}) {
        ASSERT_TRUE(fs::exists(target / name)) << name;
        // A header and about 0.3 s of 44.1 kHz stereo.
        EXPECT_GT(fs::file_size(target / name), 44u + 40000u) << name;
    }
    EXPECT_TRUE(playlist.Next().Shuffle());
    EXPECT_TRUE(playlist.Next().Repeat());
    // The target folder is remembered in the settings.
    EXPECT_EQ(box->Settings().mp3_to_wave.wave_path, target.string());
    box->ShutDownProgram();
}

} // namespace
} // namespace jk::jukebox
