#pragma once

#include "database/TrackRecord.h"

#include <string>
#include <string_view>
#include <vector>

namespace jk::database {
class Database;
}

namespace jk::library {

class GenreLists;

// The 84 named views. The names and their kinds live in the database header (Database's view
// names); this class classifies them with genre knowledge, renames and reorders them, and keeps
// the used view codes. View index i has the code character U+0032 + i (database::ViewCode), held
// in a record's UserViews. The database and the genre lists must outlive the view list.
class ViewList {
public:
    static constexpr int kViewCount = database::kViewCount; // 84

    ViewList(database::Database& db, const GenreLists& genres);

    // --- Names and kinds ---------------------------------------------------------------------

    // The name of view `index` as stored; empty outside 0..83.
    const std::string& Name(int index) const;
    // The kind installed by the last ViewNamesChange; vkUser outside 0..83.
    database::ViewKind Kind(int index) const;
    // The kind of view `index` worked out from its name now; vkUser (0) outside the list.
    database::ViewKind ClassifyViewName(int index) const;
    // The kind of any name: reserved names ("~ All ~", "~ New ~", "Playlist", "#", "~FAV~",
    // letter ranges), then a genre name (FindGenreForName; "Other" is not a genre view), then
    // "NOGENRE", "NOCATG." or "OTHER" (spaces removed, case ignored), else vkUser.
    database::ViewKind ClassifyName(std::string_view name) const;
    // The genre a name stands for (GenreLists::FindGenreForName), or empty. A genre view admits
    // the tracks of this genre.
    std::string FindGenreForName(std::string_view name) const;
    // Reclassifies every view and installs the kinds in the database (which decides what
    // AddViewCode accepts and whether some view shows all tracks).
    void ViewNamesChange();
    // True when some view is of kind vkAll (the database check needs one).
    bool HasAllTracksView() const;

    // The 84 default names, classified.
    void LoadDefaultViewNames();
    // After the database header was read (Database::ApplyHeader): every control character in a
    // name becomes a blank, and each repair is logged with the view number; the header text,
    // when given, is checked for names beyond 84, fewer than 84 names and a missing "End", which
    // are logged too. Then all views are reclassified. Returns the number of problems found.
    int CheckLoadedViewNames(std::string_view header = {});

    // Replaces the name of view `index`. An empty name (after trimming) or an index outside
    // 0..83 changes nothing and returns false. Control characters become blanks. All views are
    // reclassified, so a rename to a genre name makes a genre view at once. Returns true when
    // the name changed.
    bool RenameView(int index, std::string_view name);

    // Swaps view `index` with its neighbour `index - 1` (left) or `index + 1` (right) and
    // exchanges the two views' codes in every record's UserViews (positions kept), so every
    // track keeps its membership under the view's new place. Sets the view-membership-changed
    // flag and rebuilds the used view codes; starts the save countdown. Returns false and
    // changes nothing when the neighbour is outside 0..83.
    bool MoveView(int index, bool to_left);

    // --- View codes ----------------------------------------------------------------------------

    // Index of the first view whose upper-cased name begins with "SEARCH", or -1.
    int SearchViewIndex() const;
    // Removes the search view's code from every record; nothing when there is no search view.
    void ClearSearchViewCodes();
    // The view to show after a folder search found new tracks: the search view, else the first
    // view named exactly "~ New ~" or "~New~"; -1 when there is neither.
    int ViewAfterSearch() const;
    // The codes of the views named exactly "~ New ~" and "~New~" (either may be absent),
    // concatenated and trimmed: the codes a newly catalogued track starts with.
    std::string NewViewCodes() const;

    // Adds view `view`'s code to the records at `indexes` (skipping -1 and indexes outside the
    // database) and writes UserViews back where it changed; nothing for views of a rule kind
    // (2..8). Returns the number of valid records processed.
    int AddTracksToView(int view, const std::vector<int>& indexes);

    // The view-membership-changed flag: set whenever a code may have become used or unused.
    void SetViewMembershipChanged() { membership_changed_ = true; }
    bool ViewMembershipChanged() const { return membership_changed_; }
    // When the flag is set: clears it and rebuilds the used view codes from every record.
    // Characters of UserViews that are no view code (outside U+0032..U+0085, or invalid UTF-8)
    // are ignored; how many records hold such characters is logged once per rebuild.
    void RebuildUsedViewCodes();
    // Every code present in some record's UserViews, each once, in order of first appearance.
    const std::string& UsedViewCodes() const { return used_codes_; }
    // True when view `index`'s code is among the used view codes.
    bool IsViewCodeUsed(int index) const;

    // The display form of a view name: CleanUpText, then each "^" replaced by a line break ("\r")
    // when `for_button` is set, else by a blank.
    static std::string CleanViewName(std::string_view name, bool for_button);

private:
    database::Database& db_;
    const GenreLists& genres_;
    bool membership_changed_ = true;
    std::string used_codes_;
};

} // namespace jk::library
