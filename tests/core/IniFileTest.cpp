/*
 * Checks the INI reader and writer: splitting text into sections and keys with case-insensitive
 * lookup, skipping and reporting bad lines, typed reads and writes, numbered list sections, and
 * saving and loading files. Parse fills the object from text in memory, and Load fills it from a
 * file, replacing earlier content and problems. Save writes out what ToText produces. Problems
 * holds one text for each ignored or suspect line, and LoadStatus says whether there were any.
 * Each test gets its own folder named after the process id and the test name, so runs and tests
 * never share files.
 */
#include "core/IniFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace jk::core {
namespace {

namespace fs = std::filesystem;
using Status = IniFile::LoadStatus;

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Removing before creating clears leftovers from an earlier run that stopped before
        // TearDown.
        dir_ = fs::temp_directory_path() /
               ("jk_ini_test_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        // The folder gets full owner rights back before removal. The error_code overloads keep a
        // failed cleanup from throwing out of TearDown.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
    void WriteRaw(const std::string& name, const std::string& bytes) const {
        std::ofstream out(dir_ / name, std::ios::binary);
        out << bytes;
    }
    static std::string ReadRaw(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Problem texts are matched by substring, so tests pin the line number and reason but not
    // every word.
    static bool ProblemsMention(const IniFile& ini, const std::string& text) {
        for (const auto& problem : ini.Problems()) {
            if (problem.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    fs::path dir_;
};

// A missing file is not an error: Load reports Missing with no problems and remembers the path.
// Save then creates the file with LF line ends and no blank line after the only section.
TEST_F(IniFileTest, MissingFileIsEmptyAndSaveCreatesIt) {
    IniFile ini;
    EXPECT_EQ(ini.Load(PathOf("Jukora.ini")), Status::Missing);
    EXPECT_TRUE(ini.SectionNames().empty());
    EXPECT_TRUE(ini.Problems().empty());
    ini.WriteString("Program", "Version", "5.3.012");
    std::string error;
    ASSERT_TRUE(ini.Save(&error)) << error;
    EXPECT_EQ(ReadRaw(PathOf("Jukora.ini")), "[Program]\nVersion=5.3.012\n");
}

// Lookups ignore case, but SectionNames keeps the spelling as read. Values lose surrounding blanks
// and tabs. RawLines keeps each line without its byte-order mark and line end. "b=" is an empty
// value, which differs from a missing key, so the default is not returned.
TEST_F(IniFileTest, ReadsSectionsAndKeysInOrderIgnoringCaseOfNames) {
    IniFile ini;
    // Byte-order mark, CR LF and LF mixed, comments, blanks around names and values.
    EXPECT_EQ(ini.Parse("\xEF\xBB\xBF[Main]\r\n  Width = 3 \r\n; a comment\n\n"
                        "Name=\tJo Bloggs\t\n[ Second ]\nA=1\nb=\n"),
              Status::Ok);
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"Main", "Second"}));
    EXPECT_EQ(ini.ReadString("MAIN", "width", ""), "3");
    EXPECT_EQ(ini.ReadString("main", "NAME", ""), "Jo Bloggs");
    EXPECT_TRUE(ini.KeyExists("second", "B"));
    EXPECT_EQ(ini.ReadString("Second", "b", "default"), "");
    EXPECT_EQ(ini.ReadString("Second", "c", "default"), "default");
    EXPECT_FALSE(ini.SectionExists("Third"));
    EXPECT_EQ(ini.RawLines().front(), "[Main]");
    EXPECT_EQ(ini.RawLines()[1], "  Width = 3 ");
}

TEST_F(IniFileTest, GarbageLinesAreIgnoredAndReported) {
    IniFile ini;
    const std::string text = "stray=before any section\n" // line 1
                             "[Good]\n"                   // line 2
                             "no equals sign here\n"      // line 3
                             "Key=value\n"                // line 4
                             "bad\x01"
                             "control=1\n" // line 5
                             "[Unclosed\n" // line 6
                             "Lost=1\n"    // line 7: belongs to no valid section
                             "[]\n"        // line 8
                             "[good]\n"    // line 9: repeated section
                             "Other=2\n";  // line 10
    EXPECT_EQ(ini.Parse(text), Status::HadProblems);
    EXPECT_TRUE(ProblemsMention(ini, "line 1 ignored: outside a section"));
    EXPECT_TRUE(ProblemsMention(ini, "line 3 ignored: no \"=\""));
    EXPECT_TRUE(ProblemsMention(ini, "line 5 ignored: contains control characters"));
    EXPECT_TRUE(ProblemsMention(ini, "line 6 ignored"));
    EXPECT_TRUE(ProblemsMention(ini, "line 7 ignored: outside a section"));
    EXPECT_TRUE(ProblemsMention(ini, "line 8 ignored: empty section name"));
    EXPECT_TRUE(ProblemsMention(ini, "line 9: section [good] appears again"));
    EXPECT_EQ(ini.SectionNames(), std::vector<std::string>{"Good"});
    EXPECT_EQ(ini.SectionEntries("Good"),
              (std::vector<std::pair<std::string, std::string>>{{"Key", "value"}, {"Other", "2"}}));
}

// ReadString returns the first of repeated keys, and WriteString changes only that first one, as
// the list read shows. DeleteKey removes every line with the key, since otherwise "second" would
// still be found, and it leaves the section in place though empty.
TEST_F(IniFileTest, RepeatedKeysAreKeptAndTheFirstWins) {
    IniFile ini;
    EXPECT_EQ(ini.Parse("[S]\nk=first\nK=second\n"), Status::Ok);
    EXPECT_EQ(ini.ReadString("S", "k", ""), "first");
    EXPECT_EQ(ini.ReadIniList("S"), (std::vector<std::string>{"first", "second"}));
    ini.WriteString("S", "k", "changed");
    EXPECT_EQ(ini.ReadIniList("S"), (std::vector<std::string>{"changed", "second"}));
    ini.DeleteKey("s", "K");
    EXPECT_FALSE(ini.KeyExists("S", "k"));
    EXPECT_TRUE(ini.SectionExists("S"));
}

// A line that is not valid UTF-8 is kept by reading its bytes as Latin-1 and converting them, so
// the one byte in the value becomes two, and the status becomes HadProblems.
TEST_F(IniFileTest, Latin1LineIsConvertedAndReported) {
    IniFile ini;
    EXPECT_EQ(ini.Parse("[Paths]\nFolder=Beyonc\xE9\n"), Status::HadProblems);
    EXPECT_EQ(ini.ReadString("Paths", "Folder", ""), "Beyonc\xC3\xA9");
    EXPECT_TRUE(ProblemsMention(ini, "line 2: not UTF-8 text, read as Latin-1"));
}

// Only decimal digits with an optional sign, leading zeros and surrounding blanks count. Anything
// outside int range, empty, hexadecimal, split by a blank or followed by other text gives the
// default; 2147483648 is INT_MAX + 1.
TEST_F(IniFileTest, IntegersAreDecimalAndOutOfRangeGivesDefault) {
    struct Case {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"12", 12},
        {" -5 ", -5},
        {"+7", 7},
        {"007", 7},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", -1},
        {"-2147483649", -1},
        {"abc", -1},
        {"12abc", -1},
        {"0x10", -1},
        {"", -1},
        {"1 2", -1},
        {"-", -1},
        {"99999999999999999999999", -1},
    };
    for (const Case& c : cases) {
        IniFile ini;
        ASSERT_EQ(ini.Parse(std::string("[S]\nk=") + c.text + "\n"), IniFile::LoadStatus::Ok);
        EXPECT_EQ(ini.ReadInteger("S", "k", -1), c.expected) << '"' << c.text << '"';
    }
    IniFile empty;
    EXPECT_EQ(empty.ReadInteger("S", "k", 42), 42);
}

// Booleans follow the integer rule: any non-zero number is true, and zero, including "00", is
// false. Text that is not a number, or an empty value, gives the default, so "true" is true here
// only because the default is true. Writes store 1 and 0.
TEST_F(IniFileTest, BooleansAreAnyNonZeroNumber) {
    struct Case {
        const char* text;
        bool def;
        bool expected;
    };
    const Case cases[] = {
        {"1", false, true},  {"0", true, false},    {"2", false, true},
        {"-1", false, true}, {"yes", false, false}, {"true", true, true},
        {"", true, true},    {"", false, false},    {"00", true, false},
    };
    for (const Case& c : cases) {
        IniFile ini;
        ASSERT_EQ(ini.Parse(std::string("[S]\nk=") + c.text + "\n"), IniFile::LoadStatus::Ok);
        EXPECT_EQ(ini.ReadBool("S", "k", c.def), c.expected) << '"' << c.text << '"';
    }
    IniFile ini;
    ini.WriteBool("S", "on", true);
    ini.WriteBool("S", "off", false);
    EXPECT_EQ(ini.ToText(), "[S]\non=1\noff=0\n");
}

// Writing an existing key updates it where it stands and keeps its stored spelling. New keys go to
// the end of their section, and new sections to the end of the file. ToText puts a blank line
// between sections.
TEST_F(IniFileTest, WritesKeepOrderAndAppendNewNames) {
    IniFile ini;
    ASSERT_EQ(ini.Parse("[A]\nx=1\ny=2\n[B]\nz=3\n"), IniFile::LoadStatus::Ok);
    EXPECT_TRUE(ini.WriteInteger("a", "X", 10)); // updates in place, keeps the original spelling
    EXPECT_TRUE(ini.WriteString("A", "w", "new"));
    EXPECT_TRUE(ini.WriteString("C", "v", "4"));
    EXPECT_EQ(ini.ToText(), "[A]\nx=10\ny=2\nw=new\n\n[B]\nz=3\n\n[C]\nv=4\n");
    ini.EraseSection("b");
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"A", "C"}));
}

