/*
 * Tests the low-level helpers for record text. A record is one line of tab-terminated fields
 * numbered 1 to 55, read and written through GetLineField/SetLineField or a TrackRecord. The tests
 * also cover number and flag parsing, file kind by extension, line splitting, case-folding
 * comparison, view-code characters, and building sub-track records from a text description. Lines
 * come from RecordLine, and each test probes edges: out-of-range field numbers, lines with too few
 * or too many tabs, values containing tabs or breaks, and very long fields.
 */
#include "database/TrackRecord.h"

#include "core/Utf8.h"
#include "support/RecordBuilder.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>

namespace jk::database {
namespace {

using test::RecordLine;

// With every field closed by a tab, a whole record has kFieldCount tabs, which is 55 as the
// padding test below shows.
int Tabs(std::string_view line) {
    return static_cast<int>(std::count(line.begin(), line.end(), '\t'));
}

// Field numbers 0, negative and 56 all give "". Values are trimmed, so " Abba " reads as "Abba".
TEST(TrackRecordTest, FieldReadsAcrossTheEnds) {
    const std::string line =
        RecordLine({{AlbumArtist, " Abba "}, {Reserved55, "last"}, {Comment, "x"}});
    struct Case {
        int field;
        std::string expected;
    } cases[] = {
        {0, ""}, {-3, ""}, {AlbumArtist, "Abba"}, {Comment, "x"}, {Reserved55, "last"}, {56, ""},
    };
    const TrackRecord record{line};
    for (const Case& c : cases) {
        EXPECT_EQ(GetLineField(line, c.field), c.expected) << c.field;
        EXPECT_EQ(record.Field(c.field), c.expected) << c.field;
    }
}

// The short line has 54 tabs, so its last field runs to the end of the line. The long line has 56
// tabs: GetLineField still reads field 56 ("extra"), but TrackRecord::Field stops at 55.
TEST(TrackRecordTest, RecordsWithTooFewOrTooManyTabs) {
    std::string short_line = RecordLine({{Reserved54, "a"}, {Reserved55, "tail"}});
    short_line.pop_back(); // 54 tabs: field 55 lacks its closing tab and runs to the end
    std::string long_line = RecordLine({{Reserved55, "b"}}) + "extra\t";
    const TrackRecord shorter{short_line};
    const TrackRecord longer{long_line};
    EXPECT_EQ(shorter.TabCount(), 54);
    EXPECT_EQ(longer.TabCount(), 56);
    EXPECT_EQ(shorter.Field(Reserved55), "tail");
    EXPECT_EQ(GetLineField(short_line, Reserved55), "tail");
    EXPECT_EQ(longer.Field(Reserved55), "b");
    EXPECT_EQ(GetLineField(long_line, 56), "extra");
    EXPECT_EQ(longer.Field(56), ""); // a record has 55 fields
}

// As these cases show, the integer read takes the trimmed text only if it is a whole, optionally
// minus-signed number that fits in 64 bits. So "+3", "12abc", "1.25" and the 23-digit value all
// give 0, while 4000000000 is kept. The float read also accepts a comma as decimal point ("1,5"
// gives 1.5) but not "inf" or "nan". A field counts as set unless it is empty or trims to "0".
TEST(TrackRecordTest, NumbersAndFlags) {
    struct Case {
        std::string text;
        std::int64_t as_int;
        double as_float;
        bool is_set;
    } cases[] = {
        {"", 0, 0.0, false},
        {"0", 0, 0.0, false},
        {" 0 ", 0, 0.0, false},
        {"1", 1, 1.0, true},
        {" -7 ", -7, -7.0, true},
        {"1.25", 0, 1.25, true},
        {"1,5", 0, 1.5, true},
        {"abc", 0, 0.0, true},
        {"12abc", 0, 0.0, true},
        {"-", 0, 0.0, true},
        {"99999999999999999999999", 0, 99999999999999999999999.0, true},
        {"4000000000", 4000000000LL, 4e9, true},
        {"inf", 0, 0.0, true},
        {"nan", 0, 0.0, true},
        {"+3", 0, 0.0, true},
    };
    for (const Case& c : cases) {
        const std::string line = RecordLine({{PresetVolume, c.text}});
        EXPECT_EQ(GetLineFieldInt(line, PresetVolume), c.as_int) << c.text;
        EXPECT_DOUBLE_EQ(GetLineFieldFloat(line, PresetVolume), c.as_float) << c.text;
        EXPECT_EQ(LineFieldIsSet(line, PresetVolume), c.is_set) << c.text;
    }
}

TEST(TrackRecordTest, SetLineFieldReplacesOnlyItsField) {
    const std::string line =
        RecordLine({{AlbumArtist, "A"}, {TrackTitle, "Old"}, {Reserved55, "z"}});
    const std::string changed = SetLineField(line, TrackTitle, "New title");
    EXPECT_EQ(GetLineField(changed, TrackTitle), "New title");
    EXPECT_EQ(GetLineField(changed, AlbumArtist), "A");
    EXPECT_EQ(GetLineField(changed, Reserved55), "z");
    EXPECT_EQ(Tabs(changed), kFieldCount);

    // Writing the same value, or using field 0 or 56, returns the line unchanged.
    EXPECT_EQ(SetLineField(line, TrackTitle, "Old"), line);
    EXPECT_EQ(SetLineField(line, 0, "x"), line);
    EXPECT_EQ(SetLineField(line, 56, "x"), line);
}

TEST(TrackRecordTest, SetFieldKeepsTheRecordWhole) {
    // A tab or line break in a value would split the record; they are stored as blanks.
    const std::string line = RecordLine({});
    // "\r\n" becomes two blanks, which is why "a b  c" has two spaces before c.
    const std::string changed = SetLineField(line, Comment, "a\tb\r\nc");
    EXPECT_EQ(Tabs(changed), kFieldCount);
    EXPECT_EQ(GetLineField(changed, Comment), "a b  c");
    // A short line gets the missing fields.
    EXPECT_EQ(SetLineField("a\tb", 4, "x"), "a\tb\t\tx\t");
    // An empty line is padded with 54 empty fields so that "end" lands in field 55.
    EXPECT_EQ(SetLineField("", Reserved55, "end"), std::string(54, '\t') + "end\t");
    // Writing an empty value into a field the line doesn't reach leaves the line unchanged, with
    // no padding.
    EXPECT_EQ(SetLineField("a\tb", 4, ""), "a\tb"); // already empty: unchanged
}

// A 70000-character field, longer than 65535, checks that the fields after it are still found when
// it shrinks or when another field grows to that size.
TEST(TrackRecordTest, SetFieldOnLongLines) {
    const std::string big(70000, 'x');
    TrackRecord record{RecordLine({{Comment, big}, {Reserved55, "end"}})};
    EXPECT_EQ(record.Field(Reserved55), "end");
    EXPECT_EQ(record.Field(Comment), big);
    EXPECT_TRUE(record.SetField(Comment, "short"));
    EXPECT_EQ(record.Field(Comment), "short");
    EXPECT_EQ(record.Field(Reserved55), "end");
    EXPECT_TRUE(record.SetField(AlbumArtist, big));
    EXPECT_EQ(record.Field(Reserved55), "end");
}

// Returns true only when an entry changed. Writing an equal value, or using an index outside the
// list, returns false.
TEST(TrackRecordTest, SetListField) {
    std::vector<std::string> list = {RecordLine({{Year, "1999"}})};
    EXPECT_TRUE(SetListField(list, 0, Year, "2001"));
    EXPECT_EQ(GetLineField(list[0], Year), "2001");
    EXPECT_FALSE(SetListField(list, 0, Year, "2001"));
    EXPECT_FALSE(SetListField(list, 1, Year, "2002"));
    EXPECT_FALSE(SetListField(list, -1, Year, "2002"));
}

// Only the final extension of the last path part counts, compared without regard to case. So
// ".mp3.lnk" is Other, a dot in a folder name is ignored, and a non-ASCII file name still matches.
TEST(TrackRecordTest, FileKindByExtension) {
    struct Case {
        std::string path;
        FileKind kind;
    } cases[] = {
        {"/m/a.mp3", FileKind::Mp3},    {"/m/a.Mp3", FileKind::Mp3},
        {"/m/a.WAV", FileKind::Wav},    {"/m/list.jkl", FileKind::Playlist},
        {"/m/list.M3u", FileKind::M3u}, {"/m/a.mp3.lnk", FileKind::Other},
        {"/m/noext", FileKind::Other},  {"/m.mp3/noext", FileKind::Other},
        {"", FileKind::Other},          {"/m/Été.mp3", FileKind::Mp3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileKindOf(c.path), c.kind) << c.path;
    }
}

TEST(TrackRecordTest, SplitLinesOnlyAtLineFeedAndCarriageReturn) {
    const std::string next_line = "a\xC2\x85"
                                  "b"; // U+0085 is view 83's code, not a break
    // "\r\n" is one break, a lone "\r" or "\n" is one break each, and the blank between two "\r\n"
    // is kept as "". The final "\n" adds no empty line, giving six lines.
    const std::string text = "one\r\ntwo\nthree\rfour\r\n\r\n" + next_line + "\n";
    const auto lines = SplitLines(text);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "one");
    EXPECT_EQ(lines[1], "two");
    EXPECT_EQ(lines[2], "three");
    EXPECT_EQ(lines[3], "four");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], next_line);
    EXPECT_TRUE(SplitLines("").empty());
    EXPECT_EQ(SplitLines("no break").size(), 1u);
}

