// jktag: shows a music file the way the program sees it, and writes ID3v2 text frames through the
// same tag code the program uses.
//
//   jktag [--pretty] FILE...                 one JSON object per file
//   jktag --set FRAME=TEXT [--set ...] FILE...
//
// Exit codes: 0 every file was read (or written), 1 at least one failed, 2 usage error.

#include "metadata/FileInfo.h"
#include "metadata/GenreList.h"
#include "metadata/Id3v1Tag.h"
#include "metadata/Id3v2Fallback.h"
#include "metadata/Id3v2Result.h"
#include "metadata/Id3v2Tag.h"
#include "metadata/Id3v2Text.h"
#include "metadata/MpegInfo.h"
#include "metadata/TMyMpegInfo.h"
#include "metadata/WavInfo.h"

#include "core/Utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace jk::metadata;

// Exit statuses returned by main: 0 when every file succeeded, 1 when any file failed or stdout
// could not be flushed, 2 for a usage error that stops before any file is touched.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "Usage: jktag [--pretty] FILE...\n"
    "       jktag --set FRAME=TEXT [--set FRAME=TEXT ...] [--pretty] FILE...\n"
    "\n"
    "Without --set, prints one JSON object per file (one line each, or indented with --pretty):\n"
    "the file kind, the MPEG or WAV header information, the ID3v1 tag, the ID3v2 tag with every\n"
    "frame, and the fields a library record would get from the file.\n"
    "\n"
    "With --set, writes ID3v2 frames into each FILE and prints the result codes as JSON:\n"
    "  TIT2=TEXT        a text frame (any T... frame except TXXX)\n"
    "  TXXX:DESC=TEXT   a user-text frame with the description DESC\n"
    "  COMM=TEXT        the comment with an empty description\n"
    "  COMM:DESC=TEXT   the comment with the description DESC\n"
    "An empty TEXT deletes the frame. A file without an ID3v2 tag gets a version 2.3 tag;\n"
    "an existing tag keeps its version.\n"
    "\n"
    "Exit status: 0 when every file was read (or written), 1 when any failed, 2 on a usage "
    "error.\n";

// ---------------------------------------------------------------------------------------------
// JSON output

// Appends `text` as a JSON string literal. Control characters are escaped, and bytes that are
// not well-formed UTF-8 become U+FFFD, so the output is always valid JSON in valid UTF-8
// whatever a tag holds.
void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    std::size_t pos = 0;
    while (pos < text.size()) {
        const jk::core::Utf8Char c = jk::core::DecodeUtf8Char(text, pos);
        // Advancing by at least one byte keeps the loop moving even when the decoder reports a
        // zero length for a broken sequence.
        pos += c.length == 0 ? 1 : c.length;
        // Each invalid sequence is replaced as a whole, so one bad multi-byte character yields a
        // single U+FFFD.
        if (!c.valid) {
            jk::core::AppendUtf8(out, jk::core::kReplacementChar);
            continue;
        }
        switch (c.code_point) {
        case U'"':
            out += "\\\"";
            break;
        case U'\\':
            out += "\\\\";
            break;
        case U'\b':
            out += "\\b";
            break;
        case U'\f':
            out += "\\f";
            break;
        case U'\n':
            out += "\\n";
            break;
        case U'\r':
            out += "\\r";
            break;
        case U'\t':
            out += "\\t";
            break;
        default:
            // Line and paragraph separators are escaped too: they break JavaScript readers.
            if (c.code_point < 0x20 || c.code_point == 0x7F || c.code_point == 0x2028 ||
                c.code_point == 0x2029) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04X",
                              static_cast<unsigned>(c.code_point));
                out += escape;
            } else {
                jk::core::AppendUtf8(out, c.code_point);
            }
        }
    }
    out += '"';
}

// Writes one JSON document into a string, either on one line or indented by two blanks.
class JsonWriter {
public:
    // Builds the document incrementally. Callers must pair each Begin with its End, and inside an
    // object each value must come right after a Key. Example: BeginObject, Field("a", 1),
    // Field("b", true), EndObject gives {"a":1,"b":true}.
    explicit JsonWriter(bool pretty) : pretty_(pretty) {}

    void BeginObject() { Open('{'); }
    void EndObject() { Close('}'); }
    void BeginArray() { Open('['); }
    void EndArray() { Close(']'); }

    // Sets after_key_ so that the next value goes straight after the colon, with no comma and no
    // line break.
    void Key(std::string_view key) {
        BeforeValue();
        AppendJsonString(out_, key);
        out_ += pretty_ ? ": " : ":";
        after_key_ = true;
    }
    void String(std::string_view value) {
        BeforeValue();
        AppendJsonString(out_, value);
    }
    void Int(std::int64_t value) {
        BeforeValue();
        out_ += std::to_string(value);
    }
    void Bool(bool value) {
        BeforeValue();
        out_ += value ? "true" : "false";
    }
    void Null() {
        BeforeValue();
        out_ += "null";
    }

