/*
 * Tests the playlist file code: time text, the header and entry lines written, reading back
 * through a database or a plain key lookup, M3U export and path helpers. A playlist file holds a
 * tab-separated header (position, total time, count and two flags) followed by one "key, tab,
 * state, tab" line per row, ended by CR LF. A randomized test compares ParsePlaylistText with
 * ParseLineByLine, a plain line-by-line reading written here, over many generated texts.
 */
#include "playlists/PlaylistFile.h"

#include "PlaylistFileSupport.h"
#include "core/RandomSource.h"
#include "core/Utf8.h"
#include "database/TrackRecord.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace jk::playlists {
namespace {

using jk::test::ReadFile;
using jk::test::TempFolder;
using test::Entry;
using test::LogLines;
using test::TrackLibrary;
using test::WriteRaw;

// Builds a lookup that matches keys exactly, with case, by a linear search over the given list.
KeyLookup Keys(std::vector<std::string> keys) {
    return [keys = std::move(keys)](std::string_view key) {
        for (const std::string& known : keys) {
            if (known == key) {
                return true;
            }
        }
        return false;
    };
}

TEST(CutTimeTextTest, CutsLeadingZerosAndColonsDownToTheLength) {
    struct Case {
        std::int64_t seconds;
        std::size_t length;
        const char* text;
    };
    // 3725 s is 1 h 2 min 5 s, giving "01:02:05". A shorter length drops leading zeros and colons
    // ("00:04:05" to "4:05") but never past the minutes digit and seconds, and never into hours
    // that are not zero. Hours may exceed two digits, and negative seconds read as zero.
    const Case cases[] = {
        {0, 8, "00:00:00"},     {5, 8, "00:00:05"}, {3725, 8, "01:02:05"}, {720000, 8, "200:00:00"},
        {245, 4, "4:05"},       {5, 4, "0:05"},     {3725, 4, "1:02:05"},  {0, 4, "0:00"},
        {5, 2, "05"},           {65, 2, "1:05"},    {600, 2, "10:00"},     {-7, 8, "00:00:00"},
        {36000, 2, "10:00:00"}, {59, 0, "59"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CutTimeText(c.seconds, c.length), c.text) << c.seconds << " / " << c.length;
    }
}

TEST(PlaylistFileTextTest, HeaderHasFiveTabEndedFields) {
    // Flags are written as "1" when on and left empty when off; the total time uses the
    // eight-character form.
    EXPECT_EQ(MakePlayListInfoString({3, 3725, 12, true, false}), "3\t01:02:05\t12\t1\t\t");
    EXPECT_EQ(MakePlayListInfoString({-1, 0, 0, false, true}), "-1\t00:00:00\t0\t\t1\t");
    // A position below -1 means none as well.
    EXPECT_EQ(MakePlayListInfoString({-5, 0, 1, false, false}), "-1\t00:00:00\t1\t\t\t");
}

TEST(PlaylistFileTextTest, PlayingEntryIsWrittenAsWaitingWithCrLfLines) {
    const std::vector<PlaylistEntry> entries = {Entry("K1", EntryState::Played),
                                                Entry("K2", EntryState::Playing),
                                                Entry("K3", EntryState::Waiting)};
    // The playing row is written with state 0, like a waiting row.
    EXPECT_EQ(PlaylistFileText({1, 180, 3, false, false}, entries),
              "1\t00:03:00\t3\t\t\t\r\nK1\t1\t\r\nK2\t0\t\r\nK3\t0\t\r\n");
}

TEST(PlaylistFileTest, WrittenFileReadsBackWithStatesPositionAndFlags) {
    TempFolder folder;
    TrackLibrary library{{"K1", "/m/a.mp3"}, {"K2", "/m/b.mp3"}, {"K3", "/m/c.mp3"}};
    const std::string path = SavedPlaylistPath(folder.Path().string(), "Mix");
    const std::vector<PlaylistEntry> entries = {Entry("K1", EntryState::Played),
                                                Entry("K2", EntryState::Playing), Entry("K3")};
    ASSERT_TRUE(WritePlaylistFile(path, {1, 180, 3, true, true}, entries));

    LogLines log;
    const PlaylistFileContent content = ReadPlaylistFile(path, library.Db(), log.Function());
    EXPECT_EQ(content.status, PlaylistReadStatus::Loaded);
    ASSERT_EQ(content.entries.size(), 3u);
    EXPECT_EQ(content.entries[0], Entry("K1", EntryState::Played, 0));
    // Written as waiting, the playing row reads back waiting; the sequence numbers are the row
    // order.
    EXPECT_EQ(content.entries[1], Entry("K2", EntryState::Waiting, 1));
    EXPECT_EQ(content.entries[2], Entry("K3", EntryState::Waiting, 2));
    EXPECT_EQ(content.position, 1);
    EXPECT_EQ(content.total_time, "00:03:00");
    EXPECT_TRUE(content.repeat);
    EXPECT_TRUE(content.shuffle);
    EXPECT_TRUE(log.lines.empty());
}

TEST(PlaylistFileTest, RewriteReplacesTheWholeFile) {
    TempFolder folder;
    const std::string path = folder / "x.jkl";
    ASSERT_TRUE(WritePlaylistFile(path, {0, 0, 2, false, false}, {Entry("A"), Entry("B")}));
    // The second write leaves nothing of the first file.
    ASSERT_TRUE(WritePlaylistFile(path, {-1, 0, 1, false, false}, {Entry("C")}));
    EXPECT_EQ(ReadFile(path), "-1\t00:00:00\t1\t\t\t\r\nC\t0\t\r\n");
}

TEST(PlaylistFileTest, WriteIntoAMissingFolderFailsWithAReason) {
    TempFolder folder;
    std::string error;
    // The optional error string receives a reason when the write fails.
    EXPECT_FALSE(WritePlaylistFile(folder / "no/such/x.jkl", {}, {Entry("A")}, &error));
    EXPECT_FALSE(error.empty());
}

// Texts a reader meets, and what it makes of them. Known keys: K1, K2, K3, "k 4".
TEST(ParsePlaylistTextTest, ReadsWhatIsValidAndCountsTheRest) {
    struct Case {
        const char* name;
        std::string text;
        PlaylistReadStatus status;
        std::vector<PlaylistEntry> entries;
        std::optional<int> position;
        // Counts expected of the unknown-key and odd-state tallies; 0 unless a case gives them.
        int unknown = 0;
        int odd = 0;
    };
    using S = EntryState;
    // In "unknown keys dropped", header position 2 names the third entry line (K2); with X
    // dropped, K2 lands at entry 1. "binary" passes an explicit length of 18 so the embedded NUL
    // bytes stay in the text.
    const std::vector<Case> cases = {
        {"empty", "", PlaylistReadStatus::TooShort, {}, std::nullopt},
        {"header only", "0\t00:00:01\t1\t\t\t\r\n", PlaylistReadStatus::TooShort, {}, {}},
        {"one entry line, no header", "K1\t0\t\r\n", PlaylistReadStatus::TooShort, {}, {}},
        {"crlf",
         "0\tx\t2\t\t\t\r\nK1\t1\t\r\nK2\t0\t\r\n",
         PlaylistReadStatus::Loaded,
         {Entry("K1", S::Played, 0), Entry("K2", S::Waiting, 1)},
         0},
        {"lf only",
         "1\tx\t2\t\t\t\nK1\t1\t\nK2\t0\t\n",
         PlaylistReadStatus::Loaded,
         {Entry("K1", S::Played, 0), Entry("K2", S::Waiting, 1)},
         1},
        {"cr only",
         "1\tx\t2\t\t\t\rK1\t1\t\rK2\t0\t",
         PlaylistReadStatus::Loaded,
         {Entry("K1", S::Played, 0), Entry("K2", S::Waiting, 1)},
         1},
        {"bom",
         "\xEF\xBB\xBF"
         "0\t\t\t\t\t\r\nK1\t0\t\r\n",
         PlaylistReadStatus::Loaded,
         {Entry("K1", S::Waiting, 0)},
         0},
        {"bare key and state 9",
         "-1\r\nK1\r\nK2\t9\t\r\nK3\t2\r\n",
         PlaylistReadStatus::Loaded,
         {Entry("K1", S::Waiting, 0), Entry("K2", S::Waiting, 1), Entry("K3", S::Waiting, 2)},
         std::nullopt},
        {"unknown keys dropped, position follows its line",
         "2\t\t\t\t\t\r\nX\t1\t\r\nK1\t1\t\r\n"
         "K2\t0\t\r\n",
         PlaylistReadStatus::Loaded,
         {Entry("K1", S::Played, 0), Entry("K2", S::Waiting, 1)},
         1,
         1},
        {"position on a dropped line",
         "0\t\t\t\t\t\r\nX\t0\t\r\nK1\t0\t\r\n",
         PlaylistReadStatus::Loaded,
         {Entry("K1", S::Waiting, 0)},
         std::nullopt,
         1},
        {"position past the end",
         "9\t\t\t\t\t\r\nK1\t0\t\r\n",
         PlaylistReadStatus::Loaded,
         {Entry("K1", S::Waiting, 0)},
         std::nullopt},
        {"garbage header numbers",
         "abc\t99:xx\t-zz\t2\tyes\t\r\nK1\t1\t\r\n",
         PlaylistReadStatus::Loaded,
         {Entry("K1", S::Played, 0)},
         std::nullopt},
        {"huge header number",
         "99999999999999999999\r\nK1\r\n",
         PlaylistReadStatus::Loaded,
         {Entry("K1", S::Waiting, 0)},
         std::nullopt},
        {"odd state",
         "0\r\nK1\tplayed\t\r\nK2\t\t\r\n",
         PlaylistReadStatus::Loaded,
         {Entry("K1", S::Waiting, 0), Entry("K2", S::Waiting, 1)},
         0,
         0,
         2},
        {"blank lines and blanks around the key",
         "0\r\n\r\n  K1 \t1\t\r\n\r\n\t1\t\r\n",
         PlaylistReadStatus::Loaded,
         {Entry("K1", S::Played, 0)},
         std::nullopt},
        {"key with a blank inside",
         "0\r\nk 4\t1\t\r\n",
         PlaylistReadStatus::Loaded,
         {Entry("k 4", S::Played, 0)},
         0},
        {"binary",
         std::string("0\r\n\0\x01\xff\xfe\t1\r\nK\0"
                     "1\t1\r\n",
                     18),
         PlaylistReadStatus::Loaded,
         {},
         std::nullopt,
         2},
    };
    const KeyLookup known = Keys({"K1", "K2", "K3", "k 4"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the key lookup is passed, so no database or file is involved.
        const PlaylistFileContent content = ParsePlaylistText(c.text, known);
        EXPECT_EQ(content.status, c.status);
        EXPECT_EQ(content.entries, c.entries);
        EXPECT_EQ(content.position, c.position);
        EXPECT_EQ(content.unknown_keys, c.unknown);
        EXPECT_EQ(content.odd_states, c.odd);
    }
}

TEST(ParsePlaylistTextTest, HeaderFlagsAreOnOnlyForOne) {
    const KeyLookup known = Keys({"K1"});
    // A flag is on only when its field is exactly "1".
    EXPECT_TRUE(ParsePlaylistText("0\t\t1\t1\t1\t\r\nK1\r\n", known).repeat);
    EXPECT_TRUE(ParsePlaylistText("0\t\t1\t1\t1\t\r\nK1\r\n", known).shuffle);
    // An imported M3U's header writes "0" for off.
    EXPECT_FALSE(ParsePlaylistText("0\t05\t1\t0\t0\t\r\nK1\r\n", known).repeat);
    EXPECT_FALSE(ParsePlaylistText("0\t05\t1\t0\t0\t\r\nK1\r\n", known).shuffle);
    // A header cut short keeps what it has.
    const PlaylistFileContent cut = ParsePlaylistText("4\r\nK1\r\n", known);
    EXPECT_FALSE(cut.repeat);
    EXPECT_TRUE(cut.total_time.empty());
}

TEST(PlaylistFileTest, KeysAreLookedUpInTheDatabaseIgnoringCase) {
    TempFolder folder;
    TrackLibrary library{{"ABC123", "/m/a.mp3"}};
    const std::string path = folder / "x.jkl";
    // "abc123" matches the stored key "ABC123"; "GONE" matches nothing.
    WriteRaw(path, "0\r\nabc123\t1\t\r\nGONE\t0\t\r\n");
    LogLines log;
    const PlaylistFileContent content = ReadPlaylistFile(path, library.Db(), log.Function());
    ASSERT_EQ(content.entries.size(), 1u);
    // The entry keeps the key as the file wrote it, not as the database stores it.
    EXPECT_EQ(content.entries[0].key, "abc123");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find(path), std::string::npos);
    // One log line names the file and counts the keys not found.
    EXPECT_NE(log.lines[0].find("1 track(s) not in the library"), std::string::npos);
}

TEST(PlaylistFileTest, ProblemsOfOneFileAreReportedOnce) {
    TempFolder folder;
    const std::string path = folder / "x.jkl";
    std::string text = "0\r\n";
    for (int i = 0; i < 50; ++i) {
        // Fifty unknown keys plus fifty K1 lines with the state "bad", which are still kept.
        text += "GONE" + std::to_string(i) + "\t0\t\r\nK1\tbad\t\r\n";
    }
    WriteRaw(path, text);
    LogLines log;
    const PlaylistFileContent content = ReadPlaylistFile(path, Keys({"K1"}), log.Function());
    EXPECT_EQ(content.entries.size(), 50u);
    ASSERT_EQ(log.lines.size(), 1u);
    // Both counts land in the single log line for the file.
    EXPECT_NE(log.lines[0].find("50 track(s)"), std::string::npos);
    EXPECT_NE(log.lines[0].find("50 line(s) with an unknown state"), std::string::npos);
}

TEST(PlaylistFileTest, MissingEmptyAndUnreadableFilesLoadNothing) {
    TempFolder folder;
    LogLines log;
    // A missing file is reported through the status only, without a log line.
    EXPECT_EQ(ReadPlaylistFile(folder / "none.jkl", Keys({}), log.Function()).status,
              PlaylistReadStatus::Missing);
    EXPECT_TRUE(log.lines.empty());

    WriteRaw(folder / "empty.jkl", "");
    EXPECT_EQ(ReadPlaylistFile(folder / "empty.jkl", Keys({}), log.Function()).status,
              PlaylistReadStatus::TooShort);

    // A folder with a playlist name cannot be read as a file.
    std::filesystem::create_directory(folder / "dir.jkl");
    EXPECT_EQ(ReadPlaylistFile(folder / "dir.jkl", Keys({}), log.Function()).status,
              PlaylistReadStatus::Unreadable);
    // After three reads there is only one log line, the one naming dir.jkl, so the missing and
    // empty files logged nothing.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("dir.jkl"), std::string::npos);
}

TEST(PlaylistFileTest, TenMegabyteLineIsReadAsOneUnknownKey) {
    TempFolder folder;
    const std::string path = folder / "big.jkl";
    // One 10 MiB key line, followed by an ordinary K1 line that must still be read.
    WriteRaw(path, "0\r\n" + std::string(10 * 1024 * 1024, 'Z') + "\t0\t\r\nK1\t1\t\r\n");
    LogLines log;
    const PlaylistFileContent content = ReadPlaylistFile(path, Keys({"K1"}), log.Function());
    ASSERT_EQ(content.entries.size(), 1u);
    EXPECT_EQ(content.entries[0], Entry("K1", EntryState::Played, 0));
    EXPECT_EQ(content.unknown_keys, 1);
}

TEST(M3uFileTest, WritesFileNamesLeavingOutSubTracksAndOrphans) {
    TempFolder folder;
    TrackLibrary library{
        {"K1", "/m/a.mp3"}, {"K1~st01", "/m/"}, {"K2", "/m/b b.mp3"}, {"K3", "/ab"}, {"K4", ""}};
    const std::string path = folder / "x.m3u";
    ASSERT_TRUE(WriteM3uFile(path, library.Db(),
                             {Entry("K1"), Entry("K1~st01"), Entry("GONE"), Entry("K2"),
                              Entry("K3"), Entry("K4"), Entry("K1", EntryState::Played)}));
    EXPECT_EQ(ReadFile(path), "/m/a.mp3\r\n/m/b b.mp3\r\n/m/a.mp3\r\n");
}

TEST(M3uFileTest, ShortNamesAreLeftOut) {
    // The three-character names and the empty name are dropped; only "/a.mp3" is kept.
    EXPECT_EQ(M3uFileText({"/a/", "C:\\", "/a.mp3", ""}), "/a.mp3\r\n");
}

TEST(PlaylistPathTest, NamesLandInTheUserFilesFolder) {
    EXPECT_EQ(SavedPlaylistPath("/u/User Files", "Party"), "/u/User Files/Party.jkl");
    // A trailing separator on the folder is not doubled.
    EXPECT_EQ(SavedPlaylistPath("/u/User Files/", "Party"), "/u/User Files/Party.jkl");
    EXPECT_EQ(RestartPlaylistPath("/u/User Files", "Jukora2"), "/u/User Files/Jukora2.jkr");
    EXPECT_EQ(M3uPathOf("/u/User Files/Party.jkl"), "/u/User Files/Party.m3u");
    // A dot in a folder name is not taken as the extension, so ".m3u" is appended.
    EXPECT_EQ(M3uPathOf("/u/a.b/Party"), "/u/a.b/Party.m3u");
    // Only the last extension is replaced.
    EXPECT_EQ(M3uPathOf("/u/a.b/v1.2.jkl"), "/u/a.b/v1.2.m3u");
    // A name that starts with a dot has no extension, so ".jkl" is appended.
    EXPECT_EQ(ChangeExtension("/u/.hidden", ".jkl"), "/u/.hidden.jkl");
}

// The reading stated plainly, line by line as database::SplitLines splits the text: what
// ParsePlaylistText must make of any text.
PlaylistFileContent ParseLineByLine(std::string_view text, const KeyLookup& known) {
    PlaylistFileContent content;
    // A UTF-8 byte order mark is skipped before splitting.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    const std::vector<std::string_view> lines = database::SplitLines(text);
    // A header with no entry line, or no text at all, counts as too short.
    if (lines.size() < 2) {
        content.status = PlaylistReadStatus::TooShort;
        return content;
    }
    content.status = PlaylistReadStatus::Loaded;
    // The position is the header's first tab field, with blanks trimmed.
    const std::string_view first = lines[0].substr(0, lines[0].find('\t'));
    const std::string position_text = core::Trim(first);
    int position = -1;
    const char* const end = position_text.data() + position_text.size();
    // Any text that is not a whole int, a value past int's range included, leaves no position
    // (-1).
    if (const auto [ptr, error] = std::from_chars(position_text.data(), end, position);
        error != std::errc() || ptr != end) {
        position = -1;
    }
    // Every line after the header counts, blank and dropped lines included, so entry line i stands
    // at file position i - 1.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t tab = lines[i].find('\t');
        const std::string key = core::Trim(lines[i].substr(0, tab));
        // A line without a key, blank or starting with a tab, counts as empty.
        if (key.empty()) {
            ++content.empty_lines;
            continue;
        }
        if (!known(key)) {
            ++content.unknown_keys;
            continue;
        }
        EntryState state = EntryState::Waiting;
        // A line without a tab is a bare key and reads as waiting without counting an odd state.
        if (tab != std::string_view::npos) {
            const std::string_view rest = lines[i].substr(tab + 1);
            const std::string state_text = core::Trim(rest.substr(0, rest.find('\t')));
            if (state_text == "1") {
                state = EntryState::Played;
            } else if (state_text != "0" && state_text != "2" && state_text != "9") {
                ++content.odd_states;
            }
        }
        // The header position names a file line; it maps to the entry index that line receives,
        // and stays unset when that line is dropped.
        if (position >= 0 && static_cast<std::size_t>(position) == i - 1) {
            content.position = static_cast<int>(content.entries.size());
        }
        // The sequence number is the entry's index among the kept lines.
        content.entries.push_back(Entry(key, state, static_cast<int>(content.entries.size())));
    }
    return content;
}

