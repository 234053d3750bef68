/*
 * Holds the ID3v1 genre names indexed by genre number, filled either from a fixed built-in table
 * or from a text file with one name per line. LoadID3GenreList builds the path, and LoadFromFile
 * resets to the built-in names, checks and reads the file, then hands the text to LoadFromText.
 * LoadFromText replaces the names only when the whole text parses. NameOf, NumberOf and
 * SortedNames all read that one vector, in which an empty string marks a genre number without a
 * name.
 */
#include "metadata/GenreList.h"

#include "core/Collation.h"

#include "core/EventLog.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

namespace jk::metadata {

// A function-local static built once on first call, so every caller shares one vector; index i is
// genre number i, e.g. index 8 is "Jazz" and index 17 is "Rock".
const std::vector<std::string>& GenreList::BuiltInNames() {
    static const std::vector<std::string> kNames = {
        "Blues",
        "Classic Rock",
        "Country",
        "Dance",
        "Disco",
        "Funk",
        "Grunge",
        "Hip-Hop",
        "Jazz",
        "Metal",
        "New Age",
        "Oldies",
        "Other",
        "Pop",
        "R&B",
        "Rap",
        "Reggae",
        "Rock",
        "Techno",
        "Industrial",
        "Alternative",
        "Ska",
        "Death Metal",
        "Pranks",
        "Soundtrack",
        "Euro-Techno",
        "Ambient",
        "Trip-Hop",
        "Vocal",
        "Jazz+Funk",
        "Fusion",
        "Trance",
        "Classical",
        "Instrumental",
        "Acid",
        "House",
        "Game",
        "Sound Clip",
        "Gospel",
        "Noise",
        "Alt. Rock",
        "Bass",
        "Soul",
        "Punk",
        "Space",
        "Meditative",
        "Instrumental Pop",
        "Instrumental Rock",
        "Ethnic",
        "Gothic",
        "Darkwave",
        "Techno-Industrial",
        "Electronic",
        "Pop-Folk",
        "Eurodance",
        "Dream",
        "Southern Rock",
        "Comedy",
        "Cult",
        "Gangsta Rap",
        "Top 40",
        "Christian Rap",
        "Pop/Funk",
        "Jungle",
        "Native American",
        "Cabaret",
        "New Wave",
        "Psychedelic",
        "Rave",
        "Showtunes",
        "Trailer",
        "Lo-Fi",
        "Tribal",
        "Acid Punk",
        "Acid Jazz",
        "Polka",
        "Retro",
        "Musical",
        "Rock & Roll",
        "Hard Rock",
        "Folk",
        "Folk-Rock",
        "National Folk",
        "Swing",
        "Fast-Fusion",
        "Bebop",
        "Latin",
        "Revival",
        "Celtic",
        "Bluegrass",
        "Avantgarde",
        "Gothic Rock",
        "Progressive Rock",
        "Psychedelic Rock",
        "Symphonic Rock",
        "Slow Rock",
        "Big Band",
        "Chorus",
        "Easy Listening",
        "Acoustic",
        "Humour",
        "Speech",
        "Chanson",
        "Opera",
        "Chamber Music",
        "Sonata",
        "Symphony",
        "Booty Bass",
        "Primus",
        "Porn Groove",
        "Satire",
        "Slow Jam",
        "Club",
        "Tango",
        "Samba",
        "Folklore",
        "Ballad",
        "Power Ballad",
        "Rhythmic Soul",
        "Freestyle",
        "Duet",
        "Punk Rock",
        "Drum Solo",
        "A Cappella",
        "Euro-House",
        "Dance Hall",
        "Goa",
        "Drum & Bass",
        "Club-House",
        "Hardcore",
        "Terror",
        "Indie",
        "BritPop",
        "Afro-Punk",
        "Polsk Punk",
        "Beat",
        "Christian Gangsta Rap",
        "Heavy Metal",
        "Black Metal",
        "Crossover",
        "Contemporary Christian",
        "Christian Rock",
        "Merengue",
        "Salsa",
        "Thrash Metal",
        "Anime",
        "JPop",
        "Synthpop",
        "Abstract",
        "Art Rock",
        "Baroque",
        "Bhangra",
        "Big Beat",
        "Breakbeat",
        "Chillout",
        "Downtempo",
        "Dub",
        "EBM",
        "Eclectic",
        "Electro",
        "Electroclash",
        "Emo",
        "Experimental",
        "Garage",
        "Global",
        "IDM",
        "Illbient",
        "Industro-Goth",
        "Jam Band",
        "Krautrock",
        "Leftfield",
        "Lounge",
        "Math Rock",
        "New Romantic",
        "Nu-Breakz",
        "Post-Punk",
        "Post-Rock",
        "Psytrance",
        "Shoegaze",
        "Space Rock",
        "Trop Rock",
        "World Music",
        "Neoclassical",
        "Audiobook",
        "Audio Theatre",
        "Neue Deutsche Welle",
        "Podcast",
        "Indie Rock",
        "G-Funk",
        "Dubstep",
        "Garage Rock",
        "Psybient",
    };
    return kNames;
}

GenreList GenreList::BuiltIn() {
    GenreList list;
    // Assigning from the shared table copies it, so later changes to this list leave BuiltInNames
    // untouched.
    list.by_number_ = BuiltInNames();
    return list;
}

GenreList::LoadStatus GenreList::LoadID3GenreList(const std::string& program_folder) {
    std::string path = program_folder;
    // An empty folder gets no separator, so the file name is then resolved against the working
    // directory; a folder already ending in '/' does not get a second one.
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return LoadFromFile(path + kFileName);
}

GenreList::LoadStatus GenreList::LoadFromFile(const std::string& path) {
    // Reset first so that every return below that does not load the file leaves the built-in names
    // in place.
    by_number_ = BuiltInNames();
    struct stat st {};
    // Any stat failure, not only a missing file, is reported as Missing.
    if (stat(path.c_str(), &st) != 0) {
        jk::core::WriteLog("Genre list file not found, the standard list is used - " + path, true,
                           true);
        return LoadStatus::Missing;
    }
    std::string reason;
    std::string text;
    if (!S_ISREG(st.st_mode)) {
        reason = "not a file";
    } else if (static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) {
        reason = "too large";
    } else if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        // The buffer is one byte beyond the limit, so a file that grew after stat shows up as too
        // large instead of being cut short; the second resize shrinks it to the bytes fread
        // returned.
        text.resize(kMaxFileBytes + 1);
        text.resize(std::fread(text.data(), 1, text.size(), file));
        if (std::ferror(file)) {
            reason = "read error";
        } else if (text.size() > kMaxFileBytes) {
            reason = "too large";
        }
        std::fclose(file);
    } else {
        reason = "cannot be opened";
    }
    // An empty reason means the file was read and LoadFromText decides; when parsing fails,
    // LoadFromText writes its own reason, which the log line below reports.
    if (reason.empty() && LoadFromText(text, &reason)) {
        return LoadStatus::Loaded;
    }
    jk::core::WriteLog("Genre list file is damaged (" + reason + "), the standard list is used - " +
                           path,
                       true, true);
    return LoadStatus::Damaged;
}

