/*
 * Drives playback of database tracks through the audio chain. A track is loaded into the current
 * reader, its times become the fade envelope and the slider range, and the device is started. Each
 * timer tick either advances the playing track (slider, fade-out notice, A-B loop, crossfade, a
 * gapless follower, end detection) or, when idle, picks and loads the next one. Device sequences
 * with pauses are queued as steps, callables that return true when done; RunSteps runs them in
 * order from ticks. Buttons first force queued steps to their end. A device failure drops the
 * queue, releases both readers and leaves the player stopped.
 */
#include "playback/Player.h"

#include "database/Database.h"
#include "metadata/MpegInfo.h"
#include "metadata/WavInfo.h"
#include "playback/PlayerText.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace jk::playback {

namespace {

using std::chrono::milliseconds;

// Narrows a millisecond count for the int slider by clamping to ±2,000,000,000 first, so
// 3,000,000,000 becomes 2,000,000,000 instead of wrapping.
int ToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, -2000000000, 2000000000));
}

// The error_code overload turns a filesystem failure into false instead of an exception; an empty
// path is false without touching the disk.
bool FileExists(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

} // namespace

// The chain, database, clock, fader and display are held by reference and must outlive the player;
// host and settings are moved in as copies of their own.
Player::Player(AudioChain& chain, database::Database& db, const core::Clock& clock,
               MasterFader& fader, PlayerDisplay& display, PlayerHost host, PlayerSettings settings)
    : chain_(chain), db_(db), clock_(clock), fader_(fader), display_(display),
      host_(std::move(host)), settings_(std::move(settings)) {}

// --- Pending steps ------------------------------------------------------------------------

void Player::Then(Step step) {
    // While a step runs, its additions go to inserted_; RunSteps splices them in ahead of the
    // older queue once that step completes, so a step's follow-ups run before work queued earlier.
    if (in_step_) {
        inserted_.push_back(std::move(step));
    } else {
        steps_.push_back(std::move(step));
    }
}

void Player::ThenDo(std::function<void()> action) {
    // The wrapped action runs once and the step always completes, forced or not.
    Then([action = std::move(action)](core::Clock::Tick, bool) {
        action();
        return true;
    });
}

// The deadline is fixed on the step's first run, not when it is queued, so the wait counts from
// when the sequence reaches it: ThenWait(300) first run at tick T completes at the first tick at
// or after T + 300 ms.
void Player::ThenWait(int ms) {
    Then([ms, started = false, until = core::Clock::Tick{}](core::Clock::Tick now,
                                                            bool force) mutable {
        // Forcing ends the wait at once, so FinishPending never blocks on a timer.
        if (force) {
            return true;
        }
        if (!started) {
            started = true;
            until = now + milliseconds(ms);
        }
        return now >= until;
    });
}

// Completes when the master fader has stopped fading, or at once when forced.
void Player::ThenWaitForFader() {
    Then([this](core::Clock::Tick, bool force) { return force || !fader_.Fading(); });
}

// Runs queued steps front to back with the same tick and force flag, stopping at the first step
// that is not done; that step goes back to the front and resumes on the next call.
void Player::RunSteps(core::Clock::Tick now, bool force) {
    // Steps call methods that call RunSteps themselves (StartAudioPlayer, DoPause); those nested
    // calls must not pop the queue under the running step.
    if (in_step_) {
        return; // a step's own additions run when it returns
    }
    while (!steps_.empty()) {
        Step step = std::move(steps_.front());
        steps_.pop_front();
        in_step_ = true;
        // in_step_ is up during the call so Then diverts new steps to inserted_ and nested
        // RunSteps calls return at once.
        const bool done = step(now, force);
        in_step_ = false;
        // DeviceFailure sets abandon_steps_ only when it fires inside a step; it has already
        // cleared the queue, and this also drops whatever the failing step added afterwards.
        if (abandon_steps_) {
            // The device failed inside the step: nothing of the sequence goes on.
            abandon_steps_ = false;
            steps_.clear();
            inserted_.clear();
            return;
        }
        // An unfinished step keeps its place at the head; anything it added stays in inserted_
        // until a later call finds it done.
        if (!done) {
            steps_.push_front(std::move(step));
            return;
        }
        // Completed step's additions go to the front: with queue [B] and step A adding X and Y,
        // the queue becomes [X, Y, B].
        steps_.insert(steps_.begin(), std::make_move_iterator(inserted_.begin()),
                      std::make_move_iterator(inserted_.end()));
        inserted_.clear();
    }
}

// Runs every queued step with force, so waits end at once and a port wait gives up (logging a
// timeout) if the port is not active yet. Inside a step it does nothing, since the running step's
// sequence is still in hand.
void Player::FinishPending() {
    if (!in_step_) {
        RunSteps(Now(), true);
    }
}

// --- Ticks --------------------------------------------------------------------------------

void Player::CheckWaits(core::Clock::Tick now) {
    // Chain events come first so device errors and closed ports are handled before any queued step
    // touches the device.
    HandleChainEvents();
    RunSteps(now, false);
}

// Called on each high-rate tick with the clock's current tick.
void Player::HiTimerTimer(core::Clock::Tick now) {
    // A tick that found steps waiting stands for the tick the wait once blocked: its own work
    // comes with the next one.
    const bool waiting = !steps_.empty();
    CheckWaits(now);
    // Track work is skipped while any step is queued or was queued at the tick's start, and until
    // hold_off_until_, which WaitForPort sets kAfterStartMs after a port comes up so a
    // just-started track is not judged at once.
    if (waiting || !steps_.empty() || now < hold_off_until_) {
        return;
    }
    if (player_active_) {
        PlayingTick();
    } else {
        IdleTick();
    }
    // Steps queued by the playing or idle work (a track-end wait, a start) get their first run in
    // this same tick.
    RunSteps(now, false);
}

void Player::HandleChainEvents() {
    // AudioChain::Tick hands over the events gathered since the last tick; each kind maps to one
    // handler.
    for (const AudioChain::Event& event : chain_.Tick()) {
        switch (event.kind) {
        case AudioChain::EventKind::AF0Error:
            AF0Error(event.index, event.message);
            break;
        case AudioChain::EventKind::WavMixerClosePort:
            WavMixerClosePort(event.index);
            break;
        case AudioChain::EventKind::WaveOutError:
            WaveOutError(event.message);
            break;
        case AudioChain::EventKind::WFWTrgStop:
            // A wave-file writer that stopped for any cause but the source ending, with a message,
            // means a rendered file was cut short.
            if (event.cause != TriggerStopCause::SourceEnded && !event.message.empty()) {
                Log("WAV file not completed: " + event.message, true);
            }
            break;
        }
    }
}

