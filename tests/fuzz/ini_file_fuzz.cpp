// Feeds arbitrary bytes to the settings-file parser. Besides not crashing, the parser must be
// stable: what it writes back reads back to the same text, with no problems reported.
#include "core/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    jk::core::IniFile ini;
    // Any status will do: the checks below are about what was kept.
    static_cast<void>(ini.Parse(std::string_view(reinterpret_cast<const char*>(data), size)));
    const std::string text = ini.ToText();

    jk::core::IniFile reread;
    if (reread.Parse(text) != jk::core::IniFile::LoadStatus::Ok || reread.ToText() != text) {
        __builtin_trap();
    }
    for (const std::string& section : ini.SectionNames()) {
        if (ini.ReadIniList(section) != reread.ReadIniList(section)) {
            __builtin_trap();
        }
        static_cast<void>(ini.ReadInteger(section, "k", 0));
        static_cast<void>(ini.ReadBool(section, "k", false));
    }
    return 0;
}
