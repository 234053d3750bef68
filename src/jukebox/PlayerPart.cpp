/*
 * Builds the player's audio pipeline once a sound card is chosen, then drives it from the
 * jukebox's timers and buttons. SelectSoundCard creates the output, the audio chain, the mixer
 * lines, the volume control, the equaliser bands, the master pitch, the level control and finally
 * the Player, which reaches the playlists and the rest of the program through the host callbacks
 * made here. Most other methods do nothing until the player exists, so SelectSoundCard must
 * succeed before they have any effect. Display callbacks may be handed in before or after it: each
 * is stored and given to its control as soon as that control is made. Settings read at
 * construction are written back when the card is chosen and again at shut-down.
 */
#include "jukebox/PlayerPart.h"

#include "core/Dialogs.h"
#include "core/EventLog.h"
#include "core/Settings.h"
#include "core/TracksPlayedLog.h"
#include "database/Database.h"
#include "jukebox/PlaylistPanes.h"
#include "platform/AudioDevices.h"
#include "platform/MixerLines.h"
#include "platform/NullOutput.h"
#include "platform/PulseAudioOutput.h"
#include "playback/AudioChain.h"
#include "playback/EqualiserBands.h"
#include "playback/MasterPitch.h"
#include "playback/PreListenPlayer.h"
#include "playback/SoundCardSelector.h"
#include "playback/TrackAudioSettings.h"
#include "playback/VolumeLines.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace jk::jukebox {

namespace fs = std::filesystem;

namespace {

// The lines of an output without a mixer (the null output): none, so the volume slider only
// moves itself.
class NoVolumeLines final : public playback::VolumeLines {
public:
    // Every query and write reports failure and the change callback is dropped, since there is no
    // line whose level could change.
    bool HasLine(Line) const override { return false; }
    bool Get(Line, Levels&) const override { return false; }
    bool Set(Line, Levels) override { return false; }
    void SetChangeCallback(ChangeCallback) override {}
};

} // namespace

// --- The forwarding display ------------------------------------------------------------------

void PlayerPart::ForwardingDisplay::SetIndicator(playback::PlayerIndicator indicator,
                                                 playback::IndicatorLook look) {
    // Each forwarding method passes the call on only while a target is attached; calls made while
    // `target` is null are lost, not queued for later.
    if (target != nullptr) {
        target->SetIndicator(indicator, look);
    }
}
void PlayerPart::ForwardingDisplay::SetXFadeLook(int look) {
    if (target != nullptr) {
        target->SetXFadeLook(look);
    }
}
void PlayerPart::ForwardingDisplay::SetMarqueeText(playback::Marquee marquee,
                                                   const std::string& text) {
    if (target != nullptr) {
        target->SetMarqueeText(marquee, text);
    }
}
void PlayerPart::ForwardingDisplay::SetWindowTitle(const std::string& title) {
    if (target != nullptr) {
        target->SetWindowTitle(title);
    }
}
void PlayerPart::ForwardingDisplay::SetPositionRange(int minimum_ms, int maximum_ms) {
    if (target != nullptr) {
        target->SetPositionRange(minimum_ms, maximum_ms);
    }
}
void PlayerPart::ForwardingDisplay::SetPosition(int position_ms) {
    if (target != nullptr) {
        target->SetPosition(position_ms);
    }
}
void PlayerPart::ForwardingDisplay::SetTime(int ms, bool minus) {
    if (target != nullptr) {
        target->SetTime(ms, minus);
    }
}
void PlayerPart::ForwardingDisplay::SetTrackFormat(const std::string& mode,
                                                   const std::string& sample_rate,
                                                   const std::string& bit_rate) {
    if (target != nullptr) {
        target->SetTrackFormat(mode, sample_rate, bit_rate);
    }
}
void PlayerPart::ForwardingDisplay::SetOverload(bool left, bool right) {
    if (target != nullptr) {
        target->SetOverload(left, right);
    }
}
void PlayerPart::ForwardingDisplay::SetSpectrumScale(double scale) {
    if (target != nullptr) {
        target->SetSpectrumScale(scale);
    }
}

