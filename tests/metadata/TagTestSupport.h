#pragma once

// Running the outside tools the metadata tests check against (sox, lame, mutagen, ffprobe, ...)
// and reading what they print.

#include "support/TestSupport.h"

#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace jk::metadata::test {

// Runs `command` through the shell and returns its standard output; `exited_ok`, when given,
// tells whether it could be started and exited with 0.
inline std::string RunForOutput(const std::string& command, bool* exited_ok = nullptr) {
    std::string out;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        if (exited_ok != nullptr) {
            *exited_ok = false;
        }
        return out;
    }
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        out.append(buffer.data(), n);
    }
    const int status = pclose(pipe);
    if (exited_ok != nullptr) {
        *exited_ok = status == 0;
    }
    return out;
}

// The standard output of `command`, whatever its exit status; its errors go to the test log.
inline std::string Output(const std::string& command) {
    return RunForOutput(command);
}

// The standard output of `command` with its errors thrown away; nullopt when it failed.
inline std::optional<std::string> Shell(const std::string& command) {
    bool ok = false;
    std::string out = RunForOutput(command + " 2>/dev/null", &ok);
    return ok ? std::optional(std::move(out)) : std::nullopt;
}

using jk::test::Quote;

// The "key<separator>value" lines of a tool's output, split at the first separator; lines
// without one are passed over, and a later key replaces an earlier one.
inline std::map<std::string, std::string> KeyValueLines(std::string_view text, char separator) {
    std::map<std::string, std::string> values;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        const std::size_t at = line.find(separator);
        if (at != std::string_view::npos) {
            values[std::string(line.substr(0, at))] = std::string(line.substr(at + 1));
        }
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return values;
}

} // namespace jk::metadata::test
