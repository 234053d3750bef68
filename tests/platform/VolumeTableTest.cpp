/*
 * Checks the volume tables that map a file path to the disk holding it. It covers the shared
 * helpers that turn a file system UUID into a serial name and test whether a path lies under a
 * root, and the Linux table read either from this machine's mounts or from a mount list the test
 * writes. It also covers a folder-based table whose slot folders stand for drives. Tests that
 * really mount file systems skip when mounting fails here, and detach whatever they mounted in
 * TearDown. For the folder table, creating, renaming and removing slot folders stand in for
 * inserting, moving and ejecting disks.
 */
#include "platform/VolumeTable.h"
#include "platform/FolderVolumeTable.h"
#include "platform/LinuxVolumeTable.h"
#include "support/TestSupport.h"

#include "core/AtomicFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

using namespace jk::platform;
namespace fs = std::filesystem;

namespace {

// A fresh folder under the system's temporary folder, removed with everything in it.
using jk::test::TempFolder;

// True for four upper-case hex digits, a dash and four more, e.g. "1B2C-3D4E"; lower case or a
// missing dash fails.
bool LooksLikeSerial(const std::string& name) {
    return std::regex_match(name, std::regex("[0-9A-F]{4}-[0-9A-F]{4}"));
}

// Compares roots exactly, so callers pass the trailing slash the table's roots carry, as point +
// "/".
bool Lists(const std::vector<MountedVolume>& volumes, const std::string& root) {
    return std::any_of(volumes.begin(), volumes.end(),
                       [&](const MountedVolume& v) { return v.root == root; });
}

} // namespace

// A 32-bit serial prints as its high and low 16 bits, each as four zero-padded upper-case hex
// digits: 0x2A gives "0000-002A".
TEST(VolumeTable, SerialNames) {
    EXPECT_EQ(FormatVolumeSerial(0x1B2C3D4Eu), "1B2C-3D4E");
    EXPECT_EQ(FormatVolumeSerial(0x2Au), "0000-002A");

    // The expected names take the first eight hex digits with dashes dropped ("2023-01-02-..."
    // gives "20230102", shown as "2023-0102"), except for NTFS, which uses the last eight; fewer
    // than eight digits, as in "12ab-34", gives no name.
    struct Case {
        const char* uuid;
        const char* fs_type;
        const char* name;
    } cases[] = {
        {"1a2b-3c4d", "vfat", "1A2B-3C4D"},                            // FAT, as printed
        {"0123456789ABCDEF", "ntfs", "89AB-CDEF"},                     // NTFS: its low half
        {"0123456789ABCDEF", "fuseblk", "89AB-CDEF"},                  // NTFS through FUSE
        {"1b2c3d4e-5f60-7182-93a4-b5c6d7e8f901", "ext4", "1B2C-3D4E"}, // others: first eight
        {"2023-01-02-03-04-05-00", "iso9660", "2023-0102"},
        {"12ab-34", "vfat", ""}, // too short to name anything
        {"", "ext4", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SerialNameFromUuid(c.uuid, c.fs_type), c.name) << c.uuid << " " << c.fs_type;
    }
}

// The root's trailing slash is optional, and a path equal to the root counts as under it; a shared
// prefix without a slash boundary ("/media/usb2", "/media/us") does not; an empty root holds
// nothing.
TEST(VolumeTable, PathsUnderRoots) {
    struct Case {
        const char* path;
        const char* root;
        bool under;
    } cases[] = {
        {"/media/usb/a.mp3", "/media/usb/", true},
        {"/media/usb/a.mp3", "/media/usb", true},
        {"/media/usb", "/media/usb/", true},
        {"/media/usb/", "/media/usb/", true},
        {"/media/usb2/a.mp3", "/media/usb/", false},
        {"/media/us", "/media/usb/", false},
        {"/anything", "/", true},
        {"relative/a.mp3", "/", false},
        {"/media/usb/a.mp3", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathIsUnderRoot(c.path, c.root), c.under) << c.path << " in " << c.root;
    }
    // Several trailing slashes collapse into one, and "" stays empty.
    EXPECT_EQ(WithTrailingSlash("/media/usb"), "/media/usb/");
    EXPECT_EQ(WithTrailingSlash("/media/usb//"), "/media/usb/");
    EXPECT_EQ(WithTrailingSlash("/"), "/");
    EXPECT_EQ(WithTrailingSlash(""), "");
}