    void Field(std::string_view key, std::string_view value) {
        Key(key);
        String(value);
    }
    void Field(std::string_view key, const char* value) {
        Key(key);
        String(value);
    }
    void Field(std::string_view key, std::int64_t value) {
        Key(key);
        Int(value);
    }
    // int and unsigned are widened to int64 first, so every integer field is printed by the same
    // to_string path without sign or overflow surprises.
    void Field(std::string_view key, int value) { Field(key, static_cast<std::int64_t>(value)); }
    void Field(std::string_view key, unsigned value) {
        Field(key, static_cast<std::int64_t>(value));
    }
    void Field(std::string_view key, bool value) {
        Key(key);
        Bool(value);
    }
    // Writes key: [ ... ]. An empty vector gives [] because Close sees that no element was
    // written.
    void StringArray(std::string_view key, const std::vector<std::string>& values) {
        Key(key);
        BeginArray();
        for (const std::string& value : values) {
            String(value);
        }
        EndArray();
    }

    const std::string& Text() const { return out_; }

private:
    // Runs before every key, value and opening bracket. For the first element of a container it
    // only breaks the line; for later ones it writes a comma first. In pretty mode, depth 1
    // indents by two blanks.
    void BeforeValue() {
        if (after_key_) {
            after_key_ = false;
            return;
        }
        if (!first_.empty()) {
            if (!first_.back()) {
                out_ += ',';
            }
            first_.back() = false;
            NewLine(first_.size());
        }
    }
    // The opening bracket is itself a value of the enclosing container, hence BeforeValue. It then
    // pushes a fresh "nothing written yet" flag.
    void Open(char bracket) {
        BeforeValue();
        out_ += bracket;
        first_.push_back(true);
    }
    // Reads back() without a check, so it must follow a matching Open. A container that got
    // elements closes on its own line at the parent's depth; an empty one closes at once as {} or
    // [].
    void Close(char bracket) {
        const bool empty = first_.back();
        first_.pop_back();
        if (!empty) {
            NewLine(first_.size());
        }
        out_ += bracket;
    }
    void NewLine(std::size_t depth) {
        if (pretty_) {
            out_ += '\n';
            out_.append(depth * 2, ' ');
        }
    }

    bool pretty_;
    std::string out_;
    std::vector<bool> first_; // per open container: no element written yet
    bool after_key_ = false;
};

// Only the low 16 bits are shown, always as four upper-case hex digits. For example, 0x12345
// prints as "0x2345".
std::string Hex16(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFF);
    return text;
}

// ---------------------------------------------------------------------------------------------
// Descriptions of the readers' codes

const char* Id3ErrorText(Id3Result code) {
    // Switches on the error part that Id3Error extracts from the combined result code, not on the
    // raw value. Unlisted codes fall to "unknown error".
    switch (Id3Error(code)) {
    case kId3Ok:
        return "ok";
    case kId3FileMissing:
        return "file missing or cannot be opened";
    case kId3FileLocked:
        return "file is not writable";
    case kId3ReadError:
        return "read error";
    case kId3WriteError:
        return "write error";
    case kId3IoError:
        return "input/output error";
    case kId3OffsetBeyondEnd:
        return "tag offset beyond the end of the file";
    case kId3NoTag:
        return "no ID3v2 tag";
    case kId3BadVersion:
        return "unsupported ID3v2 version";
    case kId3SaveRevision:
        return "cannot save with a non-zero revision";
    case kId3TagBeyondEnd:
        return "tag size runs past the end of the file";
    case kId3BadFrameId:
        return "invalid frame ID";
    case kId3TagTooLarge:
        return "tag too large";
    case kId3EncryptionChange:
        return "saving would change frame encryption";
    case kId3GroupingChange:
        return "saving would change frame grouping";
    case kId3NoDataLength:
        return "encrypted frame needs a data length";
    case kId3NothingToSave:
        return "no frames left to save";
    case kId3Corrupt:
        return "corrupt tag (inconsistent sizes, or the last load failed)";
    default:
        return "unknown error";
    }
}

// Texts for the frame-level result codes of the tag reader and writer. Unlisted codes give
// "unknown result".
const char* FrameCodeText(int code) {
    switch (code) {
    case kFrameOk:
        return "ok";
    case kFrameNotFound:
        return "not found";
    case kFrameEmpty:
        return "empty";
    case kFrameBadId:
        return "not a frame of this kind";
    case kFrameBadCharacter:
        return "undecodable character";
    case kFrameBadEncoding:
        return "unknown text encoding";
    case kFrameBadEncodingSet:
        return "bad encoding";
    case kFrameBadLanguage:
        return "bad language";
    case kFrameControlCharacter:
        return "stray control character";
    case kFrameEncrypted:
        return "encrypted";
    case kFrameBadCompression:
        return "compressed content does not inflate";
    case kFrameDeleted:
        return "deleted";
    default:
        return "unknown result";
    }
}

