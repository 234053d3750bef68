/*
 * Decides which database records belong to a view and builds the library tree from them. LoadView
 * captures the selected node's key, prepares the view (its kind, upper-cased name, genre and view
 * code), sorts the playlist keys and runs IsTrackInView over every record, setting or clearing
 * marks. It then collects each group's first record where the group has a record in view, and
 * builds the tree from these. IsTrackInView re-prepares only when the view differs from the cached
 * one, and with add or replace filtering it also writes view codes back. Level flags, expansion
 * and reselection follow the build.
 */
#include "library/ViewBuilder.h"

#include "core/Dialogs.h"
#include "core/Utf8.h"
#include "database/Database.h"
#include "database/RecordDisplay.h"
#include "library/ViewList.h"

#include <algorithm>

namespace jk::library {

namespace {

using database::ViewKind;

bool IsRuleKindShownWhole(ViewKind kind) {
    // Kinds 2..7: their track selection cannot be edited.
    return kind >= ViewKind::vkAll && kind <= ViewKind::vkDigits;
}

// Bytes at or above 0x80 are UTF-8 sequence bytes, so ASCII text can be compared byte by byte.
bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Only a to z change; every other byte, including UTF-8 bytes, passes through unchanged.
char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// True when the upper-cased `wanted` occurs in the upper-cased `genre` at its start or right after
// a ";". Every record of the database is tested, so plain ASCII is compared in place and only
// other text is upper-cased first.
bool GenreStartsItem(std::string_view genre, std::string_view wanted_upper, bool wanted_ascii) {
    // An empty wanted genre matches no record.
    if (wanted_upper.empty()) {
        return false;
    }
    // The slow path upper-cases the whole genre and accepts any occurrence at position 0 or right
    // after ";": "Pop;Rock" matches "ROCK" at 4. A blank after ";" is not skipped, so "Pop; Rock"
    // does not match.
    if (!wanted_ascii || !IsAscii(genre)) {
        const std::string upper = core::ToUpperUtf8(genre);
        for (std::size_t at = upper.find(wanted_upper); at != std::string::npos;
             at = upper.find(wanted_upper, at + 1)) {
            if (at == 0 || upper[at - 1] == ';') {
                return true;
            }
        }
        return false;
    }
    // Each item start is compared as a prefix, so "ROCK" also matches "Rockabilly"; `start` can
    // equal the size after a trailing ";", where the length test fails.
    for (std::size_t start = 0; start <= genre.size();) {
        if (genre.size() - start >= wanted_upper.size() &&
            std::equal(wanted_upper.begin(), wanted_upper.end(), genre.begin() + start,
                       [](char w, char g) { return w == AsciiUpper(g); })) {
            return true;
        }
        const std::size_t semicolon = genre.find(';', start);
        if (semicolon == std::string_view::npos) {
            break;
        }
        start = semicolon + 1;
    }
    return false;
}

} // namespace

ViewBuilder::ViewBuilder(database::Database& db, ViewList& views, core::Dialogs* dialogs)
    : db_(db), views_(views), dialogs_(dialogs), tree_(db) {}

// --- Membership ----------------------------------------------------------------------------------

void ViewBuilder::PrepareView(int view) {
    prepared_view_ = view;
    // Invalidates the cached group key byte, which depends on the view mode and on record order.
    key_group_ = -1;
    const bool valid = view >= 0 && view < ViewList::kViewCount;
    // An out-of-range view acts as a user view with an empty name and code, so it admits records
    // only through the filter paths.
    view_kind_ = valid ? views_.Kind(view) : ViewKind::vkUser;
    // Blanks around a letter range would make its first and last characters blanks.
    view_upper_ = valid ? core::ToUpperUtf8(core::Trim(views_.Name(view))) : std::string();
    if (view_kind_ == ViewKind::vkGenre) {
        // "R & B" names the genre "R&B", "Alt. Rock" a longer one: compare with the genre itself.
        const std::string genre = views_.FindGenreForName(views_.Name(view));
        if (!genre.empty()) {
            view_upper_ = core::ToUpperUtf8(genre);
        }
    }
    view_upper_ascii_ = IsAscii(view_upper_);
    // An empty code makes the UserViews test below fail for every record.
    view_code_ = valid ? database::ViewCode(view) : std::string();
}

unsigned char ViewBuilder::GroupKeyFirstByte(int index) {
    // The cache is used only when the Filis table matches the record count; otherwise group is -1
    // and the key is recomputed for each record.
    const int group = db_.FilisCount() == db_.Count() ? db_.GetFilis(index).first_of_group : -1;
    if (group >= 0 && group == key_group_) {
        return key_byte_;
    }
    // An empty group value yields 0, which falls outside the digit range. A non-ASCII first
    // character yields its UTF-8 lead byte.
    const std::string key = core::ToUpperUtf8(database::GetGroupValue(db_, index, db_.ViewMode()));
    const unsigned char byte = key.empty() ? 0 : static_cast<unsigned char>(key[0]);
    key_group_ = group;
    key_byte_ = byte;
    return byte;
}

bool ViewBuilder::PlaylistAdmits(int index) {
    const std::string key = db_.GetDbField(index, database::DatabaseKey);
    // Binary search over keys sorted in LoadView with the same comparator. Each playlist entry
    // admits one record: with key K listed twice and three records holding K, the first two are
    // admitted and the third is not.
    auto it = std::lower_bound(playlist_keys_.begin(), playlist_keys_.end(), key,
                               [](const std::string& a, const std::string& b) {
                                   return database::CompareDbText(a, b) < 0;
                               });
    for (; it != playlist_keys_.end() && database::CompareDbText(*it, key) == 0; ++it) {
        const auto n = static_cast<std::size_t>(it - playlist_keys_.begin());
        if (!playlist_key_used_[n]) {
            playlist_key_used_[n] = true;
            return true;
        }
    }
    return false;
}

bool ViewBuilder::IsTrackInView(int index, int view) {
    if (index < 0 || index >= db_.Count()) {
        return false;
    }
    if (view != prepared_view_) {
        PrepareView(view);
    }
    // Applied below only to the digit and letter kinds; LoadView applies favorites_only_ to every
    // kind.
    const bool favourite_condition = !favorites_only_ || db_.IsFavorite(index);
    bool in = false;
    switch (view_kind_) {
    case ViewKind::vkPlaylist:
        in = PlaylistAdmits(index);
        break;
    case ViewKind::vkDigits: {
        const unsigned char first = GroupKeyFirstByte(index);
        in = first >= '0' && first <= '9' && favourite_condition;
        break;
    }
    case ViewKind::vkLetters: {
        if (view_upper_.empty()) {
            break;
        }
        const unsigned char first = GroupKeyFirstByte(index);
        in = first >= static_cast<unsigned char>(view_upper_.front()) &&
             first <= static_cast<unsigned char>(view_upper_.back()) && favourite_condition;
        break;
    }
    case ViewKind::vkFavorites:
        in = db_.DbFieldIsSet(index, database::Favorite);
        break;
    case ViewKind::vkNoGenre:
        in = db_.GetDbField(index, database::Genre).empty();
        break;
    default:
        // While adding to the view, a record marked by the previous build stays in; LoadView tests
        // record i before changing its marks.
        if (filter_.add_to_view && db_.HasMark(index, database::RecordMark::InView)) {
            in = true;
            break;
        }
        {
            bool genre_match = false;
            if (view_kind_ == ViewKind::vkGenre) {
                genre_match =
                    GenreStartsItem(core::TrimView(db_.GetDbFieldRaw(index, database::Genre)),
                                    view_upper_, view_upper_ascii_);
            }
            in = true;
            // A genre match or a whole-database filter makes every record eligible; otherwise the
            // view code must occur in the record's UserViews text.
            if (!genre_match && !(filter_.on && filter_.whole_database)) {
                in = !view_code_.empty() &&
                     db_.GetDbFieldRaw(index, database::UserViews).find(view_code_) !=
                         std::string_view::npos;
            }
            // The filter predicate can only narrow the set, never add records.
            if (in && filter_.on && filter_.passes) {
                in = filter_.passes(index);
            }
        }
        break;
    }
    // Codes are written back only in add or replace mode: records in the view get the code, and
    // records out of it lose it only when replacing.
    if ((filter_.add_to_view || filter_.replace_view) && prepared_view_ >= 0 &&
        prepared_view_ < ViewList::kViewCount) {
        std::string codes = db_.GetDbField(index, database::UserViews);
        const bool changed =
            in ? db_.AddViewCode(prepared_view_, codes)
               : filter_.replace_view && database::RemoveViewCode(prepared_view_, codes);
        if (changed) {
            db_.SetDbField(index, codes, database::UserViews);
        }
    }
    return in;
}

bool ViewBuilder::ViewHasTrackInRange(int first, int last) const {
    if (show_everything_) {
        // In edit-view mode, any part of the range inside 0..Count-1 counts as shown.
        return std::max(first, 0) <= std::min(last, db_.Count() - 1);
    }
    return tree_.AnyInView(first, last);
}

bool ViewBuilder::ToggleEditViewMode(int view) {
    if (IsRuleKindShownWhole(views_.Kind(view))) {
        return false;
    }
    // Entering or leaving edit-view mode switches off the filter and the favourites-only setting.
    filter_.on = false;
    favorites_only_ = false;
    edit_view_ = !edit_view_;
    return true;
}

// --- Building ------------------------------------------------------------------------------------

void ViewBuilder::ResetLevelFlagsForMode(database::ViewMode mode) {
    using enum database::ViewMode;
    flags_.hide_album_nodes = mode == TrackArtist || mode == Composer || mode == Conductor ||
                              mode == Tracks || mode == MonthCataloged;
    if (mode == Albums) {
        flags_.track_nodes_on = false;
    }
    if (mode == Tracks) {
        flags_.show_track_numbers = false;
    }
}

LoadViewResult ViewBuilder::LoadView(int view, const std::vector<std::string>& playlist_keys,
                                     NodeId selected) {
    LoadViewResult result;
    if (dialogs_ != nullptr) {
        dialogs_->BeginBusy();
    }
    db_.SetViewReloadPending(false);

    // The selection is found again by the key of its first record.
    std::string selected_key;
    NodeKind selected_kind = NodeKind::Nothing;
    TNodeInfo info;
    // The key is taken before the rebuild below, which may re-sort the database and move indexes.
    if (tree_.GetNodeInfo(selected, info) && info.database_index >= 0 &&
        (info.kind == NodeKind::Group || info.kind == NodeKind::Album ||
         info.kind == NodeKind::Track)) {
        selected_key = db_.GetDbField(info.database_index, database::DatabaseKey);
        selected_kind = info.kind;
    }

    const bool valid_view = view >= 0 && view < ViewList::kViewCount;
    const std::string name = valid_view ? views_.Name(view) : std::string();
    const database::ViewMode mode = db_.ViewMode();
    std::vector<int> roots;
    show_everything_ = false;
    if (database_open_ && db_.Count() > 0) {
        PrepareView(view);
        const ViewKind kind = view_kind_;
        if (edit_view_ && IsRuleKindShownWhole(kind)) {
            edit_view_ = false;
            result.edit_view_switched_off = true;
        }
        playlist_keys_.clear();
        playlist_key_used_.clear();
        if (kind == ViewKind::vkPlaylist) {
            playlist_keys_ = playlist_keys;
            std::sort(playlist_keys_.begin(), playlist_keys_.end(),
                      [](const std::string& a, const std::string& b) {
                          return database::CompareDbText(a, b) < 0;
                      });
            playlist_key_used_.assign(playlist_keys_.size(), false);
        }
        // vkAll always treats the filter as covering the whole database.
        filter_.whole_database = kind == ViewKind::vkAll || (filter_.on && filter_.whole_database);
        // Edit-view mode lists every record, except for genre views.
        show_everything_ = edit_view_ && kind != ViewKind::vkGenre;

        const bool sorts = db_.SortPending() || db_.RemovalPending();
        // Indexes that do not match the list (records added without a rebuild) are rebuilt.
        db_.RebuildDatabaseIndexes(db_.FilisCount() != db_.Count());
        // Level flags are reset only when a pending sort happens under a mode different from that
        // of the last sort.
        if (last_sorted_mode_ && sorts && mode != *last_sorted_mode_) {
            ResetLevelFlagsForMode(mode);
        }
        if (sorts || !last_sorted_mode_) {
            last_sorted_mode_ = mode;
        }
        // Sorting may have moved the group keys' records: the cached key byte is stale.
        key_group_ = -1;

        const int count = db_.Count();
        // vkAll without a filter skips the per-record test and marks every record (subject to
        // favourites only).
        const bool test_each = kind != ViewKind::vkAll || filter_.on;
        for (int i = 0; i < count; ++i) {
            if (test_each && !IsTrackInView(i, view)) {
                db_.ClearMarks(i);
            } else if (favorites_only_ && !db_.IsFavorite(i)) {
                db_.ClearMarks(i);
            } else {
                db_.SetMarksInViewOnly(i);
            }
        }
        for (int first = 0; first < count;) {
            // std::max guarantees progress by at least one record when last_of_group lies below
            // `first`.
            const int last = std::max(db_.GetFilis(first).last_of_group, first);
            if (ViewHasTrackInRange(first, last)) {
                roots.push_back(first);
            }
            first = last + 1;
        }
        // Add and replace are one-shot: after the pass they, and the filter, are switched off and
        // a save is scheduled.
        if (filter_.add_to_view || filter_.replace_view) {
            db_.StartSaveCountdown();
            filter_.add_to_view = false;
            filter_.replace_view = false;
            filter_.on = false;
            views_.SetViewMembershipChanged();
            result.filter_action_done = true;
        }
        // The keys are needed only during the marking pass.
        playlist_keys_.clear();
        playlist_key_used_.clear();
        tree_.Build(std::move(roots), mode, show_everything_, name);
        result.built = true;
    } else {
        tree_.Reset(name);
    }

    // Tracks mode forces track nodes on, and Albums mode album nodes; track nodes imply album
    // nodes and full expansion.
    flags_.track_nodes_on = flags_.track_nodes_on || mode == database::ViewMode::Tracks;
    flags_.album_nodes_on = flags_.album_nodes_on || mode == database::ViewMode::Albums;
    if (flags_.track_nodes_on) {
        result.expansion = TreeExpansion::All;
        flags_.album_nodes_on = true;
    } else {
        flags_.hide_album_nodes = false;
        result.expansion =
            flags_.album_nodes_on ? TreeExpansion::RootsOneLevel : TreeExpansion::Collapsed;
    }
    tree_.SetHideAlbumNodes(flags_.hide_album_nodes);
    LibraryTree::TextOptions options = tree_.Options();
    options.show_track_numbers = flags_.show_track_numbers;
    tree_.SetTextOptions(options);

    // The selection is found again by key and kind; when it is not found, the master node is
    // selected.
    if (!selected_key.empty()) {
        const int index = db_.FindDbKey(selected_key);
        if (index >= 0) {
            result.select = tree_.FindNode(index, selected_kind);
        }
    }
    if (result.select == kNoNode) {
        result.select = tree_.MasterNode();
    }

    if (dialogs_ != nullptr) {
        if (filter_.on || favorites_only_) {
            result.filter_message = true;
            dialogs_->ShowTempMsg("Library View Filter is On", core::TempMsgKind::Small, 3, true);
        } else {
            dialogs_->HideTempMsg(false);
        }
        dialogs_->EndBusy();
    } else {
        // Without dialogs, the flag still reports that a filter or favourites-only setting is
        // active.
        result.filter_message = filter_.on || favorites_only_;
    }
    return result;
}

} // namespace jk::library
