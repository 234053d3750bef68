#pragma once

#include <string>
#include <vector>

namespace jk::core {
class Dialogs;
}
namespace jk::platform {
class VolumeTable;
}

namespace jk::scanning {

// One folder of the search list and whether the user ticked it for searching.
struct SearchListEntry {
    bool checked = true;
    std::string folder; // a mount point ends in "/", any other folder has no trailing "/"
    bool operator==(const SearchListEntry&) const = default;
};

// The folders the user searches for music, in the user's order, as kept in [SearchPaths] of the
// settings file: each value is "1" (checked) or "0" followed by the folder path. Folder paths
// compare case-sensitively, as file names do on this system.
class SearchList {
public:
    // What Add did.
    enum class AddResult {
        Added,
        Declined,   // the user did not answer Yes to adding a whole volume
        NotAllowed, // not an absolute folder path, or already on the list
    };

    SearchList() = default;

    // The list from the values of [SearchPaths] in order. A value that does not start with "0"
    // or "1" followed by an absolute path is dropped (a damaged settings line); a folder already
    // listed is dropped too.
    static SearchList FromSettings(const std::vector<std::string>& values);
    // The values for [SearchPaths], in order.
    std::vector<std::string> ToSettings() const;

    const std::vector<SearchListEntry>& Entries() const { return entries_; }
    int Count() const { return static_cast<int>(entries_.size()); }

    // Whether `folder` may be added: an absolute path that is not yet on the list (trailing "/"
    // ignored).
    bool CanAdd(const std::string& folder) const;

    // Adds `folder` as a checked entry at the end. The mount point of a volume (as `table` knows
    // them) asks first, through `dialogs`, whether the whole volume is really to be searched
    // (Yes, No, Cancel); only Yes adds it, stored with a trailing "/". Without `dialogs` a mount
    // point is declined. Other folders are stored without a trailing "/".
    AddResult Add(const std::string& folder, const platform::VolumeTable& table,
                  core::Dialogs* dialogs);

    // The question asked before a whole volume is added.
    static std::string AddWholeVolumeQuestion(const std::string& root);

    // Moves entry `index` one place up or down, removes it, or ticks it. False, changing
    // nothing, for an index outside the list or a move past either end.
    bool MoveUp(int index);
    bool MoveDown(int index);
    bool Remove(int index);
    bool SetChecked(int index, bool checked);

    // True while at least one entry is checked (the search button is enabled then).
    bool AnyChecked() const;

    // The checked folders to walk, in list order, without those that lie inside another checked
    // folder (or repeat one), so that no folder is walked twice.
    std::vector<std::string> FoldersToSearch() const;

private:
    std::vector<SearchListEntry> entries_;
};

// `folder` with trailing "/" removed, except for "/" itself.
std::string WithoutTrailingSlash(const std::string& folder);

} // namespace jk::scanning
