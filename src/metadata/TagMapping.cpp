/*
 * Maps the ID3v1 and ID3v2 tags of MP3 files onto a TMyMpegInfo record and back. Reading goes
 * through ReadTagsFrom: it resets the record's tag flags, reads ID3v1 when the mode asks for it,
 * then lets ReadId3v2 overwrite the fields with the full ID3v2 tag or the fallback reader's
 * result. CleanRecord, FinishTrackNumber and FinishGenre then tidy the fields. Writing goes
 * through TagMapping::WriteTags: it compares the record with the file's current tags and postpones
 * a file the players hold through pending_key_ and DoDelayedID3Update. Otherwise it writes ID3v1
 * and then ID3v2 via WriteId3v2, retries once over an empty tag, and finally puts back the file's
 * modification time.
 */
#include "metadata/TagMapping.h"

#include "core/Dialogs.h"
#include "core/EventLog.h"
#include "core/TextUtils.h"
#include "core/Utf8.h"
#include "metadata/Id3v1Tag.h"
#include "metadata/Id3v2Fallback.h"
#include "metadata/Id3v2Tag.h"

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

namespace jk::metadata {
namespace {

namespace fs = std::filesystem;

// A database key containing this mark belongs to a sub-track: its file gets no ID3v1 tag, and its
// key is stored cut before the mark.
constexpr std::string_view kSubTrackMark = "~st";
// How the sub-track description is kept in its frame: tabs and carriage returns would not
// survive every tag editor.
constexpr std::string_view kTabCode = "[|]";
constexpr std::string_view kReturnCode = "[||]";

// Replaces each non-overlapping occurrence from left to right; every caller here passes a
// non-empty `from`, since the scan advances by its size.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(from, start);
        if (at == std::string_view::npos) {
            out.append(text.substr(start));
            return out;
        }
        out.append(text.substr(start, at - start));
        out.append(to);
        // Resuming after the match means replaced text is never scanned again, e.g. "a;;b" with
        // ";" to ", " gives "a, , b".
        start = at + from.size();
    }
}

// find gives npos when there is no zero, and substr(0, npos) then keeps the whole text.
std::string CutAtZero(std::string_view text) {
    return std::string(text.substr(0, text.find('\0')));
}

// A name or title as read from a tag: cut at a zero character, control characters as blanks,
// trimmed and tidied.
std::string CleanField(std::string_view text) {
    return core::CleanUpText(CutAtZero(text));
}

// A key or identifier from a user-text frame: a record field holds no tabs or line breaks, so
// control characters become blanks and the ends are trimmed.
std::string OneLine(std::string_view text) {
    std::string out(CutAtZero(text));
    for (char& c : out) {
        // The unsigned cast keeps UTF-8 bytes of 128 and above, which are negative as plain char,
        // from being blanked.
        if (static_cast<unsigned char>(c) < 32) {
            c = ' ';
        }
    }
    return core::Trim(out);
}

// The sub-track description as a record holds it: lines end with a carriage return, items are
// separated by tabs. Other taggers write real line feeds; older versions of this program the
// codes "[|]" and "[||]".
std::string SubTracksFromTag(std::string_view text) {
    // The coded forms are decoded first, so coded and real separators end up the same.
    std::string codes = ReplaceAll(ReplaceAll(text, kTabCode, "\t"), kReturnCode, "\r");
    // "\r\n" is turned into "\r" before lone "\n" is, so a CRLF pair gives one return, not two:
    // "a\r\nb\nc" becomes "a\rb\rc".
    codes = ReplaceAll(ReplaceAll(codes, "\r\n", "\r"), "\n", "\r");
    for (char& c : codes) {
        if (static_cast<unsigned char>(c) < 32 && c != '\t' && c != '\r') {
            c = ' ';
        }
    }
    return codes;
}

// Semicolon-separated genres become a list before tidying, e.g. "rock;pop" gives "rock, pop", then
// capitalised.
std::string CleanGenre(std::string_view text) {
    return core::CapitalizeWords(core::CleanUpText(ReplaceAll(CutAtZero(text), ";", ", ")));
}

std::string Get(Tid3v2tag& tag, std::string_view id) {
    std::string text;
    tag.GetText(id, text); // a frame that is missing or unreadable leaves the text empty
    return text;
}