// --- The part ------------------------------------------------------------------------------

PlayerPart::PlayerPart(core::Settings& settings, database::Database& db, core::Dialogs& dialogs,
                       const core::Clock& clock, PlaylistPanes& playlists, std::string program_name,
                       std::string tracks_played_log)
    : settings_(settings), db_(db), dialogs_(dialogs), clock_(clock), playlists_(playlists),
      program_name_(std::move(program_name)), tracks_played_log_(std::move(tracks_played_log)) {}

PlayerPart::~PlayerPart() {
    // The player drives the chain and the volume; the lines watch the output.
    pre_listen_.reset();
    // The player was built on references to the chain, the volume control and the display, so it
    // goes before any of them.
    player_.reset();
    level_control_.reset();
    pitch_.reset();
    bands_.reset();
    volume_.reset();
    // `volume_` was built on `*volume_lines_`, which for a sound-server output wraps
    // `*mixer_lines_`, hence this order.
    volume_lines_.reset();
    mixer_lines_.reset();
    // The chain goes last: the bands and the pitch were built on its equaliser and pitch control,
    // and it owns the output that `pulse_output_` points into.
    chain_.reset();
}

// Stored so that SelectSoundCard can hand it to a volume control made later; when one already
// exists, it gets the callback now and the slider is synced to the current level at once.
void PlayerPart::SetVolumeDisplay(playback::VolumeControl::DisplayCallback callback) {
    volume_display_ = std::move(callback);
    if (volume_) {
        volume_->SetDisplayCallback(volume_display_);
        volume_->SyncVolControl(playback::VolumeDisplay::PlayerSlider);
    }
}

// When the bands already exist, every band's current position is pushed to the new callback so the
// display starts in step instead of waiting for the next change.
void PlayerPart::SetBandDisplay(std::function<void(int band, int position)> callback) {
    band_display_ = std::move(callback);
    if (bands_) {
        bands_->SetPositionCallback(band_display_);
        if (band_display_) {
            for (int band = 0; band < playback::EqualiserBands::kBands; ++band) {
                band_display_(band, bands_->Position(band));
            }
        }
    }
}

// As for the bands: the current pitch position is shown at once when the pitch control already
// exists.
void PlayerPart::SetPitchDisplay(std::function<void(int position)> callback) {
    pitch_display_ = std::move(callback);
    if (pitch_) {
        pitch_->SetPositionCallback(pitch_display_);
        if (pitch_display_) {
            pitch_display_(pitch_->Position());
        }
    }
}

// No current state is pushed here; the marks show up with the level control's next change.
void PlayerPart::SetClippingDisplay(std::function<void(bool left, bool right)> callback) {
    clipping_display_ = std::move(callback);
    if (level_control_) {
        level_control_->SetMarksCallback(clipping_display_);
    }
}

// The environment variable wins over everything: set to "null", it gives the null output even for
// a visible start; otherwise only a hidden start gets the null output.
AudioOutputKind PlayerPart::ChooseOutputKind(bool start_hidden) {
    const char* variable = std::getenv(kOutputVariable);
    if (variable != nullptr && std::string_view(variable) == "null") {
        return AudioOutputKind::Null;
    }
    return start_hidden ? AudioOutputKind::Null : AudioOutputKind::SoundServer;
}

void PlayerPart::Log(const std::string& text, bool error) const {
    core::WriteLog(text, true, error);
}

// `pulse_output_` is set only for the sound-server output and stays a non-owning pointer once the
// chain takes the output; HiTick uses it only when `mixer_volume_lines_` is set, which happens on
// the same path.
std::unique_ptr<platform::AudioOutput> PlayerPart::MakeOutput(AudioOutputKind kind) {
    if (kind == AudioOutputKind::Null) {
        return std::make_unique<platform::NullOutput>();
    }
    auto output = std::make_unique<platform::PulseAudioOutput>(std::string(), program_name_);
    pulse_output_ = output.get();
    return output;
}

