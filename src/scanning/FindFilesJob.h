#pragma once

#include "core/UserInterface.h"
#include "database/FormatRec.h"
#include "scanning/FolderWalker.h"
#include "scanning/ScanItem.h"
#include "scanning/SearchOptions.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace jk::core {
class Dialogs;
}
namespace jk::database {
class Database;
class Volumes;
} // namespace jk::database
namespace jk::metadata {
class FileInfoReader;
}
namespace jk::platform {
class VolumeTable;
}

namespace jk::scanning {

// What the search shows while it runs.
enum class ScanEventKind {
    StatusLine,        // the search window's status line shows `text`
    TempMessage,       // the temporary message panel shows `text` (kind, seconds, log)
    HideTempMessage,   // the temporary message panel is hidden
    RefreshFolderTree, // a drive became ready: the window's folder tree is to be refreshed
};

struct ScanEvent {
    ScanEventKind kind = ScanEventKind::StatusLine;
    std::string text;
    core::TempMsgKind msg_kind = core::TempMsgKind::Large;
    int seconds = -1; // how long the temporary message stays; -1 without limit
    bool log = false; // the temporary message is also written to the event log
};

// What the search asks of the program around it. Every member may be left empty.
struct ScanHooks {
    // Progress for the status line and the temporary message panel.
    std::function<void(const ScanEvent&)> progress;
    // The user asked to stop (RequestStop): "Do you want to stop " + what + "?"; true stops.
    // Empty: a stop request stops without asking.
    std::function<bool(const std::string& what)> confirm_stop;
    // Removes the search-results view's code from every record (the view list's
    // ClearSearchViewCodes); run by a search from the search window when it merges its results.
    std::function<void()> clear_search_view_codes;
    // Rebuilds the category and genre lists after records were added.
    std::function<void()> refresh_category_and_genre_lists;
};

// What to search and how.
struct FindFilesOptions {
    // The folders to walk (SearchList::FoldersToSearch), absolute paths.
    std::vector<std::string> folders;
    // When set, only this one file is processed (a file handed in from outside); `folders` is
    // then ignored, and its tags are always read for sub-track descriptions.
    std::string single_file;
    SearchOptions search;
    // The search was started from the search window: new records also join the search-results
    // view, the deriving settings and the progress are shown and logged, and after the merge
    // the records of vanished files are removed from every searched volume and the volume status
    // refreshed.
    bool from_search_window = false;
    // Folder of "UsedKeys.txt" (read) and "DuplicateFiles.txt" (written); empty: neither.
    std::string user_files_folder;
    // How many threads read the files (their tags, keys and information) beside the steps, which
    // read too while they wait for them: kReaderThreadsFromCores takes one per core but the
    // caller's when the machine has more than one (at most kMaxReaderThreads), none otherwise;
    // with none, the steps alone read the files on the caller's thread. The results are the
    // same either way. More than a few threads gain little, as they wait for the same disk.
    static constexpr int kReaderThreadsFromCores = -1;
    static constexpr int kMaxReaderThreads = 4;
    int reader_threads = kReaderThreadsFromCores;
};

// Where a search stands. The order is the order of the phases.
enum class ScanPhase {
    Starting,
    PreparingFolder, // checking the next folder's volume (may wait for it: Waiting())
    Walking,         // walking the folder's subfolders
    ReadingTags,     // turning the folder's files into scan items
    Keys,            // the reader stage: every file's tags, key and information read
    Duplicates,
    Records, // new records made, known ones updated (in memory, not yet in the database)
    Merging,
    RemovingOrphans,
    Done,
};

// The search for music files (FindFiles) as a job: the caller calls Step() from its event loop
// until it returns false, so the window stays responsive. Steps are short: one folder of the
// walk, the files of one folder made scan items, or ten files of the reading and record passes.
//
// The walk, the decisions and the merge run in the steps. The files found are read (tags for
// sub-tracks, key, header information and record) by a reader stage: threads of its own where
// the machine has cores to spare, each step waiting for the next ten files; the steps themselves
// otherwise. Whether a file is new, moved, known or a duplicate is then decided from what was
// read (DecideFoundFile).
//
// Nothing is written to the database before the merge: a search cancelled before it leaves the
// database exactly as it was. The merge marks the records of other disks in a searched
// removable drive off line, updates the place (FileName, VolumeLabel, DriveType, FileOnline) of
// the files already catalogued, renames them when asked, appends the new records and rebuilds
// the indexes with a sort. A search from the search window then removes the records of vanished
// files on the searched volumes (RemoveOrphans) and refreshes the volume status.
//
// A file already catalogued is recognised by its path below its volume's mount point, so a
// volume mounted somewhere else keeps its records; any other file by its key (the key stored in
// its tag, else its name and time), so a file moved to another folder keeps its record. A key
// whose record still has its file in place is not taken over: a file of that file's size is a
// copy of it and reported as a duplicate, any other gets a unique key (MakeUniqueFileKey).
// Files that cannot be read are logged with their path and counted as discarded.
//
// All references must outlive the job. Used from one thread (the user-interface thread); the
// reader stage's threads run only while the files are read, never touch the volumes or the hooks
// nor change the database, pause while the stop question is open and are stopped by Cancel, a
// confirmed stop, the end of their work and the job's destruction.
class FindFilesJob {
public:
    static constexpr int kFilesPerStep = 10;
    // What the stop question names.
    static constexpr const char* kStopSearching = "searching for files";
    static constexpr const char* kStopRemovingOrphans = "removing orphan entries in database";
    static constexpr const char* kDuplicatesFileName = "DuplicateFiles.txt";

