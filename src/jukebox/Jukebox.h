#pragma once

#include "core/Clock.h"
#include "core/CommandLine.h"
#include "core/DialogMemory.h"
#include "core/Dialogs.h"
#include "core/ErrorCounter.h"
#include "core/IniFile.h"
#include "core/RandomSource.h"
#include "core/Settings.h"
#include "core/UserInterface.h"
#include "core/VersionInfo.h"
#include "database/Database.h"
#include "database/DatabaseFile.h"
#include "database/Volumes.h"
#include "jukebox/LibraryPanes.h"
#include "jukebox/MaintPanelCountdown.h"
#include "jukebox/NormalisationScanner.h"
#include "jukebox/Part.h"
#include "jukebox/PlayerPart.h"
#include "jukebox/PlaylistPanes.h"
#include "jukebox/SearchSession.h"
#include "jukebox/StopMarkers.h"
#include "jukebox/WindowHost.h"
#include "metadata/FileInfo.h"
#include "platform/AppFolders.h"
#include "platform/InstanceChannel.h"
#include "platform/ProcessRunner.h"
#include "platform/VolumeTable.h"

#include <array>
#include <chrono>
#include <string>

namespace jk::jukebox {

// The files the program reads and writes itself in its user-files folder, by role (the stop
// markers are StopMarkers').
struct FileNames {
    std::string settings;       // program name + ".ini"
    std::string default_skin;   // "DefaultSkin.bml"
    std::string startup_script; // "Startup.bat"

    static FileNames For(const std::string& user_files_folder, const std::string& program_name);
};

// What the entry routine found out before the main window exists.
struct StartupInfo {
    core::CommandLine command_line;
    platform::AppFolders folders;
    core::VersionInfo version;
};

// The program put together from its parts, with its start-up and shut-down sequences, without
// any window toolkit. The main window owns one Jukebox, calls its steps in order and forwards its
// timers and events. The parts' timer duties, settings and shut-down steps run in the order of
// one fixed list (parts_). Everything runs on the user-interface thread.
class Jukebox {
public:
    // `ui`, `host`, `runner`, `volume_table` and `clock` must outlive the Jukebox. `clock` is
    // the program's one clock: every part that reads the time reads it there.
    Jukebox(StartupInfo info, core::UserInterface& ui, WindowHost& host,
            platform::ProcessRunner& runner, const platform::VolumeTable& volume_table,
            const core::Clock& clock);

    // The toolkit-free steps of the main window's creation, in their order: removal of old
    // versions' files, the settings echo into the log, the program section of the settings, the
    // stop markers, the first phase of the settings, the window's place, size and layout, timers
    // and the "started" lines of the log.
    void CreateSteps();
    // The second half of start-up. Returns false when start-up cannot go on (the caller then
    // terminates).
    bool ProgramInit();

    // The 100 ms tick and the one-second task: every part's duty in the list's order, all told
    // the same time, read once from the clock.
    void HiTick();
    void OneSecondTick();

    // A message from another start of the program or from the remote control; returns the answer
    // sent back to the sender. Ignored (answer 0) before start-up has finished and while shutting
    // down.
    int32_t HandleInstanceMessage(const platform::InstanceMessage& message);

    // The shut-down sequence; ends with ProgramTerminate. Further calls do nothing.
    void ShutDownProgram();
    // The final release step, also used when start-up cannot go on.
    void ProgramTerminate();
    // Log lines of the window's last moments.
    void LogClosing();
    void LogEnded();

    // Event recording switched (the log window's box): kept in [Performance] "EnableEventLog".
    void SetEventRecording(bool enabled);

    // The maintenance button panel: the tools button, and a press on one of its buttons (which
    // starts its countdown again).
    void ToggleMaintPanel() { maint_panel_.Toggle(); }
    void MaintPanelTouched() { maint_panel_.Touched(); }

