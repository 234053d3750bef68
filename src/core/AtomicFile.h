#pragma once

#include <string>
#include <string_view>

namespace jk::core {

// Replaces `path` with `content` so that a crash at any moment leaves either the old file or the
// new one whole: the text goes to a temporary file in the same folder, is flushed to disk, then
// renamed over the target and the folder is synced. When `path` is a symbolic link, the file it
// leads to is the one replaced (the temporary file is made beside it), so the link stays a link.
// A read-only file (FileIsReadOnly) is never replaced. Returns false and fills `error` (when
// given) with the reason on failure; the old file is then untouched and the temporary file
// removed.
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
