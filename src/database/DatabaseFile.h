#pragma once

#include "database/Database.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace jk::core {
class Dialogs;
}

namespace jk::database {

// What the database file asks of the rest of the program. Every member may be left empty.
struct DatabaseFileHooks {
    // The view names were reset or read from the header: show them on the view bar.
    std::function<void()> show_view_names;
    // The view mode was read from the header: show its caption, rebuild the category and genre
    // lists.
    std::function<void()> view_mode_changed;
    // UpdateDBVolumeStatus of the volumes part, run at the end of every successful open.
    std::function<void()> update_volume_status;
    // Reloads the current view (which rebuilds the indexes). Empty: the indexes are rebuilt here.
    std::function<void()> reload_view;
    // The database-open flag changed (the volumes part only works on an open database).
    std::function<void(bool open)> open_changed;
    // CheckForDb's answers: OK opens the search window, Help opens a help topic.
    std::function<void()> open_search_window;
    std::function<void(int topic)> open_help;
};

// The database file "Jukora.db" in the user-files folder and the life of the database list in
// memory: opening (with conversion of older layouts and repair of damaged records), the save
// countdown and the automatic save, the final save, backups, and, in a secondary instance,
// following the primary instance's saves. Owns the database-open flag.
//
// Every file is written through jk::core::WriteFileAtomically, so a crash at any moment leaves
// the old or the new file whole. A file that cannot be read, that is not a database, or whose
// layout is too old or too new is refused with a message: the database stays closed, nothing is
// ever saved over that file, and OpenDatabase returns false (start-up ends). A database that
// needed repairs (or the exchange of artists of an old mode "T") is copied as it was to
// "Before Repair Database yyyy-mm-dd hh-mm-ss.db" while it opens, before anything can be saved
// over it (once for each distinct original); should that copy fail, the database is not saved
// during the session. Conversions keep
// the version copies, and layouts before 022 also "Original DBVnnn Database.db".
//
// The database, the dialogs and the hooks' targets must outlive this object. Used from the
// user-interface thread only.
class DatabaseFile {
public:
    using Clock = std::chrono::system_clock;
    // Receives what is to be logged: message, time-stamp flag, important flag.
    using LogFunction = std::function<void(const std::string&, bool, bool)>;

    static constexpr const char* kDatabaseFileName = "Jukora.db";
    static constexpr const char* kUsedKeysFileName = "UsedKeys.txt";
    static constexpr const char* kExportListFileName = "ExportList.jke";
    static constexpr const char* kCategoryListFileName = "CategoryList.txt";
    // The oldest layout the converter knows; anything older is refused.
    static constexpr int kOldestLayout = 18;
    static constexpr int kCurrentLayout = 28;
    // Seconds a save due while a track plays is put off by.
    static constexpr int kPlayingPutOff = 5;
    // Seconds the notice that a read-only database file is not saved stays shown.
    static constexpr int kReadOnlyMessageSeconds = 10;
    // Help topic of the empty-database message.
    static constexpr int kEmptyDatabaseHelpTopic = 2000;

    // `user_files_folder` is the folder holding the database (with or without a trailing "/").
    // `clock` dates backups and copies. `log` defaults to the event log (WriteLog).
    DatabaseFile(Database& database, const core::Clock& clock, core::Dialogs& dialogs,
                 std::string user_files_folder, DatabaseFileHooks hooks = {}, LogFunction log = {});

    // --- Settings --------------------------------------------------------------------------

    // False in a secondary instance: nothing is ever written (database, copies, backups,
    // "UsedKeys.txt", saved-playlist updates), and the one-second task follows the primary
    // instance's saves instead of saving.
    void SetSavingAllowed(bool allowed) { saving_allowed_ = allowed; }
    bool SavingAllowed() const { return saving_allowed_; }
    // The user-files folder is on a network file system: the save delay becomes "never" and
    // the countdown never saves (CloseDatabase still does).
    void SetOnNetworkDrive(bool on_network);
    // [Backup] "NoOfBackups": backups kept. A backup just made is always kept, so 0 acts as 1.
    void SetNoOfBackups(int count) { no_of_backups_ = count; }

    // --- Paths -----------------------------------------------------------------------------

    const std::string& UserFilesFolder() const { return folder_; }
    std::string DatabasePath() const;
    // A file in the user-files folder.
    std::string UserFile(std::string_view name) const;

    // --- Operations ------------------------------------------------------------------------

    bool IsOpen() const { return open_; }

    // Loads, converts (after asking), checks and indexes "Jukora.db". True when the database is
    // open afterwards (a missing or empty file gives an open, empty database); false means
    // start-up must end: the user refused the conversion, or the file was refused (a later or
    // too old layout, no database header, unreadable), in which case it is logged, the user is
    // told, and the file is left untouched. Does nothing and returns true when already open.
    [[nodiscard]] bool OpenDatabase();

    // Asks the user, then converts the records loaded by OpenDatabase from the layout named in
    // `header` (its first six characters are updated as it goes) to the current one, saving a
    // version copy before each step from layout 022 on. Records whose field count does not fit
    // the file's layout are logged and dropped. False when the user did not press OK or a copy
    // could not be written; the file is then untouched.
    bool Convertdb(std::string& header);

