#pragma once

#include <functional>
#include <string>

namespace jk::database {
class Database;
}
namespace jk::platform {
class VolumeTable;
}

namespace jk::scanning {

// Drops the records of files that have gone from the volume named `volume` (compared ignoring
// case): every record on that volume whose file (GetTrackFile; a sub-track's parent's file) is
// surely gone is marked for removal (its sub-tracks with it), and when any was marked the
// indexes are rebuilt with a sort. Returns the number of records marked.
//
// Only what can be checked is judged: nothing is removed while the volume is not mounted, a
// record whose path does not lie below a mount point of the volume is kept (it waits for the
// volume status to move it), and a file that cannot be examined (no permission to look into its
// folder, an input/output error) is kept; only a file that does not exist counts as gone.
// `known_present`, when given, names files the caller has just seen, which are not looked at
// again.
int RemoveOrphans(database::Database& db, const std::string& volume,
                  const platform::VolumeTable& table,
                  const std::function<bool(const std::string& path)>& known_present = {});

} // namespace jk::scanning