// Per-tick work for a loaded track: slider, fade-out notice, loop jump, crossfade or gapless
// preparation, then end detection.
void Player::PlayingTick() {
    AudioFileReader& reader = chain_.CurrentReader();
    const std::int64_t position = reader.Position();
    const bool playing = chain_.IsInWaveDev(2);
    if (!dragged_ && playing) {
        // The slider shows what is being heard: the reader's position less the output latency. It
        // is left alone while the user drags it.
        SetSliderPosition(ToInt(position - output_latency_), true);
    }
    // Shown once per track; an untrimmed end has fade_out_start_ equal to playing_time_ (see
    // ReadTrackTimes), so such a track shows no notice.
    if (!fade_out_shown_ && reader.IsOpen() && position > fade_out_start_ &&
        fade_out_start_ < playing_time_) {
        fade_out_shown_ = true;
        ShortMessage("Fade Out", true, false);
    }
    // 500 ms before the loop end, the slider is set to the loop start and the drag-release path
    // restarts playback there. Rendering ignores the loop.
    if (loop_active_ && !RenderToFile() && position > loop_end_ - 500) {
        SetSliderPosition(ToInt(loop_start_), false);
        TrackPosSldrTrackEnd();
        return;
    }
    bool ended = false;
    // Within before_end ms of the track end, with nothing in the other pair, the next track is
    // peeked (next_track(true)). No next track, a stop request or a track flagged DisableXFade
    // turns crossfading off for this track instead of starting it.
    if (xfade_this_track_ && !loop_active_ && position > track_end_ - settings_.before_end &&
        !chain_.IsPortActive(chain_.OtherPort())) {
        const int next = stop_request_ != playback::StopRequest::None ? -1
                         : host_.next_track                           ? host_.next_track(true)
                                                                      : -1;
        // Once a crossfade has been tried or turned off, xfade_this_track_ holds it, so this block
        // runs at most once per track.
        if (next < 0 || db_.DbFieldIsSet(next, database::DisableXFade)) {
            xfade_this_track_ = false;
            SetXFadeLED();
        } else {
            StartXFade();
        }
        ended = true;
    }
    // Gapless play-on: inside the last kGaplessLeadMs before the end, playing and not paused, with
    // no render, loop or stop request, the next track is lined up once per track (follow_tried_).
    if (!follow_tried_ && settings_.track_end_action == TrackEndAction::PlayOn && playing &&
        !chain_.IsInWaveDev(3) && !RenderToFile() && !loop_active_ &&
        stop_request_ == playback::StopRequest::None && reader.IsOpen() &&
        position >= track_end_ - kGaplessLeadMs && position < track_end_ &&
        !chain_.IsPortActive(chain_.OtherPort())) {
        PrepareFollower();
    }
    // Read again because StartXFade may have switched pairs above, making a different reader
    // current.
    const std::int64_t now_position = chain_.CurrentReader().Position();
    // A reader at 0 that still has its file and port has not started yet (a render's thread,
    // a slow device): only an empty reader is over.
    // With a track lined up behind it, the current one is over when the mixer has handed over
    // (its last frames lie within the millisecond its end is rounded down to).
    const bool handing_over =
        follow_index_ >= 0 && chain_.IsPortActive(chain_.CurrentPort()) && chain_.IsInWaveDev(2);
    // The track is over when its reader is closed, its position has reached the end, its port is
    // idle or the device has left state 2, except while a lined-up follower is being handed over.
    const bool over =
        !handing_over && (!chain_.CurrentReader().IsOpen() || now_position >= track_end_ ||
                          !chain_.IsPortActive(chain_.CurrentPort()) || !chain_.IsInWaveDev(2));
    if (!over) {
        if (ended) {
            CountPlayed();
        }
        return;
    }
    // When the other port is already active the mixer has moved to the follower, which is taken
    // over without a stop; otherwise the follower is dropped and the track ends the ordinary way.
    if (follow_index_ >= 0) {
        if (chain_.IsPortActive(chain_.OtherPort())) {
            TakeOverFollower();
            return;
        }
        CancelFollower();
    }
    // When nothing is fading in and the device still plays, the slider goes to its end and the
    // teardown waits output latency plus 100 ms so the last buffered audio is heard. A render
    // needs no wait.
    if (!chain_.IsPortActive(chain_.OtherPort()) && chain_.IsInWaveDev(2)) {
        SetSliderPosition(slider_max_, true);
        if (!RenderToFile()) {
            ThenWait(output_latency_ + 100);
        }
    }
    // Queued so it runs after the wait above.
    ThenDo([this] { FinishTrackEnd(); });
}

// Final step of a track end: reports the cache copy as played, blanks the display and makes the
// next tick an idle one.
void Player::FinishTrackEnd() {
    if (!cache_file_playing_.empty() && host_.cache_played) {
        host_.cache_played(cache_file_playing_);
    }
    ShortMessage({}, false, true);
    player_active_ = false;
    display_.SetTrackFormat("Mode", "0", "0");
    display_.SetTime(0, false);
    SetSliderRange(0, 0);
    ClearMarquees();
    // Under Delay the countdown restarts from the settings, or at 0 when a stop has been
    // requested.
    if (settings_.track_end_action == TrackEndAction::Delay) {
        delay_countdown_ =
            stop_request_ != playback::StopRequest::None ? 0 : settings_.inter_track_delay;
    }
    CountPlayed();
}

// Counts a play at most once per load, through count_pending_, which ApplyCountRule, large slider
// jumps and device failures can clear.
void Player::CountPlayed() {
    if (!count_pending_) {
        return;
    }
    count_pending_ = false;
    // Looked up by key, since the track's row index may have moved since loading; a key no longer
    // present counts nothing.
    const int index = db_.FindDbKey(played_key_);
    if (index < 0) {
        return;
    }
    db_.SetDbFieldInt(index, db_.GetDbFieldInt(index, database::PlayCount) + 1,
                      database::PlayCount);
    if (host_.repaint_views) {
        host_.repaint_views();
    }
    if (host_.played_tracks_log) {
        host_.played_tracks_log(index);
    }
}

// Cancels the play count when too much of the track remains at a stop or crossfade.
void Player::ApplyCountRule() {
    // With crossfading the allowance is before_end + 3000 ms, otherwise 10000 ms: slider_max_
    // 200000, slider_pos_ 185000 and latency 200 leave 14800 ms, more than 10000, so the play is
    // not counted.
    const std::int64_t left =
        static_cast<std::int64_t>(slider_max_) - slider_pos_ - output_latency_;
    const std::int64_t allowed =
        xfade_this_track_ ? static_cast<std::int64_t>(settings_.before_end) + 3000 : 10000;
    if (left > allowed) {
        count_pending_ = false;
    }
}

// Decides on an idle tick whether to start the next track.
void Player::IdleTick() {
    bool start = false;
    // A stop at track end keeps the player idle and clears any pending delay.
    if (stop_request_ == playback::StopRequest::AtTrackEnd) {
        delay_countdown_ = 0;
    } else {
        switch (settings_.track_end_action) {
        case TrackEndAction::PlayOn:
        case TrackEndAction::Crossfade:
            start = true;
            break;
        case TrackEndAction::Delay:
            // The countdown drops by one per idle tick; the next track starts once it is below 1.
            if (delay_countdown_ < 1) {
                start = true;
            } else {
                --delay_countdown_;
                stop_reason_ = playback::StopReason::Delayed;
            }
            break;
        // AutoStop starts a track only after Play set AfterOneTrack; otherwise it stays idle with
        // the auto-stop reason.
        case TrackEndAction::AutoStop:
            start = stop_request_ == playback::StopRequest::AfterOneTrack;
            stop_reason_ = playback::StopReason::AutoStopped;
            break;
        }
    }
    int index = -1;
    if (start) {
        // next_track(false) takes the playlist's choice, unlike the peek in PlayingTick; the
        // titles are shown even before loading, and an index of -1 clears them.
        index = host_.next_track ? host_.next_track(false) : -1;
        LoadPlayerTitles(index);
    }
    if (index >= 0) {
        // AfterOneTrack becomes AtTrackEnd once its track is chosen, so exactly that one track
        // plays.
        if (stop_request_ == playback::StopRequest::AfterOneTrack) {
            stop_request_ = playback::StopRequest::AtTrackEnd;
        }
        idle_shown_ = false;
        LoadPlayer(index);
        return;
    }
    // Reached when no start was wanted or no track came back.
    ShowIdle(start);
}