// Names that would not read back as the same name are refused, and no section is created. That
// covers an empty name, a section name with "]", and a key with "=", a line break, a leading "["
// or ";", or a leading blank.
TEST_F(IniFileTest, NamesThatCannotBeWrittenAreRefused) {
    IniFile ini;
    EXPECT_FALSE(ini.WriteString("", "k", "v"));
    EXPECT_FALSE(ini.WriteString("S]", "k", "v"));
    EXPECT_FALSE(ini.WriteString("S", "", "v"));
    EXPECT_FALSE(ini.WriteString("S", "a=b", "v"));
    EXPECT_FALSE(ini.WriteString("S", "[k", "v"));
    EXPECT_FALSE(ini.WriteString("S", ";k", "v"));
    EXPECT_FALSE(ini.WriteString("S", " k", "v"));
    EXPECT_FALSE(ini.WriteString("S", "k\n[Evil]", "v"));
    EXPECT_TRUE(ini.SectionNames().empty());
}

// Appending instead of "k" + text keeps g++ 12 from a false -Wrestrict warning at -O2.
std::string NumberedKey(std::size_t i) {
    std::string key = "k";
    key += std::to_string(i);
    return key;
}

// The reread copy is compared with the in-memory one. Since the parser trims values, ToText must
// write leading and trailing blanks in a form that reads back, and values with their own quote
// marks or "=" must come back unchanged.
TEST_F(IniFileTest, AwkwardValuesSurviveARoundTripThroughText) {
    const std::vector<std::string> values = {
        " - ",   "\tindented", "trailing ", "\"quoted\"",      "\"",
        "a=b=c", "",           "x\ny\rz",   "[not a section]",
    };
    IniFile ini;
    for (std::size_t i = 0; i < values.size(); ++i) {
        ini.WriteString("S", NumberedKey(i), values[i]);
    }
    IniFile reread;
    EXPECT_EQ(reread.Parse(ini.ToText()), Status::Ok);
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(reread.ReadString("S", NumberedKey(i), "?"),
                  ini.ReadString("S", NumberedKey(i), "!"));
    }
    // Line breaks cannot be stored: they become blanks instead of starting new lines.
    EXPECT_EQ(ini.ReadString("S", "k7", ""), "x y z");
    EXPECT_EQ(reread.ReadString("S", "k0", ""), " - ");
    EXPECT_EQ(reread.ReadString("S", "k3", ""), "\"quoted\"");
    EXPECT_EQ(reread.SectionNames(), std::vector<std::string>{"S"});
}

