/*
 * Checks that the library tree, the track list and the genre lists order names by the collation
 * locale set through core::SetCollationLocale. The fixture fills a LibraryFixture with fourteen
 * tracks whose names mix accents, case, ß, Cyrillic and leading digits. Each load of the "~ All ~"
 * view marks a sort pending, so a locale change alone produces a new order. The previous locale is
 * saved on construction and restored on destruction. The expected lists encode language rules,
 * such as Swedish placing å and ä after z.
 */
#include "LibraryFixture.h"

#include "core/Collation.h"
#include "library/LibraryTree.h"
#include "library/TrackListRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jk::library::test {
namespace {

using namespace jk::database;
using Names = std::vector<std::string>;

constexpr int kAll = 2; // "~ All ~"

// A library of artists from several languages, added in no particular order; the tree, the
// track list and the genre list must all show them in the order of the user's language.
class LanguageOrderTest : public ::testing::Test {
protected:
    // The locale is read before any test changes it, so the destructor can put back the one the
    // next test expects.
    LanguageOrderTest() : saved_locale_(core::CollationLocale()) {
        Add("K01", "Zlatá Hodina", "Praha", "01", "Večer", "Jazz");
        Add("K02", "Été Indien", "Automne", "02", "Les feuilles", "chanson");
        Add("K03", "Ísland í Nótt", "Norðurljós", "01", "Þögn", "Pop");
        Add("K04", "Dust Road Home", "Dry", "01", "Ash", "Rock");
        Add("K05", "Dážď", "Mraky", "01", "Kvapky", "Électro");
        Add("K06", "Ärzte", "Jazz ist anders", "01", "Straße", "Punk");
        Add("K07", "Åsa", "Sommar", "01", "Öga", "Pop");
        Add("K08", "Кино", "Группа крови", "01", "Кукушка", "Rock");
        Add("K09", "abba", "Gold", "01", "Waterloo", "Pop");
        Add("K10", "ABBA", "gold", "02", "Dancing Queen", "pop");
        Add("K11", "Été Indien", "Automne", "01", "Brume", "Chanson");
        Add("K12", "Ärzte", "Jazz ist anders", "02", "Strasse", "Punk");
        Add("K13", "Ärzte", "Jazz ist anders", "03", "Strauss", "Punk");
        Add("K14", "10cc", "Sheet Music", "01", "Wall Street Shuffle", "Rock");
    }
    ~LanguageOrderTest() override { core::SetCollationLocale(saved_locale_); }

    void Add(const std::string& key, const std::string& artist, const std::string& album,
             const std::string& number, const std::string& title, const std::string& genre) {
        // Every track gets the same playing time and a file name built from its key, so only the
        // named fields set rows apart.
        fixture_.Add({{AlbumArtist, artist},
                      {AlbumTitle, album},
                      {TrackNumber, number},
                      {TrackTitle, title},
                      {Genre, genre},
                      {PlayingTime, "200000"},
                      {DatabaseKey, key},
                      {FileName, "/music/" + key + ".mp3"}});
    }
    // Loads "~ All ~" in `mode`, re-sorting in the current locale.
    void LoadAll(ViewMode mode) {
        fixture_.db.SetViewMode(mode);
        // Unlike LibraryFixture::Load, which marks a sort pending only when the mode changes, this
        // marks it on every call, so reloading in the same mode after a locale switch still
        // re-sorts.
        fixture_.db.SetSortPending(true);
        fixture_.builder.LoadView(kAll, {}, kNoNode);
    }
    const LibraryTree& Tree() const { return fixture_.builder.Tree(); }
    // GetNodeInfo fills a TNodeInfo, and only its display name is kept.
    std::string NameOf(NodeId node) const {
        TNodeInfo info;
        Tree().GetNodeInfo(node, info);
        return info.name;
    }
    Names Children(NodeId parent) const {
        Names names;
        for (int row = 0; row < Tree().ChildCount(parent); ++row) {
            names.push_back(NameOf(Tree().Child(parent, row)));
        }
        return names;
    }
    // Drops the first top-level row and keeps the rest in tree order, so the result lists only the
    // group names compared against each locale's table.
    Names Groups() const {
        Names names = Children(kNoNode);
        names.erase(names.begin()); // the master node
        return names;
    }

