/*
 * Holds an INI-style settings file in memory as an ordered list of sections, each an ordered list
 * of key and value entries, and converts it to and from text. Load reads the file up to a size cap
 * and hands the text to Parse, which splits it into lines and keeps each in raw_lines_. ParseLine
 * then sorts each line into sections and entries, collecting readable problem notes instead of
 * failing. The read and write methods find sections and keys by name without regard to ASCII case,
 * and Save writes ToText's output atomically to the path given to Load. Written names and values
 * are checked or cleaned so that the saved text reads back as the same entries.
 */
#include "core/IniFile.h"

#include "core/AtomicFile.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

namespace jk::core {
namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only ASCII letters fold, so names may differ in case only within A..Z; other bytes, including
// UTF-8 sequences, must match exactly.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiLower(x) == AsciiLower(y);
           });
}

std::string_view TrimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// Tab counts as an ordinary blank, so it passes both the line check and SanitizeValue; DEL and the
// other bytes below 0x20 do not.
bool IsControl(unsigned char c) {
    return (c < 0x20 && c != '\t') || c == 0x7F;
}

bool HasControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return IsControl(static_cast<unsigned char>(c)); });
}

// A short, printable excerpt of a line for problem reports.
std::string Excerpt(std::string_view line) {
    // Example: a 50-byte line shows its first 40 bytes followed by "..." inside quotes.
    constexpr std::size_t kMax = 40;
    std::string text(TrimBlanks(line).substr(0, kMax));
    if (TrimBlanks(line).size() > kMax) {
        text += "...";
    }
    return "\"" + text + "\"";
}

// Only one pair of quotes enclosing the whole value is removed: "a" in quotes reads as a, doubled
// quotes leave one pair, and a lone quote character stays as it is.
std::string Unquote(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

// Line breaks and other control characters would split or spoil the line: they become blanks.
std::string SanitizeValue(std::string_view value) {
    std::string text(value);
    for (char& c : text) {
        if (IsControl(static_cast<unsigned char>(c))) {
            c = ' ';
        }
    }
    return text;
}

// Blanks at either end would be trimmed away on reading, and a quoted value would lose its
// quotes: both are protected by one pair of quotes.
std::string EncodeValue(const std::string& text) {
    // Example: " a" is written with quotes around it, and Parse trims and unquotes it back to "
    // a". A value already in quotes gets a second pair, so it reads back with its own. An empty
    // value is written bare and reads back empty.
    const bool edge_blank = !text.empty() && (kBlanks.find(text.front()) != std::string::npos ||
                                              kBlanks.find(text.back()) != std::string::npos);
    const bool quoted = text.size() >= 2 && text.front() == '"' && text.back() == '"';
    if (edge_blank || quoted) {
        return "\"" + text + "\"";
    }
    return text;
}

// A name with blanks at either end would be trimmed on reading and so would not match what was
// written.
bool IsWritableName(std::string_view name) {
    return !name.empty() && TrimBlanks(name).size() == name.size() && !HasControl(name);
}

// A "]" inside the name would end the section header early on reading.
bool IsWritableSection(std::string_view name) {
    return IsWritableName(name) && name.find(']') == std::string_view::npos;
}

// A key holding "=" would split at the wrong place, and one starting with "[" or ";" would read
// back as a section header or a comment.
bool IsWritableKey(std::string_view key) {
    return IsWritableName(key) && key.find('=') == std::string_view::npos && key.front() != '[' &&
           key.front() != ';';
}

} // namespace