// Runs against this machine's own mounts, so it checks only what holds on any machine: "/" is
// listed, its type lies in the range kDriveRemovable..kDriveRamDisk, and its name is non-empty,
// ready and the same on a second call.
TEST(LinuxVolumeTable, RootVolumeOfThisMachineHasATypeAndAName) {
    LinuxVolumeTable table;
    const auto volumes = table.MountedVolumes();
    ASSERT_TRUE(Lists(volumes, "/"));
    const int type = table.DriveTypeOfRoot("/");
    EXPECT_GE(type, kDriveRemovable);
    EXPECT_LE(type, kDriveRamDisk);
    const std::string name = table.VolumeName("/");
    EXPECT_FALSE(name.empty());
    EXPECT_NE(name, kVolumeNotReady);
    EXPECT_EQ(table.VolumeName("/"), name) << "a name is stable";
    EXPECT_EQ(table.RootOf("/etc/passwd").back(), '/');
    // Kernel interfaces are no volumes; a folder that is no mount point has no name.
    for (const auto& volume : volumes) {
        // No listed root may lie under /proc/ or /sys/.
        EXPECT_FALSE(PathIsUnderRoot(volume.root, "/proc/")) << volume.root;
        EXPECT_FALSE(PathIsUnderRoot(volume.root, "/sys/")) << volume.root;
    }
    // A fresh temporary folder is a directory but no mount point, so it has no name and no root
    // type.
    TempFolder folder;
    EXPECT_EQ(table.VolumeName(folder.Path()), kVolumeNotReady);
    EXPECT_EQ(table.DriveTypeOfRoot(folder.Path()), kDriveNoRootDir);
    EXPECT_EQ(table.RootOf("relative/path.mp3"), "");
}

// In each mountinfo line, the fifth field is the mount point and the field after "-" is the type.
// Here sysfs and the tmpfs are dropped, the bind mount (root "/srv/music", not "/") is dropped,
// the second /mnt/nas entry replaces the first, and "\040" decodes to a space.
TEST(LinuxVolumeTable, ListsWholeFileSystemsOnlyAndTheLatestMountOfAPoint) {
    TempFolder folder;
    const std::string info = folder / "mountinfo";
    ASSERT_TRUE(jk::core::WriteFileAtomically(
        info, "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
              "23 22 0:22 / /sys rw - sysfs sysfs rw\n"
              "24 22 0:24 / /dev/shm rw - tmpfs tmpfs rw\n"
              "25 22 8:1 /srv/music /home/me/Music rw - ext4 /dev/sda1 rw\n" // a bind mount
              "26 22 0:40 / /mnt/nas rw - nfs4 server:/export rw\n"
              "27 22 0:41 / /mnt/nas rw - cifs //box/music rw\n" // mounted over
              "28 22 0:42 / /media/cd\\040rom ro - iso9660 /dev/sr0 ro\n"));
    // The disk links folder is never created, so no link under it names any disk.
    LinuxVolumeTable table(info, folder / "no-disk-links");
    const std::vector<MountedVolume> expected = {
        {"/", kDriveFixed}, {"/mnt/nas/", kDriveRemote}, {"/media/cd rom/", kDriveCdRom}};
    EXPECT_EQ(table.MountedVolumes(), expected);
    // The bind mount is not listed, so its files fall back to the volume at "/".
    EXPECT_EQ(table.RootOf("/home/me/Music/a.mp3"), "/") << "a bind mount is no volume";
    EXPECT_EQ(table.RootOf("/media/cd rom/01.mp3"), "/media/cd rom/");
    EXPECT_EQ(table.DriveTypeOfRoot("/mnt/nas"), kDriveRemote);
    EXPECT_EQ(table.DriveTypeOfRoot("/sys"), kDriveNoRootDir);
}

// Mounting needs root and a kernel that allows it here; without them the test is skipped.
class RealMountTest : public ::testing::Test {
protected:
    // MNT_DETACH detaches even a busy mount, so a test that fails midway leaves nothing mounted
    // inside folder_ before folder_ is removed.
    void TearDown() override {
        for (const auto& point : mounted_) {
            umount2(point.c_str(), MNT_DETACH);
        }
    }
    // The point is recorded for TearDown only when the shell command exits with status 0.
    bool Mount(const std::string& command, const std::string& point) {
        if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
            return false;
        }
        mounted_.push_back(point);
        return true;
    }
    // The point is dropped first so TearDown does not detach it again; a plain umount2 fails if
    // the mount is busy.
    bool Unmount(const std::string& point) {
        std::erase(mounted_, point);
        return umount2(point.c_str(), 0) == 0;
    }

    TempFolder folder_;
    std::vector<std::string> mounted_;
};

