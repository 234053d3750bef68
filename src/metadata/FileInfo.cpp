#include "metadata/FileInfo.h"

#include "core/EventLog.h"
#include "core/TextUtils.h"
#include "core/Utf8.h"
#include "metadata/TagMapping.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jk::metadata {
namespace {

namespace fs = std::filesystem;

// An MPEG file with a VBR header: the average bit rate counts the whole file less this much
// for the tags.
constexpr std::int64_t kTagAllowance = 256;
// WAV files shorter or at a lower rate than these are not tracks worth playing.
constexpr double kMinWavSeconds = 10.0;
constexpr std::uint32_t kMinWavRate = 22050;

enum class Kind { Mpeg, Wav, Neither };

Kind KindOf(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    const auto dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : core::ToUpperUtf8(name.substr(dot));
    if (ext == ".WAV") {
        return Kind::Wav;
    }
    if (ext == ".JKL" || ext == ".M3U") {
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
    record.ResetFilePart(path);
    record.ResetTagPart();

    // A symbolic link plays the part of a shortcut: its final target is the file.
    std::string target = path;
    std::error_code ec;
    if (!path.empty() && fs::is_symlink(fs::symlink_status(path, ec))) {
        const fs::path resolved = fs::canonical(path, ec);
        target = ec ? std::string() : resolved.string();
    }
    if (target.empty()) {
        return false;
    }
    record.dereferenced = target != path ? 1 : 0;
    record.file_name = target;

    const Kind kind = KindOf(target);
    std::string label;
    bool read_only = false;
    if (!CheckOnline(target, label, read_only)) {
        return false;
    }
    record.volume_label = label;
    record.online = 1;
    record.read_only = read_only ? 1 : 0;

    bool got_info = false;
    if (kind == Kind::Mpeg) {
        got_info = ReadMpeg(target, record);
        if (got_info) {
            ReadTags(target, record, TagReadMode::Both, genres_);
            record.track_number = NormaliseTrackNumber(record.track_number);
        }
    } else if (kind == Kind::Wav) {
        got_info = ReadWav(target, record);
    }

    struct stat st {};
    std::int64_t size = -1;
    if (stat(target.c_str(), &st) == 0) {
        size = st.st_size;
        std::tm local{};
        const std::time_t mtime = st.st_mtime;
        if (localtime_r(&mtime, &local) != nullptr) {
            record.file_date_text = core::EventLog::Instance().DateText(local);
            record.file_time_text = core::EventLog::Instance().TimeText(local);
        }
    }
    record.file_size_text = FormatFileSize(size);

    if (record.vbr == 1) {
        const std::string playing = core::Trim(record.playing_time);
        const int ms = core::StrToIntOrZero(playing);
        if (core::IsNumber(playing) && ms != 0 && size >= 0) {
            const double kbps = static_cast<double>(size - kTagAllowance) * 8.0 / ms;
            record.bit_rate = std::to_string(std::llround(kbps));
        } else {
            record.bit_rate = "VBR";
        }
    }
    return got_info;
}

bool FileInfoReader::ReadMpeg(const std::string& path, TMyMpegInfo& record) {
    const MpegStatus status = audio_info_.LoadFromFile(path);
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
    return false;
}

bool FileInfoReader::ReadWav(const std::string& path, TMyMpegInfo& record) {
    const WavStatus status = wav_file_.LoadFromFile(path);
    if (status == WavStatus::ReadFailed) {
        core::WriteLog("Error occurred reading WAV header, or invalid WAV header - " + path, true,
                       true);
        return false;
    }
    if (!wav_file_.Valid() || wav_file_.Duration() < kMinWavSeconds ||
        wav_file_.SampleRate() < kMinWavRate) {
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
