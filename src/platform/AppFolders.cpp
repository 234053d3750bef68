/*
 * Works out the program's folders on Linux: the executable's folder from /proc/self/exe, the
 * desktop from xdg-user-dir or user-dirs.dirs, and the user-files and skins folders, each created
 * when missing. Environment variables count only when set to a non-empty value, and every folder
 * handed back passes through WithSlash so callers can append file names directly. SetUpAppFolders
 * fills AppFolders in one pass; only a user-files folder that cannot be created or written makes
 * it fail.
 */
#include "platform/AppFolders.h"

#include "platform/MountTable.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace jk::platform {
namespace {

// An empty string becomes "/", and a name already ending in "/" is returned unchanged.
std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

// A variable set to the empty string counts as unset, so an empty HOME still falls back to /tmp
// through HomeFolder.
std::string EnvOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return (value != nullptr && value[0] != '\0') ? std::string(value) : fallback;
}

std::string HomeFolder() {
    return EnvOr("HOME", "/tmp");
}

// Creates the folder (and its parents) when missing; true when it exists and can be written.
bool EnsureWritableFolder(const std::string& folder, std::string* reason) {
    std::error_code ec;
    // The error code serves only the message; whether the folder exists is decided by
    // is_directory, so an existing folder passes.
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder)) {
        if (reason) {
            *reason = "cannot create " + folder + (ec ? ": " + ec.message() : std::string());
        }
        return false;
    }
    // Both write and search permission are needed to create files inside the folder.
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        if (reason) {
            *reason = "cannot write to " + folder + ": " + std::strerror(errno);
        }
        return false;
    }
    return true;
}

} // namespace

std::string ExecutableFolder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        // When the link cannot be read, the working directory stands in for the program's folder.
        return WithSlash(fs::current_path().string());
    }
    return WithSlash(exe.parent_path().string());
}

std::string ComputerName() {
    char name[HOST_NAME_MAX + 1] = {};
    // One byte is held back in a zeroed buffer, so the name stays terminated even if gethostname
    // truncates it.
    if (gethostname(name, sizeof(name) - 1) != 0 || name[0] == '\0') {
        return "localhost";
    }
    return name;
}

std::string DesktopFolder() {
    // xdg-user-dir answers from user-dirs.dirs and the desktop environment's defaults.
    std::string named;
    if (FILE* pipe = popen("xdg-user-dir DESKTOP 2>/dev/null", "r")) {
        char buffer[PATH_MAX + 1] = {};
        if (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            named = buffer;
        }
        pclose(pipe);
        while (!named.empty() && (named.back() == '\n' || named.back() == '\r')) {
            named.pop_back();
        }
    }
    if (named.empty()) {
        // Without the tool, read user-dirs.dirs, whose lines look like XDG_DESKTOP_DIR="$HOME/x".
        const std::string config = EnvOr("XDG_CONFIG_HOME", HomeFolder() + "/.config");
        std::ifstream in(config + "/user-dirs.dirs");
        std::string line;
        const std::string key = "XDG_DESKTOP_DIR=\"";
        while (named.empty() && std::getline(in, line)) {
            // An empty line fails the prefix test first, so back() is never called on it; other
            // keys and lines without a closing quote are skipped.
            if (line.rfind(key, 0) != 0 || line.back() != '"') {
                continue;
            }
            named = line.substr(key.size(), line.size() - key.size() - 1);
            // Example: XDG_DESKTOP_DIR="$HOME/Desktop" with HOME=/home/u yields /home/u/Desktop.
            if (named.rfind("$HOME", 0) == 0) {
                named = HomeFolder() + named.substr(5);
            }
        }
    }
    // Many systems have no desktop folder at all: files meant for it go to the home folder.
    std::error_code ec;
    // A relative path, or one that names no existing folder, falls back to the home folder.
    if (named.empty() || named[0] != '/' || !fs::is_directory(named, ec)) {
        return WithSlash(HomeFolder());
    }
    return WithSlash(named);
}

long long FreeBytesOf(const std::string& path) {
    struct statvfs st {};
    if (statvfs(path.c_str(), &st) != 0) {
        return -1;
    }
    // Blocks free to unprivileged users times the fragment size: 1000 blocks of 4096 bytes give
    // 4096000.
    return static_cast<long long>(st.f_bavail) * static_cast<long long>(st.f_frsize);
}

bool SetUpAppFolders(AppFolders& folders, std::string& error) {
    folders.exe_folder = ExecutableFolder();
    folders.desktop_folder = DesktopFolder();
    const std::string data_home = EnvOr("XDG_DATA_HOME", HomeFolder() + "/.local/share");

    const std::string home = EnvOr("JUKORA_HOME", "");
    std::string reason;
    // An explicit JUKORA_HOME has no fallback: if it cannot be created or written, setup fails.
    if (!home.empty()) {
        folders.user_files_folder = WithSlash(home);
        if (!EnsureWritableFolder(folders.user_files_folder, &reason)) {
            error = "The user files folder " + reason;
            return false;
        }
    } else {
        const bool exe_on_network = DriveTypeOfPath(folders.exe_folder) == kDriveRemote;
        std::string portable = folders.exe_folder + "User Files";
        if (exe_on_network) {
            // Example: an exe folder /srv/app/ on host pc1 gives "/srv/app/User Files - pc1".
            portable += " - " + ComputerName();
        }
        // No reason is kept here, since the data-home folder is tried next and only its failure is
        // reported.
        if (EnsureWritableFolder(portable, nullptr)) {
            folders.user_files_folder = WithSlash(portable);
        } else {
            folders.user_files_folder = WithSlash(data_home + "/Jukora/User Files");
            if (!EnsureWritableFolder(folders.user_files_folder, &reason)) {
                error = "The user files folder " + reason;
                return false;
            }
        }
    }
    // Decided for the folder actually chosen, which need not share the exe folder's drive type.
    folders.user_files_on_network = DriveTypeOfPath(folders.user_files_folder) == kDriveRemote;

    folders.skins_folder = folders.exe_folder + "Skins/";
    if (!EnsureWritableFolder(folders.skins_folder, nullptr)) {
        folders.skins_folder = WithSlash(data_home + "/Jukora/Skins");
        // The result is ignored: a skins folder that cannot be created does not fail setup.
        EnsureWritableFolder(folders.skins_folder, nullptr);
    }
    return true;
}

} // namespace jk::platform
