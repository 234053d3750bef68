/*
 * Loads, converts, checks, saves and backs up the text file behind a Database list, and keeps list
 * and file in step through a session. OpenDatabase reads the whole file and has the Database parse
 * it. It refuses a header that is no layout or lies outside kOldestLayout..kCurrentLayout, and
 * converts an older layout one ConvertStep at a time. CheckdbIntegrity then drops damaged and
 * duplicate records, repairs fields and rebuilds the indexes, while the Database's field-change
 * observer logs every repair. Saves go through SaveToFileCond's atomic write, which also merges
 * the keys into the used-keys file. OneSecondTick counts the save countdown down, or, when saving
 * is not allowed, reloads the list whenever the file's stamp changes.
 */
#include "database/DatabaseFile.h"

#include "core/AtomicFile.h"
#include "core/Dialogs.h"
#include "core/EventLog.h"
#include "core/PathUtils.h"
#include "core/TextUtils.h"
#include "core/Utf8.h"
#include "database/FileKey.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

namespace jk::database {

namespace fs = std::filesystem;

namespace {

// Shown by OpenDatabase when the header's layout number is above kCurrentLayout; the list is
// cleared and the file is not touched.
constexpr const char* kLaterLayoutMessage =
    "The Jukora database is for a later version of Jukora.\n\nEither update your version of "
    "Jukora, or delete your \nJukora.db file in the \"User Files\" folder and restart\nJukora to "
    "rebuild it.";

// Asked before any conversion; only mrOk goes on, and any other answer leaves the file unconverted
// and the open failed.
constexpr const char* kConvertQuestion =
    "Your Jukora database will be updated to version DBV028\n\nIt is recommended that you make a "
    "copy of the entire \"User Files\"\nfolder before continuing. Failing to do so will mean that "
    "you will not\nbe able to use the database and other files with previous versions\nof "
    "Jukora.\n\nPress Ok to continue, or Abort to exit now.";

// Shown by CheckForDb only while the list holds no record: Ok opens the search window through its
// hook, Help opens the help topic.
constexpr const char* kEmptyDatabaseMessage =
    "Before Jukora can play any music files on your PC, they need to be cataloged in the "
    "database.\n\nIf you already have music files (MP3 or WAV), you need to set up the Search "
    "Panel to search for the files and build the database.\n\nIf you don't have music files, you "
    "will need to extract them from your CD's using the CD Ripper and Encoder.\n\nIf you know how "
    "to proceed, press Ok, otherwise, press Help to open the Help Guide and read up on how to use "
    "the Search Panel or CD Ripper.\n";

// Shown after a check that changed something; it goes away after kCleanedUpSeconds so it does not
// stay over the library.
constexpr const char* kCleanedUpMessage = "Database cleaned up - see event log";
constexpr int kCleanedUpSeconds = 5;

// Copies kept before a conversion step, by the layout converted from (22..27).
const char* VersionCopyName(int from) {
    // Layouts 22..27 get a copy before their step, holding the records as converted so far;
    // nullptr means no copy at this step (layouts below 22 get one "Original DBVnnn" copy in
    // Convertdb instead).
    switch (from) {
    case 22:
        return "Pre V4.3 Database.db";
    case 23:
        return "Pre V4.6 Database.db";
    case 24:
        return "Pre V5.1 Database.db";
    case 25:
        return "Pre V5.2 Database.db";
    case 26:
        return "Pre V5.2.921 Database.db";
    case 27:
        return "Pre V5.3.1201 Database.db";
    default:
        return nullptr;
    }
}

// Fields in a record of each layout.
int LayoutFieldCount(int layout) {
    // A record has one tab after each field, so these counts are also the tab counts Convertdb
    // expects: layout 20 gives 48, 21 or 22 give 53, and 23 and later give kFieldCount.
    if (layout <= 20) {
        return 48;
    }
    if (layout <= 22) {
        return 53;
    }
    return kFieldCount;
}

// The layout number of a header ("DBV" and three digits), or -1 when it is no database header.
int LayoutNumber(std::string_view header) {
    // Only the first six bytes count: "DBV028" and anything after it gives 28, "DBVx28" gives -1,
    // and so does a header shorter than six bytes.
    if (header.size() < 6 || header.substr(0, 3) != "DBV") {
        return -1;
    }
    int number = 0;
    for (std::size_t i = 3; i < 6; ++i) {
        const char c = header[i];
        if (c < '0' || c > '9') {
            return -1;
        }
        number = number * 10 + (c - '0');
    }
    return number;
}

std::string LayoutText(int layout) {
    // Three digits with leading zeros, as in the header: 7 gives "007" and 28 gives "028".
    return core::PadLeftZeros(std::to_string(layout), 3);
}

// Reads a whole file in one go (the database can be tens of megabytes). False when it cannot
// be read completely.
bool ReadFileText(const std::string& path, std::string& text) {
    // The text is cleared first, so a failed read never leaves the previous contents behind.
    text.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0;
    if (ok) {
        // The buffer is sized from fstat and filled by repeated reads, because read may return
        // fewer bytes than asked for.
        text.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (ok && done < text.size()) {
            const ssize_t n = read(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // A read of 0 bytes before the expected size means the file shrank while being read;
            // that counts as a failure.
            ok = n > 0;
            done += ok ? static_cast<std::size_t>(n) : 0;
        }
        // A file that grew while being read: take the rest as well.
        char more[65536];
        // Reads on until end of file, appending whatever was added after fstat; EINTR retries, any
        // other error fails the read.
        for (ssize_t n = 0; ok && (n = read(fd, more, sizeof more)) != 0;) {
            if (n < 0) {
                ok = errno == EINTR;
                continue;
            }
            text.append(more, static_cast<std::size_t>(n));
        }
    }
    close(fd);
    // On failure the text is emptied, so the caller never works on part of a file.
    if (!ok) {
        text.clear();
    }
    return ok;
}

bool IsBlankText(std::string_view text) {
    // Every byte at or below 0x20 (blanks, tabs, line breaks, control bytes) counts as blank; an
    // empty text is blank too, and OpenDatabase then opens an empty database.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) <= 0x20; });
}

// A record for the log: control characters other than tabs shown as "?", tabs as `tab`. A long
// line (a stray binary file, a line of garbage) is cut after about kLoggedRecordLength bytes
// with a marker: written whole it would push itself and everything before it out of the log
// at the log's next size cut.
constexpr std::size_t kLoggedRecordLength = 500;

// Records with a file name of another system's form listed one by one (the rest are counted).
constexpr int kListedForeignNames = 100;

std::string LogText(std::string_view line, std::string_view tab) {
    // The cut moves back over UTF-8 continuation bytes (10xxxxxx) so it falls on a lead byte: if
    // byte 500 continues a two-byte character, the cut is at 499 and the whole character is left
    // out.
    std::size_t shown = line.size();
    if (shown > kLoggedRecordLength) {
        shown = kLoggedRecordLength;
        // Never end inside a UTF-8 sequence.
        while (shown > 0 && (static_cast<unsigned char>(line[shown]) & 0xC0) == 0x80) {
            --shown;
        }
    }
    std::string out;
    out.reserve(shown + 64);
    for (char c : line.substr(0, shown)) {
        if (c == '\t') {
            out += tab;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += '?';
        } else {
            out += c;
        }
    }
    if (shown < line.size()) {
        // The marker gives the full length, so the log still shows how large the cut line was.
        out += " ... [cut: " + std::to_string(line.size()) + " bytes in all]";
    }
    return out;
}

// Field names for the log of repairs, in field order, each followed by a blank.
constexpr std::string_view kFieldNames =
    "AlbumArtist AlbumTitle TrackNumber SubTrack TrackTitle Composer TrackArtist Reserved8 "
    "Conductor AlbumArtistTransposed ComposerTransposed TrackArtistTransposed Reserved13 "
    "ConductorTransposed CatMonth Year Genre DatabaseKey UserViews FileName DriveType "
    "VolumeLabel FileOnline Favorite DisableXFade DisableNorm PlayingTime StartTime "
    "FadeOutStart FadeInDuration FadeOutDuration PresetVolume PresetPitch Eq1 Eq2 Eq3 Eq4 "
    "Eq5 Eq6 Eq7 Eq8 Eq9 Eq10 Comment BitRate VBR SampleRate Mode ID3Version CachedFileSize "
    "CachedDateTime PlayCount OriginalCDID Reserved54 Reserved55";

std::string_view FieldNameOf(int field) {
    std::string_view names = kFieldNames;
    // Skips field-1 names by blanks: field 3 skips two names and gives "TrackNumber"; field 0 or
    // 56 and above give "?".
    for (int n = 1; n < field && !names.empty(); ++n) {
        const std::size_t blank = names.find(' ');
        names.remove_prefix(blank == std::string_view::npos ? names.size() : blank + 1);
    }
    return field >= 1 && !names.empty() ? names.substr(0, names.find(' ')) : std::string_view("?");
}

// Replaces every NUL byte of `line` by a blank; true when there was one.
bool BlankNulBytes(std::string& line) {
    // The line's length and field layout stay as they are, so the tab count still matches.
    bool found = false;
    for (char& c : line) {
        if (c == '\0') {
            c = ' ';
            found = true;
        }
    }
    return found;
}

int CountTabs(std::string_view line) {
    return static_cast<int>(std::count(line.begin(), line.end(), '\t'));
}

// The fields of a record: the texts before each tab (a text after the last tab is dropped).
std::vector<std::string> SplitFields(std::string_view line) {
    // A text after the last tab is dropped: "a\tb\tc" gives {"a", "b"}, and a line with no tab
    // gives no field.
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab = line.find('\t'); tab != std::string_view::npos;
         tab = line.find('\t', start)) {
        fields.emplace_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    return fields;
}

// The inverse of SplitFields: every field is followed by a tab, so {"a", "b"} gives "a\tb\t".
std::string JoinFields(const std::vector<std::string>& fields) {
    std::size_t size = 0;
    for (const std::string& f : fields) {
        size += f.size() + 1;
    }
    std::string line;
    line.reserve(size);
    for (const std::string& f : fields) {
        line += f;
        line += '\t';
    }
    return line;
}

// Fields `order` of `fields` (numbers 1-based; 0 gives an empty field).
std::vector<std::string> Reorder(std::vector<std::string>& fields, const std::vector<int>& order) {
    // Entry k of `order` names the old field for new field k+1: order {2, 0, 1} on {"x", "y"}
    // gives {"y", "", "x"}; a number past the record's end also gives an empty field.
    std::vector<std::string> out;
    out.reserve(order.size());
    for (int source : order) {
        out.push_back(source >= 1 && source <= static_cast<int>(fields.size())
                          ? fields[static_cast<std::size_t>(source - 1)]
                          : std::string());
    }
    return out;
}

bool ParseBackupTime(const std::string& name, std::time_t& time) {
    // "Database yyyy-mm-dd hh-mm-ss .bkp"
    static constexpr std::string_view kPrefix = "Database ";
    static constexpr std::string_view kSuffix = " .bkp";
    // The name must be exactly 9 + 19 + 5 = 33 bytes, with the prefix and the suffix in place.
    if (name.size() != kPrefix.size() + 19 + kSuffix.size() || name.rfind(kPrefix, 0) != 0 ||
        name.substr(name.size() - kSuffix.size()) != kSuffix) {
        return false;
    }
    const std::string stamp = name.substr(kPrefix.size(), 19);
    static constexpr std::string_view kPattern = "dddd-dd-dd dd-dd-dd";
    // Each 'd' of the pattern must be a digit and every other position must hold exactly the
    // pattern's character, so every stoi below reads only digits.
    for (std::size_t i = 0; i < kPattern.size(); ++i) {
        const bool digit = stamp[i] >= '0' && stamp[i] <= '9';
        if ((kPattern[i] == 'd') != digit || (!digit && stamp[i] != kPattern[i])) {
            return false;
        }
    }
    std::tm when{};
    when.tm_year = std::stoi(stamp.substr(0, 4)) - 1900;
    when.tm_mon = std::stoi(stamp.substr(5, 2)) - 1;
    when.tm_mday = std::stoi(stamp.substr(8, 2));
    when.tm_hour = std::stoi(stamp.substr(11, 2));
    when.tm_min = std::stoi(stamp.substr(14, 2));
    when.tm_sec = std::stoi(stamp.substr(17, 2));
    // tm_isdst -1 lets mktime decide daylight saving itself; mktime also normalises out-of-range
    // fields rather than failing.
    when.tm_isdst = -1;
    time = std::mktime(&when);
    return time != static_cast<std::time_t>(-1);
}

} // namespace

DatabaseFile::DatabaseFile(Database& database, const core::Clock& clock, core::Dialogs& dialogs,
                           std::string user_files_folder, DatabaseFileHooks hooks, LogFunction log)
    : db_(database), clock_(clock), dialogs_(dialogs), folder_(std::move(user_files_folder)),
      hooks_(std::move(hooks)), log_(std::move(log)) {}

void DatabaseFile::SetOnNetworkDrive(bool on_network) {
    // On a network folder the save delay becomes kNeverSave, so edits alone never start a timed
    // save.
    on_network_ = on_network;
    db_.SetSaveDelay(on_network ? Database::kNeverSave : Database::kDefaultSaveDelay);
}

std::string DatabaseFile::DatabasePath() const {
    return UserFile(kDatabaseFileName);
}

std::string DatabaseFile::UserFile(std::string_view name) const {
    return core::JoinPath(folder_, name);
}

// Messages go to the injected log function when there is one, else to the event log.
void DatabaseFile::Log(const std::string& message, bool stamp, bool important) const {
    if (log_) {
        log_(message, stamp, important);
    } else {
        core::WriteLog(message, stamp, important);
    }
}

std::tm DatabaseFile::LocalNow() const {
    return clock_.LocalNow();
}

std::string DatabaseFile::StampText(const std::tm& when) {
    char text[32];
    // strftime returns 0 when the text does not fit; the all-zero stamp keeps backup names at
    // their usual length.
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H-%M-%S", &when) == 0) {
        return "0000-00-00 00-00-00";
    }
    return text;
}

std::string DatabaseFile::BackupFileName(const std::tm& when) {
    return "Database " + StampText(when) + " .bkp";
}

void DatabaseFile::SetOpen(bool open) {
    // The hook runs only on a real change, so repeated SetOpen(true) calls tell it nothing.
    if (open_ == open) {
        return;
    }
    open_ = open;
    if (hooks_.open_changed) {
        hooks_.open_changed(open);
    }
}

void DatabaseFile::ShowProgress(const std::string& title, std::size_t done, std::size_t total) {
    // Rounded to the nearest percent, and 100 when the total is 0: done 1 of 3 gives 33, done 2 of
    // 3 gives 67.
    const int percent = total == 0
                            ? 100
                            : static_cast<int>(std::lround(static_cast<double>(done) * 100.0 /
                                                           static_cast<double>(total)));
    // Calls that give the same percent show nothing, so a pass over many records redraws the
    // message at most about a hundred times.
    if (percent == last_percent_) {
        return;
    }
    // Callers reset last_percent_ to -1 before each pass, so the first call of a pass always
    // shows.
    last_percent_ = percent;
    dialogs_.ShowTempMsg(title + "\nProgress = " + std::to_string(percent) + "%",
                         core::TempMsgKind::Large, core::Dialogs::kNoLimit, percent % 10 == 0);
}

void DatabaseFile::EndProgress() {
    last_percent_ = -1;
    dialogs_.HideTempMsg(true);
}

bool DatabaseFile::Refuse(const std::string& log_text, const std::string& message) {
    // The list is emptied so nothing half-loaded stays open; the return is always false, so
    // callers can return it directly.
    db_.Clear();
    Log(log_text, true, true);
    dialogs_.MyMessageDlg(message, core::DlgAlign::Left, core::DlgKind::Error, core::mbOK,
                          core::mbOK, 1, false);
    return false;
}

bool DatabaseFile::KeepCopy(const std::string& name, std::string_view text) {
    const std::string path = UserFile(name);
    Log("Keeping a copy of the database file as " + path, true, false);
    std::string error;
    // Written atomically, so a failure leaves no half-written copy under the final name.
    if (!core::WriteFileAtomically(path, text, &error)) {
        Log("Could not keep a copy of the database file as " + path + " : " + error, true, true);
        return false;
    }
    return true;
}

bool DatabaseFile::KeepRepairCopy(std::string_view text) {
    // A repaired database that was never saved (the program was killed first) is repaired again
    // at every start: one copy of each original is enough.
    static constexpr std::string_view kPrefix = "Before Repair Database ";
    std::error_code ec;
    // Looks only at "Before Repair Database *.db" files of exactly the text's size; only those are
    // read and compared byte for byte.
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code size_error;
        if (name.rfind(kPrefix, 0) != 0 || it->path().extension() != ".db" ||
            !it->is_regular_file(size_error) || it->file_size(size_error) != text.size()) {
            continue;
        }
        std::string kept;
        if (ReadFileText(it->path().string(), kept) && kept == text) {
            Log("The database file as it was is kept already as " + it->path().string(), true,
                false);
            return true;
        }
    }
    // No identical copy was found: a new one is written with the local time in its name.
    return KeepCopy(std::string(kPrefix) + StampText(LocalNow()) + ".db", text);
}