// The value of the user-text frame whose description matches `description`.
std::string GetUser(Tid3v2tag& tag, std::string_view description) {
    TxxxRecord record;
    tag.GetUserText(record, description);
    return record.value;
}

// Cuts to kMaxFrameText characters counted in UTF-8, not bytes.
std::string CutText(std::string_view text) {
    return core::Utf8Substr(text, 0, kMaxFrameText);
}

// The picture bytes of an APIC frame's content and their kind (0 bitmap, 1 JPEG); false when
// the frame holds neither.
bool PictureOf(const Bytes& content, std::vector<std::uint8_t>& picture, std::uint8_t& kind) {
    // Too short to hold the encoding byte, the MIME terminator, the picture type and a description
    // terminator.
    if (content.size() < 4) {
        return false;
    }
    // Encodings 1 and 2 are the ID3v2 UTF-16 forms, whose description ends with two zero bytes
    // instead of one.
    const std::uint8_t encoding = content[0];
    std::size_t pos = 1;
    while (pos < content.size() && content[pos] != 0) { // MIME type
        ++pos;
    }
    // Skips the MIME type's terminating zero and the one-byte picture type.
    pos += 2; // its zero and the picture type
    const bool wide = encoding == 1 || encoding == 2;
    while (pos < content.size()) { // description
        if (!wide && content[pos] == 0) {
            pos += 1;
            break;
        }
        // In the wide forms the scan moves in two-byte steps from the description's start and
        // stops at a zero pair.
        if (wide && pos + 1 < content.size() && content[pos] == 0 && content[pos + 1] == 0) {
            pos += 2;
            break;
        }
        pos += wide ? 2 : 1;
    }
    // At least 16 picture bytes must remain, so the checks below up to data[14] stay inside the
    // content.
    if (pos + 16 > content.size()) {
        return false;
    }
    const std::uint8_t* data = content.data() + pos;
    // A JPEG starts with FF D8 FF; a BMP accepted here starts with "BM" and has 40 in byte 14, the
    // start of its info-header size field.
    if (data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        kind = 1;
    } else if (data[0] == 'B' && data[1] == 'M' && data[14] == 40) {
        kind = 0;
    } else {
        return false;
    }
    // Everything after the description is taken as the picture.
    picture.assign(content.begin() + static_cast<std::ptrdiff_t>(pos), content.end());
    return true;
}

// Frame indices run from 1 to Count(). Each readable APIC frame with a recognised picture
// overwrites the previous one, so the last such frame wins. picture_kind stays at the 2 set by
// ReadTagsFrom when none qualifies.
void ReadPictures(Tid3v2tag& tag, TMyMpegInfo& record) {
    for (int i = 1; i <= tag.Frames().Count(); ++i) {
        if (tag.Frames().Id(i) != "APIC") {
            continue;
        }
        Bytes content;
        if (tag.GetFrameData(i, content) != kFrameOk) {
            continue;
        }
        std::vector<std::uint8_t> picture;
        std::uint8_t kind = 2;
        if (PictureOf(content, picture, kind)) {
            record.picture = std::move(picture);
            record.picture_kind = kind;
        }
    }
}