// Puts the player into its idle look, releasing any track still held.
void Player::ShowIdle(bool wanted_start) {
    // A key or open reader left from an unplayable load or an earlier track is dropped here, and
    // the message is shown afresh.
    if (!current_track_key_.empty() || chain_.CurrentReader().IsOpen()) {
        ClearTrack();
        idle_shown_ = false;
    }
    if (wanted_start) {
        // A wanted start that found nothing is told apart as an empty playlist or the end of the
        // playlist, and any render to files ends with it.
        const bool empty = host_.playlist_empty && host_.playlist_empty();
        stop_reason_ =
            empty ? playback::StopReason::PlaylistEmpty : playback::StopReason::EndOfPlaylist;
        SelectWaveOutDev();
    }
    const std::string message = StopReasonMessage(stop_reason_, delay_countdown_);
    // Shown once, and again only when it changes (the delay counts down).
    if (idle_shown_ && stop_reason_ == idle_reason_ && message == idle_message_) {
        return;
    }
    idle_shown_ = true;
    idle_reason_ = stop_reason_;
    idle_message_ = message;
    // Ends with titles_index_ at -1, so a later LoadPlayerTitles(-1) leaves this message standing.
    LightTransport(PlayerIndicator::Stop);
    if (stop_reason_ == playback::StopReason::PlayTimer) {
        TempMessage(host_.play_timer_message ? host_.play_timer_message() : std::string(), 4);
    } else {
        // SetMarqueeMsg: the message alone, in the album marquee.
        SetMarquee(Marquee::Artist, {});
        SetMarquee(Marquee::Track, {});
        SetMarquee(Marquee::Album, message);
    }
    ShortMessage("Ready", false, false);
    SetSliderRange(0, 0);
    // The titles are cleared; the message stays until something changes.
    titles_index_ = -1;
}

// Resets window title, marquees and slider for no track, clears the playlist's playing mark and
// frees the current reader.
void Player::ClearTrack() {
    display_.SetWindowTitle(settings_.program_name);
    SetMarquee(Marquee::Album, {});
    SetMarquee(Marquee::Track, {});
    SetSliderPosition(0, false);
    current_track_key_.clear();
    if (host_.repaint_views) {
        host_.repaint_views();
    }
    if (host_.clear_playing_mark) {
        host_.clear_playing_mark(true);
    }
    ReleaseReader(chain_.CurrentReader());
}

// --- Loading and starting -------------------------------------------------------------------

bool Player::LoadPlayer(int index) {
    // Loads the track at database row `index` into the current reader and starts it; returns false
    // when its file is missing or unreadable.
    if (host_.complete_tag_update) {
        host_.complete_tag_update();
    }
    const std::string key = db_.GetDbField(index, database::DatabaseKey);
    const std::string path = db_.GetTrackFile(index);
    // The play is pending from the load on, so a track that cannot be opened is never counted
    // (there is no key in current_track_key_ for CountPlayed's caller paths).
    played_key_ = key;
    count_pending_ = true;
    std::string open_path = path;
    cache_file_playing_.clear();
    // A non-empty cache copy from the host is opened instead of the original, while logs and the
    // database keep the original path.
    if (host_.cache_copy) {
        cache_file_playing_ = host_.cache_copy(index);
        if (!cache_file_playing_.empty()) {
            open_path = cache_file_playing_;
        }
    }
    // A cache copy only has to exist; an original goes through the host's playable check when one
    // is given.
    const bool playable = !cache_file_playing_.empty()
                              ? FileExists(open_path)
                              : (host_.playable ? host_.playable(path) : FileExists(path));
    bool loaded = false;
    // An unplayable file leaves current_track_key_ unchanged and shows a message pointing to the
    // log.
    if (!playable) {
        SetMarquee(Marquee::Artist, "Music file not found");
        SetMarquee(Marquee::Album, "  see Event Log");
        SetMarquee(Marquee::Track, {});
        Log("Can't open music file: " + path, true);
    } else {
        current_track_key_ = key;
        current_path_ = path;
        if (host_.add_to_play_history) {
            host_.add_to_play_history(key);
        }
        Log("Loading \"" + path + "\" on player", false);
        AudioFileReader& reader = chain_.CurrentReader();
        // The port stays held while the file is replaced; ContinueStart or PlayToWaveFile releases
        // it once the new start is set up.
        reader.Close();
        chain_.HoldPort(chain_.CurrentPort());
        if (!reader.SetFileName(open_path)) {
            Log("Unable to load file \"" + path + "\" - possible unsupported format or sample rate",
                true);
        } else {
            // Pre-reading is skipped for drive type 3 and for cache copies.
            if (db_.GetDbFieldInt(index, database::DriveType) != 3 && cache_file_playing_.empty() &&
                host_.pre_read) {
                host_.pre_read(path);
            }
            // Each rendered track gets the next sequence number in its file name.
            if (RenderToFile()) {
                wave_target_ =
                    WaveTargetName(db_.GetDbField(index, database::TrackTitle), render_folder_,
                                   settings_.prefix_wave, render_sequence_);
                ++render_sequence_;
                chain_.WaveFileWriter().SetFileName(wave_target_);
            }
            if (host_.load_track_audio_settings) {
                host_.load_track_audio_settings(index);
            }
            // The reader's length is stored as the track's playing time before the trimming times
            // are read against it.
            playing_time_ = reader.Length();
            db_.SetDbFieldInt(index, playing_time_, database::PlayingTime);
            ApplyTrackTimes(ReadTrackTimes(index, playing_time_));
            ShowFileInfo(index, open_path, path);
            PlayLoadedTrack();
            loaded = true;
        }
    }
    // The cover is shown whether or not the load succeeded.
    if (host_.show_cover) {
        host_.show_cover(index);
    }
    return loaded;
}

// Turns the row's trims into times inside a file of `length` ms. With length 240000, a fade-out
// start of 230000 and a duration of 15000 give a duration of 10000 and an end of 240000; an empty
// fade-out start means the file's end.
Player::TrackTimes Player::ReadTrackTimes(int index, std::int64_t length) const {
    TrackTimes t;
    t.playing = length;
    // Out-of-range presets are played within the file; the record keeps them.
    t.start = std::clamp<std::int64_t>(db_.GetDbFieldInt(index, database::StartTime), 0, length);
    // Negative fade lengths count as none.
    t.fade_in = std::max<std::int64_t>(db_.GetDbFieldInt(index, database::FadeInDuration), 0);
    t.fade_out_duration =
        std::max<std::int64_t>(db_.GetDbFieldInt(index, database::FadeOutDuration), 0);
    // An empty field is told apart from 0, so 0 still means a fade-out from the very start.
    t.fade_out_start = db_.GetDbField(index, database::FadeOutStart).empty()
                           ? -1
                           : db_.GetDbFieldInt(index, database::FadeOutStart);
    if (t.fade_out_start < 0) {
        t.fade_out_start = length;
    }
    // A fade-out start at or past the end plays the whole file with no fade.
    if (t.fade_out_start >= length) {
        t.fade_out_start = length;
        t.fade_out_duration = 0;
    }
    // The fade-out is cut off at the file's end, so end never exceeds length.
    t.fade_out_duration = std::min(t.fade_out_duration, length - t.fade_out_start);
    t.end = t.fade_out_start + t.fade_out_duration;
    return t;
}

// Copies a track's times into the player; the slider then runs in file milliseconds from the start
// trim to the end.
void Player::ApplyTrackTimes(const TrackTimes& times) {
    playing_time_ = times.playing;
    start_time_ = times.start;
    fade_in_duration_ = times.fade_in;
    fade_out_start_ = times.fade_out_start;
    fade_out_duration_ = times.fade_out_duration;
    track_end_ = times.end;
    // Setting the position to 0 then clamps it to the start trim.
    SetSliderRange(ToInt(start_time_), ToInt(track_end_));
    SetSliderPosition(0, true);
}

