/*
 * Turns one played track into a line of text and appends it to the log file. FormatLine is static
 * and pure: it joins the date and time with the four fields, each made single-line by
 * OneLineField. LogTrackPlayed first checks the recording switch and the file name, then takes one
 * timestamp from the EventLog. It hands the line, with its line end, to AppendToFile, and turns
 * any exception into a false result.
 */
#include "core/TracksPlayedLog.h"

#include "core/AtomicFile.h"
#include "core/EventLog.h"

namespace jk::core {
namespace {

// Only the tab, CR and LF bytes are replaced. UTF-8 multi-byte sequences use bytes of 0x80 and
// above, so they pass through untouched.
std::string OneLineField(const std::string& text) {
    std::string field = text;
    for (char& c : field) {
        if (c == '\t' || c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return field;
}

} // namespace

// Delegates to the two-argument constructor with the process-wide EventLog, whose reference is
// kept in `log_`.
TracksPlayedLog::TracksPlayedLog(std::string file_name)
    : TracksPlayedLog(std::move(file_name), EventLog::Instance()) {}

TracksPlayedLog::TracksPlayedLog(std::string file_name, const EventLog& log)
    : file_name_(std::move(file_name)), log_(log) {}

std::string TracksPlayedLog::FormatLine(const std::string& date, const std::string& time,
                                        const std::string& album_artist,
                                        const std::string& track_artist,
                                        const std::string& album_title,
                                        const std::string& track_title) {
    // Binds a reference to one of the parameters, so nothing is copied. For example, an album
    // artist "A" with an empty track artist gives "A" as the second field.
    const std::string& shown_artist = track_artist.empty() ? album_artist : track_artist;
    std::string line = date + "  " + time + '\t';
    // Every field, including the last, is followed by a tab. With date "D" and time "T" the line
    // reads "D  T\tAA\tTA\tAT\tTT\t".
    for (const std::string* field : {&album_artist, &shown_artist, &album_title, &track_title}) {
        line += OneLineField(*field);
        line += '\t';
    }
    return line;
}

bool TracksPlayedLog::LogTrackPlayed(const std::string& album_artist,
                                     const std::string& track_artist,
                                     const std::string& album_title,
                                     const std::string& track_title) const {
    try {
        if (!log_.Enabled() || file_name_.empty()) {
            return false;
        }
        // The clock is read once, so the date and the time come from the same instant.
        const std::tm now = log_.Now();
        const std::string line = FormatLine(log_.DateText(now), log_.TimeText(now), album_artist,
                                            track_artist, album_title, track_title);
        return AppendToFile(file_name_, line + '\n');
    } catch (...) {
        return false;
    }
}

} // namespace jk::core
