/*
 * Tests how ViewList turns view names into kinds, how it keeps per-record view codes, and how it
 * moves and renames views. They also test how GenreLists rebuilds genre fields, and how bad view
 * names from a loaded header are repaired and logged. Each test builds a LibraryFixture whose
 * views, genres and db share one library. Renames go through views, records are added through
 * f.Add, and a genre rebuild reaches the views through ViewNamesChange. The bad-input tests use
 * LoggedTest, which sends the event log to a temporary file so its messages can be searched.
 */
#include "LibraryFixture.h"
#include "support/FakeClock.h"
#include "support/TestSupport.h"

#include "core/EventLog.h"
#include "library/GenreLists.h"
#include "library/ViewList.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace jk::library::test {
namespace {

using database::ViewKind;

// One case: a view name and the kind ClassifyName must return for it.
struct NameCase {
    const char* name;
    ViewKind kind;
};

TEST(ViewListTest, ClassifiesNamesByKind) {
    LibraryFixture f;
    // The table checks that special names ignore case and blanks ("~all~", " ~ fav ~ "). It checks
    // that single characters and forward letter ranges count as letters while backward ranges and
    // unknown runs count as user. It also checks that genres match through aliases, and
    // abbreviations only with a trailing ".". A bare "#" is digits, but " # " with blanks is
    // letters.
    const NameCase cases[] = {
        {"~ All ~", ViewKind::vkAll},
        {"~all~", ViewKind::vkAll},
        {"ALL MUSIC", ViewKind::vkAll},
        {"~ New ~", ViewKind::vkNew},
        {"~NEW~", ViewKind::vkNew},
        {"playlist", ViewKind::vkPlaylist},
        {"#", ViewKind::vkDigits},
        {"~FAV~", ViewKind::vkFavorites},
        {" ~ fav ~ ", ViewKind::vkFavorites},
        {"a-c", ViewKind::vkLetters},
        {"A - Z", ViewKind::vkLetters},
        {"ABC", ViewKind::vkLetters},
        {"x", ViewKind::vkLetters},
        {"7", ViewKind::vkLetters},
        {" # ", ViewKind::vkLetters},
        {"12", ViewKind::vkUser},  // not a piece of the reference text
        {"C-A", ViewKind::vkUser}, // a backward range, and no genre
        {"ACB", ViewKind::vkUser},
        {"Rock", ViewKind::vkGenre},
        {"rock & roll", ViewKind::vkGenre},
        {"R & B", ViewKind::vkGenre},   // the genre "R&B"
        {"Hip Hop", ViewKind::vkGenre}, // "Hip-Hop"
        {"Prog. Rock", ViewKind::vkGenre},
        {"Psych.", ViewKind::vkGenre},
        {"Prog Rock", ViewKind::vkUser}, // abbreviations need a "."
        {"Other", ViewKind::vkNoGenre},
        {"No Genre", ViewKind::vkNoGenre},
        {"nocatg.", ViewKind::vkNoGenre},
        {"My Music", ViewKind::vkUser},
        {"", ViewKind::vkUser},
        {"-", ViewKind::vkUser},
        {"View 84", ViewKind::vkUser},
    };
    for (const NameCase& c : cases) {
        // The quotes in the failure message make leading and trailing blanks in the failing name
        // visible.
        EXPECT_EQ(f.views.ClassifyName(c.name), c.kind) << '"' << c.name << '"';
    }
}

TEST(ViewListTest, DefaultNamesGetTheirKinds) {
    LibraryFixture f;
    // These indexes rely on the fixture's default name list of 84 views, so view 4 is a genre name
    // and view 3 a user name.
    EXPECT_EQ(f.views.Kind(0), ViewKind::vkUser);  // Search Result
    EXPECT_EQ(f.views.Kind(1), ViewKind::vkNew);   // ~ New ~
    EXPECT_EQ(f.views.Kind(2), ViewKind::vkAll);   // ~ All ~
    EXPECT_EQ(f.views.Kind(6), ViewKind::vkGenre); // R & B
    EXPECT_EQ(f.views.Kind(12), ViewKind::vkNoGenre);
    EXPECT_EQ(f.views.Kind(13), ViewKind::vkPlaylist);
    EXPECT_EQ(f.views.Kind(15), ViewKind::vkDigits);
    EXPECT_EQ(f.views.Kind(16), ViewKind::vkLetters); // A
    EXPECT_EQ(f.views.Kind(83), ViewKind::vkUser);
    // Index 84 is one past the last view, and -1 is below the first; both classify as user instead
    // of failing.
    EXPECT_EQ(f.views.ClassifyViewName(84), ViewKind::vkUser);
    EXPECT_EQ(f.views.ClassifyViewName(-1), ViewKind::vkUser);
    EXPECT_TRUE(f.views.HasAllTracksView());
    // The database's code rule follows the installed kinds: no code for a genre view.
    std::string codes;
    // View 4 holds a genre name, so the database refuses it a code; user view 3 gets one.
    EXPECT_FALSE(f.db.AddViewCode(4, codes));
    EXPECT_TRUE(f.db.AddViewCode(3, codes));
}

TEST(ViewListTest, RenameToGenreMakesGenreView) {
    LibraryFixture f;
    // Each rename reclassifies the view at once, as the next Kind call shows.
    EXPECT_TRUE(f.views.RenameView(3, "Rock"));
    EXPECT_EQ(f.views.Kind(3), ViewKind::vkGenre);
    EXPECT_TRUE(f.views.RenameView(3, "other"));
    EXPECT_EQ(f.views.Kind(3), ViewKind::vkNoGenre);
    EXPECT_TRUE(f.views.RenameView(3, "a-c"));
    EXPECT_EQ(f.views.Kind(3), ViewKind::vkLetters);
    // An empty result of the editor leaves the name; control characters become blanks.
    EXPECT_FALSE(f.views.RenameView(3, "   "));
    EXPECT_EQ(f.views.Name(3), "a-c");
    // The tab and the \x01 each become one blank, which leaves the trailing blank in "Live Sets ".
    EXPECT_TRUE(f.views.RenameView(3, "Live\tSets\x01"));
    EXPECT_EQ(f.views.Name(3), "Live Sets ");
    // There is no view 84, so the rename fails.
    EXPECT_FALSE(f.views.RenameView(84, "Rock"));
}

TEST(ViewListTest, CustomGenreTurnsViewIntoGenreView) {
    LibraryFixture f;
    // "Shanty" is not a built-in genre, so the view starts as a user view.
    ASSERT_TRUE(f.views.RenameView(3, "Shanty"));
    EXPECT_EQ(f.views.Kind(3), ViewKind::vkUser);
    f.Add({{database::Genre, "Shanty; Folk"}, {database::DatabaseKey, "K1"}});
    bool custom = false;
    // The record's genre "Shanty; Folk" brings in a custom genre, and the custom flag reports it.
    EXPECT_TRUE(f.genres.RebuildGenreLists(f.db, &custom));
    ASSERT_TRUE(custom);
    // The view kinds are checked only after ViewNamesChange, so that the views see the new custom
    // genre.
    f.views.ViewNamesChange();
    EXPECT_EQ(f.views.Kind(3), ViewKind::vkGenre);
}

TEST(GenreListsTest, RebuildCleansGenresAndFindsCustomOnes) {
    LibraryFixture f;
    // "R & B;Other" ends up as "R&B": the alias is joined and "Other" is dropped when a real genre
    // stands beside it.
    f.Add({{database::Genre, "R & B;Other"}, {database::DatabaseKey, "K1"}});
    f.Add({{database::Genre, "instrument, default"}, {database::DatabaseKey, "K2"}});
    f.Add({{database::Genre, "Other"}, {database::DatabaseKey, "K3"}});
    f.Add({{database::Genre, "sea shanty"}, {database::DatabaseKey, "K4"}});
    // The pending genre is used by no record, yet it shows up in CustomGenres after the rebuild,
    // and the pending value is cleared.
    f.genres.SetPendingGenre("Zydeco");
    EXPECT_TRUE(f.genres.RebuildGenreLists(f.db));
    EXPECT_EQ(f.db.GetDbField(0, database::Genre), "R&B");
    EXPECT_EQ(f.db.GetDbField(1, database::Genre), "Instrumental");
    EXPECT_EQ(f.db.GetDbField(2, database::Genre), "Other"); // a lone "Other" stays
    // Each genre in use is listed once, in sorted order.
    EXPECT_EQ(f.genres.GenresInUse(),
              (std::vector<std::string>{"Instrumental", "Other", "R&B", "sea shanty"}));
    EXPECT_EQ(f.genres.CustomGenres(), (std::vector<std::string>{"sea shanty", "Zydeco"}));
    EXPECT_TRUE(f.genres.PendingGenre().empty());

    // The first four categories are the genres in use; index 4 is the first one not in use. Custom
    // genres have is_id3 false.
    const std::vector<GenreLists::Category> categories = f.genres.CategoryList();
    ASSERT_GT(categories.size(), 4u);
    EXPECT_EQ(categories[0].name, "Instrumental");
    EXPECT_TRUE(categories[0].in_use);
    EXPECT_TRUE(categories[3].in_use);
    EXPECT_FALSE(categories[3].is_id3); // "sea shanty"
    EXPECT_FALSE(categories[4].in_use);
    const auto zydeco = std::find_if(categories.begin(), categories.end(),
                                     [](const auto& c) { return c.name == "Zydeco"; });
    ASSERT_NE(zydeco, categories.end());
    EXPECT_FALSE(zydeco->is_id3);

    // The fields are already clean, so this rebuild reports no change. "Zydeco" leaves the custom
    // list because nothing keeps it any more.
    EXPECT_FALSE(f.genres.RebuildGenreLists(f.db)); // nothing changed the second time
    EXPECT_EQ(f.genres.CustomGenres(), (std::vector<std::string>{"sea shanty"}));
}

TEST(GenreListsTest, FindGenreForName) {
    GenreLists genres;
    // Matching ignores case and the blanks around "&", maps "/" to "+", and expands abbreviations
    // only with a trailing ".". An empty name or an unknown one gives "".
    EXPECT_EQ(genres.FindGenreForName("r & b"), "R&B");
    EXPECT_EQ(genres.FindGenreForName("Jazz/Funk"), "Jazz+Funk");
    EXPECT_EQ(genres.FindGenreForName("Prog. Rock"), "Progressive Rock");
    EXPECT_EQ(genres.FindGenreForName("Psych."), "Psychedelic");
    EXPECT_EQ(genres.FindGenreForName("Psych"), "");
    EXPECT_EQ(genres.FindGenreForName(""), "");
    EXPECT_EQ(genres.FindGenreForName("^.^"), "");
}

TEST(ViewListTest, ViewCodesAndUsedCodes) {
    LibraryFixture f;
    // Judging by these tests, codes run '2' for view 0, '3' for view 1, '5' for view 3 and '7' for
    // view 5; view 83's code takes two bytes.
    f.Add({{database::DatabaseKey, "K1"}, {database::UserViews, "5\xC2\x85"}}); // views 3, 83
    f.Add({{database::DatabaseKey, "K2"}, {database::UserViews, "25"}});
    f.views.RebuildUsedViewCodes();
    // Each code appears once, in the order first met: "5", then view 83's code, then "2".
    EXPECT_EQ(f.views.UsedViewCodes(), "5\xC2\x85"
                                       "2");
    EXPECT_TRUE(f.views.IsViewCodeUsed(83));
    EXPECT_FALSE(f.views.IsViewCodeUsed(1));
    // Nothing is rebuilt until the membership flag is set again.
    f.db.SetDbField(1, "", database::UserViews);
    f.views.RebuildUsedViewCodes();
    EXPECT_TRUE(f.views.IsViewCodeUsed(0));
    f.views.SetViewMembershipChanged();
    f.views.RebuildUsedViewCodes();
    EXPECT_FALSE(f.views.IsViewCodeUsed(0));

    // Only view 1 is a New view, which gives "3"; renaming view 5 to "~New~" adds its "7".
    EXPECT_EQ(f.views.NewViewCodes(), "3");
    ASSERT_TRUE(f.views.RenameView(5, "~New~"));
    EXPECT_EQ(f.views.NewViewCodes(), "37");
    EXPECT_EQ(f.views.SearchViewIndex(), 0);
    f.db.SetDbField(0, "2532", database::UserViews);
    // Every search-view code "2" is removed from the record, so "2532" becomes "53".
    f.views.ClearSearchViewCodes();
    EXPECT_EQ(f.db.GetDbField(0, database::UserViews), "53");
    ASSERT_TRUE(f.views.RenameView(0, "Found"));
    // After the rename no view is named as a search view, so the index is -1.
    EXPECT_EQ(f.views.SearchViewIndex(), -1);
    f.views.ClearSearchViewCodes(); // no search view: nothing happens
    EXPECT_EQ(f.db.GetDbField(0, database::UserViews), "53");
}

TEST(ViewListTest, AddTracksToViewSkipsRuleViewsAndBadIndexes) {
    LibraryFixture f;
    f.Add({{database::DatabaseKey, "K1"}});
    f.Add({{database::DatabaseKey, "K2"}, {database::UserViews, "5"}});
    // Indexes -1 and 7 match no record and are skipped. Record 1 already holds "5" and gets no
    // second copy, yet it still counts in the returned 2.
    EXPECT_EQ(f.views.AddTracksToView(3, {0, 1, -1, 7}), 2);
    EXPECT_EQ(f.db.GetDbField(0, database::UserViews), "5");
    EXPECT_EQ(f.db.GetDbField(1, database::UserViews), "5");
    // The genre view counts the track but writes no code.
    EXPECT_EQ(f.views.AddTracksToView(4, {0}), 1); // a genre view takes no code
    EXPECT_EQ(f.db.GetDbField(0, database::UserViews), "5");
}

TEST(ViewListTest, MovingAViewSwapsItsCodesInEveryRecord) {
    LibraryFixture f;
    // Views 43 ("View 44") and 44 ("View 45") have the codes "]" and "^".
    f.Add({{database::DatabaseKey, "K1"}, {database::UserViews, "]5"}});
    f.Add({{database::DatabaseKey, "K2"}, {database::UserViews, "^"}});
    // The stray byte stays where it is while the codes around it swap.
    f.Add({{database::DatabaseKey, "K3"}, {database::UserViews, "^]\xFF"}}); // a stray byte
    // A countdown of -1 makes it visible below that MoveView started a save.
    f.db.SetSaveCountdown(-1);
    // With false the view moves to the higher index, 44; with true it moves to the lower one.
    ASSERT_TRUE(f.views.MoveView(43, false));
    EXPECT_EQ(f.views.Name(43), "View 45");
    EXPECT_EQ(f.views.Name(44), "View 44");
    // In every record the codes "]" and "^" swap, so tracks stay with the view they belonged to.
    EXPECT_EQ(f.db.GetDbField(0, database::UserViews), "^5");
    EXPECT_EQ(f.db.GetDbField(1, database::UserViews), "]");
    EXPECT_EQ(f.db.GetDbField(2, database::UserViews), "]^\xFF");
    EXPECT_GT(f.db.SaveCountdown(), 0);
    // The used-code set is rebuilt after the move.
    EXPECT_TRUE(f.views.IsViewCodeUsed(44));

    // Views at the ends do not move past them.
    EXPECT_FALSE(f.views.MoveView(0, true));
    // View 0 cannot move up and view 83 cannot move down; both calls fail and change nothing.
    EXPECT_FALSE(f.views.MoveView(83, false));
    EXPECT_EQ(f.views.Name(0), "Search Result");
    // A moved genre name keeps its kind at the new place.
    ASSERT_TRUE(f.views.MoveView(4, true));
    EXPECT_EQ(f.views.Kind(3), ViewKind::vkGenre);
    EXPECT_EQ(f.views.Kind(4), ViewKind::vkUser);
}

TEST(ViewListTest, CleanViewName) {
    // Outer blanks are trimmed, and "^" becomes a line break when the flag is true, a blank when
    // it is false.
    EXPECT_EQ(ViewList::CleanViewName(" Rock^and^Roll ", true), "Rock\nand\nRoll");
    EXPECT_EQ(ViewList::CleanViewName("Rock^Roll", false), "Rock Roll");
    EXPECT_EQ(ViewList::CleanViewName("a\tb", false), "a b");
}

// --- Bad input ---------------------------------------------------------------------------------

std::string Header(const std::vector<std::string>& names, bool end = true) {
    // The header is the fixed prefix, then each name followed by a tab, then an optional "End"
    // marker.
    std::string header = "DBV028\t0\tView Names\t";
    for (const std::string& name : names) {
        header += name + '\t';
    }
    if (end) {
        header += "End\t";
    }
    return header;
}

// Sends the event log to a file of its own for the test's life.
class LoggedTest : public ::testing::Test {
protected:
    // Each test writes to its own log file; TearDown clears the name so later tests stop writing
    // there.
    void SetUp() override { core::EventLog::Instance().SetFileName(folder_ / "test.log"); }
    void TearDown() override { core::EventLog::Instance().SetFileName(""); }
    std::string Log() const {
        std::ifstream in(folder_ / "test.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    // The folder holds the log file and lives as long as the fixture.
    jk::test::TempFolder folder_{"jk_views"};
};

using ViewNamesBadInputTest = LoggedTest;

TEST_F(ViewNamesBadInputTest, HeaderWithFewerNamesKeepsDefaultsAndIsLogged) {
    LibraryFixture f;
    const std::string header = Header({"Mine", "~ New ~"});
    f.db.ApplyHeader(header);
    // The result counts the problems found: here only the short name list.
    EXPECT_EQ(f.views.CheckLoadedViewNames(header), 1);
    EXPECT_EQ(f.views.Name(0), "Mine");
    EXPECT_EQ(f.views.Name(2), "~ All ~");
    EXPECT_EQ(f.views.Kind(2), ViewKind::vkAll);
    // Names the header lacks keep their defaults, so the list stays 84 long.
    EXPECT_EQ(f.db.ViewNames().size(), 84u);
    EXPECT_NE(Log().find("holds only 2 view names"), std::string::npos);
}

TEST_F(ViewNamesBadInputTest, HeaderWithMoreNamesIgnoresTheRest) {
    LibraryFixture f;
    std::vector<std::string> names;
    for (int i = 0; i < 90; ++i) {
        names.push_back("N" + std::to_string(i));
    }
    const std::string header = Header(names, false); // and no "End"
    f.db.ApplyHeader(header);
    // Two problems: too many names, and no "End". The names past index 83 are dropped.
    EXPECT_EQ(f.views.CheckLoadedViewNames(header), 2);
    EXPECT_EQ(f.views.Name(83), "N83");
    EXPECT_EQ(f.db.ViewNames().size(), 84u);
    // Saved back: exactly 84 names and "End".
    const std::string saved = f.db.MakeDBHeader();
    EXPECT_EQ(saved.find("N84"), std::string::npos);
    // The saved header ends with "End" and its tab.
    EXPECT_EQ(saved.substr(saved.size() - 4), "End\t");
    EXPECT_NE(Log().find("holds 90 view names"), std::string::npos);
    EXPECT_NE(Log().find("no \"End\""), std::string::npos);
}

TEST_F(ViewNamesBadInputTest, ControlCharactersInNamesAreReplaced) {
    LibraryFixture f;
    std::vector<std::string> names(84, "V");
    names[2] = "~ All ~\x07";
    names[5] = "Bad\x1B[31mName";
    const std::string header = Header(names);
    f.db.ApplyHeader(header);
    EXPECT_EQ(f.views.CheckLoadedViewNames(header), 2);
    EXPECT_EQ(f.views.Name(2), "~ All ~ ");
    // The escape byte becomes a blank, and the printable rest is kept.
    EXPECT_EQ(f.views.Name(5), "Bad [31mName");
    const std::string saved = f.db.MakeDBHeader();
    // Tabs separate the fields, so the tab is the only byte below 0x20 the saved header may hold.
    for (char c : saved) {
        EXPECT_TRUE(c == '\t' || static_cast<unsigned char>(c) >= 0x20);
    }
    // Read back, the saved header gives the same names.
    database::Database again(jk::test::RealClock());
    again.ApplyHeader(saved);
    EXPECT_EQ(again.ViewNames(), f.db.ViewNames());
    // The log counts names from 1, so index 5 is logged as "View name 6".
    EXPECT_NE(Log().find("View name 6 held control characters"), std::string::npos);
}

TEST_F(ViewNamesBadInputTest, CodesOutsideTheValidRangeAreLogged) {
    LibraryFixture f;
    // The second code here and the \xFF below are outside the valid range. Only the "5" enters
    // UsedViewCodes, and the two records holding bad bytes are counted in the log.
    f.Add({{database::DatabaseKey, "K1"}, {database::UserViews, "5\xC2\x86"}});
    f.Add({{database::DatabaseKey, "K2"}, {database::UserViews, "\xFF"}});
    f.Add({{database::DatabaseKey, "K3"}, {database::UserViews, "5"}});
    f.views.RebuildUsedViewCodes();
    EXPECT_EQ(f.views.UsedViewCodes(), "5");
    EXPECT_NE(Log().find("2 records hold characters in UserViews that are no view code"),
              std::string::npos);
}

TEST(ViewListTest, AViewNamedEndSurvivesSaveAndLoad) {
    LibraryFixture f;
    // A view named "End" must not be taken as the end marker; after a reload all 84 names come
    // back, the last still "View 84".
    ASSERT_TRUE(f.views.RenameView(10, "End"));
    database::Database again(jk::test::RealClock());
    again.ApplyHeader(f.db.MakeDBHeader());
    EXPECT_EQ(again.ViewNames(), f.db.ViewNames());
    EXPECT_EQ(again.ViewNames()[83], "View 84");
}

} // namespace
} // namespace jk::library::test