// Every field is assigned from a frame, so a missing frame empties what ID3v1 put there.
void ReadFullTag(Tid3v2tag& tag, TMyMpegInfo& record) {
    record.track_title = Get(tag, "TIT2");
    const std::string tpe1 = Get(tag, "TPE1");
    // TPE1 "Various >> Singer" gives album artist "Various" and track artist "Singer".
    const std::size_t join = tpe1.find(kArtistJoin);
    if (join == std::string::npos) {
        record.album_artist = tpe1;
        record.track_artist.clear();
    } else {
        record.album_artist = tpe1.substr(0, join);
        record.track_artist = tpe1.substr(join + kArtistJoin.size());
    }
    const std::string album_artist = GetUser(tag, kAlbumArtistFrame);
    if (!album_artist.empty()) {
        // With a JKAlbumArtist frame, the TPE1 text (or its part before the join) becomes the
        // track artist.
        record.track_artist = record.album_artist;
        record.album_artist = album_artist;
    } else if (join == std::string::npos) {
        // Other taggers keep the album artist of a compilation in TPE2.
        const std::string tpe2 = Get(tag, "TPE2");
        // TPE2 counts only when it is non-blank and differs from TPE1: TPE1 "Singer" with TPE2
        // "Various" gives track "Singer", album "Various".
        if (!core::Trim(tpe2).empty() && tpe2 != tpe1) {
            record.track_artist = tpe1;
            record.album_artist = tpe2;
        }
    }
    record.composer = Get(tag, "TCOM");
    record.conductor = Get(tag, "TPE3");
    record.album_title = Get(tag, "TALB");
    record.year = Get(tag, "TYER");
    if (record.year.empty()) {
        // Version 2.4 keeps the year at the start of the recording time.
        record.year = core::Utf8Substr(Get(tag, "TDRC"), 0, 4);
    }
    record.genre = Get(tag, "TCON");
    record.track_number = Get(tag, "TRCK");

    CommRecord comm;
    // The comment is first the one GetComment picks with empty description and language. Then
    // every readable COMM frame competes, and the longest trimmed text by UTF-8 length wins; on a
    // tie the earlier one stays.
    record.comment.clear();
    if (tag.GetComment(comm, "", "") == kFrameOk) {
        record.comment = core::Trim(comm.text);
    }
    for (int i = 1; i <= tag.Frames().Count(); ++i) {
        if (tag.Frames().Id(i) == "COMM" && tag.GetCommentAt(comm, i) == kFrameOk) {
            std::string text = core::Trim(comm.text);
            if (core::Utf8Length(text) > core::Utf8Length(record.comment)) {
                record.comment = std::move(text);
            }
        }
    }
    if (record.load_picture != 0) {
        ReadPictures(tag, record);
    }
    // The key and CD identifier are flattened to one line here; sub_tracks stays raw until
    // CleanRecord decodes it.
    record.database_key = OneLine(GetUser(tag, kKeyFrame));
    record.sub_tracks = GetUser(tag, kSubTracksFrame);
    record.original_cd_id = core::StripLeadingZeros(OneLine(GetUser(tag, kCdIdFrame)));
    record.has_id3v2 = 1;
    // Version 2.3 gives 23, 2.4 gives 24; ReadTagsFrom treats any id3_version below 1 as no tag
    // read.
    record.id3_version = 20 + tag.Version();
}

// Only the fields assigned below change; track artist, conductor and the program's own frames keep
// their earlier values.
void ReadFallbackTag(const std::string& path, TMyMpegInfo& record) {
    TID3v2 fallback;
    // Only a tag of a known version that ends inside the file counts; any other is absent.
    if (!fallback.Read(path) || !fallback.present || fallback.version < 2 || fallback.version > 4 ||
        fallback.total_size == 0) {
        return;
    }
    record.album_artist = fallback.artist;
    record.composer = fallback.composer;
    record.album_title = fallback.album;
    // No track number in the tag leaves the file name to give one.
    record.track_number = fallback.track != 0 ? std::to_string(fallback.track) : "";
    record.track_title = fallback.title;
    record.comment = fallback.comment;
    record.year = fallback.year;
    record.genre = fallback.genre;
    record.id3_version = 20 + fallback.version;
    record.has_id3v2 = 1;
}

// `result` is set to Id3v2 only for a fully loaded tag; the fallback path leaves the ID3v1 outcome
// in it.
void ReadId3v2(const std::string& path, const TagFileData* data, TMyMpegInfo& record,
               TagsRead& result) {
    record.database_key.clear();
    Tid3v2tag tag;
    const Id3Result loaded =
        data != nullptr ? tag.LoadFromFileHead(data->head, path, data->file_size, data->tag_locked)
                        : tag.LoadFromFile(path, 0);
    if (loaded != kId3Ok) {
        // Drops whatever frames a failed load left, so nothing partial is used.
        tag.Frames().ClearFrames();
        // The fallback reader finds nothing in a file that does not start with "ID3".
        const bool fallback_finds_nothing =
            data != nullptr &&
            (data->file_size < 10 ||
             (data->head.size() >= 3 &&
              (data->head[0] != 'I' || data->head[1] != 'D' || data->head[2] != '3')));
        if (!fallback_finds_nothing) {
            ReadFallbackTag(path, record);
        }
        return;
    }
    result = TagsRead::Id3v2;
    ReadFullTag(tag, record);
}

