#pragma once

#include <string>

namespace jk::core {

// The program's version as shown to users: "a.b" and the build d padded to at least three digits,
// taken from a four-part version "a.b.c.d" (the third number is not shown).
struct VersionInfo {
    std::string version; // "a.b"
    std::string build;   // "012"

    // version "." build, as written to the log, the settings file and backups.
    std::string Full() const { return version + "." + build; }
};

// Parses "a.b.c.d"; missing parts count as 0, so "5.3" gives version 5.3 and build 000.
VersionInfo ParseVersion(const std::string& four_part_version);

// The version of this build of the program.
VersionInfo ProgramVersion();

} // namespace jk::core
