/*
 * Tests TrackListRows, the flat track list filled from a tree node. It covers which records are
 * listed for a node, the caption, the text of each cell, the column sort cycle with its arrow
 * state, and incremental search. The fixture adds five tracks and loads the "~ All ~" view: three
 * on Abba's "Gold", one on Abba's "Arrival" and one by Queen. Each test builds its own
 * TrackListRows over the fixture's database and tree and calls Fill before reading rows. The
 * helpers turn nodes into TNodeInfo and rows back into titles.
 */
#include "library/TrackListRows.h"

#include "LibraryFixture.h"

#include <gtest/gtest.h>

namespace jk::library {
namespace {

using database::AlbumArtist;
using database::AlbumTitle;
using database::DatabaseKey;
using database::FileName;
using database::Genre;
using database::PlayCount;
using database::PlayingTime;
using database::TrackArtist;
using database::TrackNumber;
using database::TrackTitle;

class TrackListRowsTest : public ::testing::Test {
protected:
    // Two albums of one artist and a third artist's album; one track of "Gold" has no genre.
    TrackListRowsTest() {
        AddTrack("K1", "Abba", "Gold", "01", "Waterloo", "Pop", "3");
        AddTrack("K2", "Abba", "Gold", "02", "Dancing Queen", "", "12");
        AddTrack("K3", "Abba", "Gold", "03", "Chiquitita", "Disco", "7");
        AddTrack("K4", "Abba", "Arrival", "01", "Money", "Pop", "1");
        AddTrack("K5", "Queen", "Jazz", "01", "Mustapha", "Rock", "0");
        // The view is loaded after all five adds, so the tree every test queries holds all five
        // tracks.
        fixture_.Load(fixture_.ViewNamed("~ All ~"));
    }
    void AddTrack(const std::string& key, const std::string& artist, const std::string& album,
                  const std::string& number, const std::string& title, const std::string& genre,
                  const std::string& count) {
        fixture_.Add({{AlbumArtist, artist},
                      {AlbumTitle, album},
                      {TrackNumber, number},
                      {TrackTitle, title},
                      {Genre, genre},
                      {PlayCount, count},
                      {PlayingTime, "245000"},
                      {DatabaseKey, key},
                      {FileName, "/music/" + key + ".mp3"}});
    }
    TNodeInfo InfoOf(NodeId node) {
        TNodeInfo info;
        // GetNodeInfo is expected to succeed for every node passed in; a failure is reported, but
        // the info is still returned.
        EXPECT_TRUE(fixture_.builder.Tree().GetNodeInfo(node, info));
        return info;
    }
    int IndexOf(const std::string& key) { return fixture_.db.FindDbKey(key); }
    std::vector<std::string> Titles(const TrackListRows& rows) {
        std::vector<std::string> titles;
        // Rows are read in their current shown order, so the same helper shows the effect of each
        // sort.
        for (int row = 0; row < rows.RowCount(); ++row) {
            titles.push_back(fixture_.db.GetDbField(rows.DatabaseIndex(row), TrackTitle));
        }
        return titles;
    }

