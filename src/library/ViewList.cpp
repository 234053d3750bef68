/*
 * Wraps the database's view names and the UserViews codes of its records for the 84 views. Names
 * are read from and written back to the database, and every change goes through ViewNamesChange,
 * which reclassifies all views and installs the kinds in the database. Code edits in records
 * (MoveView, ClearSearchViewCodes, AddTracksToView) set the membership-changed flag.
 * RebuildUsedViewCodes reads that flag to decide whether the used-code string must be rebuilt by
 * scanning every record, so IsViewCodeUsed is only current after a rebuild that follows such
 * edits.
 */
#include "library/ViewList.h"

#include "core/EventLog.h"
#include "core/TextUtils.h"
#include "core/Utf8.h"
#include "database/Database.h"
#include "library/GenreLists.h"

#include <algorithm>

namespace jk::library {

namespace {

using database::ViewKind;

// A lasting empty string, so Name can return a reference for an out-of-range index.
const std::string kNoName;

bool IsControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

std::string WithoutControls(std::string_view name) {
    std::string out(name);
    std::replace_if(out.begin(), out.end(), IsControl, ' ');
    return out;
}

// The view index of a code character, or -1 when it is no view code.
int ViewOfCode(char32_t code) {
    // Codes run from kFirstViewCode for kViewCount characters. Anything below or from
    // kFirstViewCode + kViewCount on maps to -1.
    if (code < database::kFirstViewCode ||
        code >= database::kFirstViewCode + static_cast<char32_t>(database::kViewCount)) {
        return -1;
    }
    return static_cast<int>(code - database::kFirstViewCode);
}

} // namespace

ViewList::ViewList(database::Database& db, const GenreLists& genres) : db_(db), genres_(genres) {}

// --- Names and kinds ---------------------------------------------------------------------------

const std::string& ViewList::Name(int index) const {
    const std::vector<std::string>& names = db_.ViewNames();
    if (index < 0 || index >= static_cast<int>(names.size())) {
        return kNoName;
    }
    return names[static_cast<std::size_t>(index)];
}

ViewKind ViewList::Kind(int index) const {
    return db_.GetViewKind(index);
}

ViewKind ViewList::ClassifyViewName(int index) const {
    if (index < 0 || index >= static_cast<int>(db_.ViewNames().size())) {
        return ViewKind::vkUser;
    }
    return ClassifyName(Name(index));
}

ViewKind ViewList::ClassifyName(std::string_view name) const {
    const ViewKind reserved = database::Database::ClassifyReservedViewName(name);
    // Only vkUser and vkNoGenre are open to the genre test below. Every other reserved kind is
    // final.
    if (reserved != ViewKind::vkUser && reserved != ViewKind::vkNoGenre) {
        return reserved;
    }
    // A genre name wins over the no-genre names, except the genre "Other", which means none.
    const std::string genre = genres_.FindGenreForName(name);
    if (!genre.empty()) {
        // A name that maps to the genre "Other", in any letter case, counts as a view of tracks
        // with no genre.
        return core::ToUpperUtf8(genre) == "OTHER" ? ViewKind::vkNoGenre : ViewKind::vkGenre;
    }
    return reserved;
}

std::string ViewList::FindGenreForName(std::string_view name) const {
    return genres_.FindGenreForName(name);
}

void ViewList::ViewNamesChange() {
    // Every entry is filled by the loop. The vkUser default only matters if kViewCount exceeds the
    // names held, where ClassifyViewName also yields vkUser.
    std::vector<ViewKind> kinds(static_cast<std::size_t>(kViewCount), ViewKind::vkUser);
    for (int i = 0; i < kViewCount; ++i) {
        kinds[static_cast<std::size_t>(i)] = ClassifyViewName(i);
    }
    db_.SetViewKinds(kinds);
}

bool ViewList::HasAllTracksView() const {
    return db_.HasAllTracksView();
}

void ViewList::LoadDefaultViewNames() {
    db_.LoadDefaultViewNames();
    ViewNamesChange();
}

int ViewList::CheckLoadedViewNames(std::string_view header) {
    int problems = 0;
    for (int i = 0; i < kViewCount; ++i) {
        const std::string& name = Name(i);
        if (std::any_of(name.begin(), name.end(), IsControl)) {
            core::WriteLog("View name " + std::to_string(i + 1) +
                               " held control characters; they were replaced by blanks",
                           true, false);
            // Each name is repaired in place and counted as one problem, however many control
            // characters it held.
            db_.SetViewName(i, WithoutControls(name));
            ++problems;
        }
    }
    if (!header.empty()) {
        // In a view-names header, fields 0..2 come before the names. The names end at the last
        // "End" field, or at the end of the header when there is none.
        const std::vector<std::string_view> fields = database::Database::HeaderFields(header);
        if (fields.size() >= 3 && core::Trim(fields[2]) == "View Names") {
            // Searching from the back finds the last "End". Its forward index is (rend - end) - 1,
            // and has_end needs that index to be at least 3 so the count below cannot underflow.
            // Example: 84 names with End at index 87 gives 87 - 3 = 84 names, which raises no
            // problem.
            const auto end = std::find(fields.rbegin(), fields.rend(), std::string_view("End"));
            const bool has_end = end != fields.rend() && (fields.rend() - end) - 1 >= 3;
            const std::size_t names =
                has_end ? static_cast<std::size_t>(fields.rend() - end) - 1 - 3 : fields.size() - 3;
            if (!has_end) {
                core::WriteLog("The view names in the database header have no \"End\"", true,
                               false);
                ++problems;
            }
            if (names > static_cast<std::size_t>(kViewCount)) {
                core::WriteLog("The database header holds " + std::to_string(names) +
                                   " view names; those after the 84th were ignored",
                               true, false);
                ++problems;
            } else if (names < static_cast<std::size_t>(kViewCount)) {
                core::WriteLog("The database header holds only " + std::to_string(names) +
                                   " view names; the others keep their default names",
                               true, false);
                ++problems;
            }
        }
    }
    ViewNamesChange();
    return problems;
}

bool ViewList::RenameView(int index, std::string_view name) {
    if (index < 0 || index >= kViewCount) {
        return false;
    }
    const std::string cleaned = WithoutControls(name);
    // A name that is blank after trimming, or equal to the stored name, leaves everything
    // untouched, so the caller's true always means a real change.
    if (core::Trim(cleaned).empty() || cleaned == Name(index)) {
        return false;
    }
    db_.SetViewName(index, cleaned);
    ViewNamesChange();
    return true;
}

bool ViewList::MoveView(int index, bool to_left) {
    const int other = to_left ? index - 1 : index + 1;
    if (index < 0 || index >= kViewCount || other < 0 || other >= kViewCount) {
        return false;
    }
    const std::string moved = Name(index);
    const std::string neighbour = Name(other);
    // The two names are swapped before the records' codes, and kinds are reclassified at once.
    // Example: MoveView(5, true) swaps views 4 and 5, then turns every code 4 into 5 and every
    // code 5 into 4.
    db_.SetViewName(other, moved);
    db_.SetViewName(index, neighbour);
    ViewNamesChange();
    db_.StartSaveCountdown();

    // Exchange the two codes in every record, each where it stands.
    const char32_t code_a = database::kFirstViewCode + static_cast<char32_t>(index);
    const char32_t code_b = database::kFirstViewCode + static_cast<char32_t>(other);
    // Walked character by character; bytes that are no valid character are copied unchanged.
    for (int i = 0; i < db_.Count(); ++i) {
        const std::string_view views = db_.GetDbFieldRaw(i, database::UserViews);
        std::string out;
        bool changed = false;
        for (std::size_t pos = 0; pos < views.size();) {
            const core::Utf8Char ch = core::DecodeUtf8Char(views, pos);
            if (ch.valid && (ch.code_point == code_a || ch.code_point == code_b)) {
                core::AppendUtf8(out, ch.code_point == code_a ? code_b : code_a);
                changed = true;
            } else {
                // Invalid bytes are copied for their decoded length, so the walk always advances.
                out.append(views.substr(pos, ch.length));
            }
            pos += ch.length;
        }
        if (changed) {
            db_.SetDbField(i, out, database::UserViews);
        }
    }
    // Code positions changed, so the used-code string is marked stale and rebuilt at once.
    SetViewMembershipChanged();
    RebuildUsedViewCodes();
    return true;
}

// --- View codes ----------------------------------------------------------------------------------

int ViewList::SearchViewIndex() const {
    for (int i = 0; i < kViewCount; ++i) {
        const std::string upper = core::ToUpperUtf8(Name(i));
        // A name shorter than six bytes never compares equal, so only names starting with "SEARCH"
        // in any letter case match.
        if (upper.compare(0, 6, "SEARCH") == 0) {
            return i;
        }
    }
    return -1;
}

void ViewList::ClearSearchViewCodes() {
    const int search = SearchViewIndex();
    if (search < 0) {
        return;
    }
    const std::string code = database::ViewCode(search);
    for (int i = 0; i < db_.Count(); ++i) {
        // The cheap raw search skips records without the code before a full field copy is made.
        if (db_.GetDbFieldRaw(i, database::UserViews).find(code) == std::string_view::npos) {
            continue;
        }
        std::string views = db_.GetDbField(i, database::UserViews);
        // The flag is set only when RemoveViewCode reports a removal.
        if (database::RemoveViewCode(search, views)) {
            db_.SetDbField(i, views, database::UserViews);
            SetViewMembershipChanged();
        }
    }
}

int ViewList::ViewAfterSearch() const {
    const int search = SearchViewIndex();
    if (search >= 0) {
        return search;
    }
    for (int i = 0; i < kViewCount; ++i) {
        if (Name(i) == "~ New ~" || Name(i) == "~New~") {
            return i;
        }
    }
    return -1;
}

std::string ViewList::NewViewCodes() const {
    std::string codes;
    // "~ New ~" is checked first, so its code comes first in the result. Only the first view with
    // each name contributes.
    for (const char* wanted : {"~ New ~", "~New~"}) {
        for (int i = 0; i < kViewCount; ++i) {
            if (Name(i) == wanted) {
                codes += database::ViewCode(i);
                break;
            }
        }
    }
    return core::Trim(codes);
}

int ViewList::AddTracksToView(int view, const std::vector<int>& indexes) {
    if (view < 0 || view >= kViewCount) {
        return 0;
    }
    int processed = 0;
    for (int index : indexes) {
        if (index < 0 || index >= db_.Count()) {
            continue;
        }
        std::string views = db_.GetDbField(index, database::UserViews);
        // AddViewCode decides acceptance (a code already present, or a view of a rule kind, is
        // refused), so the field is written back only on a change.
        if (db_.AddViewCode(view, views)) {
            db_.SetDbField(index, views, database::UserViews);
            SetViewMembershipChanged();
        }
        // Counted for every in-range index, whether or not the code was added.
        ++processed;
    }
    return processed;
}

void ViewList::RebuildUsedViewCodes() {
    if (!membership_changed_) {
        return;
    }
    membership_changed_ = false;
    used_codes_.clear();
    // Marks views already appended, so each code appears once, in order of first appearance across
    // records.
    bool used[kViewCount] = {};
    int damaged = 0;
    for (int i = 0; i < db_.Count(); ++i) {
        const std::string_view views = db_.GetDbFieldRaw(i, database::UserViews);
        bool record_damaged = false;
        for (std::size_t pos = 0; pos < views.size();) {
            const core::Utf8Char ch = core::DecodeUtf8Char(views, pos);
            pos += ch.length;
            // Blanks are skipped before the code test, so padding never marks a record damaged.
            if (ch.valid && (ch.code_point == ' ')) {
                continue; // blanks around the codes are padding, not codes
            }
            const int view = ch.valid ? ViewOfCode(ch.code_point) : -1;
            if (view < 0) {
                record_damaged = true;
                continue;
            }
            if (!used[view]) {
                used[view] = true;
                core::AppendUtf8(used_codes_, ch.code_point);
            }
        }
        // A record counts once, however many stray characters it holds.
        damaged += record_damaged ? 1 : 0;
    }
    if (damaged > 0) {
        core::WriteLog(std::to_string(damaged) +
                           " records hold characters in UserViews that are no view code; they "
                           "are ignored",
                       true, false);
    }
}

bool ViewList::IsViewCodeUsed(int index) const {
    if (index < 0 || index >= kViewCount) {
        return false;
    }
    // The code is searched as a substring of the used-code string.
    return used_codes_.find(database::ViewCode(index)) != std::string::npos;
}

std::string ViewList::CleanViewName(std::string_view name, bool for_button) {
    std::string text = core::CleanUpText(name);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '^') {
            out += for_button ? '\n' : ' ';
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace jk::library
