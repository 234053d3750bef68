#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jk::scanning {

// Walks a folder and its subfolders one folder at a time for music files, so that the caller
// can show progress and stop between folders.
//
// Taken: files whose name ends in ".mp3" (any case), with `include_wav` also ".wav"; a symbolic
// link to such a file stands for a shortcut and is taken only with `include_links` (else it is
// skipped). Symbolic links to folders are followed; a folder already entered (same device and
// inode, however it was reached) is not entered again, so link loops end. Folders named
// "RECYCLED" (any case), ".Trash" or ".Trash-<number>" hold deleted files and are not entered.
// Folders that cannot be read, entries that cannot be examined (a dangling or looping link) and
// names that are not valid UTF-8 or hold a tab or a line break (a record could not store them)
// are logged with their path and skipped.
//
// Within a folder entries are taken in name order; subfolders are walked depth first after the
// folder's own files. The files found come out grouped as separate runs per kind would give
// them: all ".mp3" files in walk order, then the links to ".mp3" files, then ".wav", then links
// to ".wav".
class FolderWalker {
public:
    struct Options {
        bool include_wav = false;
        bool include_links = false;
    };
    // Receives what is logged: message, time-stamp flag, important flag. Defaults to WriteLog.
    using LogFunction = std::function<void(const std::string&, bool, bool)>;

    // Device and inode numbers of folders already entered; shared by the walks of one search so
    // that no folder is walked twice.
    using VisitedFolders = std::set<std::pair<std::uint64_t, std::uint64_t>>;

    // `visited` must outlive the walker. `start` is an absolute folder path.
    FolderWalker(std::string start, Options options, VisitedFolders& visited, LogFunction log = {});

    // The folder the next call of EnterNextFolder enters; empty when none is left.
    const std::string& NextFolder() const;
    bool Done() const { return pending_.empty(); }

    // Enters the next folder: takes its music files and queues its subfolders. Returns false
    // when no folder was left.
    bool EnterNextFolder();

    // The files found so far in the order described above (paths as reached, links not
    // resolved). Takes them out of the walker.
    std::vector<std::string> TakeFound();

    // True when a path component (a folder, not the file name) names a folder of deleted files.
    static bool InDeletedFilesFolder(const std::string& path);
    // True for "RECYCLED" (any case), ".Trash" and ".Trash-<digits>".
    static bool IsDeletedFilesFolderName(std::string_view name);
    // The path with bytes that are not valid UTF-8 written as "\xNN", for messages.
    static std::string Printable(const std::string& path);

private:
    void Log(const std::string& message);

    Options options_;
    VisitedFolders& visited_;
    LogFunction log_;
    std::vector<std::string> pending_; // a stack: the last is entered next
    std::vector<std::string> found_[4];
};

} // namespace jk::scanning