// Shows channel mode, sample rate and bit rate, and stores bit rate and VBR flag in the row.
void Player::ShowFileInfo(int index, const std::string& open_path, const std::string& path) {
    std::string mode;
    std::string rate;
    std::string bit_rate;
    bool vbr = false;
    if (db_.TrackFileKind(index) == database::FileKind::Wav) {
        metadata::TWAVFile wav;
        if (wav.LoadFromFile(open_path) == metadata::WavStatus::Ok) {
            mode = wav.Channels() == 1 ? "Mono" : "Stereo";
            rate = std::to_string(wav.SampleRate());
            // An uncompressed bit rate in kbit/s: 2 channels × 16 bits × 44100 Hz / 1000 = 1411.
            bit_rate = std::to_string(static_cast<std::uint64_t>(wav.Channels()) *
                                      static_cast<std::uint64_t>(wav.BitsPerSample()) *
                                      wav.SampleRate() / 1000);
        }
    } else {
        metadata::TAudioInfo mpeg;
        mpeg.SetSearchLimit(metadata::TAudioInfo::kProgramSearchLimit);
        if (mpeg.LoadFromFile(open_path) == metadata::MpegStatus::Ok &&
            mpeg.FrameHeader().SampleRate() > 0) {
            mode = mpeg.FrameHeader().ChannelModeName();
            rate = std::to_string(mpeg.FrameHeader().SampleRate());
            vbr = mpeg.VBR();
            // The file-wide bit rate (the VBR average) is preferred; the first frame's header rate
            // is the fallback.
            const std::int64_t bps =
                mpeg.BitRate() > 0 ? mpeg.BitRate() : mpeg.FrameHeader().BitRateBps();
            bit_rate = std::to_string(bps / 1000);
        }
    }
    // No rate means neither parser succeeded; the row is left as it was.
    if (rate.empty()) {
        Log("Unable to determine MPEG file info when loading player", true);
        Log("    Filename = " + path, true);
        display_.SetTrackFormat("Unknown", "00", "0");
        return;
    }
    db_.SetDbField(index, bit_rate, database::BitRate);
    db_.SetDbFieldFlag(index, vbr, database::VBR);
    // Only the first two digits of the rate are shown, so 44100 appears as "44".
    display_.SetTrackFormat(mode, rate.substr(0, 2), bit_rate);
    // The spectrum scale is 44100 over the file's rate: 48000 Hz gives 0.91875.
    display_.SetSpectrumScale(44100.0 / std::strtod(rate.c_str(), nullptr));
}

// Starts the loaded track from its start trim; without a current key it does nothing.
void Player::PlayLoadedTrack() {
    if (current_track_key_.empty()) {
        return;
    }
    const int index = db_.FindDbKey(current_track_key_);
    // Crossfading is wanted for this track only under the Crossfade action and without the row's
    // DisableXFade flag.
    xfade_this_track_ = settings_.track_end_action == TrackEndAction::Crossfade &&
                        !db_.DbFieldIsSet(index, database::DisableXFade);
    SetXFadeLED();
    player_active_ = true;
    fade_out_shown_ = false;
    follow_tried_ = false;
    if (host_.repaint_views) {
        host_.repaint_views();
    }
    // The envelope is set before starting, since the start seeks and the fades are reckoned from
    // the reader's position.
    SetReaderEnvelope(chain_.CurrentReader());
    StartAudioPlayer(start_time_);
    LightTransport(PlayerIndicator::Play);
    if (host_.refresh_db_grid) {
        host_.refresh_db_grid();
    }
}

void Player::SetReaderEnvelope(AudioFileReader& reader) const {
    SetEnvelope(reader, {start_time_, fade_in_duration_, fade_out_start_, fade_out_duration_,
                         playing_time_, track_end_});
}

void Player::SetEnvelope(AudioFileReader& reader, const TrackTimes& times) {
    reader.SetFadeInLength(times.fade_in);
    // An untrimmed end plays to the file's last frame, not to its last whole millisecond.
    reader.SetFadeOutStart(times.fade_out_start >= times.playing ? -1 : times.fade_out_start);
    // A fade-out start at or past the file's length was passed as -1 above.
    reader.SetFadeOutLength(times.fade_out_duration);
}

// Queues and begins the start of the current reader at `start_ms`; false when no file is open.
bool Player::StartAudioPlayer(std::int64_t start_ms) {
    AudioFileReader& reader = chain_.CurrentReader();
    if (!reader.IsOpen()) {
        return false;
    }
    // Any lined-up follower is dropped, since the current track's end is about to move.
    CancelFollower();
    if (host_.first_track_started) {
        host_.first_track_started();
    }
    display_.SetOverload(false, false);
    output_latency_ = chain_.OutputLatency();
    // A restart at the loop start goes through device operation 3 with a second's wait on either
    // side and a 100 ms fade-in.
    if (loop_active_ && start_ms == loop_start_) {
        ThenWait(1000);
        ThenDo([this] { DeviceDo(3); });
        ThenWait(1000);
        ThenDo([this, start_ms] {
            chain_.CurrentReader().SetFadeInLength(100);
            StartSequence(start_ms);
        });
    } else {
        ThenDo([this, start_ms] { StartSequence(start_ms); });
    }
    // The queue runs at once, so a start without waits happens inside this call.
    RunSteps(Now(), false);
    return true;
}

// Positions the current reader at `p` and brings the device to play it, by one of three routes:
// rendering, a DSP plug-in, or a direct seek.
void Player::StartSequence(std::int64_t p) {
    AudioFileReader& reader = chain_.CurrentReader();
    // With no track there is nothing to seek; the port wait still runs so the sequence ends the
    // same way.
    if (current_track_key_.empty()) {
        WaitForPort();
        return;
    }
    if (RenderToFile()) {
        PlayToWaveFile(p);
        WaitForPort();
        return;
    }
    const bool paused = chain_.IsInWaveDev(3);
    const bool playing = chain_.IsInWaveDev(2);
    const bool crossfading_in = chain_.IsPortActive(chain_.OtherPort());
    // A reader left in the other pair is freed, unless it is the old track fading out under this
    // one.
    if (!crossfading_in && chain_.OtherReader().IsOpen()) {
        ReleaseReader(chain_.OtherReader());
    }
    chain_.HoldPort(chain_.CurrentPort());
    // The plug-in route needs the host to report DSP active and the chain to have a DSP stage.
    const bool dsp = host_.dsp_active && host_.dsp_active() && chain_.DspStage() != nullptr;
    if (dsp) {
        if (crossfading_in) {
            reader.Seek(p);
        } else {
            // The plug-in keeps audio of the old position: restart the device around it.
            const bool enabled = host_.dsp_enabled ? host_.dsp_enabled() : true;
            if (host_.set_dsp_enabled) {
                host_.set_dsp_enabled(false);
            }
            ThenWait(300);
            // The captured playing, paused and enabled states are those from before the 300 ms
            // wait, so the device is restored to how it was.
            ThenDo([this, p, playing, paused, enabled, crossfading_in] {
                if (playing) {
                    DeviceDo(3);
                    DeviceDo(5);
                }
                if (host_.set_dsp_enabled) {
                    host_.set_dsp_enabled(enabled);
                }
                chain_.CurrentReader().Seek(p);
                DeviceDo(2);
                ContinueStart(p, paused, crossfading_in);
            });
            return;
        }
    } else if (crossfading_in) {
        // A track crossfading in fades in over the one-off override from RestartWithCrossfade,
        // else over the longer of its own fade-in and the settings' fade-in (0 and 2000 give
        // 2000).
        reader.Seek(p);
        reader.SetFadeInLength(fade_in_override_ >= 0
                                   ? fade_in_override_
                                   : std::max<std::int64_t>(fade_in_duration_, settings_.fade_in));
        fade_in_override_ = -1;
    } else {
        // Device operations 3 and 6 bracket a seek while playing; operation 4 follows when not
        // paused, operation 2 when the device was neither playing nor paused.
        if (playing) {
            DeviceDo(3);
            reader.Seek(p);
            DeviceDo(6);
        } else {
            reader.Seek(p);
        }
        if (playing && !paused) {
            DeviceDo(4);
        }
        if (!playing && !paused) {
            DeviceDo(2);
        }
    }
    ContinueStart(p, paused, crossfading_in);
}

