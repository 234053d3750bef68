/*
 * Keeps the genre names the program offers: the ID3 list, the genres in use in the library, and
 * the custom ones (in use but not ID3, plus one pending name). RebuildGenreLists reads and cleans
 * every record's genre field, writes changed fields back, and rebuilds the in-use and custom
 * lists. Each change to the ID3 or custom lists ends with RebuildCandidates, which builds a table
 * of normalised names sorted ordinally that FindGenreForName searches. The name lists stay in
 * display order with no case-equal duplicates, which ContainsIgnoreCase's binary search depends
 * on.
 */
#include "library/GenreLists.h"

#include "core/Collation.h"
#include "core/TextUtils.h"
#include "core/Utf8.h"
#include "database/Database.h"
#include "metadata/GenreList.h"

#include <algorithm>
#include <unordered_set>

namespace jk::library {

namespace {

// Lists of names are kept in the order they are shown in: the user's language's, case ignored.
bool LessIgnoreCase(const std::string& a, const std::string& b) {
    return core::CompareForDisplay(a, b) < 0;
}

// Sorts ignoring case and drops empty names and names equal to an earlier one ignoring case.
void SortUnique(std::vector<std::string>& names) {
    // Empty names go first so they never reach the sort. The stable sort leaves names that compare
    // equal in their given order, so unique keeps the first of each adjacent case-equal run.
    names.erase(
        std::remove_if(names.begin(), names.end(), [](const std::string& n) { return n.empty(); }),
        names.end());
    std::stable_sort(names.begin(), names.end(), LessIgnoreCase);
    names.erase(std::unique(names.begin(), names.end(),
                            [](const std::string& a, const std::string& b) {
                                return core::EqualsIgnoreCase(a, b);
                            }),
                names.end());
}

bool ContainsIgnoreCase(const std::vector<std::string>& sorted, std::string_view name) {
    // The binary search is only valid for a list sorted by CompareForDisplay, as SortUnique leaves
    // it; EqualsIgnoreCase then confirms the hit.
    auto it = std::lower_bound(sorted.begin(), sorted.end(), name,
                               [](const std::string& entry, std::string_view text) {
                                   return core::CompareForDisplay(entry, text) < 0;
                               });
    return it != sorted.end() && core::EqualsIgnoreCase(*it, name);
}

// The form genre names are compared in: separators as blanks, cleaned up, upper case.
std::string NormaliseGenreName(std::string_view name) {
    std::string spaced(name);
    for (char& c : spaced) {
        // "Hip-Hop" and "Hip Hop" both become "Hip Hop" here, so they clean up and upper-case to
        // the same form.
        if (c == '-' || c == '+' || c == '/' || c == '&' || c == '.' || c == '^') {
            c = ' ';
        }
    }
    return core::ToUpperUtf8(core::CleanUpText(spaced));
}

std::string JoinedText(const std::vector<std::string>& names) {
    return core::JoinList(names);
}

} // namespace

GenreLists::GenreLists() {
    // Fills the ID3 list and the candidates from the built-in names, so IsId3Genre and
    // FindGenreForName work before any database is read.
    SetId3Genres(metadata::GenreList::BuiltInNames());
}

void GenreLists::SetId3Genres(const metadata::GenreList& list) {
    std::vector<std::string> names;
    for (int n = 0; n < list.Count(); ++n) {
        // Indexes without a name are skipped.
        if (const std::string* name = list.NameOf(n)) {
            names.push_back(*name);
        }
    }
    SetId3Genres(std::move(names));
}

void GenreLists::SetId3Genres(std::vector<std::string> names) {
    SortUnique(names);
    id3_ = std::move(names);
    RebuildCandidates();
}

bool GenreLists::IsId3Genre(std::string_view name) const {
    return ContainsIgnoreCase(id3_, name);
}

// Returns whether the in-use list changed, judged by comparing its joined text before and after;
// `custom_found` may be null.
bool GenreLists::RebuildGenreLists(database::Database& db, bool* custom_found) {
    const std::string before = JoinedText(in_use_);
    std::vector<std::string> in_use;
    std::unordered_set<std::string> seen; // upper-cased items already taken
    for (int i = 0; i < db.Count(); ++i) {
        const std::string stored = db.GetDbField(i, database::Genre);
        if (stored.empty()) {
            continue;
        }
        std::vector<std::string> items = core::SplitList(stored);
        // "default" is dropped from every record, but "Other" only when other items remain:
        // {"Rock", "Other"} becomes {"Rock"}, while {"Other"} stays.
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [](const std::string& item) {
                                       return core::EqualsIgnoreCase(item, "default");
                                   }),
                    items.end());
        if (items.size() > 1) {
            items.erase(std::remove_if(items.begin(), items.end(),
                                       [](const std::string& item) {
                                           return core::EqualsIgnoreCase(item, "Other");
                                       }),
                        items.end());
        }
        for (std::string& item : items) {
            if (core::EqualsIgnoreCase(item, "R & B")) {
                item = "R&B";
            } else if (core::EqualsIgnoreCase(item, "Instrument")) {
                item = "Instrumental";
            }
            // `seen` removes duplicates across all records by their upper-case form, so the first
            // spelling met is the one listed.
            if (seen.insert(core::ToUpperUtf8(item)).second) {
                in_use.push_back(item);
            }
        }
        const std::string joined = core::JoinList(items);
        // The record is written back only when the cleaned, re-joined text differs from what was
        // stored.
        if (joined != stored) {
            db.SetDbField(i, joined, database::Genre);
        }
    }
    SortUnique(in_use);
    in_use_ = std::move(in_use);

    std::vector<std::string> custom;
    for (const std::string& genre : in_use_) {
        if (!IsId3Genre(genre)) {
            custom.push_back(genre);
        }
    }
    // The pending name joins the custom list once and is then cleared, so it lasts only until a
    // later rebuild drops it for not being in use.
    if (!pending_.empty()) {
        custom.push_back(core::Trim(pending_));
        pending_.clear();
    }
    SortUnique(custom);
    custom_ = std::move(custom);
    RebuildCandidates();
    if (custom_found != nullptr) {
        *custom_found = !custom_.empty();
    }
    // in_use_ is sorted and has no duplicates, so any added, removed or respelt genre changes the
    // joined text.
    return JoinedText(in_use_) != before;
}

