#pragma once

#include <functional>
#include <string>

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

// What a search asks of the library panes: the filter switched off before it starts, the
// search views' codes cleared and the category and genre lists refreshed while it runs, and
// the view of its results shown when it added tracks.
struct SearchLibraryLinks {
    std::function<void()> switch_filter_off;
    std::function<void()> clear_search_view_codes;
    std::function<void()> refresh_category_and_genre_lists;
    std::function<void(const std::string& view_name)> show_results_view;
};

} // namespace jk::jukebox
