/*
 * Keeps each record's volume label, drive type and on-line flag in step with the volumes mounted
 * now, and says whether a track can be played. UpdateDBVolumeStatus drives the refresh:
 * VolumesInDbToList takes one entry per distinct volume from the records, and MapMountedVolumes
 * finds those volumes among the mounted drives. Only when the two sorted lists differ does
 * RefreshRecords rewrite the records, moving FileName through Remap when a volume now sits at
 * another root. Roots come from the drives-to-poll settings text, which grows as volumes are
 * found, and from the volume table. A background poll, started every kPollEverySeconds calls of
 * OneSecondTimerTask, fills poll_result_ for the same update. IsTrackOnline either answers at once
 * or starts a wait that IsTrackOnlineTick advances until EndWait clears it.
 */
#include "database/Volumes.h"

#include "core/Dialogs.h"
#include "core/EventLog.h"
#include "core/PathUtils.h"
#include "core/Utf8.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <set>
#include <system_error>
#include <unordered_map>
#include <utility>

namespace jk::database {
namespace {

namespace fs = std::filesystem;

// The error_code overload makes a missing or unreadable path give false instead of throwing; an
// empty path is turned down before the filesystem is asked.
bool Exists(const std::string& path) {
    std::error_code error;
    return !path.empty() && fs::exists(path, error);
}

// As Exists, but true only for a directory; fs::is_directory follows symbolic links, so a link to
// a folder counts.
bool IsFolder(const std::string& path) {
    std::error_code error;
    return !path.empty() && fs::is_directory(path, error);
}

// Matching order of the drive types: fixed disks first, slow drives last.
int MatchRank(int drive_type) {
    // Any type not listed here ranks 5 and sorts after every listed type.
    switch (drive_type) {
    case platform::kDriveFixed:
        return 0;
    case platform::kDriveCdRom:
        return 1;
    case platform::kDriveRemote:
        return 2;
    case platform::kDriveRemovable:
        return 3;
    case platform::kDriveRamDisk:
        return 4;
    default:
        return 5;
    }
}

// Splits on '/' and drops empty pieces, so leading, trailing and doubled slashes leave no empty
// parts: "/a//b/" gives {"a", "b"}, and the empty string gives an empty list.
std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    // The loop runs while start is at most size, so a path ending in '/' makes one more pass;
    // there find gives npos, nothing is pushed and the break ends it.
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string::npos ? path.size() : slash;
        if (end > start) {
            parts.push_back(path.substr(start, end - start));
        }
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    return parts;
}

// Names are always compared upper-cased, so labels that differ only in case match.
std::string Upper(std::string_view text) {
    return core::ToUpperUtf8(text);
}

} // namespace

// The poller gets the same volume table and reads it on its own thread; the referenced database,
// table and settings text are not owned.
Volumes::Volumes(Database& database, const platform::VolumeTable& table,
                 std::string& drives_to_poll, core::Dialogs* dialogs, VolumeHooks hooks)
    : db_(database), table_(table), drives_to_poll_(drives_to_poll), dialogs_(dialogs),
      hooks_(std::move(hooks)), poller_(table) {}

// --- Volume information -------------------------------------------------------------------

std::string Volumes::GetVolumeName(const std::string& root) const {
    // No root means nothing mounted: kVolumeNotReady is returned without asking the table, and
    // callers read that value as "no usable volume".
    if (root.empty()) {
        return platform::kVolumeNotReady;
    }
    return Upper(table_.VolumeName(root));
}

int Volumes::MyGetDriveType(const std::string& root) const {
    // An empty root gives kDriveNoRootDir, the value the other methods treat as "no drive".
    return root.empty() ? static_cast<int>(platform::kDriveNoRootDir)
                        : table_.DriveTypeOfRoot(root);
}