    // Repairs the loaded records (field counts, missing names and keys, bad or duplicate file
    // names, field values, orphan sub-tracks), logging every record removed with its text.
    // True when anything was changed or removed, or the indexes had to be rebuilt.
    bool CheckdbIntegrity();
    // True when the last CheckdbIntegrity changed or removed records (not just re-indexed).
    bool LastCheckModified() const { return last_check_modified_; }

    // After opening: tells a user with an empty database how to fill it (OK opens the search
    // window, Help the help topic).
    void CheckForDb();

    // Writes the header and every record to `path` through SaveToFileCond. False when nothing
    // was written: saving not allowed, the database not open (for the database file itself,
    // which is never overwritten by a database that did not load), the database file read-only
    // (logged and shown once a session, never asked about), or a write error (logged).
    [[nodiscard]] bool SaveDatabase(const std::string& path);

    // The single routine through which the database, its copies and the saved-playlist updates
    // are written: false, writing nothing, when saving is not allowed; otherwise an atomic write
    // (false on any error, without a message). Saving "Jukora.db" also merges the key index into
    // "UsedKeys.txt" (left alone when it exists but cannot be read).
    [[nodiscard]] bool SaveToFileCond(std::string_view text, const std::string& path);
    // The same for a list of lines, each written with a CR LF ending.
    [[nodiscard]] bool SaveToFileCond(const std::vector<std::string>& lines,
                                      const std::string& path);

    // Saves when a save is pending (countdown above 0), then clears the open flag. Always true.
    bool CloseDatabase();

    // Writes "Database yyyy-mm-dd hh-mm-ss .bkp" and deletes the oldest "*.bkp" files of the
    // user-files folder (by the date in their name, else their modification time) beyond
    // NoOfBackups. False when the database is not open or the backup could not be written.
    bool BackupDBFile();
    // The backup file name for a local time.
    static std::string BackupFileName(const std::tm& when);

    // The one-second task: counts the save countdown down by the seconds elapsed since the last
    // call (at least one) and saves when it reaches 0, putting the save off by kPlayingPutOff
    // seconds while `playing` (a paused track does not count as playing). A failed save is
    // retried after the save delay. In a secondary instance it instead reopens the database
    // whenever the file's modification time, size or identity changed since the last call.
    void OneSecondTick(Clock::time_point now, bool playing);

    // The database text: header and records, CR LF line ends.
    std::string DatabaseText() const { return db_.ToText(); }

private:
    struct FileStamp {
        bool exists = false;
        std::int64_t mtime_ns = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        bool operator==(const FileStamp&) const = default;
    };

    bool Refuse(const std::string& log_text, const std::string& message);
    void SetOpen(bool open);
    void Log(const std::string& message, bool stamp, bool important) const;
    void ShowProgress(const std::string& title, std::size_t done, std::size_t total);
    void EndProgress();
    std::tm LocalNow() const;
    static std::string StampText(const std::tm& when);
    bool KeepCopy(const std::string& name, std::string_view text);
    // Keeps `text` as "Before Repair Database <date time>.db" unless such a copy of the same
    // text exists already.
    bool KeepRepairCopy(std::string_view text);
    void RemoveStaleTemporaryFiles() const;
    void UpdateUsedKeys();
    FileStamp StampOf(const std::string& path) const;
    void FollowPrimary();
    // CheckdbIntegrity's passes.
    bool CheckRecords();
    // Changes made to record fields between these calls (nested; the outermost pair counts) are
    // logged one by one with the record's key; End returns how many there were.
    void BeginLoggingChanges();
    int EndLoggingChanges();
    void LogFieldChange(int index, int field, std::string_view old_value,
                        std::string_view new_value);
    void ReloadView();
    bool SaveNow();

    // Conversion steps over records split into fields (index 0 is field 1).
    using Fields = std::vector<std::string>;
    bool ConvertStep(std::string& header, int from, std::vector<Fields>& records,
                     const std::vector<bool>& damaged);
    void LoadCategoryList(std::vector<std::string>& categories, bool& found) const;

    Database& db_;
    const core::Clock& clock_;
    core::Dialogs& dialogs_;
    std::string folder_;
    DatabaseFileHooks hooks_;
    LogFunction log_;

    bool open_ = false;
    bool saving_allowed_ = true;
    bool on_network_ = false;
    int no_of_backups_ = 15;
    // Saving "Jukora.db" is blocked for this session (a needed copy of the original failed).
    bool save_blocked_ = false;
    bool last_check_modified_ = false;
    // The database file was read-only at the last save attempt; the user has been told.
    bool read_only_ = false;
    bool read_only_reported_ = false;

    // Changes listed one by one per open or check; beyond that only their number is logged.
    static constexpr int kListedChanges = 1000;
    int logging_depth_ = 0;
    int changes_logged_ = 0;

    // The file's text while OpenDatabase converts it (for the copy of the original).
    const std::string* original_text_ = nullptr;

    int last_percent_ = -1;
    Clock::time_point last_tick_{};
    bool ticked_ = false;

    // Secondary instance: the database file as last seen.
    bool stamp_known_ = false;
    FileStamp stamp_;
    // A reopen after the primary's save failed: the next change of the file tries again.
    bool follow_failed_ = false;
};

} // namespace jk::database
