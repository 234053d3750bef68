#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace jk::database {
class Database;
}

namespace jk::playlists {

// The keys of the tracks played last, oldest first, and the position the user has stepped back
// to (Count() when at the end). Kept in the settings as the list of section "PlayHistory".
class PlayHistory {
public:
    static constexpr int kMaxKeys = 50;

    // Takes the keys of the settings' list (empty ones skipped, the newest 50 kept); the position
    // goes to the end.
    void Load(const std::vector<std::string>& keys);
    // The list the settings keep.
    const std::vector<std::string>& Keys() const { return keys_; }

    int Count() const { return static_cast<int>(keys_.size()); }
    int Position() const { return position_; }
    bool AtEnd() const { return position_ >= Count(); }

    // AddToPlayHistory: drops every key the database no longer holds; then, unless the user is
    // stepping back, the key is empty or equals the newest key, appends it (dropping the oldest
    // beyond 50). The position goes to the end whenever the key is appended.
    void AddToPlayHistory(const std::string& key, const database::Database& db);
    // GetNextInPlayHistory: the key at the position, advancing it; empty at the end.
    std::string GetNextInPlayHistory();
    void MoveToEnd() { position_ = Count(); }
    // Previous: back by 2 while a track plays (past its own entry), else by 1; never below 0.
    void StepBack(bool track_playing);

private:
    std::vector<std::string> keys_;
    int position_ = 0;
};

} // namespace jk::playlists
