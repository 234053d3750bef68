#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Path and file helpers. The path separator is "/"; these helpers do not give "\" any meaning
// (the settings that accept both separators translate them where they are read).

namespace jk::core {

// The folder text with a trailing "/" added unless it already ends with one. An empty text stays
// empty, so an unset folder never turns into the file-system root.
std::string AddBackslash(std::string_view path);

// Collapses every run of "/" to a single "/" ("/a//b///c" gives "/a/b/c").
std::string CollapseBackslashes(std::string_view path);

// The text without its last `n` characters (LeftChars) or only its last `n` characters
// (RightChars). Counted in characters, never splitting a multi-byte character; `n` is clamped to
// 0..length, so LeftChars gives "" and RightChars the whole text when n is at least the length.
std::string LeftChars(std::string_view text, int n);
std::string RightChars(std::string_view text, int n);

// Size in bytes of the file at `path` (symbolic links followed); 0 for a folder; -1 when the
// path does not exist or cannot be examined.
std::int64_t GetFileSize(const std::string& path);

// Bytes available to the (unprivileged) user on the file system that holds `path`. A path that
// does not exist yet is measured at its nearest existing parent folder. -1 when unknown.
std::int64_t FreeSpace(const std::string& path);

// The folder part of `path`: the text before its last "/" ("/media/usb/a.mp3" gives
// "/media/usb"), "/" for the root and its children, and empty when the path holds no "/" (a bare
// name, whose folder the caller decides: the current one for a file, none for a record).
std::string FolderOf(std::string_view path);

// `folder` + "/" + `name` with exactly one "/" between them, whatever either side brings. An
// empty folder gives `name` unchanged; an empty name gives the folder with a trailing "/".
std::string JoinPath(std::string_view folder, std::string_view name);

} // namespace jk::core
