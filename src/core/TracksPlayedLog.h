#pragma once

#include <string>

namespace jk::core {

class EventLog;

// The "Tracks Played.log" file: one line per track counted as played, written while event
// recording is enabled. The line is the date, two blanks, the time, then album artist, track
// artist, album title and track title, each followed by a tab.
class TracksPlayedLog {
public:
    // Name of the file in the user-files folder.
    static constexpr const char* kFileName = "Tracks Played.log";

    // `file_name` is the full path of the file. `log` supplies the recording switch, the clock and
    // the date and time formats; it must outlive this object.
    explicit TracksPlayedLog(std::string file_name);
    TracksPlayedLog(std::string file_name, const EventLog& log);

    // Builds one line (without line end). Tabs and line breaks inside the fields become blanks so
    // that every entry stays one line of tab-separated fields. An empty `track_artist` falls back
    // to `album_artist`, as the track artist is displayed.
    static std::string FormatLine(const std::string& date, const std::string& time,
                                  const std::string& album_artist, const std::string& track_artist,
                                  const std::string& album_title, const std::string& track_title);

    // Appends the line for one played track, stamped with the current date and time, when event
    // recording is enabled. Returns true when a line was written; false when recording is off, no
    // file name is set or the file cannot be written (the entry is then lost). Never throws.
    bool LogTrackPlayed(const std::string& album_artist, const std::string& track_artist,
                        const std::string& album_title, const std::string& track_title) const;

    const std::string& FileName() const { return file_name_; }

private:
    std::string file_name_;
    const EventLog& log_;
};

} // namespace jk::core