// A second call returns true without rebuilding anything. For the sound server, false means no
// card was found and nothing is built, so the player stays absent.
bool PlayerPart::SelectSoundCard(AudioOutputKind kind) {
    if (chain_) {
        return true;
    }
    platform::AudioDevices devices;
    playback::SoundCardChoice choice;
    const playback::SoundCardSelector selector(
        [](int index) {
            std::string format_error;
            return platform::AudioDevices::TestFormat(index, format_error);
        },
        [](const std::string& line) { core::WriteLog(line, !line.empty()); });
    if (kind == AudioOutputKind::SoundServer) {
        std::string error;
        // A failed listing is only logged; the selector still runs on whatever device list
        // `devices` holds.
        if (!devices.Refresh(error)) {
            Log("Unable to list the sound server's devices - " + error, true);
        }
        choice = selector.SelectSoundCard(devices, settings_.sound_cards.sound_card_name,
                                          settings_.sound_cards.pl_device_id);
        if (!choice.found) {
            return false;
        }
        // The choice goes back into the settings so the next start looks for the same card and
        // pre-listen device; pre-listening is switched off when the chosen card cannot support it.
        settings_.sound_cards.sound_card_name = choice.name;
        settings_.sound_cards.pl_device_id = choice.pre_listen_device;
        if (!choice.pre_listen_possible) {
            settings_.sound_cards.pre_listen_enabled = false;
        }
    } else {
        Log("No sound output: the player plays into the null output", false);
    }

    // MakeOutput runs here, so `pulse_output_` is already set when the mixer lines are made from
    // it below.
    chain_ = std::make_unique<playback::AudioChain>(MakeOutput(kind));
    platform::AudioOutput& output = chain_->WaveOut();
    if (kind == AudioOutputKind::SoundServer) {
        playback::ApplySoundCard(choice, settings_.performance.wave_out_buffer_size, output);
        const playback::MixerChoice mixer = selector.SelectMixer(devices, choice.name);
        mixer_lines_ = std::make_unique<platform::MixerLines>(pulse_output_);
        std::string error;
        // A failure here is only logged and the build goes on; the lines stay unconnected, and
        // HiTick and OneSecondTick try to reopen them later.
        if (!mixer_lines_->Open(choice.device, error)) {
            Log("Unable to reach the sound card's volume - " + error, true);
        }
        selector.LogLines(mixer.name, mixer_lines_->HasLine(platform::MixerLine::Master),
                          mixer_lines_->HasLine(platform::MixerLine::Wave));
        // The owning pointer goes to `volume_lines_`; the raw copy lets HiTick deliver mixer
        // changes and marks that real mixer lines exist.
        auto lines = std::make_unique<playback::MixerVolumeLines>(*mixer_lines_);
        mixer_volume_lines_ = lines.get();
        volume_lines_ = std::move(lines);
        // A pre-listen player is made only when the card allows it and a device index was actually
        // chosen (not negative).
        if (choice.pre_listen_possible && choice.pre_listen_device >= 0) {
            MakePreListenPlayer(devices, choice.pre_listen_device);
        }
    } else {
        output.SetBufferSize(settings_.performance.wave_out_buffer_size);
        volume_lines_ = std::make_unique<NoVolumeLines>();
    }
    playback::SetWOPriority(settings_.performance.priority, output);

    // RememberLevels runs before ApplyStartLevels, and ShutDown later calls RestoreLevels on the
    // same control.
    volume_ = std::make_unique<playback::VolumeControl>(*volume_lines_, settings_, clock_);
    volume_->SetDisplayCallback(volume_display_);
    volume_->RememberLevels();
    volume_->ApplyStartLevels();
    bands_ = std::make_unique<playback::EqualiserBands>(chain_->Equalizer());
    bands_->SetPositionCallback(band_display_);
    bands_->Load(settings_.equalizer);
    pitch_ = std::make_unique<playback::MasterPitch>(chain_->PitchControl());
    pitch_->SetPositionCallback(pitch_display_);
    chain_->SetBypassEq(settings_.performance.bypass_eq);
    // The pre-amp starts at the stored volume; the level control may lower or raise it later
    // through the callback below.
    chain_->WavMixer().SetVolume(settings_.volume.pre_amp_volume);
    level_control_ = std::make_unique<playback::AutoLevelControl>(settings_);
    level_control_->SetMarksCallback(clipping_display_);
    level_control_->SetPreAmpCallback(
        [this](int pre_amp) { chain_->WavMixer().SetVolume(pre_amp); });

    // The player comes last because it takes references to the chain, the volume control and the
    // display; the volume hooks and LinkNextTrack below call into `player_`, so they must follow
    // it.
    player_ = std::make_unique<playback::Player>(*chain_, db_, clock_, *volume_, display_,
                                                 MakeHost(), MakePlayerSettings());
    volume_->SetPlayerHooks(
        {[this] { return player_->Paused(); }, [this] { player_->DoPause(false); }});
    LinkNextTrack();
    player_->SetXFadeLED();
    return true;
}

