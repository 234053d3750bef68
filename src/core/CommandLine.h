#pragma once

#include <string>
#include <vector>

namespace jk::core {

// What the program's command line asks for.
struct CommandLine {
    std::string program_name = "Jukora"; // "Jukora" or "Jukora" + digit for a secondary instance
    bool start_hidden = false;           // "/h": the main window is never shown
    bool saving_allowed = true;          // false in a secondary instance ("/" + digit)
    // The first parameter that is not "/h" or "/" + digit, as typed (a path, "/S", "/SS",
    // "/R" or a saved-playlist name); empty when there is none.
    std::string first_parameter;
};

// Interprets the arguments after the program path. Parameters shorter than two characters are
// ignored; the switches compare ignoring case.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

} // namespace jk::core