void DatabaseFile::RemoveStaleTemporaryFiles() const {
    // A save killed before its rename leaves "<name>.tmpXXXXXX" beside the file; only the
    // primary instance writes, so at its start any such file is a leftover.
    for (const char* name : {kDatabaseFileName, kUsedKeysFileName}) {
        // A file reached through a link is written beside the link's target.
        const fs::path target = core::ResolveSymbolicLinks(UserFile(name));
        // A leftover is "<name>.tmp" followed by exactly six characters; anything else with that
        // prefix is left alone.
        const std::string prefix = target.filename().string() + ".tmp";
        std::error_code ec;
        for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end;
             it.increment(ec)) {
            const std::string file = it->path().filename().string();
            if (file.size() == prefix.size() + 6 && file.rfind(prefix, 0) == 0 &&
                it->is_regular_file(ec)) {
                std::error_code remove_error;
                // Failures to delete are ignored: a leftover that stays does no harm to the next
                // save.
                fs::remove(it->path(), remove_error);
            }
        }
    }
}

void DatabaseFile::BeginLoggingChanges() {
    // Calls nest: only the outermost one resets the count and installs the observer, so
    // CheckdbIntegrity inside OpenDatabase logs into the same count.
    if (logging_depth_++ > 0) {
        return;
    }
    changes_logged_ = 0;
    db_.SetFieldChangeObserver(
        [this](int index, int field, std::string_view old_value, std::string_view new_value) {
            LogFieldChange(index, field, old_value, new_value);
        });
}

