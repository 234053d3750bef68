/*
 * Checks that ParseCommandLine reads switches from an argument list, and that ParseVersion turns a
 * four-part version text into a version and a build padded to three digits.
 */
#include "core/CommandLine.h"
#include "core/VersionInfo.h"

#include <gtest/gtest.h>

using jk::core::ParseCommandLine;

// Each case gives arguments and the expected results. "/h" in either case hides the program, and
// "/2" or "/3" changes the name and turns saving off. "/" alone is skipped, and an argument that
// is no exact switch, such as "/hx" or a path, becomes the first parameter.
TEST(CommandLine, SwitchesAndFirstParameter) {
    struct Case {
        std::vector<std::string> args;
        std::string name;
        bool hidden;
        bool saving;
        std::string first;
    } cases[] = {
        {{}, "Jukora", false, true, ""},
        {{"/h"}, "Jukora", true, true, ""},
        {{"/H", "/SS"}, "Jukora", true, true, "/SS"},
        {{"/2"}, "Jukora2", false, false, ""},
        {{"/"}, "Jukora", false, true, ""}, // one character: ignored
        {{"/home/me/a b.mp3"}, "Jukora", false, true, "/home/me/a b.mp3"},
        {{"/3", "/h", "My List", "/S"}, "Jukora3", true, false, "My List"},
        {{"/hx"}, "Jukora", false, true, "/hx"},
    };
    for (const auto& c : cases) {
        const auto line = ParseCommandLine(c.args);
        EXPECT_EQ(line.program_name, c.name);
        EXPECT_EQ(line.start_hidden, c.hidden);
        EXPECT_EQ(line.saving_allowed, c.saving);
        EXPECT_EQ(line.first_parameter, c.first);
    }
}

TEST(VersionInfo, FourPartVersionGivesVersionAndPaddedBuild) {
    EXPECT_EQ(jk::core::ParseVersion("5.3.0.12").Full(), "5.3.012");
    EXPECT_EQ(jk::core::ParseVersion("1.0.7.1234").build, "1234");
    EXPECT_EQ(jk::core::ParseVersion("2.10").Full(), "2.10.000");
    EXPECT_FALSE(jk::core::ProgramVersion().version.empty());
}