    test::LibraryFixture fixture_;
};

TEST_F(TrackListRowsTest, FillsFromTheSelectedNodeWithItsCaption) {
    const LibraryTree& tree = fixture_.builder.Tree();
    TrackListRows rows(fixture_.db, tree);

    const NodeId gold = tree.FindNode(IndexOf("K1"), NodeKind::Album);
    rows.Fill(InfoOf(gold));
    EXPECT_EQ(Titles(rows), (std::vector<std::string>{"Waterloo", "Dancing Queen", "Chiquitita"}));
    EXPECT_EQ(rows.Caption(), "Gold --- Abba");

    // A track stands for its album.
    rows.Fill(InfoOf(tree.FindNode(IndexOf("K2"), NodeKind::Track)));
    // K2 is Gold's second track, and its node yields Gold's three rows.
    EXPECT_EQ(rows.RowCount(), 3);

    rows.Fill(InfoOf(tree.FindNode(IndexOf("K4"), NodeKind::Group)));
    // K4 is on "Arrival"; its group node covers all four Abba tracks, and the caption is the
    // artist name alone.
    EXPECT_EQ(rows.RowCount(), 4);
    EXPECT_EQ(rows.Caption(), "Abba");

    rows.Fill(InfoOf(tree.MasterNode()));
    // The master node spans all five records of the view.
    EXPECT_EQ(rows.RowCount(), 5);

    rows.Fill(TNodeInfo{});
    EXPECT_EQ(rows.RowCount(), 0);
    // A row past the end gives -1 and an empty text instead of failing.
    EXPECT_EQ(rows.DatabaseIndex(0), -1);
    EXPECT_EQ(rows.Text(0, 0), "");
}

TEST_F(TrackListRowsTest, CellTexts) {
    const LibraryTree& tree = fixture_.builder.Tree();
    TrackListRows rows(fixture_.db, tree);
    rows.Fill(InfoOf(tree.FindNode(IndexOf("K1"), NodeKind::Album)));
    const int row = rows.RowOf(IndexOf("K1"));
    ASSERT_GE(row, 0);
    // Column 0 is checked with find, as it may hold more than the bare title.
    EXPECT_NE(rows.Text(row, 0).find("Waterloo"), std::string::npos);
    EXPECT_EQ(rows.Text(row, 2), "Pop");
    EXPECT_EQ(rows.Text(row, 4), "3");
    // PlayingTime 245000 ms is 245 s, shown as 4:05.
    EXPECT_EQ(rows.Text(row, 6), "4:05");
    EXPECT_EQ(rows.Text(row, 7), "x");
    EXPECT_EQ(rows.Text(row, 12), "");
    EXPECT_EQ(TrackListRows::ColumnCaption(11), "Conductor");
}

TEST_F(TrackListRowsTest, ColumnSortStepsThroughItsOrders) {
    const LibraryTree& tree = fixture_.builder.Tree();
    TrackListRows rows(fixture_.db, tree);
    rows.Fill(InfoOf(tree.FindNode(IndexOf("K1"), NodeKind::Album)));
    const std::vector<std::string> database_order = Titles(rows);

    // "Track": ascending, descending, database order, ascending again.
    rows.SortByColumn(0, -1);
    EXPECT_EQ(Titles(rows), (std::vector<std::string>{"Chiquitita", "Dancing Queen", "Waterloo"}));
    rows.SortByColumn(0, -1);
    // Descending by title happens to match Gold's database order, 01 Waterloo to 03 Chiquitita, so
    // the third click's check compares the same list.
    EXPECT_EQ(Titles(rows), (std::vector<std::string>{"Waterloo", "Dancing Queen", "Chiquitita"}));
    rows.SortByColumn(0, -1);
    EXPECT_EQ(Titles(rows), database_order);
    // After three clicks the cycle is back at database order, and NextSortStep reports 1.
    EXPECT_EQ(rows.NextSortStep(), 1);

    // "Genre": the empty genre sorts last ascending, and last descending too.
    const int selected = IndexOf("K2");
    // The second argument is a database index to follow, and the return value is its new row:
    // Dancing Queen, with the empty genre, lands in row 2.
    EXPECT_EQ(rows.SortByColumn(2, selected), 2);
    EXPECT_EQ(Titles(rows), (std::vector<std::string>{"Chiquitita", "Waterloo", "Dancing Queen"}));
    // Descending puts Pop before Disco, yet the empty genre stays at the end.
    rows.SortByColumn(2, -1);
    EXPECT_EQ(Titles(rows), (std::vector<std::string>{"Waterloo", "Chiquitita", "Dancing Queen"}));

    // "Count" sorts numbers as numbers and makes column 0 the main column.
    rows.SortByColumn(4, -1);
    // Play counts 3, 7 and 12 sort as numbers; compared as text, "12" would come first and put
    // Dancing Queen on top.
    EXPECT_EQ(Titles(rows), (std::vector<std::string>{"Waterloo", "Chiquitita", "Dancing Queen"}));
    EXPECT_EQ(rows.MainColumn(), 0);
    // Sorting by column 1 makes column 1 the main column.
    rows.SortByColumn(1, -1);
    EXPECT_EQ(rows.MainColumn(), 1);

    // A new fill resets the sort; a list of one row never sorts.
    rows.Fill(InfoOf(tree.FindNode(IndexOf("K5"), NodeKind::Album)));
    EXPECT_EQ(rows.SortColumn(), -1);
    // Queen's album has one track, so the click is ignored and no sort column is set.
    rows.SortByColumn(0, -1);
    EXPECT_EQ(rows.SortColumn(), -1);
}

TEST_F(TrackListRowsTest, ShownOrderFollowsEachClickForTheCaptionArrow) {
    using Order = TrackListRows::SortOrder;
    const LibraryTree& tree = fixture_.builder.Tree();
    TrackListRows rows(fixture_.db, tree);
    rows.Fill(InfoOf(tree.FindNode(IndexOf("K1"), NodeKind::Album)));
    EXPECT_EQ(rows.ShownOrder(), Order::None);
    // Column 0 goes ascending, descending, database order; other columns only the first two.
    const std::pair<int, Order> clicks[] = {
        {0, Order::Ascending}, {0, Order::Descending}, {0, Order::None},
        {0, Order::Ascending}, {2, Order::Ascending},  {2, Order::Descending},
        {2, Order::Ascending}, {6, Order::Ascending},  {6, Order::Descending},
    };
    for (const auto& [column, order] : clicks) {
        rows.SortByColumn(column, -1);
        EXPECT_EQ(rows.SortColumn(), column);
        EXPECT_EQ(rows.ShownOrder(), order) << "column " << column;
    }
    // Refilling, even from the same node, drops the arrow back to None.
    rows.Fill(InfoOf(tree.FindNode(IndexOf("K1"), NodeKind::Album)));
    EXPECT_EQ(rows.ShownOrder(), Order::None);
}

TEST_F(TrackListRowsTest, IncrementalSearchComparesTheMainColumnOverTheShorterText) {
    const LibraryTree& tree = fixture_.builder.Tree();
    TrackListRows rows(fixture_.db, tree);
    rows.Fill(InfoOf(tree.MasterNode()));
    const auto title_at = [&](int row) {
        return fixture_.db.GetDbField(rows.DatabaseIndex(row), TrackTitle);
    };
    // Matching ignores case: "dan" finds Dancing Queen.
    EXPECT_EQ(title_at(rows.FindIncremental("dan", 0)), "Dancing Queen");
    // Only the length of the shorter text is compared, so the first eight characters of the query
    // match "Mustapha".
    EXPECT_EQ(title_at(rows.FindIncremental("MUSTAPHA AND MORE", 0)), "Mustapha");
    EXPECT_EQ(rows.FindIncremental("zzz", 0), -1);
    // An empty query finds nothing rather than matching every row.
    EXPECT_EQ(rows.FindIncremental("", 0), -1);
    // Searching from past the only match wraps around; backwards finds the nearest before.
    const int money = rows.FindIncremental("Mo", 0);
    EXPECT_EQ(rows.FindIncremental("Mo", money + 1), money);
    // The backward search counts its start row, so starting on Money finds Money.
    EXPECT_EQ(rows.FindIncremental("Mo", money, true), money);

    rows.SortByColumn(2, -1); // genre becomes the main column
    // After the genre sort the search reads genres, and "rock" finds Mustapha's Rock.
    EXPECT_EQ(title_at(rows.FindIncremental("rock", 0)), "Mustapha");
}

} // namespace
} // namespace jk::library
