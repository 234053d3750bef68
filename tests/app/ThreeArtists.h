#pragma once

#include "../core/ScriptedUserInterface.h"
#include "../library/LibraryFixture.h"
#include "core/DialogMemory.h"
#include "core/Dialogs.h"
#include "core/Settings.h"
#include "database/Database.h"
#include "jukebox/LibraryPanes.h"
#include "support/FakeClock.h"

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

// The library panes over the three artists, their view names shown and ready to load.
struct ThreeArtistPanes {
    ThreeArtistPanes() {
        AddThreeArtists(db);
        panes.ShowViewNames();
        panes.SetReady(true);
    }
    // The index of the view named `name`; -1 when there is none.
    int ViewNamed(const std::string& name) {
        for (int i = 0; i < library::ViewList::kViewCount; ++i) {
            if (panes.Views().Name(i) == name) {
                return i;
            }
        }
        return -1;
    }

    database::Database db{RealClock()};
    core::ScriptedUserInterface ui;
    core::DialogMemory memory;
    core::Dialogs dialogs{ui, memory};
    core::Settings settings;
    jukebox::LibraryPanes panes{db, dialogs, settings};
};

} // namespace jk::test
