#include "library/ColumnSort.h"

#include "core/Collation.h"
#include "core/RandomSource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jk::library {
namespace {

// Texts whose order is easy to get wrong: case and accents, empty fields, a leading tab, extra
// tabs inside a field (rows of different field counts), one text beginning another, NUL and
// invalid bytes, control characters the collation ignores, width variants, digits.
const std::vector<std::string> kTricky = {
    "Abba\tGold\t01\tWaterloo",
    "ABBA\tgold\t01\tWaterloo",
    "abba\tGold\t1\tWaterloo",
    "\tGold\t01\tWaterloo",
    "",
    "\t",
    "\t\t\t",
    "Abba",
    "Abba\t",
    "Abba\tGold",
    "Abba\tGold\t01",
    "Abba\tGold\t01\tWaterloo\textra",
    "AbbaGold",
    "Été\tx",
    "ete\tx",
    "Ete\tx",
    "été\tX",
    "Ö\tz",
    "Z\tz",
    "straße",
    "strasse",
    "STRASSE",
    std::string("nul\0byte", 8),
    std::string("nul\0Byte", 8),
    "bad\xff\tbyte",
    "bad\xfe\tbyte",
    "bad\xc3",
    "ctl\x01text",
    "ctltext",
    "ctl\x02text",
    "\xef\xbc\xa1wide", // a full-width A
    "Awide",
    "awide",
    "10\tTen",
    "9\tNine",
    "09\tNine",
    "Abba\tGold\t01\tWaterloo",
};

void ExpectSameOrder(const std::vector<std::string>& texts) {
    for (const int step : {1, 2, 3}) {
        SCOPED_TRACE("step " + std::to_string(step));
        EXPECT_EQ(ColumnSortOrder(texts, step), ColumnSortOrderByKeys(texts, step));
    }
}

class ColumnSortTest : public ::testing::TestWithParam<const char*> {
protected:
    ColumnSortTest() : saved_locale_(core::CollationLocale()) {
        core::SetCollationLocale(GetParam());
    }
    ~ColumnSortTest() override { core::SetCollationLocale(saved_locale_); }

private:
    std::string saved_locale_;
};

TEST_P(ColumnSortTest, TrickyTextsSortAsTheirCollationKeys) {
    ExpectSameOrder(kTricky);
}

// Many rows sharing a few texts in every field, as a playlist's artists and albums do.
TEST_P(ColumnSortTest, RowsSharingTextsSortAsTheirCollationKeys) {
    core::RandomSource random(7);
    std::vector<std::string> texts;
    for (int n = 0; n < 3000; ++n) {
        const int fields = 1 + static_cast<int>(random.Below(4));
        std::string text;
        for (int f = 0; f < fields; ++f) {
            if (f > 0) {
                text += '\t';
            }
            if (random.Below(8) != 0) {
                text += kTricky[random.Below(static_cast<std::uint32_t>(kTricky.size()))];
            }
        }
        texts.push_back(text);
    }
    ExpectSameOrder(texts);
}

TEST_P(ColumnSortTest, RowsWithEveryFirstFieldEmptyStayUnsortedExceptDescending) {
    const std::vector<std::string> texts = {"\tb", "\ta", "\tc"};
    EXPECT_TRUE(ColumnSortOrder(texts, 1).empty());
    EXPECT_EQ(ColumnSortOrder(texts, 2), (std::vector<std::size_t>{2, 0, 1}));
    EXPECT_TRUE(ColumnSortOrder({}, 1).empty());
    ExpectSameOrder(texts);
}

INSTANTIATE_TEST_SUITE_P(Locales, ColumnSortTest, ::testing::Values("", "en_US", "sv_SE", "de_DE"));

} // namespace
} // namespace jk::library
