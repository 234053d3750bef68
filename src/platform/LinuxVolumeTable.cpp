/*
 * Builds the volume list by reading the mount table file on every call. It keeps only whole file
 * systems that are not kernel interfaces, and the latest mount at a point replaces earlier ones.
 * Lookups by root re-read the table and match the mount point exactly, while RootOf asks
 * FindMountFor for the mount holding a path. VolumeName tries the device's label and UUID through
 * libblkid, then udev's by-label and by-uuid links, then a serial from statfs's f_fsid or the
 * device number.
 */
#include "platform/LinuxVolumeTable.h"

#include "core/AtomicFile.h"

#include <blkid/blkid.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <utility>

namespace jk::platform {
namespace {

// Kernel interfaces, never places for the user's files.
bool IsPseudoFileSystem(const MountEntry& entry) {
    static const std::set<std::string> kPseudo = {
        "proc",       "sysfs",    "devtmpfs",  "devpts",     "cgroup",      "cgroup2",
        "mqueue",     "debugfs",  "tracefs",   "securityfs", "pstore",      "bpf",
        "autofs",     "configfs", "fusectl",   "hugetlbfs",  "binfmt_misc", "efivarfs",
        "rpc_pipefs", "nsfs",     "selinuxfs", "nfsd"};
    // The type check catches these systems wherever they are mounted; the path check catches
    // anything mounted under /proc, /sys or /dev.
    if (kPseudo.count(entry.fs_type) != 0) {
        return true;
    }
    for (const char* system : {"/proc", "/sys", "/dev"}) {
        if (PathIsUnderRoot(entry.mount_point, system)) {
            return true;
        }
    }
    return false;
}

std::string WithoutTrailingSlash(const std::string& root) {
    std::string out = root;
    // A lone "/" is kept, so the root file system still matches; "/media/disk/" becomes
    // "/media/disk".
    while (out.size() > 1 && out.back() == '/') {
        out.pop_back();
    }
    return out;
}

// udev writes unsafe characters of a label as "\xNN".
std::string DecodeUdevName(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        // Requires both hex digits to exist: "My\x20Disk" decodes to "My Disk", while a truncated
        // escape at the end is copied as it stands.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            const std::string hex = name.substr(i + 2, 2);
            char* end = nullptr;
            const long value = std::strtol(hex.c_str(), &end, 16);
            // Both characters must parse as hex; otherwise the backslash is kept as a literal.
            if (end == hex.c_str() + 2) {
                out += static_cast<char>(value);
                // Skips the "x" and both digits; the loop's ++i then skips past the last of them.
                i += 3;
                continue;
            }
        }
        out += name[i];
    }
    return out;
}

std::string RealPathOf(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

// Whether the link `link` leads to the device of `entry`.
bool LinkIsDevice(const std::string& link, const MountEntry& entry) {
    struct stat info {};
    // stat follows the link, so the mode and st_rdev are those of the device node it leads to.
    if (stat(link.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) {
        return false;
    }
    if (major(info.st_rdev) == entry.major && minor(info.st_rdev) == entry.minor) {
        return true;
    }
    // File systems such as btrfs show an anonymous device number in the mount table.
    const std::string source = RealPathOf(entry.source);
    // Falls back to comparing the resolved paths of the mount source and the link; both must
    // resolve.
    return !source.empty() && source == RealPathOf(link);
}

// The name in `folder` whose link leads to the device of `entry`; empty when none.
std::string FindLinkName(const std::string& folder, const MountEntry& entry) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) {
        return {};
    }
    for (const auto& link : it) {
        if (LinkIsDevice(link.path().string(), entry)) {
            // The link's file name is the udev-encoded label or UUID, so it is decoded.
            return DecodeUdevName(link.path().filename().string());
        }
    }
    return {};
}

bool LookUp(blkid_probe probe, const char* name, std::string& value) {
    const char* data = nullptr;
    size_t length = 0;
    if (blkid_probe_lookup_value(probe, name, &data, &length) != 0 || data == nullptr) {
        return false;
    }
    // libblkid counts the terminating zero in the length.
    value.assign(data, length > 0 && data[length - 1] == '\0' ? length - 1 : length);
    return true;
}

bool IsNetwork(const MountEntry& entry) {
    return DriveTypeOf(entry) == kDriveRemote;
}

} // namespace

LinuxVolumeTable::LinuxVolumeTable(std::string mountinfo_path, std::string disk_links_folder)
    : mountinfo_path_(std::move(mountinfo_path)), disk_links_folder_(std::move(disk_links_folder)) {
}

std::vector<MountEntry> LinuxVolumeTable::VolumeEntries() const {
    std::string text;
    core::ReadWholeFile(mountinfo_path_, text);
    std::vector<MountEntry> volumes;
    for (auto& entry : ParseMountInfo(text)) {
        // A root other than "/" mounts only a folder of its file system (a bind mount), not a
        // whole volume.
        if (entry.root != "/" || IsPseudoFileSystem(entry)) {
            continue;
        }
        // A later mount at the same point hides the earlier one.
        std::erase_if(
            volumes, [&](const MountEntry& seen) { return seen.mount_point == entry.mount_point; });
        // Erasing first places the survivor at the later mount's position in table order.
        volumes.push_back(std::move(entry));
    }
    return volumes;
}

