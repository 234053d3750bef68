#pragma once

#include <vector>

namespace jk::database {
class Database;
}

namespace jk::library {

// "Favorite" and "Allow Crossfade" (Favorite and DisableXFade of the records) over a set of
// records: the first record's flag decides, and every record of the set takes its inverse, so a
// mixed set becomes uniform. Indexes outside the database are skipped. Returns the value written
// (true: the flag is set now); false and nothing written for an empty set.
bool ToggleTrackFlag(database::Database& db, const std::vector<int>& indexes, int field);

} // namespace jk::library