// A list read returns values in line order whatever the key names are, and keeps everything after
// the first "=". WriteIniList replaces the section's entries with keys numbered from 000. Numbers
// stay three digits up to 999 and then simply grow, so the 1001st key is 1000.
TEST_F(IniFileTest, ListSectionsReadEveryKeyLineInFileOrder) {
    IniFile ini;
    ASSERT_EQ(ini.Parse("[SearchPaths]\nb=1/music/b\na=0/music/a=odd\n000=1/x\n"),
              IniFile::LoadStatus::Ok);
    EXPECT_EQ(ini.ReadIniList("SearchPaths"),
              (std::vector<std::string>{"1/music/b", "0/music/a=odd", "1/x"}));
    EXPECT_TRUE(ini.ReadIniList("Absent").empty());

    ini.WriteIniList("searchpaths", {"1/one", "0/two"});
    EXPECT_EQ(ini.SectionEntries("SearchPaths"), (std::vector<std::pair<std::string, std::string>>{
                                                     {"000", "1/one"}, {"001", "0/two"}}));

    std::vector<std::string> many(1001, "x");
    ini.WriteIniList("Big", many);
    const auto entries = ini.SectionEntries("Big");
    ASSERT_EQ(entries.size(), 1001u);
    EXPECT_EQ(entries[999].first, "999");
    EXPECT_EQ(entries[1000].first, "1000");
}

