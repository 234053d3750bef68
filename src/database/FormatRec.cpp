/*
 * Turns fields 1 to 4 of a scan line (path, key, volume label, drive type) into a database record
 * line. Artist, album and title come from the file's tags and, where a tag is empty or not chosen,
 * from parts of the file's path cut at the search panel's delimiters. FormatRec either reads the
 * tags through the context's reader or takes tags already read. It logs "Processing" first and
 * "ignored" when no tags were had, and then returns an empty string. MakeRecord and
 * ReportFormatRec split that building from that logging. GetFileKey gives a file's key: one stored
 * in an MP3's ID3v2 tag, otherwise one made from its name and time.
 */
#include "database/FormatRec.h"

#include "core/EventLog.h"
#include "core/PathUtils.h"
#include "core/TextUtils.h"
#include "core/Utf8.h"
#include "database/Database.h"
#include "database/FileKey.h"
#include "database/TrackRecord.h"
#include "metadata/TagMapping.h"

#include <algorithm>

namespace jk::database {
namespace {

// How many leading characters of a path part and of the tag's track title are compared when
// choosing how the track title is filled.
constexpr std::size_t kTitleCompareChars = 8;

// A delimiter setting with both "\" and "/" taken as the path separator.
std::string NativeDelimiter(std::string_view delimiter) {
    std::string out(delimiter);
    // For example, a "\" delimiter becomes "/", so SplitNameParts counts it as one more folder
    // level to walk back over.
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string FileNameOf(std::string_view path) {
    // The last component after "/"; the whole path when there is no "/".
    const std::size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool IsAscii(char c) {
    return static_cast<unsigned char>(c) < 0x80;
}

// True when the text ends in ".LNK", letters in any case.
bool EndsWithLnk(std::string_view text) {
    constexpr std::string_view kLnk = ".LNK";
    if (text.size() < kLnk.size()) {
        return false;
    }
    const std::string_view end = text.substr(text.size() - kLnk.size());
    for (std::size_t i = 0; i < kLnk.size(); ++i) {
        const char c = end[i];
        // Only ASCII letters are upper-cased, which is all ".LNK" needs.
        const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (upper != kLnk[i]) {
            return false;
        }
    }
    return true;
}

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

const std::string& Part(const std::array<std::string, 5>& parts, int choice) {
    return parts[static_cast<std::size_t>(std::clamp(choice, 0, 4))];
}

// The fields of a record being made. Values are held as the line will store them and read back
// trimmed, as GetLineField reads a line; the line is joined once at the end instead of being
// rewritten and indexed again for every field.
class NewRecord {
public:
    void Set(int field, std::string_view value) {
        // Field numbers start at 1, so field 1 is stored at index 0.
        std::string& stored = fields_[static_cast<std::size_t>(field - 1)];
        stored = value;
        for (char& c : stored) {
            if (c == '\t' || c == '\r' || c == '\n') {
                c = ' '; // they would split the record, as SetLineField knows
            }
        }
    }
    std::string_view Get(int field) const {
        return core::TrimView(fields_[static_cast<std::size_t>(field - 1)]);
    }
    bool HasComma(int field) const { return Get(field).find(',') != std::string_view::npos; }
    // Fields 1 to 55, each followed by a tab.
    std::string Line() const {
        // One byte per field for its trailing tab, plus every field's length, so the line is built
        // with a single allocation.
        std::size_t size = fields_.size();
        for (const std::string& field : fields_) {
            size += field.size();
        }
        std::string line;
        line.reserve(size);
        for (const std::string& field : fields_) {
            line += field;
            line += '\t';
        }
        return line;
    }

private:
    std::array<std::string, kFieldCount> fields_;
};

// The code of the view named exactly `name`; a blank when there is none.
const std::vector<std::string>& ViewNamesOf(const FormatRecContext& context) {
    // A caller may pass its own list of view names; otherwise the database's list is used.
    return context.view_names != nullptr ? *context.view_names : context.database.ViewNames();
}

std::string CodeOfView(const std::vector<std::string>& names, std::string_view name) {
    // The first name that matches gives the code of its index.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            return ViewCode(static_cast<int>(i));
        }
    }
    return " ";
}

} // namespace

std::array<std::string, 5> SplitNameParts(std::string_view path,
                                          const std::array<std::string, 4>& delimiters) {
    std::array<std::string, 4> delims;
    // One level for the file name itself, plus one for each delimiter that is a path separator.
    int levels = 1;
    for (std::size_t k = 0; k < 4; ++k) {
        delims[k] = NativeDelimiter(delimiters[k]);
        if (delims[k] == "/") {
            ++levels;
        }
    }
    std::string_view text = path;
    // The ".LNK" is cut first, so "Song.mp3.lnk" loses ".lnk" here and ".mp3" just below.
    if (text.size() >= 4 && EndsWithLnk(text)) {
        text.remove_suffix(4);
    }
    // Without the extension, its last four characters. Four ASCII bytes at the end are four
    // characters whatever comes before them (no UTF-8 sequence holds an ASCII byte).
    std::string counted;
    if (text.size() >= 4 &&
        std::all_of(text.end() - 4, text.end(), [](char c) { return IsAscii(c); })) {
        text.remove_suffix(4);
    } else {
        // A tail that is not all ASCII is cut by characters through core::LeftChars. The result is
        // held in `counted` so that the view `text` stays valid.
        counted = core::LeftChars(text, 4);
        text = counted;
    }

    // Walk back over `levels` separators; a path with fewer levels gets empty leading parts.
    int passed = 0;
    std::size_t start = text.size();
    while (passed < levels) {
        // Searching from start - 1 keeps the slash just found from being found again.
        const std::size_t slash = start == 0 ? std::string::npos : text.rfind('/', start - 1);
        if (slash == std::string::npos) {
            break;
        }
        ++passed;
        start = slash;
    }
    // The text the parts are cut from: the tail after `levels` separators, or the whole text
    // behind as many separators as levels were missing less one.
    std::string padded;
    std::string_view rest;
    if (passed == levels) {
        // Example: path "/m/Artist/Album - 01 Song.mp3" with delimiters "/", " - ", "", "" gives
        // levels 2. The walk stops at the slash before "Artist", so rest is "Artist/Album - 01
        // Song".
        rest = text.substr(start + 1);
    } else {
        // Example: "Album - 01 Song" with levels 2 finds no slash, so one "/" is put in front. The
        // first part, cut at that "/", is then empty.
        padded.assign(static_cast<std::size_t>(std::max(0, levels - passed - 1)), '/');
        padded += text;
        rest = padded;
    }

    std::array<std::string, 5> parts;
    for (std::size_t k = 0; k < 4; ++k) {
        // An empty delimiter takes all of the rest as this part and leaves the later parts empty.
        // In the example above this gives "Artist", "Album", "01 Song", "" and "".
        const std::size_t at = delims[k].empty() ? std::string_view::npos : rest.find(delims[k]);
        if (at != std::string_view::npos) {
            parts[k] = core::TrimView(rest.substr(0, at));
            rest.remove_prefix(at + delims[k].size());
        } else {
            parts[k] = core::TrimView(rest);
            rest = {};
        }
    }
    // Whatever follows the fourth delimiter.
    parts[4] = core::TrimView(rest);
    return parts;
}

namespace {

void LogProcessing(const std::string& path, const FormatRecContext& context) {
    core::WriteLog("Processing : \t" + path, false, false);
    // The status line is optional; only the log is always written.
    if (context.status_line) {
        context.status_line("Processing : " + path);
    }
}

void LogIgnored(const std::string& path) {
    core::WriteLog("File \"" + path + "\" ignored.", true, true);
}

// The record of a file whose information `info` was read.
std::string BuildRecord(std::string_view scan_line, const std::string& path, bool use_all_tags,
                        const FormatRecContext& context, const metadata::TMyMpegInfo& info) {
    // Each path fallback (aa_button, ta_button, at_button, tt_button) picks one of the five path
    // parts, clamped to 0..4 by Part.
    const auto& panel = context.search_panel;
    NewRecord rec;
    auto set = [&rec](int field, std::string_view value) { rec.Set(field, value); };
    auto get = [&rec](int field) { return rec.Get(field); };

    set(FileName, path);
    set(DatabaseKey, GetLineField(scan_line, 2));
    set(VolumeLabel, GetLineField(scan_line, 3));
    set(DriveType, GetLineField(scan_line, 4));

    const std::array<std::string, 5> parts = SplitNameParts(path, panel.delims);

    set(Year, info.year);
    set(Genre, info.genre);
    set(Comment, info.comment);
    set(BitRate, info.bit_rate);
    set(SampleRate, info.sample_rate);
    set(Mode, core::Utf8Substr(info.mode, 0, 1));
    set(ID3Version, std::to_string(info.id3_version));
    set(VBR, info.vbr == 1 ? "1" : "");

    if (use_all_tags || panel.check_tags[0]) {
        set(AlbumArtist, info.album_artist);
    }
    if (use_all_tags || panel.check_tags[1]) {
        set(AlbumTitle, info.album_title);
    }
    if (use_all_tags || panel.check_tags[2]) {
        std::string number = info.track_number;
        const std::string name = FileNameOf(path);
        // A tag with a title but no track number takes the number from a name like "07-Song.mp3",
        // giving "07".
        if (number.empty() && !info.track_title.empty() && name.size() >= 3 &&
            IsAsciiDigit(name[0]) && IsAsciiDigit(name[1]) && name[2] == '-') {
            number = name.substr(0, 2);
        }
        set(TrackNumber, number);
        set(TrackTitle, info.track_title);
    }
    if (use_all_tags || panel.check_tags[3]) {
        set(TrackArtist, info.track_artist);
    }

    if (!use_all_tags) {
        if (get(AlbumArtist).empty()) {
            set(AlbumArtist, Part(parts, panel.aa_button));
        }
        if (get(TrackArtist).empty()) {
            set(TrackArtist, Part(parts, panel.ta_button));
        }
        if (get(AlbumTitle).empty()) {
            set(AlbumTitle, Part(parts, panel.at_button));
        }
        if (get(TrackTitle).empty()) {
            const std::string& p = Part(parts, panel.tt_button);
            // When the path part does not begin like the tag's title, title and number are worked
            // out from the name. When it does, the part is taken as it stands and the number is
            // cleared.
            if (core::Utf8Substr(p, 0, kTitleCompareChars) !=
                core::Utf8Substr(info.track_title, 0, kTitleCompareChars)) {
                set(TrackTitle, core::TitleFromName(p));
                set(TrackNumber, core::TrackNumberFromName(p).number);
            } else {
                set(TrackTitle, p);
                set(TrackNumber, "");
            }
        }
    }

    const bool no_tag = info.id3_version == 0;
    // A file without an ID3 tag (version 0) whose album artist or album title would come from part
    // 1 gets kNoId3Tag instead.
    if (get(AlbumArtist).empty() && no_tag && panel.aa_button == 1) {
        set(AlbumArtist, kNoId3Tag);
    }
    if (get(AlbumTitle).empty() && no_tag && panel.at_button == 1) {
        set(AlbumTitle, kNoId3Tag);
    }

    // The tag's own track artist when it has one; the tag's artist otherwise (emptied below
    // when it is the album artist).
    const std::string& tag_track_artist =
        info.track_artist.empty() ? info.album_artist : info.track_artist;
    // With the panel's fourth check on, this replaces whatever the track artist holds, including a
    // path part set above.
    if (panel.check_tags[3] || (use_all_tags && get(TrackArtist).empty())) {
        set(TrackArtist, tag_track_artist);
    }

    // Cleaning comes before the comparison below, so two artists that differ only in what
    // CleanTagText changes count as the same.
    for (const int field : {int{AlbumArtist}, int{TrackArtist}, int{AlbumTitle}, int{TrackTitle}}) {
        set(field, core::CleanTagText(get(field)));
    }

    // Example: a tag with artist "Queen" and no track artist gives "Queen" for both fields, so the
    // track artist is emptied.
    if (get(TrackArtist) == get(AlbumArtist)) {
        set(TrackArtist, "");
    }
    if (get(AlbumArtist).empty()) {
        // The track artist becomes the album artist; a record holds it only once.
        set(AlbumArtist, get(TrackArtist));
        set(TrackArtist, "");
    }
    if (get(AlbumArtist).empty()) {
        set(AlbumArtist, kNoArtist);
    }

    set(Composer, info.composer);
    set(Conductor, info.conductor);
    set(PlayingTime, info.playing_time);
    set(OriginalCDID, info.original_cd_id);
    set(FileOnline, "1");

    set(AlbumArtistTransposed, rec.HasComma(AlbumArtist) ? "1" : "");
    set(TrackArtistTransposed, rec.HasComma(TrackArtist) ? "1" : "");
    set(ComposerTransposed, rec.HasComma(Composer) ? "1" : "");
    set(ConductorTransposed, rec.HasComma(Conductor) ? "1" : "");

    const auto& names = ViewNamesOf(context);
    // CodeOfView gives " " for a view that is absent, so the trim leaves only the codes that were
    // found. It is empty when neither name exists.
    std::string views = core::Trim(CodeOfView(names, "~ New ~") + CodeOfView(names, "~New~"));
    if (context.search_from_window) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            // The first view whose first six characters, upper-cased, read "SEARCH" is added as
            // well.
            if (core::ToUpperUtf8(core::Utf8Substr(names[i], 0, 6)) == "SEARCH") {
                views = core::Trim(views + ViewCode(static_cast<int>(i)));
                break;
            }
        }
    }
    set(UserViews, views);
    set(FadeOutStart, "-1");
    return rec.Line();
}

} // namespace