void GenreLists::RebuildCandidates() {
    candidates_.clear();
    candidates_.reserve(id3_.size() + custom_.size());
    for (const std::vector<std::string>* list : {&id3_, &custom_}) {
        for (const std::string& genre : *list) {
            candidates_.push_back({NormaliseGenreName(genre), genre});
        }
    }
    // Ordinal order; of equal normalised forms the first source (ID3 before custom) stays.
    std::stable_sort(
        candidates_.begin(), candidates_.end(),
        [](const Candidate& a, const Candidate& b) { return a.normalised < b.normalised; });
    candidates_.erase(std::unique(candidates_.begin(), candidates_.end(),
                                  [](const Candidate& a, const Candidate& b) {
                                      return a.normalised == b.normalised;
                                  }),
                      candidates_.end());
}

std::string GenreLists::FindGenreForName(std::string_view name) const {
    const std::string wanted = NormaliseGenreName(name);
    // A name that normalises to nothing matches nothing.
    if (wanted.empty()) {
        return {};
    }
    auto it = std::lower_bound(
        candidates_.begin(), candidates_.end(), wanted,
        [](const Candidate& c, const std::string& text) { return c.normalised < text; });
    if (it != candidates_.end() && it->normalised == wanted) {
        return it->genre;
    }
    // Names without a dot get only the exact match.
    if (name.find('.') == std::string_view::npos) {
        return {};
    }
    // An abbreviation ("Alt. Rock"): only candidates with as many words as one or several.
    const std::size_t blank = wanted.find(' ');
    const bool wanted_has_blank = blank != std::string::npos;
    if (!wanted_has_blank) {
        // Candidates beginning with the name sort right after it.
        for (; it != candidates_.end(); ++it) {
            if (it->normalised.compare(0, wanted.size(), wanted) != 0) {
                break;
            }
            if (it->normalised.find(' ') == std::string::npos) {
                return it->genre;
            }
        }
        return {};
    }
    // Example: wanted "ALT ROCK" gives first_word "ALT" and rest " ROCK". The candidate
    // "ALTERNATIVE ROCK" begins with "ALT" and holds " ROCK", so it is returned. The first match
    // in ordinal order wins.
    const std::string first_word = wanted.substr(0, blank);
    const std::string rest = wanted.substr(blank); // keeps its leading blank
    for (const Candidate& c : candidates_) {
        if (c.normalised.find(' ') == std::string::npos) {
            continue;
        }
        if (c.normalised.compare(0, first_word.size(), first_word) == 0) {
            const std::size_t at = c.normalised.find(rest, 1);
            if (at != std::string::npos) {
                return c.genre;
            }
        }
    }
    return {};
}

std::vector<GenreLists::Category> GenreLists::CategoryList() const {
    std::vector<Category> list;
    list.reserve(in_use_.size() + id3_.size() + custom_.size());
    // The in-use genres come first, marked in use, in their own display order.
    for (const std::string& genre : in_use_) {
        list.push_back({genre, true, IsId3Genre(genre)});
    }
    std::vector<Category> rest;
    for (const std::vector<std::string>* source : {&id3_, &custom_}) {
        // Every entry from id3_ is marked ID3; a custom name is marked ID3 only if IsId3Genre
        // finds it.
        const bool id3 = source == &id3_;
        for (const std::string& genre : *source) {
            if (!ContainsIgnoreCase(in_use_, genre)) {
                rest.push_back({genre, false, id3 || IsId3Genre(genre)});
            }
        }
    }
    // The unused ID3 and custom names are merged into one display-ordered list. Equal ones stay in
    // source order, so unique keeps the ID3 entry of an adjacent case-equal pair.
    std::stable_sort(rest.begin(), rest.end(), [](const Category& a, const Category& b) {
        return LessIgnoreCase(a.name, b.name);
    });
    rest.erase(std::unique(rest.begin(), rest.end(),
                           [](const Category& a, const Category& b) {
                               return core::EqualsIgnoreCase(a.name, b.name);
                           }),
               rest.end());
    list.insert(list.end(), rest.begin(), rest.end());
    return list;
}

} // namespace jk::library
