#pragma once

#include "core/Clock.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <locale.h>
#include <mutex>
#include <string>

namespace jk::core {

// The program's running text log: one file, one line per entry, opened, appended and closed for
// every entry so the file stays complete after a crash. One process-wide instance sits behind
// WriteLog; separate instances exist only for tests.
//
// Thread safety: every method may be called from any thread. The callbacks are called with the
// log's lock held, on the writing thread: they must not block on another thread that logs, and a
// window that receives lines from a worker thread must hand them over to its own thread.
class EventLog {
public:
    // Before an entry is written, a log file larger than this many bytes loses its oldest lines.
    static constexpr std::uintmax_t kSizeLimit = 1'000'000;
    // Share of the lines dropped by that cut, in tenths (one more line than the share goes).
    static constexpr std::size_t kCutTenths = 3;

    // Returns the active window's name, followed by " . " and its active control's name when it
    // has one; empty when no window of the program is active.
    using ContextProvider = std::function<std::string()>;
    // Receives each line (without line end) after it has been written to the file.
    using LineListener = std::function<void(const std::string& line)>;

    // Time stamps read `clock`, which must outlive the log. The time locale comes from the
    // environment (LC_ALL, LC_TIME, LANG), falling back to "C".
    explicit EventLog(const Clock& clock);
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    // The instance behind WriteLog, on a system clock of its own: it exists before the program
    // builds its clock and after that is gone. It is never destroyed, so logging stays safe
    // during exit.
    static EventLog& Instance();

    // Full path of the log file. Empty (the start state) means not set yet: entries are dropped.
    void SetFileName(const std::string& path);
    std::string FileName() const;

    // Event recording: while disabled only important entries are written. Enabled at start.
    void SetEnabled(bool enabled);
    bool Enabled() const;

    // Version ("5.3") and build ("012") shown in the time stamp as "T5.3.012".
    void SetVersion(const std::string& version, const std::string& build);

    // Replaces the context provider; an empty function means no context.
    void SetContextProvider(ContextProvider provider);
    // Replaces the line listener; an empty function removes it. Once this returns, the previous
    // listener is not called any more.
    void SetLineListener(LineListener listener);
    // Formats dates and times in the named locale (for example "C" or "en_GB.UTF-8"); an empty
    // name means the user's locale from the environment. Returns false, and keeps the current
    // locale, when the named locale is not installed.
    bool SetTimeLocale(const std::string& name);

    // Writes one entry (see WriteLog). Never throws; a file that cannot be opened or written loses
    // the entry silently.
    void Write(const std::string& message, bool stamp, bool important);

    // Builds the line Write would write now, without writing it: carriage returns and line feeds
    // become blanks; with `stamp`: date, two blanks, time, two blanks, "T" version "." build, four
    // blanks, the trimmed message and "    -  (" context ")"; then "*** " (important) or five
    // blanks in front. An empty message gives an empty line.
    std::string FormatLine(const std::string& message, bool stamp, bool important) const;

    // The current local time from the clock, and its date and time in the user's short formats
    // ("%x" and "%X" of the time locale).
    std::tm Now() const;
    std::string DateText(const std::tm& when) const;
    std::string TimeText(const std::tm& when) const;

private:
    // Drops the oldest lines when the file has grown beyond kSizeLimit. Caller holds mutex_.
    void CutIfTooLarge() const;
    std::string FormatTm(const char* format, const std::tm& when) const;

    mutable std::recursive_mutex mutex_;
    std::string file_name_;
    bool enabled_ = true;
    std::string version_;
    std::string build_;
    ContextProvider context_provider_;
    LineListener line_listener_;
    const Clock& clock_;
    locale_t time_locale_ = static_cast<locale_t>(0);
};

// Writes one entry to the program's event log. An ordinary entry is written only while event
// recording is enabled; an important one always, prefixed "*** ". `stamp` adds the date, time,
// version and context. Failures to write lose the entry silently: logging never throws.
void WriteLog(const std::string& message, bool stamp = true, bool important = false);

} // namespace jk::core