const char* VbrHeaderName(TAudioInfo::VbrHeader kind) {
    switch (kind) {
    case TAudioInfo::VbrHeader::Xing:
        return "Xing";
    case TAudioInfo::VbrHeader::Info:
        return "Info";
    case TAudioInfo::VbrHeader::Vbri:
        return "VBRI";
    case TAudioInfo::VbrHeader::None:
        break;
    }
    return "none";
}

// Version codes 1 and 2 print as themselves, code 3 prints as "2.5", and anything else prints as
// "reserved".
const char* MpegVersionName(int version) {
    switch (version) {
    case 1:
        return "1";
    case 2:
        return "2";
    case 3:
        return "2.5";
    default:
        return "reserved";
    }
}

// The program's rule: ".wav" is WAV, ".jkl" and ".m3u" are neither, anything else is MPEG.
enum class Kind { Mpeg, Wav, Other };

// Only the name decides the kind; the contents are never looked at. The extension is upper-cased
// first, so "a.Wav" is WAV and "list.m3u" is other. A name without an extension, such as "track",
// counts as MPEG.
Kind KindOfPath(const std::string& path) {
    const std::string extension =
        jk::core::ToUpperUtf8(std::filesystem::path(path).extension().string());
    if (extension == ".WAV") {
        return Kind::Wav;
    }
    if (extension == ".JKL" || extension == ".M3U") {
        return Kind::Other;
    }
    return Kind::Mpeg;
}

const char* KindName(Kind kind) {
    switch (kind) {
    case Kind::Mpeg:
        return "mpeg";
    case Kind::Wav:
        return "wav";
    case Kind::Other:
        break;
    }
    return "other";
}

// ---------------------------------------------------------------------------------------------
// Reading

// One reader set, reused for every file as the program does.
struct Readers {
    // A single instance serves every file in read mode. Each file calls LoadFromFile on the audio
    // or WAV reader before reading its status, so no earlier file's result is shown for a later
    // one.
    Readers() {
        audio.SetSearchLimit(TAudioInfo::kProgramSearchLimit);
        // The genre list the program ships beside its executables; the built-in standard list
        // stands in when it is missing.
        std::error_code error;
        // The genre list is looked for in the directory of the running executable, found through
        // the /proc/self/exe link. If that link cannot be read, or the list does not load, the
        // built-in list is used.
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error ||
            genres.LoadID3GenreList(self.parent_path().string()) != GenreList::LoadStatus::Loaded) {
            genres = GenreList::BuiltIn();
        }
        // Must come after the list has been chosen, so the record reader uses the same genre list
        // that the ID3v1 output uses.
        file_info.SetGenres(genres);
    }
    TAudioInfo audio;
    TWAVFile wav;
    GenreList genres;
    FileInfoReader file_info;
};

// Problems found while reading one file; they go to stderr and into the "error" field.
class Problems {
public:
    explicit Problems(std::string path) : path_(std::move(path)) {}
    // Each message is printed to stderr at once and also collected. Example: Add("a") then
    // Add("b") leaves Text() as "a; b".
    void Add(const std::string& message) {
        std::fprintf(stderr, "jktag: %s: %s\n", path_.c_str(), message.c_str());
        if (!text_.empty()) {
            text_ += "; ";
        }
        text_ += message;
    }
    // True once any message was added; both InspectFile and SetFile use it as their failure
    // result.
    bool Any() const { return !text_.empty(); }
    const std::string& Text() const { return text_; }

private:
    std::string path_;
    std::string text_;
};

// Always writes the status. The header details appear only when the read succeeded and the frame
// header is valid; otherwise the "mpeg" object holds only the status.
void WriteMpeg(JsonWriter& json, const TAudioInfo& audio) {
    json.Key("mpeg");
    json.BeginObject();
    json.Field("status", MpegStatusText(audio.Status()));
    const TMpegFrameHdr& header = audio.FrameHeader();
    // bit_rate_kbps comes from the first frame header, while average_bit_rate_bps comes from the
    // reader as a whole, so the two can differ for VBR files.
    if (audio.Status() == MpegStatus::Ok && header.Valid()) {
        json.Field("version", MpegVersionName(header.Version()));
        json.Field("layer", header.Layer());
        json.Field("bit_rate_kbps", header.BitRate());
        json.Field("average_bit_rate_bps", audio.BitRate());
        json.Field("sample_rate", header.SampleRate());
        json.Field("channel_mode", header.ChannelModeName());
        json.Field("vbr", audio.VBR());
        json.Field("vbr_header", VbrHeaderName(audio.HeaderKind()));
        json.Field("frames", audio.FrameCount());
        json.Field("playing_time_ms", audio.Duration());
        json.Field("first_frame_offset", audio.FirstFramePos());
        json.Field("audio_bytes", audio.AudioSize());
        json.Field("encoder_delay", audio.EncoderDelay());
        json.Field("encoder_padding", audio.EncoderPadding());
    }
    json.EndObject();
}