// Parses drives_to_poll_ on the separator and normalises each piece with WithTrailingSlash. For
// "/mnt/a/|x|", "/mnt/a/" is kept while "x" (relative) and the empty last piece are dropped, so a
// damaged text yields fewer roots and never throws.
std::vector<std::string> Volumes::DrivesToPoll() const {
    std::vector<std::string> roots;
    size_t start = 0;
    while (start <= drives_to_poll_.size()) {
        auto end = drives_to_poll_.find(kDrivesToPollSeparator, start);
        if (end == std::string::npos) {
            end = drives_to_poll_.size();
        }
        const std::string root = drives_to_poll_.substr(start, end - start);
        // Anything but an absolute path is a damaged entry of the settings file.
        if (!root.empty() && root[0] == '/') {
            roots.push_back(platform::WithTrailingSlash(root));
        }
        // When end is size, start becomes size + 1 and the loop stops.
        start = end + 1;
    }
    return roots;
}

// A root that is empty, relative or holds the separator would not survive the round trip through
// the text and is ignored. The duplicate test runs on the parsed, normalised list, so "/mnt/a" and
// "/mnt/a/" count as one root. Roots are only ever appended.
void Volumes::AddDriveToPoll(const std::string& root) {
    if (root.empty() || root[0] != '/' || root.find(kDrivesToPollSeparator) != std::string::npos) {
        return;
    }
    const std::string clean = platform::WithTrailingSlash(root);
    const auto known = DrivesToPoll();
    if (std::find(known.begin(), known.end(), clean) != known.end()) {
        return;
    }
    // The separator goes only between entries, so the text never starts with one.
    if (!drives_to_poll_.empty()) {
        drives_to_poll_ += kDrivesToPollSeparator;
    }
    drives_to_poll_ += clean;
}

// The poll roots come first, then the roots mounted now; a root in both lists appears twice, which
// RootAmong tolerates because it keeps only a strictly longer match.
std::vector<std::string> Volumes::KnownRoots() const {
    std::vector<std::string> roots = DrivesToPoll();
    for (const auto& volume : table_.MountedVolumes()) {
        roots.push_back(volume.root);
    }
    return roots;
}

// Picks the longest root that PathIsUnderRoot accepts for the path. With roots "/mnt/" and
// "/mnt/music/", "/mnt/music/x.mp3" gives "/mnt/music/". Because the test is strictly longer, the
// first of several equal-length matches wins.
std::string Volumes::RootAmong(const std::string& path,
                               const std::vector<std::string>& roots) const {
    std::string best;
    for (const auto& root : roots) {
        if (root.size() > best.size() && platform::PathIsUnderRoot(path, root)) {
            best = root;
        }
    }
    // An absolute path with no known root falls back to "/", which Remap reads as "old mount point
    // unknown"; a relative or empty path gives an empty root.
    if (best.empty() && !path.empty() && path[0] == '/') {
        best = "/";
    }
    return best;
}

std::string Volumes::RecordRoot(const std::string& file_name) const {
    return RootAmong(file_name, KnownRoots());
}

// --- Database volumes ---------------------------------------------------------------------

