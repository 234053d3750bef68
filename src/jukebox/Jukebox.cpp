/*
 * Builds the program's parts, wires them together and runs start-up, the timer ticks and
 * shut-down. The constructor's initialiser list hands each part references to the settings,
 * database, dialogs and clock. LinkPlaylist, LinkPlayer and ListParts then connect their callbacks
 * through lambdas that capture this and fill parts_, the list every tick and shut-down step walks.
 * Start-up needs CreateSteps (log, first settings phase, window placement) before ProgramInit
 * (second phase, sound card, database, view, command line). ShutDownProgram stops the parts in
 * reverse order, stores the settings and ends through ProgramTerminate, which runs only once.
 */
#include "jukebox/Jukebox.h"

#include "core/AtomicFile.h"
#include "core/EventLog.h"
#include "core/TracksPlayedLog.h"
#include "core/Utf8.h"
#include "jukebox/QuietFiles.h"
#include "platform/Memory.h"
#include "platform/MountTable.h"

#include <filesystem>

namespace jk::jukebox {

// The folder is joined without a separator, so it must already end with one: "/home/u/.jk/" and
// "jk" give "/home/u/.jk/jk.ini".
FileNames FileNames::For(const std::string& folder, const std::string& program_name) {
    FileNames f;
    f.settings = folder + program_name + ".ini";
    f.default_skin = folder + "DefaultSkin.bml";
    f.startup_script = folder + "Startup.bat";
    return f;
}

Jukebox::Jukebox(StartupInfo info, core::UserInterface& ui, WindowHost& host,
                 platform::ProcessRunner& runner, const platform::VolumeTable& volume_table,
                 const core::Clock& clock)
    : info_(std::move(info)), ui_(ui), host_(host), runner_(runner), clock_(clock),
      random_(core::RandomSource::SeededFrom(clock_)),
      files_(FileNames::For(info_.folders.user_files_folder, info_.command_line.program_name)),
      ini_(files_.settings), dialogs_(ui, dialog_memory_), database_(clock_),
      database_file_(database_, clock_, dialogs_, info_.folders.user_files_folder, DatabaseHooks()),
      volumes_(database_, volume_table, settings_.offline_tracks.drives_to_poll, &dialogs_,
               MakeVolumeHooks()),
      library_(database_, dialogs_, settings_),
      playlist_(database_, dialogs_, random_, clock_,
                {info_.folders.user_files_folder, info_.command_line.program_name,
                 info_.command_line.saving_allowed}),
      player_(settings_, database_, dialogs_, clock_, playlist_, info_.command_line.program_name,
              info_.folders.user_files_folder + core::TracksPlayedLog::kFileName),
      search_(database_, volumes_, volume_table, file_info_, dialogs_, settings_,
              library_.SearchLinks(), info_.folders.user_files_folder),
      normaliser_(database_, volumes_, dialogs_, clock_, MakeNormalisationHooks()),
      maint_panel_([this] { return host_.MaintWindowOpen(); },
                   [this](bool open) { host_.SetMaintPanelOpen(open); }),
      stop_markers_(info_.folders.user_files_folder, [this] { host_.PressPowerButton(); }) {
    // Labels shown for a file come from the root the volume table gives for its path, named by
    // volumes_, so they match the upper-cased names stored in the records.
    file_info_.SetVolumeLabelFunction([this, &volume_table](const std::string& path) {
        return volumes_.GetVolumeName(volume_table.RootOf(path));
    });
    database_.SetProgress(dialogs_.LargeProgress());
    library_.SetTrackIconFunction([this](int index) { return volumes_.TrackStatusToIcon(index); });
    // Started hidden, no dialog is ever seen: questions take their default answers.
    dialogs_.SetUnattended(info_.command_line.start_hidden);
    database_file_.SetSavingAllowed(info_.command_line.saving_allowed);
    database_file_.SetOnNetworkDrive(info_.folders.user_files_on_network);
    // Error messages appear as red temporary messages for the number of seconds the errors part
    // asks for.
    errors_.SetRedMessage([this](const std::string& text, int seconds) {
        dialogs_.ShowTempMsg(text, core::TempMsgKind::Red, seconds, false);
    });
    // The links are made only after every part is built, because their lambdas call into other
    // parts.
    LinkPlaylist();
    LinkPlayer();
    ListParts();
}

void Jukebox::LinkPlaylist() {
    PlaylistPanesLinks links;
    links.availability = [this](int index) { return volumes_.TrackAvailabilityStatus(index); };
    links.playlist_changed = [this] { library_.PlaylistChanged(); };
    // GetPlayer can return null, in which case there is no track to stop; the current track
    // otherwise fades out.
    links.stop_track = [this] {
        if (playback::Player* player = player_.GetPlayer()) {
            player->StopPlayingCurrentTrack(playback::StopMode::Fade);
        }
    };
    links.play_row = [this] { player_.PlaySelected(); };
    playlist_.SetLinks(std::move(links));
    // The library reads the playlist's keys on demand, so it always sees the current playlist.
    library_.SetPlaylistKeysSource([this] { return playlist_.Keys(); });
    LibraryPlaylistLinks to_playlist;
    to_playlist.add = [this](const std::string& name, int first, int last) {
        playlist_.AddLibraryItem(name, first, last);
    };
    // Shift+Enter replaces the playlist and then acts as the Next button, which starts it.
    to_playlist.replace = [this](const std::string& name, int first, int last) {
        playlist_.ReplaceWithLibraryItem(name, first, last);
        player_.NextBtnMouseUp(false);
    };
    to_playlist.remove = [this](const std::string& name, int first, int last) {
        playlist_.RemoveLibraryItem(name, first, last);
    };
    // Immediate play, or prelistening, does nothing while no player exists.
    to_playlist.play_now = [this](int index, bool prelisten) {
        if (playback::Player* player = player_.GetPlayer()) {
            player->PlayImmediate(index, prelisten);
        }
    };
    library_.SetPlaylistLinks(std::move(to_playlist));
}

void Jukebox::LinkPlayer() {
    PlayerPartLinks links;
    // Runs the empty-database check, then tells the player whether a database is open.
    links.check_for_db = [this] {
        database_file_.CheckForDb();
        return database_file_.IsOpen();
    };
    links.play_count_changed = [this] { library_.PlaylistChanged(); };
    player_.SetLinks(std::move(links));
}

void Jukebox::ListParts() {
    error_duties_.one_second = [this](Part::TimePoint) { errors_.OneSecondTick(); };
    dialog_duties_.one_second = [this](Part::TimePoint) { dialogs_.OneSecondTick(); };
    // At shut-down, the remembered dialog answers are written back into the settings in encoded
    // form.
    dialog_duties_.store_settings = [this](core::Settings& settings) {
        settings.main_form.dialog_user_mr = dialog_memory_.Encode();
    };
    database_duties_.one_second = [this](Part::TimePoint now) {
        database_file_.OneSecondTick(now, false);
    };
    database_duties_.shut_down = [this] { database_file_.CloseDatabase(); };
    // The poll setting is read every second, so switching polling on or off takes effect without a
    // restart.
    volume_duties_.one_second = [this](Part::TimePoint) {
        volumes_.OneSecondTimerTask(settings_.offline_tracks.poll_drives);
    };
    LibraryPanesSources sources;
    // The library sees the program as started only once ProgramInit has set initialised_.
    sources.started = [this] { return initialised_; };
    // The idle count is the screen saver's: kept only while a screen saver is chosen.
    sources.idle_seconds = [this] {
        return settings_.screen.ss_type != 0 ? host_.IdleSeconds() : 0;
    };
    sources.library_windows_open = [this] { return host_.LibraryWindowOpen(); };
    library_.SetSources(std::move(sources));
    // The stop markers come last: a stop asked for in this second finds every other duty done.
    // The playlist comes after the database and the library it reads and reloads, so at
    // shut-down it writes the restart playlist while the database is still open.
    // The player follows the playlist it takes its tracks from; at shut-down it stops first.
    parts_ = {&error_duties_, &dialog_duties_, &database_duties_, &volume_duties_, &normaliser_,
              &library_,      &playlist_,      &player_,          &maint_panel_,   &stop_markers_};
}

// Only the status hooks are set; the cache hooks stay empty, so Volumes treats no track as cached.
database::VolumeHooks Jukebox::MakeVolumeHooks() {
    database::VolumeHooks hooks;
    // A volume gone or back, or a file found missing, changes what the view shows.
    hooks.status_changed = [this] { AvailabilityChanged(); };
    hooks.online_changed = [this](int) { AvailabilityChanged(); };
    return hooks;
}

void Jukebox::AvailabilityChanged() {
    // The view reloads only after start-up and while no library window is open.
    library_.AvailabilityChanged(initialised_ && !host_.LibraryWindowOpen());
}

NormalisationHooks Jukebox::MakeNormalisationHooks() {
    NormalisationHooks hooks;
    hooks.database_open = [this] { return database_file_.IsOpen(); };
    hooks.panel_changed = [this] { host_.NormalisationPanelChanged(); };
    return hooks;
}

database::DatabaseFileHooks Jukebox::DatabaseHooks() {
    database::DatabaseFileHooks hooks;
    // The database file asks for a user-driven volume refresh, so the progress message may show.
    hooks.update_volume_status = [this] { volumes_.UpdateDBVolumeStatus(false); };
    // Volumes and the library builder follow the database's open state; UpdateDBVolumeStatus does
    // nothing while it is closed.
    hooks.open_changed = [this](bool open) {
        volumes_.SetDatabaseOpen(open);
        library_.Builder().SetDatabaseOpen(open);
    };
    hooks.show_view_names = [this] { library_.ShowViewNames(); };
    // The empty-database advice's OK: the search window opens once start-up has finished.
    hooks.open_search_window = [this] { search_requested_ = SearchRequest::OpenWindow; };
    hooks.open_help = [this](int topic) { OpenHelp(topic); };
    hooks.view_mode_changed = [this] { library_.ViewModeChanged(); };
    // Reloads the view at the node now selected, keeping the user's place.
    hooks.reload_view = [this] { library_.LoadView(library_.CurrentItem().node); };
    return hooks;
}

std::string Jukebox::HelpLocationMessage(const std::string& readme) {
    return "The Help Guide is not part of this version yet.\n\nHelp on setting up and using "
           "Jukora is in the file\n" +
           readme +
           "\n\nTo catalogue your music: press \"Tools\" in the player, then \"Search\", add "
           "the folders that hold your music files to the search list and press Search.";
}

void Jukebox::OpenHelp(int topic) {
    // The readme is expected beside the executable; the topic number is only logged.
    const std::string readme = info_.folders.exe_folder + kReadmeFileName;
    core::WriteLog("Help topic " + std::to_string(topic) + " asked for: pointed to " + readme);
    // Only OK to press: the answer says nothing.
    static_cast<void>(dialogs_.MyMessageDlg(HelpLocationMessage(readme), core::DlgAlign::Left,
                                            core::DlgKind::Information, core::mbOK, core::mbOK, 1,
                                            false));
}

void Jukebox::CreateSteps() {
    // Files of older versions that nothing reads any more.
    for (const char* old :
         {"EventLog.txt", "EventLog1.txt", "EventLog2.txt", "RestartPlaylist.jkr"}) {
        Remove(info_.folders.user_files_folder + old);
    }

    // The settings are echoed into the log before anything loads or rewrites them, so the log
    // holds them as found at start.
    EchoSettingsIntoLog();
    // Logs the drive type of the folder that holds the user files.
    core::WriteLog("Program drive type = " + platform::DriveTypeName(platform::DriveTypeOfPath(
                                                 info_.folders.user_files_folder)));
    OpenSettingsFile();
    stop_markers_.AtStartUp();
    // The first phase brings the window layout and the dialog memory text, both needed before the
    // window is placed and any dialog is shown.
    settings_.LoadSettings(ini_, core::SettingsPhase::First, MakeSettingsContext());
    dialog_memory_ = core::DialogMemory::Decode(settings_.main_form.dialog_user_mr);
    // After the first phase: the window's size, columns and panels come with it.
    PlaceWindow();

    host_.ArrangePanels();
    // Timers start here, before ProgramInit opens the database.
    host_.SetTimersEnabled(true);
    // Genre numbers in tags are named from the list beside the program; without it (logged)
    // the standard list stands in.
    metadata::GenreList genres;
    genres.LoadID3GenreList(info_.folders.exe_folder);
    file_info_.SetGenres(std::move(genres));

    core::WriteLog("Jukora started");
    core::WriteLog("Program Path = " + info_.folders.exe_folder);
    // Logs the free space on the volume that holds the executable.
    const std::string root = platform::VolumeRootOf(info_.folders.exe_folder);
    core::WriteLog("Drive " + root +
                   ": free space = " + std::to_string(platform::FreeBytesOf(root)));
    core::WriteLog("", false);
}

void Jukebox::EchoSettingsIntoLog() {
    // On a first start, an empty settings file is created so later loading finds it; there is
    // nothing to echo then.
    if (!Exists(files_.settings)) {
        // A first start: the settings file exists, empty, before anything reads it.
        std::string error;
        if (!core::WriteFileAtomically(files_.settings, "", &error)) {
            core::WriteLog("Unable to create " + files_.settings + " - " + error, true, true);
        }
        return;
    }
    core::IniFile echo;
    if (echo.Load(files_.settings) == core::IniFile::LoadStatus::Unreadable) {
        return; // opening the settings file next says why
    }
    core::WriteLog("", false);
    core::WriteLog(info_.command_line.program_name + ".ini :", false);
    for (const auto& line : echo.RawLines()) {
        if (line.empty()) {
            continue;
        }
        // Section headers are indented by nine spaces and every other line by a tab; blank lines
        // are skipped.
        core::WriteLog((line[0] == '[' ? std::string(9, ' ') : std::string("\t")) + line, false);
    }
}

void Jukebox::OpenSettingsFile() {
    // The load status is kept: it decides below, and at shut-down, whether the file may be
    // rewritten.
    ini_status_ = ini_.Load(files_.settings);
    using Status = core::IniFile::LoadStatus;
    if (ini_status_ == Status::Unreadable) {
        core::WriteLog("Settings file " + files_.settings +
                           " cannot be read - defaults are used and it is left as it is until "
                           "shut-down",
                       true, true);
    }
    for (const auto& problem : ini_.Problems()) {
        core::WriteLog("Settings file: " + problem, true, true);
    }

    // The program section, read with the full version, says whether the last run shut down cleanly
    // and whether this version runs for the first time.
    const auto program = settings_.StartUpProgramSection(ini_, info_.version.Full());
    previous_shutdown_clean_ = program.previous_shutdown_clean;
    first_run_of_version_ = program.first_run_of_version;
    if (first_run_of_version_) {
        // A new version removes the default skin file at start-up.
        Remove(files_.default_skin);
    }
    // "ShutDownOk" is now false on disk, so a crash is noticed at the next start. A file we could
    // not read cleanly is left alone until shut-down writes a complete one.
    if (ini_status_ == Status::Ok || ini_status_ == Status::Missing) {
        SaveSettingsFile();
    }
}

void Jukebox::PlaceWindow() {
    const auto monitors = host_.Monitors();
    for (size_t i = 0; i < monitors.size(); ++i) {
        const auto& m = monitors[i];
        core::WriteLog("Monitor Info : Index = " + std::to_string(i) +
                       ", Left = " + std::to_string(m.left) + ", Top = " + std::to_string(m.top) +
                       ", Width = " + std::to_string(m.width) +
                       ", Height = " + std::to_string(m.height));
    }
    // Places the layout's normal rectangle onto the monitors, falling back on the window's current
    // rectangle, or an empty one when the host reports none.
    WindowLayout layout = LayoutFromSettings(settings_);
    const auto now = host_.CurrentLayout();
    const WindowPlacement placement =
        PlaceOnMonitors(layout.normal, now ? now->normal : WindowRect{}, monitors);
    layout.normal = placement.rect;
    host_.ApplyLayout(layout);
    core::WriteLog("JK Monitor = " + std::to_string(placement.monitor));
}

core::SettingsContext Jukebox::MakeSettingsContext() const {
    core::SettingsContext context;
    context.desktop_folder = info_.folders.desktop_folder;
    context.exe_volume_root = platform::VolumeRootOf(info_.folders.exe_folder);
    context.user_files_on_network = info_.folders.user_files_on_network;
    context.first_run_of_version = first_run_of_version_;
    context.previous_shutdown_clean = previous_shutdown_clean_;
    return context;
}

bool Jukebox::ProgramInit() {
    core::WriteLog("", false);
    settings_.LoadSettings(ini_, core::SettingsPhase::Second, MakeSettingsContext());
    if (first_run_of_version_) {
        // A new version forgets the remembered dialog answers.
        dialog_memory_.Reset();
    }
    core::EventLog::Instance().SetEnabled(settings_.performance.enable_event_log);

    // Started hidden, nobody would see the sound card warning: the null output plays.
    if (!player_.SelectSoundCard(PlayerPart::ChooseOutputKind(info_.command_line.start_hidden))) {
        dialogs_.MyMessageDlg(PlayerPart::kNoSoundCardMessage, core::DlgAlign::Left,
                              core::DlgKind::Warning, core::mbOK, core::mbOK, 1, false);
        ProgramTerminate();
        return false;
    }

    RunStartupScript();

    database_file_.SetNoOfBackups(settings_.backup.no_of_backups);
    // The wait time is set before the database opens, so it is in force for the first
    // IsTrackOnline.
    volumes_.SetWaitForOfflineTrack(settings_.offline_tracks.wait_for_offline_track);
    // A database that cannot be opened ends the program.
    if (!database_file_.OpenDatabase()) {
        ProgramTerminate();
        return false;
    }
    // Opening read the whole file and built temporary lists: give that peak back.
    platform::ReleaseFreedMemory();
    // Started hidden, nobody could answer the empty-database advice.
    if (!info_.command_line.start_hidden) {
        database_file_.CheckForDb();
    }
    library_.SetReady(true);
    library_.LoadView();
    normaliser_.SetScanIntervalPos(settings_.normalize.scan_interval_pos);
    // Started hidden, nobody could answer the offer to measure the gains.
    if (!info_.command_line.start_hidden) {
        normaliser_.OfferScanAtStartUp(settings_.normalize.auto_normalize);
    }

    playlist_.LoadSettings(settings_);
    playlist_.RefreshSavedLists();

    dialogs_.HideTempMsg(false);
    host_.SetPanelsEnabled(true);
    // Set only after every step above; instance messages and the library's started check are
    // turned away until now.
    initialised_ = true;

    // Switches are compared upper-cased, so "/s" works as "/S". With no switch, the resume offer
    // depends on a restart playlist on disk.
    const std::string first = core::ToUpperUtf8(info_.command_line.first_parameter);
    if (first == "/S" || first == "/SS") {
        search_requested_ =
            first == "/S" ? SearchRequest::OpenWindow : SearchRequest::SearchAndClose;
    } else if (first == "/R") {
        playlist_.ResumePlaying();
    } else if (std::filesystem::exists(playlist_.RestartPath())) {
        // The Play button on an empty playlist brings the last run's playlist back.
        player_.SetResumePending(true);
    }
    // Any other parameter is taken as the name of a saved playlist and is passed as given, not
    // upper-cased.
    if (!first.empty() && first != "/S" && first != "/SS" && first != "/R") {
        playlist_.AddSavedNamed(info_.command_line.first_parameter);
    }
    return true;
}

void Jukebox::OpenSearch(bool automatic) {
    // Without saving allowed, the search window does not open, since new tracks could not be kept.
    if (!info_.command_line.saving_allowed) {
        return;
    }
    if (host_.ShowSearchPathsForm(automatic) == SearchWindowResult::NewTracks) {
        // New tracks are checked for integrity first, then their volumes are mapped.
        database_file_.CheckdbIntegrity();
        volumes_.UpdateDBVolumeStatus(false);
    }
}

void Jukebox::RunStartupScript() {
    if (!Exists(files_.startup_script)) {
        return;
    }
    std::string error;
    // The script runs detached under /bin/sh in the user files folder; a failure is only logged,
    // and start-up goes on.
    if (!runner_.StartDetached("/bin/sh", {files_.startup_script}, info_.folders.user_files_folder,
                               error)) {
        core::WriteLog("Unable to run " + files_.startup_script + " - " + error, true, true);
    }
}

void Jukebox::HiTick() {
    // Ticks stop once shut-down or termination has begun, so no part runs while others are
    // stopping.
    if (terminating_) {
        return;
    }
    const Part::TimePoint now = clock_.Now();
    // Parts tick in list order, the order ListParts explains.
    for (Part* part : parts_) {
        part->HiTick(now);
    }
}

void Jukebox::OneSecondTick() {
    if (terminating_) {
        return;
    }
    const Part::TimePoint now = clock_.Now();
    for (Part* part : parts_) {
        part->OneSecondTick(now);
    }
}

int32_t Jukebox::HandleInstanceMessage(const platform::InstanceMessage& message) {
    // Messages from another instance are answered 0 before start-up has finished or once the
    // program is ending; a handled message is answered 1.
    if (!initialised_ || terminating_) {
        return 0;
    }
    switch (message.kind) {
    case platform::InstanceMessage::Kind::Activate:
        host_.RaiseMainWindow();
        return 1;
    case platform::InstanceMessage::Kind::CopyData:
        core::WriteLog("Message received from another instance : " + message.text);
        return 1;
    case platform::InstanceMessage::Kind::Command:
        core::WriteLog("Remote command received : " + std::to_string(message.param));
        return 1;
    }
    return 0;
}

void Jukebox::SetEventRecording(bool enabled) {
    // Setting the flag in the settings too makes the choice last past shut-down.
    settings_.performance.enable_event_log = enabled;
    core::EventLog::Instance().SetEnabled(enabled);
}

void Jukebox::PowerSuspending() {
    core::WriteLog("System powered down or suspended");
    // Timers stop while the system sleeps and restart on resume.
    host_.SetTimersEnabled(false);
}

void Jukebox::PowerResumed() {
    core::WriteLog("System resumed");
    host_.SetTimersEnabled(true);
}

void Jukebox::ShutDownProgram() {
    if (terminating_) {
        return;
    }
    // Set before anything else, so a second call, and any tick, return at once.
    terminating_ = true;
    host_.SetTimersEnabled(false);
    host_.SetPanelsEnabled(false);
    dialogs_.HideTempMsg(true);
    // Each part stops before the parts listed ahead of it, which it may use.
    for (auto part = parts_.rbegin(); part != parts_.rend(); ++part) {
        (*part)->ShutDown();
    }
    // Taken before the window is minimised, which would change what it reports.
    if (const auto layout = host_.CurrentLayout()) {
        StoreLayout(*layout, settings_);
    }
    host_.MinimiseApplication();

    // Settings are gathered from every part after all of them have stopped, in list order.
    for (Part* part : parts_) {
        part->StoreSettings(settings_);
    }
    settings_.SaveSettings(ini_);
    settings_.SaveOwnerSections(ini_);
    ProgramTerminate();
}

void Jukebox::ProgramTerminate() {
    // Runs once, whether reached from shut-down or from a failed start.
    if (terminated_) {
        return;
    }
    terminating_ = true;
    terminated_ = true;
    // The clean-shutdown mark is written even when the file was unreadable at start; the whole
    // file is saved here.
    settings_.MarkCleanShutDown(ini_);
    SaveSettingsFile();
    core::WriteLog("Freeing resources");
    host_.CloseMainWindow();
}

void Jukebox::SaveSettingsFile() {
    std::string error;
    // A failed save is only logged.
    if (!ini_.Save(&error)) {
        core::WriteLog("Unable to save the settings file - " + error, true, true);
    }
}

void Jukebox::LogClosing() {
    core::WriteLog("Jukora closing");
}

void Jukebox::LogEnded() {
    core::WriteLog("Jukora ended");
    core::WriteLog("", false);
}

} // namespace jk::jukebox
