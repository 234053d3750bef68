#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace jk::metadata {

// The ID3v1 genre names with their numbers, looked up both ways. Loaded from the text file
// "ID3V1GenreList.txt" beside the program: one name per line, the line number (from 0) being
// the genre number; ";" characters are removed from the names. A missing or damaged file is
// logged and the built-in standard list (0 to 191) is used instead, so genre numbers always
// have names.
class GenreList {
public:
    static constexpr const char* kFileName = "ID3V1GenreList.txt";
    // "Other" in the standard list: the number written when a genre cannot be matched.
    static constexpr int kOtherGenre = 12;
    // A genre list file larger than this, or with more lines, is taken as damaged.
    static constexpr std::size_t kMaxFileBytes = 64 * 1024;
    static constexpr int kMaxGenres = 256;

    enum class LoadStatus {
        Loaded,  // the file was read
        Missing, // no such file: the built-in list is used
        Damaged, // unreadable, too large, binary or without names: the built-in list is used
    };

    // An empty list: every genre number stays a number.
    GenreList() = default;

    // The standard ID3v1 genre names, 0 to 191 (with the Winamp extensions), in number order.
    static const std::vector<std::string>& BuiltInNames();
    // A list holding the standard names.
    static GenreList BuiltIn();

    // Loads "ID3V1GenreList.txt" from `program_folder`. Anything but Loaded writes a log entry
    // with the path and leaves the built-in list in place. Never throws.
    LoadStatus LoadID3GenreList(const std::string& program_folder);
    // Loads the named file (same rules).
    [[nodiscard]] LoadStatus LoadFromFile(const std::string& path);
    // Replaces the list with names parsed from file text; false (list unchanged, `reason`
    // filled) when the text is damaged. Lines that are not UTF-8 are read as Latin-1.
    [[nodiscard]] bool LoadFromText(std::string_view text, std::string* reason = nullptr);

    // Number of line slots of the list (the highest genre number + 1); 0 for an empty list.
    int Count() const { return static_cast<int>(by_number_.size()); }
    // The name of genre `number`; nullptr when the list has no such number (or its line was
    // blank).
    const std::string* NameOf(int number) const;
    // The number of the genre named `name`, compared ignoring case (Unicode folding); -1 when
    // absent. When a name occurs twice the lower number wins.
    int NumberOf(std::string_view name) const;
    // The names sorted ignoring case, for genre pick lists.
    std::vector<std::string> SortedNames() const;

private:
    std::vector<std::string> by_number_; // index = genre number; empty = no name
};

} // namespace jk::metadata