    FindFilesJob(database::Database& db, database::Volumes& volumes,
                 const platform::VolumeTable& table, metadata::FileInfoReader& reader,
                 FindFilesOptions options, ScanHooks hooks = {});
    ~FindFilesJob();
    FindFilesJob(const FindFilesJob&) = delete;
    FindFilesJob& operator=(const FindFilesJob&) = delete;

    // Does the next piece of work. Returns false once the search has ended (completed or
    // cancelled). While Waiting() the caller steps again about every 100 ms. While the stop
    // question is open (Asking()) a step does nothing: an event loop running inside the question
    // may keep calling it, and the job stays where it was until the answer.
    bool Step();
    // Steps until the search ends; for callers without an event loop. A drive that is not ready
    // is skipped at once instead of being waited for.
    int RunToEnd();

    // Escape or the stop button: at its next check point the search asks hooks.confirm_stop and
    // stops when the answer is yes. Check points: before each folder, before and after each
    // walk, before each folder's files whose tags are read, every kFilesPerStep files of the
    // reading and record passes, before each volume's orphan removal. The reader stage pauses
    // while the question is open.
    void RequestStop() { stop_requested_ = true; }
    // Stops at the next step without asking.
    void Cancel() { cancel_now_ = true; }
    // Escape while the search waits for a drive: that folder is skipped.
    void SkipWaitingFolder() { skip_waiting_ = true; }

    ScanPhase Phase() const { return phase_; }
    // True while hooks.confirm_stop is being asked.
    bool Asking() const { return asking_; }
    // True while the search waits for the drive of the next folder to become ready.
    bool Waiting() const { return waiting_; }
    bool Done() const { return phase_ == ScanPhase::Done; }
    // True when the search was stopped before its merge.
    bool Cancelled() const { return cancelled_; }

    // The number of new records (sub-tracks included), or -1 when cancelled; valid once Done().
    int Result() const { return cancelled_ ? -1 : new_records_; }
    // Files found whose record could not be made (unreadable, vanished).
    int Discarded() const { return discarded_; }
    // Records removed by the orphan removal.
    int OrphansRemoved() const { return orphans_removed_; }
    // Files whose key has been worked out from the file itself so far (those not known by their
    // path); counted by the reader stage as it reads.
    int FilesRead() const { return files_read_.load(); }
    // The names of the volumes searched (distinct, upper case).
    const std::vector<std::string>& SearchedVolumes() const { return searched_volumes_; }
    const std::vector<DuplicateEntry>& Duplicates() const { return duplicates_; }
    // Files skipped as copies of another file (the "Skipped -" entries of Duplicates()).
    int SkippedDuplicates() const { return static_cast<int>(duplicates_.size() / 2); }
    // Files that share name and time with a different file and were given a unique key.
    int KeysMadeUnique() const { return made_unique_; }
    // The name of the view a search from the window adds its new records to: the first view
    // whose name begins with "SEARCH" (case ignored), else the first named "~ New ~" or "~New~";
    // empty when there is none.
    std::string ResultViewName() const;

    // The question asked when the user wants to stop.
    static std::string StopQuestion(const std::string& what);
    // Hooks that show the progress through the program's dialogs (temporary messages as asked,
    // logged as asked) and `status_line` (may be empty), and ask the stop question in the
    // standard confirmation box (Yes, No). `dialogs` must outlive the hooks.
    static ScanHooks DialogHooks(core::Dialogs& dialogs,
                                 std::function<void(const std::string&)> status_line);
    // "Search completed. " and, for n >= 1, a line break, n, " new tracks added to " (" new
    // track" for one) and the view's name in quotation marks, then " Library View".
    // A further line tells how many duplicate files were skipped, when any were.
    static std::string CompletionMessage(int new_tracks, const std::string& view_name,
                                         int skipped_duplicates = 0);
    // The result, once Done(), as logged: "Search completed: " with the new tracks, the records
    // updated, the files skipped as duplicates, those discarded with their reasons and the
    // unreadable ones; "File search cancelled" when cancelled.
    std::string ResultSummary() const;
    // The same for the search window's status line: " - Press Close" follows a completed
    // search.
    std::string ResultStatusLine() const;
    // Catalogued records whose place changed (or whose names were refreshed).
    int Updated() const { return updated_; }
    // Files that could not be read at all (no key); included in Discarded().
    int Unreadable() const { return unreadable_; }

private:
    struct Update;
    struct Pending;
    struct ReaderStage;

