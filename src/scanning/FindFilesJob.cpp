/*
 * Searches the chosen folders, or one file, for MP3 files (and WAV files when the panel asks),
 * works out a database key for each, sets aside copies and key clashes, and turns the rest into
 * new records or changes to existing ones. The caller drives it with Step, one ScanPhase at a time
 * from Starting to Done. Every database change is gathered in a Pending object and applied
 * together in StepMerging; EndCancelled throws that object away. Keys may be read on reader
 * threads in ReaderStage, which claim files under a mutex while the stepping thread reads too.
 * After a merge from the search window, records of searched volumes whose files were not found are
 * removed one volume per step, and ScanHooks carries progress, messages and stop questions to the
 * caller.
 */
#include "scanning/FindFilesJob.h"

#include "core/AtomicFile.h"
#include "core/Dialogs.h"
#include "core/EventLog.h"
#include "core/PathUtils.h"
#include "core/TextUtils.h"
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
#include <condition_variable>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <span>
#include <stop_token>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace jk::scanning {

using database::Database;

// A change to a record already catalogued, applied at the merge.
struct FindFilesJob::Update {
    // Key of the existing record to change; StepMerging looks it up again and skips the update
    // when no record has it.
    std::string key;
    std::string file_name;
    std::string volume;
    // The drive type number as text, so it compares directly with the DriveType field at the
    // merge.
    std::string drive_type;
    std::string root;
    // Set only when refresh_names is on and a record could be made from the file; only then do the
    // five name fields below replace the record's.
    bool refresh = false;
    std::string album_artist;
    std::string track_artist;
    std::string album_title;
    std::string track_title;
    std::string track_number;
};

// Everything the search will do to the database, held until the merge.
struct FindFilesJob::Pending {
    // Keys of records under a removable drive's root whose volume label differs from the disk now
    // in it; marked off line at the merge.
    std::vector<std::string> offline_keys;
    std::vector<Update> updates;
    // Complete record lines, each parent before its sub-track records, appended to the database in
    // this order.
    std::vector<std::string> new_records;
};

