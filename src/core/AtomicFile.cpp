/*
 * Replaces files so that a crash leaves either the old content or the new. An AtomicFileWriter
 * resolves the target, opens a temporary file beside it, gathers small writes into a 64 KiB
 * buffer, and in Commit writes out the rest, syncs, closes, renames over the target and syncs the
 * folder. Every failure goes through Fail, which keeps the writer failed so later writes stop and
 * Commit removes the temporary file. Open must come before any Write or WriteAt. Plain helpers
 * append to a file and read a whole file.
 */
#include "core/AtomicFile.h"

#include "core/PathUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jk::core {
namespace {

constexpr std::size_t kGatherBytes = 64 * 1024;

// The folder to sync after a rename: a bare name lives in the current folder.
std::string FolderToSync(const std::string& path) {
    const std::string folder = FolderOf(path);
    return folder.empty() ? std::string(".") : folder;
}

} // namespace

std::string ResolveSymbolicLinks(const std::string& path) {
    std::string current = path;
    // The 40-step cap ends loops of links; on leaving, current is the last path reached.
    for (int step = 0; step < 40; ++step) {
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            break;
        }
        // readlink adds no terminator. The extra 256 bytes let a result that fills the whole
        // buffer be seen as cut short, and then current is kept.
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
        const ssize_t n = readlink(current.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) {
            break;
        }
        target.resize(static_cast<std::size_t>(n));
        // A relative target is joined to the link's own folder, not the current one.
        if (target.front() != '/') {
            target = JoinPath(FolderOf(current), target);
        }
        current = std::move(target);
    }
    return current;
}

bool FileIsReadOnly(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        return false;
    }
    // No write bit at all counts as read-only even for a privileged user, whom access() would let
    // pass.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        return true;
    }
    // Only EACCES means refused; any other access error leaves the file counted as writable.
    return access(path.c_str(), W_OK) != 0 && errno == EACCES;
}

AtomicFileWriter::~AtomicFileWriter() {
    Abandon();
}

bool AtomicFileWriter::Fail(AtomicFileStep step, const std::string& what, int err) {
    failed_ = true;
    failed_step_ = step;
    error_number_ = err;
    error_ = err != 0 ? what + ": " + std::strerror(err) : what;
    return false;
}

bool AtomicFileWriter::Open(const std::string& path, const AtomicFileOptions& options) {
    // Every field is reset so one writer can be opened again after a commit or a failure.
    Abandon();
    failed_ = false;
    failed_step_ = AtomicFileStep::None;
    error_number_ = 0;
    error_.clear();
    size_ = 0;
    temporary_.clear();
    target_ = options.follow_links ? ResolveSymbolicLinks(path) : path;
    if (options.follow_links) {
        // A loop of links: replacing the last one would turn it into a file of its own.
        if (struct stat link{}; lstat(target_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            return Fail(AtomicFileStep::Open, "cannot replace " + path, ELOOP);
        }
    }
    if (options.refuse_read_only && FileIsReadOnly(target_)) {
        return Fail(AtomicFileStep::Open, "cannot replace " + target_ + ": the file is read-only",
                    0);
    }
    // mkostemp fills in the six X's; a target "/m/list" gives "/m/list.tmp" plus six random
    // characters.
    std::string name =
        (options.temporary_prefix.empty() ? target_ + ".tmp" : options.temporary_prefix) + "XXXXXX";
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        return Fail(AtomicFileStep::Open, "cannot create a temporary file beside " + target_,
                    errno);
    }
    // Keep the permissions of the file being replaced; a new file gets the usual rw-r--r--.
    struct stat st {};
    const bool replacing = stat(target_.c_str(), &st) == 0;
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits.
    fchmod(fd, replacing ? (st.st_mode & 07777) : 0644);
    if (replacing && options.keep_owner && fchown(fd, st.st_uid, st.st_gid) != 0) {
        // Only the owner or root may give a file away; the permissions were kept above.
    }
    // fd_ is set only after every check passed, so IsOpen stays false on each failure path of
    // Open.
    fd_ = fd;
    temporary_ = std::move(name);
    buffer_.reserve(kGatherBytes);
    return true;
}

