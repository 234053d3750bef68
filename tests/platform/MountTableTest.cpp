/*
 * Checks how mount-info text is parsed into entries, how the mount holding a path is found, and
 * how a file-system type maps to a drive type and its display name. The last test runs against the
 * machine's real table.
 */
#include "platform/MountTable.h"
#include "platform/AppFolders.h"

#include <gtest/gtest.h>

using namespace jk::platform;

TEST(MountTable, ParsesMountInfoAndClassifiesFileSystems) {
    // Each line follows the kernel's mountinfo layout: the mount point is the fifth field, and the
    // file-system type comes after the lone dash.
    const std::string text = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                             "30 22 0:40 / /mnt/nas rw - nfs4 server:/export rw\n"
                             "31 22 0:41 / /media/cd\\040rom ro - iso9660 /dev/sr0 ro\n"
                             "32 22 0:42 / /run/user/1000 rw - tmpfs tmpfs rw\n"
                             "33 22 0:43 / /mnt/box rw master:3 - fuse.sshfs me@box: rw\n"
                             "garbage line\n"
                             "34 22 11:0 / /media/disc ro - udf /dev/sr1 ro\n";
    const auto table = ParseMountInfo(text);
    // The garbage line is dropped, so seven lines give six entries.
    ASSERT_EQ(table.size(), 6u);
    // The \040 in the mount point is the octal escape for a space and is decoded when parsed.
    EXPECT_EQ(table[2].mount_point, "/media/cd rom");

    struct Case {
        const char* path;
        int type;
    } cases[] = {
        {"/mnt/nas/music/a.mp3", kDriveRemote},
        {"/media/cd rom/track.mp3", kDriveCdRom},
        {"/media/disc", kDriveCdRom},
        {"/run/user/1000/x", kDriveRamDisk},
        {"/mnt/box/a", kDriveRemote},
        {"/mnt/nasty/a.mp3", kDriveFixed}, // a longer name is not inside /mnt/nas
    };
    for (const auto& c : cases) {
        // The match is the longest mount point that is a prefix of the path on whole components,
        // so /mnt/nasty falls back to the root.
        const MountEntry* entry = FindMountFor(table, c.path);
        ASSERT_NE(entry, nullptr) << c.path;
        // Paths on the root are checked by their mount point only, not by their type.
        if (c.type == kDriveFixed) {
            EXPECT_EQ(entry->mount_point, "/") << c.path;
        } else {
            EXPECT_EQ(DriveTypeOf(*entry), c.type) << c.path;
        }
    }
}

TEST(MountTable, DriveTypeNames) {
    EXPECT_EQ(DriveTypeName(kDriveRemovable), "Removable");
    EXPECT_EQ(DriveTypeName(kDriveFixed), "Fixed Disk");
    EXPECT_EQ(DriveTypeName(kDriveRemote), "Network");
    EXPECT_EQ(DriveTypeName(kDriveCdRom), "CD-ROM");
    EXPECT_EQ(DriveTypeName(kDriveRamDisk), "RAM Disk");
    // A number with no type name falls back to Unknown.
    EXPECT_EQ(DriveTypeName(17), "Unknown");
}

TEST(MountTable, RealTableHoldsTheRoot) {
    EXPECT_EQ(VolumeRootOf("/").back(), '/');
    EXPECT_NE(DriveTypeOfPath("/"), kDriveNoRootDir);
    EXPECT_GT(FreeBytesOf("/"), 0);
    // A path that does not exist gives -1 rather than the free space of the nearest mount.
    EXPECT_EQ(FreeBytesOf("/no/such/folder/anywhere"), -1);
}