    void Emit(ScanEventKind kind, const std::string& text = {},
              core::TempMsgKind msg_kind = core::TempMsgKind::Large, int seconds = -1,
              bool log = false);
    void TempMsg(const std::string& text, core::TempMsgKind kind, int seconds, bool log,
                 bool status_too = false);
    // A check point: true when the search is to stop now.
    bool ShouldStop(const char* what);
    void EndCancelled();

    void StepStarting();
    void StepPreparingFolder();
    void StepWalking();
    void StepReadingTags();
    void StepKeys();
    void StepDuplicates();
    // Files whose key is that of a record holding another file still in place: a copy of that
    // file (same size) becomes a duplicate, any other gets a unique key.
    void ResolveKeysOfOtherFiles();
    void StepRecords();
    void StepMerging();
    void StepRemovingOrphans();
    void NextFolder();

    // The relative path (below its volume's mount point) and key of every record holding a
    // file, sorted by path.
    std::vector<std::pair<std::string, std::string>> BuildPathKeys() const;
    // What FormatRec is given by the search.
    database::FormatRecContext RecordContext();
    // What the readers give FormatRec: their own file reader, no progress.
    database::FormatRecContext ReaderContext(metadata::FileInfoReader& reader) const;
    // Makes the record of a file whose information was just read, so the information need not
    // be kept (nor the file read again).
    static void MakeItemRecord(ScanItem& item, const database::FormatRecContext& context);
    void ProcessItem(ScanItem& item);

    // The reader stage. Whether the search reads every file's tags first (sub-tracks, a single
    // file).
    bool ReadsTags() const;
    // How many reader threads the search runs.
    std::size_t ReaderThreads() const;
    // Gives the files known by their path their key and starts reading the others.
    void StartReading();
    // Reads to_read_[index]: its tags when asked, its key by its path then, else the file for its
    // key, information and record. Only that item is touched.
    void ReadFile(std::size_t index, metadata::FileInfoReader& reader,
                  std::vector<std::uint8_t>& head, const database::FormatRecContext& context);
    // What each reader thread runs until every file is claimed or it is stopped.
    void RunReader(std::size_t reader_index, const std::stop_token& stop);
    // Waits until at least `count` files are read: reads them on this thread without reader
    // threads.
    void ReadUpTo(std::size_t count);
    std::size_t FilesDone();
    // Holds the reader threads after the files they are reading, and lets them go on.
    void PauseReading();
    void ResumeReading();
    // Stops the reader threads after the files they are reading and waits for them.
    void StopReading();
    // The file masks shown with the folder being walked.
    std::string SearchMasks() const;

    database::Database& db_;
    database::Volumes& volumes_;
    const platform::VolumeTable& table_;
    metadata::FileInfoReader& reader_;
    FindFilesOptions options_;
    ScanHooks hooks_;

    ScanPhase phase_ = ScanPhase::Starting;
    bool stop_requested_ = false;
    bool cancel_now_ = false;
    bool skip_waiting_ = false;
    bool waiting_ = false;
    bool cancelled_ = false;
    bool asking_ = false;

    // The walk.
    std::size_t folder_index_ = 0;
    std::string folder_;
    std::string folder_root_;
    std::string folder_volume_;
    int folder_drive_type_ = 0;
    FolderWalker::VisitedFolders visited_;
    std::unique_ptr<FolderWalker> walker_;
    std::vector<std::string> found_;

    // The scan.
    std::vector<ScanItem> items_;
    std::size_t item_index_ = 0;
    bool keys_started_ = false;
    // The items read by the reader stage (index into items_), how many of them each step has
    // asked for, and the relative path and key of every catalogued file.
    std::vector<std::size_t> to_read_;
    std::size_t read_target_ = 0;
    std::vector<std::pair<std::string, std::string>> path_keys_;
    // The view names when the search started: new records take their view codes from them.
    std::vector<std::string> view_names_;
    std::vector<DuplicateEntry> duplicates_;
    std::vector<std::string> used_keys_;
    int today_ = 0;
    std::unique_ptr<Pending> pending_;

    std::vector<std::uint8_t> head_; // the first bytes of the file read on the caller's thread
    std::unique_ptr<ReaderStage> reader_stage_; // while the files are read
    std::atomic<int> files_read_{0};
    std::vector<std::string> found_paths_; // the files this search found, sorted

    std::vector<std::string> searched_volumes_;
    std::size_t orphan_volume_index_ = 0;
    int new_records_ = 0;
    int discarded_ = 0;
    int orphans_removed_ = 0;
    int made_unique_ = 0;
    int updated_ = 0;
    int unreadable_ = 0;
    std::map<std::string, int> discard_reasons_; // of the files whose record could not be made
};

} // namespace jk::scanning
