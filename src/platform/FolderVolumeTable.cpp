/*
 * Keeps a mutex-guarded list of folder slots and answers volume queries from it. Each query copies
 * the list under the lock and then checks the disk for which slot folders exist, so a folder's
 * presence alone decides whether its volume counts as mounted. Names come from the identity file
 * in the folder, else from the folder's inode number.
 */
#include "platform/FolderVolumeTable.h"

#include "core/AtomicFile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <system_error>

namespace jk::platform {
namespace {

bool IsFolder(const std::string& root) {
    std::error_code error;
    // The error_code overload makes a missing or unreadable folder read as absent instead of
    // throwing.
    return std::filesystem::is_directory(root, error);
}

} // namespace

void FolderVolumeTable::AddSlot(const std::string& folder, int drive_type) {
    // Every lookup passes its argument through the same WithTrailingSlash, so stored and wanted
    // roots compare in one form.
    const std::string root = WithTrailingSlash(folder);
    std::lock_guard lock(mutex_);
    for (auto& slot : slots_) {
        if (slot.root == root) {
            slot.drive_type = drive_type;
            return;
        }
    }
    slots_.push_back({root, drive_type});
}

bool FolderVolumeTable::WriteIdentity(const std::string& folder, const std::string& label,
                                      std::uint32_t serial) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return false;
    }
    char digits[16];
    // Eight uppercase hex digits, zero-padded, which VolumeName parses back in base 16.
    std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(serial));
    return core::WriteFileAtomically(WithTrailingSlash(folder) + kIdentityFile,
                                     label + "\n" + digits + "\n");
}

std::vector<MountedVolume> FolderVolumeTable::Slots() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so callers touch the file system without holding the lock.
    return slots_;
}

std::vector<MountedVolume> FolderVolumeTable::MountedVolumes() const {
    std::vector<MountedVolume> out;
    for (const auto& slot : Slots()) {
        if (IsFolder(slot.root)) {
            out.push_back(slot);
        }
    }
    return out;
}

std::string FolderVolumeTable::VolumeName(const std::string& root) const {
    const std::string wanted = WithTrailingSlash(root);
    for (const auto& slot : Slots()) {
        if (slot.root != wanted || !IsFolder(slot.root)) {
            continue;
        }
        std::string text;
        if (core::ReadWholeFile(slot.root + kIdentityFile, text)) {
            std::istringstream lines(text);
            std::string label;
            std::string serial;
            std::getline(lines, label);
            std::getline(lines, serial);
            // An empty first line falls through to the serial; a serial line strtoul cannot parse
            // gives 0.
            if (!label.empty()) {
                return label;
            }
            return FormatVolumeSerial(
                static_cast<std::uint32_t>(std::strtoul(serial.c_str(), nullptr, 16)));
        }
        struct stat info {};
        if (stat(slot.root.c_str(), &info) != 0) {
            return kVolumeNotReady;
        }
        // Without an identity file, the inode number truncated to 32 bits gives the serial.
        return FormatVolumeSerial(static_cast<std::uint32_t>(info.st_ino));
    }
    return kVolumeNotReady;
}

int FolderVolumeTable::DriveTypeOfRoot(const std::string& root) const {
    const std::string wanted = WithTrailingSlash(root);
    for (const auto& slot : Slots()) {
        if (slot.root == wanted) {
            // A configured slot whose folder is absent reports no root directory rather than its
            // drive type.
            return IsFolder(slot.root) ? slot.drive_type : kDriveNoRootDir;
        }
    }
    return kDriveNoRootDir;
}

std::string FolderVolumeTable::RootOf(const std::string& path) const {
    std::string best;
    for (const auto& slot : MountedVolumes()) {
        // The longest root wins, so the innermost slot is chosen when one slot folder lies inside
        // another.
        if (PathIsUnderRoot(path, slot.root) && slot.root.size() > best.size()) {
            best = slot.root;
        }
    }
    return best;
}

} // namespace jk::platform
