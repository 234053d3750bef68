/*
 * Keeps the user's list of folders to search, each with a checked flag, and turns it into settings
 * values and into the folders a search walks. A settings value is a leading "1" or "0" followed by
 * an absolute path; FromSettings drops malformed or repeated values, and ToSettings writes the
 * same form back. Add asks for confirmation before a volume's whole mount point is added.
 * FoldersToSearch drops checked folders that lie inside other checked ones, so no folder is walked
 * twice.
 */
#include "scanning/SearchList.h"

#include "core/Dialogs.h"
#include "platform/VolumeTable.h"

#include <algorithm>
#include <utility>

namespace jk::scanning {
namespace {

bool IsAbsolute(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

// The folder as compared with the list: no trailing "/" (the root stays "/").
bool SameFolder(const std::string& a, const std::string& b) {
    // For example, "/music/" and "/music" compare equal.
    return WithoutTrailingSlash(a) == WithoutTrailingSlash(b);
}

} // namespace

std::string WithoutTrailingSlash(const std::string& folder) {
    std::string out = folder;
    // The size check keeps a lone "/" as the root, so "///" becomes "/".
    while (out.size() > 1 && out.back() == '/') {
        out.pop_back();
    }
    return out;
}

SearchList SearchList::FromSettings(const std::vector<std::string>& values) {
    SearchList list;
    for (const std::string& value : values) {
        // Example: "1/home/me/Music" gives a checked "/home/me/Music"; values such as "2/x", "1"
        // or "" are skipped.
        if (value.size() < 2 || (value[0] != '0' && value[0] != '1')) {
            continue;
        }
        const std::string folder = value.substr(1);
        // CanAdd checks against the entries read so far, so for two equal folders the first value
        // wins and the later one is dropped with its flag.
        if (!IsAbsolute(folder) || !list.CanAdd(folder)) {
            continue;
        }
        // The folder is stored as read, trailing "/" included; comparisons strip it.
        list.entries_.push_back({value[0] == '1', folder});
    }
    return list;
}

std::vector<std::string> SearchList::ToSettings() const {
    std::vector<std::string> values;
    values.reserve(entries_.size());
    for (const auto& entry : entries_) {
        values.push_back((entry.checked ? "1" : "0") + entry.folder);
    }
    return values;
}

bool SearchList::CanAdd(const std::string& folder) const {
    if (!IsAbsolute(folder)) {
        return false;
    }
    return std::none_of(entries_.begin(), entries_.end(),
                        [&](const SearchListEntry& e) { return SameFolder(e.folder, folder); });
}

std::string SearchList::AddWholeVolumeQuestion(const std::string& root) {
    return "It is best to search only the folder(s) which contain your music.\nAre you sure you "
           "want to add all of drive " +
           root + " to the Search List?\n";
}

SearchList::AddResult SearchList::Add(const std::string& folder, const platform::VolumeTable& table,
                                      core::Dialogs* dialogs) {
    if (!CanAdd(folder)) {
        return AddResult::NotAllowed;
    }
    const std::string root = table.RootOf(folder);
    // Only a folder equal to its volume's mount point, compared with a trailing "/", prompts; the
    // entry then stores the root exactly as RootOf returned it.
    if (!root.empty() && platform::WithTrailingSlash(folder) == root) {
        // With no dialogs, or any answer other than Yes (No is the default), the whole volume is
        // not added.
        if (dialogs == nullptr ||
            dialogs->MyMessageDlg(AddWholeVolumeQuestion(root), core::DlgAlign::Left,
                                  core::DlgKind::Confirm, core::mbYes | core::mbNo | core::mbCancel,
                                  core::mbNo, 1, false) != core::mrYes) {
            return AddResult::Declined;
        }
        entries_.push_back({true, root});
        return AddResult::Added;
    }
    entries_.push_back({true, WithoutTrailingSlash(folder)});
    return AddResult::Added;
}

bool SearchList::MoveUp(int index) {
    if (index <= 0 || index >= Count()) {
        return false;
    }
    std::swap(entries_[static_cast<std::size_t>(index)],
              entries_[static_cast<std::size_t>(index - 1)]);
    return true;
}

bool SearchList::MoveDown(int index) {
    if (index < 0 || index + 1 >= Count()) {
        return false;
    }
    std::swap(entries_[static_cast<std::size_t>(index)],
              entries_[static_cast<std::size_t>(index + 1)]);
    return true;
}

bool SearchList::Remove(int index) {
    if (index < 0 || index >= Count()) {
        return false;
    }
    entries_.erase(entries_.begin() + index);
    return true;
}

bool SearchList::SetChecked(int index, bool checked) {
    if (index < 0 || index >= Count()) {
        return false;
    }
    entries_[static_cast<std::size_t>(index)].checked = checked;
    return true;
}

bool SearchList::AnyChecked() const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [](const SearchListEntry& e) { return e.checked; });
}

std::vector<std::string> SearchList::FoldersToSearch() const {
    std::vector<std::string> checked;
    for (const auto& entry : entries_) {
        if (entry.checked) {
            checked.push_back(WithoutTrailingSlash(entry.folder));
        }
    }
    std::vector<std::string> out;
    for (std::size_t i = 0; i < checked.size(); ++i) {
        const std::string& folder = checked[i];
        bool inside = false;
        for (std::size_t j = 0; j < checked.size() && !inside; ++j) {
            if (j == i) {
                continue;
            }
            // The trailing "/" on the base keeps "/music2" from counting as inside "/music".
            const std::string base = platform::WithTrailingSlash(checked[j]);
            // Inside another entry, or the same folder listed before this one.
            inside = (folder.size() >= base.size() && folder.compare(0, base.size(), base) == 0) ||
                     (folder == checked[j] && j < i);
        }
        if (!inside) {
            out.push_back(folder);
        }
    }
    return out;
}

} // namespace jk::scanning