int DatabaseFile::EndLoggingChanges() {
    // Inner ends and unmatched ends just return the count; only the outermost end removes the
    // observer and reports how many changes went unlisted.
    if (logging_depth_ == 0 || --logging_depth_ > 0) {
        return changes_logged_;
    }
    db_.SetFieldChangeObserver({});
    if (changes_logged_ > kListedChanges) {
        Log(std::to_string(changes_logged_ - kListedChanges) +
                " more changes of database records were made (not listed)",
            true, true);
    }
    return changes_logged_;
}

void DatabaseFile::LogFieldChange(int index, int field, std::string_view old_value,
                                  std::string_view new_value) {
    // Every change is counted, but only the first kListedChanges are written out one by one.
    if (++changes_logged_ > kListedChanges) {
        return;
    }
    Log("Database record " + LogText(db_.GetDbField(index, DatabaseKey), "|") + " : " +
            std::string(FieldNameOf(field)) + " changed from \"" + LogText(old_value, "|") +
            "\" to \"" + LogText(new_value, "|") + "\"",
        true, true);
}

// --- OpenDatabase ------------------------------------------------------------------------------

bool DatabaseFile::OpenDatabase() {
    // Opening again while open does nothing, so the list and its unsaved changes are kept.
    if (open_) {
        return true;
    }
    // The previous check's result must not decide whether this open keeps a repair copy.
    last_check_modified_ = false;
    // The default names are shown before loading; a current-layout header then replaces them, and
    // an older one gets them after conversion.
    db_.LoadDefaultViewNames();
    if (hooks_.show_view_names) {
        hooks_.show_view_names();
    }
    const std::string path = DatabasePath();
    // Only the instance allowed to save clears leftover temporary files, so a secondary instance
    // cannot delete a save in progress.
    if (saving_allowed_) {
        RemoveStaleTemporaryFiles();
    }
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // A missing file opens an empty database; any other failure to examine the path is refused
    // with the file left as it is.
    if (!fs::exists(status)) {
        if (ec && ec != std::errc::no_such_file_or_directory) {
            return Refuse("Database file " + path + " could not be examined : " + ec.message(),
                          "The Jukora database \"" + path + "\" could not be read:\n" +
                              ec.message() + "\n\nThe file has been left as it is.");
        }
        db_.Clear();
        SetOpen(true);
        return true;
    }
    std::string text;
    // A directory or an unreadable file is refused rather than treated as empty, so the file is
    // never overwritten by an empty database.
    if (!fs::is_regular_file(status) || !ReadFileText(path, text)) {
        return Refuse("Database file " + path + " could not be read",
                      "The Jukora database \"" + path +
                          "\" could not be read.\n\nThe file has been left as it is. Check that "
                          "it is a file you may read, then restart Jukora.");
    }
    // A file of blanks only opens as an empty database.
    if (IsBlankText(text)) {
        db_.Clear();
        SetOpen(true);
        return true;
    }

    LoadResult loaded = db_.LoadFromText(text);
    std::string header = std::move(loaded.header);
    // The header is checked here; LoadFromText has already put the records in the list.
    const int layout = LayoutNumber(header);
    if (layout < 0) {
        return Refuse("Database file " + path +
                          " refused : its first line is not a database "
                          "header",
                      "The file \"" + path +
                          "\" is not a Jukora database: its first line is not a database "
                          "header.\n\nThe file has been left as it is. Move it out of the "
                          "\"User Files\" folder and restart Jukora to build a new database.");
    }
    // A later layout gets a warning rather than Refuse's error dialog; the list is cleared and the
    // open fails.
    if (layout > kCurrentLayout) {
        db_.Clear();
        Log("Database file " + path + " is of the later layout DBV" + LayoutText(layout), true,
            true);
        dialogs_.MyMessageDlg(kLaterLayoutMessage, core::DlgAlign::Left, core::DlgKind::Warning,
                              core::mbOK, core::mbOK, 1, false);
        return false;
    }
    if (layout < kOldestLayout) {
        return Refuse("Database file " + path + " refused : layout DBV" + LayoutText(layout) +
                          " is older than DBV" + LayoutText(kOldestLayout),
                      "The Jukora database \"" + path + "\" was written in layout DBV" +
                          LayoutText(layout) +
                          ", which is older than this version of Jukora can convert (the "
                          "oldest is DBV" +
                          LayoutText(kOldestLayout) +
                          ").\n\nThe file has been left as it is. Convert it with an older "
                          "version of Jukora first, or move it out of the \"User Files\" folder "
                          "and restart Jukora to build a new database.");
    }

    // swap_artists is read from a current-layout header; for a converted file it comes from
    // ApplyHeader on the converted header.
    bool swap = loaded.swap_artists;
    if (layout < kCurrentLayout) {
        // The raw text lives only for this call, so the pointer is set just around Convertdb and
        // cleared right after.
        original_text_ = &text;
        const bool converted = Convertdb(header);
        original_text_ = nullptr;
        if (!converted) {
            db_.Clear();
            return false;
        }
        // The view mode and view names are applied only now, from the header as converted to the
        // current layout.
        swap = db_.ApplyHeader(header);
    }
    SetOpen(true);
    // From here on every repair of a record is logged, and any makes the open keep the original.
    BeginLoggingChanges();

    if (swap) {
        // An old header mode "T" held the track artist in field 1: put the album artist back.
        for (int i = 0; i < db_.Count(); ++i) {
            const std::string track_artist = db_.GetDbField(i, TrackArtist);
            if (track_artist.empty()) {
                continue;
            }
            const std::string album_artist = db_.GetDbField(i, AlbumArtist);
            db_.SetDbField(i, track_artist, AlbumArtist);
            db_.SetDbField(i, album_artist, TrackArtist);
        }
        db_.SetSortPending(true);
    }
    if (hooks_.view_mode_changed) {
        hooks_.view_mode_changed();
    }
    if (hooks_.show_view_names) {
        hooks_.show_view_names();
    }

    // The key index stays empty until the check, whose last pass then rebuilds every index and
    // looks for orphan sub-tracks.
    const bool changed = CheckdbIntegrity();
    // A rebuild with a forced pending sort is still run when the check reported nothing changed
    // for a non-empty list, or when the FILIs do not cover every record.
    if ((!changed && db_.Count() > 0) || db_.FilisCount() != db_.Count()) {
        db_.SetSortPending(true);
        db_.RebuildDatabaseIndexes(false);
    }
    // Repairs logged by the open's own changes (the artist swap) and by the check are both counted
    // here.
    const bool records_changed = EndLoggingChanges() > 0;
    Log("Database has " + std::to_string(db_.Count()) + " records", true, false);
    // The sort has been applied by the rebuilds above, so no flag is left set after the open.
    db_.SetSortPending(false);

    // The file as it was stays beside the repaired one; should that copy fail, the repaired
    // database must not replace the only copy of the records that were dropped or changed.
    if ((last_check_modified_ || swap || records_changed) && saving_allowed_ &&
        !KeepRepairCopy(text)) {
        save_blocked_ = true;
        dialogs_.MyMessageDlg(
            "The Jukora database needed repairs, but a copy of the original file could not be "
            "kept beside it.\n\nThe repaired database will not be saved during this session, so "
            "the file \"" +
                path + "\" stays as it is. See the event log.",
            core::DlgAlign::Left, core::DlgKind::Error, core::mbOK, core::mbOK, 1, false);
    }

    if (hooks_.update_volume_status) {
        hooks_.update_volume_status();
    }
    return true;
}