// Finishes a start: releases the held port and puts the device into the state the start found or
// the loop needs, then waits for the port.
void Player::ContinueStart(std::int64_t, bool paused, bool crossfading_in) {
    // A device left in state 3 by the seek is brought out of it unless the start found it paused.
    if (!paused && chain_.IsInWaveDev(3)) {
        DeviceDo(4);
    }
    chain_.ReleasePort(chain_.CurrentPort());
    // A seek made while paused is paused again afterwards.
    if (!crossfading_in && paused) {
        DeviceDo(3); // a seek while paused stays paused
    }
    if (loop_active_) {
        DeviceDo(4);
    }
    WaitForPort();
}

// Queues a step that completes once the current port is active and then holds off the track work
// for kAfterStartMs.
void Player::WaitForPort() {
    Then([this, checks = 0, next = core::Clock::Tick{}](core::Clock::Tick now, bool force) mutable {
        if (chain_.IsPortActive(chain_.CurrentPort())) {
            hold_off_until_ = now + milliseconds(kAfterStartMs);
            return true;
        }
        // The first run marks the start of the checking period.
        if (checks == 0) {
            next = now;
        }
        // Each kPortCheckMs since the first run counts as one check, so a late tick counts
        // several; the wait gives up once now is (kPortChecks − 1) × kPortCheckMs past the first
        // run.
        while (!force && checks < kPortChecks && now >= next) {
            ++checks;
            next += milliseconds(kPortCheckMs);
        }
        if (!force && checks < kPortChecks) {
            return false;
        }
        // A port still idle after the checks, or when forced, is logged and held again, and the
        // step completes so the queue goes on.
        Log("Timeout occured while starting " + current_path_, true);
        chain_.HoldPort(chain_.CurrentPort());
        return true;
    });
}

// Rendering needs no pause or fade: the reader is positioned with the port held, the device runs
// operations 1 and 2, then the port is released.
void Player::PlayToWaveFile(std::int64_t start_ms) {
    chain_.HoldPort(chain_.CurrentPort());
    chain_.CurrentReader().Seek(start_ms);
    DeviceDo(1);
    DeviceDo(2);
    chain_.ReleasePort(chain_.CurrentPort());
}

// --- Buttons --------------------------------------------------------------------------------

void Player::PlayBtnClick(bool right_button) {
    // Queued sequences end first so the click acts on a settled state.
    FinishPending();
    // A right click only finishes pending steps.
    if (right_button) {
        return;
    }
    // Play with a stop request armed (and the play indicator not off, outside AutoStop) only
    // withdraws the request; the track goes on.
    if (stop_request_ != playback::StopRequest::None &&
        settings_.track_end_action != TrackEndAction::AutoStop &&
        play_look_ != IndicatorLook::Off) {
        stop_request_ = playback::StopRequest::None;
        SetPlayLook(IndicatorLook::Lit);
        return;
    }
    // Under AutoStop, Play starts exactly one track (see IdleTick); otherwise any stop request is
    // dropped.
    stop_request_ = settings_.track_end_action == TrackEndAction::AutoStop
                        ? playback::StopRequest::AfterOneTrack
                        : playback::StopRequest::None;
    delay_countdown_ = 0;
    // The host can refuse the start when no database is available or while it waits for offline
    // media.
    if (host_.check_for_db && !host_.check_for_db()) {
        return;
    }
    if (host_.waiting_for_offline && host_.waiting_for_offline()) {
        return;
    }
    if (host_.reset_played_when_all_played) {
        host_.reset_played_when_all_played();
    }
    // Pressed while crossfade-playing, the same track restarts from its start trim in the other
    // pair with a 1.5 s fade-in while the running copy fades out over 1 s.
    if (xfade_this_track_ && chain_.IsInWaveDev(2) && !chain_.IsInWaveDev(3) &&
        chain_.CurrentReader().IsOpen()) {
        RestartWithCrossfade(1500, 1000);
        StartAudioPlayer(start_time_);
    } else {
        if (host_.play_timer_armed && host_.play_timer_armed()) {
            display_.SetIndicator(PlayerIndicator::Timer, IndicatorLook::Armed);
        }
        // A paused device resumes; a loaded track plays; with nothing loaded the host decides what
        // to resume.
        if (chain_.IsInWaveDev(3)) {
            DoPause(false);
        } else if (!current_track_key_.empty() && chain_.CurrentReader().IsOpen()) {
            PlayLoadedTrack();
        } else if (host_.resume_playing) {
            host_.resume_playing();
        }
    }
    if (host_.clear_resume_pending) {
        host_.clear_resume_pending();
    }
}

// Sets up the current track afresh in the other pair with `fade_in_override` for its start while
// the running copy fades out over `fade_out_ms`; the caller then starts it.
void Player::RestartWithCrossfade(int fade_in_override, int fade_out_ms) {
    CancelFollower();
    if (chain_.IsPortActive(chain_.OtherPort())) {
        chain_.HoldPort(chain_.OtherPort());
        ReleaseReader(chain_.OtherReader());
    }
    // The file name is taken before the switch, while the running reader is still current.
    const std::string file = chain_.CurrentReader().FileName();
    // After the switch the running reader is the other one, and the now-current reader receives
    // the same file.
    chain_.SwitchAudioIn();
    fade_in_override_ = fade_in_override;
    AudioFileReader& reader = chain_.CurrentReader();
    // The same track goes on in the other pair at the gain it had.
    reader.SetVolume(chain_.OtherReader().Volume());
    chain_.CurrentVolume().SetVolume(chain_.OtherVolume().Volume());
    reader.SetFileName(file);
    SetReaderEnvelope(reader);
    // The old copy fades out at once while the new one is started by the caller.
    chain_.OtherReader().FadeOutNow(fade_out_ms);
}

void Player::PauseBtnClick() {
    FinishPending();
    DoPause(true);
}

// Toggles pause; `fade` fades the master down first.
void Player::DoPause(bool fade) {
    // Without an open file in either reader, or with the device not playing, there is nothing to
    // pause.
    if (!chain_.AF0().IsOpen() && !chain_.AF1().IsOpen()) {
        return;
    }
    if (!chain_.IsInWaveDev(2)) {
        return;
    }
    // Already paused: resume, and fade back in only when the pause faded out.
    if (chain_.IsInWaveDev(3)) {
        LightTransport(PlayerIndicator::Play);
        DeviceDo(4);
        if (pause_faded_) {
            fader_.FadeIn(10, true);
        }
        pause_faded_ = false;
        return;
    }
    // The pause itself waits for the fader, so a 30-step fade-out is heard before device operation
    // 3.
    LightTransport(PlayerIndicator::Pause);
    if (fade) {
        fader_.FadeOut(30, true);
        if (host_.bring_save_forward) {
            host_.bring_save_forward();
        }
    }
    // Remembered only when a smooth fade actually ran, so the resume fades in only to undo it.
    pause_faded_ = fade && fader_.SmoothFading();
    ThenWaitForFader();
    ThenDo([this] { DeviceDo(3); });
    RunSteps(Now(), false);
}

// Stops playback, or with the right button arms or withdraws a stop at the track's end.
void Player::StopBtnClick(bool right_button) {
    FinishPending();
    // A right click on a playing, unpaused track arms the stop, or withdraws one already armed
    // through Play.
    if (right_button && player_active_ && !chain_.IsInWaveDev(3)) {
        if (stop_request_ != playback::StopRequest::None) {
            PlayBtnClick(false);
        } else {
            stop_reason_ = playback::StopReason::Stopped;
            stop_request_ = playback::StopRequest::AtTrackEnd;
            SetPlayLook(IndicatorLook::Armed);
        }
        return;
    }
    if (host_.bring_save_forward) {
        host_.bring_save_forward();
    }
    if (host_.forget_last_key) {
        host_.forget_last_key();
    }
    if (host_.abandon_offline_wait) {
        host_.abandon_offline_wait();
    }
    // The stop indicator lights at once, before the fade-out finishes.
    LightTransport(PlayerIndicator::Stop);
    StopPlayingCurrentTrack(StopMode::Fade);
    // Queued after the fade and release steps, so the playlist is saved and a render ends only
    // once the track is gone.
    ThenDo([this] {
        if (host_.save_restart_playlist) {
            host_.save_restart_playlist();
        }
        SelectWaveOutDev();
        if (host_.history_to_end) {
            host_.history_to_end();
        }
    });
    // Set before the queue runs, so the idle tick after the stop shows the stopped reason and
    // loads nothing.
    stop_reason_ = playback::StopReason::Stopped;
    stop_request_ = playback::StopRequest::AtTrackEnd;
    RunSteps(Now(), false);
}

