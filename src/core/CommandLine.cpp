/*
 * Walks the arguments once, turning two-character slash switches into flags and keeping the first
 * other argument of at least two characters.
 */
#include "core/CommandLine.h"

namespace jk::core {

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine result;
    for (const auto& argument : arguments) {
        if (argument.size() < 2) {
            continue;
        }
        // Only exactly two characters count as a switch, so "/hx" or "/12" falls through and may
        // become the first parameter.
        const bool is_switch = argument.size() == 2 && argument[0] == '/';
        if (is_switch && (argument[1] == 'h' || argument[1] == 'H')) {
            result.start_hidden = true;
            continue;
        }
        if (is_switch && argument[1] >= '0' && argument[1] <= '9') {
            result.program_name = std::string("Jukora") + argument[1];
            result.saving_allowed = false;
            continue;
        }
        if (result.first_parameter.empty()) {
            result.first_parameter = argument;
        }
    }
    return result;
}

} // namespace jk::core