bool GenreList::LoadFromText(std::string_view text, std::string* reason) {
    // Every failure returns before by_number_ is assigned, so a damaged text leaves the previous
    // list unchanged.
    auto fail = [reason](const char* why) {
        if (reason != nullptr) {
            *reason = why;
        }
        return false;
    };
    if (text.size() > kMaxFileBytes) {
        return fail("too large");
    }
    // Skips a UTF-8 byte order mark so it does not become part of the first name.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    std::vector<std::string> names;
    bool any = false;
    // Each line, blank ones included, takes the next genre number, and a final newline ends the
    // last line without adding a slot: "a\n\nb\n" gives "a" as 0, no name at 1 and "b" as 2.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Only a carriage return at the very end is removed; one elsewhere in the line is caught
        // by the control-byte check below.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        std::string name;
        for (const char c : line) {
            const auto byte = static_cast<unsigned char>(c);
            // Any control byte other than tab rejects the whole text; semicolons are dropped, so
            // "Rock;" becomes "Rock".
            if (byte < 0x20 && c != '\t') {
                return fail("contains binary data");
            }
            if (c != ';') {
                name += c;
            }
        }
        // Each line is checked on its own, so one file can mix UTF-8 and Latin-1 lines.
        if (!jk::core::IsValidUtf8(name)) {
            name = jk::core::Latin1ToUtf8(name);
        }
        name = jk::core::Trim(name);
        any = any || !name.empty();
        names.push_back(std::move(name));
        // Checked after each push, so 256 lines are accepted and a 257th fails.
        if (names.size() > static_cast<std::size_t>(kMaxGenres)) {
            return fail("more than 256 lines");
        }
    }
    // A text of only blank lines would leave every number without a name, so it is rejected.
    if (!any) {
        return fail("no genre names");
    }
    by_number_ = std::move(names);
    return true;
}

const std::string* GenreList::NameOf(int number) const {
    // A blank line's slot exists but holds an empty string, and it is reported as no name just
    // like an out-of-range number.
    if (number < 0 || number >= Count() || by_number_[static_cast<std::size_t>(number)].empty()) {
        return nullptr;
    }
    return &by_number_[static_cast<std::size_t>(number)];
}

int GenreList::NumberOf(std::string_view name) const {
    if (name.empty()) {
        return -1;
    }
    // Linear scan from number 0, so the lowest-numbered match wins; empty slots are skipped so
    // they never match.
    for (std::size_t i = 0; i < by_number_.size(); ++i) {
        if (!by_number_[i].empty() && jk::core::EqualsIgnoreCase(by_number_[i], name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::vector<std::string> GenreList::SortedNames() const {
    std::vector<std::string> names;
    for (const auto& name : by_number_) {
        if (!name.empty()) {
            names.push_back(name);
        }
    }
    // stable_sort keeps names that compare equal in number order; duplicate names are kept, not
    // merged.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return jk::core::CompareForDisplay(a, b) < 0;
    });
    return names;
}

} // namespace jk::metadata
