#include "metadata/FileInfo.h"

#include "metadata/ByteSource.h"

#include "core/EventLog.h"
#include "core/TextUtils.h"
#include "core/Utf8.h"
#include "metadata/TagMapping.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jk::metadata {
namespace {

namespace fs = std::filesystem;

// An MPEG file with a VBR header that gives no byte count: the average bit rate counts the
// whole file less this much for the tags.
constexpr std::int64_t kTagAllowance = 256;
// WAV files shorter or at a lower rate than these are not tracks worth playing.
constexpr double kMinWavSeconds = 10.0;
constexpr std::uint32_t kMinWavRate = 22050;

// The first read of a file: enough for a small ID3v2 tag and the first frames.
constexpr std::int64_t kInitialHead = 8192;
// Read after the ID3v2 tags: the first chunk the frame search reads, which holds the first
// frame's VBR header and the next frame's header when the audio starts right after the tags.
// Anything further is read from the file when asked for.
constexpr std::int64_t kFrameWindow = 4608;
constexpr std::int64_t kId3v2HeaderBytes = 10;

enum class Kind { Mpeg, Wav, Neither };

// True when `ext` is `upper` (ASCII capitals) with letters in any case. No character outside
// ASCII has an ASCII capital among the letters compared, so bytes suffice.
bool IsExtension(std::string_view ext, std::string_view upper) {
    if (ext.size() != upper.size()) {
        return false;
    }
    for (std::size_t i = 0; i < ext.size(); ++i) {
        const char c = ext[i];
        if (((c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c) != upper[i]) {
            return false;
        }
    }
    return true;
}

Kind KindOf(const std::string& path) {
    const std::string_view whole = path;
    const std::size_t slash = whole.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? whole : whole.substr(slash + 1);
    const auto dot = name.rfind('.');
    const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot);
    if (IsExtension(ext, ".WAV")) {
        return Kind::Wav;
    }
    if (IsExtension(ext, ".JKL") || IsExtension(ext, ".M3U")) {
        return Kind::Neither;
    }
    return Kind::Mpeg;
}

bool DefaultMpegQuery(const std::string& path, MpegQueryResult& result) {
    TAudioInfo info;
    info.SetSearchLimit(FileInfoReader::kQuerySearchLimit);
    if (info.LoadFromFile(path) != MpegStatus::Ok || info.Duration() <= 0) {
        return false;
    }
    result.duration_ms = info.Duration();
    result.bit_rate_kbps = info.FrameHeader().BitRate();
    result.sample_rate_hz = info.FrameHeader().SampleRate();
    result.channel_mode = info.FrameHeader().ChannelMode();
    return true;
}

// Whether this user may write the open file `fd`: the access check on the file itself, or
// through `path` where the kernel cannot check a descriptor.
bool CanWrite(int fd, const std::string& path) {
    if (faccessat(fd, "", W_OK, AT_EMPTY_PATH) == 0) {
        return true;
    }
    if (errno == EINVAL || errno == ENOSYS) {
        return access(path.c_str(), W_OK) == 0;
    }
    return false;
}

std::string ThousandsSeparator() {
    std::string separator;
    const locale_t locale = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (locale != static_cast<locale_t>(0)) {
        const char* sep = nl_langinfo_l(THOUSEP, locale);
        if (sep != nullptr) {
            separator = sep;
        }
        freelocale(locale);
    }
    return separator.empty() ? "," : separator;
}

} // namespace

namespace {

// The file part that comes from the file's attributes: date (with `date_texts`), time and size
// texts, and the average bit rate of a VBR file: `vbr_bps` (from the VBR header's frame and
// byte counts) when known, else from the file's size. A negative `size` means they are unknown.
void FinishFilePart(std::time_t mtime, std::int64_t size, bool date_texts, std::int64_t vbr_bps,
                    TMyMpegInfo& record) {
    if (size >= 0 && date_texts) {
        std::tm local{};
        if (localtime_r(&mtime, &local) != nullptr) {
            record.file_date_text = core::EventLog::Instance().DateText(local);
            record.file_time_text = core::EventLog::Instance().TimeText(local);
        }
    }
    record.file_size_text = FormatFileSize(size);

    if (record.vbr == 1 && vbr_bps > 0) {
        // The stream's own average: tags and padding around it do not count, so it stays the
        // same when a tag is written and agrees with other readers.
        record.bit_rate = std::to_string((vbr_bps + 500) / 1000);
    } else if (record.vbr == 1) {
        const std::string playing = core::Trim(record.playing_time);
        const int ms = core::StrToIntOrZero(playing);
        if (core::IsNumber(playing) && ms != 0 && size >= 0) {
            const double kbps = static_cast<double>(size - kTagAllowance) * 8.0 / ms;
            record.bit_rate = std::to_string(std::llround(kbps));
        } else {
            record.bit_rate = "VBR";
        }
    }
}

} // namespace

