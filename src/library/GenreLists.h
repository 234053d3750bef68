#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace jk::database {
class Database;
}
namespace jk::metadata {
class GenreList;
}

namespace jk::library {

// The genre names the views and the genre pickers know: the ID3 genre list (sorted), the genres
// in use (every distinct genre item of the database) and the custom genres (those in use that
// are not ID3 genres, plus the genre last typed in the library edit window). Genre views are
// recognised by FindGenreForName against the ID3 and custom genres.
class GenreLists {
public:
    // One entry of the category list that genre pickers show (the filter window, the edit
    // window): the genres in use first (in their sorted order), then, sorted, the ID3 and custom
    // genres not in use.
    struct Category {
        std::string name;
        bool in_use = false; // drawn black when in use, grey otherwise
        bool is_id3 = false; // a "*" is shown after every entry that is not an ID3 genre
    };

    // Starts with the built-in ID3 genre names and empty in-use and custom lists.
    GenreLists();

    // Replaces the ID3 genre list by the names of `list` (sorted ignoring case, duplicates and
    // empty names dropped).
    void SetId3Genres(const metadata::GenreList& list);
    void SetId3Genres(std::vector<std::string> names);

    const std::vector<std::string>& Id3Genres() const { return id3_; }
    const std::vector<std::string>& GenresInUse() const { return in_use_; }
    const std::vector<std::string>& CustomGenres() const { return custom_; }
    // True when `name` is an ID3 genre (ignoring case).
    bool IsId3Genre(std::string_view name) const;

    // The genre most recently typed in the library edit window; taken into the custom genres by
    // the next RebuildGenreLists and then cleared. An empty text clears it.
    void SetPendingGenre(std::string genre) { pending_ = std::move(genre); }
    const std::string& PendingGenre() const { return pending_; }

    // Walks every record: splits Genre into items at ";", ", " and "," (trimmed), drops empty
    // items and "default", drops "Other" when the record has more than one item, renames
    // "R & B" to "R&B" and "Instrument" to "Instrumental" (all ignoring case), adds the items to
    // the genres in use and writes the items joined with ", " back when that differs from the
    // stored field (SetDbField: starts the save countdown). Then rebuilds the custom genres and
    // takes in the pending genre. Returns whether the text of the genres-in-use list changed;
    // `custom_found` (optional) tells whether any custom genre exists afterwards, in which case
    // the caller reclassifies the view names.
    bool RebuildGenreLists(database::Database& db, bool* custom_found = nullptr);

    // The genre a view name stands for, or empty. The name is normalised ("-", "+", "/", "&",
    // "." and "^" become blanks, CleanUpText, upper case) and compared with the normalised ID3
    // and custom genres: an exact match gives that genre as listed. Only when the typed name
    // contains a ".", an abbreviation matches: without a blank, the first candidate (in sorted
    // order) that begins with it; with one, the first candidate that begins with the first word
    // and contains the rest (from its blank on) after its first character.
    std::string FindGenreForName(std::string_view name) const;

    // The category list (see Category).
    std::vector<Category> CategoryList() const;

private:
    struct Candidate {
        std::string normalised;
        std::string genre; // as listed
    };
    void RebuildCandidates();

    std::vector<std::string> id3_;
    std::vector<std::string> in_use_;
    std::vector<std::string> custom_;
    std::string pending_;
    std::vector<Candidate> candidates_; // sorted by `normalised` (ordinal), duplicates dropped
};

} // namespace jk::library
