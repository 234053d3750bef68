/*
 * Rewrites the tag region of a music file on disk. OldTagSize works out how many bytes at an
 * offset belong to the current tag. When the header's size cannot be trusted, it falls back to
 * searching for MPEG audio. ReplaceFileRegion then swaps that region for new bytes: in place when
 * the lengths match, and otherwise by streaming the prefix, the new tag and the rest of the file
 * through an AtomicFileWriter. That writer's temporary name comes from TemporaryTagFilePrefix, and
 * RemoveStaleTemporaries deletes leftovers with the same prefix before each replacement.
 */
#include "metadata/Id3v2FileIo.h"

#include "core/AtomicFile.h"
#include "core/PathUtils.h"

#include "metadata/Id3v2Codec.h"
#include "metadata/MpegInfo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace jk::metadata {
namespace {

// Size of the one buffer CopyRange reuses for every read and write, so a large file is copied
// without ever being held in memory.
constexpr std::size_t kCopyBlock = 64 * 1024;

// pwrite may write fewer bytes than asked, so the loop advances data and offset by what was
// written until everything is out. It retries on EINTR and returns false on any other error,
// leaving errno for the caller.
bool WriteAllAt(int fd, std::uint64_t offset, const std::uint8_t* data, std::size_t count) {
    while (count > 0) {
        const ssize_t n = pwrite(fd, data, count, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        offset += static_cast<std::uint64_t>(n);
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

// Copies bytes [from, to) of `in` to the end of `out`. Returns kId3Ok or the failing side, with
// `err` the system's error number.
Id3Result CopyRange(int in, std::uint64_t from, std::uint64_t to, core::AtomicFileWriter& out,
                    int& err) {
    std::vector<std::uint8_t> block(kCopyBlock);
    while (from < to) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyBlock, to - from));
        const std::int64_t got =
            PreadFully(in, static_cast<std::int64_t>(from), block.data(), want);
        // A zero count means the file ended before `to`; it is reported as a read failure so the
        // loop cannot spin without progress.
        if (got <= 0) {
            err = errno;
            return kId3ReadError;
        }
        if (!out.Write(std::span(block.data(), static_cast<std::size_t>(got)))) {
            err = out.ErrorNumber();
            return kId3WriteError;
        }
        from += static_cast<std::uint64_t>(got);
    }
    return kId3Ok;
}

void RemoveStaleTemporaries(const std::string& path) {
    // For "/music/a.mp3" the prefix is "/music/.a.mp3.jktag-", and only its name part
    // ".a.mp3.jktag-" is compared against the folder's entries.
    const std::string prefix = std::filesystem::path(TemporaryTagFilePrefix(path)).filename();
    std::error_code ec;
    const std::string folder = core::FolderOf(path);
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename();
        // Only names made of the prefix plus exactly six more characters are removed; other files
        // that merely start with the prefix stay.
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) {
            std::error_code ignored;
            std::filesystem::remove(it->path(), ignored);
        }
    }
}

} // namespace

Id3Result OldTagSize(const std::string& path, std::uint64_t offset, std::uint64_t& size,
                     std::string& error) {
    constexpr std::uint64_t kHeader = 10;
    // Zeroes size first so that every early return reports that no tag is present.
    size = 0;
    struct stat st {};
    const int fd = OpenRegularFile(path, 0, st);
    if (fd < 0) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return kId3FileMissing;
    }
    struct FdCloser {
        int fd;
        ~FdCloser() { close(fd); }
    } closer{fd};
    const auto file_size = static_cast<std::uint64_t>(st.st_size);
    std::uint8_t h[kHeader];
    const std::int64_t got = PreadFully(fd, static_cast<std::int64_t>(offset), h, kHeader);
    if (got < 0) {
        error = std::string("cannot read the old header: ") + std::strerror(errno);
        return kId3ReadError;
    }
    // A file too short for a header, or one without "ID3" at offset, has nothing to replace, so
    // size stays 0.
    if (static_cast<std::uint64_t>(got) < kHeader || h[0] != 'I' || h[1] != 'D' || h[2] != '3') {
        return kId3Ok;
    }
    const bool sync_safe = (h[6] | h[7] | h[8] | h[9]) < 0x80;
    // A 0xFF in either version byte, or a size byte with its top bit set, makes the declared size
    // untrustworthy and sends the code to the audio search below.
    if (h[3] != 0xFF && h[4] != 0xFF && sync_safe) {
        std::uint64_t total = kHeader + ReadSyncSafe(h + 6, 4);
        if (offset + total <= file_size) {
            std::uint8_t footer[3];
            // A 2.4 tag with the footer flag (0x10) and "3DI" right after its body grows by ten
            // more bytes; for example, a body of 500 gives 510 and then 520.
            if (h[3] >= 4 && (h[5] & 0x10) != 0 &&
                PreadFully(fd, static_cast<std::int64_t>(offset + total), footer, 3) == 3 &&
                footer[0] == '3' && footer[1] == 'D' && footer[2] == 'I' &&
                offset + total + kHeader <= file_size) {
                total += kHeader;
            }
            size = total;
            return kId3Ok;
        }
    }
    // A size that cannot be believed: the audio the readers find behind the header ends it.
    const std::uint64_t rest = file_size - offset;
    TAudioInfo audio;
    audio.SetSearchLimit(TAudioInfo::kProgramSearchLimit);
    // The reader sees the file from offset onward as its own stream: positions are shifted by
    // offset, and reads at or past rest return 0.
    const ReadAt read = [fd, offset, rest](std::int64_t at, std::uint8_t* buffer,
                                           std::size_t count) -> std::int64_t {
        if (at < 0 || static_cast<std::uint64_t>(at) >= rest) {
            return 0;
        }
        const auto n = static_cast<std::size_t>(
            std::min<std::uint64_t>(count, rest - static_cast<std::uint64_t>(at)));
        return PreadFully(fd, static_cast<std::int64_t>(offset) + at, buffer, n);
    };
    // A first audio frame at 4096 gives a size of 4096; a frame found inside the ten header bytes,
    // or no audio at all, leaves only the header to replace.
    if (audio.LoadFromSource(read, static_cast<std::int64_t>(rest)) == MpegStatus::Ok &&
        audio.FirstFramePos() >= static_cast<std::int64_t>(kHeader)) {
        size = static_cast<std::uint64_t>(audio.FirstFramePos());
    } else {
        size = kHeader;
    }
    return kId3Ok;
}