std::string FormatFileSize(std::int64_t size) {
    if (size < 0) {
        return "-1";
    }
    static const std::string separator = ThousandsSeparator();
    const std::string digits = std::to_string(size);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += separator;
        }
        out += digits[i];
    }
    return out;
}

std::string NormaliseTrackNumber(const std::string& track_number) {
    if (!core::IsNumber(track_number)) {
        return {};
    }
    // IsNumber guarantees digits only; a value beyond int range is far above 99 anyway.
    const std::string trimmed = core::Trim(track_number);
    const std::string digits = trimmed[0] == '-' ? trimmed.substr(1) : trimmed;
    long long n = digits.size() > 12 ? 1000 : std::stoll(digits);
    if (n > 0 && n % 256 == 0) {
        n /= 256;
    }
    if (n > 99) {
        n = 0;
    }
    return core::PadLeftZeros(std::to_string(n), 2);
}

FileInfoReader::FileInfoReader() : genres_(GenreList::BuiltIn()) {
    audio_info_.SetSearchLimit(TAudioInfo::kProgramSearchLimit);
}

void FileInfoReader::SetVolumeLabelFunction(VolumeLabelFunction function) {
    volume_label_ = std::move(function);
}

void FileInfoReader::SetMpegQueryFunction(MpegQueryFunction function) {
    mpeg_query_ = std::move(function);
}