// As with MPEG, the status is always written, and the format details only when the WAV header was
// read as valid.
void WriteWav(JsonWriter& json, const TWAVFile& wav) {
    json.Key("wav");
    json.BeginObject();
    json.Field("status", WavStatusText(wav.Status()));
    if (wav.Valid()) {
        json.Field("channels", wav.Channels());
        json.Field("bits_per_sample", wav.BitsPerSample());
        json.Field("sample_rate", static_cast<std::int64_t>(wav.SampleRate()));
        json.Field("format_tag", static_cast<int>(wav.FormatTag()));
        json.Field("data_bytes", wav.DataSize());
        json.Field("duration_ms", wav.DurationMs());
    }
    json.EndObject();
}

// The ID3v1 tag from the last 128 bytes of the file; null when there is none.
void WriteId3v1(JsonWriter& json, const std::string& path, const GenreList& genres,
                Problems& problems) {
    // The key is written first, so every path below must write exactly one value: null or an
    // object.
    json.Key("id3v1");
    std::uint8_t bytes[TID3v1Tag::kTagSize];
    std::size_t got = 0;
    // got stays 0 unless a regular file of at least kTagSize bytes yields its last kTagSize bytes.
    // Short files, non-regular files and open failures all hand Decode zero bytes.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_size >= static_cast<off_t>(TID3v1Tag::kTagSize)) {
        const ssize_t n =
            pread(fd, bytes, sizeof bytes, st.st_size - static_cast<off_t>(sizeof bytes));
        // A failed read is reported as a problem but still leads to Decode with zero bytes. A
        // short read passes on only the bytes actually read.
        if (n < 0) {
            problems.Add(std::string("ID3v1 tag: ") + std::strerror(errno));
        } else {
            got = static_cast<std::size_t>(n);
        }
    }
    // The descriptor is closed before decoding, on every path where it was opened.
    if (fd >= 0) {
        close(fd);
    }
    TID3v1Tag tag;
    if (!tag.Decode(bytes, got)) {
        json.Null();
        return;
    }
    json.BeginObject();
    json.Field("version", tag.IsVersion11() ? "1.1" : "1.0");
    json.Field("title", tag.Title());
    json.Field("artist", tag.Artist());
    json.Field("album", tag.Album());
    json.Field("year", tag.Year());
    json.Field("comment", tag.Comment());
    json.Field("track", tag.Track());
    json.Field("genre_number", tag.GenreNumber());
    // A genre number the list does not know gives an empty "genre" string, while genre_number
    // still shows the raw value.
    const std::string* genre = genres.NameOf(tag.GenreNumber());
    json.Field("genre", genre != nullptr ? std::string_view(*genre) : std::string_view());
    json.EndObject();
}

// Writes the decode result of a frame when it is not plain success.
void WriteDecodeStatus(JsonWriter& json, int code) {
    // A successful decode adds no field, so decode_status appears only on frames that had trouble.
    if (code != kFrameOk) {
        json.Field("decode_status", FrameCodeText(code));
    }
}

// A Latin-1 string ending at a zero byte (MIME types, URLs), as UTF-8.
std::string Latin1Until0(std::span<const std::uint8_t> content, std::size_t& pos) {
    // Copies bytes up to the first zero and leaves pos just past that zero. Example:
    // "image/png\0..." gives "image/png" with pos at index 10. Without a zero, pos stops at the
    // end of the content.
    std::string text;
    while (pos < content.size() && content[pos] != 0) {
        text += static_cast<char>(content[pos]);
        ++pos;
    }
    if (pos < content.size()) {
        ++pos; // the terminator
    }
    return jk::core::Latin1ToUtf8(text);
}