playback::PlayerSettings PlayerPart::MakePlayerSettings() const {
    playback::PlayerSettings player;
    // The stored integer is cast straight to the enum; StoreSettings casts it back the same way.
    player.track_end_action =
        static_cast<playback::TrackEndAction>(settings_.buttons.track_end_action);
    player.before_end = settings_.cross_fade.before_end;
    player.fade_out = settings_.cross_fade.fade_out;
    player.fade_in = settings_.cross_fade.fade_in;
    player.inter_track_delay = settings_.cross_fade.inter_track_delay;
    player.time_count_up = settings_.display.time_count_up;
    player.prefix_wave = settings_.mp3_to_wave.prefix_wave;
    player.program_name = program_name_;
    return player;
}

// Most lambdas capture `this` and the rest a reference to the playlists' next-track object, so
// both must outlive the player; the destructor resets the player early for that reason.
playback::PlayerHost PlayerPart::MakeHost() {
    playback::PlayerHost host;
    playlists::NextTrack& next = playlists_.Next();
    host.next_track = [&next](bool peek) { return next.GetNextTrackToPlay(peek); };
    host.request_direct = [&next](int index) { next.RequestDirect(index); };
    host.add_to_play_history = [this](const std::string& key) {
        playlists_.History().AddToPlayHistory(key, db_);
    };
    // With no database check linked, the database counts as available.
    host.check_for_db = [this] { return !links_.check_for_db || links_.check_for_db(); };
    host.playlist_empty = [this] { return playlists_.List().RowCount() == 0; };
    host.resume_playing = [this] {
        // Resuming is tried only while a resume is still pending and the playlist is empty;
        // otherwise the player is told false.
        return resume_pending_ && playlists_.List().RowCount() == 0 && playlists_.ResumePlaying();
    };
    host.clear_resume_pending = [this] { resume_pending_ = false; };
    host.save_restart_playlist = [this] { playlists_.SaveRestartPlaylist(); };
    host.history_to_end = [this] { playlists_.History().MoveToEnd(); };
    host.clear_playing_mark = [this](bool only_when_shuffled) {
        // Called with true, the mark is cleared only while shuffle is on; with false, it is always
        // cleared.
        if (!only_when_shuffled || playlists_.Next().Shuffle()) {
            playlists_.ClearPlayingMark();
        }
    };
    host.reset_played_when_all_played = [this] { playlists_.ResetPlayedWhenAllPlayed(); };
    host.bring_save_forward = [this] {
        if (links_.bring_save_forward) {
            links_.bring_save_forward();
        }
    };
    host.repaint_views = [this] {
        if (links_.repaint_views) {
            links_.repaint_views();
        }
    };
    host.log = [this](const std::string& text, bool error) { Log(text, error); };
    host.played_tracks_log = [this](int index) { CountPlayed(index); };
    host.short_message = [this](const std::string& text, bool passing, bool restore) {
        if (links_.short_message) {
            links_.short_message(text, passing, restore);
        }
    };
    host.temp_message = [this](const std::string& text, int seconds) {
        dialogs_.ShowTempMsg(text, core::TempMsgKind::Small, seconds, true);
    };
    host.load_track_audio_settings = [this](int index) {
        const auto track = playback::TrackAudioSettings::FromRecord(
            db_.GetRecordLine(index), settings_.normalize.auto_normalize);
        playback::LoadTrackAudioSettings(track, settings_.volume.pre_amp_volume, *chain_, *pitch_,
                                         *bands_);
        if (level_control_) {
            level_control_->ClearMarks();
        }
    };
    // The error_code overload makes a missing or unreadable path give false rather than throw.
    host.playable = [](const std::string& path) {
        std::error_code error;
        return fs::is_regular_file(path, error);
    };
    host.first_track_started = [this] { playlists_.Next().FirstTrackStarted(); };
    host.pre_listen = [this](int index) { PreListen(index); };
    // Rendering to files runs at output priority 3 with shuffle and repeat off and the player
    // controls disabled; the switches are saved so render_ended can put back the user's choice and
    // the configured priority.
    host.render_begun = [this] {
        playback::SetWOPriority(3, chain_->WaveOut());
        playlists_.ClearPlayed();
        playlists::NextTrack& choice = playlists_.Next();
        render_restore_shuffle_ = choice.Shuffle();
        render_restore_repeat_ = choice.Repeat();
        playlists_.SetSwitches(false, false);
        if (links_.player_controls_enabled) {
            links_.player_controls_enabled(false);
        }
    };
    host.render_ended = [this] {
        playback::SetWOPriority(settings_.performance.priority, chain_->WaveOut());
        playlists_.SetSwitches(render_restore_shuffle_, render_restore_repeat_);
        if (links_.player_controls_enabled) {
            links_.player_controls_enabled(true);
        }
    };
    return host;
}

