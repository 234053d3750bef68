#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jk::platform {

// Drive types as the program numbers them.
enum DriveType : int {
    kDriveUnknown = 0,
    kDriveNoRootDir = 1,
    kDriveRemovable = 2,
    kDriveFixed = 3,
    kDriveRemote = 4,
    kDriveCdRom = 5,
    kDriveRamDisk = 6,
};

// One mounted file system from /proc/self/mountinfo.
struct MountEntry {
    std::string mount_point; // absolute, without a trailing "/" except for the root
    std::string root;        // folder of the file system seen here: "/" unless a bind mount
    std::string fs_type;     // "ext4", "nfs4", "fuse.sshfs", ...
    std::string source;      // "/dev/sda1", "server:/export", ...
    unsigned major = 0;
    unsigned minor = 0;
};

// Parses the text of a mountinfo file. Malformed lines are skipped.
std::vector<MountEntry> ParseMountInfo(const std::string& text);

// The mounted file systems of this process (empty when the table cannot be read).
std::vector<MountEntry> ReadMountTable();

// The entry whose mount point is the longest prefix of the absolute `path`; nullptr when none.
const MountEntry* FindMountFor(const std::vector<MountEntry>& table, const std::string& path);

// The drive type of a mounted file system: network file systems 4, optical 5, memory 6, block
// devices marked removable or attached through USB 2, anything else 3.
int DriveTypeOf(const MountEntry& entry);

// The drive type of the volume holding `path`; kDriveNoRootDir when no mount holds it.
int DriveTypeOfPath(const std::string& path);

// The mount point of the volume holding `path`, with a trailing "/" ("/" when unknown).
std::string VolumeRootOf(const std::string& path);

// "Removable", "Fixed Disk", "Network", "CD-ROM", "RAM Disk" or "Unknown".
std::string DriveTypeName(int drive_type);

} // namespace jk::platform