bool FileInfoReader::CheckOnline(const std::string& path, std::string& label,
                                 bool& read_only) const {
    label.clear();
    read_only = false;
    if (path.empty() || path[0] != '/') {
        return false;
    }
    if (volume_label_) {
        label = volume_label_(path);
        if (label == "NR") {
            label.clear();
            return false;
        }
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    // No write bits means read-only even for a user (root) whom access() would let write.
    read_only =
        (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path.c_str(), W_OK) != 0;
    return true;
}

bool FileInfoReader::ReadFileInfo(const std::string& path, TMyMpegInfo& record) {
    std::time_t modified = 0;
    return Read(path, record, modified, false);
}

bool FileInfoReader::ReadFileInfoForScan(const std::string& path, TMyMpegInfo& record,
                                         std::time_t& modified) {
    return Read(path, record, modified, true);
}

bool FileInfoReader::Read(const std::string& path, TMyMpegInfo& record, std::time_t& modified,
                          bool for_scan) {
    modified = 0;
    for_scan_ = for_scan;
    failure_.clear();
    record.ResetFilePart(path);
    record.ResetTagPart();
    if (path.empty()) {
        return false;
    }

    // A symbolic link plays the part of a shortcut: its final target is the file. Opening the
    // path without following a link tells a link apart and opens anything else in one call;
    // non-blocking so that a FIFO with a music name cannot stall the open.
    constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    std::string target = path;
    int fd = open(path.c_str(), kOpenFlags | O_NOFOLLOW);
    int open_error = fd < 0 ? errno : 0;
    if (fd < 0 && open_error == ELOOP) {
        std::error_code ec;
        const fs::path resolved = fs::canonical(path, ec);
        if (ec) {
            return false; // a dangling link
        }
        target = resolved.string();
        fd = open(target.c_str(), kOpenFlags);
        open_error = fd < 0 ? errno : 0;
    }
    struct FdCloser {
        int fd;
        ~FdCloser() {
            if (fd >= 0) {
                close(fd);
            }
        }
    } closer{fd};
    record.dereferenced = target != path ? 1 : 0;
    record.file_name = target;

    if (target[0] != '/') {
        return false;
    }
    std::string label;
    if (volume_label_) {
        label = volume_label_(target);
        if (label == "NR") {
            return false;
        }
    }
    if (fd < 0) {
        if (open_error == ENOENT || open_error == ENOTDIR) {
            return false;
        }
        // It may exist without being readable: let the path-based checks judge and log it.
        return ReadByPath(target, record, modified);
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    modified = st.st_mtime;
    record.volume_label = label;
    record.online = 1;
    return ReadOpenFile(fd, st, target, record);
}

bool FileInfoReader::ExtendHead(int fd, std::int64_t file_size, std::int64_t wanted) {
    const auto want = static_cast<std::size_t>(std::clamp<std::int64_t>(wanted, 0, file_size));
    if (want <= head_size_) {
        return true;
    }
    if (head_.size() < want) {
        head_.resize(want);
    }
    while (head_size_ < want) {
        const ssize_t n =
            pread(fd, head_.data() + head_size_, want - head_size_, static_cast<off_t>(head_size_));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n == 0; // a file that shrank meanwhile just gives less
        }
        head_size_ += static_cast<std::size_t>(n);
    }
    return true;
}

bool FileInfoReader::ReadOpenFile(int fd, const struct stat& st, const std::string& path,
                                  TMyMpegInfo& record) {
    // No write bits means read-only even for a user (root) whom the access check would let
    // write. The check runs on the open file, so the path is not looked up again.
    const bool any_write_bits = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    // A search stores nothing of it: the check is left out (the tag is only read).
    const bool writable = any_write_bits && (for_scan_ || CanWrite(fd, path));
    record.read_only = (writable || for_scan_) ? 0 : 1;

    const std::int64_t size = st.st_size;
    const Kind kind = KindOf(path);
    bool got_info = false;
    head_size_ = 0;
    if (kind != Kind::Neither) {
        // The head: the ID3v2 tags in front of the audio and a window for the first frames.
        // A tag that claims to run past the end of the file is not read.
        bool head_ok = ExtendHead(fd, size, kInitialHead);
        std::int64_t audio_start = 0;
        for (int i = 0; head_ok && kind == Kind::Mpeg && i < TAudioInfo::kMaxLeadingTags; ++i) {
            if (audio_start + kId3v2HeaderBytes > size) {
                break;
            }
            head_ok = ExtendHead(fd, size, audio_start + kId3v2HeaderBytes);
            if (!head_ok ||
                head_size_ < static_cast<std::size_t>(audio_start + kId3v2HeaderBytes)) {
                break;
            }
            const std::int64_t tag = TAudioInfo::LeadingTagSize(head_.data() + audio_start);
            if (tag == 0 || audio_start + tag > size) {
                break;
            }
            audio_start += tag;
        }
        if (head_ok) {
            head_ok = ExtendHead(fd, size, audio_start + kFrameWindow);
        }
        if (!head_ok) {
            head_size_ = 0; // the readers meet the error themselves through the file
        }
    }

    // The ID3v1 tag: the last 128 bytes, from the head when it holds them.
    std::uint8_t tail_bytes[TID3v1Tag::kTagSize];
    std::span<const std::uint8_t> tail;
    int tail_error = 0;
    const auto tail_size =
        static_cast<std::size_t>(std::min<std::int64_t>(size, TID3v1Tag::kTagSize));
    const std::int64_t tail_start = size - static_cast<std::int64_t>(tail_size);
    if (kind == Kind::Mpeg) {
        if (static_cast<std::int64_t>(head_size_) >= size) {
            tail = std::span<const std::uint8_t>(head_.data() + tail_start, tail_size);
        } else {
            const std::int64_t got = PreadFully(fd, tail_start, tail_bytes, tail_size);
            if (got == static_cast<std::int64_t>(tail_size)) {
                tail = std::span<const std::uint8_t>(tail_bytes, tail_size);
            } else {
                tail_error = got < 0 ? errno : EIO;
            }
        }
    }

    const std::span<const std::uint8_t> head(head_.data(), head_size_);
    const TAudioInfo::ReadAt read = [&](std::int64_t offset, std::uint8_t* buffer,
                                        std::size_t count) -> std::int64_t {
        if (offset < 0 || offset >= size) {
            return 0;
        }
        const auto n = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(count), size - offset));
        if (offset + static_cast<std::int64_t>(n) <= static_cast<std::int64_t>(head.size())) {
            std::memcpy(buffer, head.data() + offset, n);
            return static_cast<std::int64_t>(n);
        }
        if (!tail.empty() && offset >= tail_start) {
            std::memcpy(buffer, tail.data() + (offset - tail_start), n);
            return static_cast<std::int64_t>(n);
        }
        return PreadFully(fd, offset, buffer, n);
    };

    if (kind == Kind::Mpeg) {
        const MpegStatus status =
            audio_info_.LoadFromOpenFile(read, size, static_cast<std::int64_t>(st.st_mtime), path);
        got_info = ReadMpeg(path, status, record);
        if (got_info) {
            TagFileData data;
            data.head = head;
            data.tail = tail;
            data.tail_error = tail_error;
            data.file_size = static_cast<std::uint64_t>(size);
            data.tag_locked = (st.st_mode & S_IWUSR) == 0 || !writable;
            ReadTags(path, data, record, TagReadMode::Both, genres_);
            record.track_number = NormaliseTrackNumber(record.track_number);
        }
    } else if (kind == Kind::Wav) {
        got_info = ReadWav(path, wav_file_.LoadFromOpenFile(read, size, path), record);
    }
    FinishFilePart(st.st_mtime, size, !for_scan_, kind == Kind::Mpeg ? VbrAverage() : 0, record);
    return got_info;
}

