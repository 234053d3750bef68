#pragma once

#include "database/TrackRecord.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>

namespace jk::test {

// (field number, value) pairs for a record.
using FieldValues = std::initializer_list<std::pair<int, std::string>>;

// A database record line with `fields` set, then `more` (a later value wins), and every other
// field empty. Values go in as given, uncleaned, so a test can also build a record that a tab or
// a line break in a value would break.
inline std::string RecordLine(FieldValues fields, FieldValues more = {}) {
    std::array<std::string, database::kFieldCount> values;
    for (const FieldValues& list : {fields, more}) {
        for (const auto& [number, value] : list) {
            values[static_cast<std::size_t>(number - 1)] = value;
        }
    }
    std::string line;
    for (const std::string& value : values) {
        line += value + '\t';
    }
    return line;
}

} // namespace jk::test
