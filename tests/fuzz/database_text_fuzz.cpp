// Feeds arbitrary bytes to the database text parser and runs the index builders over whatever
// it accepted, in every view mode: nothing may crash, and what is written back must read back to
// the same text.
#include "core/Clock.h"
#include "database/Database.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The operating system's clock: what the program itself would be given.
const jk::core::SystemClock kSystemClock;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 256 * 1024) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    jk::database::Database db(kSystemClock);
    // Any layout status will do: what was read must survive a write and a read.
    static_cast<void>(db.LoadFromText(text));
    const auto mode = jk::database::ViewModeFromInt(size > 0 ? data[0] % 9 : 0);
    db.SetViewMode(mode);
    db.RebuildDatabaseIndexes(true);
    for (int i = 0; i < db.Count() && i < 64; ++i) {
        std::vector<int> album;
        db.GetAlbumDbIndexes(i, album);
        db.FindDbKey(db.GetDbField(i, jk::database::DatabaseKey));
        db.ParentIndex(i);
        db.NextSubTrack(i);
        db.GetTrackFile(i);
    }
    const std::string written = db.ToText();
    jk::database::Database reread(kSystemClock);
    static_cast<void>(reread.LoadFromText(written));
    reread.SetViewMode(mode);
    if (reread.ToText() != written) {
        __builtin_trap();
    }
    return 0;
}
