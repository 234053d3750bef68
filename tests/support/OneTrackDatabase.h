#pragma once

#include "database/Database.h"
#include "support/FakeClock.h"
#include "support/RecordBuilder.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace jk::test {

// The text of a database file holding one track ("Artist", "Album", "Track", key
// "1234567890TRACK") whose file is `file`, with `fields` (field number, value) set as well.
inline std::string OneTrackDatabase(const std::string& file, FieldValues fields = {}) {
    database::Database db{jk::test::RealClock()};
    db.LoadDefaultViewNames();
    db.AppendRecord(RecordLine({{database::AlbumArtist, "Artist"},
                                {database::AlbumTitle, "Album"},
                                {database::TrackTitle, "Track"},
                                {database::DatabaseKey, "1234567890TRACK"},
                                {database::FileName, file}},
                               fields));
    return db.ToText();
}

} // namespace jk::test
