#pragma once

#include <string>

namespace jk::playlists {

// An entry's state, as its line stores it (the second tab-separated field).
enum class EntryState : char {
    Waiting = '0', // not played yet
    Played = '1',
    Playing = '2',
};

// One row of the current playlist: the track's DatabaseKey, its state and its number of arrival
// (0-based; "Seq No" shows it + 1). The key is looked up in the database whenever the entry is
// shown or used; a key the database does not hold makes the entry an orphan.
struct PlaylistEntry {
    std::string key;
    EntryState state = EntryState::Waiting;
    int sequence = 0;

    bool operator==(const PlaylistEntry&) const = default;
};

} // namespace jk::playlists