// --- Convertdb ---------------------------------------------------------------------------------

void DatabaseFile::LoadCategoryList(std::vector<std::string>& categories, bool& found) const {
    // Both outputs are reset first, so `found` is false after any failure.
    found = false;
    categories.clear();
    std::string text;
    if (!core::ReadWholeFile(UserFile(kCategoryListFileName), text)) {
        return;
    }
    const std::vector<std::string_view> lines = SplitLines(text);
    // Only a list of exactly 32 lines is used; each category is the text before its line's first
    // tab, or the whole line when it has none.
    if (lines.size() != 32) {
        return;
    }
    for (std::string_view line : lines) {
        const std::size_t tab = line.find('\t');
        categories.emplace_back(line.substr(0, tab));
    }
    found = true;
}

bool DatabaseFile::Convertdb(std::string& header) {
    // The user is asked before anything is copied or changed.
    const int answer =
        dialogs_.MyMessageDlg(kConvertQuestion, core::DlgAlign::Left, core::DlgKind::Warning,
                              core::mbOK | core::mbAbort, core::mbOK, 1, false);
    if (answer != core::mrOk) {
        Log("Database conversion refused by the user", true, false);
        return false;
    }
    int layout = LayoutNumber(header);
    // Nothing to convert: true only when the header is already of the current layout.
    if (layout < kOldestLayout || layout >= kCurrentLayout) {
        return layout == kCurrentLayout;
    }
    // Layouts before 022 get no version copy of their own: keep the file as it was.
    if (layout < 22 && saving_allowed_ && original_text_ != nullptr &&
        !KeepCopy("Original DBV" + LayoutText(layout) + " Database.db", *original_text_)) {
        dialogs_.MyMessageDlg("The Jukora database could not be converted: a copy of it could "
                              "not be kept.\n\nThe file has been left as it is. See the event "
                              "log.",
                              core::DlgAlign::Left, core::DlgKind::Error, core::mbOK, core::mbOK, 1,
                              false);
        return false;
    }

    // Records whose field count does not fit the file's layout are left out of every step and
    // dropped at the end (they would be misread as fields moved).
    const int expected = LayoutFieldCount(layout);
    const int count = db_.Count();
    std::vector<Fields> records(static_cast<std::size_t>(count));
    std::vector<bool> damaged(static_cast<std::size_t>(count), false);
    for (int i = 0; i < count; ++i) {
        const std::string& line = db_.GetRecordLine(i);
        const auto n = static_cast<std::size_t>(i);
        // A NUL byte is replaced by a blank in a copy, so the record keeps its fields and only
        // that character changes.
        if (CountTabs(line) != expected) {
            damaged[n] = true;
        } else if (line.find('\0') != std::string::npos) {
            std::string mended = line;
            Log("NUL bytes replaced by blanks in database record : " + LogText(mended, "|"), true,
                true);
            BlankNulBytes(mended);
            records[n] = SplitFields(mended);
        } else {
            records[n] = SplitFields(line);
        }
    }

    // Steps run in order from the file's layout up to kCurrentLayout - 1; each expects the header
    // to name its layout and raises it by one.
    for (int from = layout; from < kCurrentLayout; ++from) {
        if (!ConvertStep(header, from, records, damaged)) {
            return false;
        }
    }

    // Damaged records are logged from the last to the first, with their original lines and tab
    // counts.
    for (int i = count - 1; i >= 0; --i) {
        const auto n = static_cast<std::size_t>(i);
        if (damaged[n]) {
            const std::string line = db_.GetRecordLine(i);
            Log("Database row " + std::to_string(i) + " had incorrect number of fields." +
                    " Should be " + std::to_string(expected) +
                    " ; Actual = " + std::to_string(CountTabs(line)) + " .",
                true, true);
            Log(" Row data = " + LogText(line, "\t"), true, true);
        }
    }
    std::vector<std::string> lines;
    lines.reserve(records.size());
    for (std::size_t n = 0; n < records.size(); ++n) {
        if (!damaged[n]) {
            lines.push_back(JoinFields(records[n]));
        }
    }
    // The list is rebuilt from the converted records only; marks and indexes are empty, and
    // OpenDatabase's later check rebuilds them.
    db_.Clear();
    for (std::string& line : lines) {
        db_.AppendRecord(std::move(line));
    }
    if (saving_allowed_) {
        std::error_code ec;
        // The export list is removed once the conversion is done.
        fs::remove(UserFile(kExportListFileName), ec);
    }
    return true;
}