// The contents of one frame as text, by its kind.
void WriteFrameContent(JsonWriter& json, Tid3v2tag& tag, int index, const std::string& id,
                       const Bytes& data) {
    // Lays out each frame by its ID. For the frames handled here, byte 0 is the text encoding; for
    // URL frames other than WXXX, byte 0 is already part of the URL.
    const std::span<const std::uint8_t> content(data);
    if (content.empty()) {
        json.Field("empty", true);
        return;
    }
    const std::uint8_t encoding = content[0];
    // Comments are decoded by the tag's own accessor for this frame index rather than from the raw
    // bytes, so this shows what the program itself reads.
    if (id == "COMM") {
        CommRecord comment;
        const int code = tag.GetCommentAt(comment, index);
        json.Field("encoding", static_cast<int>(comment.encoding));
        json.Field("language", comment.language);
        json.Field("description", comment.description);
        json.Field("text", comment.text);
        WriteDecodeStatus(json, code);
    } else if (id == "TXXX") {
        // TXXX holds a description ending at its terminator, followed by one or more values in the
        // same encoding. The values are decoded only if the description decoded cleanly.
        std::size_t pos = 1;
        std::string description;
        std::vector<std::string> values;
        int code = DecodeId3String(content, pos, encoding, false, description);
        if (code == kFrameOk) {
            code = DecodeId3StringList(content, pos, encoding, values);
        }
        json.Field("encoding", static_cast<int>(encoding));
        json.Field("description", description);
        json.StringArray("values", values);
        WriteDecodeStatus(json, code);
    } else if (id[0] == 'T') {
        std::vector<std::string> values;
        const int code = DecodeId3StringList(content, 1, encoding, values);
        json.Field("encoding", static_cast<int>(encoding));
        json.StringArray("values", values);
        WriteDecodeStatus(json, code);
    } else if (id == "USLT") {
        // USLT holds one encoding byte, a three-byte language, the description, then the lyrics,
        // so decoding starts at byte 4. Content shorter than 4 bytes counts as empty.
        std::size_t pos = 4;
        std::string description;
        std::string text;
        int code = content.size() < pos ? kFrameEmpty : kFrameOk;
        if (code == kFrameOk) {
            code = DecodeId3String(content, pos, encoding, false, description);
        }
        if (code == kFrameOk) {
            code = DecodeId3String(content, pos, encoding, true, text);
        }
        json.Field("encoding", static_cast<int>(encoding));
        // The language is bytes 1 to 3, taken as Latin-1. With fewer than 4 bytes it is shown as
        // an empty string.
        json.Field("language", content.size() >= 4 ? jk::core::Latin1ToUtf8(std::string(
                                                         content.begin() + 1, content.begin() + 4))
                                                   : std::string());
        json.Field("description", description);
        json.Field("text", text);
        WriteDecodeStatus(json, code);
    } else if (id == "APIC") {
        // APIC holds the encoding byte, a Latin-1 MIME type ending in a zero, one picture-type
        // byte, and the description; everything after that is the picture. If nothing follows the
        // MIME type, picture_type stays -1 and the code stays empty.
        std::size_t pos = 1;
        const std::string mime = Latin1Until0(content, pos);
        int picture_type = -1;
        std::string description;
        int code = kFrameEmpty;
        if (pos < content.size()) {
            picture_type = content[pos++];
            code = DecodeId3String(content, pos, encoding, false, description);
        }
        json.Field("encoding", static_cast<int>(encoding));
        json.Field("mime", mime);
        json.Field("picture_type", picture_type);
        json.Field("description", description);
        // pos never passes the end here, so the guard only keeps the subtraction from wrapping.
        // Example: 100 content bytes with pos 20 after the description gives 80 picture bytes.
        json.Field("picture_bytes",
                   static_cast<std::int64_t>(pos <= content.size() ? content.size() - pos : 0));
        WriteDecodeStatus(json, code);
    } else if (id == "WXXX") {
        // WXXX holds a description in the given encoding, followed by the URL, which is always
        // Latin-1.
        std::size_t pos = 1;
        std::string description;
        const int code = DecodeId3String(content, pos, encoding, false, description);
        json.Field("encoding", static_cast<int>(encoding));
        json.Field("description", description);
        json.Field("url", Latin1Until0(content, pos));
        WriteDecodeStatus(json, code);
    } else if (id[0] == 'W') {
        std::size_t pos = 0;
        json.Field("url", Latin1Until0(content, pos));
    }
    // Any other frame: its ID and size say all there is to show.
}

