#pragma once

#include "core/Clock.h"
#include "playback/AudioChain.h"
#include "playback/MasterFader.h"
#include "playback/PlayerDisplay.h"
#include "playback/PlayerHost.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace jk::database {
class Database;
}

namespace jk::playback {

// The player: plays one track at a time through the audio chain, normally the next track of the
// playlist; loads, starts, pauses, resumes, stops and seeks; follows the playing track on the
// 100 ms tick and decides what happens at its end (play on, crossfade, inter-track delay,
// autostop); the A-B loop; the titles and the time display; rendering the playlist to WAV files.
//
// It owns no window. The buttons and the slider call the handlers named after them; HiTimerTimer
// is the 100 ms tick and the only place that starts the next track. Times are milliseconds.
//
// Waits. Some steps must wait before the next one (a master-volume fade before a pause or a
// stop, 200 ms after a stop, the start of a mixer port, the output's queue at a track's end,
// 1000 + 1000 ms when a loop restarts, 300 ms before a DSP restart). The player never sleeps:
// such a step sequence is kept as pending steps, which every tick (and CheckWaits, which the
// owner calls from a faster timer while NeedsFastTick() says so) carries on as far as their
// time has come. While steps are pending the tick's own work waits, as the user-interface
// thread once did; a button pressed meanwhile first completes the pending steps at once, so
// every handler starts from a settled state.
//
// Failures never end the program: a file that cannot be played is logged and skipped; an output
// device that fails (or a device operation that fails) is reported once and leaves the player
// idle, ready to play again.
//
// User-interface thread only. Everything handed in must outlive the player.
class Player {
public:
    // The tick's normal interval, and the wait for a mixer port: 50 checks 10 ms apart.
    static constexpr int kTickMs = 100;
    static constexpr int kPortCheckMs = 10;
    static constexpr int kPortChecks = 50;
    // After a start the next tick comes this much later.
    static constexpr int kAfterStartMs = 500;
    // Play on: how far ahead of its end the next track is made ready to follow.
    static constexpr int kGaplessLeadMs = 3000;

    Player(AudioChain& chain, database::Database& db, const core::Clock& clock, MasterFader& fader,
           PlayerDisplay& display, PlayerHost host = {}, PlayerSettings settings = {});
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    PlayerSettings& Settings() { return settings_; }
    const PlayerSettings& Settings() const { return settings_; }
    void SetHost(PlayerHost host) { host_ = std::move(host); }

    // --- Ticks ---
    // The 100 ms tick: chain events, pending steps, then the playing or idle branch.
    void HiTimerTimer(core::Clock::Tick now);
    // Chain events and pending steps only; for the faster timer.
    void CheckWaits(core::Clock::Tick now);
    // Pending steps wait for something finer than the 100 ms tick.
    bool NeedsFastTick() const { return !steps_.empty(); }

    // --- Buttons ---
    void PlayBtnClick(bool right_button);
    void PauseBtnClick();
    void DoPause(bool fade);
    void StopBtnClick(bool right_button);
    void StopPlayingCurrentTrack(StopMode mode);
    void XFadeBtnClick();
    void SetXFadeLED();
    void StartXFade();
    void PlayImmediate(int index, bool prelisten);
    // The current track ends the normal way (a crossfade when one is due) and the delay is cut
    // short, so that the tick takes the next track (Next, Previous, a playlist row chosen to
    // play); with `play_when_stopped` a stop request still lets that one track play.
    void MoveOnFromCurrentTrack(bool play_when_stopped);
    // Library random play was switched on: a stop request at the track's end is dropped.
    void LeaveStoppedState();

    // --- Loading and starting ---
    bool LoadPlayer(int index);
    void PlayLoadedTrack();
    bool StartAudioPlayer(std::int64_t start_ms);

    // --- Position slider ---
    void TrackPosSldrTrack();
    void TrackPosSldrTrackEnd();
    void TrackPosSldrChange(int position_ms);
    // A click on the time display: counting up and counting down change places.
    void TimePanelClick();