bool DatabaseFile::ConvertStep(std::string& header, int from, std::vector<Fields>& records,
                               const std::vector<bool>& damaged) {
    // The step runs only when the header is of its layout.
    if (LayoutNumber(header) != from) {
        return true;
    }
    const std::size_t count = records.size();
    // The copy holds the header of this layout and every record in its current state, damaged ones
    // as read.
    if (const char* copy = VersionCopyName(from); copy != nullptr) {
        const std::string path = UserFile(copy);
        Log("Saving old database as " + path, true, false);
        std::string text = header + "\r\n";
        for (std::size_t n = 0; n < count; ++n) {
            text += damaged[n] ? db_.GetRecordLine(static_cast<int>(n)) : JoinFields(records[n]);
            text += "\r\n";
        }
        // SaveToFileCond fails whenever saving is not allowed; the step stops only when a copy
        // could have been written and was not.
        if (!SaveToFileCond(text, path) && saving_allowed_) {
            dialogs_.MyMessageDlg("The Jukora database could not be converted: the copy \"" + path +
                                      "\" could not be written.\n\nThe database file has been "
                                      "left as it is. See the event log.",
                                  core::DlgAlign::Left, core::DlgKind::Error, core::mbOK,
                                  core::mbOK, 1, false);
            return false;
        }
    }

    std::vector<std::string> categories;
    bool have_categories = false;
    // The category list is read only for the step from 21, which merges marked categories into the
    // genre field.
    if (from == 21) {
        LoadCategoryList(categories, have_categories);
    }
    const int today = db_.Today();
    const std::string title =
        "Converting database from Ver " + LayoutText(from) + " to Ver " + LayoutText(from + 1);
    // Forces the first progress message of this step to show.
    last_percent_ = -1;
    for (std::size_t n = 0; n < count; ++n) {
        ShowProgress(title, n, count);
        if (damaged[n]) {
            continue;
        }
        // Field numbers in each case below are those of layout `from` before the step; a Reorder
        // turns them into the next layout's.
        Fields& f = records[n];
        auto field = [&f](int number) -> std::string& {
            return f[static_cast<std::size_t>(number - 1)];
        };
        switch (from) {
        case 18:
            for (int number : {4, 14, 20, 27}) {
                // " n " trimmed is "n" and gives the empty text; anything else, empty included,
                // gives "1".
                field(number) = core::Trim(field(number)) == "n" ? "" : "1";
            }
            // Field 16 starts at "0" for every record.
            field(16) = "0";
            break;
        case 19: {
            std::string kept;
            // Only ASCII capitals and digits survive: "ab-C1 " gives "C1".
            for (char c : field(9)) {
                if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
                    kept += c;
                }
            }
            field(9) = kept;
            break;
        }
        case 20: {
            // The old field 3 is kept before the reorder, which leaves new fields 3 and 4 empty
            // until they are set from it.
            const std::string name = field(3);
            // Layout 20's 48 fields become 53: old 1..2 stay, old 4..26 move to 5..27, old 27..29
            // to 30..32, old 31..47 to 33..49 and old 48 to 51; fields 3, 4, 28, 29, 50, 52 and 53
            // start empty.
            std::vector<int> order(53, 0);
            order[0] = 1;
            order[1] = 2;
            for (int target = 5; target <= 27; ++target) {
                order[static_cast<std::size_t>(target - 1)] = target - 1;
            }
            order[29] = 27;
            order[30] = 28;
            order[31] = 29;
            for (int target = 33; target <= 49; ++target) {
                order[static_cast<std::size_t>(target - 1)] = target - 2;
            }
            order[50] = 48;
            f = Reorder(f, order);
            // The saved name gives the track number (field 3) and the title (field 4).
            field(3) = core::TrackNumberFromName(name).number;
            field(4) = core::TitleFromName(name);
            break;
        }
        case 21: {
            std::string& comment = field(33);
            // A comment starting with "@" is cleared; otherwise the text after the first "@@" is
            // kept, so "abc@@def" gives "def".
            if (!comment.empty() && comment.front() == '@') {
                comment.clear();
            } else if (const std::size_t at = comment.find("@@"); at != std::string::npos) {
                comment = comment.substr(at + 2);
            }
            std::string views;
            const std::string flags = field(11);
            // Each '1' at position j of the flags (j below kViewCount) adds ViewCode(j), so "0101"
            // gives the codes of views 1 and 3.
            for (std::size_t j = 0; j < flags.size() && j < static_cast<std::size_t>(kViewCount);
                 ++j) {
                if (flags[j] == '1') {
                    views += ViewCode(static_cast<int>(j));
                }
            }
            field(11) = core::TrimRight(views);
            field(19).clear();
            // Without a valid category list, field 12 and the genres are left as they are.
            if (have_categories) {
                const std::string& marks = field(12);
                std::vector<std::string> genres = core::SplitList(field(32));
                bool merged = false;
                // Each '1' at position j of field 12 adds category j, cleaned up and capitalised,
                // to the genres of field 32.
                for (std::size_t j = 0; j < marks.size() && j < categories.size(); ++j) {
                    if (marks[j] == '1') {
                        std::string name = core::CapitalizeWords(core::CleanUpText(categories[j]));
                        if (!name.empty()) {
                            genres.push_back(std::move(name));
                            merged = true;
                        }
                    }
                }
                if (merged) {
                    // Sorted by CompareDbText so that std::unique, which only removes neighbours,
                    // removes every duplicate; the first of equal names is kept.
                    std::stable_sort(genres.begin(), genres.end(),
                                     [](const std::string& a, const std::string& b) {
                                         return CompareDbText(a, b) < 0;
                                     });
                    genres.erase(std::unique(genres.begin(), genres.end(),
                                             [](const std::string& a, const std::string& b) {
                                                 return CompareDbText(a, b) == 0;
                                             }),
                                 genres.end());
                    field(32) = core::JoinList(genres);
                }
                field(12).clear();
            }
            break;
        }
        case 22: {
            // Layout 22's 53 fields become 55: new field k takes old field kOrder[k-1], so new 4
            // is old 28 and new 54 and 55 start empty.
            static const std::vector<int> kOrder = {
                1,  2,  3,  28, 4,  5,  21, 6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                18, 19, 20, 22, 23, 24, 25, 31, 32, 33, 26, 35, 37, 38, 39, 40, 41, 42, 43,
                44, 45, 46, 27, 36, 30, 47, 34, 48, 49, 50, 51, 53, 52, 29, 0,  0};
            f = Reorder(f, kOrder);
            break;
        }
        case 23:
            // These fields are emptied for every record.
            for (int number : {8, 9, 10, 11, 15, 19, 54, 55}) {
                field(number).clear();
            }
            // Field 16 becomes "1" when field 18 holds a comma, else empty.
            field(16) = field(18).find(',') != std::string::npos ? "1" : "";
            break;
        case 24: {
            std::string genre;
            // Semicolon separators become ", ": "rock;jazz" gives "rock, jazz", then cleaned up
            // and capitalised.
            for (char c : field(28)) {
                if (c == ';') {
                    genre += ", ";
                } else {
                    genre += c;
                }
            }
            field(28) = core::CapitalizeWords(core::CleanUpText(genre));
            // Field 6 becomes "1" when the upper-cased genre contains "CLASSICAL".
            field(6) =
                core::ToUpperUtf8(field(28)).find("CLASSICAL") != std::string::npos ? "1" : "";
            // Fields 11 and 15 become "1" when the names in fields 9 and 10 hold a comma.
            field(11) = field(9).find(',') != std::string::npos ? "1" : "";
            field(15) = field(10).find(',') != std::string::npos ? "1" : "";
            // Leading zeros are dropped: "007" gives "7", and "000" or an empty field gives the
            // empty text.
            const std::size_t digits = field(47).find_first_not_of('0');
            field(47) = digits == std::string::npos ? "" : field(47).substr(digits);
            break;
        }
        case 25:
            // Fields 30 and 44 are emptied for every record.
            field(30).clear();
            field(44).clear();
            break;
        case 26: {
            // The date KeyDate reads from the key field, cut to its first six digits (yyyymm); 0
            // gives the empty text.
            const int date = KeyDate(core::Trim(field(12)), today);
            field(19) = date == 0 ? "" : std::to_string(date).substr(0, 6);
            break;
        }
        case 27: {
            // The current layout's order: new field k takes old field kOrder[k-1], so new 6 is old
            // 9 and new 7 is old 18.
            static const std::vector<int> kOrder = {
                1,  2,  3,  4,  5,  9,  18, 44, 10, 17, 11, 16, 53, 15, 19, 27, 28, 12, 13,
                20, 42, 43, 7,  14, 21, 6,  22, 23, 24, 25, 26, 30, 31, 32, 33, 34, 35, 36,
                37, 38, 39, 40, 41, 29, 48, 49, 50, 51, 52, 45, 46, 8,  47, 54, 55};
            f = Reorder(f, kOrder);
            break;
        }
        default:
            break;
        }
    }
    // The category list is deleted only once its categories have been merged.
    if (have_categories && saving_allowed_) {
        std::error_code ec;
        fs::remove(UserFile(kCategoryListFileName), ec);
    }
    // Only the six-byte layout text is replaced, so the rest of the header stays: "DBV021..."
    // becomes "DBV022...".
    header.replace(0, 6, "DBV" + LayoutText(from + 1));
    // A converted database is saved when the countdown runs out.
    db_.StartSaveCountdown();
    EndProgress();
    return true;
}