std::string TemporaryTagFilePrefix(const std::string& path) {
    // Keeps the folder with its trailing slash and puts a dot before the name, so the temporary
    // file is hidden and sits in the same folder as the file it replaces.
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    return folder + "." + name + ".jktag-";
}

Id3Result ReplaceFileRegion(const std::string& given_path, std::uint64_t offset,
                            std::uint64_t old_size, std::span<const std::uint8_t> tag,
                            std::string& error) {
    // Through a symbolic link the tag goes where the link leads, so the link stays a link and
    // the new file is made beside the file it replaces.
    const std::string path = core::ResolveSymbolicLinks(given_path);
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("cannot open for writing: ") + std::strerror(errno);
        return kId3FileMissing;
    }
    struct FdCloser {
        int fd;
        ~FdCloser() { close(fd); }
    } closer{fd};
    // The exclusive flock is non-blocking, so a second writer fails at once instead of waiting.
    // flock is advisory and only holds against others that also take it.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = "another writer holds the file";
        return kId3FileMissing;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        error = std::string("cannot read the file's attributes: ") + std::strerror(errno);
        return kId3ReadError;
    }
    const auto file_size = static_cast<std::uint64_t>(st.st_size);
    // The check is written as old_size > file_size - offset so that offset + old_size cannot
    // overflow; testing offset > file_size first keeps that subtraction from wrapping.
    if (offset > file_size || old_size > file_size - offset) {
        error = "the tag region lies beyond the end of the file";
        return kId3ReadError;
    }
    RemoveStaleTemporaries(path);

    // When the lengths match, nothing after the tag moves, so the bytes are overwritten in place
    // and fsync makes them durable before success is reported.
    if (tag.size() == old_size) {
        if (!WriteAllAt(fd, offset, tag.data(), tag.size()) || fsync(fd) != 0) {
            error = std::string("cannot write the tag in place: ") + std::strerror(errno);
            return kId3WriteError;
        }
        return kId3Ok;
    }

    // The new file replaces the old one beside it, with its owner kept where the rights allow;
    // the callers have refused read-only files.
    core::AtomicFileOptions options;
    // Links were already resolved above, so the writer works directly on the real file.
    options.follow_links = false;
    options.refuse_read_only = false;
    options.keep_owner = true;
    options.temporary_prefix = TemporaryTagFilePrefix(path);
    auto fail = [&](Id3Result code, const std::string& what, int err) {
        error = what + ": " + std::strerror(err);
        return code;
    };
    core::AtomicFileWriter out;
    if (!out.Open(path, options)) {
        return fail(kId3WriteError, "cannot create a temporary file beside it", out.ErrorNumber());
    }
    int err = 0;
    // The order matters: the bytes before offset, then the new tag, then everything after the old
    // tag. The new file is thus the old one with only that region swapped.
    Id3Result copied = CopyRange(fd, 0, offset, out, err);
    if (copied != kId3Ok) {
        return fail(copied, "cannot copy the bytes before the tag", err);
    }
    if (!out.Write(tag)) {
        return fail(kId3WriteError, "cannot write the new tag", out.ErrorNumber());
    }
    copied = CopyRange(fd, offset + old_size, file_size, out, err);
    if (copied != kId3Ok) {
        return fail(copied, "cannot copy the audio data", err);
    }
    // The original file is untouched until Commit succeeds; FailedStep picks the message for
    // whichever step failed.
    if (!out.Commit()) {
        switch (out.FailedStep()) {
        case core::AtomicFileStep::Replace:
            return fail(kId3WriteError, "cannot replace the file", out.ErrorNumber());
        case core::AtomicFileStep::Close:
            return fail(kId3WriteError, "cannot close the new file", out.ErrorNumber());
        default:
            return fail(kId3WriteError, "cannot flush the new file", out.ErrorNumber());
        }
    }
    return kId3Ok;
}

} // namespace jk::metadata
