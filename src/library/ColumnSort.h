#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// The column sort the track list and the playlist share: each row gives a text of tab-joined
// fields, sorted in the user's language's order with case ignored, ascending in step 1 and
// descending in step 2; a row whose first field is empty sorts last except in step 2.

namespace jk::library {

// `value` in decimal, zero-padded to `digits`.
std::string ZeroPadded(std::int64_t value, int digits);

// The fields joined by tabs.
std::string JoinFields(std::initializer_list<std::string> fields);

// The new order of the rows whose texts are `texts` for sort step `step` (1 ascending, 2
// descending, any other: ascending, as step 1): positions into `texts`. Equal texts keep their
// order (reversed with it in step 2). Empty when every row's first field is empty (outside step
// 2), which leaves the rows as they are.
std::vector<std::size_t> ColumnSortOrder(const std::vector<std::string>& texts, int step);

} // namespace jk::library