namespace {

// How long, in seconds, each kind of temporary message stays up.
constexpr int kDriveNotReadySeconds = 3;
constexpr int kTagReadSeconds = 5;
constexpr int kCancelledSeconds = 3;
constexpr int kCompletedSeconds = 5;

using PathKeys = std::vector<std::pair<std::string, std::string>>;

// Size of the first read of an MP3 file; a first tag larger than this causes a second read.
constexpr std::size_t kHeadBytes = 8192;
// Size of the ID3v2 header that starts the tag.
constexpr std::uint64_t kId3HeaderBytes = 10;

// Reads up to `size` bytes at `offset`; returns how many were read.
std::size_t ReadAt(int fd, std::uint8_t* buffer, std::size_t size, std::uint64_t offset) {
    // pread may return fewer bytes than asked, so it is called until the buffer is full; an
    // interrupted call is retried, while end of file or any other error stops the loop and the
    // count so far is returned.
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

// stat follows symbolic links, so a link to a file counts; a missing path or a directory gives
// false.
bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// SetLineField for a field of `record` that is empty, as CatMonth of a record FormatRec made:
// the value is put in place without rebuilding the line.
void SetEmptyField(std::string& record, int field, const std::string& value) {
    // Finds where field number `field` starts by stepping past field-1 tabs; e.g. record "a\t\tc",
    // field 2: the first tab is at 1, so start is 2, record[2] is a tab, the field is empty and
    // the value goes in at 2, giving "a\tX\tc".
    std::size_t start = 0;
    for (int i = 1; i < field && start != std::string::npos; ++i) {
        const std::size_t tab = record.find('\t', start);
        start = tab == std::string::npos ? tab : tab + 1;
    }
    // The in-place insert is used only when the field exists, is followed by a tab (so it is empty
    // and not the last field) and the value holds no tab, CR or LF; any other case goes through
    // SetLineField.
    if (start != std::string::npos && start < record.size() && record[start] == '\t' &&
        std::none_of(value.begin(), value.end(),
                     [](char c) { return c == '\t' || c == '\r' || c == '\n'; })) {
        record.insert(start, value);
        return;
    }
    record = database::SetLineField(record, field, value);
}

// Reads the ID3v2 tag of an MP3 file for its stored key and sub-track description (once: the
// item remembers it). `head` is a buffer reused from file to file.
void ReadItemTags(ScanItem& item, const metadata::GenreList& genres,
                  std::vector<std::uint8_t>& head) {
    // ReadItemInfo sets tags_read too, so a file read for its information is never opened again
    // here.
    if (item.tags_read) {
        return;
    }
    item.tags_read = true;
    // Other kinds get no tag key and keep their dos_time, so ReadKey falls back to a key from the
    // name.
    if (database::FileKindOf(item.path) != database::FileKind::Mp3) {
        return;
    }
    // One open serves both the key (the file's time) and the tag (its first bytes).
    const int fd = ::open(item.path.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened keeps an empty tag key and dos_time, which sends ReadKey to
    // MakeFileKey.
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
    // An empty file gives a zero-byte read, which fails the ID3 check below.
    std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(file_size, kHeadBytes));
    head.resize(wanted);
    std::size_t got = ReadAt(fd, head.data(), wanted, 0);
    // The whole first tag must be at hand: a larger one (a cover picture) is read in full.
    if (got >= kId3HeaderBytes && head[0] == 'I' && head[1] == 'D' && head[2] == '3') {
        // Bytes 6 to 9 each add seven bits, as in the ID3v2 size; e.g. 0, 0, 2, 1 give 2<<7 + 1 =
        // 257, so the tag takes 267 bytes with the header.
        const std::uint64_t tag_size = kId3HeaderBytes + ((head[6] & 0x7Fu) << 21) +
                                       ((head[7] & 0x7Fu) << 14) + ((head[8] & 0x7Fu) << 7) +
                                       (head[9] & 0x7Fu);
        const std::uint64_t whole = std::min(file_size, tag_size + kId3HeaderBytes);
        // The second read happens only when the first one filled the whole 8192-byte buffer and
        // the tag goes on past it; it continues at offset `got`, and a short read simply leaves
        // `got` smaller.
        if (whole > got && got == wanted) {
            head.resize(static_cast<std::size_t>(whole));
            got += ReadAt(fd, head.data() + got, head.size() - got, got);
        }
    }
    ::close(fd);
    metadata::TagFileData data;
    // The span covers only the bytes actually read, never the unfilled tail of the resized buffer.
    data.head = std::span<const std::uint8_t>(head.data(), got);
    data.file_size = file_size;
    // The tag counts as locked when the owner's write bit is clear.
    data.tag_locked = (info.st_mode & S_IWUSR) == 0;
    metadata::TMyMpegInfo tags;
    metadata::ReadTags(item.path, data, tags, metadata::TagReadMode::OnlyV2, genres);
    item.tag_key = std::move(tags.database_key);
    item.sub_tracks = std::move(tags.sub_tracks);
    item.tag_album_artist = std::move(tags.album_artist);
    // A file with sub-tracks is marked so that KeyByPath skips it and it is matched by its key
    // instead.
    item.sub_track_mark = !item.sub_tracks.empty();
}

// Reads the file's header information and tags once, for its key and its record.
void ReadItemInfo(ScanItem& item, metadata::FileInfoReader& reader) {
    // Kept on the heap and handed to the item, so MakeItemRecord can build the record later
    // without reading the file again and then free it.
    auto info = std::make_unique<metadata::TMyMpegInfo>();
    std::time_t modified = 0;
    // On failure tags_read stays false, so ReadKey's following ReadItemTags call still opens the
    // file for its tag and time.
    if (!reader.ReadFileInfoForScan(item.path, *info, modified)) {
        // FormatRec reports the file; its key still comes from its tag or its name and time,
        // as a file already catalogued needs no record made.
        item.info_failed = true;
        item.failure = reader.FailureReason();
        return;
    }
    item.tags_read = true;
    // A time of zero leaves dos_time at zero, so without a tag key ReadKey uses MakeFileKey.
    item.dos_time = modified != 0 ? database::DosDateTimeOf(modified) : 0;
    if (database::FileKindOf(item.path) == database::FileKind::Mp3) {
        item.tag_key = info->database_key;
        item.sub_tracks = std::move(info->sub_tracks);
        item.tag_album_artist = info->album_artist;
        item.sub_track_mark = !item.sub_tracks.empty();
    }
    // Kept until the record is made: only what the record takes from it.
    std::string().swap(info->file_name);
    item.info = std::move(info);
}

// The key of a file not found by its path; empty when the file cannot be read.
std::string ReadKey(ScanItem& item, metadata::FileInfoReader& reader,
                    std::vector<std::uint8_t>& head) {
    if (!item.tags_read) {
        ReadItemInfo(item, reader);
    }
    ReadItemTags(item, reader.Genres(), head); // reads only when the information could not be read
    // Order of preference: the key stored in the tag, then a key from the name and the file's
    // time, then one from the name only.
    if (!item.tag_key.empty()) {
        return item.tag_key;
    }
    if (item.dos_time != 0) {
        return database::MakeFileKeyFromTime(item.path, item.dos_time);
    }
    return database::MakeFileKey(item.path); // not an MP3 file, or one that could not be opened
}

// The key of the record already holding the file at the item's path below its volume (sorted
// `path_keys`: relative path, key); empty when there is none. Files marked for sub-tracks are
// looked up by their key instead.
std::string KeyByPath(const ScanItem& item, const PathKeys& path_keys) {
    // The sub-track files never take a key from the path list, so they go to the reader and are
    // matched by key.
    if (item.sub_track_mark) {
        return {};
    }
    const std::string relative = item.RelativePath();
    // The list is sorted as pairs, so it is also sorted by path and lower_bound on the path alone
    // is valid; only an exact path match counts, and of several records with the same path the one
    // with the smallest key is found.
    const auto it = std::lower_bound(
        path_keys.begin(), path_keys.end(), relative,
        [](const auto& entry, const std::string& text) { return entry.first < text; });
    return it != path_keys.end() && it->first == relative ? it->second : std::string();
}

void LogUnreadable(const std::string& path) {
    core::WriteLog("File cannot be read (it may have been moved or deleted), skipped : " + path,
                   true, true);
}

// Compares as many leading characters of the text as the prefix has, ignoring case, so "Search
// Results" matches "SEARCH".
bool StartsWithIgnoringCase(const std::string& text, std::string_view prefix) {
    return core::EqualsIgnoreCase(core::Utf8Substr(text, 0, core::Utf8Length(prefix)), prefix);
}

} // namespace

// The reader stage: the files of to_read_ are claimed one at a time in their order, each by one
// reader, which writes only the item it claimed; the job looks at the items again once they are
// all read. Shared between the job and the reader threads under `mutex`.
struct FindFilesJob::ReaderStage {
    // What one reader thread owns.
    struct Reader {
        // Each thread has its own FileInfoReader and buffer, so nothing but the stage's counters
        // is shared while reading.
        metadata::FileInfoReader reader;
        std::vector<std::uint8_t> head;
    };