// --- CheckdbIntegrity --------------------------------------------------------------------------

namespace {

// Drops the records flagged in `drop` in one pass, keeping the others' order, marks and flags.
void RemoveRecords(Database& db, const std::vector<bool>& drop) {
    // Nothing is flagged: the list and its indexes are left untouched.
    if (std::find(drop.begin(), drop.end(), true) == drop.end()) {
        return;
    }
    // Clear resets the flags, so they are taken before and set again after the list is refilled.
    const bool sort_pending = db.SortPending();
    const bool view_reload = db.ViewReloadPending();
    std::vector<std::string> lines;
    std::vector<std::uint8_t> marks;
    for (int i = 0; i < db.Count(); ++i) {
        if (!drop[static_cast<std::size_t>(i)]) {
            lines.push_back(db.GetRecordLine(i));
            marks.push_back(db.Marks(i));
        }
    }
    // The list is refilled with the kept lines in their order; indexes are empty until the next
    // rebuild.
    db.Clear();
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const int index = db.AppendRecord(std::move(lines[n]));
        // Each kept mark is set again; setting Remove or DeleteFile also sets the removal-pending
        // flag again.
        for (RecordMark mark : {RecordMark::Changed, RecordMark::Remove, RecordMark::InView,
                                RecordMark::DeleteFile}) {
            if ((marks[n] & MarkBit(mark)) != 0) {
                db.SetMark(index, mark);
            }
        }
    }
    db.SetSortPending(sort_pending);
    db.SetViewReloadPending(view_reload);
}

bool HasComma(std::string_view text) {
    return text.find(',') != std::string_view::npos;
}

} // namespace

// Logs every field change of the check, nesting inside OpenDatabase's own logging when called from
// there.
bool DatabaseFile::CheckdbIntegrity() {
    BeginLoggingChanges();
    const bool changed = CheckRecords();
    EndLoggingChanges();
    return changed;
}