// Texts made of random pieces: every kind of line break (CR, LF, CR LF, LF CR), blank lines and
// lines of blanks, keys with blanks around them, known and unknown keys, every state.
TEST(ParsePlaylistTextTest, AnyTextReadsAsItsLinesOneByOne) {
    const std::vector<std::string> pieces = {
        "K1",    "K2",  " K3 ",  "k 4",          "X",     "",   " ",  "\t",   "\t1",
        "\t0\t", "\t2", "\t9\t", "\t7",          "\t 1 ", "\r", "\n", "\r\n", "\n\r",
        "0",     "3",   "-1",    "1\t00:01:00\t"};
    // A fixed seed makes the 500 texts the same on every run.
    core::RandomSource random(5);
    const KeyLookup known = Keys({"K1", "K2", "K3", "k 4"});
    for (int n = 0; n < 500; ++n) {
        std::string text;
        // Zero to 29 pieces, so empty and single-line texts occur too.
        const int count = static_cast<int>(random.Below(30));
        for (int p = 0; p < count; ++p) {
            text += pieces[random.Below(static_cast<std::uint32_t>(pieces.size()))];
        }
        // Prints the generated text with each failure so that the case can be rebuilt.
        SCOPED_TRACE(::testing::PrintToString(text));
        const PlaylistFileContent read = ParsePlaylistText(text, known);
        const PlaylistFileContent expected = ParseLineByLine(text, known);
        EXPECT_EQ(read.status, expected.status);
        EXPECT_EQ(read.entries, expected.entries);
        EXPECT_EQ(read.position, expected.position);
        EXPECT_EQ(read.unknown_keys, expected.unknown_keys);
        EXPECT_EQ(read.empty_lines, expected.empty_lines);
        EXPECT_EQ(read.odd_states, expected.odd_states);
    }
}

} // namespace
} // namespace jk::playlists
