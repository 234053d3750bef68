#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jk::core {

// How an AtomicFileWriter treats the file it replaces.
struct AtomicFileOptions {
    // Write where a symbolic link leads, so the link stays a link; off: a link at the path is
    // replaced by the new file.
    bool follow_links = true;
    // Refuse to replace a file that FileIsReadOnly.
    bool refuse_read_only = true;
    // Give the new file the old one's owner and group too (only its owner or root can).
    bool keep_owner = false;
    // The temporary file's name up to its six random characters; empty: the path of the file
    // being replaced followed by ".tmp".
    std::string temporary_prefix;
};

// The step at which an AtomicFileWriter failed, for callers that word their own messages.
enum class AtomicFileStep {
    None,
    Open,    // the target is refused, or the temporary file cannot be made
    Write,   // the data cannot be written
    Flush,   // the data cannot be synced to disk
    Close,   // the temporary file cannot be closed
    Replace, // the rename over the target failed
};

// Replaces a file by streaming its new content, so a crash at any moment leaves either the old
// file or the new one whole: Open makes a temporary file beside the target (with the target's
// permission bits, rw-r--r-- for a new file), Write appends to it any number of times, Commit
// flushes it to disk, renames it over the target and syncs the folder. Abandon, or destruction
// without Commit, removes the temporary file and leaves the target as it was; so does a failed
// Commit. After the first failure nothing more is written and Commit fails.
// Not thread-safe: one thread at a time.
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Starts the new content of `path` (an open file is abandoned first). False, with Error()
    // set, when the target is refused (see AtomicFileOptions) or no temporary file can be made.
    [[nodiscard]] bool Open(const std::string& path, const AtomicFileOptions& options = {});
    bool IsOpen() const { return fd_ >= 0; }

    // Appends `bytes`. Small writes are gathered into larger ones.
    [[nodiscard]] bool Write(std::span<const std::uint8_t> bytes);
    [[nodiscard]] bool Write(std::string_view text);
    // Overwrites bytes already written (a header whose lengths are known only at the end).
    [[nodiscard]] bool WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);

    // Puts the new content in the target's place. False, with Error() set, when it could not:
    // the target is then untouched and the temporary file gone. True when nothing was open.
    [[nodiscard]] bool Commit();
    // Drops the new content; the target is untouched.
    void Abandon();

    // The file the content lands on (links followed as the options say), while open and after.
    const std::string& TargetPath() const { return target_; }
    const std::string& TemporaryPath() const { return temporary_; }
    // Bytes of new content so far.
    std::uint64_t Size() const { return size_; }

    // The last failure: what happened, in words naming the file; the step; the system's error
    // number (0 when the refusal was the writer's own).
    const std::string& Error() const { return error_; }
    AtomicFileStep FailedStep() const { return failed_step_; }
    int ErrorNumber() const { return error_number_; }

private:
    bool Fail(AtomicFileStep step, const std::string& what, int err);
    bool Flush();
    bool WriteOut(const std::uint8_t* data, std::size_t count);

    int fd_ = -1;
    std::string target_;
    std::string temporary_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t size_ = 0;
    bool failed_ = false;
    std::string error_;
    AtomicFileStep failed_step_ = AtomicFileStep::None;
    int error_number_ = 0;
};

// Replaces `path` with `content` through an AtomicFileWriter with the default options, so that a
// crash at any moment leaves either the old file or the new one whole. When `path` is a symbolic
// link, the file it leads to is the one replaced (the temporary file is made beside it), so the
// link stays a link. A read-only file (FileIsReadOnly) is never replaced. Returns false and fills
// `error` (when given) with the reason on failure; the old file is then untouched and the temporary
// file removed.
bool WriteFileAtomically(const std::string& path, std::string_view content,
                         std::string* error = nullptr);

// The path a write of `path` lands on: symbolic links followed (relative ones from the link's
// folder) until a path that is no link, or that does not exist yet; `path` itself when it is no
// link. A loop of links ends after 40 steps at the last path reached.
std::string ResolveSymbolicLinks(const std::string& path);

// True when the file at `path` (links followed) exists and may not be written: it has no write
// permission bit at all, or the caller lacks write permission. The mode bits are looked at
// first because a rename over the file would replace it regardless of its permissions, and a
// privileged user passes every access check.
bool FileIsReadOnly(const std::string& path);

// Appends `text` to the file at `path`, creating it when missing, and closes it again, so the
// file is complete after a crash. Returns false on any failure.
bool AppendToFile(const std::string& path, std::string_view text);

// Reads a whole file. Returns false (and leaves `content` empty) when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& content);

} // namespace jk::core