bool DatabaseFile::CheckRecords() {
    bool modified = false;
    const int count = db_.Count();
    std::vector<bool> drop(static_cast<std::size_t>(count), false);

    // 1. Field counts, names and keys.
    std::string title = "Checking database field count";
    last_percent_ = -1;
    // Runs backwards through the list, with progress counted forward; every record with a wrong
    // tab count, no file name or no key is flagged and all are dropped together.
    for (int i = count - 1; i >= 0; --i) {
        ShowProgress(title, static_cast<std::size_t>(count - 1 - i),
                     static_cast<std::size_t>(count));
        const int tabs = db_.TabCount(i);
        // A record of the current layout has exactly kFieldCount tabs.
        if (tabs != kFieldCount) {
            const std::string& line = db_.GetRecordLine(i);
            Log("Database row " + std::to_string(i) + " had incorrect number of fields." +
                    " Should be " + std::to_string(kFieldCount) +
                    " ; Actual = " + std::to_string(tabs) + " .",
                true, true);
            Log(" Row data = " + LogText(line, "\t"), true, true);
        } else {
            // A NUL byte is made a blank and the record kept, before its file name and key are
            // checked.
            if (db_.HasNul(i)) {
                // A stray NUL in a field spoils one character, not the record.
                std::string mended = db_.GetRecordLine(i);
                Log("NUL bytes replaced by blanks in database record : " + LogText(mended, "|"),
                    true, true);
                BlankNulBytes(mended);
                db_.SetRecordLine(i, std::move(mended));
                modified = true;
            }
            std::string problem;
            // A record must name a file and hold a key; otherwise it cannot be played or found and
            // is dropped.
            if (core::TrimView(db_.GetDbFieldRaw(i, FileName)).empty()) {
                problem = "filename";
            } else if (core::TrimView(db_.GetDbFieldRaw(i, DatabaseKey)).empty()) {
                problem = "key";
            } else {
                continue;
            }
            Log("No " + problem +
                    " found in database record : " + LogText(db_.GetRecordLine(i), "|"),
                true, true);
        }
        drop[static_cast<std::size_t>(i)] = true;
        modified = true;
    }
    // The flagged records go in one pass, so the indexes used below are those after the drop.
    RemoveRecords(db_, drop);

    // 2. File names: a parent names a file by its absolute path, a sub-track its volume's
    // mount point; a file is catalogued once (names compare case-sensitively, the first record
    // in the list keeps it).
    title = "Reading DB filenames";
    last_percent_ = -1;
    const int named = db_.Count();
    // Flags of the first pass are replaced by one per record left.
    drop.assign(static_cast<std::size_t>(named), false);
    // Duplicates are found through sorted hashes of the names: no node per name, and only names
    // whose hashes meet are compared.
    std::vector<std::pair<std::size_t, int>> hashes; // hash of a parent's name, record index
    hashes.reserve(static_cast<std::size_t>(named));
    const std::hash<std::string_view> hash_name;
    auto name_of = [this](int i) { return core::TrimView(db_.GetDbFieldRaw(i, FileName)); };
    bool dropped = false;
    int foreign = 0;
    for (int i = 0; i < named; ++i) {
        ShowProgress(title, static_cast<std::size_t>(i), static_cast<std::size_t>(named));
        const std::string_view name = name_of(i);
        const bool sub_track = db_.IsSubTrack(i);
        // A name must start with '/', and a parent's name must not end with '/': "D:\Music\a.mp3"
        // fails, so does "/music/" for a parent, while a sub-track may name "/mnt/cd/".
        if (name.empty() || name.front() != '/' || (!sub_track && name.back() == '/')) {
            // A name in another system's form ("D:\Music\...", written by an old version) still
            // identifies the track, its history and its settings: the record stays, off line,
            // until the user moves it to its file or a search finds the file again.
            if (++foreign <= kListedForeignNames) {
                Log("File name of another system in database record, kept off line : " +
                        LogText(db_.GetRecordLine(i), "|"),
                    true, true);
            }
            // The record becomes off line; modified is set only when the flag really changed.
            modified |= db_.SetDbFieldFlag(i, false, FileOnline);
        }
        if (!sub_track) {
            // Only parents take part in the duplicate search: sub-tracks share their volume's
            // name.
            hashes.emplace_back(hash_name(name), i);
        }
    }
    if (foreign > 0) {
        Log(std::to_string(foreign) +
                " database records name their files in a form this system does not use; they "
                "are kept off line, to be moved to their files or found again by a search",
            true, true);
    }
    dialogs_.ShowTempMsg("Checking for duplicate filenames", core::TempMsgKind::Large,
                         core::Dialogs::kNoLimit, false);
    // Pairs sort by hash and then by record index, so equal hashes form one run in list order.
    std::sort(hashes.begin(), hashes.end());
    for (std::size_t run = 0; run < hashes.size();) {
        std::size_t end = run + 1;
        while (end < hashes.size() && hashes[end].first == hashes[run].first) {
            ++end;
        }
        // Within a run of equal hashes (in list order), a name already kept makes a duplicate.
        for (std::size_t a = run; a < end; ++a) {
            const int i = hashes[a].second;
            for (std::size_t b = run; b < a; ++b) {
                const int kept = hashes[b].second;
                // Equal hashes alone prove nothing: the names themselves are compared, and a
                // record already flagged keeps no name.
                if (!drop[static_cast<std::size_t>(kept)] && name_of(kept) == name_of(i)) {
                    Log("Duplicate file name in database record : " +
                            LogText(db_.GetRecordLine(i), "|"),
                        true, true);
                    drop[static_cast<std::size_t>(i)] = true;
                    dropped = true;
                    break;
                }
            }
        }
        run = end;
    }
    if (dropped) {
        modified = true;
        RemoveRecords(db_, drop);
    }

    // 3. Field values. Most records need nothing: they are only read.
    title = "Checking database fields";
    last_percent_ = -1;
    // Whether a record may be left with no view code depends on there being an all-tracks view.
    const bool all_tracks_view = db_.HasAllTracksView();
    bool names_changed = false;
    bool others_changed = false;
    auto field = [this](int i, int f) { return core::TrimView(db_.GetDbFieldRaw(i, f)); };
    for (int i = 0; i < db_.Count(); ++i) {
        ShowProgress(title, static_cast<std::size_t>(i), static_cast<std::size_t>(db_.Count()));
        const std::string_view views = field(i, UserViews);
        // A view list of ASCII bytes only is taken as it is; an empty or non-ASCII one is rebuilt
        // from the UTF-8 characters whose code point is at most the last view code.
        const bool plain = !views.empty() && std::all_of(views.begin(), views.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x80;
        });
        if (!plain) {
            std::string kept;
            for (std::size_t pos = 0; pos < views.size();) {
                const core::Utf8Char c = core::DecodeUtf8Char(views, pos);
                if (c.valid && c.code_point <= kFirstViewCode + kViewCount - 1) {
                    kept.append(views.substr(pos, c.length));
                }
                pos += c.length;
            }
            // A record left with no view code gets view 0's code when no all-tracks view would
            // show it.
            if (kept.empty() && !all_tracks_view) {
                kept = ViewCode(0);
            }
            others_changed |= db_.SetDbField(i, kept, UserViews);
        }
        if (field(i, AlbumArtist).empty()) {
            // Changes to names and titles change sort texts, so they set the sort-pending flag;
            // the other changes only ask for a view reload.
            names_changed |= db_.SetDbField(i, kNoArtist, AlbumArtist);
        }
        static constexpr std::pair<int, int> kTransposed[] = {{AlbumArtistTransposed, AlbumArtist},
                                                              {TrackArtistTransposed, TrackArtist},
                                                              {ComposerTransposed, Composer},
                                                              {ConductorTransposed, Conductor}};
        for (const auto& [flag, name] : kTransposed) {
            // A transposed flag is cleared when its name holds no comma, the form a surname-first
            // name needs.
            if (!field(i, flag).empty() && !HasComma(db_.GetDbFieldRaw(i, name))) {
                others_changed |= db_.SetDbField(i, "", flag);
            }
        }
        // A track artist equal to the album artist is cleared.
        if (const std::string_view track_artist = field(i, TrackArtist);
            !track_artist.empty() && track_artist == field(i, AlbumArtist)) {
            names_changed |= db_.SetDbField(i, "", TrackArtist);
        }
        for (int number_field : {Composer, Conductor}) {
            // A composer or conductor that is only a number is cleared.
            if (core::IsNumber(field(i, number_field))) {
                names_changed |= db_.SetDbField(i, "", number_field);
            }
        }
        if (field(i, AlbumTitle).empty()) {
            names_changed |= db_.SetDbField(i, kNoAlbum, AlbumTitle);
        }
        if (field(i, TrackTitle).empty()) {
            names_changed |= db_.SetDbField(i, kNoTrack, TrackTitle);
        }
    }
    if (names_changed) {
        db_.SetSortPending(true);
    }
    if (others_changed) {
        db_.SetViewReloadPending(true);
    }
    modified |= names_changed || others_changed;

    // 4. Indexes and orphan sub-tracks.
    bool changed = modified;
    // After OpenDatabase's load the key index is empty, so this pass always rebuilds there; a
    // check on a list whose index already covers every record skips it.
    if (static_cast<int>(db_.KeyIndex().size()) != db_.Count()) {
        db_.RebuildDatabaseIndexes(true);
        changed = true;
        int orphans = 0;
        for (int i = 0; i < db_.Count(); ++i) {
            // With the key index built, a sub-track whose parent key is missing is marked for
            // removal; the next rebuild takes it out.
            if (db_.IsSubTrack(i) && db_.ParentIndex(i) == -1) {
                db_.SetMark(i, RecordMark::Remove);
                ++orphans;
            }
        }
        if (orphans > 0) {
            db_.SetSortPending(true);
            modified = true;
            Log(std::to_string(orphans) + " Orphan subtracks discarded", true, true);
        }
    }
    EndProgress();
    last_check_modified_ = modified;
    // The summary lists only what happened: with modified and a pending sort it reads "records
    // repaired or removed, records sorted again".
    if (db_.SortPending() || db_.RemovalPending() || modified) {
        // The log says what was done; the message only points there, for a few seconds, so it
        // does not stay over the library.
        std::string done;
        for (const auto& [happened, what] :
             {std::pair{modified, "records repaired or removed"},
              std::pair{db_.RemovalPending(), "records marked for removal taken out"},
              std::pair{db_.SortPending(), "records sorted again"}}) {
            if (happened) {
                done += (done.empty() ? "" : ", ") + std::string(what);
            }
        }
        Log("Database cleaned up : " + done, true, false);
        // ReloadView's rebuild applies the pending removals and sort before the short message is
        // shown.
        ReloadView();
        dialogs_.ShowTempMsg(kCleanedUpMessage, core::TempMsgKind::Large, kCleanedUpSeconds, false);
        changed = true;
    }
    return changed;
}

void DatabaseFile::ReloadView() {
    // The view is told first, then the indexes are rebuilt, with a forced sort when the FILIs do
    // not cover every record.
    if (hooks_.reload_view) {
        hooks_.reload_view();
    }
    db_.RebuildDatabaseIndexes(db_.FilisCount() != db_.Count());
}

// --- CheckForDb --------------------------------------------------------------------------------

void DatabaseFile::CheckForDb() {
    // Only an empty list gets the question.
    if (db_.Count() > 0) {
        return;
    }
    const int answer =
        dialogs_.MyMessageDlg(kEmptyDatabaseMessage, core::DlgAlign::Left, core::DlgKind::Important,
                              core::mbOK | core::mbHelp, core::mbOK, 1, false);
    if (answer == core::mrOk) {
        if (hooks_.open_search_window) {
            hooks_.open_search_window();
        }
        return;
    }
    if (answer == core::mrHelp && hooks_.open_help) {
        hooks_.open_help(kEmptyDatabaseHelpTopic);
    }
}

// --- Saving ------------------------------------------------------------------------------------

bool DatabaseFile::SaveDatabase(const std::string& path) {
    // The open, repair-copy and read-only checks apply only to the main database file; backups and
    // other paths skip them.
    if (path == DatabasePath()) {
        if (!open_) {
            Log("Database not saved : it is not open", true, true);
            return false;
        }
        if (save_blocked_) {
            Log("Database not saved : no copy of the original file could be kept", true, true);
            return false;
        }
        // A rename would replace a file the user made read-only; it is told once a session.
        read_only_ = saving_allowed_ && core::FileIsReadOnly(path);
        if (read_only_) {
            if (!read_only_reported_) {
                read_only_reported_ = true;
                Log("Database not saved : the file " + path + " is read-only", true, true);
                dialogs_.ShowTempMsg("The database file is read-only - changes are not saved",
                                     core::TempMsgKind::Large, kReadOnlyMessageSeconds, false);
            }
            return false;
        }
    }
    // A secondary instance never writes, whatever the path.
    if (!saving_allowed_) {
        return false;
    }
    Log("Saving Database", true, false);
    return SaveToFileCond(db_.ToText(), path);
}

