#pragma once

namespace jk::jukebox {

// What start-up asked of the search window once it has finished (SearchRequestedAtStart).
enum class SearchRequest {
    None,
    OpenWindow,     // "/S", or OK to the empty-database advice
    SearchAndClose, // "/SS": the window searches without interaction and closes itself
};

// The search window's result (ShowSearchPathsForm). The values are the window's dialog codes.
enum class SearchWindowResult {
    NotShown = 0, // no window could be shown
    NewTracks = 1,
    NoNewTracks = 2,
};

} // namespace jk::jukebox
