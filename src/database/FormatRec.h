#pragma once

#include "core/Settings.h"
#include "metadata/FileInfo.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Record creation for a music file found by the scan or made by the ripper.

namespace jk::database {

class Database;

// What FormatRec works with besides the scan line. The references are not owned and must
// outlive the call.
struct FormatRecContext {
    metadata::FileInfoReader& reader;
    // [SearchPanel]: the four file-name delimiters, the name-part choices AAButton, TAButton,
    // ATButton, TTButton (0..4) and CheckTags0..3.
    const core::Settings::SearchPanelKeys& search_panel;
    // The view names, for the view codes of a new record.
    const Database& database;
    // The search was started from the search window: the record also joins the first view
    // whose name begins with "SEARCH".
    bool search_from_window = false;
    // The search window's status line, when it is open; receives "Processing : " and the path.
    std::function<void(const std::string&)> status_line;
    // When set, the view names used instead of the database's: a copy taken when a search
    // starts lets records be made on another thread while the database may change.
    const std::vector<std::string>* view_names = nullptr;
};

// The five name parts of a path used to derive names (album, track number, title, ...), as the
// file-name delimiters cut them: the folders kept are as many as the delimiters that are a path
// separator, plus one. In a delimiter both "\" and "/" mean the path separator. Missing folder
// levels give empty parts; every part is trimmed.
std::array<std::string, 5> SplitNameParts(std::string_view path,
                                          const std::array<std::string, 4>& delimiters);

// A new record for the file of a scan line (path TAB key TAB volume label TAB drive type TAB
// sub-track mark TAB). Reads the file's header and tags (ReadFileInfo), takes names from the
// tags as CheckTags0..3 say (all of them with `use_all_tags`) and, without `use_all_tags`,
// fills the names still missing from the path's name parts. The record joins the views
// "~ New ~" and "~New~" (and the search view, see the context) and has no fade-out point.
// In every view mode field 1 holds the album artist: new records are never exchanged for view
// mode 1. Logs "Processing : " with the path; a file that cannot be read is logged as
// "File "<path>" ignored." and gives the empty string.
std::string FormatRec(std::string_view scan_line, bool use_all_tags,
                      const FormatRecContext& context);

// FormatRec for a file whose header information and tags were read before (what
// FileInfoReader::ReadFileInfo gave for the path of the scan line), so that a search reads each
// file once: `info` is that information, or null when the read failed. Reads nothing itself
// (context.reader is not used); logs, shows and returns exactly what FormatRec reading the file
// at the same moment would.
std::string FormatRec(std::string_view scan_line, bool use_all_tags,
                      const FormatRecContext& context, const metadata::TMyMpegInfo* info);

// The two halves of the FormatRec above, for a caller that makes a record as soon as the file
// is read and takes it later (a search, while it still reads other files):
// MakeRecord gives the record (empty for a null `info`) and neither logs nor shows anything;
// ReportFormatRec logs and shows what FormatRec does for the file of `scan_line` ("Processing
// : " and, when no record was `made`, "File "<path>" ignored.").
std::string MakeRecord(std::string_view scan_line, bool use_all_tags,
                       const FormatRecContext& context, const metadata::TMyMpegInfo* info);
void ReportFormatRec(std::string_view scan_line, bool made, const FormatRecContext& context);

// The key of the file at `path`: for an MP3 file the key stored in its ID3v2 tag when it has
// one, otherwise MakeFileKey (empty when the file's time cannot be read).
std::string GetFileKey(const std::string& path);

} // namespace jk::database