bool AtomicFileWriter::WriteOut(const std::uint8_t* data, std::size_t count) {
    while (count > 0) {
        const ssize_t n = write(fd_, data, count);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Fail(AtomicFileStep::Write, "cannot write " + temporary_, errno);
        }
        data += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

bool AtomicFileWriter::Flush() {
    if (buffer_.empty()) {
        return true;
    }
    const bool ok = WriteOut(buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok;
}

bool AtomicFileWriter::Write(std::span<const std::uint8_t> bytes) {
    // A failed writer returns false without overwriting its first error; only a closed one records
    // a new failure.
    if (!IsOpen() || failed_) {
        return IsOpen() ? false : Fail(AtomicFileStep::Write, "the file is not open", 0);
    }
    // size_ counts bytes accepted, including those still waiting in the buffer.
    size_ += bytes.size();
    // With 60 KiB gathered, an 8 KiB write does not fit: the buffer is written out first, then the
    // 8 KiB directly, so the order of bytes holds.
    if (buffer_.size() + bytes.size() <= kGatherBytes) {
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        return true;
    }
    return Flush() && WriteOut(bytes.data(), bytes.size());
}

bool AtomicFileWriter::Write(std::string_view text) {
    return Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool AtomicFileWriter::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (!IsOpen() || failed_) {
        return IsOpen() ? false : Fail(AtomicFileStep::Write, "the file is not open", 0);
    }
    // Gathered bytes are written out first so that an offset inside them already exists in the
    // file; pwrite leaves the file position that Write uses untouched.
    if (!Flush()) {
        return false;
    }
    const std::uint8_t* data = bytes.data();
    std::size_t count = bytes.size();
    while (count > 0) {
        const ssize_t n = pwrite(fd_, data, count, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Fail(AtomicFileStep::Write, "cannot write " + temporary_, errno);
        }
        data += n;
        offset += static_cast<std::uint64_t>(n);
        count -= static_cast<std::size_t>(n);
    }
    // size_ grows only when the overwrite runs past the current end.
    size_ = std::max(size_, offset);
    return true;
}

bool AtomicFileWriter::Commit() {
    if (!IsOpen()) {
        return true;
    }
    // Sync is attempted only when the writer has not failed and the buffer was written out.
    if (!failed_ && Flush() && fsync(fd_) != 0) {
        Fail(AtomicFileStep::Flush, "cannot flush " + temporary_, errno);
    }
    // fd_ is cleared before close so a later Abandon or the destructor cannot close it twice.
    const int fd = fd_;
    fd_ = -1;
    buffer_.clear();
    // A close failure is recorded only when nothing failed before, so the first error is the one
    // reported.
    if (close(fd) != 0 && !failed_) {
        Fail(AtomicFileStep::Close, "cannot close " + temporary_, errno);
    }
    if (!failed_ && rename(temporary_.c_str(), target_.c_str()) != 0) {
        Fail(AtomicFileStep::Replace, "cannot replace " + target_, errno);
    }
    if (failed_) {
        unlink(temporary_.c_str());
        return false;
    }
    // Syncing the folder makes the rename itself last; failures here are ignored and Commit still
    // returns true.
    const int dir = open(FolderToSync(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

void AtomicFileWriter::Abandon() {
    if (IsOpen()) {
        close(fd_);
        fd_ = -1;
        unlink(temporary_.c_str());
    }
    buffer_.clear();
}

bool WriteFileAtomically(const std::string& path, std::string_view content, std::string* error) {
    AtomicFileWriter writer;
    // A failed Open or Write skips Commit, and the writer's destructor then abandons the temporary
    // file.
    if (writer.Open(path) && writer.Write(content) && writer.Commit()) {
        return true;
    }
    if (error) {
        *error = writer.Error();
    }
    return false;
}

bool AppendToFile(const std::string& path, std::string_view text) {
    // With O_APPEND every write lands at the current end; a new file is created with 0644, less
    // the umask.
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const char* data = text.data();
    size_t left = text.size();
    bool ok = true;
    while (left > 0) {
        const ssize_t n = write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ok = false;
            break;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    // A failed close also counts as failure, even when every write succeeded.
    if (close(fd) != 0) {
        ok = false;
    }
    return ok;
}

bool ReadWholeFile(const std::string& path, std::string& content) {
    content.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return false;
    }
    // One read into a buffer of the file's size; a file that grows meanwhile is read on.
    content.resize(st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0);
    size_t used = 0;
    for (;;) {
        // A full buffer grows by 64 KiB, so a file that grew, or one whose size reads as 0, is
        // still read to its end.
        if (used == content.size()) {
            content.resize(content.size() + 64 * 1024);
        }
        const ssize_t n = read(fd, content.data() + used, content.size() - used);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            close(fd);
            content.clear();
            return false;
        }
        if (n == 0) {
            break;
        }
        used += static_cast<size_t>(n);
    }
    close(fd);
    // The buffer is trimmed to the bytes actually read.
    content.resize(used);
    return true;
}

} // namespace jk::core
