/*
 * Parses a dotted version string into the form shown to users, and applies it to the project's
 * version constant. Characters other than digits and dots are dropped. Each part loses its leading
 * zeros, and the build is the fourth part padded to three digits.
 */
#include "core/VersionInfo.h"

#include "jk/Version.h"

#include <vector>

namespace jk::core {

VersionInfo ParseVersion(const std::string& four_part_version) {
    std::vector<std::string> parts;
    std::string current;
    for (const char c : four_part_version) {
        if (c == '.') {
            parts.push_back(current);
            current.clear();
        } else if (c >= '0' && c <= '9') {
            current += c;
        }
    }
    parts.push_back(current);
    // Missing parts become empty and later "0"; parts after the fourth are discarded.
    parts.resize(4);
    for (auto& part : parts) {
        // Leading zeros carry no meaning in a version number; an empty part is 0.
        const auto first = part.find_first_not_of('0');
        part = first == std::string::npos ? "0" : part.substr(first);
    }
    VersionInfo info;
    info.version = parts[0] + "." + parts[1];
    info.build = parts[3];
    // "7" becomes "007"; four or more digits stay as they are.
    while (info.build.size() < 3) {
        info.build.insert(info.build.begin(), '0');
    }
    return info;
}

VersionInfo ProgramVersion() {
    return ParseVersion(kProjectVersion);
}

} // namespace jk::core
