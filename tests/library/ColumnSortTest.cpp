#include "library/ColumnSort.h"

#include "core/Collation.h"
#include "core/RandomSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace jk::library {
namespace {

// The order stated plainly, as the column sort was first written: every row's whole sort key
// (a first byte that puts rows whose first text is empty last outside step 2, then each
// tab-separated text as its collation piece), stable-sorted; ColumnSortOrder must give the same.
std::string CollationSortKey(std::string_view joined, bool empty_last) {
    std::string key(1, empty_last && !joined.empty() && joined.front() == '\t' ? '\x02' : '\x01');
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = joined.find('\t', start);
        const std::size_t end = tab == std::string_view::npos ? joined.size() : tab;
        key += core::DisplaySortKey(joined.substr(start, end - start));
        if (tab == std::string_view::npos) {
            return key;
        }
        key += '\t';
        start = tab + 1;
    }
}

std::vector<std::size_t> ColumnSortOrderByKeys(const std::vector<std::string>& texts, int step) {
    struct Entry {
        std::string key;
        std::size_t position;
    };
    std::vector<Entry> entries;
    entries.reserve(texts.size());
    bool all_empty = true;
    for (std::size_t n = 0; n < texts.size(); ++n) {
        const std::string& text = texts[n];
        if (step == 2 || text.empty() || text.front() != '\t') {
            all_empty = false;
        }
        entries.push_back({CollationSortKey(text, step != 2), n});
    }
    if (all_empty) {
        return {};
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.key < b.key; });
    if (step == 2) {
        std::reverse(entries.begin(), entries.end());
    }
    std::vector<std::size_t> order;
    order.reserve(entries.size());
    for (const Entry& entry : entries) {
        order.push_back(entry.position);
    }
    return order;
}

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

// Rows given field by field, in a scrambled order, each field as a view, a copy or with its
// piece, sort as their joined texts: a row of no fields as the empty text, a field holding tabs
// as the fields it separates.
TEST_P(ColumnSortTest, RowsGivenFieldByFieldSortAsTheirJoinedTexts) {
    core::RandomSource random(11);
    std::vector<std::vector<std::string>> row_fields;
    std::vector<std::string> texts;
    for (int n = 0; n < 2000; ++n) {
        std::vector<std::string> fields;
        const int count = static_cast<int>(random.Below(5)); // 0: a row of no fields
        for (int f = 0; f < count; ++f) {
            fields.push_back(
                random.Below(8) == 0
                    ? std::string()
                    : kTricky[random.Below(static_cast<std::uint32_t>(kTricky.size()))]);
        }
        std::string text;
        for (std::size_t f = 0; f < fields.size(); ++f) {
            text += (f == 0 ? "" : "\t") + fields[f];
        }
        row_fields.push_back(std::move(fields));
        texts.push_back(std::move(text));
    }
    std::deque<std::string> pieces; // kept in place until the order is made
    for (const int step : {1, 2}) {
        SCOPED_TRACE("step " + std::to_string(step));
        ColumnSortRows rows(texts.size());
        for (std::size_t n = texts.size(); n-- > 0;) {
            rows.StartRow(n);
            for (const std::string& field : row_fields[n]) {
                switch (random.Below(3)) {
                case 0:
                    rows.Add(field);
                    break;
                case 1:
                    rows.AddCopy(field);
                    break;
                default:
                    pieces.push_back(core::DisplaySortKey(field));
                    rows.AddWithPiece(field, pieces.back());
                    break;
                }
            }
        }
        EXPECT_EQ(ColumnSortOrder(rows, step), ColumnSortOrderByKeys(texts, step));
    }
}

TEST(ZeroPaddedTest, WritesAsPrintfDoes) {
    const std::int64_t values[] = {0,        7,         42,        -5,        -123456,
                                   99999999, 100000000, INT64_MAX, INT64_MIN, -1};
    for (const std::int64_t value : values) {
        for (const int digits : {0, 1, 3, 5, 8, 25}) {
            char expected[64];
            std::snprintf(expected, sizeof expected, "%0*lld", digits,
                          static_cast<long long>(value));
            EXPECT_EQ(ZeroPadded(value, digits), expected) << value << " " << digits;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, ColumnSortTest, ::testing::Values("", "en_US", "sv_SE", "de_DE"));

} // namespace
} // namespace jk::library