// Ends the current track: AtOnce cuts it, Fade fades it, and Normal crossfades to the next track
// when crossfading is on and no stop is armed, else fades.
void Player::StopPlayingCurrentTrack(StopMode mode) {
    CancelFollower();
    if (mode == StopMode::Normal && stop_request_ != playback::StopRequest::AtTrackEnd &&
        xfade_this_track_) {
        StartXFade();
        return;
    }
    // A cut releases the reader straight after device operation 1, with no fade and no count rule.
    if (mode == StopMode::AtOnce) {
        DeviceDo(1);
        ReleaseReader(chain_.CurrentReader());
        return;
    }
    // The count rule is applied before the fade, while the slider still shows where the track was
    // left.
    ApplyCountRule();
    // The playlist's mark goes now, not after the fade: whoever stopped the track may fill the
    // playlist anew at once (a resumed playlist's playing row must keep its mark).
    if (host_.clear_playing_mark) {
        host_.clear_playing_mark(false);
    }
    if (!chain_.CurrentReader().IsOpen() && !player_active_) {
        // Nothing is loaded: there is nothing to fade or to stop.
        if (host_.flush_tag_update) {
            host_.flush_tag_update();
        }
        return;
    }
    // Paused: stop at once and reset the fader to full level with a zero-length fade-in.
    if (chain_.IsInWaveDev(3)) {
        DeviceDo(1);
        fader_.FadeIn(0, false);
    } else {
        // Playing: fade out, run device operation 1, wait 200 ms, then bring the fader back up so
        // the next track starts at full level.
        fader_.FadeOut(20, false);
        ThenWaitForFader();
        ThenDo([this] { DeviceDo(1); });
        ThenWait(200);
        ThenDo([this] { fader_.FadeIn(2, false); });
    }
    // The reader is freed only after the fade, so the fade is heard from the track.
    ThenDo([this] {
        ReleaseReader(chain_.CurrentReader());
        if (host_.flush_tag_update) {
            host_.flush_tag_update();
        }
    });
    RunSteps(Now(), false);
}

// Starts a crossfade out of the current track: the current pair becomes the other one and fades
// out, and StartSequence sees the other port active and fades the next track in.
void Player::StartXFade() {
    CancelFollower();
    ApplyCountRule();
    if (chain_.IsInWaveDev(3)) {
        // A crossfade while paused is a stop; the tick loads the next track as usual.
        chain_.HoldPort(chain_.CurrentPort());
        DeviceDo(1);
        fader_.FadeIn(0, false);
        return;
    }
    // An armed stop at track end means no next track follows.
    if (stop_request_ == playback::StopRequest::AtTrackEnd) {
        return;
    }
    // A pair still busy from an earlier crossfade is held and freed first, so only two tracks ever
    // sound.
    if (chain_.IsPortActive(chain_.OtherPort())) {
        chain_.HoldPort(chain_.OtherPort());
        ReleaseReader(chain_.OtherReader());
    }
    // The port of the new current pair is held until the next track's start releases it.
    chain_.SwitchAudioIn();
    chain_.OtherReader().FadeOutNow(settings_.fade_out);
    chain_.HoldPort(chain_.CurrentPort());
}

// Steps the track-end action on to the next one and sets the state that goes with it.
void Player::XFadeBtnClick() {
    FinishPending();
    CancelFollower();
    if (host_.check_for_db && !host_.check_for_db()) {
        return;
    }
    // Crossfading this track is off unless the new action is Crossfade.
    xfade_this_track_ = false;
    const TrackEndAction next = NextTrackEndAction(settings_.track_end_action);
    switch (next) {
    case TrackEndAction::Delay:
        delay_countdown_ = 0;
        break;
    case TrackEndAction::AutoStop:
        stop_request_ = playback::StopRequest::AtTrackEnd;
        break;
    case TrackEndAction::Crossfade:
        stop_request_ = playback::StopRequest::None;
        xfade_this_track_ = true;
        break;
    case TrackEndAction::PlayOn:
        break;
    }
    // Stored in the settings, so it also lasts past this track.
    settings_.track_end_action = next;
    TempMessage(TrackEndActionMessage(next, settings_.inter_track_delay), 3);
    SetXFadeLED();
}

void Player::SetXFadeLED() {
    display_.SetXFadeLook(XFadeLook(settings_.track_end_action, xfade_this_track_));
    display_.SetIndicator(PlayerIndicator::Play, play_look_);
}

// Plays row `index` next at once; prelistening is left to the host.
void Player::PlayImmediate(int index, bool prelisten) {
    FinishPending();
    if (prelisten) {
        if (host_.pre_listen) {
            host_.pre_listen(index);
        }
        return;
    }
    // The host queues the track, and the current one is moved on from, so the idle tick loads it.
    if (host_.request_direct) {
        host_.request_direct(index);
    }
    MoveOnFromCurrentTrack(true);
}

// Stops the current track (crossfading when on) and clears any delay countdown.
void Player::MoveOnFromCurrentTrack(bool play_when_stopped) {
    FinishPending();
    StopPlayingCurrentTrack(StopMode::Normal);
    delay_countdown_ = 0;
    // When the player is stopped at track end, AfterOneTrack lets the idle tick play one track and
    // then stop again.
    if (play_when_stopped && stop_request_ == playback::StopRequest::AtTrackEnd) {
        stop_request_ = playback::StopRequest::AfterOneTrack;
    }
}

// Withdraws a stop armed for the track's end, relighting an armed play indicator.
void Player::LeaveStoppedState() {
    if (stop_request_ == playback::StopRequest::AtTrackEnd) {
        stop_request_ = playback::StopRequest::None;
        if (play_look_ == IndicatorLook::Armed) {
            SetPlayLook(IndicatorLook::Lit);
        }
    }
}

// --- Position slider ------------------------------------------------------------------------

void Player::TimePanelClick() {
    settings_.time_count_up = !settings_.time_count_up;
    ShowTime();
}

// While dragged_ is set, PlayingTick stops moving the slider under the user.
void Player::TrackPosSldrTrack() {
    dragged_ = true;
    ShortMessage({}, false, true);
}

// On release of the slider, restarts playback at the chosen position, clamped between the start
// trim and the fade-out start.
void Player::TrackPosSldrTrackEnd() {
    FinishPending();
    if (!current_track_key_.empty() && chain_.CurrentReader().IsOpen()) {
        CancelFollower();
        follow_tried_ = false;
        // No fade-in on a jump, unless the crossfade restart below sets its own.
        chain_.CurrentReader().SetFadeInLength(0);
        if (settings_.track_end_action == TrackEndAction::Crossfade && chain_.IsInWaveDev(2) &&
            !chain_.IsInWaveDev(3)) {
            RestartWithCrossfade(500, 500);
            chain_.CurrentReader().SetFadeInLength(0);
        }
        StartAudioPlayer(std::clamp<std::int64_t>(slider_pos_, start_time_, fade_out_start_));
    }
    dragged_ = false;
}

void Player::TrackPosSldrChange(int position_ms) {
    SetSliderPosition(position_ms, true);
}

