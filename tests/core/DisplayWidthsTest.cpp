/*
 * Tests ColumnWidths and PanelWidths, which hold one layout for each of four width indexes as a
 * text of comma-ended pairs, "width,position" for columns and "size,visible" for panels. Decode
 * returns nothing for damaged text and an empty store for empty text. Encode writes back the text
 * Decode read. Set stores one index, and fills any index never stored with the same layout.
 */
#include "core/DisplayWidths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using jk::core::ColumnPlace;
using jk::core::ColumnWidths;
using jk::core::PanelWidths;

namespace {

// A text of `columns` pairs per width index: width 100 + 10 x index + column, position =
// column, except that index 2 swaps its first two columns.
std::string ColumnText(int columns) {
    std::string text;
    for (int index = 0; index < 4; ++index) {
        for (int column = 0; column < columns; ++column) {
            int position = column;
            // With 3 columns, index 2 gives "120,1,121,0,122,2,".
            if (index == 2 && columns > 1 && column < 2) {
                position = 1 - column;
            }
            text +=
                std::to_string(100 + 10 * index + column) + "," + std::to_string(position) + ",";
        }
    }
    return text;
}

// Indexes outside 0 to 3, here 4 and -1, give an empty layout.
TEST(ColumnWidths, ReadsEveryWidthIndexAndWritesTheSameText) {
    const std::string text = ColumnText(3);
    const auto widths = ColumnWidths::Decode(text, 3);
    ASSERT_TRUE(widths);
    EXPECT_EQ(widths->At(0), (std::vector<ColumnPlace>{{100, 0}, {101, 1}, {102, 2}}));
    EXPECT_EQ(widths->At(2), (std::vector<ColumnPlace>{{120, 1}, {121, 0}, {122, 2}}));
    EXPECT_TRUE(widths->At(4).empty());
    EXPECT_TRUE(widths->At(-1).empty());
    EXPECT_EQ(widths->Encode(), text);
}

TEST(ColumnWidths, EmptyTextStoresNothingAndWritesNothing) {
    const auto widths = ColumnWidths::Decode("", ColumnWidths::kLibTreeColumns);
    ASSERT_TRUE(widths);
    EXPECT_TRUE(widths->Empty());
    EXPECT_TRUE(widths->At(3).empty());
    EXPECT_EQ(widths->Encode(), "");
}

TEST(ColumnWidths, DamagedTextsGiveNothing) {
    const std::string good = ColumnText(2);
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"one pair short", good.substr(0, good.size() - 6)},
        {"one pair too many", good + "50,0,"},
        {"no closing comma", good.substr(0, good.size() - 1)},
        {"a word", "abc," + good.substr(good.find(',') + 1)},
        {"a negative width", "-5," + good.substr(good.find(',') + 1)},
        {"a width beyond any screen", "99999," + good.substr(good.find(',') + 1)},
        {"a position twice", "100,0,101,0," + good.substr(12)},
        {"a position past the last column", "100,2,101,0," + good.substr(12)},
    };
    // Each damaged text is refused as a whole. substr(12) drops the first two pairs
    // "100,0,101,1,", so each replacement keeps eight pairs and only the named flaw differs.
    for (const auto& c : cases) {
        EXPECT_FALSE(ColumnWidths::Decode(c.text, 2)) << c.what << ": " << c.text;
    }
    EXPECT_TRUE(ColumnWidths::Decode(good, 2));
}

// Only index 3 was set, so Encode writes its layout four times. After reading it back, setting
// index 0 leaves index 3 as it was.
TEST(ColumnWidths, StoringOneWidthIndexKeepsTheOthersAndFillsTheUnknownOnes) {
    ColumnWidths widths(3);
    widths.Set(3, {{80, 2}, {90, 0}, {70, 1}});
    // Nothing was stored elsewhere: every index takes the one layout there is.
    std::string four;
    for (int index = 0; index < 4; ++index) {
        four += "80,2,90,0,70,1,";
    }
    EXPECT_EQ(widths.Encode(), four);
    auto read = ColumnWidths::Decode(widths.Encode(), 3);
    ASSERT_TRUE(read);
    read->Set(0, {{55, 0}, {66, 1}, {77, 2}});
    EXPECT_EQ(read->At(0), (std::vector<ColumnPlace>{{55, 0}, {66, 1}, {77, 2}}));
    EXPECT_EQ(read->At(3), (std::vector<ColumnPlace>{{80, 2}, {90, 0}, {70, 1}}));
}

