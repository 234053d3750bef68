#pragma once

#include "platform/MountTable.h"

#include <cstdint>
#include <string>
#include <vector>

namespace jk::platform {

// The name of a volume that is not mounted (not ready).
inline constexpr char kVolumeNotReady[] = "NR";

// One mounted volume that can hold the user's files.
struct MountedVolume {
    std::string root;               // mount point with a trailing "/" ("/" for the root)
    int drive_type = kDriveUnknown; // DriveType number
    bool operator==(const MountedVolume&) const = default;
};

// The volumes mounted on this computer: where they are, what kind of drive holds them and what
// they are called. A volume's name is its file-system label; without a label it is its serial
// number as eight hexadecimal digits with a hyphen in the middle ("1B2C-3D4E"); a root where
// nothing is mounted is named kVolumeNotReady.
//
// Roots are mount points; every method accepts them with or without the trailing "/" and returns
// them with it. Nothing here throws or shows anything: failures give "NR", an empty list or an
// empty root. Every method may be called from any thread, also at the same time (the drive poll
// reads names on its own thread).
class VolumeTable {
public:
    virtual ~VolumeTable() = default;

    // The volumes mounted now, without the system's pseudo file systems. Cheap: reads no device.
    virtual std::vector<MountedVolume> MountedVolumes() const = 0;

    // The name of the volume mounted exactly at `root`, or "NR". May read the device's
    // superblock (removable and optical drives) or ask the file system (network volumes), so it
    // can take a while; it never blocks on a device that is not mounted.
    virtual std::string VolumeName(const std::string& root) const = 0;

    // The drive type of the volume mounted exactly at `root`; kDriveNoRootDir when none is.
    virtual int DriveTypeOfRoot(const std::string& root) const = 0;

    // The root of the mounted volume holding the absolute `path`, found from the path's text
    // alone (symbolic links are not followed, so a path stays on the volume its text names);
    // empty when no volume holds it.
    virtual std::string RootOf(const std::string& path) const = 0;
};

// `root` with exactly one trailing "/" ("" stays "").
std::string WithTrailingSlash(const std::string& root);

// A serial number as a volume name: "%04X-%04X" of its high and low halves.
std::string FormatVolumeSerial(std::uint32_t serial);

// The volume name made from a file-system UUID as libblkid prints it: FAT and exFAT serials
// ("1A2B-3C4D") as they are, NTFS's 16 digits by their last eight, any other UUID by its first
// eight hexadecimal digits; upper case. `fs_type` is libblkid's or the mount table's type name.
// Returns an empty string when the UUID holds fewer than eight hexadecimal digits.
std::string SerialNameFromUuid(const std::string& uuid, const std::string& fs_type);

// Whether `path` is `root` itself or lies inside it (`root` with or without trailing "/";
// "/" holds every absolute path). Compares the text, case-sensitively.
bool PathIsUnderRoot(const std::string& path, const std::string& root);

// Lowers the calling thread to idle priority (the drive poll's), so reading volume names never
// takes time from the user-interface or audio threads. Failure leaves the priority as it is.
void SetIdlePriorityOfThisThread();

} // namespace jk::platform