    test::LibraryFixture fixture_;

private:
    std::string saved_locale_;
};

TEST_F(LanguageOrderTest, TreeGroupsAlbumsAndTracksFollowTheLanguage) {
    struct Case {
        std::string locale;
        Names groups; // mode 0: album artists, "abba" and "ABBA" one group
    };
    const std::vector<Case> cases = {
        {"en_US",
         {"10cc", "abba", "Ärzte", "Åsa", "Dážď", "Dust Road Home", "Été Indien", "Ísland í Nótt",
          "Zlatá Hodina", "Кино"}},
        // Swedish: å and ä after z.
        {"sv_SE",
         {"10cc", "abba", "Dážď", "Dust Road Home", "Été Indien", "Ísland í Nótt", "Zlatá Hodina",
          "Åsa", "Ärzte", "Кино"}},
        // Icelandic: á after a (still before u), ä with æ after þ, å after ö.
        {"is_IS",
         {"10cc", "abba", "Dážď", "Dust Road Home", "Été Indien", "Ísland í Nótt", "Zlatá Hodina",
          "Ärzte", "Åsa", "Кино"}},
    };
    // The database stays the same across cases; only the collation changes between loads.
    for (const Case& c : cases) {
        core::SetCollationLocale(c.locale);
        LoadAll(ViewMode::AlbumArtist);
        EXPECT_EQ(Groups(), c.groups) << c.locale;
    }
    core::SetCollationLocale("en_US");
    LoadAll(ViewMode::AlbumArtist);
    // One album "Gold" for "abba" and "ABBA", its tracks in track order.
    const NodeId abba = Tree().Child(kNoNode, 2);
    // Row 2 of the root is the merged abba group in en_US: the master row is at 0 and "10cc" at 1.
    // The assertion guards the child lookup that follows.
    ASSERT_EQ(Children(abba), (Names{"Gold"}));
    EXPECT_EQ(Children(Tree().Child(abba, 0)), (Names{"Waterloo", "Dancing Queen"}));
    // Tracks mode: every title in one list, "Straße" between "Strasse" and "Strauss".
    LoadAll(ViewMode::Tracks);
    // In tracks mode, the single title list is the first child of the second top-level row.
    const NodeId tracks = Tree().Child(Tree().Child(kNoNode, 1), 0);
    EXPECT_EQ(Children(tracks), (Names{"Ash", "Brume", "Dancing Queen", "Kvapky", "Les feuilles",
                                       "Öga", "Strasse", "Straße", "Strauss", "Večer",
                                       "Wall Street Shuffle", "Waterloo", "Þögn", "Кукушка"}));
    // Genres mode: "Chanson" and "chanson" one group, "Électro" with the e's.
    LoadAll(ViewMode::Genre);
    EXPECT_EQ(Groups(), (Names{"Chanson", "Électro", "Jazz", "Pop", "Punk", "Rock"}));
}

TEST_F(LanguageOrderTest, TrackListColumnsSortInTheLanguage) {
    core::SetCollationLocale("de_DE");
    LoadAll(ViewMode::AlbumArtist);
    // Filled from the master node, the rows cover all fourteen tracks, whatever group they sit in.
    TrackListRows rows(fixture_.db, Tree());
    TNodeInfo master;
    Tree().GetNodeInfo(Tree().Child(kNoNode, 0), master);
    rows.Fill(master);
    ASSERT_EQ(rows.RowCount(), 14);
    auto titles = [&] {
        Names names;
        for (int row = 0; row < rows.RowCount(); ++row) {
            names.push_back(fixture_.db.GetDbField(rows.DatabaseIndex(row), TrackTitle));
        }
        return names;
    };
    // Sorting the same column twice first gives ascending order, then reverses it, as the second
    // expectation shows. Column 0 orders by track title here.
    rows.SortByColumn(0, -1);
    const Names ascending = {
        "Ash",     "Brume",  "Dancing Queen", "Kvapky", "Les feuilles",        "Öga",
        "Strasse", "Straße", "Strauss",       "Večer",  "Wall Street Shuffle", "Waterloo",
        "Þögn",    "Кукушка"};
    EXPECT_EQ(titles(), ascending);
    rows.SortByColumn(0, -1);
    EXPECT_EQ(titles(), Names(ascending.rbegin(), ascending.rend()));
}

TEST_F(LanguageOrderTest, GenreListsFollowTheLanguage) {
    core::SetCollationLocale("en_US");
    // RebuildGenreLists reports through this flag, whose value the test does not check.
    bool custom = false;
    fixture_.genres.RebuildGenreLists(fixture_.db, &custom);
    // Expects the spelling "chanson" here, while the tree's genre groups show "Chanson".
    EXPECT_EQ(fixture_.genres.GenresInUse(),
              (Names{"chanson", "Électro", "Jazz", "Pop", "Punk", "Rock"}));
    EXPECT_TRUE(fixture_.genres.IsId3Genre("punk"));
    // Requires only that both spellings get the same answer, whichever it is.
    EXPECT_TRUE(fixture_.genres.IsId3Genre("Électro") == fixture_.genres.IsId3Genre("électro"));
}

} // namespace
} // namespace jk::library::test
