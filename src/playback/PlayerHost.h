#pragma once

#include <functional>
#include <string>

namespace jk::playback {

// What happens when a track ends ("TrackEndAction" of section "Buttons").
enum class TrackEndAction : int { PlayOn = 0, Crossfade = 1, Delay = 2, AutoStop = 3 };

// A stop the player was asked for.
enum class StopRequest : int {
    None = 0,
    AtTrackEnd = 1,    // stop when the current track ends
    AfterOneTrack = 2, // play one track, then become AtTrackEnd
};

// Why the idle player is idle; each has its marquee message.
enum class StopReason : int {
    Delayed = 1,       // "Delayed for N secs"
    Stopped = 2,       // "Player Stopped"
    PlayTimer = 3,     // the play timer's message in the temporary panel
    EndOfPlaylist = 4, // "End of Playlist"
    PlaylistEmpty = 5, // "Playlist Empty"
    AutoStopped = 6,   // "Auto Stopped"
};

// How StopPlayingCurrentTrack ends a track.
enum class StopMode : int {
    Normal = 0, // a crossfade when one is due and no stop was asked for, else as Fade
    Fade = 1,   // master volume faded out, device stopped
    AtOnce = 2, // device stopped at once
};

// The settings the player reads (sections "Buttons", "CrossFade", "Display", "MP3ToWave"). The
// owner fills them from the settings file and stores them back (TrackEndAction changes with the
// crossfade button). Times in ms; the delay in tenths of a second.
struct PlayerSettings {
    TrackEndAction track_end_action = TrackEndAction::PlayOn;
    int before_end = 10000;
    int fade_out = 2500;
    int fade_in = 1500;
    int inter_track_delay = 80;
    bool time_count_up = true;
    bool prefix_wave = true;
    // Caption of the main window when no track plays.
    std::string program_name = "Jukora";
};

// Everything the player asks of the rest of the program. Unset members do nothing and answer
// the harmless value given beside them.
struct PlayerHost {
    // GetNextTrackToPlay: a database index, or -1 (unset: -1).
    std::function<int(bool peek)> next_track;
    // The track to play next (PlayImmediate's choice).
    std::function<void(int index)> request_direct;
    std::function<void(const std::string& key)> add_to_play_history;
    // CheckForDb: a database is open (unset: true).
    std::function<bool()> check_for_db;
    // Whether the playlist holds no entry (unset: false).
    std::function<bool()> playlist_empty;
    // ResumePlaying when the playlist is empty and a resume of the previous run is pending;
    // true when it resumed (unset: false). clear_resume_pending drops the pending mark.
    std::function<bool()> resume_playing;
    std::function<void()> clear_resume_pending;
    std::function<void()> save_restart_playlist;
    // Forgets the key of the last track the next-track choice handed out.
    std::function<void()> forget_last_key;
    // Puts the play-history position at the end of the history.
    std::function<void()> history_to_end;
    // Clears the playlist's playing mark; with `only_when_shuffled` only while shuffle is on.
    std::function<void(bool only_when_shuffled)> clear_playing_mark;
    // Resets the playlist's played marks when every entry is marked played.
    std::function<void()> reset_played_when_all_played;
    // Completes (before loading) or flushes (after stopping) a delayed tag update.
    std::function<void()> complete_tag_update;
    std::function<void()> flush_tag_update;
    // Brings a pending database save forward.
    std::function<void()> bring_save_forward;
    std::function<void(int index)> show_cover;
    std::function<void()> repaint_views;
    // Refreshes the database utility grid when it is open.
    std::function<void()> refresh_db_grid;
    // The event log; `error` writes an important entry.
    std::function<void(const std::string& text, bool error)> log;
    // The played-tracks log, for a track that counted as played.
    std::function<void(int index)> played_tracks_log;
    // The one-line status panel: a passing text is not remembered; restore shows the remembered
    // text again (the text is then ignored).
    std::function<void(const std::string& text, bool passing, bool restore)> short_message;
    // The temporary message panel.
    std::function<void(const std::string& text, int seconds)> temp_message;
    // Per-track gain, pitch and equaliser for the record, on the chain's current pair.
    std::function<void(int index)> load_track_audio_settings;
    // The file's volume is ready and the file exists (unset: the file exists).
    std::function<bool(const std::string& path)> playable;
    // Disk cache: the path of the cache copy to play (made now when it may be), or empty;
    // read-ahead of a slow file; a cache copy finished playing (file age, cache status).
    std::function<std::string(int index)> cache_copy;
    std::function<void(const std::string& path)> pre_read;
    std::function<void(const std::string& cache_path)> cache_played;
    // The player waits for an off-line volume (unset: false); Stop abandons that wait.
    std::function<bool()> waiting_for_offline;
    std::function<void()> abandon_offline_wait;
    // The first track of this run started.
    std::function<void()> first_track_started;
    // Pre-listening on the second device.
    std::function<void(int index)> pre_listen;
    // The play timer: whether it is armed, and its message for StopReason::PlayTimer.
    std::function<bool()> play_timer_armed;
    std::function<std::string()> play_timer_message;
    // A right-button release on a loop button (handled as one on the pitch panel).
    std::function<void()> pitch_right_click;
    // A DSP plug-in is in the chain (unset: false), and switching it off and on.
    std::function<bool()> dsp_active;
    std::function<bool()> dsp_enabled;
    std::function<void(bool enabled)> set_dsp_enabled;
    // Rendering to files began (output priority 3, played marks reset, shuffle and repeat off
    // and remembered, keys disabled) or ended (all of it undone).
    std::function<void()> render_begun;
    std::function<void()> render_ended;
};

} // namespace jk::playback
