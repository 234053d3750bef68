#include "library/ColumnFit.h"

#include <gtest/gtest.h>

namespace jk::library {
namespace {

// A track list: title (main), artist, genre, favourite, count, year, time.
const std::vector<ColumnWant> kTrackList = {
    {0, 1}, {100, 4}, {70, 3}, {22, 0}, {40, 5}, {44, 2}, {52, 1},
};

TEST(ColumnFitTest, MainColumnTakesTheRestAndOthersJoinByPriority) {
    struct Case {
        int pane_width;
        std::vector<int> widths;
    };
    const Case cases[] = {
        // Wide: everything with a priority; the favourite column waits for the user.
        {700, {394, 100, 70, 0, 40, 44, 52}},
        // Time first, then year, then genre, while the title keeps 200 pixels.
        {480, {214, 100, 70, 0, 0, 44, 52}},
        {380, {214, 0, 70, 0, 0, 44, 52}},
        {300, {204, 0, 0, 0, 0, 44, 52}},
        // Too narrow even for the title's minimum: the title still gets it, nothing else shows.
        {150, {200, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitColumns(kTrackList, 0, c.pane_width, 200), c.widths) << c.pane_width;
    }
}

TEST(ColumnFitTest, AColumnTooWideIsSkippedForSmallerOnesAfterIt) {
    const std::vector<ColumnWant> wants = {{0, 1}, {300, 1}, {50, 2}};
    EXPECT_EQ(FitColumns(wants, 0, 300, 200), (std::vector<int>{250, 0, 50}));
    EXPECT_EQ(FitColumns(wants, 5, 300, 200), (std::vector<int>{0, 0, 0})); // no such main column
}

} // namespace
} // namespace jk::library
