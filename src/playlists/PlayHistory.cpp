/*
 * Keeps the list of recently played keys that Previous steps back through. Load fills it from the
 * settings. AddToPlayHistory records each started track and prunes keys the database no longer
 * holds. StepBack moves the position back, and GetNextInPlayHistory replays forward from there
 * until the position reaches the end again.
 */
#include "playlists/PlayHistory.h"

#include "database/Database.h"

#include <algorithm>

namespace jk::playlists {

void PlayHistory::Load(const std::vector<std::string>& keys) {
    keys_.clear();
    for (const std::string& key : keys) {
        if (!key.empty()) {
            keys_.push_back(key);
        }
    }
    if (Count() > kMaxKeys) {
        keys_.erase(keys_.begin(), keys_.end() - kMaxKeys);
    }
    MoveToEnd();
}

void PlayHistory::AddToPlayHistory(const std::string& key, const database::Database& db) {
    const bool was_at_end = AtEnd();
    // Keys before the position that go move it back with them, so a user stepping back keeps
    // the track reached.
    int kept_before = 0;
    std::vector<std::string> kept;
    for (int n = 0; n < Count(); ++n) {
        if (db.FindDbKey(keys_[static_cast<std::size_t>(n)]) >= 0) {
            kept.push_back(keys_[static_cast<std::size_t>(n)]);
            if (n < position_) {
                ++kept_before;
            }
        }
    }
    keys_ = std::move(kept);
    // Example: keys A B C D with position 2, where B has left the database, become A C D with
    // position 1. C is still the next key returned.
    position_ = was_at_end ? Count() : kept_before;
    if (!was_at_end || key.empty() || (!keys_.empty() && keys_.back() == key)) {
        return;
    }
    keys_.push_back(key);
    if (Count() > kMaxKeys) {
        keys_.erase(keys_.begin());
    }
    MoveToEnd();
}

std::string PlayHistory::GetNextInPlayHistory() {
    if (AtEnd()) {
        return {};
    }
    return keys_[static_cast<std::size_t>(position_++)];
}

void PlayHistory::StepBack(bool track_playing) {
    // Example: with 10 keys at the end and a track playing, the position goes to 8. Clamping to
    // Count() first makes a position past the end step back from the end.
    position_ = std::max(0, std::min(position_, Count()) - (track_playing ? 2 : 1));
}

} // namespace jk::playlists