    // --- Titles ---
    void LoadPlayerTitles(int index);

    // --- A-B loop ---
    void PointABtnMouseDown();
    void PointABtnMouseUp(bool right_button);
    void PointBBtnMouseDown();
    void PointBBtnMouseUp(bool right_button);
    void ABLoopBtnClick();
    void ABClearBtnClick();

    // --- Rendering the playlist to WAV files ---
    // The render dialog confirmed `folder`: stops playing, switches the chain to files and
    // presses Play; each track then renders to its own file in `folder`.
    void BeginRenderToFiles(const std::string& folder);
    void PlayToWaveFile(std::int64_t start_ms);
    // Leaves file rendering (when on) and goes back to the sound card.
    void SelectWaveOutDev();

    // --- Chain events ---
    void WavMixerClosePort(int port);
    void WaveOutError(const std::string& message);
    void AF0Error(int reader, const std::string& message);

    // --- State ---
    const std::string& CurrentTrackKey() const { return current_track_key_; }
    bool PlayerActive() const { return player_active_; }
    playback::StopRequest GetStopRequest() const { return stop_request_; }
    playback::StopReason GetStopReason() const { return stop_reason_; }
    // The play timer sets its own stop reason.
    void SetStopReason(playback::StopReason reason) { stop_reason_ = reason; }
    int DelayCountdown() const { return delay_countdown_; }
    bool XFadeThisTrack() const { return xfade_this_track_; }
    bool CountPending() const { return count_pending_; }
    std::int64_t TrackEnd() const { return track_end_; }
    std::int64_t StartTime() const { return start_time_; }
    std::int64_t FadeOutStart() const { return fade_out_start_; }
    std::int64_t FadeOutDuration() const { return fade_out_duration_; }
    std::int64_t PlayingTime() const { return playing_time_; }
    std::int64_t LoopStart() const { return loop_start_; }
    std::int64_t LoopEnd() const { return loop_end_; }
    bool LoopActive() const { return loop_active_; }
    bool RenderToFile() const { return chain_.RenderToFile(); }
    const std::string& WaveTarget() const { return wave_target_; }
    int SliderPosition() const { return slider_pos_; }
    int SliderMaximum() const { return slider_max_; }
    int SliderMinimum() const { return slider_min_; }
    bool Paused() const { return chain_.IsInWaveDev(3); }
    // The next track is lined up to follow the current one without a gap.
    bool FollowerReady() const { return follow_index_ >= 0; }

private:
    // A pending step: returns true when done. `force` completes it now (waits end at once).
    using Step = std::function<bool(core::Clock::Tick now, bool force)>;

    void Then(Step step);
    void ThenDo(std::function<void()> action);
    void ThenWait(int ms);
    void ThenWaitForFader();
    void RunSteps(core::Clock::Tick now, bool force);
    // Completes every pending step at once (a handler is about to act).
    void FinishPending();
    core::Clock::Tick Now() const { return clock_.TickNow(); }

    void HandleChainEvents();
    void PlayingTick();
    void IdleTick();
    // Step 2.5's end of a track, after the wait for the queued audio.
    void FinishTrackEnd();
    void CountPlayed();
    // A stop or crossfade with more than the allowed time left does not count as played.
    void ApplyCountRule();
    void ClearTrack();
    void ShowIdle(bool wanted_start);

    // The start sequence (steps 4 to 8 of StartAudioPlayer) from position `p`.
    void StartSequence(std::int64_t p);
    void ContinueStart(std::int64_t p, bool paused, bool crossfading_in);
    void WaitForPort();
    // Opens the current track's file in the other pair and swaps, fading the old one out over
    // `fade_out_ms` (Play's restart and the seek crossfade).
    void RestartWithCrossfade(int fade_in_override, int fade_out_ms);
    void SetReaderEnvelope(AudioFileReader& reader) const;