void CleanRecord(TMyMpegInfo& r) {
    for (std::string* field :
         {&r.album_artist, &r.track_artist, &r.composer, &r.conductor, &r.album_title,
          &r.track_number, &r.track_title, &r.comment, &r.year}) {
        *field = CleanField(*field);
    }
    r.genre = CleanGenre(r.genre);
    // Converts the stored sub-track codes and line feeds into tabs and carriage returns.
    r.sub_tracks = SubTracksFromTag(r.sub_tracks);
}

// "7/12" keeps "7" and pads to "07". "00" is kept only with an ID3v2 tag. A value that is not a
// number is replaced by the number split from the file name without its folder or extension.
void FinishTrackNumber(const std::string& path, TMyMpegInfo& r) {
    std::string number = r.track_number.substr(0, r.track_number.find('/'));
    if (core::IsNumber(number)) {
        number = core::PadLeftZeros(core::Trim(number), 2);
        if (number == "00" && r.has_id3v2 == 0) {
            number.clear();
        }
        r.track_number = number;
        return;
    }
    r.track_number = GetTrackNumTitle(fs::path(path).stem().string()).TrackNumber;
}

// "(17)" and "17" both give index 17; a non-numeric genre such as "Rock" is left as it is.
void FinishGenre(const GenreList& genres, TMyMpegInfo& r) {
    std::string number = r.genre;
    if (!number.empty() && number[0] == '(') {
        const std::size_t close = number.find(')', 1);
        if (close != std::string::npos) {
            number = number.substr(1, close - 1);
        }
    }
    if (!core::IsNumber(number)) {
        return;
    }
    int n = core::StrToIntOrZero(number);
    // The highest valid index is Count() - 1; anything outside maps to kOtherGenre.
    if (n < 0 || n > genres.Count() - 1) {
        n = GenreList::kOtherGenre;
    }
    // When the list has no name for the index, the genre stays as the number.
    if (const std::string* name = genres.NameOf(n)) {
        r.genre = CleanGenre(*name);
    }
}

// Restores the modification time `mtime` of `path`, leaving the access time.
bool RestoreModificationTime(const std::string& path, const struct timespec& mtime) {
    struct timespec times[2];
    // UTIME_OMIT leaves the access time unchanged; flag 0 follows a symbolic link to its target.
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = mtime;
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

// Compares the fourteen fields WriteTags maps; the picture is not compared, its change is
// signalled by picture_changed.
bool SameTagFields(const TMyMpegInfo& a, const TMyMpegInfo& b) {
    return a.album_artist == b.album_artist && a.track_artist == b.track_artist &&
           a.album_title == b.album_title && a.track_title == b.track_title &&
           a.composer == b.composer && a.conductor == b.conductor &&
           a.track_number == b.track_number && a.comment == b.comment && a.genre == b.genre &&
           a.year == b.year && a.playing_time == b.playing_time &&
           a.database_key == b.database_key && a.sub_tracks == b.sub_tracks &&
           a.original_cd_id == b.original_cd_id;
}

} // namespace

TTrackNumTitle GetTrackNumTitle(std::string_view name) {
    const core::TrackNumberAndTitle split = core::TrackNumberFromName(name);
    return TTrackNumTitle{split.number, split.title};
}