bool DatabaseFile::SaveToFileCond(std::string_view text, const std::string& path) {
    if (!saving_allowed_) {
        return false;
    }
    std::string error;
    // The text replaces the file atomically, so a failed write leaves the old file whole.
    if (!core::WriteFileAtomically(path, text, &error)) {
        Log("Could not save " + path + " : " + error, true, true);
        return false;
    }
    // Only a file named like the database file updates the used-keys file; version copies and
    // backups do not.
    if (fs::path(path).filename() == kDatabaseFileName) {
        UpdateUsedKeys();
    }
    return true;
}

bool DatabaseFile::SaveToFileCond(const std::vector<std::string>& lines, const std::string& path) {
    std::size_t size = 0;
    for (const std::string& line : lines) {
        size += line.size() + 2;
    }
    std::string text;
    text.reserve(size);
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return SaveToFileCond(text, path);
}

void DatabaseFile::UpdateUsedKeys() {
    const std::string path = UserFile(kUsedKeysFileName);
    std::vector<std::string> keys;
    std::error_code ec;
    // A used-keys file that exists but cannot be read stops the update, since writing would lose
    // its keys.
    if (fs::exists(path, ec) && !ReadUsedKeys(path, keys)) {
        // Writing now would lose every key that was listed.
        Log("Could not read " + path + " : the used keys were not updated", true, true);
        return;
    }
    std::vector<std::string> more;
    more.reserve(db_.KeyIndex().size());
    for (int index : db_.KeyIndex()) {
        std::string key = db_.GetDbField(index, DatabaseKey);
        if (!key.empty()) {
            more.push_back(std::move(key));
        }
    }
    // The keys are sorted by CompareDbText before MergeUsedKeys joins them with the keys already
    // listed.
    std::sort(more.begin(), more.end(),
              [](const std::string& a, const std::string& b) { return CompareDbText(a, b) < 0; });
    MergeUsedKeys(keys, more);
    if (!WriteUsedKeys(path, keys)) {
        Log("Could not save " + path, true, true);
    }
}

bool DatabaseFile::SaveNow() {
    if (SaveDatabase(DatabasePath())) {
        return true;
    }
    // A failed save restarts the countdown so it is tried again later, unless saving is blocked or
    // not allowed.
    if (saving_allowed_ && !save_blocked_) {
        // Try again later rather than lose the changes.
        db_.StartSaveCountdown();
    }
    return false;
}

bool DatabaseFile::CloseDatabase() {
    // Only a pending change (countdown above 0) is saved; the countdown is then set to 0 whether
    // or not the save worked.
    if (open_ && db_.SaveCountdown() > 0) {
        const bool saved = SaveDatabase(DatabasePath());
        db_.SetSaveCountdown(0);
        // The loss is shown only when it was not expected: no message for a blocked, read-only or
        // secondary-instance save.
        if (!saved && saving_allowed_ && !save_blocked_ && !read_only_) {
            dialogs_.MyMessageDlg("The Jukora database could not be saved to \"" + DatabasePath() +
                                      "\".\n\nChanges made since the last save are lost. See the "
                                      "event log.",
                                  core::DlgAlign::Left, core::DlgKind::Error, core::mbOK,
                                  core::mbOK, 1, false);
        }
    }
    // Always closes and returns true, even after a failed save.
    SetOpen(false);
    return true;
}

// --- Backups -----------------------------------------------------------------------------------

bool DatabaseFile::BackupDBFile() {
    if (!open_) {
        return false;
    }
    Log("Backing up database", true, false);
    // The backup goes through SaveDatabase, so a list that is not open or a secondary instance
    // makes no backup.
    const std::string name = BackupFileName(LocalNow());
    if (!SaveDatabase(UserFile(name))) {
        return false;
    }
    struct Backup {
        std::time_t time;
        std::string name;
    };
    std::vector<Backup> backups;
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        std::error_code kind_error;
        // Every regular ".bkp" file of the folder counts, whatever its name.
        if (file.size() < 4 || file.substr(file.size() - 4) != ".bkp" ||
            !it->is_regular_file(kind_error)) {
            continue;
        }
        std::time_t time = 0;
        // A name without a valid stamp is dated by the file's modification time, or 0 when stat
        // fails, so it sorts oldest.
        if (!ParseBackupTime(file, time)) {
            struct stat st {};
            time = stat(it->path().c_str(), &st) == 0 ? st.st_mtime : 0;
        }
        // The backup just written gets the largest time, so it sorts first and is never deleted.
        backups.push_back({file == name ? std::numeric_limits<std::time_t>::max() : time, file});
    }
    // Newest first; the backup just made always stays.
    std::sort(backups.begin(), backups.end(), [](const Backup& a, const Backup& b) {
        return a.time != b.time ? a.time > b.time : a.name > b.name;
    });
    // At least one backup is kept even when the setting is 0 or negative: with 3, backups four and
    // after are deleted.
    const std::size_t keep = static_cast<std::size_t>(std::max(1, no_of_backups_));
    for (std::size_t k = keep; k < backups.size(); ++k) {
        std::error_code remove_error;
        // A file already gone is not reported; only a real error is logged.
        if (!fs::remove(UserFile(backups[k].name), remove_error) && remove_error) {
            Log("Could not delete old backup " + UserFile(backups[k].name) + " : " +
                    remove_error.message(),
                true, true);
        }
    }
    return true;
}

// --- The one-second task -----------------------------------------------------------------------

void DatabaseFile::OneSecondTick(Clock::time_point now, bool playing) {
    // The first tick counts as one second; later ones count the rounded time since the last tick.
    int seconds = 1;
    if (ticked_) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - last_tick_).count();
        // Rounded and clamped to 1..3600: 2600 ms gives (2600 + 500) / 1000 = 3 seconds, a late
        // tick of 400 ms still gives 1.
        seconds = static_cast<int>(std::clamp<long long>((elapsed + 500) / 1000, 1, 3600));
    }
    ticked_ = true;
    last_tick_ = now;

    // Without saving the tick only watches the primary's file.
    if (!saving_allowed_) {
        FollowPrimary();
        return;
    }
    const int countdown = db_.SaveCountdown();
    if (!open_ || countdown <= 0) {
        return;
    }
    // The countdown drops by the elapsed seconds: 20 with a tick of 3 gives 17; a countdown at or
    // below the elapsed time runs out.
    if (countdown > seconds) {
        db_.SetSaveCountdown(countdown - seconds);
        return;
    }
    db_.SetSaveCountdown(0);
    // On a network folder the countdown just ends, with nothing saved.
    if (on_network_) {
        return;
    }
    // A save would interrupt playback, so it is put off by kPlayingPutOff seconds.
    if (playing) {
        db_.SetSaveCountdown(kPlayingPutOff);
        return;
    }
    SaveNow();
}

DatabaseFile::FileStamp DatabaseFile::StampOf(const std::string& path) const {
    FileStamp stamp;
    struct stat st {};
    // A stat failure gives the default stamp, with exists left false, so a file that vanishes
    // counts as changed.
    if (stat(path.c_str(), &st) != 0) {
        return stamp;
    }
    stamp.exists = true;
    stamp.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 +
                     static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = static_cast<std::int64_t>(st.st_size);
    return stamp;
}

void DatabaseFile::FollowPrimary() {
    const FileStamp stamp = StampOf(DatabasePath());
    // The first call only records the file's stamp; nothing is reloaded.
    if (!stamp_known_) {
        stamp_known_ = true;
        stamp_ = stamp;
        return;
    }
    // An unchanged stamp reloads nothing, and a closed list is reloaded only when the last reload
    // failed.
    if (stamp == stamp_ || (!open_ && !follow_failed_)) {
        return;
    }
    stamp_ = stamp;
    Log("Database changed by the primary instance : reloading", true, false);
    // Nothing is saved here: a secondary instance never writes.
    db_.SetSaveCountdown(0);
    SetOpen(false);
    // A failed reload is remembered, so the next change of the file tries again even though the
    // list is closed.
    follow_failed_ = !OpenDatabase();
    if (!follow_failed_) {
        ReloadView();
    }
}

} // namespace jk::database