bool FileInfoReader::ReadByPath(const std::string& path, TMyMpegInfo& record,
                                std::time_t& modified) {
    std::string label;
    bool read_only = false;
    if (!CheckOnline(path, label, read_only)) {
        return false;
    }
    record.volume_label = label;
    record.online = 1;
    record.read_only = (read_only && !for_scan_) ? 1 : 0;

    bool got_info = false;
    const Kind kind = KindOf(path);
    if (kind == Kind::Mpeg) {
        got_info = ReadMpeg(path, audio_info_.LoadFromFile(path), record);
        if (got_info) {
            ReadTags(path, record, TagReadMode::Both, genres_);
            record.track_number = NormaliseTrackNumber(record.track_number);
        }
    } else if (kind == Kind::Wav) {
        got_info = ReadWav(path, wav_file_.LoadFromFile(path), record);
    }
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        modified = st.st_mtime;
        FinishFilePart(st.st_mtime, st.st_size, !for_scan_, kind == Kind::Mpeg ? VbrAverage() : 0,
                       record);
    } else {
        FinishFilePart(0, -1, !for_scan_, kind == Kind::Mpeg ? VbrAverage() : 0, record);
    }
    return got_info;
}

std::int64_t FileInfoReader::VbrAverage() const {
    const bool counted = audio_info_.Status() == MpegStatus::Ok && audio_info_.VBR() &&
                         audio_info_.XingFrames() > 0 && audio_info_.XingBytes() > 0;
    return counted ? audio_info_.BitRate() : 0;
}

bool FileInfoReader::ReadMpeg(const std::string& path, MpegStatus status, TMyMpegInfo& record) {
    const TMpegFrameHdr& header = audio_info_.FrameHeader();
    if (status == MpegStatus::Ok && header.Valid()) {
        record.bit_rate = std::to_string(header.BitRate());
        record.sample_rate = std::to_string(header.SampleRate());
        record.mode = header.ChannelModeName();
        record.file_kind = 0;
        record.vbr = audio_info_.VBR() ? 1 : 0;
        if (audio_info_.Duration() > 0) {
            record.playing_time = std::to_string(audio_info_.Duration());
            return true;
        }
        // A free-format stream or a damaged VBR header: ask the second opinion for the time.
        MpegQueryResult query;
        const MpegQueryFunction& ask = mpeg_query_ ? mpeg_query_ : DefaultMpegQuery;
        if (ask(path, query) && query.duration_ms > 0) {
            record.playing_time = std::to_string(query.duration_ms);
        }
        return true;
    }
    MpegQueryResult query;
    const MpegQueryFunction& ask = mpeg_query_ ? mpeg_query_ : DefaultMpegQuery;
    if (ask(path, query)) {
        record.playing_time = std::to_string(query.duration_ms);
        record.bit_rate = std::to_string(query.bit_rate_kbps);
        record.sample_rate = std::to_string(query.sample_rate_hz);
        record.mode = query.channel_mode >= 3 ? "Mono" : "Stereo";
        record.file_kind = 0;
        return true;
    }
    core::WriteLog("Error occurred reading MPx header, or invalid MPx header - " + path, true,
                   true);
    failure_ = "invalid MPx header";
    return false;
}

bool FileInfoReader::ReadWav(const std::string& path, WavStatus status, TMyMpegInfo& record) {
    if (status == WavStatus::ReadFailed) {
        core::WriteLog("Error occurred reading WAV header, or invalid WAV header - " + path, true,
                       true);
        failure_ = "invalid WAV header";
        return false;
    }
    // Too short or too coarse to be music (a system sound, say): ignored, and said why.
    if (!wav_file_.Valid()) {
        failure_ = "invalid WAV header";
    } else if (wav_file_.Duration() < kMinWavSeconds) {
        failure_ = "WAV shorter than 10 seconds";
    } else if (wav_file_.SampleRate() < kMinWavRate) {
        failure_ = "WAV sampled below 22050 Hz";
    }
    if (!failure_.empty()) {
        core::WriteLog(failure_ + ", ignored - " + path, true, true);
        return false;
    }
    record.playing_time = std::to_string(wav_file_.DurationMs());
    record.mode = wav_file_.Channels() == 1 ? "Mono" : "Stereo";
    const std::uint64_t bps = static_cast<std::uint64_t>(wav_file_.Channels()) *
                              static_cast<std::uint64_t>(wav_file_.BitsPerSample()) *
                              wav_file_.SampleRate();
    record.bit_rate = std::to_string(bps / 1000);
    record.sample_rate = std::to_string(wav_file_.SampleRate());
    record.file_kind = 1;
    return true;
}

} // namespace jk::metadata