// Accepts an optional sign and decimal digits only, after trimming blanks around them: " +12 "
// gives 12, while "1.5", "0x10", "12a" or an empty text give nothing.
std::optional<int> IniFile::ParseInteger(std::string_view text) {
    text = TrimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // Parse the magnitude wider than int so that INT_MIN is accepted and overflow detected.
    long long magnitude = 0;
    // More digits than long long can hold make from_chars report out of range, which is refused
    // here.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    // Example: "-2147483648" parses as magnitude 2147483648, which fits in long long; negated it
    // is INT_MIN and passes the range check, while "2147483648" without the sign fails it.
    const long long value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// path_ survives Clear, so a later Save still goes to the file last loaded.
void IniFile::Clear() {
    sections_.clear();
    problems_.clear();
    raw_lines_.clear();
    dropped_problems_ = 0;
}

// Beyond kMaxProblems only a count is kept; Parse turns it into one closing note.
void IniFile::AddProblem(std::string text) {
    if (problems_.size() < kMaxProblems) {
        problems_.push_back(std::move(text));
    } else {
        ++dropped_problems_;
    }
}

// path_ is taken first, even when the load fails, so a Save afterwards writes to this path. A
// missing file gives an empty set of settings with no problem recorded.
IniFile::LoadStatus IniFile::Load(const std::string& path) {
    path_ = path;
    Clear();
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // The not-found case is tested before ec, so a missing file is reported as Missing whatever
    // the error code holds.
    if (status.type() == fs::file_type::not_found) {
        return LoadStatus::Missing;
    }
    if (ec) {
        AddProblem("cannot examine the file: " + ec.message());
        return LoadStatus::Unreadable;
    }
    if (status.type() == fs::file_type::directory) {
        AddProblem("the name belongs to a folder, not a file");
        return LoadStatus::Unreadable;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        AddProblem(std::string("cannot open the file: ") + std::strerror(errno));
        return LoadStatus::Unreadable;
    }
    // Read in chunks, at most one byte more than allowed so that an over-size file is noticed
    // without holding all of it.
    std::string text;
    char chunk[64 * 1024];
    // Each pass appends only enough of the chunk to reach kMaxFileBytes + 1 bytes. Once the text
    // is that long the loop ends, so an over-size file is read only one byte past the limit.
    while (text.size() <= kMaxFileBytes) {
        in.read(chunk, sizeof chunk);
        const auto got = static_cast<std::size_t>(in.gcount());
        text.append(chunk, std::min(got, kMaxFileBytes + 1 - text.size()));
        if (in.bad()) {
            AddProblem("cannot read the file");
            return LoadStatus::Unreadable;
        }
        if (in.eof()) {
            break;
        }
    }
    bool truncated = false;
    if (text.size() > kMaxFileBytes) {
        truncated = true;
        // Cut back to the last line break within the limit so that no half line is parsed; with no
        // break in the first kMaxFileBytes bytes nothing is kept. Example: with a limit of 10 and
        // the text "abc\ndefghijkl", "abc\n" remains.
        const auto last_break = text.rfind('\n', kMaxFileBytes - 1);
        text.resize(last_break == std::string::npos ? 0 : last_break + 1);
    }
    LoadStatus result = Parse(text);
    if (truncated) {
        // Parse() cleared the problem list; the size note goes first.
        problems_.insert(problems_.begin(), "file larger than " + std::to_string(kMaxFileBytes) +
                                                " bytes: the rest was ignored");
        result = LoadStatus::HadProblems;
    }
    return result;
}

IniFile::LoadStatus IniFile::Parse(std::string_view text) {
    Clear();
    // A leading UTF-8 byte-order mark is skipped so that it does not become part of the first
    // section name or key.
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        text.remove_prefix(kUtf8Bom.size());
    }
    Section* current = nullptr;
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        // A text ending in a line break gives no extra empty line, because the loop stops once
        // nothing is left. A carriage return before the break is dropped, so CRLF files read like
        // LF files.
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.size() > kMaxLineBytes) {
            // raw_lines_ keeps one entry per line, even for an ignored line, cut to kMaxLineBytes.
            raw_lines_.emplace_back(line.substr(0, kMaxLineBytes));
            AddProblem("line " + std::to_string(number) + " ignored: longer than " +
                       std::to_string(kMaxLineBytes) + " bytes");
            current = nullptr; // what follows may belong to anything
            continue;
        }
        raw_lines_.emplace_back(line);
        ParseLine(line, number, current);
    }
    // The overflow note is pushed directly, so it appears even when the list is already full.
    if (dropped_problems_ > 0) {
        problems_.push_back("... and " + std::to_string(dropped_problems_) + " more problems");
    }
    return problems_.empty() ? LoadStatus::Ok : LoadStatus::HadProblems;
}

