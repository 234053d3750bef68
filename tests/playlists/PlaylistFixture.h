#pragma once

#include "database/Database.h"
#include "database/TrackRecord.h"
#include "support/FakeClock.h"
#include "support/RecordBuilder.h"

#include <string>
#include <utility>
#include <vector>

namespace jk::playlists::test {

// A real database of tracks, every one marked in view after the sort, as a view of all tracks
// leaves them.
struct TrackDatabase {
    database::Database db{jk::test::RealClock()};

    // A track of album `album` by `artist`, 200 seconds long, on line on a fixed disk.
    void Add(const std::string& key, const std::string& artist, const std::string& album,
             const std::string& number, const std::string& title, jk::test::FieldValues more = {}) {
        db.AppendRecord(jk::test::RecordLine({{database::AlbumArtist, artist},
                                              {database::AlbumTitle, album},
                                              {database::TrackNumber, number},
                                              {database::TrackTitle, title},
                                              {database::PlayingTime, "200000"},
                                              {database::DatabaseKey, key},
                                              {database::FileName, "/music/" + key + ".mp3"},
                                              {database::FileOnline, "1"}},
                                             more));
    }
    // Sorts, builds the indexes and marks every record in view.
    void Rebuild() {
        db.RebuildDatabaseIndexes(true);
        for (int i = 0; i < db.Count(); ++i) {
            db.SetMarksInViewOnly(i);
        }
    }
    int Index(const std::string& key) const { return db.FindDbKey(key); }
};

} // namespace jk::playlists::test
