#pragma once

#include "database/Database.h"
#include "database/TPollDrives.h"
#include "platform/VolumeTable.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace jk::core {
class Dialogs;
}

namespace jk::database {

// One volume as the database or the mount table sees it (a database volume entry or a mounted
// volume entry): the root its records' paths start with, its drive type, whether it is on line
// and its upper-cased name. Lists of entries are kept sorted.
struct VolumeEntry {
    std::string root; // mount point with a trailing "/"
    int drive_type = 0;
    bool online = false;
    std::string name;
    bool operator==(const VolumeEntry&) const = default;
    auto operator<=>(const VolumeEntry&) const = default;
};

// Availability of a track (TrackAvailabilityStatus).
enum TrackStatus : int {
    kTrackUnavailable = 0, // off line and not cached (also: no such record)
    kTrackOnFixedDisk = 1,
    kTrackOnline = 2,          // on a removable, network or CD volume that is present
    kTrackOnlineAndCached = 3, // ... with a copy in the disk cache as well
    kTrackCachedOnly = 4,      // off line, playable from the disk cache
};

// Results of CheckTrackFile.
enum TrackFileCheck : int {
    kTrackFileReachable = 0,
    kTrackVolumeAbsent = 1,
    kTrackFileMissing = 2, // also: the record has no file
};

// Where IsTrackOnline stands.
enum class TrackOnlineState { Online, Offline, Waiting };

// What this part asks of the rest of the program. Every member may be left empty: no cache,
// nothing to refresh.
struct VolumeHooks {
    // The disk cache: whether the record has a copy in the cache, whether the cache takes a
    // copy of its file, and the copy itself (true when the copy is there afterwards).
    std::function<bool(int index)> has_cached_copy;
    std::function<bool(int index)> cache_accepts;
    std::function<bool(int index)> copy_to_cache;
    // After the on-line state of the records was refreshed: reload the view when the library
    // filter hides off-line tracks, refresh the displays.
    std::function<void()> status_changed;
    // After CheckTrackFile changed a record's FileOnline: remove the playlist entries of tracks
    // that are no longer playable, refresh the displays.
    std::function<void(int index)> online_changed;
    // IsTrackOnline found the track's volume absent: show the track's titles in the player.
    std::function<void(int index)> show_track_titles;
};

// Volumes and track availability: keeps DriveType, VolumeLabel and FileOnline of every record
// true to the volumes mounted, moves the records of a volume mounted somewhere else to its new
// mount point, polls the drives in the background and tells whether a track can be played.
//
// Roots are mount points with a trailing "/". A record's root is the longest known root (the
// drives to poll and the volumes mounted now) its FileName starts with. The drives to poll are
// the roots where a database volume was ever found, kept in the settings as one text of roots
// separated by "|"; a root is added and never removed.
//
// Everything here runs on the user-interface thread except the poll, which only reads volume
// information on its own thread; the database, the settings text and the dialogs are touched
// only by the caller's thread. The database, the volume table, the drives-to-poll text and the
// dialogs (may be null) must outlive this object.
class Volumes {
public:
    // Separator of the roots in the drives-to-poll text.
    static constexpr char kDrivesToPollSeparator = '|';
    // Seconds between two polls started by OneSecondTimerTask.
    static constexpr int kPollEverySeconds = 7;
    // Slot of the program's message dialog for "file not found on disk".
    static constexpr int kFileNotFoundDialogSlot = 15;
    // Ticks of 100 ms between two showings of the insert-disk prompt.
    static constexpr int kPromptEveryTicks = 40;

    Volumes(Database& database, const platform::VolumeTable& table, std::string& drives_to_poll,
            core::Dialogs* dialogs, VolumeHooks hooks = {});

    // UpdateDBVolumeStatus does nothing while the database is closed (open at start).
    void SetDatabaseOpen(bool open) { database_open_ = open; }
    // [OfflineTracks] "WaitForOfflineTrack": seconds IsTrackOnline waits for a volume (0..9999).
    void SetWaitForOfflineTrack(int seconds) { wait_seconds_ = seconds < 0 ? 0 : seconds; }

    // --- Volume information ---------------------------------------------------------------

    // The upper-cased name of the volume mounted at `root`: its label, else its serial as
    // "XXXX-XXXX"; "NR" when nothing is mounted there. May read the device.
    std::string GetVolumeName(const std::string& root) const;
    // The drive type of the volume mounted at `root`; 1 (no root directory) when none is.
    int MyGetDriveType(const std::string& root) const;

    // The drives to poll as a list of roots; AddDriveToPoll adds one unless it is there (a root
    // holding the separator cannot be kept in the text and is not added).
    std::vector<std::string> DrivesToPoll() const;
    void AddDriveToPoll(const std::string& root);

