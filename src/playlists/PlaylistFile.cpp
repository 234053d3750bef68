/*
 * Turns the current playlist into text files and back. Writing builds a header line (saved
 * position, total time, count, repeat and shuffle flags) and one "key, state" line per entry, each
 * tab-terminated, then stores the text through core::WriteFileAtomically; the M3U variant writes
 * resolved file names instead. Reading checks the file's existence and size, strips a UTF-8 mark,
 * splits lines with LineReader, collects every key, and only then asks one lookup which keys are
 * known. Unknown keys are dropped and counted, the saved position is remapped onto the kept
 * entries, and a summary of what was dropped goes to Report.
 */
#include "playlists/PlaylistFile.h"

#include "core/AtomicFile.h"
#include "core/EventLog.h"
#include "core/PathUtils.h"
#include "core/TextUtils.h"
#include "core/Utf8.h"
#include "database/Database.h"
#include "database/TrackRecord.h"

#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace jk::playlists {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
// Skipped when reading; the writers never emit it.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Pads only below 10, so 5 gives "05" and 123 hours stays "123".
std::string TwoDigits(std::int64_t value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

// The fields of a line up to each tab; the text after the last tab is a field too when not empty.
std::vector<std::string_view> TabFields(std::string_view line) {
    // Example: "a\tb\t" gives ["a", "b"], "a\t\tb" gives ["a", "", "b"], and an empty line gives
    // no field.
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start <= line.size()) {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            if (start < line.size()) {
                fields.push_back(line.substr(start));
            }
            break;
        }
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    return fields;
}

std::string FieldOrEmpty(const std::vector<std::string_view>& fields, std::size_t i) {
    return i < fields.size() ? core::Trim(fields[i]) : std::string();
}

