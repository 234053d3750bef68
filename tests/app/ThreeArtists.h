#pragma once

#include "../library/LibraryFixture.h"
#include "database/Database.h"

#include <string>

namespace jk::test {

// A small collection for the library panes: "Abba", "Queen" and "Miles Davis", each with the
// albums "First" and "Second" of three tracks (Queen's are rock, the others pop).
inline void AddThreeArtists(database::Database& db) {
    using namespace jk::database;
    int n = 0;
    for (const char* artist : {"Abba", "Queen", "Miles Davis"}) {
        for (const char* album : {"First", "Second"}) {
            for (int track = 1; track <= 3; ++track) {
                const std::string key = "K" + std::to_string(++n);
                db.AppendRecord(library::test::RecordLine(
                    {{AlbumArtist, artist},
                     {AlbumTitle, album},
                     {TrackNumber, std::to_string(track)},
                     {TrackTitle, std::string(album) + " " + std::to_string(track)},
                     {Genre, std::string(artist) == "Queen" ? "Rock" : "Pop"},
                     {PlayingTime, "200000"},
                     {DatabaseKey, key},
                     {FileName, "/music/" + key + ".mp3"}}));
            }
        }
    }
}

} // namespace jk::test