    // The search window: does nothing in a secondary instance; otherwise shows it and, when a
    // search added tracks, checks the database and refreshes the volume status. `automatic`:
    // "/SS".
    void OpenSearch(bool automatic = false);
    // What start-up asked for at its end: nothing, open the search window ("/S", or OK to
    // the empty-database advice), or "/SS" (search without interaction). The window starts it once
    // start-up has finished.
    SearchRequest SearchRequestedAtStart() const { return search_requested_; }

    // A help topic asked for (the empty-database advice's Help, the "Help Guide" button). Until
    // the help guide exists, a message says where help is: the README beside the program.
    void OpenHelp(int topic);
    // That message, naming `readme` (the README file's path).
    static std::string HelpLocationMessage(const std::string& readme);
    // The README beside the program (the build puts it there).
    static constexpr const char* kReadmeFileName = "README.md";

    // System power events.
    void PowerSuspending();
    void PowerResumed();

    bool Terminating() const { return terminating_; }
    bool Initialised() const { return initialised_; }

    const StartupInfo& Info() const { return info_; }
    core::Settings& Settings() { return settings_; }
    core::Dialogs& Dialogs() { return dialogs_; }
    core::DialogMemory& DialogAnswers() { return dialog_memory_; }
    core::ErrorCounter& Errors() { return errors_; }
    database::Database& Db() { return database_; }
    database::Volumes& Volumes() { return volumes_; }
    LibraryPanes& Library() { return library_; }
    PlaylistPanes& Playlists() { return playlist_; }
    PlayerPart& Player() { return player_; }
    SearchSession& Search() { return search_; }
    NormalisationScanner& Normaliser() { return normaliser_; }
    metadata::FileInfoReader& FileInfo() { return file_info_; }
    bool PreviousShutDownClean() const { return previous_shutdown_clean_; }
    bool FirstRunOfVersion() const { return first_run_of_version_; }

private:
    void EchoSettingsIntoLog();
    void OpenSettingsFile();
    void PlaceWindow();
    void RunStartupScript();
    void SaveSettingsFile();
    core::SettingsContext MakeSettingsContext() const;
    database::DatabaseFileHooks DatabaseHooks();
    NormalisationHooks MakeNormalisationHooks();
    database::VolumeHooks MakeVolumeHooks();
    void AvailabilityChanged();
    void ListParts();
    void LinkPlaylist();
    void LinkPlayer();

    StartupInfo info_;
    core::UserInterface& ui_;
    WindowHost& host_;
    platform::ProcessRunner& runner_;
    // The program's one clock and one source of random numbers, handed to the parts that use
    // them.
    const core::Clock& clock_;
    core::RandomSource random_;

    FileNames files_;
    core::IniFile ini_;
    core::IniFile::LoadStatus ini_status_ = core::IniFile::LoadStatus::Missing;
    core::Settings settings_;
    core::DialogMemory dialog_memory_;
    core::Dialogs dialogs_;
    core::ErrorCounter errors_;
    database::Database database_;
    database::DatabaseFile database_file_;
    database::Volumes volumes_;
    LibraryPanes library_;
    PlaylistPanes playlist_;
    PlayerPart player_;
    metadata::FileInfoReader file_info_;
    SearchSession search_;
    NormalisationScanner normaliser_;
    MaintPanelCountdown maint_panel_;
    StopMarkers stop_markers_;
    // The duties of what lives below the jukebox, in the list beside the parts.
    Duties error_duties_;
    Duties dialog_duties_;
    Duties database_duties_;
    Duties volume_duties_;
    // Every part, in the order its duties run: the one-second duties and the settings in this
    // order, the shut-down steps in the reverse one.
    std::array<Part*, 10> parts_{};
    SearchRequest search_requested_ = SearchRequest::None;

    bool previous_shutdown_clean_ = true;
    bool first_run_of_version_ = false;
    bool initialised_ = false;
    bool terminating_ = false;
    bool terminated_ = false;
};

} // namespace jk::jukebox