std::string FormatRec(std::string_view scan_line, bool use_all_tags,
                      const FormatRecContext& context) {
    const std::string path = GetLineField(scan_line, 1);
    LogProcessing(path, context);
    metadata::TMyMpegInfo info;
    if (!context.reader.ReadFileInfo(path, info)) {
        LogIgnored(path);
        return {};
    }
    return BuildRecord(scan_line, path, use_all_tags, context, info);
}

std::string FormatRec(std::string_view scan_line, bool use_all_tags,
                      const FormatRecContext& context, const metadata::TMyMpegInfo* info) {
    // The log comes before building; a null `info` logs the file as ignored and yields an empty
    // record.
    ReportFormatRec(scan_line, info != nullptr, context);
    return MakeRecord(scan_line, use_all_tags, context, info);
}

std::string MakeRecord(std::string_view scan_line, bool use_all_tags,
                       const FormatRecContext& context, const metadata::TMyMpegInfo* info) {
    // No logging here: callers that log on their own pair this with ReportFormatRec.
    if (info == nullptr) {
        return {};
    }
    return BuildRecord(scan_line, GetLineField(scan_line, 1), use_all_tags, context, *info);
}

void ReportFormatRec(std::string_view scan_line, bool made, const FormatRecContext& context) {
    const std::string path = GetLineField(scan_line, 1);
    LogProcessing(path, context);
    if (!made) {
        LogIgnored(path);
    }
}

std::string GetFileKey(const std::string& path) {
    if (FileKindOf(path) == FileKind::Mp3) {
        // Built once, on the first call for an MP3 file.
        static const metadata::GenreList genres = metadata::GenreList::BuiltIn();
        metadata::TMyMpegInfo info;
        // Only the ID3v2 tag is read, and its result is not checked. A file whose key field stays
        // empty falls through to a key made from its name and time.
        metadata::ReadTags(path, info, metadata::TagReadMode::OnlyV2, genres);
        if (!info.database_key.empty()) {
            return info.database_key;
        }
    }
    return MakeFileKey(path);
}

} // namespace jk::database