// Each pair need only agree in sign with core::CompareIgnoreCase and be antisymmetric, so pairs
// such as "straße"/"STRASSE" are not required to compare equal.
TEST(TrackRecordTest, CompareDbTextFoldsUnicodeCase) {
    const std::pair<std::string, std::string> pairs[] = {
        {"Émile", "émile"}, {"ABBA", "abba"},         {"abc", "ABD"}, {"Zoë", "zoe"},
        {"Ébert", "Zoe"},   {"a\tb", "a b"},          {"", "a"},      {"straße", "STRASSE"},
        {"x\xFF", "x\xFE"}, {"ÅNGSTRÖM", "ångström"},
    };
    for (const auto& [a, b] : pairs) {
        const int expected = core::CompareIgnoreCase(a, b);
        const int got = CompareDbText(a, b);
        EXPECT_EQ((got > 0) - (got < 0), (expected > 0) - (expected < 0)) << a << " / " << b;
        EXPECT_EQ(CompareDbText(b, a), -got) << a << " / " << b;
    }
    EXPECT_EQ(CompareDbText("Émile", "émile"), 0);
    EXPECT_LT(CompareDbText("Zoe", "Ébert"), 0); // é sorts after every ASCII letter
}

TEST(TrackRecordTest, ViewCodesAreCharacters) {
    // The expectations fit the code point 0x32 plus the view number, UTF-8 encoded: 0 gives "2",
    // 78 gives U+0080 and 83 gives U+0085. Views 84 and -1 fall outside and give a blank.
    EXPECT_EQ(ViewCode(0), "2");
    EXPECT_EQ(ViewCode(83), "\xC2\x85");
    EXPECT_EQ(ViewCode(84), " ");
    EXPECT_EQ(ViewCode(-1), " ");

    std::string views = "2";
    // AddViewCode returns true only when it adds the code. A code already present, the vkAll and
    // vkPlaylist kinds, and view 84 are all refused.
    EXPECT_TRUE(AddViewCode(83, views, ViewKind::vkUser));
    EXPECT_EQ(views, "2\xC2\x85");
    EXPECT_FALSE(AddViewCode(83, views, ViewKind::vkUser));
    EXPECT_TRUE(AddViewCode(78, views, ViewKind::vkNew)); // U+0080: shares a lead byte with 83
    // The length counts characters, not bytes: "2", U+0085 and U+0080 make 3 characters in 5
    // bytes.
    EXPECT_EQ(core::Utf8Length(views), 3u);
    EXPECT_FALSE(AddViewCode(5, views, ViewKind::vkAll));
    EXPECT_FALSE(AddViewCode(5, views, ViewKind::vkPlaylist));
    EXPECT_FALSE(AddViewCode(84, views, ViewKind::vkUser));

    std::string twice = "3\xC2\x85"
                        "4\xC2\x85\xC2\x80";
    // Both copies of view 83's code are removed, while U+0080, which shares the lead byte 0xC2,
    // stays, so removal works on whole characters.
    EXPECT_TRUE(RemoveViewCode(83, twice));
    EXPECT_EQ(twice, "34\xC2\x80");
    EXPECT_FALSE(RemoveViewCode(83, twice));
    // A lone byte 0x85 is not view 83's code and survives.
    std::string damaged = "\x85"
                          "2";
    EXPECT_TRUE(RemoveViewCode(0, damaged));
    EXPECT_EQ(damaged, "\x85");
}

