/*
 * Picks the key of the track to play next for a player whose hooks arrive as optional callbacks in
 * player_, each checked before use. GetNextTrackToPlay tries a key prepared by an earlier
 * look-ahead, a direct library request, the play history, an album selection, the playlist and
 * then random play from the library, in that order. It stops at the first source that gives a key.
 * The shuffle, repeat and library-random switches shape the playlist and library choices.
 * last_played_key_ links one library choice to the next, so albums can run in order.
 */
#include "playlists/NextTrack.h"

#include "core/RandomSource.h"
#include "database/Database.h"
#include "database/TrackRecord.h"
#include "database/Volumes.h"

#include <algorithm>
#include <chrono>

namespace jk::playlists {

namespace {

// A favourite enters a candidate list this many times.
constexpr int kFavouriteWeight = 3;
// Draws for an album other than the last one before the last draw is taken anyway.
constexpr int kAlbumDraws = 5;

template <typename T> T Pick(core::RandomSource& random, const std::vector<T>& candidates) {
    // Callers pass only non-empty lists, and the index comes from random.Below with the list size.
    return candidates[random.Below(static_cast<std::uint32_t>(candidates.size()))];
}

} // namespace

std::string ChoiceSourceMessage(ChoiceSource source) {
    switch (source) {
    case ChoiceSource::LibraryRandom:
        return "Library Random";
    case ChoiceSource::LibraryDirect:
        return "Library Direct";
    case ChoiceSource::AlbumSelection:
        return "Album Selection";
    case ChoiceSource::PreviousTrack:
        return "Previous Track";
    // Playlist and None give no text, so GetNextTrackToPlay shows no message for them.
    default:
        return {};
    }
}

NextTrack::NextTrack(const database::Database& db, Playlist& playlist, PlayHistory& history,
                     core::RandomSource& random, const core::Clock& clock)
    : db_(db), playlist_(playlist), history_(history), random_(random), clock_(clock) {}

// --- Switches --------------------------------------------------------------------------------

void NextTrack::ShowTemp(const std::string& text) const {
    if (player_.show_temp_message) {
        player_.show_temp_message(text, 3);
    }
}

void NextTrack::ShuffleBtnClick() {
    shuffle_ = !shuffle_;
    ShowTemp(std::string("Playlist Shuffle O") + (shuffle_ ? "n" : "ff"));
}

void NextTrack::RepeatBtnClick() {
    repeat_ = !repeat_;
    ShowTemp(repeat_ ? "Playlist Repeat On" : "Playlist Repeat Off");
    // A fully played list is reset when repeat is toggled, so it is ready to be played again.
    if (playlist_.AllPlayed()) {
        playlist_.ResetPlayList();
    }
}

void NextTrack::ToggleLibRandom() {
    library_random_ = !library_random_;
    ShowTemp(library_random_ ? "Library Random Play Enabled" : "Library Random Play Disabled");
    if (library_random_) {
        // The switch-on time starts the kLibRandomDelaySeconds wait that LibraryRandomReady
        // checks.
        library_random_since_ = clock_.TickNow();
        if (player_.leave_stopped_state) {
            player_.leave_stopped_state();
        }
    }
}

bool NextTrack::NextPressed(bool track_playing) {
    // Next steps back in the history only while first_start_ is set and the history has entries;
    // false leaves Next to the caller.
    if (first_start_ && history_.Count() > 0) {
        history_.StepBack(track_playing);
        return true;
    }
    return false;
}

// --- The choice ------------------------------------------------------------------------------

bool NextTrack::Available(int index) const {
    // Without an availability callback the status 1 is used. A record counts as available only
    // when its status lies within kTrackOnFixedDisk .. kTrackCachedOnly.
    const int status = player_.availability ? player_.availability(index) : 1;
    return status >= database::kTrackOnFixedDisk && status <= database::kTrackCachedOnly;
}

bool NextTrack::LibraryRandomReady() const {
    if (!library_random_ ||
        clock_.TickNow() - library_random_since_ < std::chrono::seconds(kLibRandomDelaySeconds)) {
        return false;
    }
    if (player_.stopped && player_.stopped()) {
        return false;
    }
    if (player_.copying_to_wav && player_.copying_to_wav()) {
        return false;
    }
    return !player_.main_window_active || player_.main_window_active();
}

int NextTrack::GetNextTrackToPlay(bool peek) {
    if (player_.clear_ab_loop) {
        player_.clear_ab_loop();
    }
    int result = -1;
    // A look-ahead's key is returned without choosing again and without make_available. source_
    // keeps the value set by the look-ahead, so its message shows on this call.
    if (pending_) {
        result = db_.FindDbKey(prepared_key_);
        pending_ = false;
        prepared_key_.clear();
    } else {
        std::string key;
        source_ = ChoiceSource::None;
        if (direct_request_ >= 0) {
            // The history is moved to its end here, as it is below for a requested playlist row.
            history_.MoveToEnd();
            playlist_.ClearPLPlayingIcon();
            key = db_.GetDbField(direct_request_, database::DatabaseKey);
            direct_request_ = -1;
            source_ = ChoiceSource::LibraryDirect;
        } else {
            if (playlist_.RequestedRow() >= 0) {
                history_.MoveToEnd();
            }
            playlist_.ClearPLPlayingIcon();
            // A key from the play history wins over every source below it. If the playlist holds
            // that key, its row is marked as playing.
            key = history_.GetNextInPlayHistory();
            if (!key.empty()) {
                source_ = ChoiceSource::PreviousTrack;
                const int row = playlist_.LocateItemInPlayList(key);
                if (row >= 0) {
                    playlist_.SetPlayingRow(row);
                    if (player_.playlist_row_chosen) {
                        player_.playlist_row_chosen(row);
                    }
                }
            }
            if (key.empty() && player_.take_album_selection) {
                if (const std::optional<int> index = player_.take_album_selection()) {
                    key = db_.GetDbField(*index, database::DatabaseKey);
                    if (!key.empty()) {
                        source_ = ChoiceSource::AlbumSelection;
                    }
                }
            }
            if (key.empty()) {
                key = NextTrackFromPlaylist();
                if (!key.empty()) {
                    source_ = ChoiceSource::Playlist;
                }
            }
            if (key.empty() && LibraryRandomReady()) {
                key = ChooseLibraryRandom();
                if (!key.empty()) {
                    source_ = ChoiceSource::LibraryRandom;
                }
            }
        }
        if (!key.empty()) {
            const int index = db_.FindDbKey(key);
            // A key that is not in the database, or that make_available refuses, gives -1, yet
            // last_played_key_ still takes it.
            if (index >= 0 && (!player_.make_available || player_.make_available(key))) {
                result = index;
            }
            last_played_key_ = key;
        }
        // A look-ahead that found nothing leaves nothing pending: the next call looks again.
        pending_ = peek && !key.empty();
        prepared_key_ = pending_ ? key : std::string();
    }
    if (!peek && player_.show_short_message) {
        const std::string message = ChoiceSourceMessage(source_);
        if (!message.empty()) {
            player_.show_short_message(message);
        }
    }
    return result;
}

std::string NextTrack::TakeRow(int row) {
    playlist_.SetPlayingRow(row);
    if (player_.playlist_row_chosen) {
        player_.playlist_row_chosen(row);
    }
    // TakeRow(-1) still passes -1 to SetPlayingRow and to the callback, and gives an empty key.
    return row >= 0 ? playlist_.Entry(row).key : std::string();
}

std::string NextTrack::NextTrackFromPlaylist() {
    if ((player_.stopped && player_.stopped()) || playlist_.Empty()) {
        return {};
    }
    const int was_playing = playlist_.PlayingNodeRow();
    int chosen = playlist_.RequestedRow();
    // A requested row is taken once and then cleared, whatever its state.
    if (chosen >= 0) {
        playlist_.SetRequestedRow(-1);
        return TakeRow(chosen);
    }
    auto waiting_and_available = [&](int row) {
        return playlist_.Entry(row).state == EntryState::Waiting &&
               Available(playlist_.DatabaseIndex(row));
    };
    if (shuffle_) {
        if (player_.selected_rows) {
            // With shuffle on, the first selected row that is waiting and available wins over the
            // random draw. Selected rows outside the list are skipped.
            for (const int row : player_.selected_rows()) {
                if (row >= 0 && row < playlist_.RowCount() && waiting_and_available(row)) {
                    chosen = row;
                    break;
                }
            }
        }
        if (chosen < 0) {
            std::vector<int> candidates;
            candidates.reserve(static_cast<std::size_t>(playlist_.RowCount()));
            for (int row = 0; row < playlist_.RowCount(); ++row) {
                if (playlist_.Entry(row).state != EntryState::Waiting) {
                    continue;
                }
                const int index = playlist_.DatabaseIndex(row);
                if (Available(index)) {
                    const int times = db_.IsFavorite(index) ? kFavouriteWeight : 1;
                    // Favourites enter kFavouriteWeight times. Example: a favourite row 0 and a
                    // plain waiting row 2 give [0, 0, 0, 2], so row 0 is drawn three times in
                    // four.
                    candidates.insert(candidates.end(), static_cast<std::size_t>(times), row);
                }
            }
            if (!candidates.empty()) {
                chosen = Pick(random_, candidates);
            }
        }
    } else if (!playlist_.AllPlayed()) {
        // Without shuffle, the row after the playing one is taken whatever its state. With no
        // playing row (-1), that is row 0.
        chosen = was_playing + 1;
        if (chosen >= playlist_.RowCount()) {
            chosen = -1;
            if (repeat_) {
                playlist_.ResetPlayList();
                chosen = 0;
            }
        }
    }
    // Repeat starts over from row 0, or from row 1 when row 0 was the one just played and the list
    // has more rows.
    if (chosen < 0 && repeat_) {
        playlist_.ResetPlayList();
        chosen = 0;
        if (chosen == was_playing) {
            chosen = playlist_.RowCount() > 1 ? 1 : 0;
        }
    }
    return TakeRow(chosen);
}

std::string NextTrack::ChooseLibraryRandom() {
    std::vector<int> candidates;
    candidates.reserve(static_cast<std::size_t>(db_.Count()));
    for (int index = 0; index < db_.Count(); ++index) {
        // Only records marked InView that are available become candidates, with favourites
        // weighted as in the playlist.
        if (db_.HasMark(index, database::RecordMark::InView) && Available(index)) {
            const int times = db_.IsFavorite(index) ? kFavouriteWeight : 1;
            candidates.insert(candidates.end(), static_cast<std::size_t>(times), index);
        }
    }
    if (candidates.empty()) {
        return {};
    }
    auto key_of = [&](int index) { return db_.GetDbField(index, database::DatabaseKey); };
    if (shuffle_) {
        return key_of(Pick(random_, candidates));
    }
    // Albums in order: the album of the last track goes on while it has tracks.
    auto album_of = [&](int index) { return db_.GetFilis(index).first_of_album; };
    const int last = db_.FindDbKey(last_played_key_);
    const auto last_entry = std::find(candidates.rbegin(), candidates.rend(), last);
    const bool last_listed = last >= 0 && last_entry != candidates.rend();
    if (last_listed) {
        // Example: with candidates [4, 7, 7, 7, 9] and 7 last played, the reverse search stops at
        // index 3, rend minus that position is 4, and 9 follows. When the last entry is the final
        // candidate, the modulo wraps to index 0.
        const std::size_t position =
            static_cast<std::size_t>(candidates.rend() - last_entry); // one past the last entry
        const int following = candidates[position % candidates.size()];
        if (album_of(following) == album_of(last)) {
            return key_of(following);
        }
    }
    // Then a random other album, from its first available track: the first candidate of each
    // run of candidates from one album (one pass; erasing them one by one was quadratic).
    std::vector<int> album_starts;
    for (std::size_t n = 0; n < candidates.size(); ++n) {
        // Runs are made of adjacent candidates. An album whose candidates are split by another
        // album's gives more than one start, while a favourite's repeated entries add none.
        if (n == 0 || album_of(candidates[n]) != album_of(candidates[n - 1])) {
            album_starts.push_back(candidates[n]);
        }
    }
    int pick = Pick(random_, album_starts);
    // At most four redraws follow the first draw, and only when the last played track is among the
    // candidates.
    for (int draw = 1; draw < kAlbumDraws && last_listed && album_of(pick) == album_of(last);
         ++draw) {
        pick = Pick(random_, album_starts);
    }
    return key_of(pick);
}

} // namespace jk::playlists