// Save writes no carriage returns, and loading the saved file gives the same ToText, so a save and
// load changes nothing. The path given at construction is used by Save and later reported by Path.
TEST_F(IniFileTest, SaveAndLoadRoundTripThroughTheFile) {
    IniFile ini(PathOf("a.ini"));
    ini.WriteString("One", "Text", "  spaced  ");
    ini.WriteInteger("One", "Number", -12);
    ini.WriteIniList("List", {"p", "q"});
    ASSERT_TRUE(ini.Save());
    EXPECT_EQ(ReadRaw(PathOf("a.ini")).find('\r'), std::string::npos);

    IniFile reread;
    EXPECT_EQ(reread.Load(PathOf("a.ini")), Status::Ok);
    EXPECT_EQ(reread.ToText(), ini.ToText());
    EXPECT_EQ(reread.ReadString("one", "text", ""), "  spaced  ");
    EXPECT_EQ(reread.ReadInteger("ONE", "number", 0), -12);
    EXPECT_EQ(reread.Path(), PathOf("a.ini"));
}

// With no path from construction or Load, Save fails and fills in the error text.
TEST_F(IniFileTest, SaveWithoutAPathFails) {
    IniFile ini;
    std::string error;
    EXPECT_FALSE(ini.Save(&error));
    EXPECT_FALSE(error.empty());
}

// A disk that fills up while the new file is written (a file-size limit stands in for it, so
// that the test also runs as root, whom folder permissions do not stop).
TEST_F(IniFileTest, FailedSaveLeavesTheOldFileIntact) {
    WriteRaw("Jukora.ini", "[Program]\nVersion=old\n");
    IniFile ini;
    ASSERT_EQ(ini.Load(PathOf("Jukora.ini")), Status::Ok);
    // A 20000-byte value cannot fit under the 4096-byte limit set below, so the write must fail
    // part way.
    ini.WriteString("Program", "Version", std::string(20000, 'n'));
    std::string error;
    {
        // The limit is lifted when full_disk leaves scope, before the checks that follow.
        const jk::test::FileSizeLimit full_disk(4096);
        ASSERT_TRUE(full_disk.Active());
        EXPECT_FALSE(ini.Save(&error));
    }
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadRaw(PathOf("Jukora.ini")), "[Program]\nVersion=old\n");
    // Only the original file is left in the folder, with no partial or extra file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// A folder in place of the file, or a file that cannot be opened, gives Unreadable with a problem