namespace {

// TagReadMode::Nothing returns before the record is touched.
TagsRead ReadTagsFrom(const std::string& path, const TagFileData* data, TMyMpegInfo& record,
                      TagReadMode mode, const GenreList& genres) {
    if (mode == TagReadMode::Nothing) {
        return TagsRead::Nothing;
    }
    // The flags are reset first, so a record reused from another file does not keep its tag state.
    record.picture_kind = 2;
    record.picture_changed = 0;
    record.has_id3v1 = 0;
    record.has_id3v2 = 0;
    record.id3_version = 0;
    TagsRead result = TagsRead::NoId3v1;
    try {
        if (mode == TagReadMode::Both || mode == TagReadMode::OnlyV1) {
            const Id3v1State v1 = data != nullptr ? ReadID3v1FromTail(data->tail, data->tail_error,
                                                                      path, record, genres)
                                                  : ReadID3v1(path, record, genres);
            result = v1 == Id3v1State::Found        ? TagsRead::Id3v1
                     : v1 == Id3v1State::Unreadable ? TagsRead::Id3v1Unreadable
                                                    : TagsRead::NoId3v1;
            if (v1 == Id3v1State::Found) {
                // 11 marks an ID3v1 tag; a later ID3v2 read overwrites it with 20 plus its
                // version.
                record.id3_version = 11;
                record.has_id3v1 = 1;
                // Genre byte 255 means "no genre", not a number to look up.
                if (record.genre == "255" && genres.NameOf(255) == nullptr) {
                    record.genre.clear();
                }
            }
        }
        if (mode == TagReadMode::Both || mode == TagReadMode::OnlyV2) {
            ReadId3v2(path, data, record, result);
        }
    } catch (...) {
        // A damaged tag gives what could be read before the failure.
    }
    // Runs even after an exception, tidying what was read before it.
    CleanRecord(record);
    // No tag was read: the tag part is reset, but load_picture is kept because it is the caller's
    // request, not a read value.
    if (record.id3_version < 1) {
        const std::uint8_t load_picture = record.load_picture;
        record.ResetTagPart();
        record.load_picture = load_picture;
        return result;
    }
    FinishTrackNumber(path, record);
    FinishGenre(genres, record);
    return result;
}

} // namespace

TagsRead ReadTags(const std::string& path, TMyMpegInfo& record, TagReadMode mode,
                  const GenreList& genres) {
    // A null data pointer makes every reader open the file at `path` itself.
    return ReadTagsFrom(path, nullptr, record, mode, genres);
}

TagsRead ReadTags(const std::string& path, const TagFileData& data, TMyMpegInfo& record,
                  TagReadMode mode, const GenreList& genres) {
    return ReadTagsFrom(path, &data, record, mode, genres);
}

TagMapping::TagMapping(FileInfoReader& reader, core::Dialogs* dialogs)
    : reader_(reader), dialogs_(dialogs) {}

TagsRead TagMapping::ReadTags(const std::string& path, TMyMpegInfo& record,
                              TagReadMode mode) const {
    return metadata::ReadTags(path, record, mode, reader_.Genres());
}

// False when the key is empty, either hook is unset, or the record has no file; paths are compared
// as exact strings.
bool TagMapping::HeldByPlayers(const std::string& key) const {
    if (key.empty() || !hooks_.file_of_key || !hooks_.files_in_use) {
        return false;
    }
    const std::optional<std::string> file = hooks_.file_of_key(key);
    if (!file || file->empty()) {
        return false;
    }
    for (const std::string& held : hooks_.files_in_use()) {
        if (held == *file) {
            return true;
        }
    }
    return false;
}

// Only one write is pending at a time: a new held key replaces the earlier pending one.
bool TagMapping::IsFileInUse(const std::string& key) {
    if (!HeldByPlayers(key)) {
        return false;
    }
    if (dialogs_ != nullptr) {
        dialogs_->MyMessageDlg(kInUseMessage, core::DlgAlign::Centre, core::DlgKind::Information,
                               core::mbOK, core::mbOK, 1, false);
    }
    pending_key_ = key;
    return true;
}

void TagMapping::DoDelayedID3Update(bool force) {
    if (pending_key_.empty() || (!force && HeldByPlayers(pending_key_))) {
        return;
    }
    // Cleared first: a write postponed again records the key anew.
    const std::string key = std::move(pending_key_);
    // A moved-from string has unspecified contents, so it is cleared explicitly to mark nothing
    // pending.
    pending_key_.clear();
    // The file is released before the write, so the write does not find it held by a player.
    if (hooks_.release_file && hooks_.file_of_key) {
        if (const std::optional<std::string> file = hooks_.file_of_key(key)) {
            hooks_.release_file(*file);
        }
    }
    if (hooks_.write_record_tags) {
        hooks_.write_record_tags(key);
    }
}

