// The search list and the search options: settings values, adding folders and volumes, order,
// the folders a search walks, the defaults and the logged deriving settings.

#include "scanning/SearchList.h"
#include "scanning/SearchOptions.h"
#include "support/TestSupport.h"

#include "core/DialogMemory.h"
#include "core/Dialogs.h"
#include "core/ScriptedUserInterface.h"
#include "platform/FolderVolumeTable.h"

#include <gtest/gtest.h>

namespace jk::scanning {
namespace {

using Values = std::vector<std::string>;

TEST(SearchList, SettingsValuesRoundTripAndDamagedValuesAreDropped) {
    // Only three values survive. Dropped are the empty value, a flag other than 0 or 1, a path
    // that is not absolute, a bare flag, and /music/a written again with a trailing slash. The
    // root keeps its slash.
    const SearchList list = SearchList::FromSettings(
        {"1/music/a", "0/music/b", "", "2/music/c", "1relative", "1", "1/music/a/", "1/"});
    EXPECT_EQ(list.ToSettings(), (Values{"1/music/a", "0/music/b", "1/"}));
    EXPECT_TRUE(list.AnyChecked());
    // AnyChecked is false when every entry carries the flag 0.
    EXPECT_FALSE(SearchList::FromSettings({"0/music/b"}).AnyChecked());
}

TEST(SearchList, OrderChangesStopAtTheEnds) {
    SearchList list = SearchList::FromSettings({"1/a", "1/b", "0/c"});
    // Moving past either end, removing past the last index and using a negative index all return
    // false and leave the order as it was.
    EXPECT_FALSE(list.MoveUp(0));
    EXPECT_FALSE(list.MoveDown(2));
    EXPECT_FALSE(list.Remove(3));
    EXPECT_FALSE(list.SetChecked(-1, true));
    EXPECT_TRUE(list.MoveDown(0));
    EXPECT_EQ(list.ToSettings(), (Values{"1/b", "1/a", "0/c"}));
    // MoveUp on the last index swaps the last two entries: b, a, c becomes b, c, a.
    EXPECT_TRUE(list.MoveUp(2));
    EXPECT_EQ(list.ToSettings(), (Values{"1/b", "0/c", "1/a"}));
    EXPECT_TRUE(list.Remove(0));
    // After b is removed, index 0 holds c, so checking it turns 0/c into 1/c.
    EXPECT_TRUE(list.SetChecked(0, true));
    EXPECT_EQ(list.ToSettings(), (Values{"1/c", "1/a"}));
}

// FoldersToSearch keeps only checked folders and drops trailing slashes except on the root. It
// also drops a folder that lies inside another checked folder, whichever of the two comes first in
// the list.
TEST(SearchList, FoldersInsideAnotherCheckedFolderAreNotWalkedTwice) {
    struct Case {
        Values values;
        Values folders;
    };
    for (const Case& c : {
             // The third case shows that sharing a name prefix, as /d/Music and /d/Music2 do, does
             // not make one folder hold the other.
             Case{{"1/d/Music", "1/d/Music/Rock"}, {"/d/Music"}},
             Case{{"1/d/Music/Rock", "1/d/Music"}, {"/d/Music"}},
             Case{{"1/d/Music", "1/d/Music2"}, {"/d/Music", "/d/Music2"}},
             // An unchecked folder does not hide the folders inside it.
             Case{{"0/d/Music", "1/d/Music/Rock"}, {"/d/Music/Rock"}},
             // A whole volume holds every folder on it.
             Case{{"1/media/usb/Music", "1/media/usb/"}, {"/media/usb"}},
             Case{{"1/", "1/d/Music"}, {"/"}},
         }) {
        SCOPED_TRACE(c.values.front() + " " + c.values.back());
        EXPECT_EQ(SearchList::FromSettings(c.values).FoldersToSearch(), c.folders);
    }
}

TEST(SearchList, AddingAWholeVolumeAsksFirst) {
    jk::test::TempFolder folder("jk_search_list");
    const std::string usb = folder.File("usb");
    platform::FolderVolumeTable table;
    // The temporary folder is registered as a removable drive and given a volume identity, so the
    // list treats usb itself as a whole volume.
    table.AddSlot(usb, platform::kDriveRemovable);
    ASSERT_TRUE(platform::FolderVolumeTable::WriteIdentity(usb, "USB", 1));
    core::ScriptedUserInterface ui;
    core::DialogMemory memory;
    core::Dialogs dialogs(ui, memory, [](const std::string&, bool, bool) {});

    SearchList list;
    // A folder below the volume is stored without its trailing slash, so the same folder given
    // again without the slash is refused as a duplicate.
    EXPECT_EQ(list.Add(usb + "/Music/", table, &dialogs), SearchList::AddResult::Added);
    EXPECT_TRUE(ui.dialogs.empty()) << "an ordinary folder is added without a question";
    EXPECT_EQ(list.Add(usb + "/Music", table, &dialogs), SearchList::AddResult::NotAllowed);
    EXPECT_EQ(list.Add("relative/Music", table, &dialogs), SearchList::AddResult::NotAllowed);

    // No and Cancel both decline the volume. Each of them shows the question, which accounts for
    // two of the three dialogs counted below.
    for (const int answer : {core::mrNo, core::mrCancel}) {
        ui.QueueAnswer(answer);
        EXPECT_EQ(list.Add(usb, table, &dialogs), SearchList::AddResult::Declined);
    }
    // Without dialogs nothing can be asked, so the whole volume is declined without showing a
    // question.
    EXPECT_EQ(list.Add(usb, table, nullptr), SearchList::AddResult::Declined);
    ui.QueueAnswer(core::mrYes);
    EXPECT_EQ(list.Add(usb, table, &dialogs), SearchList::AddResult::Added);
    ASSERT_EQ(ui.dialogs.size(), 3u);
    EXPECT_EQ(ui.dialogs.back().message, SearchList::AddWholeVolumeQuestion(usb + "/"));
    EXPECT_EQ(ui.dialogs.back().buttons, unsigned{core::mbYes | core::mbNo | core::mbCancel});
    // The volume is stored with its trailing slash, as the root is. Because it holds the Music
    // folder, the search walks only the volume.
    EXPECT_EQ(list.ToSettings(), (Values{"1" + usb + "/Music", "1" + usb + "/"}));
    EXPECT_EQ(list.FoldersToSearch(), (Values{usb}));
}

TEST(SearchOptions, SetDefaultsAndTheLoggedDerivingSettings) {
    SearchOptions options;
    options.panel.aa_button = 0;
    options.panel.delims = {"", "", "", ""};
    options.panel.check_tags = {false, false, false, false};
    options.panel.include_wav = true;
    options.panel.include_short_cuts = true;
    options.search_sub_tracks = true;
    options.refresh_names = true;
    // Every value changed above is reset, so the panel equals a default-built SearchPanelKeys and
    // both flags go back to false.
    options.SetDefaults();
    EXPECT_EQ(options.panel, core::Settings::SearchPanelKeys{});
    EXPECT_FALSE(options.search_sub_tracks);
    EXPECT_FALSE(options.refresh_names);
    EXPECT_EQ(options.DerivingSettingsLogLine(),
              "\tAlbum Artist Zone = 2, Track Artist Zone = 4, Album Title Zone = 1, Track Title "
              "Zone = 3, Delimiter 1 = <\\>, Delimiter 2 = <\\>, Delimiter 3 = <->, Delimiter 4 "
              "= <~~>");
    const std::vector<std::string> labels = {options.PartColumnLabel(0), options.PartColumnLabel(1),
                                             options.PartColumnLabel(2), options.PartColumnLabel(3),
                                             options.PartColumnLabel(4)};
    // With the default delimiters, parts 0 and 1 are labelled folder and parts 2 to 4 file. Below,
    // setting the fourth delimiter to / turns part 3 into a folder part.
    EXPECT_EQ(labels, (Values{"folder", "folder", "file", "file", "file"}));

    core::Settings settings;
    options.panel.delims[3] = "/";
    options.ToSettings(settings);
    // Writing the options to settings and reading them back must give the same panel keys,
    // including the changed delimiter.
    EXPECT_EQ(SearchOptions::FromSettings(settings).panel, options.panel);
    EXPECT_EQ(SearchOptions::FromSettings(settings).PartColumnLabel(3), "folder");
}

} // namespace
} // namespace jk::scanning