// The description has one sub-track per line, given as tab-separated Key=Value pairs. Lines
// without SubTrack=, lines repeating a number already seen, and empty lines produce no record.
// Each record copies the parent's other fields and takes the given root as FileName. Its number is
// padded to two digits, and its key is the parent key plus "~stNN". FadeOutStart is Start plus
// Length (0+60000=60000, 60000+90000=150000), or -1 without a Length.
TEST(TrackRecordTest, SubTrackRecordsFromADescription) {
    const std::string parent = RecordLine({{AlbumArtist, "DJ"},
                                           {AlbumTitle, "Live Set"},
                                           {DatabaseKey, "123456789LIVE"},
                                           {FileName, "/media/usb/live.mp3"},
                                           {CatMonth, "200905"},
                                           {Genre, "Dance"}});
    const std::string description =
        "SubTrack=1\tAlbArtist=A One\tTrack=Opening\tStart=0\tLength=60000\tFadeOut=500\n"
        "SubTrack=2\tTrArtist=Guest\tTrack=Second\tStart=60000\tLength=90000\tFadeIn=100\n"
        "SubTrack=3\tTrack=No length\tStart=abc\n"
        "Track=No number\tStart=5\n"
        "SubTrack=2\tTrack=Repeat\n"
        "\n";
    const auto records = MakeSubTrackRecords(parent, description, "/media/usb/");
    ASSERT_EQ(records.size(), 3u);
    for (const std::string& r : records) {
        EXPECT_EQ(Tabs(r), kFieldCount);
        EXPECT_EQ(GetLineField(r, FileName), "/media/usb/");
        EXPECT_EQ(GetLineField(r, AlbumTitle), "Live Set");
        EXPECT_EQ(GetLineField(r, Genre), "Dance");
    }
    EXPECT_EQ(GetLineField(records[0], SubTrack), "01");
    EXPECT_EQ(GetLineField(records[0], DatabaseKey), "123456789LIVE~st01");
    EXPECT_EQ(GetLineField(records[0], AlbumArtist), "A One");
    EXPECT_EQ(GetLineField(records[0], TrackTitle), "Opening");
    EXPECT_EQ(GetLineField(records[0], FadeOutStart), "60000");
    EXPECT_EQ(GetLineField(records[0], FadeOutDuration), "500");
    EXPECT_EQ(GetLineField(records[1], AlbumArtist), ""); // the caller fills it from the tag
    EXPECT_EQ(GetLineField(records[1], TrackArtist), "Guest");
    EXPECT_EQ(GetLineField(records[1], StartTime), "60000");
    EXPECT_EQ(GetLineField(records[1], FadeInDuration), "100");
    EXPECT_EQ(GetLineField(records[1], FadeOutStart), "150000");
    EXPECT_EQ(GetLineField(records[2], DatabaseKey), "123456789LIVE~st03");
    EXPECT_EQ(GetLineField(records[2], FadeOutStart), "-1");
}

} // namespace
} // namespace jk::database
