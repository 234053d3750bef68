#include "scanning/FindFilesJob.h"

#include "core/AtomicFile.h"
#include "core/Dialogs.h"
#include "core/EventLog.h"
#include "core/PathUtils.h"
#include "core/Utf8.h"
#include "database/Database.h"
#include "database/DatabaseFile.h"
#include "database/FileKey.h"
#include "database/FormatRec.h"
#include "database/TrackRecord.h"
#include "database/Volumes.h"
#include "metadata/FileInfo.h"
#include "metadata/TagMapping.h"
#include "platform/VolumeTable.h"
#include "scanning/RemoveOrphans.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <span>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace jk::scanning {

using database::Database;

// A change to a record already catalogued, applied at the merge.
struct FindFilesJob::Update {
    std::string key;
    std::string file_name;
    std::string volume;
    std::string drive_type;
    std::string root;
    bool refresh = false;
    std::string album_artist;
    std::string track_artist;
    std::string album_title;
    std::string track_title;
    std::string track_number;
};

// Everything the search will do to the database, held until the merge.
struct FindFilesJob::Pending {
    std::vector<std::string> offline_keys;
    std::vector<Update> updates;
    std::vector<std::string> new_records;
};

namespace {

constexpr int kDriveNotReadySeconds = 3;
constexpr int kTagReadSeconds = 5;
constexpr int kCancelledSeconds = 3;
constexpr int kCompletedSeconds = 5;

constexpr std::size_t kHeadBytes = 8192;
constexpr std::uint64_t kId3HeaderBytes = 10;

// Reads up to `size` bytes at `offset`; returns how many were read.
std::size_t ReadAt(int fd, std::uint8_t* buffer, std::size_t size, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n =
            ::pread(fd, buffer + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool StartsWithIgnoringCase(const std::string& text, std::string_view prefix) {
    return core::EqualsIgnoreCase(core::Utf8Substr(text, 0, core::Utf8Length(prefix)), prefix);
}

} // namespace

FindFilesJob::FindFilesJob(database::Database& db, database::Volumes& volumes,
                           const platform::VolumeTable& table, metadata::FileInfoReader& reader,
                           FindFilesOptions options, ScanHooks hooks)
    : db_(db), volumes_(volumes), table_(table), reader_(reader), options_(std::move(options)),
      hooks_(std::move(hooks)), pending_(std::make_unique<Pending>()) {
    if (!options_.single_file.empty()) {
        options_.folders = {options_.single_file};
    }
    today_ = options_.today != 0 ? options_.today : database::TodayDate();
}

FindFilesJob::~FindFilesJob() = default;

// --- Messages and stopping ----------------------------------------------------------------

std::string FindFilesJob::StopQuestion(const std::string& what) {
    return "Do you want to stop " + what + "?";
}

ScanHooks FindFilesJob::DialogHooks(core::Dialogs& dialogs,
                                    std::function<void(const std::string&)> status_line) {
    ScanHooks hooks;
    hooks.progress = [&dialogs, status_line = std::move(status_line)](const ScanEvent& event) {
        switch (event.kind) {
        case ScanEventKind::StatusLine:
            if (status_line) {
                status_line(event.text);
            }
            break;
        case ScanEventKind::TempMessage:
            dialogs.ShowTempMsg(event.text, event.msg_kind, event.seconds, event.log);
            break;
        case ScanEventKind::HideTempMessage:
            dialogs.HideTempMsg(true);
            break;
        case ScanEventKind::RefreshFolderTree:
            break;
        }
    };
    hooks.confirm_stop = [&dialogs](const std::string& what) {
        return dialogs.MyMessageDlg(StopQuestion(what), core::DlgAlign::Left,
                                    core::DlgKind::Confirm, core::mbYes | core::mbNo, core::mbNo, 1,
                                    false) == core::mrYes;
    };
    return hooks;
}

std::string FindFilesJob::CompletionMessage(int new_tracks, const std::string& view_name) {
    std::string text = "Search completed. ";
    if (new_tracks >= 1) {
        text += "\n" + std::to_string(new_tracks) + " new tracks added to \"" + view_name +
                "\" Library View";
    }
    return text;
}

std::string FindFilesJob::ResultViewName() const {
    const auto& names = db_.ViewNames();
    for (const auto& name : names) {
        if (StartsWithIgnoringCase(name, "SEARCH")) {
            return name;
        }
    }
    for (const auto& name : names) {
        if (name == "~ New ~" || name == "~New~") {
            return name;
        }
    }
    return {};
}

void FindFilesJob::Emit(ScanEventKind kind, const std::string& text, core::TempMsgKind msg_kind,
                        int seconds, bool log) {
    if (hooks_.progress) {
        hooks_.progress(ScanEvent{kind, text, msg_kind, seconds, log});
    }
}

void FindFilesJob::TempMsg(const std::string& text, core::TempMsgKind kind, int seconds, bool log,
                           bool status_too) {
    Emit(ScanEventKind::TempMessage, text, kind, seconds, log);
    if (status_too) {
        Emit(ScanEventKind::StatusLine, text);
    }
}

bool FindFilesJob::ShouldStop(const char* what) {
    if (cancel_now_) {
        return true;
    }
    if (!stop_requested_) {
        return false;
    }
    stop_requested_ = false;
    if (hooks_.confirm_stop && !hooks_.confirm_stop(what)) {
        return false;
    }
    TempMsg("File search cancelled by user", core::TempMsgKind::Large, kCancelledSeconds, true);
    return true;
}

void FindFilesJob::EndCancelled() {
    cancelled_ = true;
    waiting_ = false;
    walker_.reset();
    pending_ = std::make_unique<Pending>();
    TempMsg("File search cancelled", core::TempMsgKind::Large, kCancelledSeconds, true);
    phase_ = ScanPhase::Done;
}

// --- Driving ------------------------------------------------------------------------------

bool FindFilesJob::Step() {
    if (phase_ != ScanPhase::Done && phase_ < ScanPhase::Merging && cancel_now_) {
        EndCancelled();
    }
    switch (phase_) {
    case ScanPhase::Starting:
        StepStarting();
        break;
    case ScanPhase::PreparingFolder:
        StepPreparingFolder();
        break;
    case ScanPhase::Walking:
        StepWalking();
        break;
    case ScanPhase::ReadingTags:
        StepReadingTags();
        break;
    case ScanPhase::Keys:
        StepKeys();
        break;
    case ScanPhase::Duplicates:
        StepDuplicates();
        break;
    case ScanPhase::Records:
        StepRecords();
        break;
    case ScanPhase::Merging:
        StepMerging();
        break;
    case ScanPhase::RemovingOrphans:
        StepRemovingOrphans();
        break;
    case ScanPhase::Done:
        return false;
    }
    return phase_ != ScanPhase::Done;
}

int FindFilesJob::RunToEnd() {
    while (Step()) {
        if (waiting_) {
            skip_waiting_ = true;
        }
    }
    return Result();
}

// --- Folders ------------------------------------------------------------------------------

void FindFilesJob::StepStarting() {
    if (options_.from_search_window) {
        core::WriteLog(options_.search.DerivingSettingsLogLine(), true, false);
        TempMsg("Searching selected paths for music files - press Esc to interrupt",
                core::TempMsgKind::Large, -1, false, true);
    }
    folder_index_ = 0;
    phase_ = options_.folders.empty() ? ScanPhase::Keys : ScanPhase::PreparingFolder;
}

void FindFilesJob::NextFolder() {
    walker_.reset();
    found_.clear();
    found_index_ = 0;
    ++folder_index_;
    phase_ = folder_index_ < options_.folders.size() ? ScanPhase::PreparingFolder : ScanPhase::Keys;
}

void FindFilesJob::StepPreparingFolder() {
    folder_ = options_.folders[folder_index_];
    folder_root_ = table_.RootOf(folder_);
    const std::string name = folder_root_.empty() ? std::string(platform::kVolumeNotReady)
                                                  : volumes_.GetVolumeName(folder_root_);
    if (name == platform::kVolumeNotReady) {
        if (skip_waiting_) {
            skip_waiting_ = false;
            waiting_ = false;
            Emit(ScanEventKind::HideTempMessage);
            core::WriteLog("Folder skipped, its drive is not ready : " + folder_, true, false);
            NextFolder();
            return;
        }
        const std::string drive = folder_root_.empty() ? folder_ : folder_root_;
        // Logged once; shown again on every later try so it stays up while the wait lasts.
        TempMsg("Drive " + drive + " is not ready.\nInsert disk or press Escape.",
                core::TempMsgKind::Lime, kDriveNotReadySeconds, !waiting_);
        waiting_ = true;
        return;
    }
    skip_waiting_ = false;
    if (waiting_) {
        waiting_ = false;
        Emit(ScanEventKind::RefreshFolderTree);
        Emit(ScanEventKind::HideTempMessage);
    }
    folder_volume_ = name;
    folder_drive_type_ = volumes_.MyGetDriveType(folder_root_);
    if (std::find(searched_volumes_.begin(), searched_volumes_.end(), name) ==
        searched_volumes_.end()) {
        searched_volumes_.push_back(name);
    }
    if (folder_drive_type_ != platform::kDriveFixed) {
        // Another disk is in the drive: the records of the disks not there go off line.
        for (int i = 0; i < db_.Count(); ++i) {
            if (platform::PathIsUnderRoot(db_.GetDbField(i, database::FileName), folder_root_) &&
                !core::EqualsIgnoreCase(db_.GetDbField(i, database::VolumeLabel), name)) {
                pending_->offline_keys.push_back(db_.GetDbField(i, database::DatabaseKey));
            }
        }
    }

    if (!options_.single_file.empty()) {
        if (IsRegularFile(folder_)) {
            found_ = {folder_};
        } else {
            core::WriteLog("File cannot be read, skipped : " + FolderWalker::Printable(folder_),
                           true, true);
        }
        phase_ = ScanPhase::ReadingTags;
        return;
    }
    TempMsg("Searching  \"" + folder_ + "\"  for files", core::TempMsgKind::Large, -1, true);
    if (ShouldStop(kStopSearching)) {
        EndCancelled();
        return;
    }
    FolderWalker::Options walk;
    walk.include_wav = options_.search.panel.include_wav;
    walk.include_links = options_.search.panel.include_short_cuts;
    walker_ = std::make_unique<FolderWalker>(folder_, walk, visited_);
    phase_ = ScanPhase::Walking;
}

void FindFilesJob::StepWalking() {
    if (ShouldStop(kStopSearching)) {
        EndCancelled();
        return;
    }
    if (!walker_->Done()) {
        std::string masks = "/*.mp3";
        if (options_.search.panel.include_wav) {
            masks += ";*.wav";
        }
        Emit(ScanEventKind::StatusLine, "Searching : " + walker_->NextFolder() + masks);
        walker_->EnterNextFolder();
        return;
    }
    if (ShouldStop(kStopSearching)) {
        EndCancelled();
        return;
    }
    found_ = walker_->TakeFound();
    found_index_ = 0;
    walker_.reset();
    phase_ = ScanPhase::ReadingTags;
}

void FindFilesJob::ReadItemTags(ScanItem& item) {
    if (item.tags_read) {
        return;
    }
    item.tags_read = true;
    if (database::FileKindOf(item.path) != database::FileKind::Mp3) {
        return;
    }
    // One open serves both the key (the file's time) and the tag (its first bytes).
    const int fd = ::open(item.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return;
    }
    item.dos_time = database::DosDateTimeOf(info.st_mtime);
    const auto file_size = static_cast<std::uint64_t>(info.st_size);
    std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(file_size, kHeadBytes));
    head_.resize(wanted);
    std::size_t got = ReadAt(fd, head_.data(), wanted, 0);
    // The whole first tag must be at hand: a larger one (a cover picture) is read in full.
    if (got >= kId3HeaderBytes && head_[0] == 'I' && head_[1] == 'D' && head_[2] == '3') {
        const std::uint64_t tag_size = kId3HeaderBytes + ((head_[6] & 0x7Fu) << 21) +
                                       ((head_[7] & 0x7Fu) << 14) + ((head_[8] & 0x7Fu) << 7) +
                                       (head_[9] & 0x7Fu);
        const std::uint64_t whole = std::min(file_size, tag_size + kId3HeaderBytes);
        if (whole > got && got == wanted) {
            head_.resize(static_cast<std::size_t>(whole));
            got += ReadAt(fd, head_.data() + got, head_.size() - got, got);
        }
    }
    ::close(fd);
    metadata::TagFileData data;
    data.head = std::span<const std::uint8_t>(head_.data(), got);
    data.file_size = file_size;
    data.tag_locked = (info.st_mode & S_IWUSR) == 0;
    metadata::TMyMpegInfo tags;
    metadata::ReadTags(item.path, data, tags, metadata::TagReadMode::OnlyV2, reader_.Genres());
    item.tag_key = std::move(tags.database_key);
    item.sub_tracks = std::move(tags.sub_tracks);
    item.tag_album_artist = std::move(tags.album_artist);
    item.sub_track_mark = !item.sub_tracks.empty();
}

void FindFilesJob::StepReadingTags() {
    const bool read_tags = options_.search.search_sub_tracks || !options_.single_file.empty();
    // Without tags to read every file of the folder is taken in one step.
    while (found_index_ < found_.size()) {
        std::string& path = found_[found_index_];
        ScanItem item;
        item.path = std::move(path);
        item.volume = folder_volume_;
        item.drive_type = folder_drive_type_;
        item.root = folder_root_;
        item.position = items_.size();
        ++found_index_;
        if (FolderWalker::InDeletedFilesFolder(item.path)) {
            continue;
        }
        if (read_tags && database::FileKindOf(item.path) == database::FileKind::Mp3) {
            if (ShouldStop(kStopSearching)) {
                EndCancelled();
                return;
            }
            const std::string left = std::to_string(found_.size() - found_index_ + 1);
            TempMsg(left + " ID3 Tags to read", core::TempMsgKind::Large, kTagReadSeconds, false,
                    true);
            ReadItemTags(item);
            items_.push_back(std::move(item));
            return;
        }
        items_.push_back(std::move(item));
    }
    NextFolder();
}

// --- Keys ---------------------------------------------------------------------------------

void FindFilesJob::BuildPathKeys() {
    // The roots a record's path may start with: the volumes mounted now and the mount points
    // where the database's volumes were seen before.
    std::vector<std::string> roots = volumes_.DrivesToPoll();
    for (const auto& mounted : table_.MountedVolumes()) {
        roots.push_back(mounted.root);
    }
    std::sort(roots.begin(), roots.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    path_keys_.clear();
    path_keys_.reserve(static_cast<std::size_t>(db_.Count()));
    for (int i = 0; i < db_.Count(); ++i) {
        if (db_.IsSubTrack(i)) {
            continue; // its FileName is only its volume's root
        }
        std::string path = db_.GetDbField(i, database::FileName);
        if (path.empty() || path[0] != '/') {
            continue;
        }
        std::size_t cut = 1;
        for (const auto& root : roots) {
            if (platform::PathIsUnderRoot(path, root) && path.size() >= root.size()) {
                cut = root.size();
                break;
            }
        }
        path_keys_.emplace_back(path.substr(cut), db_.GetDbField(i, database::DatabaseKey));
    }
    std::sort(path_keys_.begin(), path_keys_.end());
}

std::string FindFilesJob::ReadKey(ScanItem& item) {
    ReadItemTags(item);
    if (!item.tag_key.empty()) {
        return item.tag_key;
    }
    if (item.dos_time != 0) {
        return database::MakeFileKeyFromTime(item.path, item.dos_time);
    }
    return database::MakeFileKey(item.path); // not an MP3 file, or one that could not be opened
}

void FindFilesJob::StepKeys() {
    if (item_index_ == 0) {
        if (items_.empty()) {
            phase_ = ScanPhase::Merging;
            return;
        }
        BuildPathKeys();
        for (auto& item : items_) {
            if (!item.sub_track_mark) {
                const std::string relative = item.RelativePath();
                const auto it = std::lower_bound(
                    path_keys_.begin(), path_keys_.end(), relative,
                    [](const auto& entry, const std::string& text) { return entry.first < text; });
                if (it != path_keys_.end() && it->first == relative) {
                    item.key = it->second;
                    continue;
                }
            }
            ++keys_to_extract_;
        }
        path_keys_.clear();
        path_keys_.shrink_to_fit();
    }
    if (ShouldStop(kStopSearching)) {
        EndCancelled();
        return;
    }
    bool shown = false;
    for (int n = 0; n < kFilesPerStep && item_index_ < items_.size(); ++item_index_) {
        ScanItem& item = items_[item_index_];
        if (!item.key.empty()) {
            continue;
        }
        if (!shown) {
            TempMsg(std::to_string(keys_to_extract_) + " file keys to extract ...",
                    core::TempMsgKind::Large, -1, false);
            shown = true;
        }
        --keys_to_extract_;
        ++n;
        item.key = ReadKey(item);
        if (item.key.empty()) {
            core::WriteLog("File cannot be read (it may have been moved or deleted), skipped : " +
                               item.path,
                           true, true);
            ++discarded_;
        }
    }
    if (item_index_ < items_.size()) {
        return;
    }
    items_.erase(std::remove_if(items_.begin(), items_.end(),
                                [](const ScanItem& item) { return item.key.empty(); }),
                 items_.end());
    item_index_ = 0;
    phase_ = ScanPhase::Duplicates;
}

// --- Duplicates ---------------------------------------------------------------------------

void FindFilesJob::StepDuplicates() {
    FindDuplicateKeys(items_, duplicates_);
    if (items_.empty()) {
        phase_ = ScanPhase::Merging;
        return;
    }
    const std::string total = "Total of " + std::to_string(items_.size()) + " files found ...";
    TempMsg(total, core::TempMsgKind::Large, -1, true, true);
    TempMsg("Checking for duplicate files ...", core::TempMsgKind::Large, -1, false);
    if (!duplicates_.empty()) {
        TempMsg("Duplicate files exist - check Event Log", core::TempMsgKind::Lime, -1, true, true);
        std::string text;
        for (const auto& line : DuplicateReportLines(duplicates_)) {
            core::WriteLog(line, false, false);
            text += line;
            text += '\n';
        }
        if (!options_.user_files_folder.empty()) {
            const std::string path =
                core::JoinPath(options_.user_files_folder, kDuplicatesFileName);
            std::string error;
            if (!core::WriteFileAtomically(path, text, &error)) {
                core::WriteLog("Could not write " + path + " : " + error, true, true);
            }
        }
    }
    TempMsg(std::to_string(items_.size()) + " files to process ...", core::TempMsgKind::Large, -1,
            false);
    if (!options_.user_files_folder.empty()) {
        database::ReadUsedKeys(
            core::JoinPath(options_.user_files_folder, database::DatabaseFile::kUsedKeysFileName),
            used_keys_);
    }
    item_index_ = 0;
    phase_ = ScanPhase::Records;
}

// --- Records ------------------------------------------------------------------------------

void FindFilesJob::ProcessItem(const ScanItem& item) {
    database::FormatRecContext context{
        reader_, options_.search.panel, db_, options_.from_search_window, {}};
    if (hooks_.progress) {
        context.status_line = [this](const std::string& text) {
            Emit(ScanEventKind::StatusLine, text);
        };
    }
    const std::string line = item.ScanLine();
    const int index = db_.FindDbKey(item.key);
    if (index < 0) {
        std::string record = database::FormatRec(line, false, context);
        if (record.empty()) {
            ++discarded_;
            return;
        }
        const std::string month = database::CatMonthForNewKey(item.key, used_keys_, today_);
        record = database::SetLineField(record, database::CatMonth, month);
        std::vector<std::string> subs;
        if (item.tags_read && !item.sub_tracks.empty()) {
            subs = database::MakeSubTrackRecords(record, item.sub_tracks, item.root);
        }
        pending_->new_records.push_back(std::move(record));
        for (auto& sub : subs) {
            if (database::GetLineField(sub, database::AlbumArtist).empty()) {
                sub = database::SetLineField(sub, database::AlbumArtist, item.tag_album_artist);
            }
            pending_->new_records.push_back(std::move(sub));
        }
        return;
    }

    Update update;
    update.key = db_.GetDbField(index, database::DatabaseKey);
    update.file_name = item.path;
    update.volume = item.volume;
    update.drive_type = std::to_string(item.drive_type);
    update.root = item.root;
    if (options_.search.refresh_names) {
        const std::string record = database::FormatRec(line, false, context);
        if (!record.empty()) {
            update.refresh = true;
            update.album_artist = database::GetLineField(record, database::AlbumArtist);
            update.track_artist = database::GetLineField(record, database::TrackArtist);
            update.album_title = database::GetLineField(record, database::AlbumTitle);
            update.track_title = database::GetLineField(record, database::TrackTitle);
            update.track_number = database::GetLineField(record, database::TrackNumber);
        }
    }
    if (options_.search.search_sub_tracks && item.sub_track_mark) {
        std::string parent = db_.GetRecordLine(index);
        parent = database::SetLineField(parent, database::FileName, item.path);
        parent = database::SetLineField(parent, database::VolumeLabel, item.volume);
        parent = database::SetLineField(parent, database::DriveType, update.drive_type);
        parent = database::SetLineField(parent, database::FileOnline, "1");
        const std::string month = database::GetLineField(parent, database::CatMonth);
        for (auto& sub : database::MakeSubTrackRecords(parent, item.sub_tracks, item.root)) {
            if (db_.FindDbKey(database::GetLineField(sub, database::DatabaseKey)) >= 0) {
                continue;
            }
            if (database::GetLineField(sub, database::AlbumArtist).empty()) {
                sub = database::SetLineField(sub, database::AlbumArtist, item.tag_album_artist);
            }
            pending_->new_records.push_back(database::SetLineField(sub, database::CatMonth, month));
        }
    }
    pending_->updates.push_back(std::move(update));
}

void FindFilesJob::StepRecords() {
    if (ShouldStop(kStopSearching)) {
        EndCancelled();
        return;
    }
    for (int n = 0; n < kFilesPerStep && item_index_ < items_.size(); ++n, ++item_index_) {
        ProcessItem(items_[item_index_]);
    }
    if (item_index_ >= items_.size()) {
        phase_ = ScanPhase::Merging;
    }
}

// --- Merge --------------------------------------------------------------------------------

void FindFilesJob::StepMerging() {
    Pending& pending = *pending_;
    new_records_ = static_cast<int>(pending.new_records.size());
    if (new_records_ > 0) {
        TempMsg("Merging information for " + std::to_string(new_records_) +
                    " new tracks into database",
                core::TempMsgKind::Large, -1, false);
    }
    if (options_.from_search_window && hooks_.clear_search_view_codes) {
        hooks_.clear_search_view_codes();
    }
    for (const auto& key : pending.offline_keys) {
        db_.SetDbFieldFlag(db_.FindDbKey(key), false, database::FileOnline);
    }
    for (const auto& update : pending.updates) {
        const int index = db_.FindDbKey(update.key);
        if (index < 0) {
            continue;
        }
        db_.SetDbField(index, update.file_name, database::FileName);
        db_.SetDbField(index, update.volume, database::VolumeLabel);
        db_.SetDbField(index, update.drive_type, database::DriveType);
        db_.SetDbFieldFlag(index, true, database::FileOnline);
        if (db_.NextSubTrack(index) >= 0) {
            db_.SetSubTracksField(index, update.volume, database::VolumeLabel);
            db_.SetSubTracksField(index, update.drive_type, database::DriveType);
            db_.SetSubTracksField(index, "1", database::FileOnline);
            db_.SetSubTracksField(index, update.root, database::FileName);
        }
        if (update.refresh) {
            db_.SetDbField(index, update.album_artist, database::AlbumArtist);
            db_.SetDbField(index, update.track_artist, database::TrackArtist);
            db_.SetDbField(index, update.album_title, database::AlbumTitle);
            db_.SetDbField(index, update.track_title, database::TrackTitle);
            db_.SetDbField(index, update.track_number, database::TrackNumber);
            db_.CheckSortPosition(index, index);
        }
    }
    for (auto& record : pending.new_records) {
        db_.AppendRecord(std::move(record));
    }
    pending_ = std::make_unique<Pending>();
    found_paths_.clear();
    found_paths_.reserve(items_.size());
    for (auto& item : items_) {
        found_paths_.push_back(std::move(item.path));
    }
    std::sort(found_paths_.begin(), found_paths_.end());
    items_.clear();
    db_.RebuildDatabaseIndexes(true);
    core::WriteLog("Files scanned but discarded = " + std::to_string(discarded_), true, false);
    if (new_records_ > 0 && hooks_.refresh_category_and_genre_lists) {
        hooks_.refresh_category_and_genre_lists();
    }
    if (options_.from_search_window) {
        // Records of a volume now mounted somewhere else move with it before files are judged
        // gone.
        volumes_.UpdateDBVolumeStatus(false);
        orphan_volume_index_ = 0;
        phase_ = ScanPhase::RemovingOrphans;
        return;
    }
    phase_ = ScanPhase::Done;
}

void FindFilesJob::StepRemovingOrphans() {
    if (orphan_volume_index_ < searched_volumes_.size() && !cancel_now_) {
        if (ShouldStop(kStopRemovingOrphans)) {
            cancel_now_ = true;
            return;
        }
        const std::string& volume = searched_volumes_[orphan_volume_index_++];
        TempMsg("Removing orphan entries from database for \n" + volume, core::TempMsgKind::Large,
                -1, false);
        orphans_removed_ += RemoveOrphans(db_, volume, table_, [this](const std::string& path) {
            return std::binary_search(found_paths_.begin(), found_paths_.end(), path);
        });
        return;
    }
    if (orphans_removed_ > 0) {
        volumes_.UpdateDBVolumeStatus(false);
    }
    TempMsg(CompletionMessage(new_records_, ResultViewName()), core::TempMsgKind::Large,
            kCompletedSeconds, true);
    Emit(ScanEventKind::StatusLine, "Search completed - Press Close");
    phase_ = ScanPhase::Done;
}

} // namespace jk::scanning
