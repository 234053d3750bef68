#pragma once

#include "database/Database.h"
#include "database/TrackRecord.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace jk::test {

// The text of a database file holding one track ("Artist", "Album", "Track", key
// "1234567890TRACK") whose file is `file`, with `fields` (field number, value) set as well.
inline std::string
OneTrackDatabase(const std::string& file,
                 std::initializer_list<std::pair<int, std::string>> fields = {}) {
    database::Database db;
    db.LoadDefaultViewNames();
    database::TrackRecord record(std::string(database::kFieldCount, '\t'));
    record.SetField(database::AlbumArtist, "Artist");
    record.SetField(database::AlbumTitle, "Album");
    record.SetField(database::TrackTitle, "Track");
    record.SetField(database::DatabaseKey, "1234567890TRACK");
    record.SetField(database::FileName, file);
    for (const auto& [field, value] : fields) {
        record.SetField(field, value);
    }
    db.AppendRecord(record.Line());
    return db.ToText();
}

} // namespace jk::test