    std::mutex mutex;
    // The _any kind is needed so readers can wait with a stop_token and wake when a stop is
    // requested.
    std::condition_variable_any changed; // a file read, a pause ended
    std::size_t next = 0;                // the next file to claim
    std::size_t done = 0;                // files read
    std::size_t busy = 0;                // files being read now
    std::size_t wanted = 0;              // the job waits until this many are read
    bool paused = false;
    // Indexed by thread number; filled completely before any thread starts.
    std::vector<std::unique_ptr<Reader>> readers;
    // Members are destroyed in reverse order and a jthread's destructor requests a stop and joins,
    // so the threads end before the readers and the mutex they use.
    std::vector<std::jthread> threads; // last: stopped and joined before the rest goes
};

FindFilesJob::FindFilesJob(database::Database& db, database::Volumes& volumes,
                           const platform::VolumeTable& table, metadata::FileInfoReader& reader,
                           FindFilesOptions options, ScanHooks hooks)
    : db_(db), volumes_(volumes), table_(table), reader_(reader), options_(std::move(options)),
      hooks_(std::move(hooks)), pending_(std::make_unique<Pending>()) {
    // A single file becomes the one entry of the folder list, so StepPreparingFolder handles it
    // like a folder and checks its drive.
    if (!options_.single_file.empty()) {
        options_.folders = {options_.single_file};
    }
    // Today's date and the view names are copied once; reader threads use the copy because they
    // may not ask the database.
    today_ = db_.Today();
    view_names_ = db_.ViewNames();
}

FindFilesJob::~FindFilesJob() {
    // Any reader threads are stopped and joined before the items and lists they use are destroyed.
    StopReading();
}

// --- Messages and stopping ----------------------------------------------------------------

std::string FindFilesJob::StopQuestion(const std::string& what) {
    return "Do you want to stop " + what + "?";
}

ScanHooks FindFilesJob::DialogHooks(core::Dialogs& dialogs,
                                    std::function<void(const std::string&)> status_line) {
    // The dialogs are captured by reference, so they must outlive the returned hooks.
    ScanHooks hooks;
    hooks.progress = [&dialogs, status_line = std::move(status_line)](const ScanEvent& event) {
        switch (event.kind) {
        case ScanEventKind::StatusLine:
            // Without a status-line function the status events are dropped.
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
        // This hook set has no folder tree to refresh, so the event is ignored.
        case ScanEventKind::RefreshFolderTree:
            break;
        }
    };
    hooks.confirm_stop = [&dialogs](const std::string& what) {
        // No is the default button; only an explicit Yes stops the search.
        return dialogs.MyMessageDlg(StopQuestion(what), core::DlgAlign::Left,
                                    core::DlgKind::Confirm, core::mbYes | core::mbNo, core::mbNo, 1,
                                    false) == core::mrYes;
    };
    return hooks;
}

namespace {

// "1 new track", "2 new tracks".
std::string Count(int n, const std::string& one, const std::string& many) {
    // The word follows the number: Count(1, ...) gives "1 new track", Count(3, ...) gives "3 new
    // tracks".
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

std::string FindFilesJob::CompletionMessage(int new_tracks, const std::string& view_name,
                                            int skipped_duplicates) {
    std::string text = "Search completed. ";
    // Each part is added on its own line only for a count of one or more; with both counts zero
    // the text is just "Search completed. ".
    if (new_tracks >= 1) {
        text += "\n" + Count(new_tracks, "new track", "new tracks") + " added to \"" + view_name +
                "\" Library View";
    }
    if (skipped_duplicates >= 1) {
        text += "\n" + Count(skipped_duplicates, "duplicate file", "duplicate files") +
                " skipped - see event log";
    }
    return text;
}

std::string FindFilesJob::ResultSummary() const {
    if (cancelled_) {
        return "File search cancelled";
    }
    std::string text = "Search completed: " + Count(new_records_, "new track", "new tracks") +
                       ", " + std::to_string(updated_) + " updated, " +
                       std::to_string(SkippedDuplicates()) + " skipped as duplicates";
    // Unreadable files are counted in discarded_ as well (StepKeys raises both), so they are taken
    // out here and reported on their own.
    const int discarded = discarded_ - unreadable_;
    if (discarded > 0) {
        text += ", " + std::to_string(discarded) + " discarded (";
        bool first = true;
        // Each reason with its count, comma-separated, in the map's iteration order.
        for (const auto& [reason, n] : discard_reasons_) {
            text += (first ? "" : ", ") + std::to_string(n) + " " + reason;
            first = false;
        }
        text += ")";
    }
    if (unreadable_ > 0) {
        text += ", " + std::to_string(unreadable_) + " unreadable";
    }
    return text;
}

std::string FindFilesJob::ResultStatusLine() const {
    // A cancelled search gets no "Press Close" prompt.
    return cancelled_ ? ResultSummary() : ResultSummary() + " - Press Close";
}

std::string FindFilesJob::ResultViewName() const {
    // A view whose name starts with SEARCH, in any case, is preferred over the "~ New ~" view;
    // with neither the name is empty.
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
    // Without a progress hook every event is silently dropped.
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
    // cancel_now_ stops at once without asking; a stop request instead leads to the question.
    if (cancel_now_) {
        return true;
    }
    if (!stop_requested_) {
        return false;
    }
    // The request is cleared before asking, so one request asks once; a No lets the search go on
    // until the next request.
    stop_requested_ = false;
    // With no confirm_stop hook a stop request stops the search without a question.
    if (hooks_.confirm_stop) {
        // asking_ makes Step return at once if it is called while the question is open, and the
        // readers are paused so no files are claimed meanwhile.
        asking_ = true;
        PauseReading();
        const bool stop = hooks_.confirm_stop(what);
        asking_ = false;
        // If cancel_now_ was set while the question was open, the search stops whatever the
        // answer; the readers stay paused, and EndCancelled's StopReading ends them.
        if (!stop && !cancel_now_) {
            ResumeReading();
            return false;
        }
    }
    TempMsg("File search cancelled by user", core::TempMsgKind::Large, kCancelledSeconds, true);
    return true;
}

void FindFilesJob::EndCancelled() {
    // Clearing waiting_ keeps RunToEnd from setting skip_waiting_ on a finished job.
    cancelled_ = true;
    waiting_ = false;
    // Threads are joined first, then the walker and every gathered change are dropped, so nothing
    // reaches the database.
    StopReading();
    walker_.reset();
    pending_ = std::make_unique<Pending>();
    TempMsg("File search cancelled", core::TempMsgKind::Large, kCancelledSeconds, true, true);
    phase_ = ScanPhase::Done;
}

// --- Driving ------------------------------------------------------------------------------

bool FindFilesJob::Step() {
    if (asking_) {
        return true; // paused by the question; the step that asked goes on after the answer
    }
    // A cancel is honoured only before the merge; once the database has been changed,
    // StepRemovingOrphans handles cancel_now_ by skipping the remaining volumes and still
    // reporting.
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
    // True while more steps remain, false once the job is Done.
    return phase_ != ScanPhase::Done;
}

int FindFilesJob::RunToEnd() {
    // When a step leaves the job waiting for a drive, skip_waiting_ makes the next
    // StepPreparingFolder skip that folder, so RunToEnd never waits for a disk.
    while (Step()) {
        if (waiting_) {
            skip_waiting_ = true;
        }
    }
    return Result();
}

// --- Folders ------------------------------------------------------------------------------

void FindFilesJob::StepStarting() {
    // The settings line and the search message appear only for a search started from the search
    // window.
    if (options_.from_search_window) {
        core::WriteLog(options_.search.DerivingSettingsLogLine(), true, false);
        TempMsg("Searching selected paths for music files - press Esc to interrupt",
                core::TempMsgKind::Large, -1, false, true);
    }
    folder_index_ = 0;
    // With no folders at all the job goes straight to Keys, which finds no items and moves on to
    // the merge.
    phase_ = options_.folders.empty() ? ScanPhase::Keys : ScanPhase::PreparingFolder;
}

void FindFilesJob::NextFolder() {
    // Each folder's walker and file list are dropped before the next folder starts.
    walker_.reset();
    found_.clear();
    ++folder_index_;
    phase_ = folder_index_ < options_.folders.size() ? ScanPhase::PreparingFolder : ScanPhase::Keys;
}

void FindFilesJob::StepPreparingFolder() {
    folder_ = options_.folders[folder_index_];
    // A folder with no known root is treated as a drive that is not ready.
    folder_root_ = table_.RootOf(folder_);
    const std::string name = folder_root_.empty() ? std::string(platform::kVolumeNotReady)
                                                  : volumes_.GetVolumeName(folder_root_);
    if (name == platform::kVolumeNotReady) {
        // Set by RunToEnd, or by the caller, while a drive waits: the folder is skipped with a log
        // line instead of waiting again.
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
        // The step returns without advancing, so the next Step tries the same folder again.
        waiting_ = true;
        return;
    }
    skip_waiting_ = false;
    // The drive came back after a wait: the folder tree is refreshed and the waiting message
    // hidden.
    if (waiting_) {
        waiting_ = false;
        Emit(ScanEventKind::RefreshFolderTree);
        Emit(ScanEventKind::HideTempMessage);
    }
    folder_volume_ = name;
    folder_drive_type_ = volumes_.MyGetDriveType(folder_root_);
    // Each volume name is kept once; StepRemovingOrphans works through this list after the merge.
    if (std::find(searched_volumes_.begin(), searched_volumes_.end(), name) ==
        searched_volumes_.end()) {
        searched_volumes_.push_back(name);
    }
    if (folder_drive_type_ != platform::kDriveFixed) {
        // Another disk is in the drive: the records of the disks not there go off line.
        for (int i = 0; i < db_.Count(); ++i) {
            // A record under this drive's root whose volume label differs from the current one,
            // ignoring case, belongs to a disk not in the drive.
            if (platform::PathIsUnderRoot(db_.GetDbField(i, database::FileName), folder_root_) &&
                !core::EqualsIgnoreCase(db_.GetDbField(i, database::VolumeLabel), name)) {
                pending_->offline_keys.push_back(db_.GetDbField(i, database::DatabaseKey));
            }
        }
    }

    // A single file is not walked: a missing or non-regular file is logged and leaves found_
    // empty, so no item is made.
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
    // Checked before the walk starts, so a stop request while the drive was waited for takes
    // effect here.
    if (ShouldStop(kStopSearching)) {
        EndCancelled();
        return;
    }
    FolderWalker::Options walk;
    walk.include_wav = options_.search.panel.include_wav;
    walk.include_links = options_.search.panel.include_short_cuts;
    // visited_ is passed to every walker the job makes, so it outlasts each folder.
    walker_ = std::make_unique<FolderWalker>(folder_, walk, visited_);
    phase_ = ScanPhase::Walking;
}

std::string FindFilesJob::SearchMasks() const {
    std::string masks = "/*.mp3";
    if (options_.search.panel.include_wav) {
        masks += ";*.wav";
    }
    return masks;
}

void FindFilesJob::StepWalking() {
    // One folder is entered per step, and a stop request is checked before each one.
    if (ShouldStop(kStopSearching)) {
        EndCancelled();
        return;
    }
    if (!walker_->Done()) {
        Emit(ScanEventKind::StatusLine, "Searching : " + walker_->NextFolder() + SearchMasks());
        walker_->EnterNextFolder();
        return;
    }
    // Checked again once the walk is over, before the files found are taken over.
    if (ShouldStop(kStopSearching)) {
        EndCancelled();
        return;
    }
    found_ = walker_->TakeFound();
    walker_.reset();
    phase_ = ScanPhase::ReadingTags;
}

void FindFilesJob::StepReadingTags() {
    // The files become scan items here; they are read once every folder is walked.
    const bool read_tags = ReadsTags();
    // Counts the MP3 files outside the deleted-files folder when tags are read; the count only
    // drives the message.
    std::size_t tags = 0;
    for (const std::string& path : found_) {
        tags += read_tags && database::FileKindOf(path) == database::FileKind::Mp3 &&
                !FolderWalker::InDeletedFilesFolder(path);
    }
    if (tags > 0) {
        if (ShouldStop(kStopSearching)) {
            EndCancelled();
            return;
        }
        TempMsg(std::to_string(tags) + " ID3 Tags to read", core::TempMsgKind::Large,
                kTagReadSeconds, false, true);
    }
    for (std::string& path : found_) {
        // Files in the deleted-files folder never become items.
        if (FolderWalker::InDeletedFilesFolder(path)) {
            continue;
        }
        ScanItem item;
        item.path = std::move(path);
        item.volume = folder_volume_;
        item.drive_type = folder_drive_type_;
        item.root = folder_root_;
        // position is the item's index in items_ across all folders, set before later steps drop
        // items.
        item.position = items_.size();
        items_.push_back(std::move(item));
    }
    NextFolder();
}

// --- Keys ---------------------------------------------------------------------------------

PathKeys FindFilesJob::BuildPathKeys() const {
    // The roots a record's path may start with: the volumes mounted now and the mount points
    // where the database's volumes were seen before.
    std::vector<std::string> roots = volumes_.DrivesToPoll();
    // The volumes mounted now are added to the roots polled for the database's volumes.
    for (const auto& mounted : table_.MountedVolumes()) {
        roots.push_back(mounted.root);
    }
    // Longest roots first, so a mount point nested inside another wins; e.g. for "/mnt/usb/a.mp3"
    // the root "/mnt/usb" (8 characters) is tried before "/", giving "/a.mp3".
    std::sort(roots.begin(), roots.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    PathKeys path_keys;
    path_keys.reserve(static_cast<std::size_t>(db_.Count()));
    for (int i = 0; i < db_.Count(); ++i) {
        // Existing comment notes sub-tracks hold only a root; they are left out so they never
        // match a file's path.
        if (db_.IsSubTrack(i)) {
            continue; // its FileName is only its volume's root
        }
        std::string path = db_.GetDbField(i, database::FileName);
        // Only absolute paths can be matched to a root.
        if (path.empty() || path[0] != '/') {
            continue;
        }
        // When no root matches, only the leading slash is cut.
        std::size_t cut = 1;
        for (const auto& root : roots) {
            if (platform::PathIsUnderRoot(path, root) && path.size() >= root.size()) {
                cut = root.size();
                break;
            }
        }
        path_keys.emplace_back(path.substr(cut), db_.GetDbField(i, database::DatabaseKey));
    }
    // Sorted as pairs, which KeyByPath's binary search relies on.
    std::sort(path_keys.begin(), path_keys.end());
    return path_keys;
}

void FindFilesJob::StepKeys() {
    // Only the first call builds the lists and starts the readers; later calls go on reading.
    if (!keys_started_) {
        keys_started_ = true;
        // With no items there is nothing to read, so the job goes straight to the merge.
        if (items_.empty()) {
            phase_ = ScanPhase::Merging;
            return;
        }
        StartReading();
    }
    if (ShouldStop(kStopSearching)) {
        EndCancelled();
        return;
    }
    if (read_target_ < to_read_.size()) {
        // Every step asks for the next kFilesPerStep files, however far the threads are ahead, so
        // a search takes the same steps whoever reads.
        const std::string left = std::to_string(to_read_.size() - FilesDone());
        if (ReadsTags()) {
            TempMsg(left + " ID3 Tags to read", core::TempMsgKind::Large, kTagReadSeconds, false,
                    true);
        } else {
            TempMsg(left + " file keys to extract ...", core::TempMsgKind::Large, -1, false);
        }
        // e.g. with 250 files and a step size of 100 the targets are 100, 200 and then 250.
        read_target_ = std::min(to_read_.size(), read_target_ + kFilesPerStep);
        // Blocks until that many files are read, reading some on this thread as well.
        ReadUpTo(read_target_);
        if (read_target_ < to_read_.size()) {
            return;
        }
    }
    // The threads are joined before the items are read here without the mutex.
    StopReading();
    for (const std::size_t i : to_read_) {
        // An item that got no key from its path, tag, time or name counts as unreadable and
        // discarded.
        if (items_[i].key.empty()) {
            LogUnreadable(items_[i].path);
            ++discarded_;
            ++unreadable_;
        }
    }
    to_read_.clear();
    path_keys_.clear();
    // Keyless items are removed; the rest keep their order and their original position numbers.
    items_.erase(std::remove_if(items_.begin(), items_.end(),
                                [](const ScanItem& item) { return item.key.empty(); }),
                 items_.end());
    item_index_ = 0;
    phase_ = ScanPhase::Duplicates;
}

// --- Reader stage -------------------------------------------------------------------------

bool FindFilesJob::ReadsTags() const {
    // Tags are read first when sub-tracks are searched for, and always for a single file.
    return options_.search.search_sub_tracks || !options_.single_file.empty();
}

std::size_t FindFilesJob::ReaderThreads() const {
    // An explicit count is used as given, with negative values taken as zero.
    if (options_.reader_threads != FindFilesOptions::kReaderThreadsFromCores) {
        return static_cast<std::size_t>(std::max(options_.reader_threads, 0));
    }
    const unsigned cores = std::thread::hardware_concurrency();
    // e.g. eight cores give seven threads, capped at kMaxReaderThreads; one core, or an unknown
    // count (hardware_concurrency returns 0), gives none, and the steps then read every file.
    return cores > 1 ? std::min<std::size_t>(cores - 1, FindFilesOptions::kMaxReaderThreads) : 0;
}

database::FormatRecContext FindFilesJob::ReaderContext(metadata::FileInfoReader& reader) const {
    // The view names come from the copy taken at the start, as the database may not be read
    // for them on another thread.
    return database::FormatRecContext{
        reader, options_.search.panel, db_, options_.from_search_window, {}, &view_names_};
}

void FindFilesJob::StartReading() {
    // The database does not change before the merge, so the files it holds can be told now;
    // the readers only read the list. With tags to read first, a file marked for sub-tracks is
    // not looked up by its path, so the lookup waits for the tags.
    path_keys_ = BuildPathKeys();
    const bool read_tags = ReadsTags();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        // Without tags the path lookup is done now; with tags ReadFile does it after reading the
        // tag.
        if (!read_tags) {
            items_[i].key = KeyByPath(items_[i], path_keys_);
            items_[i].by_path = !items_[i].key.empty();
        }
        // Only files not found by their path go to the readers.
        if (items_[i].key.empty()) {
            to_read_.push_back(i);
        }
    }
    read_target_ = 0;
    reader_stage_ = std::make_unique<ReaderStage>();
    // Never more threads than files to read.
    const std::size_t threads = std::min(ReaderThreads(), to_read_.size());
    // Every reader is in place before the first thread starts, so the list never changes under
    // a thread.
    for (std::size_t t = 0; t < threads; ++t) {
        auto own = std::make_unique<ReaderStage::Reader>();
        // Without the job's volume-label function: the folders' volumes have been checked
        // already, and the volumes belong to the caller's thread.
        own->reader.SetGenres(reader_.Genres());
        reader_stage_->readers.push_back(std::move(own));
    }
    for (std::size_t t = 0; t < threads; ++t) {
        try {
            // Each thread gets its reader's index and the jthread's stop token.
            reader_stage_->threads.emplace_back(
                [this, t](const std::stop_token& stop) { RunReader(t, stop); });
        } catch (const std::system_error&) {
            break; // fewer threads, or none: then the steps read
        }
    }
}

void FindFilesJob::ReadFile(std::size_t index, metadata::FileInfoReader& reader,
                            std::vector<std::uint8_t>& head,
                            const database::FormatRecContext& context) {
    // index is a position in to_read_; only the reader that claimed it writes this item.
    ScanItem& item = items_[to_read_[index]];
    try {
        // The tag is read first because it sets sub_track_mark, which decides whether the path
        // lookup is allowed.
        if (ReadsTags()) {
            if (database::FileKindOf(item.path) == database::FileKind::Mp3) {
                ReadItemTags(item, reader.Genres(), head);
            }
            item.key = KeyByPath(item, path_keys_);
            item.by_path = !item.key.empty();
        }
        if (item.key.empty()) {
            item.key = ReadKey(item, reader, head);
            ++files_read_;
            // The record is made while the information is at hand, so the information can be freed
            // before the next file.
            MakeItemRecord(item, context);
        }
    } catch (const std::exception& error) {
        // Nothing may escape a reader; a file without a key counts as unreadable.
        core::WriteLog("Search could not read " + FolderWalker::Printable(item.path) + " : " +
                           error.what(),
                       true, true);
    }
}

void FindFilesJob::RunReader(std::size_t reader_index, const std::stop_token& stop) {
    ReaderStage& stage = *reader_stage_;
    ReaderStage::Reader& own = *stage.readers[reader_index];
    // Built once per thread around the thread's own reader.
    const database::FormatRecContext context = ReaderContext(own.reader);
    while (true) {
        std::size_t index = 0;
        {
            std::unique_lock lock(stage.mutex);
            // The wait returns false when a stop is requested; a reader also ends once every file
            // has been claimed.
            if (!stage.changed.wait(lock, stop, [&stage] { return !stage.paused; }) ||
                stage.next >= to_read_.size()) {
                return;
            }
            index = stage.next++;
            ++stage.busy;
        }
        // The file is read outside the lock so the other readers can claim files meanwhile.
        ReadFile(index, own.reader, own.head, context);
        bool wake = false;
        {
            std::lock_guard lock(stage.mutex);
            --stage.busy;
            ++stage.done;
            // Only the job waits for a count of files or for the readers to hold still.
            wake = stage.done == stage.wanted || (stage.paused && stage.busy == 0);
        }
        if (wake) {
            // Notified outside the lock, so the woken job can take the mutex at once.
            stage.changed.notify_all();
        }
    }
}

void FindFilesJob::ReadUpTo(std::size_t count) {
    ReaderStage& stage = *reader_stage_;
    // With no threads the files are read right here in order, with no locking.
    if (stage.threads.empty()) {
        const database::FormatRecContext context = ReaderContext(reader_);
        while (stage.next < count) {
            ReadFile(stage.next++, reader_, head_, context);
            ++stage.done;
        }
        return;
    }
    // The step reads files too rather than wait idle for the threads; it waits only for the
    // files they are reading.
    const database::FormatRecContext context = ReaderContext(reader_);
    std::unique_lock lock(stage.mutex);
    // wanted lets the reader finishing the count-th file wake this wait.
    stage.wanted = count;
    while (stage.done < count) {
        // Nothing left to claim: only the files threads are still reading remain, so the job waits
        // for them.
        if (stage.next >= to_read_.size()) {
            stage.changed.wait(lock, [&stage, count] { return stage.done >= count; });
            break;
        }
        const std::size_t index = stage.next++;
        ++stage.busy;
        // Unlocked while reading so the threads can claim the following files.
        lock.unlock();
        ReadFile(index, reader_, head_, context);
        lock.lock();
        --stage.busy;
        ++stage.done;
    }
}

std::size_t FindFilesJob::FilesDone() {
    // Taken under the mutex because the readers change the count.
    std::lock_guard lock(reader_stage_->mutex);
    return reader_stage_->done;
}

void FindFilesJob::PauseReading() {
    if (reader_stage_ == nullptr) {
        return;
    }
    ReaderStage& stage = *reader_stage_;
    std::unique_lock lock(stage.mutex);
    // Blocks until no file is being read; the readers then sit in their wait until ResumeReading
    // or a stop.
    stage.paused = true;
    // Woken by a reader that finishes while paused and leaves busy at zero.
    stage.changed.wait(lock, [&stage] { return stage.busy == 0; });
}

void FindFilesJob::ResumeReading() {
    if (reader_stage_ == nullptr) {
        return;
    }
    {
        std::lock_guard lock(reader_stage_->mutex);
        reader_stage_->paused = false;
    }
    // Every waiting reader is woken to claim files again.
    reader_stage_->changed.notify_all();
}

void FindFilesJob::StopReading() {
    if (reader_stage_ == nullptr) {
        return;
    }
    // Every thread is asked to stop before any is joined, so they end together rather than one
    // after another.
    for (auto& thread : reader_stage_->threads) {
        thread.request_stop();
    }
    for (auto& thread : reader_stage_->threads) {
        thread.join();
    }
    // Destroying the stage makes later PauseReading, ResumeReading and StopReading calls do
    // nothing.
    reader_stage_.reset();
}

// --- Duplicates ---------------------------------------------------------------------------

void FindFilesJob::ResolveKeysOfOtherFiles() {
    // A record whose file is still in place belongs to that file: a new file with its key is a
    // copy of it (IsCopyOf) or a different file of the same name and time. The files in
    // place that were given a unique key before count as holders of the made key too, so a copy
    // of one of them is known as well.
    std::multimap<std::string, std::size_t> made_unique; // made key, item
    // Items found by their path whose key is MakeUniqueFileKey of its own first part and the
    // item's path hold a unique key; they are filed under that first part.
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const std::string& key = items_[i].key;
        if (items_[i].by_path && key.size() > database::kUniqueKeySuffixLength) {
            const std::string made = key.substr(0, key.size() - database::kUniqueKeySuffixLength);
            if (database::MakeUniqueFileKey(made, items_[i].RelativePath()) == key) {
                made_unique.emplace(made, i);
            }
        }
    }
    // Items to remove are only marked here, so the indexes in made_unique stay valid during the
    // loop.
    std::vector<bool> drop(items_.size(), false);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        ScanItem& item = items_[i];
        // A file found by its path already owns its record.
        if (item.by_path) {
            continue;
        }
        // The facts that need a look at the disk are gathered only where they can matter.
        FoundFileFacts facts;
        const int index = db_.FindDbKey(item.key);
        // A sub-track record has no file of its own, so it counts as no record.
        std::string holder = index >= 0 && !db_.IsSubTrack(index)
                                 ? db_.GetDbField(index, database::FileName)
                                 : std::string();
        if (holder.empty()) {
            facts.record = FoundFileFacts::Record::None;
        } else if (holder == item.path) {
            facts.record = FoundFileFacts::Record::ThisFile;
        } else if (!IsRegularFile(holder)) {
            facts.record = FoundFileFacts::Record::FileGone;
        } else {
            facts.record = FoundFileFacts::Record::OtherInPlace;
        }
        std::vector<std::string> holders;
        if (facts.record == FoundFileFacts::Record::OtherInPlace) {
            holders.push_back(holder);
        }
        // Every item holding a unique key made from this key is a possible original as well.
        const auto [from, to] = made_unique.equal_range(item.key);
        for (auto it = from; it != to; ++it) {
            holders.push_back(items_[it->second].path);
        }
        // The first holder the file is a copy of; `same` is also used for the duplicate report
        // below.
        const auto same = std::find_if(holders.begin(), holders.end(), [&](const std::string& p) {
            return IsCopyOf(item.path, p);
        });
        facts.copy_of_holder = same != holders.end();
        switch (DecideFoundFile(facts)) {
        case FoundFile::Duplicate: {
            ScanItem original;
            original.path = *same;
            original.key = item.key;
            original.volume = item.volume;
            // The original goes first (true), then the copy (false); the copy is dropped from the
            // items.
            duplicates_.push_back({true, original.ScanLine()});
            duplicates_.push_back({false, item.ScanLine()});
            drop[i] = true;
            break;
        }
        case FoundFile::OtherFile:
            // Two different files of the same name and time: this one is given a unique key,
            // counted in made_unique_.
            MakeItemKeyUnique(item, holder);
            ++made_unique_;
            break;
        case FoundFile::Known:
        case FoundFile::New:
        case FoundFile::Moved:
            break; // decided again with the final key when the records are made
        }
    }
    // Kept items stay in their order.
    std::vector<ScanItem> kept;
    kept.reserve(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (!drop[i]) {
            kept.push_back(std::move(items_[i]));
        }
    }
    items_ = std::move(kept);
}

void FindFilesJob::StepDuplicates() {
    ResolveKeysOfOtherFiles();
    // Items that clash with each other rather than with the database are settled here, adding to
    // the same duplicate list and count.
    made_unique_ += FindDuplicateKeys(items_, duplicates_);
    if (items_.empty()) {
        phase_ = ScanPhase::Merging;
        return;
    }
    const std::string total = "Total of " + std::to_string(items_.size()) + " files found ...";
    TempMsg(total, core::TempMsgKind::Large, -1, true, true);
    TempMsg("Checking for duplicate files ...", core::TempMsgKind::Large, -1, false);
    // The report lines go to the event log and, when a user folder is set, to a duplicates file as
    // well.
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
            // A failed write is logged and the search goes on.
            if (!core::WriteFileAtomically(path, text, &error)) {
                core::WriteLog("Could not write " + path + " : " + error, true, true);
            }
        }
    }
    TempMsg(std::to_string(items_.size()) + " files to process ...", core::TempMsgKind::Large, -1,
            false);
    if (!options_.user_files_folder.empty()) {
        // The used keys feed CatMonthForNewKey when the new records are made.
        database::ReadUsedKeys(
            core::JoinPath(options_.user_files_folder, database::DatabaseFile::kUsedKeysFileName),
            used_keys_);
    }
    item_index_ = 0;
    phase_ = ScanPhase::Records;
}