// Gives the playlists a read on the player's state; "stopped" here means a stop requested at the
// end of the current track.
void PlayerPart::LinkNextTrack() {
    playlists::PlayerState state;
    state.stopped = [this] {
        return player_->GetStopRequest() == playback::StopRequest::AtTrackEnd;
    };
    state.copying_to_wav = [this] { return player_->RenderToFile(); };
    // Clearing an active A-B loop also resets the pitch through its reset button.
    state.clear_ab_loop = [this] {
        if (player_->LoopActive()) {
            player_->ABClearBtnClick();
            pitch_->ResetPitchBtnClick();
        }
    };
    state.leave_stopped_state = [this] { player_->LeaveStoppedState(); };
    playlists_.SetPlayerState(std::move(state));
}

// The pre-listen output gets its own client name and fixed buffering (40 buffers of 2048) apart
// from the main output's settings.
void PlayerPart::MakePreListenPlayer(const platform::AudioDevices& devices, int device) {
    auto output =
        std::make_unique<platform::PulseAudioOutput>(std::string(), program_name_ + " Pre-Listen");
    output->SetDevice(device);
    output->SetBufferSize(2048);
    output->SetNumBuffers(40);
    pre_listen_ = std::make_unique<playback::PreListenPlayer>(std::move(output));
    Log("Pre-listen device = " + std::to_string(device) + ": \"" + devices.Name(device) + "\"",
        false);
}

// The hint about a second sound card is shown whenever no pre-listen player exists, even if
// pre-listening is switched off; when it exists but is disabled, the request is ignored silently.
void PlayerPart::PreListen(int index) {
    if (!pre_listen_) {
        dialogs_.ShowTempMsg("Pre-listening needs a second sound card: choose one for "
                             "pre-listening in the settings (Sound Cards)",
                             core::TempMsgKind::Small, 4, true);
        return;
    }
    if (!settings_.sound_cards.pre_listen_enabled) {
        return;
    }
    // Failures are ignored: pre-listening is a convenience beside the player.
    (void)pre_listen_->PreListen(db_.GetTrackFile(index), settings_.sound_cards.pre_listen_sldr);
}

