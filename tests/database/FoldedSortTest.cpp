#include "database/FoldedSort.h"

#include "core/Collation.h"
#include "database/TrackRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace jk::database {
namespace {

std::string Folded(std::string_view text) {
    ByteBuffer buffer;
    AppendFolded(buffer, text);
    return std::string(buffer.View());
}

int Sign(int value) {
    return (value > 0) - (value < 0);
}

// Texts that tell the folding's cases apart: case, NUL, invalid bytes, two-, three- and
// four-byte characters, characters whose folded form changes length, prefixes of each other and
// long shared beginnings (a sort compares sixteen bytes at a time).
std::vector<std::string> TrickyTexts() {
    const std::string long_start(40, 'q');
    return {"",
            "a",
            "A",
            "ab",
            "aB",
            "abc",
            std::string("a\0b", 3),
            std::string("a\0", 2),
            std::string("\0", 1),
            "a\xFF",
            "a\x80z",
            "\xC3",
            "\xE2\x82",
            "\xC3\xA9t\xC3\xA9",
            "\xC3\x89T\xC3\x89",
            "etre",
            "Stra\xC3\x9F"
            "e",
            "STRASSE",
            "\xE1\xBA\x9E",
            "\xC3\x9F",
            "\xCE\xA3\xCE\xB1",
            "\xCF\x83\xCE\xB1",
            "\xD0\x96",
            "\xD0\xB6",
            "\xE2\x82\xAC",
            "\xF0\x9F\x8E\xB5",
            "\xF0\x9F\x8E\xB5x",
            "\xEF\xBF\xBF",
            "\xF4\x8F\xBF\xBF",
            "\xED\xA0\x80",
            "z",
            "~",
            "\t",
            long_start,
            long_start + "a",
            long_start + "B",
            long_start + "b",
            long_start + std::string("\0", 1),
            long_start + "\xC3\xA9",
            long_start + "\xFF"};
}

TEST(FoldedSortTest, FoldedBytesAreTheCollationUnitsAndOrderAsCompareDbText) {
    const std::vector<std::string> texts = TrickyTexts();
    for (const std::string& a : texts) {
        std::string expected;
        core::AppendFoldedForSort(expected, a);
        ASSERT_EQ(Folded(a), expected) << a;
        for (const std::string& b : texts) {
            EXPECT_EQ(Sign(Folded(a).compare(Folded(b))), Sign(CompareDbText(a, b)))
                << '"' << a << "\" vs \"" << b << '"';
        }
    }
    // Appending folds each text on its own; MayJoin tells when two texts folded one after the
    // other differ from the two as one text.
    ByteBuffer both;
    AppendFolded(both, "\xC3");
    AppendFolded(both, "\xA9");
    EXPECT_NE(both.View(), Folded("\xC3\xA9"));
    EXPECT_TRUE(MayJoin("\xC3", "\xA9"));
    EXPECT_FALSE(MayJoin("abc", "\xA9"));
    EXPECT_FALSE(MayJoin("\xC3\xA9", "x"));
    EXPECT_FALSE(MayJoin("", "\xA9"));
}

// SortIdsByText over folded texts must give what a stable sort by CompareDbText gives: equal
// texts keep their order. A run of many texts is first spread over buckets, a small one is
// sorted directly: both are covered.
TEST(FoldedSortTest, SortingIdsByFoldedTextIsAStableSortByCompareDbText) {
    const std::vector<std::string> tricky = TrickyTexts();
    std::mt19937 random(20261213);
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{2}, tricky.size(),
                                    std::size_t{500}, std::size_t{9000}}) {
        std::vector<std::string> texts;
        for (std::size_t n = 0; n < count; ++n) {
            if (n < tricky.size()) {
                texts.push_back(tricky[n]);
                continue;
            }
            // Copies of tricky texts (equal texts, in other cases) and random mixtures of them.
            std::string text = tricky[random() % tricky.size()];
            if (random() % 3 == 0) {
                text += tricky[random() % tricky.size()];
            }
            if (random() % 4 == 0) {
                std::transform(text.begin(), text.end(), text.begin(), [](char c) {
                    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
                });
            }
            texts.push_back(std::move(text));
        }
        std::vector<std::string> folded;
        for (const std::string& text : texts) {
            folded.push_back(Folded(text));
        }
        std::vector<std::uint32_t> ids(count);
        std::iota(ids.begin(), ids.end(), 0u);
        SortSpace space;
        SortIdsByText(
            ids, [&folded](std::uint32_t id) { return std::string_view(folded[id]); }, space);

        std::vector<std::uint32_t> expected(count);
        std::iota(expected.begin(), expected.end(), 0u);
        std::stable_sort(expected.begin(), expected.end(),
                         [&texts](std::uint32_t a, std::uint32_t b) {
                             return CompareDbText(texts[a], texts[b]) < 0;
                         });
        ASSERT_EQ(ids, expected) << count << " texts";
    }
}

} // namespace
} // namespace jk::database
