#pragma once

#include "core/Clock.h"
#include "playlists/PlayHistory.h"
#include "playlists/Playlist.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace jk::core {
class RandomSource;
}

namespace jk::database {
class Database;
}

namespace jk::playlists {

// Where the last choice came from; the numbers are the codes the player's messages go by.
enum class ChoiceSource : int {
    None = 0,
    Playlist = 1,
    LibraryRandom = 2,
    LibraryDirect = 3,
    AlbumSelection = 5,
    PreviousTrack = 6,
};

// The short message of a source: "Library Random", "Library Direct", "Album Selection",
// "Previous Track"; empty for the playlist (its own message is set) and for none.
std::string ChoiceSourceMessage(ChoiceSource source);

// What the choice reads of the player and the windows, filled by the caller. Unset members count
// as: not stopped, not copying, main window active, nothing selected, no album selection, every
// track available, nothing to tell.
struct PlayerState {
    // The player is in its stopped state.
    std::function<bool()> stopped;
    // The player is copying to a WAV file.
    std::function<bool()> copying_to_wav;
    // The main window is the active window.
    std::function<bool()> main_window_active;
    // The playlist's selected rows, top to bottom.
    std::function<std::vector<int>()> selected_rows;
    // The screen saver's album selection: takes (and unmarks) its first chosen item and gives
    // its record's index; nothing when the window is not there or nothing is chosen.
    std::function<std::optional<int>()> take_album_selection;
    // Clears an active A-B loop and resets the pitch.
    std::function<void()> clear_ab_loop;
    // The track's availability status (database::TrackStatus, 0..4).
    std::function<int(int index)> availability;
    // IsTrackOnline, the wait for a removable disk included: whether the track can be played.
    std::function<bool(const std::string& key)> make_available;
    // The short message area and the temporary message panel (small kind, logged).
    std::function<void(const std::string& text)> show_short_message;
    std::function<void(const std::string& text, int seconds)> show_temp_message;
    // The playlist chose a row: repaint it, scroll `row` into view (-1: none), force the short
    // message and refresh the totals.
    std::function<void(int row)> playlist_row_chosen;
    // Library random play was switched on: the player leaves its stopped state.
    std::function<void()> leave_stopped_state;
};

// The choice of the next track to play, from five sources in order: a direct request, the play
// history (after Previous), the screen saver's album selection, the current playlist (in order or
// shuffled, with repeat) and library random play; with the Shuffle, Repeat and library-random
// switches and the steps of the Next and Previous buttons that touch the history. Used from the
// user-interface thread only; everything handed in must outlive it.
class NextTrack {
public:
    // Seconds library random play waits after being switched on.
    static constexpr int kLibRandomDelaySeconds = 3;

    NextTrack(const database::Database& db, Playlist& playlist, PlayHistory& history,
              core::RandomSource& random, const core::Clock& clock);

    void SetPlayerState(PlayerState state) { player_ = std::move(state); }

    // --- Switches ---------------------------------------------------------------------------

    bool Shuffle() const { return shuffle_; }
    bool Repeat() const { return repeat_; }
    bool LibraryRandom() const { return library_random_; }
    // From the settings ("ShuffleOn", "RepeatOn") or a playlist file; no message.
    void SetShuffle(bool on) { shuffle_ = on; }
    void SetRepeat(bool on) { repeat_ = on; }
    // ShuffleBtnClick: toggles and shows "Playlist Shuffle On" / "Playlist Shuffle Off".
    void ShuffleBtnClick();
    // RepeatBtnClick: toggles, shows "Playlist Repeat On" / "Playlist Repeat Off" and, when every
    // row is played, clears the marks.
    void RepeatBtnClick();
    // ToggleLibRandom: "Library Random Play Enabled" / "Library Random Play Disabled"; switching
    // on restarts the wait and takes the player out of its stopped state.
    void ToggleLibRandom();

    // --- Requests and buttons ---------------------------------------------------------------

    // PlayImmediate: the record to play now (the next choice takes it).
    void RequestDirect(int index) { direct_request_ = index; }
    // The first track of this run started playing.
    void FirstTrackStarted() { first_start_ = false; }
    bool FirstStart() const { return first_start_; }
    // PrevBtnMouseUp's history step (the caller flashes the lamp and stops the track).
    void PreviousPressed(bool track_playing) { history_.StepBack(track_playing); }
    // NextBtnMouseUp: before any track has played in this run and with a history, Next acts as
    // Previous (the last track of the previous run plays again); returns true when it did.
    bool NextPressed(bool track_playing);

    // --- The choice -------------------------------------------------------------------------

    // GetNextTrackToPlay: the database index of the next track, or -1. With `peek` the choice
    // is remembered without a message and the next call returns it.
    int GetNextTrackToPlay(bool peek);
    // NextTrackFromPlaylist: the key of the playlist row to play next (now the playing row), or
    // empty.
    std::string NextTrackFromPlaylist();
    // The library random choice: a key from the view, or empty.
    std::string ChooseLibraryRandom();

    ChoiceSource LastSource() const { return source_; }
    const std::string& LastPlayedKey() const { return last_played_key_; }
    bool ChoicePending() const { return pending_; }

private:
    bool Available(int index) const;
    bool LibraryRandomReady() const;
    void ShowTemp(const std::string& text) const;
    // The playlist's choice once made (row -1: none).
    std::string TakeRow(int row);

    const database::Database& db_;
    Playlist& playlist_;
    PlayHistory& history_;
    core::RandomSource& random_;
    const core::Clock& clock_;
    PlayerState player_;

    bool shuffle_ = false;
    bool repeat_ = false;
    bool library_random_ = false;
    core::Clock::Tick library_random_since_{};
    int direct_request_ = -1;
    bool first_start_ = true;
    std::string last_played_key_;
    std::string prepared_key_;
    bool pending_ = false;
    ChoiceSource source_ = ChoiceSource::None;
};

} // namespace jk::playlists
