/*
 * Converts the search panel keys between Settings and SearchOptions, restores the default naming
 * rules, and formats those rules for the log and for the name part column headings. FromSettings
 * and ToSettings copy only the panel, so the sub-track search and the name refresh never reach the
 * settings.
 */
#include "scanning/SearchOptions.h"

namespace jk::scanning {

SearchOptions SearchOptions::FromSettings(const core::Settings& settings) {
    SearchOptions options;
    options.panel = settings.search_panel;
    return options;
}

void SearchOptions::ToSettings(core::Settings& settings) const {
    settings.search_panel = panel;
}

void SearchOptions::SetDefaults() {
    // Starting from a value-initialised panel returns every key not assigned below to its default
    // as well.
    panel = core::Settings::SearchPanelKeys{};
    panel.check_tags = {true, true, true, true};
    panel.aa_button = 2;
    panel.ta_button = 4;
    panel.at_button = 1;
    panel.tt_button = 3;
    panel.delims = {"\\", "\\", "-", "~~"};
    panel.include_wav = false;
    panel.include_short_cuts = false;
    search_sub_tracks = false;
    refresh_names = false;
}

std::string SearchOptions::DerivingSettingsLogLine() const {
    std::string line = "\t";
    line += "Album Artist Zone = " + std::to_string(panel.aa_button) + ", ";
    line += "Track Artist Zone = " + std::to_string(panel.ta_button) + ", ";
    line += "Album Title Zone = " + std::to_string(panel.at_button) + ", ";
    line += "Track Title Zone = " + std::to_string(panel.tt_button) + ", ";
    for (std::size_t k = 0; k < panel.delims.size(); ++k) {
        // Angle brackets make an empty delimiter visible in the log as "<>".
        line += "Delimiter " + std::to_string(k + 1) + " = <" + panel.delims[k] + ">";
        if (k + 1 < panel.delims.size()) {
            line += ", ";
        }
    }
    return line;
}

std::string SearchOptions::PartColumnLabel(int part) const {
    // With the four delimiters, part 4 has no delimiter to its right and lands here, as does any
    // negative part.
    if (part < 0 || part >= static_cast<int>(panel.delims.size())) {
        return "file";
    }
    const std::string& delimiter = panel.delims[static_cast<std::size_t>(part)];
    // For example, with the default delimiters, parts 0 and 1 give "folder" and parts 2 and 3 give
    // "file".
    return delimiter == "\\" || delimiter == "/" ? "folder" : "file";
}

} // namespace jk::scanning
