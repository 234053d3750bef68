#pragma once

#include "core/Settings.h"

#include <array>
#include <string>

namespace jk::scanning {

// How a search treats what it finds: the rules for deriving names from folder and file names
// ([SearchPanel]: which name part gives which name, the four delimiters, which names the tags
// give first), whether WAV files and shortcuts (symbolic links to music files) are taken, and
// the two choices that live only while the program runs: the sub-track search and the refresh
// of names of files already catalogued.
struct SearchOptions {
    core::Settings::SearchPanelKeys panel;
    // "Check for Subtrack info in ID3 Tags": read every file's tags for sub-track descriptions.
    bool search_sub_tracks = false;
    // Names of files already catalogued are derived again (replacing names edited by hand).
    bool refresh_names = false;

    // The delimiter choices offered in each delimiter box, in order; the last is the path
    // separator (written "\" in the settings, which also accept "/").
    static constexpr std::array<const char*, 20> kDelimiterChoices = {
        "",  "-",   "--", "---", "_",   "__", "___", "~",   "~~", "~~~",
        "^", "^^^", "=",  "==",  "===", "#",  "##",  "###", "@",  "\\"};

    // The [SearchPanel] keys of `settings`; the two running choices start off.
    static SearchOptions FromSettings(const core::Settings& settings);
    // Writes the [SearchPanel] keys back into `settings`.
    void ToSettings(core::Settings& settings) const;

    // "Set Defaults": tags read first for all four names, album artist from part 2, track artist
    // from part 4, album title from part 1, track number and title from part 3, delimiters
    // "\", "\", "-", "~~", no WAV files, no shortcuts, no sub-track search, no name refresh.
    void SetDefaults();

    // The line logged when a search starts: TAB "Album Artist Zone = " a ", Track Artist Zone = "
    // t ", Album Title Zone = " b ", Track Title Zone = " c ", Delimiter 1 = <d1>, " ...
    // "Delimiter 4 = <d4>".
    std::string DerivingSettingsLogLine() const;

    // Label of name part column 0..4: "folder" when the delimiter to its right is the path
    // separator ("\" or "/"), otherwise (and for part 4, which has none) "file".
    std::string PartColumnLabel(int part) const;

    bool operator==(const SearchOptions&) const = default;
};

} // namespace jk::scanning