// A 1 MiB tmpfs is mounted directly with mount(2) and is recorded only once that succeeds.
TEST_F(RealMountTest, TmpfsIsARamDiskNamedBySerialAndNotReadyOnceUnmounted) {
    const std::string point = folder_ / "ram";
    fs::create_directories(point);
    if (mount("jktest", point.c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    mounted_.push_back(point);
    LinuxVolumeTable table;
    EXPECT_TRUE(Lists(table.MountedVolumes(), point + "/"));
    EXPECT_EQ(table.DriveTypeOfRoot(point), kDriveRamDisk);
    EXPECT_EQ(table.RootOf(point + "/music/a.mp3"), point + "/");
    const std::string name = table.VolumeName(point + "/");
    EXPECT_TRUE(LooksLikeSerial(name)) << name;

    // The same table object is expected to see the unmount on its next calls.
    ASSERT_TRUE(Unmount(point));
    EXPECT_FALSE(Lists(table.MountedVolumes(), point + "/"));
    EXPECT_EQ(table.VolumeName(point), kVolumeNotReady);
}

// Both images get the same fixed UUID; the one without a label is expected to take the
// UUID-derived name, as in SerialNames.
TEST_F(RealMountTest, LoopDiskIsNamedByItsLabelElseByItsUuid) {
    if (std::system("command -v mkfs.ext4 >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "mkfs.ext4 is not installed";
    }
    struct Case {
        const char* label_option;
        const char* name;
    } cases[] = {{"-L 'Music Disk'", "Music Disk"}, {"", "1B2C-3D4E"}};
    // n numbers each case's image and mount point, so the second case uses fresh paths.
    int n = 0;
    for (const auto& c : cases) {
        const std::string image = folder_ / ("disk" + std::to_string(++n) + ".img");
        const std::string point = folder_ / ("mnt" + std::to_string(n));
        fs::create_directories(point);
        const std::string make = "truncate -s 4M '" + image + "' && mkfs.ext4 -q -F " +
                                 c.label_option + " -U 1b2c3d4e-5f60-7182-93a4-b5c6d7e8f901 '" +
                                 image + "'";
        ASSERT_EQ(std::system((make + " >/dev/null 2>&1").c_str()), 0);
        // GTEST_SKIP leaves the whole test, including any later case.
        if (!Mount("mount -o loop '" + image + "' '" + point + "'", point)) {
            GTEST_SKIP() << "cannot mount a loop device here";
        }
        LinuxVolumeTable table;
        EXPECT_EQ(table.VolumeName(point), c.name);
        EXPECT_EQ(table.DriveTypeOfRoot(point), kDriveFixed);
        ASSERT_TRUE(Unmount(point));
        EXPECT_EQ(table.VolumeName(point), kVolumeNotReady);
    }
}

// A slot holds a disk only once its folder exists; WriteIdentity stores a label and serial in the
// folder, and the slots are added with and without a trailing slash.
TEST(FolderVolumeTable, CreatingRenamingAndDeletingFoldersInsertsMovesAndRemovesDisks) {
    TempFolder folder;
    const std::string e = folder / "E";
    const std::string f = folder / "F";
    FolderVolumeTable table;
    table.AddSlot(e, kDriveCdRom);
    table.AddSlot(f + "/", kDriveCdRom);

    EXPECT_TRUE(table.MountedVolumes().empty());
    EXPECT_EQ(table.VolumeName(e), kVolumeNotReady);
    EXPECT_EQ(table.DriveTypeOfRoot(e), kDriveNoRootDir);

    ASSERT_TRUE(FolderVolumeTable::WriteIdentity(e, "Jazz Vol 1", 0x12345678u));
    const std::vector<MountedVolume> in_e = {{e + "/", kDriveCdRom}};
    EXPECT_EQ(table.MountedVolumes(), in_e);
    EXPECT_EQ(table.VolumeName(e + "/"), "Jazz Vol 1");
    EXPECT_EQ(table.DriveTypeOfRoot(e), kDriveCdRom);
    EXPECT_EQ(table.RootOf(e + "/Album/01.mp3"), e + "/");
    EXPECT_EQ(table.RootOf(folder / "Elsewhere/01.mp3"), "");

    // The identity travels with the folder, so the name now answers for F and E reads as empty.
    fs::rename(e, f); // the disk goes into the other drive
    EXPECT_EQ(table.VolumeName(e), kVolumeNotReady);
    EXPECT_EQ(table.VolumeName(f), "Jazz Vol 1");
    EXPECT_EQ(table.RootOf(f + "/Album/01.mp3"), f + "/");

    // With an empty label, the name falls back to the serial: 0xCAFE0042 gives "CAFE-0042".
    ASSERT_TRUE(FolderVolumeTable::WriteIdentity(f, "", 0xCAFE0042u)); // no label
    EXPECT_EQ(table.VolumeName(f), "CAFE-0042");

    fs::remove_all(f);
    EXPECT_TRUE(table.MountedVolumes().empty());
    EXPECT_EQ(table.VolumeName(f), kVolumeNotReady);
}

// A slot folder without an identity still gets a serial-shaped name, and the test expects that
// name to follow the folder when it is renamed.
TEST(FolderVolumeTable, FolderWithoutIdentityKeepsItsSerialWhenMoved) {
    TempFolder folder;
    FolderVolumeTable table;
    table.AddSlot(folder / "a", kDriveRemovable);
    table.AddSlot(folder / "b", kDriveRemovable);
    table.AddSlot(folder / "b/inner", kDriveRemovable);
    fs::create_directories(folder / "a");
    const std::string name = table.VolumeName(folder / "a");
    EXPECT_TRUE(LooksLikeSerial(name)) << name;
    fs::rename(folder / "a", folder / "b");
    EXPECT_EQ(table.VolumeName(folder / "b"), name);
    fs::create_directories(folder / "b/inner");
    // With slots at b and b/inner, a path under b/inner takes the longer, nested root.
    EXPECT_EQ(table.RootOf(folder / "b/inner/x.mp3"), folder / "b/inner/") << "longest root";
    EXPECT_EQ(table.RootOf(folder / "b/x.mp3"), folder / "b/");
}
