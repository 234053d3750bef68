/*
 * Turns the raw text of one settings key into a checked value. A missing key yields the caller's
 * default. A key that is present but fails to parse or breaks the row's rules also yields the
 * default, and the rejected text is logged, so an edited file cannot leave a setting out of range.
 * NameOf builds the real key name for each member of a numbered run.
 */
#include "core/SettingsTable.h"

#include "core/EventLog.h"

#include <algorithm>
#include <cstdio>

namespace jk::core {

std::string SettingKeyInfo::NameOf(std::size_t index) const {
    if (!numbered) {
        return name;
    }
    char number[16];
    // %0*d pads the number with zeros to number_width digits: prefix "Slider", first_number 1,
    // width 2 and index 9 give "Slider10".
    std::snprintf(number, sizeof number, "%0*d", number_width,
                  first_number + static_cast<int>(index));
    return name + number;
}

namespace settings_detail {
namespace {

void Ignored(std::string_view section, std::string_view key, const std::string& value,
             const std::string& def) {
    constexpr std::size_t kMaxShown = 60;
    // The logged value is cut to 60 bytes with "..." appended, so one long line of garbage cannot
    // flood the log.
    std::string shown = value.substr(0, kMaxShown);
    if (value.size() > kMaxShown) {
        shown += "...";
    }
    WriteLog("Settings: [" + std::string(section) + "] " + std::string(key) + " = \"" + shown +
             "\" ignored, default " + def + " used");
}

} // namespace

bool ReadBool(const IniFile& ini, std::string_view section, std::string_view key, bool def) {
    const auto text = ini.Find(section, key);
    if (!text) {
        return def;
    }
    const auto value = IniFile::ParseInteger(*text);
    if (!value) {
        Ignored(section, key, *text, def ? "1" : "0");
        return def;
    }
    // Any parsed integer other than zero counts as true, so "2" reads as true; text that does not
    // parse gives the default.
    return *value != 0;
}

int ReadInt(const IniFile& ini, std::string_view section, std::string_view key, int def,
            const SettingKeyInfo& info) {
    const auto text = ini.Find(section, key);
    if (!text) {
        return def;
    }
    const auto value = IniFile::ParseInteger(*text);
    // A non-empty one_of replaces the min..max check entirely: with one_of {0, 2}, the value 1 is
    // rejected even when it lies inside the range.
    const bool valid =
        value && (info.one_of.empty() ? *value >= info.min && *value <= info.max
                                      : std::find(info.one_of.begin(), info.one_of.end(), *value) !=
                                            info.one_of.end());
    if (!valid) {
        Ignored(section, key, *text, std::to_string(def));
        return def;
    }
    return *value;
}

std::string ReadText(const IniFile& ini, std::string_view section, std::string_view key,
                     const std::string& def, const SettingKeyInfo& info) {
    if (!info.digits_only) {
        return ini.ReadString(section, key, def);
    }
    const auto text = ini.Find(section, key);
    if (!text) {
        return def;
    }
    // An empty value, more than 19 characters or any non-digit rejects the text; "007" passes
    // unchanged, because leading zeros are not stripped.
    if (text->empty() || text->size() > 19 ||
        !std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; })) {
        Ignored(section, key, *text, "\"" + def + "\"");
        return def;
    }
    return *text;
}

} // namespace settings_detail
} // namespace jk::core