void IniFile::ParseLine(std::string_view line, std::size_t number, Section*& current) {
    const std::string where = "line " + std::to_string(number);
    // Control bytes are checked before the encoding, so a binary file gives one note per line
    // rather than a Latin-1 reading of it.
    if (HasControl(line)) {
        AddProblem(where + " ignored: contains control characters (binary data?)");
        return;
    }
    std::string converted;
    if (!IsValidUtf8(line)) {
        // Each byte from 0x80 up becomes two bytes in UTF-8, so the converted line can pass the
        // length limit that the raw line met, and is checked again.
        converted = Latin1ToUtf8(line);
        if (converted.size() > kMaxLineBytes) {
            // It would not read back once written.
            AddProblem(where + " ignored: longer than " + std::to_string(kMaxLineBytes) +
                       " bytes as UTF-8");
            current = nullptr;
            return;
        }
        // line now views converted, which lives until this call returns; the entry built below
        // copies from it in time.
        line = converted;
        AddProblem(where + ": not UTF-8 text, read as Latin-1");
    }
    const std::string_view trimmed = TrimBlanks(line);
    // Blank lines, and lines starting with ";" after any blanks, are comments and leave current
    // unchanged.
    if (trimmed.empty() || trimmed.front() == ';') {
        return;
    }
    // Anything after "]" is ignored, and "[ Main ]" names the section Main.
    if (trimmed.front() == '[') {
        const auto close = trimmed.find(']');
        if (close == std::string_view::npos) {
            AddProblem(where + " ignored: section name without \"]\" in " + Excerpt(trimmed));
            // A broken or empty header resets current, so the keys under it are reported as
            // outside a section rather than added to the previous one.
            current = nullptr;
            return;
        }
        const std::string_view name = TrimBlanks(trimmed.substr(1, close - 1));
        if (name.empty()) {
            AddProblem(where + " ignored: empty section name");
            current = nullptr;
            return;
        }
        // A repeated name, in any ASCII case, keeps the first spelling and appends its keys to the
        // first section.
        current = FindSection(name);
        if (current) {
            AddProblem(where + ": section [" + std::string(name) +
                       "] appears again, merged with the first");
        } else {
            sections_.push_back(Section{std::string(name), {}});
            current = &sections_.back();
        }
        return;
    }
    // The first "=" splits the line, so a value may contain "=" while a key cannot.
    const auto equals = trimmed.find('=');
    if (equals == std::string_view::npos) {
        AddProblem(where + " ignored: no \"=\" in " + Excerpt(trimmed));
        return;
    }
    if (!current) {
        AddProblem(where + " ignored: outside a section: " + Excerpt(trimmed));
        return;
    }
    // Key and value are trimmed, then the value loses one pair of enclosing quotes. A repeated key
    // in a section adds a second entry; Find and WriteString use the first.
    current->entries.push_back(Entry{std::string(TrimBlanks(trimmed.substr(0, equals))),
                                     Unquote(TrimBlanks(trimmed.substr(equals + 1)))});
}

// Sections are written in their stored order, separated by one empty line. A section without
// entries still gets its header, so it survives a save and reload.
std::string IniFile::ToText() const {
    std::string text;
    bool first = true;
    for (const Section& section : sections_) {
        if (!first) {
            text += '\n';
        }
        first = false;
        text += '[';
        text += section.name;
        text += "]\n";
        for (const Entry& entry : section.entries) {
            text += entry.key;
            text += '=';
            text += EncodeValue(entry.value);
            text += '\n';
        }
    }
    return text;
}

// Without a path from Load nothing is written; error, when given, receives the reason.
bool IniFile::Save(std::string* error) const {
    if (path_.empty()) {
        if (error) {
            *error = "no file name given";
        }
        return false;
    }
    return WriteFileAtomically(path_, ToText(), error);
}

IniFile::Section* IniFile::FindSection(std::string_view name) {
    for (Section& section : sections_) {
        if (SameName(section.name, name)) {
            return &section;
        }
    }
    return nullptr;
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
    // The const version reuses the non-const search, which changes nothing.
    return const_cast<IniFile*>(this)->FindSection(name);
}

