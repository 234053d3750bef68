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

constexpr std::size_t kTitleCompareChars = 8;

// A delimiter setting with both "\" and "/" taken as the path separator.
std::string NativeDelimiter(std::string_view delimiter) {
    std::string out(delimiter);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string FileNameOf(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

const std::string& Part(const std::array<std::string, 5>& parts, int choice) {
    return parts[static_cast<std::size_t>(std::clamp(choice, 0, 4))];
}

bool HasComma(const std::string& line, int field) {
    return GetLineField(line, field).find(',') != std::string::npos;
}

// The code of the view named exactly `name`; a blank when there is none.
std::string CodeOfView(const Database& db, std::string_view name) {
    const auto& names = db.ViewNames();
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
    int levels = 1;
    for (std::size_t k = 0; k < 4; ++k) {
        delims[k] = NativeDelimiter(delimiters[k]);
        if (delims[k] == "/") {
            ++levels;
        }
    }
    std::string text(path);
    if (text.size() >= 4 && core::ToUpperUtf8(text.substr(text.size() - 4)) == ".LNK") {
        text.resize(text.size() - 4);
    }
    text = core::LeftChars(text, 4); // the extension

    // Walk back over `levels` separators; a path with fewer levels gets empty leading parts.
    int passed = 0;
    std::size_t start = text.size();
    while (passed < levels) {
        const std::size_t slash = start == 0 ? std::string::npos : text.rfind('/', start - 1);
        if (slash == std::string::npos) {
            break;
        }
        ++passed;
        start = slash;
    }
    std::string rest;
    if (passed == levels) {
        rest = text.substr(start + 1);
    } else {
        rest = std::string(static_cast<std::size_t>(std::max(0, levels - passed - 1)), '/') + text;
    }

    std::array<std::string, 5> parts;
    for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t at = delims[k].empty() ? std::string::npos : rest.find(delims[k]);
        if (at != std::string::npos) {
            parts[k] = rest.substr(0, at);
            rest.erase(0, at + delims[k].size());
        } else {
            parts[k] = rest;
            rest.clear();
        }
    }
    parts[4] = rest;
    for (std::string& part : parts) {
        part = core::Trim(part);
    }
    return parts;
}

std::string FormatRec(std::string_view scan_line, bool use_all_tags,
                      const FormatRecContext& context) {
    const auto& panel = context.search_panel;
    const std::string path = GetLineField(scan_line, 1);
    std::string rec(kFieldCount, '\t');
    auto set = [&rec](int field, std::string_view value) { rec = SetLineField(rec, field, value); };
    auto get = [&rec](int field) { return GetLineField(rec, field); };

    set(FileName, path);
    set(DatabaseKey, GetLineField(scan_line, 2));
    set(VolumeLabel, GetLineField(scan_line, 3));
    set(DriveType, GetLineField(scan_line, 4));

    core::WriteLog("Processing : \t" + path, false, false);
    if (context.status_line) {
        context.status_line("Processing : " + path);
    }

    metadata::TMyMpegInfo info;
    if (!context.reader.ReadFileInfo(path, info)) {
        core::WriteLog("File \"" + path + "\" ignored.", true, true);
        return {};
    }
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
    if (get(AlbumArtist).empty() && no_tag && panel.aa_button == 1) {
        set(AlbumArtist, kNoId3Tag);
    }
    if (get(AlbumTitle).empty() && no_tag && panel.at_button == 1) {
        set(AlbumTitle, kNoId3Tag);
    }

    // The tag's own track artist when it has one; the tag's artist otherwise (emptied below
    // when it is the album artist).
    const std::string tag_track_artist =
        info.track_artist.empty() ? info.album_artist : info.track_artist;
    if (panel.check_tags[3] || (use_all_tags && get(TrackArtist).empty())) {
        set(TrackArtist, tag_track_artist);
    }

    for (const int field : {int{AlbumArtist}, int{TrackArtist}, int{AlbumTitle}, int{TrackTitle}}) {
        set(field, core::CleanTagText(get(field)));
    }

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

    set(AlbumArtistTransposed, HasComma(rec, AlbumArtist) ? "1" : "");
    set(TrackArtistTransposed, HasComma(rec, TrackArtist) ? "1" : "");
    set(ComposerTransposed, HasComma(rec, Composer) ? "1" : "");
    set(ConductorTransposed, HasComma(rec, Conductor) ? "1" : "");

    std::string views =
        core::Trim(CodeOfView(context.database, "~ New ~") + CodeOfView(context.database, "~New~"));
    if (context.search_from_window) {
        const auto& names = context.database.ViewNames();
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (core::ToUpperUtf8(core::Utf8Substr(names[i], 0, 6)) == "SEARCH") {
                views = core::Trim(views + ViewCode(static_cast<int>(i)));
                break;
            }
        }
    }
    set(UserViews, views);
    set(FadeOutStart, "-1");
    return rec;
}

std::string GetFileKey(const std::string& path) {
    if (FileKindOf(path) == FileKind::Mp3) {
        static const metadata::GenreList genres = metadata::GenreList::BuiltIn();
        metadata::TMyMpegInfo info;
        metadata::ReadTags(path, info, metadata::TagReadMode::OnlyV2, genres);
        if (!info.database_key.empty()) {
            return info.database_key;
        }
    }
    return MakeFileKey(path);
}

} // namespace jk::database