// The play-count link fires for every played track; the file log is written only when a log path
// was given.
void PlayerPart::CountPlayed(int index) {
    if (links_.play_count_changed) {
        links_.play_count_changed();
    }
    if (tracks_played_log_.empty()) {
        return;
    }
    const core::TracksPlayedLog log(tracks_played_log_, core::EventLog::Instance());
    log.LogTrackPlayed(
        db_.GetDbField(index, database::AlbumArtist), db_.GetDbField(index, database::TrackArtist),
        db_.GetDbField(index, database::AlbumTitle), db_.GetDbField(index, database::TrackTitle));
}

// --- Buttons ---------------------------------------------------------------------------------

void PlayerPart::NextBtnMouseUp(bool right_button) {
    (void)right_button;
    if (!player_) {
        return;
    }
    // Before anything played in this run, Next acts as Previous.
    const bool as_previous = playlists_.Next().NextPressed(player_->PlayerActive());
    Flash(as_previous ? playback::PlayerIndicator::Previous : playback::PlayerIndicator::Next);
    // Next and Previous both move on the same way; the direction comes from what NextPressed or
    // PreviousPressed told the playlist just before.
    player_->MoveOnFromCurrentTrack(false);
}

void PlayerPart::PrevBtnMouseUp(bool right_button) {
    (void)right_button;
    if (!player_) {
        return;
    }
    playlists_.Next().PreviousPressed(player_->PlayerActive());
    Flash(playback::PlayerIndicator::Previous);
    player_->MoveOnFromCurrentTrack(false);
}

// Only one indicator is lit at a time: a different lamp turns the previous one off, while pressing
// the same one again just pushes its off time kFlashMs further; HiTick turns it off.
void PlayerPart::Flash(playback::PlayerIndicator lamp) {
    if (flashing_ && *flashing_ != lamp) {
        display_.SetIndicator(*flashing_, playback::IndicatorLook::Off);
    }
    flashing_ = lamp;
    flash_off_ = clock_.TickNow() + std::chrono::milliseconds(kFlashMs);
    display_.SetIndicator(lamp, playback::IndicatorLook::Lit);
}

void PlayerPart::PlaySelected() {
    if (player_) {
        player_->MoveOnFromCurrentTrack(true);
    }
}

void PlayerPart::PlayNow(int index) {
    if (player_ && index >= 0) {
        player_->PlayImmediate(index, false);
    }
}

// An empty folder is ignored. The prefix goes into both the settings and the player's own
// settings, since the player holds a copy made by MakePlayerSettings when it was built.
void PlayerPart::CopyToWave(const std::string& folder, bool prefix) {
    if (!player_ || folder.empty()) {
        return;
    }
    settings_.mp3_to_wave.wave_path = folder;
    settings_.mp3_to_wave.prefix_wave = prefix;
    player_->Settings().prefix_wave = prefix;
    player_->BeginRenderToFiles(folder);
}

bool PlayerPart::Rendering() const {
    return player_ && player_->RenderToFile();
}

void PlayerPart::ClippingSeen(bool left, bool right) {
    if (level_control_) {
        level_control_->LAudioLevelGaugePcmOverflow(left, right, clock_.TickNow());
    }
}

int PlayerPart::SpectrumKind() const {
    return settings_.display.spectrum_kind;
}

void PlayerPart::SetSpectrumKind(int kind) {
    // Only 3 is kept; any other kind becomes 1 (2 gives 1, 0 gives 1).
    settings_.display.spectrum_kind = kind == 3 ? 3 : 1;
}

// --- Duties ----------------------------------------------------------------------------------

bool PlayerPart::NeedsFastTick() const {
    // `volume_` is only dereferenced once `player_` exists; SelectSoundCard makes the volume
    // control before the player.
    return player_ && (player_->NeedsFastTick() || volume_->Fading());
}