    // What the record's presets make of a file of `length` ms.
    struct TrackTimes {
        std::int64_t start = 0;
        std::int64_t fade_in = 0;
        std::int64_t fade_out_start = 0;
        std::int64_t fade_out_duration = 0;
        std::int64_t playing = 0;
        std::int64_t end = 0;
    };
    TrackTimes ReadTrackTimes(int index, std::int64_t length) const;
    void ApplyTrackTimes(const TrackTimes& times);
    static void SetEnvelope(AudioFileReader& reader, const TrackTimes& times);
    void ShowFileInfo(int index, const std::string& open_path, const std::string& path);

    // Play on without a gap: the next track waits in the other pair and takes over in the
    // mixer at the current one's last frame.
    void PrepareFollower();
    void CancelFollower();
    void TakeOverFollower();

    bool DeviceDo(int operation);
    void DeviceFailure(const std::string& text);
    void ReleaseReader(AudioFileReader& reader);

    void SetSliderRange(int minimum, int maximum);
    void SetSliderPosition(int position, bool fire_change);
    void ShowTime();
    void SetMarquee(Marquee marquee, const std::string& text);
    void ClearMarquees();
    void LightTransport(PlayerIndicator which);
    void SetPlayLook(IndicatorLook look);

    void Log(const std::string& text, bool error) const;
    void ShortMessage(const std::string& text, bool passing, bool restore) const;
    void TempMessage(const std::string& text, int seconds) const;

    AudioChain& chain_;
    database::Database& db_;
    const core::Clock& clock_;
    MasterFader& fader_;
    PlayerDisplay& display_;
    PlayerHost host_;
    PlayerSettings settings_;

    std::deque<Step> steps_;
    // Steps added by a running step go in front of the rest, in the order added.
    bool in_step_ = false;
    bool abandon_steps_ = false;
    std::vector<Step> inserted_;
    core::Clock::Tick hold_off_until_{};
    bool failing_ = false;

    std::string current_track_key_;
    std::string current_path_;
    bool player_active_ = false;
    playback::StopRequest stop_request_ = playback::StopRequest::None;
    playback::StopReason stop_reason_ = playback::StopReason::Stopped;
    int delay_countdown_ = 0;
    bool xfade_this_track_ = false;
    bool count_pending_ = false;
    std::string played_key_;
    std::int64_t start_time_ = 0;
    std::int64_t fade_in_duration_ = 0;
    std::int64_t fade_out_start_ = 0;
    std::int64_t fade_out_duration_ = 0;
    std::int64_t playing_time_ = 0;
    std::int64_t track_end_ = 0;
    int output_latency_ = 0;
    std::int64_t loop_start_ = 0;
    std::int64_t loop_end_ = -1;
    bool loop_active_ = false;
    int fade_in_override_ = -1;
    std::string cache_file_playing_;
    bool pause_faded_ = false;
    bool fade_out_shown_ = false;

    // Rendering to files.
    std::string render_folder_;
    int render_sequence_ = 0;
    std::string wave_target_;
    bool render_restore_crossfade_ = false;

    // Play on without a gap: the index lined up in the other pair, or -1; whether the current
    // track already looked for one.
    int follow_index_ = -1;
    bool follow_tried_ = false;
    TrackTimes follow_times_;
    std::string follow_path_;
    std::string follow_cache_path_;

    // The slider model.
    int slider_min_ = 0;
    int slider_max_ = 0;
    int slider_pos_ = 0;
    int last_change_pos_ = 0;
    bool dragged_ = false;

    // What the display shows, so that each tick only sends changes.
    std::string marquee_text_[3];
    IndicatorLook play_look_ = IndicatorLook::Off;
    std::string idle_message_;
    playback::StopReason idle_reason_ = playback::StopReason::Stopped;
    bool idle_shown_ = false;
    int titles_index_ = -2;
};

} // namespace jk::playback
