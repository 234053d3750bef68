/*
 * Marks for removal the records of one volume whose files are surely gone, then rebuilds the
 * indexes when any were marked. The volume name is upper-cased once and matched against the names
 * of all mounted volumes, so a volume mounted at several roots is checked under each of them. A
 * record is judged only when its path lies under one of those roots, `known_present` does not
 * vouch for it, and stat reports the file missing.
 */
#include "scanning/RemoveOrphans.h"

#include "core/Utf8.h"
#include "database/Database.h"
#include "platform/VolumeTable.h"

#include <cerrno>
#include <sys/stat.h>
#include <vector>

namespace jk::scanning {
namespace {

// True only when the file surely does not exist (as opposed to: cannot be examined).
bool FileIsGone(const std::string& path) {
    if (path.empty()) {
        return true;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        return false;
    }
    // ENOTDIR also counts as gone, because a folder on the path is now a plain file; errors such
    // as EACCES or EIO keep the record.
    return errno == ENOENT || errno == ENOTDIR;
}

} // namespace

int RemoveOrphans(database::Database& db, const std::string& volume,
                  const platform::VolumeTable& table,
                  const std::function<bool(const std::string& path)>& known_present) {
    const std::string wanted = core::ToUpperUtf8(volume);
    if (wanted.empty() || wanted == platform::kVolumeNotReady) {
        return 0;
    }
    std::vector<std::string> roots;
    for (const auto& mounted : table.MountedVolumes()) {
        if (core::ToUpperUtf8(table.VolumeName(mounted.root)) == wanted) {
            roots.push_back(mounted.root);
        }
    }
    if (roots.empty()) {
        return 0;
    }
    bool any = false;
    for (int i = 0; i < db.Count(); ++i) {
        if (db.HasMark(i, database::RecordMark::Remove) ||
            !core::EqualsIgnoreCase(db.GetDbField(i, database::VolumeLabel), wanted)) {
            continue;
        }
        const std::string file = db.GetTrackFile(i);
        bool below = file.empty(); // a sub-track without its parent is an orphan anywhere
        for (const auto& root : roots) {
            below = below || platform::PathIsUnderRoot(file, root);
        }
        if (below && !(known_present && !file.empty() && known_present(file)) && FileIsGone(file)) {
            db.MarkForRemoval(i);
            any = true;
        }
    }
    int marked = 0;
    // The count includes every record that carries the Remove mark after the pass, including
    // records marked before this call, not only those marked by this loop.
    for (int i = 0; any && i < db.Count(); ++i) {
        marked += db.HasMark(i, database::RecordMark::Remove) ? 1 : 0;
    }
    if (any) {
        db.RebuildDatabaseIndexes(true);
    }
    return marked;
}

} // namespace jk::scanning