// The ID3v2 tag at the start of the file, with every frame; null when there is none.
void WriteId3v2(JsonWriter& json, const std::string& path, Problems& problems) {
    json.Key("id3v2");
    Tid3v2tag tag;
    // The tag is looked for at offset 0, at the very start of the file.
    const Id3Result result = tag.LoadFromFile(path, 0);
    // These three results mean there is no tag to show, and they add no problem, so a file without
    // ID3v2 still counts as read.
    if (Id3Error(result) == kId3NoTag || Id3Error(result) == kId3FileMissing ||
        Id3Error(result) == kId3OffsetBeyondEnd) {
        // No tag, or no file to hold one (the header readers report the file itself).
        json.Null();
        return;
    }
    json.BeginObject();
    // The full combined result code, including any warning bits, is always shown in hex.
    json.Field("result", Hex16(result));
    if (Id3Error(result) == kId3BadVersion) {
        // Version 2.2 (and anything else the main reader refuses) is read by the fallback reader
        // as the program does.
        TID3v2 fallback;
        // For a version 2 tag found by the fallback reader, its fields are the whole answer: the
        // object is closed here and no error is recorded. Any other outcome goes on to report the
        // main reader's error and to list its frames.
        if (fallback.Read(path) && fallback.present) {
            json.Field("version", static_cast<int>(fallback.version));
            json.Field("reader", "fallback");
            json.Field("size", static_cast<std::int64_t>(fallback.total_size));
            json.Key("fields");
            json.BeginObject();
            json.Field("title", fallback.title);
            json.Field("artist", fallback.artist);
            json.Field("album", fallback.album);
            json.Field("track", fallback.track);
            json.Field("year", fallback.year);
            json.Field("genre", fallback.genre);
            json.Field("comment", fallback.comment);
            json.Field("composer", fallback.composer);
            json.Field("encoder", fallback.encoder);
            json.Field("copyright", fallback.rights);
            json.Field("language", fallback.language);
            json.Field("url", fallback.url);
            json.EndObject();
            if (fallback.version == 2) {
                json.EndObject();
                return;
            }
        }
    }
    if (IsId3Error(result)) {
        const std::string message = std::string("ID3v2 tag: ") + Id3ErrorText(result);
        json.Field("error", message);
        problems.Add(message);
    }
    // The header fields are skipped for a refused version, since the main reader did not load the
    // header.
    if (Id3Error(result) != kId3BadVersion) {
        json.Field("version", static_cast<int>(tag.Version()));
        json.Field("revision", static_cast<int>(tag.Revision()));
        json.Field("size", static_cast<std::int64_t>(tag.Size()));
        json.Field("flags", static_cast<int>(tag.Flags()));
        json.Field("padding", static_cast<std::int64_t>(tag.Padding()));
        // The low byte of the result holds warnings, shown apart from the error.
        if ((result & 0xFF) != 0) {
            json.Field("warnings", Hex16(result & 0xFF));
        }
    }
    json.Key("frames");
    json.BeginArray();
    TFrameIndex& frames = tag.Frames();
    // Frames are numbered from 1 to Count(), inclusive.
    for (int index = 1; index <= frames.Count(); ++index) {
        const Id3v2Frame& frame = frames.Frame(index);
        const std::string id = frame.id;
        json.BeginObject();
        json.Field("id", id);
        if (frame.status_flags != 0 || frame.format_flags != 0) {
            json.Field("status_flags", static_cast<int>(frame.status_flags));
            json.Field("format_flags", static_cast<int>(frame.format_flags));
        }
        Bytes data;
        // GetFrameData yields the decoded content, for example after inflating. When it fails, the
        // size shown is that of the stored content and no content layout is attempted.
        const int code = tag.GetFrameData(index, data);
        if (code != kFrameOk) {
            json.Field("size", static_cast<std::int64_t>(frames.Frame(index).content.size()));
            json.Field("decode_status", FrameCodeText(code));
        } else {
            json.Field("size", static_cast<std::int64_t>(data.size()));
            WriteFrameContent(json, tag, index, id, data);
        }
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
}

// "The fields a record would get": what ReadFileInfo makes of the file.
void WriteRecord(JsonWriter& json, const TMyMpegInfo& r) {
    // Numeric flags and enums are cast to int so they appear as numbers, as the record stores
    // them.
    json.Key("record");
    json.BeginObject();
    json.Field("AlbumArtist", r.album_artist);
    json.Field("TrackArtist", r.track_artist);
    json.Field("Composer", r.composer);
    json.Field("Conductor", r.conductor);
    json.Field("AlbumTitle", r.album_title);
    json.Field("TrackTitle", r.track_title);
    json.Field("TrackNumber", r.track_number);
    json.Field("Comment", r.comment);
    json.Field("Genre", r.genre);
    json.Field("Year", r.year);
    json.Field("OriginalCDID", r.original_cd_id);
    json.Field("PlayingTime", r.playing_time);
    json.Field("DatabaseKey", r.database_key);
    json.Field("BitRate", r.bit_rate);
    json.Field("VBR", static_cast<int>(r.vbr));
    json.Field("SampleRate", r.sample_rate);
    json.Field("Mode", r.mode);
    json.Field("HasID3v1", static_cast<int>(r.has_id3v1));
    json.Field("HasID3v2", static_cast<int>(r.has_id3v2));
    json.Field("ID3Version", r.id3_version);
    json.Field("FileName", r.file_name);
    json.Field("FileSizeText", r.file_size_text);
    json.Field("FileDateText", r.file_date_text);
    json.Field("FileTimeText", r.file_time_text);
    json.Field("FileKind", static_cast<int>(r.file_kind));
    json.Field("ReadOnly", static_cast<int>(r.read_only));
    json.Field("Online", static_cast<int>(r.online));
    json.Field("Dereferenced", static_cast<int>(r.dereferenced));
    json.Field("SubTracks", r.sub_tracks);
    json.Field("PictureKind", static_cast<int>(r.picture_kind));
    json.EndObject();
}

// Reads one file into one JSON object; false when anything could not be read.
bool InspectFile(Readers& readers, const std::string& path, bool pretty, std::string& out) {
    // Every path ends with the object closed and the text in `out`, so one failed file never stops
    // the ones after it.
    JsonWriter json(pretty);
    Problems problems(path);
    json.BeginObject();
    json.Field("path", path);

    struct stat st {};
    // The kind is printed even for a missing file, since it depends only on the name.
    const bool exists = stat(path.c_str(), &st) == 0;
    const Kind kind = KindOfPath(path);
    json.Field("kind", KindName(kind));
    if (!exists) {
        problems.Add(std::string("cannot open: ") + std::strerror(errno));
    } else if (!S_ISREG(st.st_mode)) {
        problems.Add("not a regular file");
    } else {
        json.Field("size", static_cast<std::int64_t>(st.st_size));
        // Other files (playlist and .jkl names) get no header and no tag sections, but still get
        // the record below.
        if (kind == Kind::Mpeg) {
            readers.audio.LoadFromFile(path);
            WriteMpeg(json, readers.audio);
            if (readers.audio.Status() != MpegStatus::Ok) {
                problems.Add(MpegStatusText(readers.audio.Status()));
            }
        } else if (kind == Kind::Wav) {
            readers.wav.LoadFromFile(path);
            WriteWav(json, readers.wav);
            if (!readers.wav.Valid()) {
                problems.Add(std::string("WAV header: ") + WavStatusText(readers.wav.Status()));
            }
        }
        if (kind != Kind::Other) {
            WriteId3v1(json, path, readers.genres, problems);
            WriteId3v2(json, path, problems);
        }
        // The program always reads absolute paths.
        std::error_code error;
        // If the absolute path cannot be formed, the path as given is used.
        const std::filesystem::path absolute = std::filesystem::absolute(path, error);
        TMyMpegInfo record;
        // The record is shown as far as it could be filled, and the problems above say why.
        static_cast<void>(readers.file_info.ReadFileInfo(
            error ? path : absolute.lexically_normal().string(), record));
        WriteRecord(json, record);
    }
    if (problems.Any()) {
        json.Field("error", problems.Text());
    }
    json.EndObject();
    out = json.Text();
    // False when any problem was added by the header readers, the ID3v1 read or the ID3v2 read.
    return !problems.Any();
}

// ---------------------------------------------------------------------------------------------
// Writing

enum class SetKind { Text, UserText, Comment };

// One parsed --set argument. The fields that matter depend on kind: id for Text, description for
// UserText and Comment.
struct SetRequest {
    std::string argument; // as given, for the report
    SetKind kind = SetKind::Text;
    std::string id;          // text frame ID
    std::string description; // TXXX and COMM
    std::string text;        // empty = delete
};

// Parses "FRAME=TEXT"; false with `error` filled when the frame is not one jktag can write.
bool ParseSet(const std::string& argument, SetRequest& request, std::string& error) {
    // The split is at the first '=', so the text may contain '='. For example, "TIT2=a=b" sets the
    // title to "a=b".
    const std::size_t equals = argument.find('=');
    if (equals == std::string::npos) {
        error = "--set needs FRAME=TEXT: " + argument;
        return false;
    }
    std::string frame = argument.substr(0, equals);
    request.argument = argument;
    request.text = argument.substr(equals + 1);
    std::string description;
    bool has_description = false;
    // A description is whatever follows the first ':' in the frame part. Only the frame ID is
    // upper-cased, so "txxx:Mood=calm" becomes a TXXX frame with description "Mood" and text
    // "calm".
    if (const std::size_t colon = frame.find(':'); colon != std::string::npos) {
        description = frame.substr(colon + 1);
        frame.resize(colon);
        has_description = true;
    }
    frame = jk::core::ToUpperUtf8(frame);
    if (frame == "TXXX") {
        if (!has_description) {
            error = "TXXX needs a description: TXXX:DESCRIPTION=TEXT";
            return false;
        }
        request.kind = SetKind::UserText;
        request.description = description;
        return true;
    }
    // COMM without ':' gets an empty description, which selects the comment with an empty
    // description.
    if (frame == "COMM") {
        request.kind = SetKind::Comment;
        request.description = description;
        return true;
    }
    // A plain text frame must be four characters, start with 'T', pass the index's ID check, and
    // carry no description. "TIT2:x=y" and "WXXX=..." are both refused.
    if (has_description || frame.size() != 4 || frame[0] != 'T' || !TFrameIndex::IsValidId(frame)) {
        error = "not a frame jktag can write (a text frame T..., TXXX:DESC or COMM[:DESC]): " +
                argument;
        return false;
    }
    request.kind = SetKind::Text;
    request.id = frame;
    return true;
}

// The comment language: the one the matching frame already has, else the program's "ENG".
std::string CommentLanguage(Tid3v2tag& tag, const std::string& description) {
    // The lookup passes an empty third argument; a match counts only if its stored language is
    // exactly three characters long.
    CommRecord existing;
    if (tag.GetComment(existing, description, "") == kFrameOk && existing.language.size() == 3) {
        return existing.language;
    }
    return "ENG";
}

bool SetFile(const std::string& path, const std::vector<SetRequest>& requests, bool pretty,
             std::string& out) {
    JsonWriter json(pretty);
    Problems problems(path);
    json.BeginObject();
    json.Field("path", path);

    // Tags go into MPEG files only: an ID3v2 tag in front of a WAV file or a non-audio file
    // would damage it for every other program.
    bool writable = true;
    // Writing requires both an MPEG name and an MPEG header that reads without error. Otherwise
    // nothing is loaded or saved, and the file counts as failed.
    if (KindOfPath(path) != Kind::Mpeg) {
        problems.Add("not an MPEG audio file by its name; no tag written");
        writable = false;
    } else {
        TAudioInfo audio;
        audio.SetSearchLimit(TAudioInfo::kProgramSearchLimit);
        if (audio.LoadFromFile(path) != MpegStatus::Ok) {
            problems.Add(std::string(MpegStatusText(audio.Status())) + "; no tag written");
            writable = false;
        }
    }

    if (writable) {
        Tid3v2tag tag;
        // Loads at offset 0, as InspectFile does.
        const Id3Result loaded = tag.LoadFromFile(path, 0);
        // 255 is passed to SaveToFile for a loaded tag, both as version and as revision. A fresh
        // tag is saved as version 3, revision 0.
        int version = 255;
        if (Id3Error(loaded) == kId3NoTag || Id3Error(loaded) == kId3TagBeyondEnd) {
            // A fresh tag, written in front of the audio as version 2.3 (in place of a tag that
            // claims more than the file holds, which counts as none).
            tag = Tid3v2tag();
            version = 3;
        }
        json.Field("load_result", Hex16(loaded));
        bool set_ok = true;
        json.Key("set");
        json.BeginArray();
        // Requests are applied in command-line order to the tag held in memory, so a later --set
        // on the same frame wins.
        for (const SetRequest& request : requests) {
            int code = kFrameOk;
            switch (request.kind) {
            case SetKind::Text:
                code = tag.SetText(request.id, request.text);
                break;
            case SetKind::UserText: {
                TxxxRecord record;
                record.encoding = kEncodingLatin1;
                record.description = request.description;
                record.value = request.text;
                code = tag.SetUserText(record, request.description);
                break;
            }
            case SetKind::Comment: {
                CommRecord record;
                record.encoding = kEncodingLatin1;
                record.language = CommentLanguage(tag, request.description);
                record.description = request.description;
                record.text = request.text;
                code = tag.SetComment(record, request.description, "");
                break;
            }
            }
            json.BeginObject();
            // The report uses the argument up to '=' as typed, before upper-casing.
            json.Field("frame", request.argument.substr(0, request.argument.find('=')));
            json.Field("code", code);
            json.Field("status", FrameCodeText(code));
            json.EndObject();
            // A deletion counts as success. Any other non-ok code stops the save for the whole
            // file, leaving it on disk as it was.
            if (code != kFrameOk && code != kFrameDeleted) {
                problems.Add("--set " + request.argument + ": " + FrameCodeText(code));
                set_ok = false;
            }
        }
        json.EndArray();
        if (set_ok) {
            // SaveToFile is reached only when every request succeeded. Its result decides "saved"
            // and, on failure, adds a problem.
            const Id3Result saved = tag.SaveToFile(path, version, version == 255 ? 255 : 0, 0);
            json.Field("save_result", Hex16(saved));
            json.Field("saved", !IsId3Error(saved));
            if (IsId3Error(saved)) {
                problems.Add(std::string("tag not saved: ") + Id3ErrorText(saved) + " (" +
                             Hex16(saved) + ")");
            }
        } else {
            json.Field("saved", false);
        }
    }
    if (problems.Any()) {
        json.Field("error", problems.Text());
    }
    json.EndObject();
    out = json.Text();
    return !problems.Any();
}

int Usage(const std::string& message) {
    // The message and then the full usage text go to stderr; the caller returns 2 before any file
    // is processed.
    std::fprintf(stderr, "jktag: %s\n%s", message.c_str(), kUsage);
    return kExitUsage;
}

} // namespace

