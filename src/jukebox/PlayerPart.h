#pragma once

#include "core/Clock.h"
#include "jukebox/Part.h"
#include "playback/AutoLevelControl.h"
#include "playback/Player.h"
#include "playback/PlayerDisplay.h"
#include "playback/VolumeControl.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace jk::core {
class Clock;
class Dialogs;
struct Settings;
} // namespace jk::core

namespace jk::database {
class Database;
}

namespace jk::platform {
class AudioDevices;
class AudioOutput;
class MixerLines;
class PulseAudioOutput;
} // namespace jk::platform

namespace jk::playback {
class AudioChain;
class EqualiserBands;
class MasterPitch;
class MixerVolumeLines;
class PreListenPlayer;
class VolumeLines;
} // namespace jk::playback

namespace jk::jukebox {

class PlaylistPanes;

// Where the player's audio goes.
enum class AudioOutputKind {
    SoundServer, // the sound server's devices (PulseAudio or PipeWire's pulse server)
    Null,        // nowhere: hidden starts and JUKORA_AUDIO_OUTPUT=null (headless use, tests)
};

// What the player part needs from the rest of the program. Unset members do nothing.
struct PlayerPartLinks {
    // CheckForDb: a database is open (unset: true).
    std::function<bool()> check_for_db;
    // A pending database save is brought forward.
    std::function<void()> bring_save_forward;
    // The library and playlist panes are drawn again (the playing track's look changed).
    std::function<void()> repaint_views;
    // The one-line status panel: a passing text is not remembered; with `restore` the
    // remembered text comes back (the text is then ignored).
    std::function<void(const std::string& text, bool passing, bool restore)> short_message;
    // The library's "Playlist" view and the library tree show a changed PlayCount.
    std::function<void()> play_count_changed;
    // The player's keys and buttons are disabled while the playlist renders to files.
    std::function<void(bool enabled)> player_controls_enabled;
};

// The player as one part of the program: the audio chain and its output, the volume control
// over the sound card's lines, the equaliser bands, the pitch, the automatic level control and
// the player itself, linked to the playlist panes for its tracks. Until SelectSoundCard has run
// there is no chain and the duties do nothing.
//
// User-interface thread only; everything handed in must outlive the part.
class PlayerPart : public Part {
public:
    // Name of the environment variable that sends the audio nowhere ("null").
    static constexpr const char* kOutputVariable = "JUKORA_AUDIO_OUTPUT";
    // How long the Next and Previous lamps light when pressed.
    static constexpr int kFlashMs = 300;
    // The warning when no sound card can play ("\r" is a line break).
    static constexpr const char* kNoSoundCardMessage =
        "Jukora could not locate a suitable Sound Card.\r\rEnsure that the correct driver for the "
        "Sound Card is\rinstalled and that \"Preferred Playback Device\" in\rControl Panel > "
        "Multimedia > Properties > Audio\ris correct for the Sound Card.";

    PlayerPart(core::Settings& settings, database::Database& db, core::Dialogs& dialogs,
               const core::Clock& clock, PlaylistPanes& playlists, std::string program_name,
               std::string tracks_played_log);
    ~PlayerPart() override;
    PlayerPart(const PlayerPart&) = delete;
    PlayerPart& operator=(const PlayerPart&) = delete;

    void SetLinks(PlayerPartLinks links) { links_ = std::move(links); }
    const PlayerPartLinks& Links() const { return links_; }
    // What the player shows; null (the default) shows nothing. The window connects it.
    void SetDisplay(playback::PlayerDisplay* display) { display_.target = display; }
    // Where the volume, band and pitch sliders are drawn.
    void SetVolumeDisplay(playback::VolumeControl::DisplayCallback callback);
    void SetBandDisplay(std::function<void(int band, int position)> callback);
    void SetPitchDisplay(std::function<void(int position)> callback);
    // The level gauges' clipping marks.
    void SetClippingDisplay(std::function<void(bool left, bool right)> callback);

    // The output to use: Null when the environment variable says "null" or the program starts
    // hidden (nobody would answer the sound card warning), else the sound server.
    static AudioOutputKind ChooseOutputKind(bool start_hidden);

    // SelectSoundCard and the levels of start-up: builds the chain on the chosen output, finds
    // the mixer lines, sets the volume controls from the settings, the equaliser, the pitch
    // and "BypassEq". False when the sound server has no device that plays (the caller shows
    // kNoSoundCardMessage and terminates).
    [[nodiscard]] bool SelectSoundCard(AudioOutputKind kind);
    bool Ready() const { return player_ != nullptr; }

    // The parts, once SelectSoundCard succeeded (null before).
    playback::Player* GetPlayer() { return player_.get(); }
    playback::AudioChain* Chain() { return chain_.get(); }
    playback::VolumeControl* Volume() { return volume_.get(); }
    playback::EqualiserBands* Bands() { return bands_.get(); }
    playback::MasterPitch* Pitch() { return pitch_.get(); }

    // The restart playlist of the previous run is waiting for the Play button (start-up
    // without "/R").
    void SetResumePending(bool pending) { resume_pending_ = pending; }
    bool ResumePending() const { return resume_pending_; }

    // --- Buttons that need more than the player ---------------------------------------------