bool IniFile::SectionExists(std::string_view section) const {
    return FindSection(section) != nullptr;
}

bool IniFile::KeyExists(std::string_view section, std::string_view key) const {
    return Find(section, key).has_value();
}

std::vector<std::string> IniFile::SectionNames() const {
    std::vector<std::string> names;
    names.reserve(sections_.size());
    for (const Section& section : sections_) {
        names.push_back(section.name);
    }
    return names;
}

std::vector<std::pair<std::string, std::string>>
IniFile::SectionEntries(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> entries;
    if (const Section* found = FindSection(section)) {
        for (const Entry& entry : found->entries) {
            entries.emplace_back(entry.key, entry.value);
        }
    }
    return entries;
}

// Takes the first section of that name, then the first entry with that key, both compared without
// regard to ASCII case.
std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const {
    if (const Section* found = FindSection(section)) {
        for (const Entry& entry : found->entries) {
            if (SameName(entry.key, key)) {
                return entry.value;
            }
        }
    }
    return std::nullopt;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                const std::string& def) const {
    return Find(section, key).value_or(def);
}

// A value that is not a whole number in int range gives def, as an absent key does.
int IniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
    const auto text = Find(section, key);
    if (!text) {
        return def;
    }
    return ParseInteger(*text).value_or(def);
}

// Any whole number other than 0 reads as true, so "2" and "-1" are true; "yes" or "true" are not
// numbers and give def.
bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    const auto text = Find(section, key);
    if (!text) {
        return def;
    }
    const auto number = ParseInteger(*text);
    return number ? *number != 0 : def;
}

// Refused names leave the file unchanged and return false. A new section or key is added at the
// end; an existing key keeps its place and spelling, and only its value changes.
bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    if (!IsWritableSection(section) || !IsWritableKey(key)) {
        return false;
    }
    Section* found = FindSection(section);
    if (!found) {
        sections_.push_back(Section{std::string(section), {}});
        found = &sections_.back();
    }
    for (Entry& entry : found->entries) {
        if (SameName(entry.key, key)) {
            // Control characters become blanks so the value stays on one line. Blanks at the ends
            // are kept here and protected later by EncodeValue.
            entry.value = SanitizeValue(value);
            return true;
        }
    }
    found->entries.push_back(Entry{std::string(key), SanitizeValue(value)});
    return true;
}

bool IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    return WriteString(section, key, std::to_string(value));
}

bool IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    return WriteString(section, key, value ? "1" : "0");
}

// Removes every section of that name, in any ASCII case.
void IniFile::EraseSection(std::string_view section) {
    std::erase_if(sections_, [&](const Section& s) { return SameName(s.name, section); });
}

void IniFile::DeleteKey(std::string_view section, std::string_view key) {
    if (Section* found = FindSection(section)) {
        std::erase_if(found->entries, [&](const Entry& e) { return SameName(e.key, key); });
    }
}

// Values are returned in file order. The keys are not read, so any key names work.
std::vector<std::string> IniFile::ReadIniList(std::string_view section) const {
    std::vector<std::string> items;
    if (const Section* found = FindSection(section)) {
        items.reserve(found->entries.size());
        for (const Entry& entry : found->entries) {
            items.push_back(entry.value);
        }
    }
    return items;
}

void IniFile::WriteIniList(std::string_view section, const std::vector<std::string>& items) {
    if (!IsWritableSection(section)) {
        return;
    }
    // The old section is removed completely and the new one goes at the end, so its place in the
    // file moves and entries not in items are gone.
    EraseSection(section);
    sections_.push_back(Section{std::string(section), {}});
    Section& target = sections_.back();
    target.entries.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Keys are numbered from 0 and zero-padded to three digits: 0 gives "000", 42 gives "042",
        // and 1000 stays "1000".
        std::string key = std::to_string(i);
        if (key.size() < 3) {
            key.insert(0, 3 - key.size(), '0');
        }
        target.entries.push_back(Entry{std::move(key), SanitizeValue(items[i])});
    }
}

} // namespace jk::core