// The value of a decimal whole number (an optional "-" and digits only) that fits an int.
std::optional<int> WholeNumber(std::string_view text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    // Rejects empty text, trailing characters, overflow and a leading "+"; the empty check comes
    // before text[0] is read.
    if (text.empty() || error != std::errc() || ptr != end || text[0] == '+') {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::string CutTimeText(std::int64_t seconds, std::size_t min_length) {
    // Negative durations show as zero time.
    if (seconds < 0) {
        seconds = 0;
    }
    std::string text = TwoDigits(seconds / 3600) + ':' + TwoDigits(seconds / 60 % 60) + ':' +
                       TwoDigits(seconds % 60);
    std::size_t drop = 0;
    // Leading zeros and colons are dropped only while the text stays longer than min_length: 65
    // seconds with min_length 4 traces "00:01:05" to "1:05". With 8 nothing is ever dropped, since
    // the text is only longer than 8 when its hours have three or more digits.
    while (text.size() - drop > min_length && (text[drop] == '0' || text[drop] == ':')) {
        ++drop;
    }
    return text.substr(drop);
}

std::string MakePlayListInfoString(const PlaylistHeader& header) {
    // Header fields by position: 0 position (-1 for none), 1 total time, 2 count, 3 repeat, 4
    // shuffle; ParseWithKeys reads back every field except the count.
    std::string line = std::to_string(header.position < 0 ? -1 : header.position);
    line += '\t';
    line += CutTimeText(header.total_seconds, 8);
    line += '\t';
    line += std::to_string(header.count < 0 ? 0 : header.count);
    line += '\t';
    line += core::BoolToFlag(header.repeat);
    line += '\t';
    line += core::BoolToFlag(header.shuffle);
    line += '\t';
    return line;
}

std::string MakeEntryLine(const PlaylistEntry& entry) {
    // Only Played is kept: a playing entry is saved as waiting. The sequence number is not
    // written; reading renumbers the entries in file order.
    const char state = entry.state == EntryState::Played ? '1' : '0';
    std::string line = entry.key;
    line += '\t';
    line += state;
    line += '\t';
    return line;
}

std::string PlaylistFileText(const PlaylistHeader& header,
                             const std::vector<PlaylistEntry>& entries) {
    std::string text = MakePlayListInfoString(header);
    text += kLineEnd;
    for (const PlaylistEntry& entry : entries) {
        text += MakeEntryLine(entry);
        text += kLineEnd;
    }
    return text;
}

bool WritePlaylistFile(const std::string& path, const PlaylistHeader& header,
                       const std::vector<PlaylistEntry>& entries, std::string* error) {
    return core::WriteFileAtomically(path, PlaylistFileText(header, entries), error);
}

std::string M3uFileText(const std::vector<std::string>& file_names) {
    std::string text;
    for (const std::string& name : file_names) {
        // Names of three characters or fewer are left out here as well as in M3uFileNames.
        if (name.size() <= 3) {
            continue;
        }
        text += name;
        text += kLineEnd;
    }
    return text;
}

std::vector<std::string> M3uFileNames(const database::Database& db,
                                      const std::vector<PlaylistEntry>& entries) {
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const PlaylistEntry& entry : entries) {
        const int index = db.FindDbKey(entry.key);
        // Orphans and sub-tracks have no file line of their own in the M3U list.
        if (index < 0 || db.IsSubTrack(index)) {
            continue;
        }
        std::string name = db.GetDbField(index, database::FileName);
        if (name.size() > 3) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

bool WriteM3uFile(const std::string& path, const database::Database& db,
                  const std::vector<PlaylistEntry>& entries, std::string* error) {
    return core::WriteFileAtomically(path, M3uFileText(M3uFileNames(db, entries)), error);
}

namespace {

// Tells which of many keys are known: known[n] for keys[n].
using KeysLookup =
    std::function<void(const std::vector<std::string_view>& keys, std::vector<bool>& known)>;

// The lines of a text one after the other, split as database::SplitLines splits them (at LF,
// CR and CR LF; a final line break starts no other line), without a list of them all.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}

    // Returns false once the text is used up, so a final line break, or an empty text, yields no
    // further line.
    bool Next(std::string_view& line) {
        if (pos_ >= text_.size()) {
            return false;
        }
        const char* const begin = text_.data() + pos_;
        const std::size_t rest = text_.size() - pos_;
        const auto* lf = static_cast<const char*>(std::memchr(begin, '\n', rest));
        const std::size_t to_lf = lf != nullptr ? static_cast<std::size_t>(lf - begin) : rest;
        // Only a CR before the next LF can end the line early; a lone CR ends a line as an LF
        // does.
        const auto* cr = static_cast<const char*>(std::memchr(begin, '\r', to_lf));
        if (cr != nullptr) {
            const std::size_t length = static_cast<std::size_t>(cr - begin);
            line = std::string_view(begin, length);
            // "a\r\nb" advances 3 past "a", but "a\rb\n" advances 2, so "b" becomes the next line.
            pos_ += length + (length + 1 == to_lf && lf != nullptr ? 2 : 1); // CR LF is one
        } else {
            line = std::string_view(begin, to_lf);
            pos_ += to_lf + 1;
        }
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// How an entry line's state reads.
enum class StateRead : std::uint8_t { Waiting, Played, Odd };

// ParsePlaylistText with the keys looked up all at once, after the lines are read.
PlaylistFileContent ParseWithKeys(std::string_view text, const KeysLookup& lookup) {
    PlaylistFileContent content;
    // A UTF-8 byte-order mark would otherwise become part of the first field of the header.
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        text.remove_prefix(kUtf8Bom.size());
    }
    LineReader reader(text);
    std::string_view header_line;
    std::string_view line;
    // A header alone is too short, but a header followed by one empty line is loaded, with that
    // line counted as empty.
    if (!reader.Next(header_line) || !reader.Next(line)) {
        content.status = PlaylistReadStatus::TooShort;
        return content;
    }
    content.status = PlaylistReadStatus::Loaded;

    const std::vector<std::string_view> header = TabFields(header_line);
    // A missing or malformed position reads as -1, which names no line.
    const int saved_position = WholeNumber(FieldOrEmpty(header, 0)).value_or(-1);
    content.total_time = FieldOrEmpty(header, 1);
    content.repeat = FieldOrEmpty(header, 3) == "1";
    content.shuffle = FieldOrEmpty(header, 4) == "1";

    // The lines with a key: the key, how its state reads, and which of them the header named.
    std::vector<std::string_view> keys;
    std::vector<StateRead> states;
    keys.reserve(text.size() / 16);
    states.reserve(text.size() / 16);
    std::size_t named_key = static_cast<std::size_t>(-1);
    std::size_t line_number = 1;
    do {
        const std::size_t tab = line.find('\t');
        // Without a tab the whole trimmed line is the key, and its state reads as waiting.
        const std::string_view key = core::TrimView(line.substr(0, tab));
        if (key.empty()) {
            // In a do-while, continue still runs the condition, so line_number advances past blank
            // lines.
            ++content.empty_lines;
            continue;
        }
        StateRead state = StateRead::Waiting;
        if (tab != std::string_view::npos) {
            // The first field after the key: up to the next tab, or the rest of the line.
            const std::string_view rest = line.substr(tab + 1);
            const std::string_view state_text = core::TrimView(rest.substr(0, rest.find('\t')));
            // "1" is played; "0", "2" and "9" are waiting; any other text, an empty field
            // included, counts as odd and is read as waiting.
            if (state_text == "1") {
                state = StateRead::Played;
            } else if (state_text != "0" && state_text != "2" && state_text != "9") {
                state = StateRead::Odd;
            }
        }
        if (saved_position >= 0 && static_cast<std::size_t>(saved_position) == line_number - 1) {
            named_key = keys.size();
        }
        // These views point into `text`, which must stay alive until the entries copy them below.
        keys.push_back(key);
        states.push_back(state);
    } while (++line_number, reader.Next(line));

    std::vector<bool> known;
    if (lookup) {
        lookup(keys, known);
    }
    // Keys the lookup left unset, or all keys when there is no lookup, count as unknown.
    known.resize(keys.size(), false);

    content.entries.reserve(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (!known[k]) {
            ++content.unknown_keys;
            continue;
        }
        if (states[k] == StateRead::Odd) {
            ++content.odd_states;
        }
        // Example: position 2 names the third line after the header; if it is kept but one key
        // before it was unknown, the position becomes 1.
        if (k == named_key) {
            content.position = static_cast<int>(content.entries.size());
        }
        PlaylistEntry& entry = content.entries.emplace_back();
        entry.key = keys[k];
        entry.state = states[k] == StateRead::Played ? EntryState::Played : EntryState::Waiting;
        // Sequence numbers are the 0-based order of the kept entries, so they stay contiguous when
        // lines are dropped.
        entry.sequence = static_cast<int>(content.entries.size()) - 1;
    }
    return content;
}

// Each key looked up on its own, in file order.
KeysLookup OneByOne(const KeyLookup& known) {
    // The lambda keeps a reference to `known`, so it must not outlive that argument.
    return [&known](const std::vector<std::string_view>& keys, std::vector<bool>& found) {
        found.assign(keys.size(), false);
        // An empty KeyLookup marks every key unknown, so every entry is dropped.
        if (!known) {
            return;
        }
        for (std::size_t n = 0; n < keys.size(); ++n) {
            found[n] = known(keys[n]);
        }
    };
}

PlaylistFileContent ReadWithKeys(const std::string& path, const KeysLookup& lookup,
                                 const LogFunction& log) {
    PlaylistFileContent content;
    std::error_code error;
    // An error while checking also counts as missing.
    if (!std::filesystem::exists(path, error)) {
        content.status = PlaylistReadStatus::Missing;
        return content;
    }
    std::string text;
    if (!ReadPlaylistFileText(path, text)) {
        content.status = PlaylistReadStatus::Unreadable;
        Report(log, "Playlist \"" + path + "\" could not be read");
        return content;
    }

    content = ParseWithKeys(text, lookup);
    std::string dropped;
    // Only dropped keys and odd states are logged; empty lines are counted but not reported.
    if (content.unknown_keys > 0) {
        dropped += std::to_string(content.unknown_keys) + " track(s) not in the library left out";
    }
    if (content.odd_states > 0) {
        dropped += (dropped.empty() ? "" : ", ") + std::to_string(content.odd_states) +
                   " line(s) with an unknown state read as waiting";
    }
    if (!dropped.empty()) {
        Report(log, "Playlist \"" + path + "\": " + dropped);
    }
    return content;
}

} // namespace

PlaylistFileContent ParsePlaylistText(std::string_view text, const KeyLookup& known) {
    return ParseWithKeys(text, OneByOne(known));
}

PlaylistFileContent ReadPlaylistFile(const std::string& path, const database::Database& db,
                                     const LogFunction& log) {
    return ReadWithKeys(
        path,
        [&db](const std::vector<std::string_view>& keys, std::vector<bool>& known) {
            std::vector<int> indexes;
            db.FindDbKeys(keys, indexes);
            known.resize(keys.size());
            for (std::size_t n = 0; n < keys.size(); ++n) {
                known[n] = indexes[n] >= 0;
            }
        },
        log);
}

bool ReadPlaylistFileText(const std::string& path, std::string& text) {
    text.clear();
    std::error_code error;
    // Anything other than a regular file gets a size over the cap, so it fails the same test as an
    // oversized file.
    const std::uintmax_t size = std::filesystem::is_regular_file(path, error)
                                    ? std::filesystem::file_size(path, error)
                                    : kMaxPlaylistFileBytes + 1;
    if (error || size > kMaxPlaylistFileBytes) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        return false;
    }
    text.resize(static_cast<std::size_t>(size));
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // The text shrinks to what was actually read if the file got shorter after its size was taken;
    // a short read sets no bad bit, so it still succeeds.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return !in.bad();
}

PlaylistFileContent ReadPlaylistFile(const std::string& path, const KeyLookup& known,
                                     const LogFunction& log) {
    return ReadWithKeys(path, OneByOne(known), log);
}

std::string SavedPlaylistPath(std::string_view user_files, std::string_view name) {
    return core::JoinPath(user_files, std::string(name) + ".jkl");
}

std::string RestartPlaylistPath(std::string_view user_files, std::string_view program_name) {
    return core::JoinPath(user_files, std::string(program_name) + ".jkr");
}

std::string ChangeExtension(std::string_view path, std::string_view extension) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // Only '/' separates directories, and a dot right after it starts a name rather than an
    // extension: "a.d/b" becomes "a.d/b.m3u" and "/x/.jkl" becomes "/x/.jkl.m3u".
    const bool has_extension =
        dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash + 1);
    std::string result(has_extension ? path.substr(0, dot) : path);
    result += extension;
    return result;
}

std::string M3uPathOf(std::string_view jkl_path) {
    return ChangeExtension(jkl_path, ".m3u");
}

void Report(const LogFunction& log, const std::string& message) {
    // Without a log function, messages go to the program's event log.
    if (log) {
        log(message);
    } else {
        core::WriteLog(message);
    }
}

} // namespace jk::playlists
