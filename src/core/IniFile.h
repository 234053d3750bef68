#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jk::core {

// A small Windows-style ini file held in memory: ordered sections of ordered "key=value" lines.
// Section and key names compare case-insensitively (ASCII); the spelling first seen is kept.
//
// Reading: lines end in LF or CR LF; a UTF-8 byte-order mark is skipped; names and values are
// trimmed of blanks and tabs; a value enclosed in double quotes loses one pair of them (so a value
// with leading or trailing blanks survives a round trip); lines starting with ";" are comments.
// Lines that are not a section, a key line or a comment, key lines before any section, lines with
// control characters and over-long lines are ignored and reported. A repeated section is merged
// into its first occurrence. A line that is not valid UTF-8 is taken as Latin-1 (files written by
// older Windows programs) and reported. Repeated keys are kept (list sections rely on every key
// line); lookups use the first.
//
// Writing never produces a line that would read back differently: line breaks and other control
// characters in values become blanks, and a value with leading or trailing blanks (or one that
// starts and ends with a double quote) is enclosed in double quotes.
//
// Nothing here throws on bad input; file errors are reported through the return values.
class IniFile {
public:
    enum class LoadStatus {
        Missing,     // no such file: empty content; Save() creates it
        Ok,          // read completely without problems
        HadProblems, // read; some lines were ignored or altered, see Problems()
        Unreadable,  // exists but cannot be read (permissions, a folder, an I/O error): empty
                     // content
    };

    // Files larger than this are read only up to the last whole line within the limit.
    static constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;
    // Longer lines are ignored.
    static constexpr std::size_t kMaxLineBytes = 64 * 1024;
    // Problems beyond this count are summarised in one final entry.
    static constexpr std::size_t kMaxProblems = 100;

    IniFile() = default;
    // Remembers `path` for Save() without reading it.
    explicit IniFile(std::string path) : path_(std::move(path)) {}

    // Replaces the content with the file at `path` (remembered for Save()). Never throws.
    [[nodiscard]] LoadStatus Load(const std::string& path);
    // Replaces the content with `text` parsed as a file would be; the path is kept.
    [[nodiscard]] LoadStatus Parse(std::string_view text);

    // Descriptions of what Load/Parse ignored or altered, such as
    // "line 12 ignored: no \"=\" in \"garbage\"". Empty after a clean read.
    const std::vector<std::string>& Problems() const { return problems_; }
    // The lines of the file as read (without line ends, the byte-order mark removed; over-long
    // lines cut to kMaxLineBytes), for echoing the file into the event log.
    const std::vector<std::string>& RawLines() const { return raw_lines_; }

    const std::string& Path() const { return path_; }
    void SetPath(std::string path) { path_ = std::move(path); }

    // The whole content as file text, LF line ends, a blank line between sections.
    std::string ToText() const;
    // Writes ToText() to Path() through WriteFileAtomically. On failure returns false, fills
    // `error` (when given) and leaves the old file intact.
    [[nodiscard]] bool Save(std::string* error = nullptr) const;

    void Clear();

    bool SectionExists(std::string_view section) const;
    bool KeyExists(std::string_view section, std::string_view key) const;
    std::vector<std::string> SectionNames() const;
    // Every key line of the section in file order, repeated keys included. Empty when absent.
    std::vector<std::pair<std::string, std::string>> SectionEntries(std::string_view section) const;

    // The value of the first matching key line, or nothing when the key is absent.
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;
    [[nodiscard]] std::string ReadString(std::string_view section, std::string_view key,
                                         const std::string& def) const;
    // Decimal integer; text that is not a number or lies outside the int range gives `def`.
    [[nodiscard]] int ReadInteger(std::string_view section, std::string_view key, int def) const;
    // Any non-zero number is true, zero false; text that is not a number gives `def`.
    [[nodiscard]] bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    // Sets the first matching key line, or appends the key (and the section) when absent.
    // Returns false, changing nothing, when a name cannot be written: an empty section or key, a
    // section name with "]", a key with "=", or a name with control characters, leading or
    // trailing blanks, or a key starting with "[" or ";".
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInteger(std::string_view section, std::string_view key, int value);
    // Written as "1" or "0".
    bool WriteBool(std::string_view section, std::string_view key, bool value);

    void EraseSection(std::string_view section);
    // Removes every key line with that name.
    void DeleteKey(std::string_view section, std::string_view key);

    // A list section: the values of all key lines in file order, whatever the keys are called.
    [[nodiscard]] std::vector<std::string> ReadIniList(std::string_view section) const;
    // Erases the section, then writes the items under the keys "000", "001", ... (the section is
    // recreated even for an empty list, at the end of the file).
    void WriteIniList(std::string_view section, const std::vector<std::string>& items);

    // Decimal integer with an optional sign, nothing else (blanks around it are accepted).
    // Nothing when the text is not such a number or lies outside the int range.
    [[nodiscard]] static std::optional<int> ParseInteger(std::string_view text);

private:
    struct Entry {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };

    Section* FindSection(std::string_view name);
    const Section* FindSection(std::string_view name) const;
    void AddProblem(std::string text);
    void ParseLine(std::string_view line, std::size_t number, Section*& current);

    std::string path_;
    std::vector<Section> sections_;
    std::vector<std::string> problems_;
    std::vector<std::string> raw_lines_;
    std::size_t dropped_problems_ = 0;
};

} // namespace jk::core