bool TagMapping::WriteTags(const std::string& path, TMyMpegInfo& record) {
    // A non-zero file_kind is logged as a WAV file, which has no ID3 tag.
    if (record.file_kind != 0) {
        core::WriteLog("Filetype (WAV) does not have an ID3 Tag - " + path, true, false);
        return false;
    }
    std::string label;
    bool read_only = false;
    if (!reader_.CheckOnline(path, label, read_only)) {
        core::WriteLog("File not found - " + path, true, true);
        return false;
    }
    if (read_only) {
        core::WriteLog("File is read-only - " + path, true, true);
        return false;
    }
    core::BusyCursor busy(dialogs_);
    core::WriteLog("Updating ID3 Tag for file " + path);

    TMyMpegInfo current;
    // The file written is the current record's file_name, not `path`.
    if (!reader_.ReadFileInfo(path, current)) {
        return false;
    }
    const std::string& file = current.file_name;
    struct stat st {};
    if (stat(file.c_str(), &st) != 0) {
        return false;
    }
    // Saved before any write so the modification time can be put back even when saving fails.
    const struct timespec modified = st.st_mtim;
    const bool sub_track = record.database_key.find(kSubTrackMark) != std::string::npos;

    // For a picture change, a held file is released, so the check below can find it free and write
    // now.
    if (record.picture_changed != 0 && IsFileInUse(record.database_key) && hooks_.release_file) {
        hooks_.release_file(file);
    }
    // A sub-track's file never gets an ID3v1 tag, so it need not have one to be up to date.
    if (SameTagFields(record, current) && (current.has_id3v1 != 0 || sub_track) &&
        record.picture_changed == 0) {
        return true;
    }
    // A postponed write counts as success; DoDelayedID3Update performs it later.
    if (IsFileInUse(record.database_key)) {
        return true;
    }

    if (!sub_track) {
        WriteID3v1(file, record, reader_.Genres()); // a failure is logged and does not stop v2
    }
    // Kept because picture_changed is cleared below and the retry needs it back.
    const std::uint8_t picture_changed = record.picture_changed;
    int result = kId3Ok;
    try {
        result = WriteId3v2(file, record, sub_track);
    } catch (...) {
        core::WriteLog("Error saving ID3V2 Tag - " + file, true, true);
        result = kId3WriteError;
    }
    record.picture_changed = 0;
    bool saved = !IsId3Error(static_cast<Id3Result>(result));
    if (!saved) {
        std::error_code ec;
        // retrying_ allows one retry: the recursive call runs with it set, so a second failure
        // does not recurse again. The failure is logged whatever the retry gives.
        if (!retrying_ && fs::exists(file, ec)) {
            // A tag that cannot be saved is replaced by an empty one and written again.
            TID3v2 empty;
            if (empty.Write(file)) {
                retrying_ = true;
                record.picture_changed = picture_changed;
                saved = WriteTags(file, record);
                retrying_ = false;
            }
        }
        core::WriteLog("Error #" + std::to_string(result) +
                           "! - Could not save ID3V2 Tag. File = " + file,
                       true, true);
    }
    // The time is restored even after a failure; success needs both the save and the restore.
    const bool restored = RestoreModificationTime(file, modified);
    return saved && restored;
}