// --- Records ------------------------------------------------------------------------------

database::FormatRecContext FindFilesJob::RecordContext() {
    // Unlike ReaderContext it uses the job's own reader and can report to the status line, so it
    // is used only on the stepping thread.
    database::FormatRecContext context{
        reader_, options_.search.panel, db_, options_.from_search_window, {}, &view_names_};
    if (hooks_.progress) {
        context.status_line = [this](const std::string& text) {
            Emit(ScanEventKind::StatusLine, text);
        };
    }
    return context;
}

void FindFilesJob::MakeItemRecord(ScanItem& item, const database::FormatRecContext& context) {
    // Nothing is made for an item without a key, or for one whose information was never read and
    // did not fail; a failed read is still passed on with no information, for FormatRec to report.
    if (item.key.empty() || (item.info == nullptr && !item.info_failed)) {
        return;
    }
    item.record = database::MakeRecord(item.ScanLine(), false, context, item.info.get());
    item.record_made = true;
    // The information is freed as soon as the record exists.
    item.info.reset();
}

void FindFilesJob::ProcessItem(ScanItem& item) {
    const database::FormatRecContext context = RecordContext();
    const std::string line = item.ScanLine();
    // The record made when the file was read for its key; the file is read otherwise.
    auto format_rec = [&]() {
        if (!item.record_made) {
            return database::FormatRec(line, false, context);
        }
        // A record made earlier is reported as FormatRec would have reported it.
        database::ReportFormatRec(line, !item.record.empty(), context);
        // The record is moved out, so format_rec is called at most once for an item: either in the
        // new-record branch or for the refresh.
        return std::move(item.record);
    };
    const int index = db_.FindDbKey(item.key);
    // A key held by another file in place was made unique before (ResolveKeysOfOtherFiles): a
    // record with the key elsewhere has lost its file.
    FoundFileFacts facts;
    // With no record holding the key the facts keep their default.
    if (index >= 0) {
        facts.record = db_.GetDbField(index, database::FileName) == item.path
                           ? FoundFileFacts::Record::ThisFile
                           : FoundFileFacts::Record::FileGone;
    }
    if (DecideFoundFile(facts) == FoundFile::New) {
        std::string record = format_rec();
        // An empty record means the file is discarded, counted under the read failure, the
        // reader's reason, or "information unreadable".
        if (record.empty()) {
            ++discarded_;
            const std::string& reason =
                !item.failure.empty() ? item.failure : context.reader.FailureReason();
            ++discard_reasons_[reason.empty() ? "information unreadable" : reason];
            return;
        }
        const std::string month = database::CatMonthForNewKey(item.key, used_keys_, today_);
        // The catalogue month goes into the empty field of the new record.
        SetEmptyField(record, database::CatMonth, month);
        std::vector<std::string> subs;
        // Sub-track records come only from tags that were read.
        if (item.tags_read && !item.sub_tracks.empty()) {
            subs = database::MakeSubTrackRecords(record, item.sub_tracks, item.root);
        }
        pending_->new_records.push_back(std::move(record));
        for (auto& sub : subs) {
            // A sub-track with no album artist takes the one from the file's tag.
            if (database::GetLineField(sub, database::AlbumArtist).empty()) {
                sub = database::SetLineField(sub, database::AlbumArtist, item.tag_album_artist);
            }
            pending_->new_records.push_back(std::move(sub));
        }
        return;
    }

    // Any other decision changes the existing record to the file's current place.
    Update update;
    update.key = db_.GetDbField(index, database::DatabaseKey);
    update.file_name = item.path;
    update.volume = item.volume;
    update.drive_type = std::to_string(item.drive_type);
    update.root = item.root;
    if (options_.search.refresh_names) {
        const std::string record = format_rec();
        if (!record.empty()) {
            update.refresh = true;
            update.album_artist = database::GetLineField(record, database::AlbumArtist);
            update.track_artist = database::GetLineField(record, database::TrackArtist);
            update.album_title = database::GetLineField(record, database::AlbumTitle);
            update.track_title = database::GetLineField(record, database::TrackTitle);
            update.track_number = database::GetLineField(record, database::TrackNumber);
        }
    }
    // For an existing parent, sub-track records are built from it with the file's new place and
    // online flag; those whose key is already in the database are skipped, and the others take the
    // parent's catalogue month.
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
    // At most kFilesPerStep items are processed per step, so a stop request is seen between
    // batches.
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
    // Off-line flags are set before the updates, so a record that is both found and on another
    // disk ends up on line.
    for (const auto& key : pending.offline_keys) {
        db_.SetDbFieldFlag(db_.FindDbKey(key), false, database::FileOnline);
    }
    for (const auto& update : pending.updates) {
        const int index = db_.FindDbKey(update.key);
        // A record no longer found by its key is skipped.
        if (index < 0) {
            continue;
        }
        // A record counts as updated only if something in it changes; its fields are written
        // either way.
        if (update.refresh || db_.GetDbField(index, database::FileName) != update.file_name ||
            db_.GetDbField(index, database::VolumeLabel) != update.volume ||
            db_.GetDbField(index, database::DriveType) != update.drive_type ||
            db_.GetDbField(index, database::FileOnline) != core::BoolToFlag(true)) {
            ++updated_;
        }
        db_.SetDbField(index, update.file_name, database::FileName);
        db_.SetDbField(index, update.volume, database::VolumeLabel);
        db_.SetDbField(index, update.drive_type, database::DriveType);
        db_.SetDbFieldFlag(index, true, database::FileOnline);
        // Sub-tracks follow their parent's volume, drive type and online flag, and take the root
        // as their file name.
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
            // Changed names may change the record's place in the sort order.
            db_.CheckSortPosition(index, index);
        }
    }
    // New records are appended only after the updates, so no update can match one of them.
    for (auto& record : pending.new_records) {
        db_.AppendRecord(std::move(record));
    }
    pending_ = std::make_unique<Pending>();
    // The found paths are sorted so orphan removal can look them up by binary search.
    found_paths_.clear();
    found_paths_.reserve(items_.size());
    for (auto& item : items_) {
        found_paths_.push_back(std::move(item.path));
    }
    std::sort(found_paths_.begin(), found_paths_.end());
    items_.clear();
    // The indexes are rebuilt once, after every change.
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
    // One volume per step; once cancel_now_ is set the remaining volumes are skipped and the
    // report follows.
    if (orphan_volume_index_ < searched_volumes_.size() && !cancel_now_) {
        if (ShouldStop(kStopRemovingOrphans)) {
            // The merge is already done, so the job is not ended as cancelled; the next step skips
            // to the report.
            cancel_now_ = true;
            return;
        }
        const std::string& volume = searched_volumes_[orphan_volume_index_++];
        TempMsg("Removing orphan entries from database for \n" + volume, core::TempMsgKind::Large,
                -1, false);
        // A record whose path is among the files just found is kept; others may be removed.
        orphans_removed_ += RemoveOrphans(db_, volume, table_, [this](const std::string& path) {
            return std::binary_search(found_paths_.begin(), found_paths_.end(), path);
        });
        return;
    }
    // Volume status is updated again only when records were removed.
    if (orphans_removed_ > 0) {
        volumes_.UpdateDBVolumeStatus(false);
    }
    TempMsg(CompletionMessage(new_records_, ResultViewName(), SkippedDuplicates()),
            core::TempMsgKind::Large, kCompletedSeconds, true);
    core::WriteLog(ResultSummary(), true, false);
    Emit(ScanEventKind::StatusLine, ResultStatusLine());
    phase_ = ScanPhase::Done;
}

} // namespace jk::scanning
