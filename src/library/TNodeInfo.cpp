/*
 * Fills a TNodeInfo for one row of a flat pane from a single database record, first clearing the
 * whole record so no field of an earlier node survives.
 */
#include "library/TNodeInfo.h"

#include "database/Database.h"

namespace jk::library {

bool GetTrackRowNodeInfo(const database::Database& db, TreeKind tree_kind, int index, int level,
                         TNodeInfo& info) {
    info = TNodeInfo{};
    info.tree_kind = tree_kind;
    info.level = level;
    // An out-of-range index returns with kind Nothing and every other field at its default,
    // database index -1 included.
    if (index < 0 || index >= db.Count()) {
        info.kind = NodeKind::Nothing;
        return false;
    }
    info.kind = NodeKind::Track;
    info.node_data = index;
    info.database_index = index;
    info.first_index = index;
    info.last_index = index;
    info.name = db.GetDbField(index, database::TrackTitle);
    info.is_sub_track = db.IsSubTrack(index) ? 1 : 0;
    return true;
}

} // namespace jk::library