bool LinuxVolumeTable::FindEntry(const std::string& root, MountEntry& entry) const {
    // Roots from MountedVolumes carry an added trailing slash, so it is trimmed before comparing
    // with mount points.
    const std::string wanted = WithoutTrailingSlash(root);
    for (const auto& candidate : VolumeEntries()) {
        if (candidate.mount_point == wanted) {
            entry = candidate;
            return true;
        }
    }
    return false;
}

std::vector<MountedVolume> LinuxVolumeTable::MountedVolumes() const {
    std::vector<MountedVolume> out;
    for (const auto& entry : VolumeEntries()) {
        out.push_back({WithTrailingSlash(entry.mount_point), DriveTypeOf(entry)});
    }
    return out;
}

int LinuxVolumeTable::DriveTypeOfRoot(const std::string& root) const {
    MountEntry entry;
    return FindEntry(root, entry) ? DriveTypeOf(entry) : kDriveNoRootDir;
}

std::string LinuxVolumeTable::RootOf(const std::string& path) const {
    // Only an absolute path can lie under a mount point.
    if (path.empty() || path[0] != '/') {
        return {};
    }
    const auto volumes = VolumeEntries();
    const MountEntry* entry = FindMountFor(volumes, path);
    return entry == nullptr ? std::string() : WithTrailingSlash(entry->mount_point);
}

bool LinuxVolumeTable::ReadIdentityFromLinks(const MountEntry& entry, std::string& label,
                                             std::string& uuid) const {
    label = FindLinkName(disk_links_folder_ + "/by-label", entry);
    uuid = FindLinkName(disk_links_folder_ + "/by-uuid", entry);
    return !label.empty() || !uuid.empty();
}

bool LinuxVolumeTable::ReadDeviceIdentity(const MountEntry& entry, std::string& label,
                                          std::string& uuid, std::string& fs_type) const {
    // Only a source naming a node under /dev can be probed or matched against udev's links.
    if (entry.source.rfind("/dev/", 0) != 0) {
        return false;
    }
    // Probing opens the device read-only and reads its superblock; without the right to open
    // it (an ordinary user and a fixed disk) udev's links say the same.
    blkid_probe probe = blkid_new_probe_from_filename(entry.source.c_str());
    if (probe != nullptr) {
        blkid_probe_enable_superblocks(probe, 1);
        blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID |
                                                     BLKID_SUBLKS_TYPE);
        // safeprobe returns 0 only for one unambiguous superblock; nothing found or an ambiguous
        // result falls back to the links.
        const bool found = blkid_do_safeprobe(probe) == 0;
        if (found) {
            LookUp(probe, "LABEL", label);
            LookUp(probe, "UUID", uuid);
            // fs_type keeps the mount table's type unless the probe reports one.
            LookUp(probe, "TYPE", fs_type);
        }
        blkid_free_probe(probe);
        // The probe is freed on both paths before the links are tried.
        if (found) {
            return true;
        }
    }
    return ReadIdentityFromLinks(entry, label, uuid);
}

std::string LinuxVolumeTable::VolumeName(const std::string& root) const {
    MountEntry entry;
    if (root.empty() || !FindEntry(root, entry)) {
        return kVolumeNotReady;
    }
    struct statfs info {};
    // A mount point that statfs cannot reach reports not ready, even though the mount table lists
    // it.
    if (statfs(entry.mount_point.c_str(), &info) != 0) {
        return kVolumeNotReady;
    }
    if (!IsNetwork(entry)) {
        std::string label;
        std::string uuid;
        // Starts as the mount table's type, so SerialNameFromUuid has a type even when only udev's
        // links answered.
        std::string fs_type = entry.fs_type;
        if (ReadDeviceIdentity(entry, label, uuid, fs_type)) {
            if (!label.empty()) {
                return label;
            }
            // Without a label, the UUID names the volume through SerialNameFromUuid; an empty
            // result falls back to f_fsid.
            const std::string serial = SerialNameFromUuid(uuid, fs_type);
            if (!serial.empty()) {
                return serial;
            }
        }
    }
    int fsid[2];
    static_assert(sizeof fsid == sizeof info.f_fsid);
    // f_fsid is copied into two ints to reach its first word, and only that word becomes the
    // serial.
    std::memcpy(fsid, &info.f_fsid, sizeof fsid);
    // A network file system always takes its serial from f_fsid, even when it is 0; a local one
    // with a zero first word falls through.
    if (fsid[0] != 0 || IsNetwork(entry)) {
        return FormatVolumeSerial(static_cast<std::uint32_t>(fsid[0]));
    }
    // Nothing names this volume: its device number is at least unique while it is mounted.
    return FormatVolumeSerial(((entry.major & 0xFFFu) << 20) | (entry.minor & 0xFFFFFu));
}

} // namespace jk::platform
