#pragma once

#include "metadata/GenreList.h"
#include "metadata/MpegInfo.h"
#include "metadata/TMyMpegInfo.h"
#include "metadata/WavInfo.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace jk::metadata {

// Header information of an MPEG file from a second opinion, used when the first-frame search
// finds nothing or cannot give a playing time.
struct MpegQueryResult {
    std::int64_t duration_ms = 0;
    int bit_rate_kbps = 0;
    int sample_rate_hz = 0;
    int channel_mode = 0; // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
};

// Reads a file's header information, place and tags into one TMyMpegInfo. Holds the readers it
// reuses for every file (a TAudioInfo searching up to TAudioInfo::kProgramSearchLimit bytes, a
// TWAVFile and the genre list), so one object serves the whole program. Not re-entrant: use it
// from one thread at a time. Never throws.
class FileInfoReader {
public:
    // The name of the volume holding the absolute `path`, or "NR" when that volume is not ready.
    using VolumeLabelFunction = std::function<std::string(const std::string& path)>;
    // The second-opinion MPEG query: true when it could read the file.
    using MpegQueryFunction = std::function<bool(const std::string& path, MpegQueryResult&)>;

    // How many bytes the built-in second opinion searches for a first frame.
    static constexpr std::int64_t kQuerySearchLimit = 64LL * 1024 * 1024;

    FileInfoReader();

    // Without a volume-label function every absolute path counts as being on a ready volume
    // with an empty label.
    void SetVolumeLabelFunction(VolumeLabelFunction function);
    // Replaces the second opinion; an empty function restores the built-in one, which searches
    // the first kQuerySearchLimit bytes of the file for the first frame.
    void SetMpegQueryFunction(MpegQueryFunction function);

    const GenreList& Genres() const { return genres_; }
    void SetGenres(GenreList genres) { genres_ = std::move(genres); }

    // Fills `record` for the file at `path`. A symbolic link is followed and its final target
    // read (`dereferenced` = 1, `file_name` = the target); a dangling link gives false. The kind
    // comes from the extension (".WAV" WAV; ".JKL" and ".M3U" neither; anything else MPEG). The
    // file must be on line: an absolute path to an existing regular file on a volume that is
    // ready. MPEG files get their tags read (both kinds) and the track number normalised to two
    // digits. Returns true when the MPEG or the WAV information was obtained. A missing or
    // off-line file gives false without a log entry; an unreadable header is logged with the
    // path. A VBR file's bit rate is its stream's average from the frame and byte counts of its
    // VBR header (so tags and padding do not count), else from the file size less 256 bytes.
    // The header information of `record` (playing time, bit rate, VBR, sample rate, mode)
    // is only overwritten, never cleared: start from a fresh record.
    [[nodiscard]] bool ReadFileInfo(const std::string& path, TMyMpegInfo& record);
    // ReadFileInfo for a search, which makes a record from the header information and the tags
    // and a key from the file's modification time: gives that time as well (of the file read, a
    // link's target; 0 when the file could not be examined) and leaves out what a record does
    // not hold: no write check is made (`read_only` stays 0) and the date and time texts stay
    // "0". Everything else, the return value included, is what ReadFileInfo gives.
    [[nodiscard]] bool ReadFileInfoForScan(const std::string& path, TMyMpegInfo& record,
                                           std::time_t& modified);
    // Why the last read gave false, in a few words ("WAV shorter than 10 seconds"); empty
    // when it did not fail or the file was not there.
    const std::string& FailureReason() const { return failure_; }

    // Whether the file at the absolute `path` is on line (a ready volume, an existing regular
    // file); `label` receives the volume's name and `read_only` whether the file cannot be
    // written (no write permission bits, or not writable by this user).
    bool CheckOnline(const std::string& path, std::string& label, bool& read_only) const;

    // The readers, for callers that want more of the last file's details.
    const TAudioInfo& AudioInfo() const { return audio_info_; }
    const TWAVFile& WavFile() const { return wav_file_; }

private:
    // Reads the file opened as `fd` (whose attributes are `st`): the head once, the ID3v1 tail
    // once, every reader fed from those bytes.
    bool ReadOpenFile(int fd, const struct stat& st, const std::string& path, TMyMpegInfo& record);
    // ReadFileInfo and ReadFileInfoForScan (`for_scan`).
    bool Read(const std::string& path, TMyMpegInfo& record, std::time_t& modified, bool for_scan);
    // The slow way through the path, for a file that cannot be opened although it exists (no
    // read permission): the same checks and log entries as always.
    bool ReadByPath(const std::string& path, TMyMpegInfo& record, std::time_t& modified);
    // Header information of the MPEG file at `path` after audio_info_ loaded it with `status`.
    bool ReadMpeg(const std::string& path, MpegStatus status, TMyMpegInfo& record);
    // Header information of the WAV file at `path` after wav_file_ loaded it with `status`.
    bool ReadWav(const std::string& path, WavStatus status, TMyMpegInfo& record);
    // The average bit rate in bit/s of the last MPEG file read when its VBR header gives the
    // frame and byte counts; 0 otherwise.
    std::int64_t VbrAverage() const;
    // Makes head_ hold the first min(file size, `wanted`) bytes of `fd`; false on a read error.
    bool ExtendHead(int fd, std::int64_t file_size, std::int64_t wanted);

    TAudioInfo audio_info_;
    TWAVFile wav_file_;
    // The first bytes of the file being read, reused from file to file.
    std::vector<std::uint8_t> head_;
    std::size_t head_size_ = 0;
    // The file being read is read for a search (ReadFileInfoForScan).
    bool for_scan_ = false;
    std::string failure_;
    GenreList genres_;
    VolumeLabelFunction volume_label_;
    MpegQueryFunction mpeg_query_;
};

// The file size as "%.0n" gives it: thousands separated by the user's locale separator (","
// when the locale has none); "-1" for a negative size.
std::string FormatFileSize(std::int64_t size);

// The normalised track number of a record read from a file: an integer n becomes |n|, divided
// by 256 when it is a positive multiple of 256 (some taggers stored the number in the high
// byte), 0 when above 99, and is written with two digits; anything else becomes empty.
std::string NormaliseTrackNumber(const std::string& track_number);

} // namespace jk::metadata