    // NextBtnMouseUp / PrevBtnMouseUp: the history steps of the next-track choice, the lamp
    // flashed, and the current track stopped so that the player asks for its next track.
    void NextBtnMouseUp(bool right_button);
    void PrevBtnMouseUp(bool right_button);
    // A playlist row chosen to play now (Enter, double click, its icon): the current track
    // ends (with a crossfade when on) and a stop request lets the chosen one still play.
    void PlaySelected();
    // A library track to play now: the next choice takes it.
    void PlayNow(int index);
    // emiCopyToWave confirmed: the playlist is rendered into WAV files in `folder` ("WavePath"),
    // named with sequence numbers when `prefix` ("PrefixWave"). Shuffle and repeat are off while
    // it runs and come back afterwards; so does crossfading.
    void CopyToWave(const std::string& folder, bool prefix);
    bool Rendering() const;
    // The level gauges saw clipping.
    void ClippingSeen(bool left, bool right);
    // [Display] "SpectrumKind": 1 lines, 3 bars.
    int SpectrumKind() const;
    void SetSpectrumKind(int kind);

    // The faster timer: while the player waits for something finer than the 100 ms tick (a
    // fade step, a port), the owner calls FastTick every few ms.
    bool NeedsFastTick() const;
    void FastTick();

    // Part.
    void HiTick(TimePoint now) override;
    void OneSecondTick(TimePoint now) override;
    void StoreSettings(core::Settings& settings) override;
    void ShutDown() override;

private:
    // Forwards to the window's display while one is connected.
    struct ForwardingDisplay final : playback::PlayerDisplay {
        playback::PlayerDisplay* target = nullptr;
        void SetIndicator(playback::PlayerIndicator indicator,
                          playback::IndicatorLook look) override;
        void SetXFadeLook(int look) override;
        void SetMarqueeText(playback::Marquee marquee, const std::string& text) override;
        void SetWindowTitle(const std::string& title) override;
        void SetPositionRange(int minimum_ms, int maximum_ms) override;
        void SetPosition(int position_ms) override;
        void SetTime(int ms, bool minus) override;
        void SetTrackFormat(const std::string& mode, const std::string& sample_rate,
                            const std::string& bit_rate) override;
        void SetOverload(bool left, bool right) override;
        void SetSpectrumScale(double scale) override;
    };

    std::unique_ptr<platform::AudioOutput> MakeOutput(AudioOutputKind kind);
    playback::PlayerHost MakeHost();
    playback::PlayerSettings MakePlayerSettings() const;
    void LinkNextTrack();
    void Flash(playback::PlayerIndicator lamp);
    void CountPlayed(int index);
    // The mixer lines again after the sound server went away and came back.
    void ReopenMixerLines(int timeout_ms);
    void MakePreListenPlayer(const platform::AudioDevices& devices, int device);
    // PreListen: the record plays on the pre-listen device from "PreListenSldr", when that
    // device is set and pre-listening is enabled.
    void PreListen(int index);
    void Log(const std::string& text, bool error) const;

    core::Settings& settings_;
    database::Database& db_;
    core::Dialogs& dialogs_;
    const core::Clock& clock_;
    PlaylistPanes& playlists_;
    const std::string program_name_;
    const std::string tracks_played_log_;
    PlayerPartLinks links_;
    ForwardingDisplay display_;
    playback::VolumeControl::DisplayCallback volume_display_;
    std::function<void(int, int)> band_display_;
    std::function<void(int)> pitch_display_;
    std::function<void(bool, bool)> clipping_display_;
    bool resume_pending_ = false;
    // Trying the lost volume lines again: every kReopenSeconds, waiting kQuickReopenMs at most
    // (a frozen server must not hold the window); a failure is logged once per loss.
    static constexpr int kReopenSeconds = 5;
    static constexpr int kQuickReopenMs = 250;
    int seconds_since_reopen_ = 0;
    bool reopen_tried_with_output_ = false;
    bool reopen_failure_logged_ = false;
    // Shuffle and repeat as they were when rendering to files began.
    bool render_restore_shuffle_ = false;
    bool render_restore_repeat_ = false;
    bool shut_down_ = false;
    // The Next or Previous lamp flashed by its button, dark again at flash_off_.
    std::optional<playback::PlayerIndicator> flashing_;
    core::Clock::Tick flash_off_{};

    // In the order they are made; destroyed the other way round (the lines before the output
    // they watch, the player before everything it drives).
    platform::PulseAudioOutput* pulse_output_ = nullptr; // owned by the chain
    std::unique_ptr<playback::AudioChain> chain_;
    std::unique_ptr<platform::MixerLines> mixer_lines_;
    std::unique_ptr<playback::VolumeLines> volume_lines_;
    playback::MixerVolumeLines* mixer_volume_lines_ = nullptr; // volume_lines_ when real
    std::unique_ptr<playback::VolumeControl> volume_;
    std::unique_ptr<playback::EqualiserBands> bands_;
    std::unique_ptr<playback::MasterPitch> pitch_;
    std::unique_ptr<playback::AutoLevelControl> level_control_;
    std::unique_ptr<playback::Player> player_;
    // The pre-listen player on its own device ("PLDeviceID"); null without a second device.
    std::unique_ptr<playback::PreListenPlayer> pre_listen_;
};

} // namespace jk::jukebox