// Set with fewer places than columns replaces the first ones and keeps the stored rest. Widths are
// clamped to 0..kMaxWidth, and positions 7, 7 are renumbered 0, 1 in their given order.
TEST(ColumnWidths, AWindowWithFewerColumnsKeepsTheRestAsTheyWere) {
    // The text holds 4 columns; the window shows 2 and has moved its second to the front.
    auto widths = ColumnWidths::Decode(ColumnText(4), 4);
    ASSERT_TRUE(widths);
    widths->Set(1, {{200, 1}, {210, 0}});
    EXPECT_EQ(widths->At(1), (std::vector<ColumnPlace>{{200, 1}, {210, 0}, {112, 2}, {113, 3}}));
    // Positions that leave gaps or repeat are renumbered in their order; widths are kept sane.
    widths->Set(1, {{-3, 7}, {50000, 7}});
    EXPECT_EQ(widths->At(1),
              (std::vector<ColumnPlace>{{0, 0}, {ColumnWidths::kMaxWidth, 1}, {112, 2}, {113, 3}}));
    // The renumbered layout still decodes.
    EXPECT_TRUE(ColumnWidths::Decode(widths->Encode(), 4));
}

// Each index holds kPanelCount pairs, with size index * 100 + panel * 10 and visible 1, except the
// track list at index 1.
TEST(PanelWidths, ReadsAndWritesSevenPairsPerWidthIndex) {
    std::string text;
    for (int index = 0; index < 4; ++index) {
        for (int panel = 0; panel < PanelWidths::kPanelCount; ++panel) {
            text += std::to_string(index * 100 + panel * 10) + "," +
                    (panel == PanelWidths::kTrackList && index == 1 ? "0" : "1") + ",";
        }
    }
    const auto panels = PanelWidths::Decode(text);
    ASSERT_TRUE(panels);
    ASSERT_TRUE(panels->At(1));
    EXPECT_EQ((*panels->At(1))[PanelWidths::kLibTree], (PanelWidths::Place{110, true}));
    EXPECT_EQ((*panels->At(1))[PanelWidths::kTrackList], (PanelWidths::Place{150, false}));
    EXPECT_EQ(panels->Encode(), text);

    // Refused: the last pair cut, an extra pair, a visible flag of 2, a negative size and a word.
    for (const std::string& damaged :
         {text.substr(0, text.size() - 4), text + "1,1,", std::string("5,2,") + text.substr(4),
          std::string("-5,1,") + text.substr(4), std::string("x,1,") + text.substr(4)}) {
        EXPECT_FALSE(PanelWidths::Decode(damaged)) << damaged;
    }
    const auto empty = PanelWidths::Decode("");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->Empty());
    // An empty store has no layout at any index.
    EXPECT_FALSE(empty->At(0));
    EXPECT_EQ(empty->Encode(), "");
}

// Setting index 2 alone fills all four indexes. A size of kMaxSize + 1 is read back as kMaxSize.
TEST(PanelWidths, StoringOneWidthIndexFillsTheOthers) {
    PanelWidths panels;
    PanelWidths::Layout layout;
    layout[PanelWidths::kLibHeader] = {27, true};
    layout[PanelWidths::kSavedList] = {0, false};
    layout[PanelWidths::kLibrary] = {PanelWidths::kMaxSize + 1, true};
    panels.Set(2, layout);
    const auto read = PanelWidths::Decode(panels.Encode());
    ASSERT_TRUE(read);
    for (int index = 0; index < 4; ++index) {
        ASSERT_TRUE(read->At(index)) << index;
        EXPECT_EQ((*read->At(index))[PanelWidths::kSavedList], (PanelWidths::Place{0, false}));
        EXPECT_EQ((*read->At(index))[PanelWidths::kLibrary].size, PanelWidths::kMaxSize);
    }
}

} // namespace
