#pragma once

#include "platform/VolumeTable.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace jk::platform {

// A volume table made of ordinary folders, for tests. Each configured slot is a folder that acts
// as a mount point of a given drive type: a volume is mounted there while the folder exists. A
// test inserts a disk by creating the folder (with WriteIdentity), removes it by renaming or
// deleting the folder, and moves it to another slot by renaming the folder onto the slot.
//
// The volume's name comes from the identity file inside the folder: its label when it has one,
// else its serial; a folder without an identity file takes its serial from the folder's inode
// number, which a rename keeps.
class FolderVolumeTable final : public VolumeTable {
public:
    // Name of the identity file: first line the label (may be empty), second line the serial
    // as eight hexadecimal digits.
    static constexpr char kIdentityFile[] = ".jk-volume";

    // Adds a slot at `folder` (an absolute path; the folder need not exist yet). A slot added
    // again takes the new drive type. Thread-safe.
    void AddSlot(const std::string& folder, int drive_type);

    // Creates `folder` (and its parents) when needed and writes the identity of the disk in it.
    // Returns false when the folder or the file cannot be written.
    [[nodiscard]] static bool WriteIdentity(const std::string& folder, const std::string& label,
                                            std::uint32_t serial);

    // Slots whose folder exists, in the order they were added.
    std::vector<MountedVolume> MountedVolumes() const override;
    std::string VolumeName(const std::string& root) const override;
    int DriveTypeOfRoot(const std::string& root) const override;
    // The longest existing slot holding `path`; empty when none does.
    std::string RootOf(const std::string& path) const override;

private:
    std::vector<MountedVolume> Slots() const;

    mutable std::mutex mutex_;
    std::vector<MountedVolume> slots_;
};

} // namespace jk::platform
