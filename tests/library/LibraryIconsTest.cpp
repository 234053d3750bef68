/*
 * Tests how LibraryIcons picks an icon number for tree nodes from a view's membership and each
 * record's FileOnline and DriveType fields. Build fills a LibraryFixture with one ten-track album,
 * of which only the first seven carry the view code, and then loads that view. Each test builds a
 * LibraryIcons over the fixture's tree and database and asks IconOf for an album node or a track
 * node. The expected icons are literal numbers, so the tests pin the exact values the code yields.
 */
#include "library/LibraryIcons.h"

#include "LibraryFixture.h"

#include <gtest/gtest.h>

namespace jk::library {
namespace {

using namespace jk::database;

using Availability = std::vector<std::pair<std::string, std::string>>; // FileOnline, DriveType

// An album of ten tracks, seven of them in a user view, with the availability each case sets,
// loaded in edit-view mode so that the album's range stays ten records long.
void Build(test::LibraryFixture& fixture, const Availability& online_and_drive) {
    const int view = fixture.ViewNamed("My Music");
    const std::string code = ViewCode(view);
    for (int n = 0; n < 10; ++n) {
        // The caller passes one FileOnline/DriveType pair per track, ten in all, in track order;
        // index n feeds track n + 1.
        const auto& [online, drive] = online_and_drive[static_cast<std::size_t>(n)];
        fixture.Add({{AlbumArtist, "Abba"},
                     {AlbumTitle, "Gold"},
                     {TrackNumber, std::to_string(n + 1)},
                     {TrackTitle, "T" + std::to_string(n)},
                     {UserViews, n < 7 ? code : ""},
                     {FileOnline, online},
                     {DriveType, drive},
                     {DatabaseKey, "K" + std::to_string(n)},
                     {FileName, "/music/" + std::to_string(n) + ".mp3"}});
    }
    fixture.builder.SetEditViewMode(true);
    fixture.Load(view);
}

TEST(LibraryIconsTest, RangeIconsCountTheViewAndTheWorstAvailability) {
    struct Case {
        const char* what;
        Availability records;
        int icon;
    };
    // Each pair is FileOnline then DriveType; an empty FileOnline is what the cases treat as off
    // line.
    const std::pair<std::string, std::string> fixed{"1", "3"};
    const std::pair<std::string, std::string> removable{"1", "2"};
    const std::pair<std::string, std::string> offline{"", "2"};
    // 7 * 7 / 10 is 4 in integer division, so a fully available album expects 1 + 4 = 5, and the
    // other cases add 9, 18 or 27 to that same 5.
    std::vector<Case> cases = {
        {"all on line on fixed disks", std::vector(10, fixed), 1 + 7 * 7 / 10},
        {"some in the view off line", std::vector(10, fixed), 1 + 4 + 9},
        {"none on line", std::vector(10, offline), 1 + 4 + 18},
        {"on line, some on a removable disk", std::vector(10, fixed), 1 + 4 + 27},
        {"off line outside the view only", std::vector(10, fixed), 5},
    };
    // Records 2 and 6 lie inside the view (tracks 0 to 6) while record 8 lies outside it, which is
    // why the last case still expects 5.
    cases[1].records[2] = offline;
    cases[3].records[6] = removable;
    cases[4].records[8] = offline;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh fixture per case keeps one case's database and tree out of the next.
        test::LibraryFixture fixture;
        Build(fixture, c.records);
        const LibraryTree& tree = fixture.builder.Tree();
        const LibraryIcons icons(tree, fixture.db);
        // Record 0 is the album's first track, so FindNode returns the node of the whole album.
        EXPECT_EQ(icons.IconOf(tree.FindNode(0, NodeKind::Album)), c.icon);
    }
}

TEST(LibraryIconsTest, TrackIconsShowAvailabilityInTheViewOnly) {
    test::LibraryFixture fixture;
    // Every record is on line on a fixed disk except record 1, which is off line and inside the
    // view.
    Availability records(10, {"1", "3"});
    records[1] = {"", "2"};
    Build(fixture, records);
    const LibraryTree& tree = fixture.builder.Tree();
    LibraryIcons icons(tree, fixture.db);
    const auto track = [&](const std::string& key) {
        return tree.FindNode(fixture.db.FindDbKey(key), NodeKind::Track);
    };
    EXPECT_EQ(icons.IconOf(track("K0")), 8);                       // fixed disk
    EXPECT_EQ(icons.IconOf(track("K1")), 26);                      // unavailable
    EXPECT_EQ(icons.IconOf(track("K8")), LibraryIcons::kIconNone); // outside the view
    EXPECT_EQ(icons.IconOf(kNoNode), LibraryIcons::kIconNone);
    // The availability function of the volumes takes over when given.
    LibraryIcons with_volumes(tree, fixture.db, [](int) { return 36; });
    EXPECT_EQ(with_volumes.IconOf(track("K0")), 36);
}

} // namespace
} // namespace jk::library