// The maximum is raised to the minimum if below it; the position is clamped into the new range.
void Player::SetSliderRange(int minimum, int maximum) {
    slider_min_ = minimum;
    slider_max_ = std::max(minimum, maximum);
    display_.SetPositionRange(slider_min_, slider_max_);
    slider_pos_ = std::clamp(slider_pos_, slider_min_, slider_max_);
    // A range change resets the jump baseline, so it never counts as a skip.
    last_change_pos_ = slider_pos_;
    display_.SetPosition(slider_pos_);
}

// Moves the slider; `fire_change` treats it as a change of position (time display and skip
// detection).
void Player::SetSliderPosition(int position, bool fire_change) {
    const int clamped = std::clamp(position, slider_min_, slider_max_);
    const bool changed = clamped != slider_pos_;
    slider_pos_ = clamped;
    if (changed) {
        display_.SetPosition(slider_pos_);
    }
    if (!fire_change) {
        last_change_pos_ = slider_pos_;
        return;
    }
    // A fired forward jump of over 5000 ms cancels the play count: 60000 to 70000 does, 60000 to
    // 64000 does not.
    if (slider_pos_ - last_change_pos_ > 5000) {
        count_pending_ = false;
    }
    last_change_pos_ = slider_pos_;
    ShowTime();
}

// Counting up shows time since the start trim; counting down shows time left to the end, flagged
// as remaining.
void Player::ShowTime() {
    if (settings_.time_count_up) {
        display_.SetTime(slider_pos_ - slider_min_, false);
    } else {
        display_.SetTime(slider_max_ - slider_pos_, true);
    }
}

// --- Titles and display ---------------------------------------------------------------------

void Player::LoadPlayerTitles(int index) {
    // Skipped when the same row is already shown, or for -1 already cleared; ClearMarquees sets -2
    // so the next call always reloads.
    if (index == titles_index_ &&
        (index < 0 || !marquee_text_[static_cast<int>(Marquee::Track)].empty())) {
        return;
    }
    titles_index_ = index;
    if (index < 0) {
        SetMarquee(Marquee::Album, {});
        SetMarquee(Marquee::Track, {});
        return;
    }
    const PlayerTitles titles = MakePlayerTitles(db_, index);
    SetMarquee(Marquee::Artist, titles.artist);
    SetMarquee(Marquee::Album, titles.album);
    SetMarquee(Marquee::Track, titles.track);
    display_.SetWindowTitle(titles.window);
}

// The last text of each marquee is kept so the display is only told of changes.
void Player::SetMarquee(Marquee marquee, const std::string& text) {
    std::string& shown = marquee_text_[static_cast<int>(marquee)];
    if (shown == text) {
        return;
    }
    shown = text;
    display_.SetMarqueeText(marquee, text);
}

void Player::ClearMarquees() {
    SetMarquee(Marquee::Artist, {});
    SetMarquee(Marquee::Album, {});
    SetMarquee(Marquee::Track, {});
    titles_index_ = -2;
}

// Lights exactly one of play, pause and stop, and remembers the play look for SetXFadeLED.
void Player::LightTransport(PlayerIndicator which) {
    play_look_ = which == PlayerIndicator::Play ? IndicatorLook::Lit : IndicatorLook::Off;
    display_.SetIndicator(PlayerIndicator::Play, play_look_);
    display_.SetIndicator(PlayerIndicator::Pause, which == PlayerIndicator::Pause
                                                      ? IndicatorLook::Lit
                                                      : IndicatorLook::Off);
    display_.SetIndicator(PlayerIndicator::Stop,
                          which == PlayerIndicator::Stop ? IndicatorLook::Lit : IndicatorLook::Off);
}

void Player::SetPlayLook(IndicatorLook look) {
    play_look_ = look;
    display_.SetIndicator(PlayerIndicator::Play, look);
}

// --- A-B loop -------------------------------------------------------------------------------

void Player::PointABtnMouseDown() {
    TempMessage("Release button at desired loop START point", 3);
}

// Sets the loop start from what is being heard, unless it was a right click, which is handed to
// the host.
void Player::PointABtnMouseUp(bool right_button) {
    if (right_button) {
        if (host_.pitch_right_click) {
            host_.pitch_right_click();
        }
        return;
    }
    AudioFileReader& reader = chain_.CurrentReader();
    // The start is the heard position less 300 ms, not below 0: a reader at 61000 with 200 ms
    // latency gives 60500.
    loop_start_ = std::max<std::int64_t>(reader.Position() - output_latency_ - 300, 0);
    // A loop shorter than 2 s would result, so the end moves to the file's end.
    if (loop_end_ < loop_start_ + 2000) {
        loop_end_ = reader.Length();
    }
    TempMessage("Loop START point set", 3);
}

// The end is reset to the file's length until the button is released.
void Player::PointBBtnMouseDown() {
    TempMessage("Release button at desired loop END point", 3);
    loop_end_ = chain_.CurrentReader().Length();
}

void Player::PointBBtnMouseUp(bool right_button) {
    if (right_button) {
        if (host_.pitch_right_click) {
            host_.pitch_right_click();
        }
        return;
    }
    AudioFileReader& reader = chain_.CurrentReader();
    const std::int64_t position = reader.Position();
    // The end is set only more than 2 s after the start, 200 ms past the position and no later
    // than the file's end.
    if (position > loop_start_ + 2000) {
        loop_end_ = std::min(position + 200, reader.Length());
        TempMessage("Loop END point set", 3);
    }
}

// Starts the A-B loop, unless one is running or no track is loaded.
void Player::ABLoopBtnClick() {
    FinishPending();
    if (current_track_key_.empty() || !chain_.CurrentReader().IsOpen() || loop_active_) {
        return;
    }
    // A cleared end (-1) becomes 20 ms before the file's end.
    if (loop_end_ < loop_start_) {
        loop_end_ = chain_.CurrentReader().Length() - 20;
    }
    CancelFollower();
    // Playback restarts 500 ms before the loop start; loop_active_ is set only afterwards, so this
    // first start takes the ordinary route.
    StartAudioPlayer(std::max<std::int64_t>(loop_start_ - 500, 0));
    loop_active_ = true;
    display_.SetIndicator(PlayerIndicator::Loop, IndicatorLook::Lit);
    TempMessage("Track will loop between START and END points\nPress Clear button to stop looping",
                5);
}

// Resets both points and ends any loop; the reader's fade-in is cleared so the next restart is not
// softened.
void Player::ABClearBtnClick() {
    const bool was_active = loop_active_;
    loop_start_ = 0;
    loop_end_ = -1;
    loop_active_ = false;
    display_.SetIndicator(PlayerIndicator::Loop, IndicatorLook::Off);
    chain_.CurrentReader().SetFadeInLength(0);
    TempMessage(was_active ? "START and END points reset\nTrack loop cancelled"
                           : "START and END points reset",
                3);
}

// --- Rendering to files ---------------------------------------------------------------------

void Player::BeginRenderToFiles(const std::string& folder) {
    // Renders tracks to wave files in `folder` instead of playing them, starting with Play.
    FinishPending();
    // A playing track is stopped and its fade sequence forced to its end before the device
    // switches over.
    if (player_active_) {
        StopBtnClick(false);
        FinishPending();
    }
    chain_.HoldPort(chain_.CurrentPort());
    DeviceDo(1);
    DeviceDo(5);
    render_folder_ = folder;
    chain_.SetRenderToFile(true);
    if (host_.render_begun) {
        host_.render_begun();
    }
    render_sequence_ = 0;
    // Crossfades are turned off during a render and restored when it ends.
    render_restore_crossfade_ = settings_.track_end_action == TrackEndAction::Crossfade;
    if (render_restore_crossfade_) {
        settings_.track_end_action = TrackEndAction::PlayOn;
        xfade_this_track_ = false;
        SetXFadeLED();
    }
    PlayBtnClick(false);
}

