/*
 * Toggles one flag field over a set of records; the first in-range record's current state decides
 * the single value written to all of them.
 */
#include "library/TrackFlags.h"

#include "database/Database.h"

namespace jk::library {

bool ToggleTrackFlag(database::Database& db, const std::vector<int>& indexes, int field) {
    int first = -1;
    for (const int index : indexes) {
        if (index >= 0 && index < db.Count()) {
            first = index;
            break;
        }
    }
    if (first < 0) {
        return false;
    }
    // The flag is written as "1" or as empty text, so a mixed set ends uniform.
    const bool set = !db.DbFieldIsSet(first, field);
    for (const int index : indexes) {
        if (index >= 0 && index < db.Count()) {
            db.SetDbField(index, set ? "1" : "", field);
        }
    }
    return set;
}

} // namespace jk::library
