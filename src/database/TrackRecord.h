#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The track record: one text line of 55 fields, each followed by a tab, in UTF-8. Fields are
// numbered from 1. The line-level operations below work on any record text (the database list,
// scan results, sub-track lists); none of them throws or fails for any input, however damaged.

namespace jk::database {

// Field numbers of a record.
enum Field : int {
    AlbumArtist = 1,
    AlbumTitle = 2,
    TrackNumber = 3,
    SubTrack = 4,
    TrackTitle = 5,
    Composer = 6,
    TrackArtist = 7,
    Reserved8 = 8,
    Conductor = 9,
    AlbumArtistTransposed = 10,
    ComposerTransposed = 11,
    TrackArtistTransposed = 12,
    Reserved13 = 13,
    ConductorTransposed = 14,
    CatMonth = 15,
    Year = 16,
    Genre = 17,
    DatabaseKey = 18,
    UserViews = 19,
    FileName = 20,
    DriveType = 21,
    VolumeLabel = 22,
    FileOnline = 23,
    Favorite = 24,
    DisableXFade = 25,
    DisableNorm = 26,
    PlayingTime = 27,
    StartTime = 28,
    FadeOutStart = 29,
    FadeInDuration = 30,
    FadeOutDuration = 31,
    PresetVolume = 32,
    PresetPitch = 33,
    Eq1 = 34,
    Eq2 = 35,
    Eq3 = 36,
    Eq4 = 37,
    Eq5 = 38,
    Eq6 = 39,
    Eq7 = 40,
    Eq8 = 41,
    Eq9 = 42,
    Eq10 = 43,
    Comment = 44,
    BitRate = 45,
    VBR = 46,
    SampleRate = 47,
    Mode = 48,
    ID3Version = 49,
    CachedFileSize = 50,
    CachedDateTime = 51,
    PlayCount = 52,
    OriginalCDID = 53,
    Reserved54 = 54,
    Reserved55 = 55,
};

// Number of fields (and so of tabs) in a valid record.
inline constexpr int kFieldCount = 55;

// Text stored for a name that is not known.
inline constexpr std::string_view kNoArtist = "! No Artist !";
inline constexpr std::string_view kNoAlbum = "! No Album !";
inline constexpr std::string_view kNoTrack = "! No Track !";
inline constexpr std::string_view kNoId3Tag = "! No ID3 Tag !";

// Marks a sub-track's key: the parent's key + "~st" + the two-digit sub-track number.
inline constexpr std::string_view kSubTrackKeyMark = "~st";

// The kind of a file by its extension (upper-cased comparison).
enum class FileKind : int { Mp3 = 0, Wav = 1, Playlist = 2, M3u = 3, Other = 4 };

// One record held as its line plus the end offsets of its first 55 fields, so that reading a
// field costs no scan of the line and writing one rewrites only the line.
class TrackRecord {
public:
    TrackRecord() = default;
    // Takes any text as the line; a line break inside it is kept as text (callers split lines).
    explicit TrackRecord(std::string line);

    const std::string& Line() const { return line_; }
    // Replaces the whole line.
    void SetLine(std::string line);

    // Number of tab characters in the line: 55 for a valid record.
    int TabCount() const { return static_cast<int>(tab_count_); }
    // True when the line holds a NUL byte.
    bool HasNul() const { return has_nul_; }

    // The text of field `field` as stored (not trimmed); empty for a field the line lacks or a
    // number outside 1..55. A field lacking its closing tab runs to the end of the line.
    std::string_view RawField(int field) const;

    // RawField trimmed of blanks and control characters at both ends.
    std::string Field(int field) const;

    // Replaces the stored text of field `field` (1..55) by `value`, adding empty fields when the
    // line has fewer. Tabs and line breaks inside `value` become blanks, since they would break
    // the record apart. Returns false, and leaves the line as it is, when the stored text already
    // equals the (cleaned) value or the field number is outside 1..55.
    bool SetField(int field, std::string_view value);

private:
    void Index();

