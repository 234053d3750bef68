/*
 * Writes the program's event log. Write checks the enabled state and the file name, cuts the
 * oldest lines from an over-large file, builds the line with FormatLine and appends it, then
 * passes it to the line listener. All shared state sits behind one recursive mutex: the file name,
 * flags, version, callbacks and time locale. Because it is recursive, Write can hold it while
 * FormatLine and FormatTm take it again. Dates and times are formatted through a locale_t object
 * held by the log, so choosing the log's locale leaves the process locale unchanged.
 */
#include "core/EventLog.h"

#include "core/AtomicFile.h"
#include "core/Utf8.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace jk::core {
namespace {

// The empty name makes newlocale take LC_TIME from the environment; when that names a locale that
// is not installed, "C" is tried. If even that fails the result is 0, and FormatTm then uses
// std::strftime with the process locale.
locale_t LocaleFromEnvironment() {
    locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) {
        loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    }
    return loc;
}

} // namespace

EventLog::EventLog(const Clock& clock) : clock_(clock), time_locale_(LocaleFromEnvironment()) {}

EventLog::~EventLog() {
    if (time_locale_ != static_cast<locale_t>(0)) {
        freelocale(time_locale_);
    }
}

// The clock is allocated alongside and also never freed, so it outlives the log as the constructor
// requires.
EventLog& EventLog::Instance() {
    // Deliberately never destroyed: static destructors of other objects may still log.
    static EventLog* const instance = new EventLog(*new SystemClock());
    return *instance;
}

void EventLog::SetFileName(const std::string& path) {
    std::lock_guard lock(mutex_);
    file_name_ = path;
}

std::string EventLog::FileName() const {
    std::lock_guard lock(mutex_);
    return file_name_;
}

void EventLog::SetEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    enabled_ = enabled;
}

bool EventLog::Enabled() const {
    std::lock_guard lock(mutex_);
    return enabled_;
}

void EventLog::SetVersion(const std::string& version, const std::string& build) {
    std::lock_guard lock(mutex_);
    version_ = version;
    build_ = build;
}

void EventLog::SetContextProvider(ContextProvider provider) {
    std::lock_guard lock(mutex_);
    context_provider_ = std::move(provider);
}

void EventLog::SetLineListener(LineListener listener) {
    std::lock_guard lock(mutex_);
    line_listener_ = std::move(listener);
}

// The new locale is made before taking the lock, and the old one is freed under the lock. FormatTm
// formats while holding the same lock, so it never uses a freed locale.
bool EventLog::SetTimeLocale(const std::string& name) {
    locale_t loc = name.empty() ? LocaleFromEnvironment()
                                : newlocale(LC_TIME_MASK, name.c_str(), static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) {
        return false;
    }
    std::lock_guard lock(mutex_);
    if (time_locale_ != static_cast<locale_t>(0)) {
        freelocale(time_locale_);
    }
    time_locale_ = loc;
    return true;
}

std::tm EventLog::Now() const {
    return clock_.LocalNow();
}

std::string EventLog::FormatTm(const char* format, const std::tm& when) const {
    std::lock_guard lock(mutex_);
    // strftime returns 0 when the text does not fit in 128 bytes, which gives an empty date or
    // time.
    char buffer[128];
    size_t n = 0;
    if (time_locale_ != static_cast<locale_t>(0)) {
        n = strftime_l(buffer, sizeof buffer, format, &when, time_locale_);
    } else {
        n = std::strftime(buffer, sizeof buffer, format, &when);
    }
    return std::string(buffer, n);
}

std::string EventLog::DateText(const std::tm& when) const {
    return FormatTm("%x", when);
}

std::string EventLog::TimeText(const std::tm& when) const {
    return FormatTm("%X", when);
}

std::string EventLog::FormatLine(const std::string& message, bool stamp, bool important) const {
    if (message.empty()) {
        return {};
    }
    // A line break inside a message would split the entry over several lines of the file.
    std::string text = message;
    for (char& c : text) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    std::string line = important ? "*** " : "     ";
    if (!stamp) {
        return line + text;
    }
    // Held across the clock read, the context call and the version fields, so one line never mixes
    // two settings. Write already holds this lock when it calls here, and DateText and TimeText
    // take it again through FormatTm.
    std::lock_guard lock(mutex_);
    const std::tm now = Now();
    const std::string context = context_provider_ ? context_provider_() : std::string();
    line += DateText(now);
    line += "  ";
    line += TimeText(now);
    line += "  T";
    line += version_;
    line += '.';
    line += build_;
    line += "    ";
    line += Trim(text);
    line += "    -  (";
    line += context;
    line += ')';
    return line;
}

void EventLog::CutIfTooLarge() const {
    struct stat st {};
    if (stat(file_name_.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uintmax_t>(st.st_size) <= kSizeLimit) {
        return;
    }
    std::string content;
    if (!ReadWholeFile(file_name_, content)) {
        return;
    }
    // A last line without a line end still counts as a line.
    size_t line_count = 0;
    for (char c : content) {
        if (c == '\n') {
            ++line_count;
        }
    }
    if (!content.empty() && content.back() != '\n') {
        ++line_count;
    }
    // Integer arithmetic: 0.3 has no exact binary form, and the count must be trunc(n x 0.3).
    size_t drop = line_count * kCutTenths / 10 + 1;
    size_t keep_from = 0;
    while (drop > 0 && keep_from < content.size()) {
        const size_t end = content.find('\n', keep_from);
        // A final line without a line end takes the rest of the content.
        keep_from = (end == std::string::npos) ? content.size() : end + 1;
        --drop;
    }
    // Rewritten through a temporary file: a crash during the cut must not lose the whole log.
    WriteFileAtomically(file_name_, std::string_view(content).substr(keep_from));
}

void EventLog::Write(const std::string& message, bool stamp, bool important) {
    try {
        std::lock_guard lock(mutex_);
        // Important entries bypass the enabled flag; with no file name every entry is dropped.
        if ((!important && !enabled_) || file_name_.empty()) {
            return;
        }
        // The cut runs before the append, so the file can stay above kSizeLimit by the new entry
        // until the next write.
        CutIfTooLarge();
        const std::string line = FormatLine(message, stamp, important);
        // An empty message still appends an empty line here. The listener hears only lines that
        // reached the file.
        if (!AppendToFile(file_name_, line + '\n')) {
            return;
        }
        if (line_listener_) {
            line_listener_(line);
        }
    } catch (...) {
        // Logging must never take the program down; the entry is lost.
    }
}

void WriteLog(const std::string& message, bool stamp, bool important) {
    EventLog::Instance().Write(message, stamp, important);
}

} // namespace jk::core