// Builds the frames in the loaded tag, or in a new one when the file has none or its tag reaches
// past the end.
int TagMapping::WriteId3v2(const std::string& file, const TMyMpegInfo& record, bool sub_track) {
    Tid3v2tag loaded;
    const Id3Result load = loaded.LoadFromFile(file, 0);
    // A file without an ID3v2 tag gets a new version 2.3 one; so does a file whose tag claims
    // more than the file holds, which the readers take as absent.
    const bool fresh = Id3Error(load) == kId3NoTag || Id3Error(load) == kId3TagBeyondEnd;
    Tid3v2tag created;
    Tid3v2tag& tag = fresh ? created : loaded;

    auto put = [&tag](std::string_view id, const std::string& text) {
        tag.SetText(id, CutText(text));
    };
    auto put_user = [&tag](std::string_view description, const std::string& value) {
        TxxxRecord txxx;
        txxx.value = CutText(value);
        tag.SetUserText(txxx, description);
    };
    // Title, album, comment and the version-2.3 year are written as one blank when empty.
    auto or_blank = [](const std::string& text) { return text.empty() ? std::string(" ") : text; };

    put("TIT2", or_blank(record.track_title));

    // Album "Various" with track "Singer" gives TPE1 "Singer" and JKAlbumArtist "Various". Album
    // "Band" with track "Band", or an empty album with track "Band", gives TPE1 "Band" and an
    // empty JKAlbumArtist, which reads back the same way.
    std::string album_artist = record.album_artist;
    std::string track_artist = record.track_artist;
    if (album_artist.empty()) {
        album_artist = track_artist;
    }
    if (track_artist == album_artist) {
        track_artist.clear();
    }
    if (!core::Trim(track_artist).empty()) {
        put("TPE1", track_artist);
        put_user(kAlbumArtistFrame, core::Trim(album_artist));
    } else {
        put("TPE1", album_artist);
        put_user(kAlbumArtistFrame, "");
    }
    // An album artist that another tagger put in TPE2 is read when nothing else gives one:
    // kept in step, so the tag reads back as written.
    if (tag.Frames().Find("TPE2") != 0) {
        put("TPE2", core::Trim(album_artist));
    }

    put("TCOM", record.composer);
    put("TPE3", record.conductor);
    put("TALB", or_blank(record.album_title));
    if (tag.Version() == 4) {
        // Version 2.4 has no TYER: the year is the recording time.
        put("TYER", "");
        put("TDRC", core::Trim(record.year));
    } else {
        put("TYER", or_blank(record.year));
    }
    put("TCON", record.genre);
    put("TRCK", record.track_number);

    CommRecord comm;
    // Deleting from the end keeps the indices not yet visited valid.
    for (int i = tag.Frames().Count(); i >= 1; --i) {
        if (tag.Frames().Id(i) == "COMM" && tag.GetCommentAt(comm, i) == kFrameOk) {
            tag.Frames().DeleteFrame(i);
        }
    }
    // Exactly one comment is written, in English with an empty description.
    comm = CommRecord{};
    comm.language = "ENG";
    comm.text = CutText(or_blank(record.comment));
    tag.SetComment(comm, "", "ENG");

    // "123~st2" is stored as "123".
    std::string key = record.database_key;
    if (sub_track) {
        key = key.substr(0, key.find(kSubTrackMark));
    }
    put_user(kKeyFrame, key);
    // "a\tb\rc" is stored as "a[|]b[||]c", which SubTracksFromTag decodes on reading.
    put_user(kSubTracksFrame,
             ReplaceAll(ReplaceAll(record.sub_tracks, "\t", kTabCode), "\r", kReturnCode));
    put_user(kCdIdFrame, record.original_cd_id);

    if (record.picture_changed != 0) {
        // The first APIC frame is reused or a new one added, then emptied.
        int index = tag.Frames().Find("APIC");
        const bool existed = index != 0;
        if (!existed) {
            index = tag.Frames().AddFrame("APIC");
        }
        tag.MakePlain(index);
        tag.CutFrameData(index, 0, 0);
        // New content is written only for non-empty picture bytes whose kind is not 2; otherwise
        // the frame stays empty.
        if (!(existed && record.picture_kind == 2) && !record.picture.empty() &&
            record.picture_kind != 2) {
            const std::string mime = record.picture_kind == 1 ? "IMAGE/JPG" : "IMAGE/BMP";
            // Encoding byte 0, the MIME type, its zero, picture type 0 and an empty description's
            // zero: the layout PictureOf parses back.
            Bytes content{0};
            content.insert(content.end(), mime.begin(), mime.end());
            content.insert(content.end(), {0, 0, 0});
            content.insert(content.end(), record.picture.begin(), record.picture.end());
            tag.PutFrameData(index, content, true, 0);
        }
    }
    // A fresh tag is saved as version 2.3.
    const Id3Result saved = fresh ? tag.SaveToFile(file, 3, 0, 0) : tag.SaveToFile("=", 255, 0, -1);
    if (!IsId3Error(saved)) {
        // Only successful saves are counted, for UpdatedTags.
        ++updated_tags_;
    }
    return saved;
}

} // namespace jk::metadata