    std::string line_;
    // Byte offset of the tab ending field i+1 (the line's size when it has none). Unused when
    // long_line_ is set: offsets of lines longer than 65535 bytes are found by scanning.
    std::array<std::uint16_t, kFieldCount> ends_{};
    std::uint16_t tab_count_ = 0;
    bool long_line_ = false;
    bool has_nul_ = false;
};

// The text of field n of `line`, trimmed; empty when the line has fewer fields or n < 1.
// A field lacking its closing tab runs to the end of the line.
std::string GetLineField(std::string_view line, int field);

// Field n as a decimal integer; empty text, text that is not an integer or does not fit gives 0.
std::int64_t GetLineFieldInt(std::string_view line, int field);

// Field n as a decimal fraction ("1.25"; a decimal comma is accepted as well); failure gives 0.
double GetLineFieldFloat(std::string_view line, int field);

// True when field n is neither empty nor "0" (after trimming).
bool LineFieldIsSet(std::string_view line, int field);

// The line with the text of field n (1..55) replaced by `value` (cleaned as in
// TrackRecord::SetField); the line unchanged when it already holds that text or n is outside
// 1..55. Missing fields up to n are added empty.
std::string SetLineField(std::string_view line, int field, std::string_view value);

// SetLineField on entry `entry` of `list`; true when the entry changed, false for an entry
// outside the list.
bool SetListField(std::vector<std::string>& list, int entry, int field, std::string_view value);

// The kind of `path` by its extension, compared upper-cased: ".MP3" Mp3, ".WAV" Wav, ".JKL"
// Playlist, ".M3U" M3u, anything else (".mp3.lnk" too) Other.
FileKind FileKindOf(std::string_view path);

// Splits text into lines at LF, CR and CR LF (never at U+0085 or any other character). A final
// line break does not start another line; an empty text gives no lines.
std::vector<std::string_view> SplitLines(std::string_view text);

// The comparison used for sorting and for every binary search over sorted database lists (sort
// texts, key index, album index, "UsedKeys.txt"): characters compared with Unicode case folded,
// like strcmp (negative, 0, positive). Same order as jk::core::CompareIgnoreCase, faster on ASCII.
int CompareDbText(std::string_view a, std::string_view b);

// --- View codes held in `UserViews` -------------------------------------------------------

// Number of views; view codes run from U+0032 (view 0) to U+0085 (view 83).
inline constexpr int kViewCount = 84;
inline constexpr char32_t kFirstViewCode = 50;

// The kind of a view, derived from its name (the view list computes it). Kinds vkAll and above
// have their membership computed from a rule, so no code is ever stored for them.
enum class ViewKind : int {
    vkUser = 0,
    vkNew = 1,
    vkAll = 2,
    vkGenre = 3,
    vkFavorites = 4,
    vkNoGenre = 5,
    vkLetters = 6,
    vkDigits = 7,
    vkPlaylist = 8,
};

// True for the kinds whose membership is a rule (vkAll .. vkPlaylist), not stored codes.
bool IsComputedViewKind(ViewKind kind);

// The UTF-8 text of the code of view `view_index` (one character, one or two bytes); a blank
// for an index outside 0..83.
std::string ViewCode(int view_index);

// Appends the code of `view_index` to `user_views` when it is not present yet and the view's
// membership is stored (`kind` not computed). Returns whether the text changed. Codes are
// handled as characters, never as bytes.
bool AddViewCode(int view_index, std::string& user_views, ViewKind kind);

// Removes every occurrence of the code of `view_index` from `user_views`; returns whether the
// text changed. Does nothing for an index outside 0..83.
bool RemoveViewCode(int view_index, std::string& user_views);

// --- Sub-tracks -----------------------------------------------------------------------------

// Records for the pieces of a file, one per line of `description` (items "name=value"
// separated by tabs: SubTrack, AlbArtist, TrArtist, Composer, Conductor, Comment, Track, Start,
// FadeIn, Length, FadeOut). Each is `parent` with SubTrack (zero-padded to two digits),
// DatabaseKey (parent key + "~st" + number), the names, Comment, TrackTitle, StartTime,
// FadeInDuration, FadeOutStart (Start + Length) and FadeOutDuration replaced, and FileName set
// to `volume_root` (the mount point of the parent's volume, with a trailing "/").
// Lines without a whole-number "SubTrack" item and repeats of a number already made are
// skipped (they would give records without a usable or unique key). A missing or non-numeric
// "Length" gives FadeOutStart "-1" (play to the end); a non-numeric "Start" counts as 0.
std::vector<std::string> MakeSubTrackRecords(std::string_view parent, std::string_view description,
                                             std::string_view volume_root);

} // namespace jk::database