    // The root of a record's FileName among the known roots (empty for a path that is not
    // absolute).
    std::string RecordRoot(const std::string& file_name) const;

    // --- Database volumes -----------------------------------------------------------------

    // One entry per distinct upper-cased VolumeLabel, from the first record (in database order)
    // on that volume: its root, its DriveType, IsOnline and the name; sorted.
    std::vector<VolumeEntry> VolumesInDbToList() const;

    // Maps the database's volumes onto the volumes mounted now (named from the latest poll
    // result when `called_from_poll`, else read afresh, fixed disks first, stopping once every
    // database volume is found), records the roots in the drives to poll and, when anything
    // differs from what the records say, refreshes DriveType, VolumeLabel, FileOnline and the
    // root of FileName of every record. Returns true when the records were refreshed; false
    // when nothing changed, the database is closed or an error ended it early (logged; the
    // records keep what was done up to then).
    bool UpdateDBVolumeStatus(bool called_from_poll);

    // --- Polling --------------------------------------------------------------------------

    // Starts one background poll unless one is running.
    void PollDrives();
    // The one-second task's share: every kPollEverySeconds-th call starts a poll when
    // `polling_enabled` ([OfflineTracks] "PollDrives"); every call takes a changed poll result
    // and then runs UpdateDBVolumeStatus(true).
    void OneSecondTimerTask(bool polling_enabled);
    // Takes a changed poll result, if any, and runs UpdateDBVolumeStatus(true). Returns whether
    // a result was taken.
    bool DrainPollResult();
    bool PollRunning() const { return poller_.Running(); }
    // The latest poll result taken over.
    const PollResult& LatestPollResult() const { return poll_result_; }

    // --- Tracks ---------------------------------------------------------------------------

    // The record's FileOnline flag; false for an index outside the list.
    bool IsOnline(int index) const;
    // 0..4 (TrackStatus); 0 for an index outside the list.
    int TrackAvailabilityStatus(int index) const;
    // Image index of the status: 1 → 8, 2 → 35, 3 → 36, 4 → 37, otherwise 26.
    int TrackStatusToIcon(int index) const;
    // Whether the record's file can be reached now (TrackFileCheck). Reachable: FileOnline is
    // set and VolumeLabel takes the volume's current name. The file missing from its own volume
    // (present): the user is warned (once, if the user chooses) and FileOnline is cleared.
    int CheckTrackFile(int index);

    // Whether the track with `key` can be played. Returns Online or Offline at once, or Waiting
    // while it asks the user to insert the volume: the caller then calls IsTrackOnlineTick every
    // 100 ms until the answer is not Waiting, and AbortWaitForVolume when Escape is pressed.
    TrackOnlineState IsTrackOnline(std::string_view key);
    TrackOnlineState IsTrackOnlineTick();
    void AbortWaitForVolume() { wait_abort_ = true; }
    bool WaitingForVolume() const { return waiting_; }

    // The insert-disk prompt and the not-found warning.
    static std::string InsertVolumeMessage(const std::string& volume);
    static std::string FileNotFoundMessage(const std::string& file, const std::string& volume);

private:
    std::vector<std::string> KnownRoots() const;
    std::string RootAmong(const std::string& path, const std::vector<std::string>& roots) const;
    // The mounted volume entries of the database's volumes (step 2 of the mapping).
    std::vector<VolumeEntry> MapMountedVolumes(const std::vector<VolumeEntry>& database_volumes,
                                               bool called_from_poll) const;
    void RefreshRecords(const std::vector<VolumeEntry>& mounted, bool called_from_poll);
    // FileName of a record of a volume now mounted at `new_root`; the name unchanged when its
    // old root cannot be told.
    std::string Remap(const std::string& file_name, const std::string& new_root,
                      const std::vector<std::string>& known_roots,
                      std::map<std::string, std::string>& guessed_roots) const;
    bool FileReachable(const std::string& file) const;
    TrackOnlineState WaitRound();
    TrackOnlineState EndWait(TrackOnlineState state);
    // Shows the insert-disk prompt when its countdown (in ticks of 100 ms) runs out.
    void PromptWhenDue(int index);

    Database& db_;
    const platform::VolumeTable& table_;
    std::string& drives_to_poll_;
    core::Dialogs* dialogs_;
    VolumeHooks hooks_;
    bool database_open_ = true;

    TPollDrives poller_;
    PollResult poll_result_;
    int seconds_ = 0;

    int wait_seconds_ = 60;
    bool waiting_ = false;
    bool wait_abort_ = false;
    std::string wait_key_;
    int wait_ticks_left_ = 0;
    int prompt_ticks_left_ = 0;
    bool prompt_shown_ = false;
};

} // namespace jk::database