// The fast tick only advances the volume fades and the player's waits; HiTick does the rest at 100
// ms.
void PlayerPart::FastTick() {
    if (!player_ || shut_down_) {
        return;
    }
    const auto now = clock_.TickNow();
    volume_->Tick(now);
    player_->CheckWaits(now);
}

void PlayerPart::HiTick(TimePoint now) {
    (void)now;
    if (!player_ || shut_down_) {
        return;
    }
    // The clock's tick is used rather than `now`, so volume and player timing share the clock
    // given at construction.
    const auto tick = clock_.TickNow();
    if (mixer_volume_lines_ != nullptr) {
        // The sound server came back (the output reached it again): the volume lines follow.
        // One try per opening of the output; a line that still cannot be reached is left to the
        // short tries of the one-second duty, so the tick never waits on it again and again.
        if (!pulse_output_->IsOpen()) {
            // A closed output rearms the single try, so each new opening gets one reconnect
            // attempt.
            reopen_tried_with_output_ = false;
        } else if (!mixer_lines_->Connected() && !reopen_tried_with_output_) {
            reopen_tried_with_output_ = true;
            ReopenMixerLines(platform::MixerLines::kDefaultTimeoutMs);
        }
        // Mixer changes are delivered on every tick, connected or not.
        mixer_volume_lines_->DeliverChanges();
    }
    volume_->Tick(tick);
    player_->HiTimerTimer(tick);
    // The flash ends on the first tick at or after `flash_off_`, so it lasts at least kFlashMs,
    // rounded up to the tick.
    if (flashing_ && tick >= flash_off_) {
        display_.SetIndicator(*flashing_, playback::IndicatorLook::Off);
        flashing_.reset();
    }
}

void PlayerPart::OneSecondTick(TimePoint now) {
    (void)now;
    if (volume_) {
        volume_->OneSecondTick();
    }
    // While the sound server is away, a short try now and then brings the master line back
    // without waiting for Play.
    if (mixer_lines_ && !mixer_lines_->Connected() && ++seconds_since_reopen_ >= kReopenSeconds) {
        // The counter grows only while the lines are disconnected, so this short try comes every
        // kReopenSeconds seconds during an outage.
        ReopenMixerLines(kQuickReopenMs);
    }
}

// Each attempt restarts the one-second count; a failure is logged only once until a reopen
// succeeds, so a long outage does not fill the log.
void PlayerPart::ReopenMixerLines(int timeout_ms) {
    seconds_since_reopen_ = 0;
    std::string error;
    if (mixer_lines_->Reopen(error, timeout_ms)) {
        Log("Sound server back: the volume controls are reached again", false);
        reopen_failure_logged_ = false;
        // The slider shows the level the server has now.
        volume_->MixerControlChange();
    } else if (!reopen_failure_logged_) {
        Log("Unable to reach the sound card's volume - " + error, false);
        reopen_failure_logged_ = true;
    }
}

// Without a player nothing is written, so the settings file keeps the values it was read with;
// track-end action and time display are taken from the player because it may have changed them.
void PlayerPart::StoreSettings(core::Settings& settings) {
    if (!player_) {
        return;
    }
    settings.buttons.track_end_action = static_cast<int>(player_->Settings().track_end_action);
    settings.display.time_count_up = player_->Settings().time_count_up;
    volume_->StoreSettings(settings);
    bands_->Store(settings.equalizer);
}

// Repeated calls, or a call with no player, only set the flag, which also stops both ticks.
// Otherwise pre-listening stops first, then the current track at once, and the saved volume levels
// come back last.
void PlayerPart::ShutDown() {
    if (shut_down_ || !player_) {
        shut_down_ = true;
        return;
    }
    shut_down_ = true;
    if (pre_listen_) {
        pre_listen_->Stop();
    }
    player_->StopPlayingCurrentTrack(playback::StopMode::AtOnce);
    chain_->WaveDevDo(5);
    volume_->RestoreLevels();
}

} // namespace jk::jukebox
