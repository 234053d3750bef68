#pragma once

#include <string>

namespace jk::platform {

// The folders the program works in. Every folder ends with "/".
struct AppFolders {
    std::string exe_folder;        // folder of the program file
    std::string user_files_folder; // database, settings, logs and lists
    std::string skins_folder;      // skin files
    std::string desktop_folder;    // the user's desktop (copies of the log go there)
    bool user_files_on_network = false;
};

// Works out and creates the folders. The user-files folder is, in this order: $JUKORA_HOME;
// the exe folder + "User Files" when that can be written (a portable installation; on a network
// file system + " - " + the computer name, so computers sharing one installation keep their own
// files); $XDG_DATA_HOME/Jukora/User Files. Returns false with a reason in `error` when the
// user-files folder cannot be created; the skins folder falls back the same way and its failure is
// not fatal.
bool SetUpAppFolders(AppFolders& folders, std::string& error);

// Folder of the running executable, with a trailing "/".
std::string ExecutableFolder();

// The host name (the "computer name").
std::string ComputerName();

// The desktop folder that `xdg-user-dir DESKTOP` (or, without it, user-dirs.dirs) names, when
// that folder exists; else the home folder. With a trailing "/".
std::string DesktopFolder();

// Free bytes available to this user on the file system holding `path`; -1 when unknown.
long long FreeBytesOf(const std::string& path);

} // namespace jk::platform
