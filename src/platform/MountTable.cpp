/*
 * Reads this process's mount table from /proc/self/mountinfo and classifies the file system that
 * holds a path. ParseMountInfo turns each usable line into a MountEntry, FindMountFor picks the
 * deepest mount point covering an absolute path, and DriveTypeOf maps that entry to a DriveType by
 * file system type, source device and the device's removable or USB information in sysfs.
 * DriveTypeOfPath and VolumeRootOf read the table again on every call and resolve the path with
 * realpath first, falling back to the path as written when that fails.
 */
#include "platform/MountTable.h"

#include "core/AtomicFile.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

namespace jk::platform {
namespace {

// mountinfo escapes blanks, tabs, newlines and backslashes as three octal digits.
std::string Unescape(const std::string& field) {
    // E.g. "/mnt/my\040disk" becomes "/mnt/my disk"; a backslash not followed by three octal
    // digits is copied as it is.
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::strtol(digits.c_str(), nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// False when the file cannot be opened or is empty.
bool ReadFirstLine(const std::string& path, std::string& line) {
    std::ifstream in(path);
    return static_cast<bool>(std::getline(in, line));
}

// Whether the block device major:minor, or a device it sits on, is removable or on USB.
bool IsRemovableBlockDevice(unsigned major, unsigned minor) {
    // The sysfs entry is a symbolic link into the device tree; resolving it exposes the bus path,
    // which contains "/usb" for USB devices.
    const std::string link =
        "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    char resolved[PATH_MAX];
    if (realpath(link.c_str(), resolved) == nullptr) {
        return false;
    }
    std::string device = resolved;
    if (device.find("/usb") != std::string::npos) {
        return true;
    }
    // A partition's "removable" flag lives on its parent disk.
    for (int level = 0; level < 2 && device.size() > 1; ++level) {
        std::string flag;
        if (ReadFirstLine(device + "/removable", flag)) {
            return flag == "1";
        }
        device = device.substr(0, device.find_last_of('/'));
    }
    return false;
}

} // namespace

std::vector<MountEntry> ParseMountInfo(const std::string& text) {
    std::vector<MountEntry> table;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> parts;
        std::string part;
        while (fields >> part) {
            parts.push_back(part);
        }
        // id parent major:minor root mount-point options [optional...] - fstype source options
        size_t dash = 0;
        // The search starts after the six fixed fields, since the optional fields that follow them
        // may be any number.
        for (size_t i = 6; i < parts.size(); ++i) {
            if (parts[i] == "-") {
                dash = i;
                break;
            }
        }
        // Lines without the separator or without a file system type after it are skipped.
        if (dash == 0 || dash + 1 >= parts.size()) {
            continue;
        }
        MountEntry entry;
        const auto colon = parts[2].find(':');
        if (colon == std::string::npos) {
            continue;
        }
        // strtoul stops at the colon, so this reads only the major number.
        entry.major = static_cast<unsigned>(std::strtoul(parts[2].c_str(), nullptr, 10));
        entry.minor =
            static_cast<unsigned>(std::strtoul(parts[2].c_str() + colon + 1, nullptr, 10));
        entry.root = Unescape(parts[3]);
        entry.mount_point = Unescape(parts[4]);
        entry.fs_type = parts[dash + 1];
        // The source may be missing; it is then left empty.
        entry.source = dash + 2 < parts.size() ? Unescape(parts[dash + 2]) : std::string();
        // Entries whose mount point is not absolute cannot cover a path and are dropped.
        if (entry.mount_point.empty() || entry.mount_point[0] != '/') {
            continue;
        }
        table.push_back(entry);
    }
    return table;
}

std::vector<MountEntry> ReadMountTable() {
    std::string text;
    core::ReadWholeFile("/proc/self/mountinfo", text);
    return ParseMountInfo(text);
}

const MountEntry* FindMountFor(const std::vector<MountEntry>& table, const std::string& path) {
    const MountEntry* best = nullptr;
    for (const auto& entry : table) {
        const std::string& mp = entry.mount_point;
        // A mount point covers the path only at a component boundary: "/mnt/a" covers "/mnt/a/x"
        // but not "/mnt/ab".
        const bool covers = mp == "/" || (path.compare(0, mp.size(), mp) == 0 &&
                                          (path.size() == mp.size() || path[mp.size()] == '/'));
        // Later lines of the table are mounted over earlier ones at the same point.
        if (covers && (best == nullptr || mp.size() >= best->mount_point.size())) {
            best = &entry;
        }
    }
    return best;
}

// The checks run in order: network types, then optical by type or by a /dev/sr source, then memory
// types, then removable block devices; major 0 has no block device in sysfs, so the lookup is
// skipped.
int DriveTypeOf(const MountEntry& entry) {
    static const std::set<std::string> kNetwork = {
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "fuse.sshfs", "davfs", "fuse.davfs"};
    static const std::set<std::string> kOptical = {"iso9660", "udf"};
    static const std::set<std::string> kMemory = {"tmpfs", "ramfs"};
    if (kNetwork.count(entry.fs_type) != 0) {
        return kDriveRemote;
    }
    if (kOptical.count(entry.fs_type) != 0 || entry.source.rfind("/dev/sr", 0) == 0) {
        return kDriveCdRom;
    }
    if (kMemory.count(entry.fs_type) != 0) {
        return kDriveRamDisk;
    }
    if (entry.major != 0 && IsRemovableBlockDevice(entry.major, entry.minor)) {
        return kDriveRemovable;
    }
    return kDriveFixed;
}

namespace {
// A path realpath cannot resolve, such as one that does not exist, is matched as written.
std::string Absolute(const std::string& path) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr) {
        return resolved;
    }
    return path;
}
} // namespace

int DriveTypeOfPath(const std::string& path) {
    const auto table = ReadMountTable();
    const MountEntry* entry = FindMountFor(table, Absolute(path));
    return entry == nullptr ? kDriveNoRootDir : DriveTypeOf(*entry);
}

// The root is returned as "/" alone to avoid "//"; e.g. "/media/usb/a.mp3" mounted at "/media/usb"
// gives "/media/usb/".
std::string VolumeRootOf(const std::string& path) {
    const auto table = ReadMountTable();
    const MountEntry* entry = FindMountFor(table, Absolute(path));
    if (entry == nullptr || entry->mount_point == "/") {
        return "/";
    }
    return entry->mount_point + "/";
}

// kDriveUnknown, kDriveNoRootDir and any other number all fall to "Unknown".
std::string DriveTypeName(int drive_type) {
    switch (drive_type) {
    case kDriveRemovable:
        return "Removable";
    case kDriveFixed:
        return "Fixed Disk";
    case kDriveRemote:
        return "Network";
    case kDriveCdRom:
        return "CD-ROM";
    case kDriveRamDisk:
        return "RAM Disk";
    default:
        return "Unknown";
    }
}

} // namespace jk::platform