// noted. Root reads files whatever their permissions, so the locked-file half runs only for other
// users.
TEST_F(IniFileTest, FolderOrUnreadableFileIsUnreadable) {
    fs::create_directory(dir_ / "folder.ini");
    IniFile ini;
    EXPECT_EQ(ini.Load(PathOf("folder.ini")), Status::Unreadable);
    EXPECT_FALSE(ini.Problems().empty());
    if (geteuid() != 0) {
        WriteRaw("locked.ini", "[A]\nk=1\n");
        fs::permissions(dir_ / "locked.ini", fs::perms::none);
        EXPECT_EQ(ini.Load(PathOf("locked.ini")), Status::Unreadable);
        EXPECT_FALSE(ini.SectionExists("A"));
    }
}

TEST_F(IniFileTest, BinaryFileDoesNotCrashAndIsReported) {
    std::string bytes;
    std::uint32_t state = 12345;
    // A fixed multiply-and-add sequence gives the same 20000 bytes on every run.
    for (int i = 0; i < 20000; ++i) {
        state = state * 1103515245u + 12345u;
        bytes += static_cast<char>(state >> 24);
    }
    WriteRaw("binary.ini", "[Keep]\nk=1\n" + bytes);
    IniFile ini;
    EXPECT_EQ(ini.Load(PathOf("binary.ini")), Status::HadProblems);
    EXPECT_EQ(ini.ReadInteger("Keep", "k", 0), 1);
    // However many lines are bad, the problem list stays at most kMaxProblems + 1 long, while the
    // valid lines before the binary part still load.
    EXPECT_LE(ini.Problems().size(), IniFile::kMaxProblems + 1);
}

TEST_F(IniFileTest, OverLongLinesAndHugeFilesAreCut) {
    IniFile ini;
    // The line is kMaxLineBytes x's plus "long=", so it is over the limit. It is skipped, RawLines
    // keeps it cut to exactly kMaxLineBytes, and parsing goes on with [B].
    const std::string long_line = "[A]\nlong=" + std::string(IniFile::kMaxLineBytes, 'x') + "\n";
    EXPECT_EQ(ini.Parse(long_line + "[B]\nshort=1\n"), Status::HadProblems);
    EXPECT_TRUE(ProblemsMention(ini, "line 2 ignored: longer than"));
    EXPECT_FALSE(ini.KeyExists("A", "long"));
    EXPECT_EQ(ini.ReadInteger("B", "short", 0), 1);
    EXPECT_EQ(ini.RawLines()[1].size(), IniFile::kMaxLineBytes);

    // Short enough as Latin-1, too long once converted: it could not be written back.
    const std::string latin1(IniFile::kMaxLineBytes / 2 + 10, '\xE9');
    // Each byte becomes two after conversion, giving kMaxLineBytes + 20 bytes plus "k=", which is
    // over the limit.
    EXPECT_EQ(ini.Parse("[A]\nk=" + latin1 + "\n"), Status::HadProblems);
    EXPECT_FALSE(ini.KeyExists("A", "k"));
    EXPECT_TRUE(ProblemsMention(ini, "line 2 ignored: longer than"));

    // The file exceeds kMaxFileBytes by the eight leading bytes. The key at the start still loads,
    // and the size problem is listed first.
    WriteRaw("huge.ini", "[A]\nk=1\n" + std::string(IniFile::kMaxFileBytes, 'y'));
    EXPECT_EQ(ini.Load(PathOf("huge.ini")), Status::HadProblems);
    EXPECT_EQ(ini.ReadInteger("A", "k", 0), 1);
    ASSERT_FALSE(ini.Problems().empty());
    EXPECT_NE(ini.Problems().front().find("file larger than"), std::string::npos);
}

// Load clears both the sections and the problems left by the earlier Parse.
TEST_F(IniFileTest, LoadReplacesEarlierContent) {
    WriteRaw("b.ini", "[New]\nk=2\n");
    IniFile ini;
    ASSERT_EQ(ini.Parse("[Old]\nk=1\nbroken\n"), IniFile::LoadStatus::HadProblems);
    EXPECT_EQ(ini.Load(PathOf("b.ini")), Status::Ok);
    EXPECT_EQ(ini.SectionNames(), std::vector<std::string>{"New"});
    EXPECT_TRUE(ini.Problems().empty());
}

} // namespace
} // namespace jk::core