std::vector<VolumeEntry> Volumes::VolumesInDbToList() const {
    // The roots are built once for all records instead of once per record.
    const auto known = KnownRoots();
    std::vector<VolumeEntry> entries;
    std::set<std::string> seen;
    std::string previous;
    for (int i = 0; i < db_.Count(); ++i) {
        std::string name = Upper(db_.GetDbField(i, VolumeLabel));
        // Skips a record whose label equals the previous record's, a cheap test for runs, or any
        // label already seen. The first record of each label in database order supplies root, type
        // and IsOnline. An empty label is a name too, so unlabelled records yield one entry with
        // an empty name.
        if ((i > 0 && name == previous) || seen.count(name) != 0) {
            previous = std::move(name);
            continue;
        }
        seen.insert(name);
        entries.push_back({RootAmong(db_.GetDbField(i, FileName), known),
                           static_cast<int>(db_.GetDbFieldInt(i, DriveType)), IsOnline(i), name});
        previous = std::move(name);
    }
    // Sorting lets UpdateDBVolumeStatus compare this list with MapMountedVolumes' list using ==.
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::vector<VolumeEntry>
Volumes::MapMountedVolumes(const std::vector<VolumeEntry>& database_volumes,
                           bool called_from_poll) const {
    // Only non-empty names are sought, so the entry of unlabelled records is never matched to a
    // drive.
    std::set<std::string> wanted;
    for (const auto& entry : database_volumes) {
        if (!entry.name.empty()) {
            wanted.insert(entry.name);
        }
    }
    std::vector<platform::MountedVolume> drives;
    for (const auto& volume : table_.MountedVolumes()) {
        // Volumes whose type is at or below kDriveNoRootDir are not drives and are left out.
        if (volume.drive_type > platform::kDriveNoRootDir) {
            drives.push_back(volume);
        }
    }
    // Orders drives by MatchRank, then by root, so fixed disks are named first and ties come out
    // the same on every call.
    std::sort(drives.begin(), drives.end(), [](const auto& a, const auto& b) {
        const int ra = MatchRank(a.drive_type);
        const int rb = MatchRank(b.drive_type);
        return ra != rb ? ra < rb : a.root < b.root;
    });

    std::vector<VolumeEntry> mounted;
    std::set<std::string> found;
    for (const auto& drive : drives) {
        // With every wanted name found, the remaining slower drives are not read; when nothing is
        // wanted, the loop ends at once and the list is empty.
        if (found.size() >= wanted.size()) {
            break; // every database volume is found: slower drives are left alone
        }
        std::string name;
        // From a poll, names come from poll_result_ and a drive absent from it is skipped, so this
        // path never calls GetVolumeName on the caller's thread.
        if (called_from_poll) {
            const auto it =
                std::find_if(poll_result_.begin(), poll_result_.end(),
                             [&](const PolledVolume& polled) { return polled.root == drive.root; });
            if (it == poll_result_.end()) {
                continue;
            }
            name = it->name;
        } else {
            name = GetVolumeName(drive.root);
        }
        // The same volume seen twice (mounted at two points) belongs to the first drive.
        if (wanted.count(name) != 0 && found.insert(name).second) {
            mounted.push_back({drive.root, drive.drive_type, true, name});
        }
    }
    // Entries compare on all four fields, so a volume mounted at its old root still differs from
    // its database entry when that entry's first record was off line, and the update then runs.
    std::sort(mounted.begin(), mounted.end());
    return mounted;
}

std::string Volumes::Remap(const std::string& file_name, const std::string& new_root,
                           const std::vector<std::string>& known_roots,
                           std::map<std::string, std::string>& guessed_roots) const {
    // A path with no root, or whose root is already new_root, needs no change.
    const std::string old_root = RootAmong(file_name, known_roots);
    if (old_root.empty() || old_root == new_root) {
        return file_name;
    }
    // Swaps the prefix from for new_root: "/mnt/old/a/b.mp3" with from "/mnt/old/" and new_root
    // "/media/v/" gives "/media/v/a/b.mp3". A name no longer than from becomes new_root itself.
    auto move_to = [&](const std::string& from) {
        return file_name.size() > from.size() ? new_root + file_name.substr(from.size()) : new_root;
    };
    // With a real old root known, a plain prefix swap is enough.
    if (old_root != "/") {
        return move_to(old_root);
    }
    // Where the volume was mounted before is not known (the drives to poll were lost): find the
    // file below the new root by dropping leading folders, and take what was dropped as the
    // old mount point for the volume's other records.
    const auto guessed = guessed_roots.find(new_root);
    // A prefix guessed for this new root from an earlier record is reused, but only when this file
    // lies under it.
    if (guessed != guessed_roots.end() && platform::PathIsUnderRoot(file_name, guessed->second)) {
        return move_to(guessed->second);
    }
    // Tries dropping 1, 2, ... leading folders and keeps the file name. For "/x/y/Album/t.mp3"
    // under "/media/v/", it tries "/media/v/y/Album/t.mp3", then "/media/v/Album/t.mp3". If the
    // second exists, "/x/y/" becomes the guessed prefix.
    const auto parts = SplitPath(file_name);
    for (size_t dropped = 1; dropped < parts.size(); ++dropped) {
        std::string rest;
        for (size_t i = dropped; i < parts.size(); ++i) {
            rest += (rest.empty() ? "" : "/") + parts[i];
        }
        if (Exists(new_root + rest)) {
            std::string from = "/";
            for (size_t i = 0; i < dropped; ++i) {
                from += parts[i] + "/";
            }
            guessed_roots[new_root] = from;
            return move_to(from);
        }
    }
    // When no trimmed path exists below the new root, the record keeps its old name.
    return file_name;
}

void Volumes::RefreshRecords(const std::vector<VolumeEntry>& mounted, bool called_from_poll) {
    // Caches IsFolder per folder for this call, so a folder shared by many records is checked
    // once.
    std::unordered_map<std::string, bool> folders;
    auto folder_exists = [&](const std::string& folder) {
        auto it = folders.find(folder);
        if (it == folders.end()) {
            it = folders.emplace(folder, IsFolder(folder)).first;
        }
        return it->second;
    };
    // With no folder of any record there and none of the database's volumes mounted, nothing
    // can be on line. A mounted volume is always looked at: its records may have moved with it
    // to another mount point, where none of their old folders exists.
    bool any_folder = !mounted.empty();
    // Stops at the first record whose folder exists; the loop is skipped when any volume is
    // mounted.
    for (int i = 0; i < db_.Count() && !any_folder; ++i) {
        any_folder = folder_exists(core::FolderOf(db_.GetTrackFile(i)));
    }
    if (!any_folder) {
        // Marks every record off line without a message or further reads.
        for (int i = 0; i < db_.Count(); ++i) {
            db_.SetDbFieldFlag(i, false, FileOnline);
        }
        return;
    }

    // The progress message appears only for updates the user started; UpdateDBVolumeStatus hides
    // it afterwards.
    if (!called_from_poll && dialogs_ != nullptr) {
        dialogs_->ShowTempMsg("Checking track online status", core::TempMsgKind::Large,
                              core::Dialogs::kNoLimit, false);
    }
    std::map<std::string, VolumeEntry> by_name;
    for (const auto& entry : mounted) {
        // emplace keeps the first entry per name; MapMountedVolumes already gives each name once.
        by_name.emplace(entry.name, entry);
    }
    const auto known = KnownRoots();
    std::map<std::string, std::string> guessed_roots;
    // Name and type per root are read once per root, not once per record.
    std::map<std::string, std::pair<std::string, int>> root_info; // name and type per root

    for (int i = 0; i < db_.Count(); ++i) {
        const std::string name = Upper(db_.GetDbField(i, VolumeLabel));
        const auto volume = by_name.find(name);
        // A record on a mapped volume is moved to that volume's root and takes its drive type, and
        // it is marked on line without checking that its file exists.
        if (volume != by_name.end()) {
            const std::string file_name = db_.GetDbField(i, FileName);
            db_.SetDbField(i, Remap(file_name, volume->second.root, known, guessed_roots),
                           FileName);
            db_.SetDbField(i, std::to_string(volume->second.drive_type), DriveType);
            db_.SetDbFieldFlag(i, true, FileOnline);
            continue;
        }
        // A fixed disk does not move: when its file is still there the disk was relabelled. A
        // record that never knew its volume learns it the same way.
        const auto type = db_.GetDbFieldInt(i, DriveType);
        // A record knows no volume when its label is empty or its stored type is at or below
        // kDriveNoRootDir.
        const bool unknown = name.empty() || type <= platform::kDriveNoRootDir;
        const std::string file = db_.GetTrackFile(i);
        if ((type == platform::kDriveFixed || unknown) && folder_exists(core::FolderOf(file)) &&
            Exists(file)) {
            const std::string root = table_.RootOf(file);
            auto info = root_info.find(root);
            if (info == root_info.end()) {
                info = root_info
                           .emplace(root, std::make_pair(GetVolumeName(root), MyGetDriveType(root)))
                           .first;
            }
            const auto& [current_name, current_type] = info->second;
            // kVolumeNotReady means nothing usable is mounted at the root; the record then falls
            // through to off line.
            if (current_name != platform::kVolumeNotReady) {
                db_.SetDbFieldFlag(i, true, FileOnline);
                db_.SetDbField(i, current_name, VolumeLabel);
                // A root with no proper drive type is stored as fixed.
                db_.SetDbField(i,
                               std::to_string(current_type > platform::kDriveNoRootDir
                                                  ? current_type
                                                  : static_cast<int>(platform::kDriveFixed)),
                               DriveType);
                continue;
            }
        }
        // Everything else goes off line: an unmapped removable volume, or a fixed or unknown
        // record whose file is gone.
        db_.SetDbFieldFlag(i, false, FileOnline);
    }
}

bool Volumes::UpdateDBVolumeStatus(bool called_from_poll) {
    if (!database_open_) {
        return false;
    }
    try {
        const auto database_volumes = VolumesInDbToList();
        // The roots of the database's volumes and then of the mounted ones are added before the
        // lists are compared, so the drives to poll grow even when nothing else changes.
        for (const auto& entry : database_volumes) {
            AddDriveToPoll(entry.root);
        }
        const auto mounted = MapMountedVolumes(database_volumes, called_from_poll);
        for (const auto& entry : mounted) {
            AddDriveToPoll(entry.root);
        }
        // Equal lists mean the records already match the drives; no message was shown yet, so
        // there is nothing to hide.
        if (mounted == database_volumes) {
            return false;
        }
        RefreshRecords(mounted, called_from_poll);
        if (dialogs_ != nullptr && !called_from_poll) {
            dialogs_->HideTempMsg(true);
        }
        if (hooks_.status_changed) {
            hooks_.status_changed();
        }
        return true;
    } catch (const std::exception& error) {
        core::WriteLog(std::string("Updating the volume status of the database failed : ") +
                           error.what(),
                       true, true);
    } catch (...) {
        core::WriteLog("Updating the volume status of the database failed", true, true);
    }
    if (dialogs_ != nullptr && !called_from_poll) {
        dialogs_->HideTempMsg(true);
    }
    return false;
}

// --- Polling ------------------------------------------------------------------------------

void Volumes::PollDrives() {
    // Passes the current poll roots, so a root added since the last poll is polled this time.
    poller_.Start(DrivesToPoll());
}

void Volumes::OneSecondTimerTask(bool polling_enabled) {
    // seconds_ runs 1, 2, ... 6, 0, so the first poll starts on the seventh call and then every
    // seventh call.
    seconds_ = (seconds_ + 1) % kPollEverySeconds;
    if (polling_enabled && seconds_ == 0) {
        PollDrives();
    }
    // A result is drained every call even with polling off, so a poll started elsewhere through
    // PollDrives is still applied.
    DrainPollResult();
}

bool Volumes::DrainPollResult() {
    auto result = poller_.TakeResult();
    if (!result) {
        return false;
    }
    // Stored before the update because MapMountedVolumes reads poll_result_ when called from a
    // poll.
    poll_result_ = std::move(*result);
    UpdateDBVolumeStatus(true);
    return true;
}

// --- Tracks -------------------------------------------------------------------------------

bool Volumes::IsOnline(int index) const {
    return db_.DbFieldIsSet(index, FileOnline);
}

// An empty has_cached_copy hook counts as "no cached copy".
int Volumes::TrackAvailabilityStatus(int index) const {
    if (index < 0 || index >= db_.Count()) {
        return kTrackUnavailable;
    }
    const bool online = IsOnline(index);
    const bool cached = hooks_.has_cached_copy && hooks_.has_cached_copy(index);
    // An on-line track on a fixed disk reports kTrackOnFixedDisk whether or not a cached copy
    // exists.
    if (online && db_.GetDbFieldInt(index, DriveType) == platform::kDriveFixed) {
        return kTrackOnFixedDisk;
    }
    if (online) {
        return cached ? kTrackOnlineAndCached : kTrackOnline;
    }
    return cached ? kTrackCachedOnly : kTrackUnavailable;
}

int Volumes::TrackStatusToIcon(int index) const {
    switch (TrackAvailabilityStatus(index)) {
    case kTrackOnFixedDisk:
        return 8;
    case kTrackOnline:
        return 35;
    case kTrackOnlineAndCached:
        return 36;
    case kTrackCachedOnly:
        return 37;
    default:
        return 26;
    }
}

bool Volumes::FileReachable(const std::string& file) const {
    return Exists(file);
}

std::string Volumes::InsertVolumeMessage(const std::string& volume) {
    return "Insert \"" + volume + "\" in drive\nor press Escape to skip track.";
}

std::string Volumes::FileNotFoundMessage(const std::string& file, const std::string& volume) {
    return "File \"" + file + "\"  not found on disk \"" + volume +
           "\".\n\nThe track will be marked as non-existent in the database.";
}

int Volumes::CheckTrackFile(int index) {
    const std::string file = db_.GetTrackFile(index);
    // A record with no file is reported missing without touching its flags.
    if (file.empty()) {
        return kTrackFileMissing;
    }
    const bool was_online = IsOnline(index);
    const std::string root = table_.RootOf(file);
    int result = kTrackVolumeAbsent;
    std::string current_name;
    if (!root.empty()) {
        current_name = GetVolumeName(root);
    }
    // Reachable needs a root, a named volume there and the file itself; the label is rewritten to
    // the current name, so a relabelled volume is taken over.
    if (!root.empty() && current_name != platform::kVolumeNotReady && FileReachable(file)) {
        db_.SetDbFieldFlag(index, true, FileOnline);
        db_.SetDbField(index, current_name, VolumeLabel);
        result = kTrackFileReachable;
    } else {
        // The record's own label equals the name at the file's root: the disk is present but the
        // file is gone. With another disk there, or no root, the result stays kTrackVolumeAbsent
        // and the flags are left alone.
        const std::string own = Upper(db_.GetDbField(index, VolumeLabel));
        if (!own.empty() && own == current_name) {
            // The disk is there but the file is gone from it.
            if (dialogs_ != nullptr) {
                dialogs_->MyMessageDlg(FileNotFoundMessage(file, own), core::DlgAlign::Left,
                                       core::DlgKind::Warning, core::mbOK, core::mbOK,
                                       kFileNotFoundDialogSlot, true);
            }
            db_.SetDbFieldFlag(index, false, FileOnline);
            result = kTrackFileMissing;
        }
    }
    // The hook runs only when FileOnline actually flipped.
    if (was_online != IsOnline(index) && hooks_.online_changed) {
        hooks_.online_changed(index);
    }
    return result;
}

TrackOnlineState Volumes::IsTrackOnline(std::string_view key) {
    // Any earlier wait is dropped before the new track is checked.
    waiting_ = false;
    const int index = db_.FindDbKey(key);
    if (index < 0) {
        return TrackOnlineState::Offline;
    }
    const int check = CheckTrackFile(index);
    if (check == kTrackFileReachable) {
        return TrackOnlineState::Online;
    }
    if (check == kTrackFileMissing) {
        return TrackOnlineState::Offline;
    }
    if (hooks_.show_track_titles) {
        hooks_.show_track_titles(index);
    }
    wait_key_ = std::string(key);
    wait_abort_ = false;
    // The wait counts ticks of 100 ms: 60 seconds give 600 ticks.
    wait_ticks_left_ = wait_seconds_ * 10;
    // A zero countdown makes the first PromptWhenDue show the prompt at once.
    prompt_ticks_left_ = 0;
    prompt_shown_ = false;
    waiting_ = true;
    // The first round can still end the wait at once: a cached copy, a fixed disk or a zero wait
    // time.
    const TrackOnlineState state = WaitRound();
    if (state == TrackOnlineState::Waiting) {
        PromptWhenDue(index);
    }
    return state;
}

// Any final state hides a shown prompt and clears waiting_; Waiting passes through unchanged.
TrackOnlineState Volumes::EndWait(TrackOnlineState state) {
    if (state != TrackOnlineState::Waiting) {
        if (prompt_shown_ && dialogs_ != nullptr) {
            dialogs_->HideTempMsg(true);
        }
        prompt_shown_ = false;
        waiting_ = false;
    }
    return state;
}

void Volumes::PromptWhenDue(int index) {
    // Decrements first, so the prompt shows when the count reaches zero or below, then again every
    // kPromptEveryTicks ticks (40 ticks, 4 seconds).
    if (--prompt_ticks_left_ > 0) {
        return;
    }
    prompt_ticks_left_ = kPromptEveryTicks;
    if (dialogs_ != nullptr) {
        dialogs_->ShowTempMsg(InsertVolumeMessage(db_.GetDbField(index, VolumeLabel)),
                              core::TempMsgKind::Lime, 2, true);
        prompt_shown_ = true;
    }
}

TrackOnlineState Volumes::WaitRound() {
    // The index is not kept across ticks; the key is looked up each round, and a missing key ends
    // the wait Offline.
    const int index = db_.FindDbKey(wait_key_);
    if (index < 0) {
        return EndWait(TrackOnlineState::Offline);
    }
    const bool fixed = db_.GetDbFieldInt(index, DriveType) == platform::kDriveFixed;
    // A removable track with a cached copy plays from the cache without its volume.
    if (!fixed && hooks_.has_cached_copy && hooks_.has_cached_copy(index)) {
        return EndWait(TrackOnlineState::Online);
    }
    if (FileReachable(db_.GetTrackFile(index))) {
        // The volume is back: the file is copied to the cache when the cache takes it, and the
        // volume status is refreshed because the cache changed.
        if (!fixed && hooks_.cache_accepts && hooks_.copy_to_cache && hooks_.cache_accepts(index)) {
            hooks_.copy_to_cache(index);
            UpdateDBVolumeStatus(false);
        }
        return EndWait(TrackOnlineState::Online);
    }
    // A fixed disk cannot be inserted, and a wait time of zero disables waiting; both end Offline.
    if (fixed || wait_seconds_ == 0) {
        return EndWait(TrackOnlineState::Offline);
    }
    return TrackOnlineState::Waiting;
}

TrackOnlineState Volumes::IsTrackOnlineTick() {
    // Ticks that come after the wait ended answer Offline.
    if (!waiting_) {
        return TrackOnlineState::Offline;
    }
    const int index = db_.FindDbKey(wait_key_);
    if (wait_abort_ || index < 0) {
        return EndWait(TrackOnlineState::Offline);
    }
    // Once the file appears, WaitRound decides, so the cache copy happens there as well.
    if (FileReachable(db_.GetTrackFile(index))) {
        return WaitRound();
    }
    // When the countdown runs out, the track is given up as Offline.
    if (--wait_ticks_left_ <= 0) {
        return EndWait(TrackOnlineState::Offline);
    }
    PromptWhenDue(index);
    return TrackOnlineState::Waiting;
}

} // namespace jk::database