// Ends a render to files and restores crossfading; outside render mode it does nothing.
void Player::SelectWaveOutDev() {
    if (!chain_.RenderToFile()) {
        return;
    }
    chain_.WaveDevDo(1);
    chain_.WaveDevDo(5);
    chain_.SetRenderToFile(false);
    if (render_restore_crossfade_) {
        render_restore_crossfade_ = false;
        settings_.track_end_action = TrackEndAction::Crossfade;
        SetXFadeLED();
    }
    if (host_.render_ended) {
        host_.render_ended();
    }
}

// --- Play on without a gap ------------------------------------------------------------------

void Player::PrepareFollower() {
    // Lines up the next track in the other pair so the mixer can pass to it without a gap. It is
    // tried only once per track.
    follow_tried_ = true;
    const int index = host_.next_track ? host_.next_track(true) : -1;
    if (index < 0) {
        return;
    }
    const std::string path = db_.GetTrackFile(index);
    std::string open_path = path;
    // A cache copy, when given, is opened instead of the original, as in LoadPlayer.
    std::string cache_path = host_.cache_copy ? host_.cache_copy(index) : std::string();
    if (!cache_path.empty()) {
        open_path = cache_path;
    }
    const bool playable = !cache_path.empty()
                              ? FileExists(open_path)
                              : (host_.playable ? host_.playable(path) : FileExists(path));
    if (!playable) {
        return; // the ordinary start at the end reports it
    }
    // The other port stays held until the mixer hands over to it.
    const int other = chain_.OtherPort();
    chain_.HoldPort(other);
    AudioFileReader& reader = chain_.OtherReader();
    if (!reader.SetFileName(open_path)) {
        ReleaseReader(reader);
        return;
    }
    // The follower's times come from its own length and row, and its reader starts at its start
    // trim.
    const TrackTimes times = ReadTrackTimes(index, reader.Length());
    reader.Seek(times.start);
    SetEnvelope(reader, times);
    // The track's gain belongs to its own pair.
    chain_.SwitchAudioIn();
    // The two switches around this call make the follower's pair current while the host loads the
    // track's audio settings, then switch back.
    if (host_.load_track_audio_settings) {
        host_.load_track_audio_settings(index);
    }
    chain_.SwitchAudioIn();
    // The mixer plays the other port after the current one ends; follow_* keeps what
    // TakeOverFollower needs.
    chain_.WavMixer().SetFollower(other, chain_.CurrentPort());
    follow_index_ = index;
    follow_times_ = times;
    follow_path_ = path;
    follow_cache_path_ = cache_path;
}

// Drops a lined-up follower and frees its reader; without one it does nothing.
void Player::CancelFollower() {
    if (follow_index_ < 0) {
        return;
    }
    follow_index_ = -1;
    chain_.HoldPort(chain_.OtherPort());
    ReleaseReader(chain_.OtherReader());
}

// Makes the follower the current track once the mixer has handed over, doing LoadPlayer's
// bookkeeping without reopening the file.
void Player::TakeOverFollower() {
    const int index = follow_index_;
    follow_index_ = -1;
    // The old track ran out.
    if (!cache_file_playing_.empty() && host_.cache_played) {
        host_.cache_played(cache_file_playing_);
    }
    CountPlayed();
    // The follower's pair becomes current.
    chain_.SwitchAudioIn();
    if (host_.next_track) {
        host_.next_track(false); // takes the choice that was peeked
    }
    if (host_.complete_tag_update) {
        host_.complete_tag_update();
    }
    const std::string key = db_.GetDbField(index, database::DatabaseKey);
    played_key_ = key;
    count_pending_ = true;
    cache_file_playing_ = follow_cache_path_;
    current_track_key_ = key;
    current_path_ = follow_path_;
    if (host_.add_to_play_history) {
        host_.add_to_play_history(key);
    }
    Log("Loading \"" + follow_path_ + "\" on player", false);
    db_.SetDbFieldInt(index, follow_times_.playing, database::PlayingTime);
    ApplyTrackTimes(follow_times_);
    LoadPlayerTitles(index);
    ShowFileInfo(index, cache_file_playing_.empty() ? follow_path_ : cache_file_playing_,
                 follow_path_);
    // A track reached gaplessly never crossfades.
    xfade_this_track_ = false;
    SetXFadeLED();
    fade_out_shown_ = false;
    follow_tried_ = false;
    output_latency_ = chain_.OutputLatency();
    if (host_.repaint_views) {
        host_.repaint_views();
    }
    LightTransport(PlayerIndicator::Play);
    if (host_.show_cover) {
        host_.show_cover(index);
    }
}

// --- Chain events and device ----------------------------------------------------------------

void Player::WavMixerClosePort(int port) {
    // A closed other port that is not a lined-up follower frees its reader, such as a copy that
    // has faded out.
    if (port == chain_.OtherPort() && follow_index_ < 0) {
        ReleaseReader(chain_.OtherReader());
    }
}

// Any device error goes through DeviceFailure with the device's name and message.
void Player::WaveOutError(const std::string& message) {
    const std::string name = chain_.WaveOut().DeviceName();
    DeviceFailure("WaveOut device \"" + name + "\" reported an error." +
                  (message.empty() ? std::string() : " " + message));
}

// Reader index 1 is named AF1, any other AF0; the optional message follows on its own line.
void Player::AF0Error(int reader, const std::string& message) {
    Log(std::string("Audio file reader ") + (reader == 1 ? "AF1" : "AF0") + " error occurred",
        true);
    if (!message.empty()) {
        Log("    " + message, true);
    }
}

// Runs one device operation; a failure stops the player through DeviceFailure and returns false.
bool Player::DeviceDo(int operation) {
    if (chain_.WaveDevDo(operation)) {
        return true;
    }
    DeviceFailure("WaveOut device encountered an unrecoverable problem: " +
                  chain_.LastDeviceError());
    return false;
}

// Stops everything after a device fault and leaves the player stopped.
void Player::DeviceFailure(const std::string& text) {
    // Cleanup below runs device operations itself, so a failure during it does not start another
    // round.
    if (failing_) {
        return;
    }
    failing_ = true;
    Log(text, true);
    ShortMessage(text, false, false);
    // Whatever was under way is dropped: the device is gone until the next start opens it.
    steps_.clear();
    inserted_.clear();
    // Inside a step, RunSteps also drops anything that step adds after this point.
    abandon_steps_ = in_step_;
    follow_index_ = -1;
    count_pending_ = false;
    // Both pairs are held and freed, whatever was playing, fading or lined up.
    for (int port = 0; port < AudioChain::kReaders; ++port) {
        chain_.HoldPort(port);
        ReleaseReader(chain_.Reader(port));
    }
    // A render ends as usual; otherwise only device operation 5 runs.
    if (chain_.RenderToFile()) {
        SelectWaveOutDev();
    } else {
        chain_.WaveDevDo(5);
    }
    const bool was_active = player_active_;
    player_active_ = false;
    loop_active_ = false;
    stop_reason_ = playback::StopReason::Stopped;
    // An armed stop keeps the idle tick from starting a track on the failed device.
    stop_request_ = playback::StopRequest::AtTrackEnd;
    if (was_active) {
        display_.SetTrackFormat("Mode", "0", "0");
        display_.SetTime(0, false);
        SetSliderRange(0, 0);
        ClearMarquees();
    }
    failing_ = false;
}

// An open reader has its file name cleared before it is closed.
void Player::ReleaseReader(AudioFileReader& reader) {
    if (reader.IsOpen()) {
        reader.SetFileName({});
    }
    reader.Close();
}

// Host callbacks are optional; a missing log, short message or temporary message does nothing.
void Player::Log(const std::string& text, bool error) const {
    if (host_.log) {
        host_.log(text, error);
    }
}

void Player::ShortMessage(const std::string& text, bool passing, bool restore) const {
    if (host_.short_message) {
        host_.short_message(text, passing, restore);
    }
}

void Player::TempMessage(const std::string& text, int seconds) const {
    if (host_.temp_message) {
        host_.temp_message(text, seconds);
    }
}

} // namespace jk::playback
