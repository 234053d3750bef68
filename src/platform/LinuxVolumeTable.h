#pragma once

#include "platform/MountTable.h"
#include "platform/VolumeTable.h"

#include <string>
#include <vector>

namespace jk::platform {

// The volume table of this computer, read afresh at every call from the mount table
// (/proc/self/mountinfo), statfs and libblkid.
//
// Listed volumes are whole file systems (bind mounts of a folder and the pseudo file systems
// under /proc, /sys and /dev are left out). Names: the label libblkid reads from the device;
// when the device cannot be opened (reading it may need root), the label and UUID that udev
// published under /dev/disk; a UUID gives the serial (see SerialNameFromUuid). Network file
// systems are never read from their device: their serial is the low 32 bits of statfs's
// f_fsid. A volume with neither label nor UUID takes its serial from f_fsid too, or, when that
// is 0, from its device number.
class LinuxVolumeTable final : public VolumeTable {
public:
    // `mountinfo_path` is read for the mount table; `disk_links_folder` holds udev's
    // "by-label" and "by-uuid" folders. Tests may point both elsewhere.
    explicit LinuxVolumeTable(std::string mountinfo_path = "/proc/self/mountinfo",
                              std::string disk_links_folder = "/dev/disk");

    std::vector<MountedVolume> MountedVolumes() const override;
    std::string VolumeName(const std::string& root) const override;
    int DriveTypeOfRoot(const std::string& root) const override;
    std::string RootOf(const std::string& path) const override;

    // The mount table entries that are volumes, in table order; a mount point mounted over
    // keeps only its latest entry.
    std::vector<MountEntry> VolumeEntries() const;

private:
    // The entry mounted exactly at `root`; false when none.
    bool FindEntry(const std::string& root, MountEntry& entry) const;
    // Label and UUID from the device itself or from udev's links; false when neither is known.
    bool ReadDeviceIdentity(const MountEntry& entry, std::string& label, std::string& uuid,
                            std::string& fs_type) const;
    bool ReadIdentityFromLinks(const MountEntry& entry, std::string& label,
                               std::string& uuid) const;

    std::string mountinfo_path_;
    std::string disk_links_folder_;
};

} // namespace jk::platform