int main(int argc, char** argv) {
    bool pretty = false;
    std::vector<SetRequest> requests;
    std::vector<std::string> files;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Anything not starting with '-', the lone "-", an empty argument, and everything after
        // "--" are files. Options and files may be mixed in any order.
        if (options_done || argument.empty() || argument[0] != '-' || argument == "-") {
            files.push_back(argument);
        } else if (argument == "--") {
            options_done = true;
        } else if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return kExitOk;
        } else if (argument == "--pretty") {
            pretty = true;
        } else if (argument == "--set" || argument.rfind("--set=", 0) == 0) {
            std::string value;
            if (argument == "--set") {
                if (i + 1 >= argc) {
                    return Usage("--set needs FRAME=TEXT");
                }
                value = argv[++i];
            } else {
                value = argument.substr(6);
            }
            SetRequest request;
            std::string error;
            if (!ParseSet(value, request, error)) {
                return Usage(error);
            }
            requests.push_back(request);
        } else {
            return Usage("unknown option " + argument);
        }
    }
    if (files.empty()) {
        return Usage("no file given");
    }

    bool all_ok = true;
    std::string text;
    // A single --set switches the whole run to writing. Readers, with its genre-list loading, is
    // built only for reading.
    if (!requests.empty()) {
        for (const std::string& path : files) {
            // The file is processed before all_ok is tested, so every file is handled even after a
            // failure. Each result is printed as one line, in the order the files were given.
            all_ok = SetFile(path, requests, pretty, text) && all_ok;
            std::fputs((text + '\n').c_str(), stdout);
        }
    } else {
        Readers readers;
        for (const std::string& path : files) {
            all_ok = InspectFile(readers, path, pretty, text) && all_ok;
            std::fputs((text + '\n').c_str(), stdout);
        }
    }
    // A failed flush of the JSON output overrides the per-file results and returns 1.
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "jktag: cannot write the output\n");
        return kExitFailed;
    }
    return all_ok ? kExitOk : kExitFailed;
}
