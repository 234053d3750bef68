#pragma once

// A small library for the playlist-file tests: a real database holding tracks "K1".."Kn" (keys
// as given), each with a file name and a playing time, and a log that keeps what it is told.

#include "database/Database.h"
#include "database/TrackRecord.h"
#include "playlists/PlaylistFile.h"
#include "support/FakeClock.h"
#include "support/RecordBuilder.h"

#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace jk::playlists::test {

// Writes `bytes` to `path` as they are.
inline void WriteRaw(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

struct Track {
    std::string key;
    std::string file;
    std::string playing_time = "60000"; // ms
    jk::test::FieldValues more = {};
};

// A database of `tracks`, indexes built.
class TrackLibrary {
public:
    TrackLibrary(std::initializer_list<Track> tracks) {
        for (const Track& track : tracks) {
            db_.AppendRecord(jk::test::RecordLine({{database::AlbumArtist, "Artist"},
                                                   {database::AlbumTitle, "Album"},
                                                   {database::TrackTitle, track.key},
                                                   {database::DatabaseKey, track.key},
                                                   {database::FileName, track.file},
                                                   {database::PlayingTime, track.playing_time}},
                                                  track.more));
        }
        db_.RebuildDatabaseIndexes(true);
    }

    database::Database& Db() { return db_; }

private:
    jk::test::FakeClock clock_;
    database::Database db_{clock_};
};

// Collects what is logged.
struct LogLines {
    std::vector<std::string> lines;
    LogFunction Function() {
        return [this](const std::string& line) { lines.push_back(line); };
    }
};

inline PlaylistEntry Entry(const std::string& key, EntryState state = EntryState::Waiting,
                           int sequence = 0) {
    return PlaylistEntry{key, state, sequence};
}

} // namespace jk::playlists::test
