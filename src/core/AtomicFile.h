#pragma once

#include <string>
#include <string_view>

namespace jk::core {

// Replaces `path` with `content` so that a crash at any moment leaves either the old file or the
// new one whole: the text goes to a temporary file in the same folder, is flushed to disk, then
// renamed over the target and the folder is synced. Returns false and fills `error` (when given)
// with the reason on failure; the old file is then untouched and the temporary file removed.
bool WriteFileAtomically(const std::string& path, std::string_view content,
                         std::string* error = nullptr);

// Appends `text` to the file at `path`, creating it when missing, and closes it again, so the
// file is complete after a crash. Returns false on any failure.
bool AppendToFile(const std::string& path, std::string_view text);

// Reads a whole file. Returns false (and leaves `content` empty) when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& content);

} // namespace jk::core
