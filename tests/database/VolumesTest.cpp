/*
 * Tests Volumes, which follows the disc or drive that holds each record's file. It polls mounted
 * volumes on a background TPollDrives thread and moves record paths when a known volume shows up
 * under another root. It also marks records online or offline, reports availability status and
 * icons, checks single tracks, and waits for a missing volume before playing. Volumes are folders
 * in a FolderVolumeTable, each slot a mount point with a written label and serial, so renaming a
 * folder inserts, moves or removes a disc. Database changes reach the tests through hook counters,
 * and the drive list is a '|'-separated string owned by the fixture.
 */
#include "database/Volumes.h"
#include "database/Database.h"
#include "database/TPollDrives.h"
#include "platform/FolderVolumeTable.h"
#include "support/FakeClock.h"
#include "support/TestSupport.h"

#include "../core/ScriptedUserInterface.h"
#include "core/AtomicFile.h"
#include "core/DialogMemory.h"
#include "core/Dialogs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

using namespace jk::database;
using jk::platform::FolderVolumeTable;
using jk::platform::kDriveCdRom;
using jk::platform::kDriveFixed;
using jk::platform::kDriveRemovable;
namespace fs = std::filesystem;

namespace {

using jk::test::TempFolder;

void Touch(const std::string& file) {
    // ASSERT_TRUE in a void helper returns only from the helper, so the calling test keeps running
    // after a failure here.
    fs::create_directories(fs::path(file).parent_path());
    ASSERT_TRUE(jk::core::WriteFileAtomically(file, "x"));
}

// Waits for the poll thread to finish its work (no timing is measured).
void WaitForPoll(const Volumes& volumes) {
    // The loop has no upper bound, so a poll that never ends hangs the test.
    while (volumes.PollRunning()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A library on folder-backed volumes: a fixed disk, two CD drives "E" and "F" and a USB slot.
class VolumesTest : public ::testing::Test {
protected:
    // Members are built in declaration order, and volumes_ is declared last, so the database,
    // table, drive string and dialogs it is given already exist when it is built.
    VolumesTest()
        : dialogs_(ui_, memory_, [](const std::string&, bool, bool) {}),
          volumes_(db_, table_, drives_to_poll_, &dialogs_, Hooks()) {
        table_.AddSlot(fixed_, kDriveFixed);
        table_.AddSlot(e_, kDriveCdRom);
        table_.AddSlot(f_, kDriveCdRom);
        table_.AddSlot(usb_, kDriveRemovable);
        EXPECT_TRUE(FolderVolumeTable::WriteIdentity(fixed_, "System", 0x11112222u));
    }

    VolumeHooks Hooks() {
        VolumeHooks hooks;
        // A record counts as cached when its key is in cached_keys_, which tests fill directly.
        hooks.has_cached_copy = [this](int index) {
            return cached_keys_.count(db_.GetDbField(index, DatabaseKey)) != 0;
        };
        // Both counters only count calls, letting a test tell whether Volumes reported any change.
        hooks.online_changed = [this](int) { ++online_changes_; };
        hooks.status_changed = [this] { ++status_changes_; };
        return hooks;
    }

    // Appends a record and rebuilds the indexes; returns nothing (indexes move: use Index()).
    void AddTrack(const std::string& key, const std::string& file, int drive_type,
                  const std::string& label, bool online) {
        // kFieldCount tabs make an all-empty record. The indexes are rebuilt after each add so
        // that FindDbKey sees the new key.
        const int i = db_.AppendRecord(std::string(kFieldCount, '\t'));
        db_.SetDbField(i, key, DatabaseKey);
        db_.SetDbField(i, "Artist", AlbumArtist);
        db_.SetDbField(i, key, TrackTitle);
        db_.SetDbField(i, file, FileName);
        // The drive type is stored as decimal text; the tests expect "5" for the CD-ROM constant
        // and "3" for the fixed one.
        db_.SetDbField(i, std::to_string(drive_type), DriveType);
        db_.SetDbField(i, label, VolumeLabel);
        db_.SetDbFieldFlag(i, online, FileOnline);
        db_.RebuildDatabaseIndexes(true);
    }
    int Index(const std::string& key) const { return db_.FindDbKey(key); }
    std::string File(const std::string& key) const { return db_.GetDbField(Index(key), FileName); }
    bool Online(const std::string& key) const { return volumes_.IsOnline(Index(key)); }

    // A jazz CD in drive E with one track, a sub-track record and a record in the database.
    void JazzCdInE() {
        // The identity is written in mixed case while the records hold "JAZZ VOL 1", matching the
        // upper-cased names that Volumes reports. The sub-track's FileName is the volume root with
        // a trailing slash, and AddDriveToPoll registers E's root.
        ASSERT_TRUE(FolderVolumeTable::WriteIdentity(e_, "Jazz Vol 1", 0x0A0B0C0Du));
        Touch(e_ + "/Album/01.mp3");
        AddTrack("jazz01", e_ + "/Album/01.mp3", kDriveCdRom, "JAZZ VOL 1", true);
        AddTrack("jazz01~st01", e_ + "/", kDriveCdRom, "JAZZ VOL 1", true);
        volumes_.AddDriveToPoll(e_);
    }

    TempFolder temp_;
    const std::string fixed_ = temp_ / "fixed";
    const std::string e_ = temp_ / "E";
    const std::string f_ = temp_ / "F";
    const std::string usb_ = temp_ / "usb";

    FolderVolumeTable table_;
    Database db_{jk::test::RealClock()};
    std::string drives_to_poll_;
    jk::core::ScriptedUserInterface ui_;
    jk::core::DialogMemory memory_;
    jk::core::Dialogs dialogs_;
    std::set<std::string> cached_keys_;
    int online_changes_ = 0;
    int status_changes_ = 0;
    Volumes volumes_;
};

} // namespace

TEST_F(VolumesTest, CdMovedToAnotherDriveFollowsItThroughThePollAndGoesOfflineWhenRemoved) {
    JazzCdInE();
    volumes_.PollDrives();
    WaitForPoll(volumes_);
    volumes_.DrainPollResult();
    ASSERT_EQ(File("jazz01"), e_ + "/Album/01.mp3");

    // Renaming E to F moves the disc. Calling the timer task once per simulated second for
    // kPollEverySeconds seconds reaches the call that starts a poll.
    fs::rename(e_, f_); // the disc goes into drive F
    for (int second = 1; second <= Volumes::kPollEverySeconds; ++second) {
        volumes_.OneSecondTimerTask(true);
        WaitForPoll(volumes_);
    }
    // The poll's result is handed to the records by DrainPollResult, called here on the test
    // thread. Both the track and the sub-track root then point into F.
    volumes_.DrainPollResult();
    EXPECT_EQ(File("jazz01"), f_ + "/Album/01.mp3");
    EXPECT_EQ(File("jazz01~st01"), f_ + "/") << "a sub-track's root moves too";
    EXPECT_TRUE(Online("jazz01"));
    EXPECT_EQ(db_.GetDbField(Index("jazz01"), DriveType), "5");
    const auto roots = volumes_.DrivesToPoll();
    // F's root is added to the drives to poll while E's stays listed.
    EXPECT_NE(std::find(roots.begin(), roots.end(), f_ + "/"), roots.end());
    EXPECT_NE(std::find(roots.begin(), roots.end(), e_ + "/"), roots.end()) << "never removed";

    fs::rename(f_, temp_ / "shelf"); // the disc is taken out
    volumes_.PollDrives();
    WaitForPoll(volumes_);
    // DrainPollResult returns true because the poll found a change: both records go offline while
    // keeping their last paths.
    EXPECT_TRUE(volumes_.DrainPollResult());
    EXPECT_FALSE(Online("jazz01"));
    EXPECT_FALSE(Online("jazz01~st01"));
    EXPECT_EQ(File("jazz01"), f_ + "/Album/01.mp3") << "the path stays where it was last seen";

    // Nothing changed since: the poll hands nothing over.
    volumes_.PollDrives();
    WaitForPoll(volumes_);
    EXPECT_FALSE(volumes_.DrainPollResult());
}

TEST_F(VolumesTest, NothingChangedLeavesTheRecordsAlone) {
    JazzCdInE();
    Touch(fixed_ + "/a.mp3");
    AddTrack("fixed01", fixed_ + "/a.mp3", kDriveFixed, "SYSTEM", true);
    // With every file in place, UpdateDBVolumeStatus reports no change and calls no status hook.
    EXPECT_FALSE(volumes_.UpdateDBVolumeStatus(false));
    EXPECT_EQ(status_changes_, 0);

    // With the database marked closed, removing E changes nothing.
    volumes_.SetDatabaseOpen(false);
    fs::remove_all(e_);
    EXPECT_FALSE(volumes_.UpdateDBVolumeStatus(false)) << "a closed database is not touched";
    EXPECT_TRUE(Online("jazz01"));
}

TEST_F(VolumesTest, VolumeWithoutLabelIsFoundAgainByItsSerial) {
    ASSERT_TRUE(FolderVolumeTable::WriteIdentity(usb_, "", 0xCAFE0042u));
    Touch(usb_ + "/Mix/track.mp3");
    // With no label, the name is the serial as two groups of four hex digits: 0xCAFE0042 gives
    // "CAFE-0042".
    EXPECT_EQ(volumes_.GetVolumeName(usb_), "CAFE-0042");
    AddTrack("mix", usb_ + "/Mix/track.mp3", kDriveRemovable, "CAFE-0042", true);
    EXPECT_FALSE(volumes_.UpdateDBVolumeStatus(false));

    fs::rename(usb_, temp_ / "away");
    // Moving the stick away takes the record offline. Adding a new slot and moving the folder
    // there brings it back under the new mount point.
    EXPECT_TRUE(volumes_.UpdateDBVolumeStatus(false));
    EXPECT_FALSE(Online("mix"));

    // Back under another mount point: the label-less stick is recognised by its serial.
    table_.AddSlot(temp_ / "usb2", kDriveRemovable);
    fs::rename(temp_ / "away", temp_ / "usb2");
    EXPECT_TRUE(volumes_.UpdateDBVolumeStatus(false));
    EXPECT_TRUE(Online("mix"));
    EXPECT_EQ(File("mix"), temp_ / "usb2/Mix/track.mp3");
    // The status pass shows its message in the panel and hides the panel when it finishes.
    EXPECT_EQ(ui_.panel.front().message, "Checking track online status");
    EXPECT_FALSE(ui_.panel_visible);
}

TEST_F(VolumesTest, RelabelledFixedDiskKeepsItsTracksOnlineUnderTheNewLabel) {
    Touch(fixed_ + "/Music/a.mp3");
    AddTrack("kept", fixed_ + "/Music/a.mp3", kDriveFixed, "SYSTEM", true);
    AddTrack("gone", fixed_ + "/Music/deleted.mp3", kDriveFixed, "SYSTEM", true);
    // The serial 0x11112222 stays the same while the label changes, so the disk counts as the same
    // volume.
    ASSERT_TRUE(FolderVolumeTable::WriteIdentity(fixed_, "Data Disk", 0x11112222u));

    // Only the track whose file exists takes the new label and stays online. "gone" goes offline
    // and keeps the old label, and the whole pass calls the status hook once.
    EXPECT_TRUE(volumes_.UpdateDBVolumeStatus(false));
    EXPECT_TRUE(Online("kept"));
    EXPECT_EQ(db_.GetDbField(Index("kept"), VolumeLabel), "DATA DISK");
    EXPECT_EQ(db_.GetDbField(Index("kept"), DriveType), "3");
    EXPECT_FALSE(Online("gone"));
    EXPECT_EQ(db_.GetDbField(Index("gone"), VolumeLabel), "SYSTEM");
    EXPECT_EQ(status_changes_, 1);
}

TEST_F(VolumesTest, VolumeFromAnUnknownMountPointIsMovedOnlyWhereItsFilesAreFound) {
    // The settings lost the drives to poll: the old mount point of the disc is not known.
    ASSERT_TRUE(FolderVolumeTable::WriteIdentity(f_, "Jazz Vol 1", 0x0A0B0C0Du));
    Touch(f_ + "/Album/01.mp3");
    AddTrack("jazz01", temp_ / "old/cdrom/Album/01.mp3", kDriveCdRom, "Jazz Vol 1", false);
    AddTrack("jazz02", temp_ / "old/cdrom/Album/02.mp3", kDriveCdRom, "Jazz Vol 1", false);
    AddTrack("lost", "/elsewhere/x.mp3", kDriveCdRom, "Jazz Vol 1", false);

    EXPECT_TRUE(volumes_.UpdateDBVolumeStatus(false));
    EXPECT_EQ(File("jazz01"), f_ + "/Album/01.mp3");
    EXPECT_EQ(File("jazz02"), f_ + "/Album/02.mp3") << "same old mount point as jazz01";
    EXPECT_EQ(File("lost"), "/elsewhere/x.mp3") << "never moved to a made-up place";
}

TEST_F(VolumesTest, VolumesInDbListOneEntryPerVolume) {
    JazzCdInE();
    Touch(fixed_ + "/a.mp3");
    // Labels are compared without regard to case, so "System" and "SYSTEM" give one entry,
    // reported upper-cased.
    AddTrack("fixed01", fixed_ + "/a.mp3", kDriveFixed, "System", false);
    AddTrack("fixed02", fixed_ + "/b.mp3", kDriveFixed, "SYSTEM", true);
    const std::vector<VolumeEntry> expected = {
        {e_ + "/", kDriveCdRom, true, "JAZZ VOL 1"},
        {fixed_ + "/", kDriveFixed, Online("fixed01"), "SYSTEM"}};
    auto entries = volumes_.VolumesInDbToList();
    // Sorting by name makes the comparison independent of the order in which Volumes lists its
    // entries.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    EXPECT_EQ(entries, expected);
}

TEST_F(VolumesTest, AvailabilityStatusAndIcon) {
    // Per the table, an online track gets 1, 2 or 3 by drive type whether cached or not, an
    // offline cached track gets 4, and an offline uncached one gets 0. Each status has its own
    // icon number.
    struct Case {
        int drive_type;
        bool online;
        bool cached;
        int status;
        int icon;
    } cases[] = {
        {kDriveFixed, true, false, 1, 8},   {kDriveFixed, true, true, 1, 8},
        {kDriveCdRom, true, false, 2, 35},  {kDriveRemovable, true, true, 3, 36},
        {kDriveCdRom, false, true, 4, 37},  {kDriveCdRom, false, false, 0, 26},
        {kDriveFixed, false, false, 0, 26},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string key = "k" + std::to_string(++n);
        AddTrack(key, "/music/" + key + ".mp3", c.drive_type, "V", c.online);
        if (c.cached) {
            cached_keys_.insert(key);
        }
        EXPECT_EQ(volumes_.TrackAvailabilityStatus(Index(key)), c.status) << key;
        EXPECT_EQ(volumes_.TrackStatusToIcon(Index(key)), c.icon) << key;
    }
    // Index -1 gets the same status and icon as an offline, uncached track.
    EXPECT_EQ(volumes_.TrackAvailabilityStatus(-1), 0);
    EXPECT_EQ(volumes_.TrackStatusToIcon(-1), 26);
}

TEST_F(VolumesTest, CheckTrackFileTellsReachableMissingAndAbsent) {
    JazzCdInE();
    AddTrack("jazz02", e_ + "/Album/02.mp3", kDriveCdRom, "JAZZ VOL 1", true);
    // jazz01 starts offline under an old label, so a successful check must bring it online and
    // refresh the label.
    db_.SetDbField(Index("jazz01"), "OLD NAME", VolumeLabel);
    db_.SetDbFieldFlag(Index("jazz01"), false, FileOnline);

    EXPECT_EQ(volumes_.CheckTrackFile(Index("jazz01")), kTrackFileReachable);
    EXPECT_TRUE(Online("jazz01"));
    EXPECT_EQ(db_.GetDbField(Index("jazz01"), VolumeLabel), "JAZZ VOL 1");
    EXPECT_EQ(volumes_.CheckTrackFile(Index("jazz01~st01")), kTrackFileReachable)
        << "a sub-track plays its parent's file";

    // The disc is there, the file is not.
    EXPECT_EQ(volumes_.CheckTrackFile(Index("jazz02")), kTrackFileMissing);
    EXPECT_FALSE(Online("jazz02"));
    ASSERT_EQ(ui_.dialogs.size(), 1u);
    EXPECT_EQ(ui_.dialogs[0].message,
              "File \"" + e_ +
                  "/Album/02.mp3\"  not found on disk \"JAZZ VOL 1\".\n\n"
                  "The track will be marked as non-existent in the database.");
    EXPECT_EQ(ui_.dialogs[0].kind, jk::core::DlgKind::Warning);
    EXPECT_TRUE(ui_.dialogs[0].offer_remember);

    // The disc is out: only absent, nothing is marked.
    const int changes = online_changes_;
    // With the disc removed, the result is only kTrackVolumeAbsent: the record stays online and
    // the online hook is not called.
    fs::rename(e_, temp_ / "shelf");
    EXPECT_EQ(volumes_.CheckTrackFile(Index("jazz01")), kTrackVolumeAbsent);
    EXPECT_TRUE(Online("jazz01"));
    EXPECT_EQ(online_changes_, changes);
    // Index -1 is reported as a missing file.
    EXPECT_EQ(volumes_.CheckTrackFile(-1), kTrackFileMissing);
}

TEST_F(VolumesTest, IsTrackOnlineWaitsForTheVolumeUntilInsertedEscapedOrTimedOut) {
    JazzCdInE();
    Touch(fixed_ + "/a.mp3");
    AddTrack("fixed01", fixed_ + "/a.mp3", kDriveFixed, "SYSTEM", true);
    AddTrack("fixed02", fixed_ + "/missing/b.mp3", kDriveFixed, "OLD DISK", true);
    // Reachable tracks answer Online at once. A missing file on a fixed disk, or an unknown key,
    // answers Offline.
    EXPECT_EQ(volumes_.IsTrackOnline("jazz01"), TrackOnlineState::Online);
    EXPECT_EQ(volumes_.IsTrackOnline("fixed01"), TrackOnlineState::Online);
    EXPECT_EQ(volumes_.IsTrackOnline("fixed02"), TrackOnlineState::Offline);
    EXPECT_EQ(volumes_.IsTrackOnline("no such key"), TrackOnlineState::Offline);

    fs::rename(e_, temp_ / "shelf");
    // A wait of 0 answers Offline at once, unless the record has a cached copy, in which case it
    // answers Online.
    volumes_.SetWaitForOfflineTrack(0);
    EXPECT_EQ(volumes_.IsTrackOnline("jazz01"), TrackOnlineState::Offline) << "no waiting";

    cached_keys_.insert("jazz01");
    EXPECT_EQ(volumes_.IsTrackOnline("jazz01"), TrackOnlineState::Online) << "from the cache";
    cached_keys_.clear();

    volumes_.SetWaitForOfflineTrack(60);
    // With a wait set, the call answers Waiting and shows the insert prompt. Each tick then
    // answers Waiting until the disc appears, until Escape aborts the wait, or until time runs
    // out.
    ASSERT_EQ(volumes_.IsTrackOnline("jazz01"), TrackOnlineState::Waiting);
    EXPECT_EQ(ui_.panel_text, "Insert \"JAZZ VOL 1\" in drive\nor press Escape to skip track.");
    volumes_.AbortWaitForVolume(); // Escape
    EXPECT_EQ(volumes_.IsTrackOnlineTick(), TrackOnlineState::Offline);
    EXPECT_FALSE(volumes_.WaitingForVolume());

    ASSERT_EQ(volumes_.IsTrackOnline("jazz01"), TrackOnlineState::Waiting);
    for (int tick = 0; tick < 5; ++tick) {
        EXPECT_EQ(volumes_.IsTrackOnlineTick(), TrackOnlineState::Waiting);
    }
    fs::rename(temp_ / "shelf", e_); // the disc goes back in
    EXPECT_EQ(volumes_.IsTrackOnlineTick(), TrackOnlineState::Online);

    volumes_.SetWaitForOfflineTrack(1);
    fs::rename(e_, temp_ / "shelf");
    ASSERT_EQ(volumes_.IsTrackOnline("jazz01"), TrackOnlineState::Waiting);
    int ticks = 0;
    // Counting only the Waiting answers, 9 ticks of 100 ms pass and the 10th tick, at 1000 ms,
    // ends the wait.
    while (volumes_.IsTrackOnlineTick() == TrackOnlineState::Waiting) {
        ASSERT_LT(++ticks, 100);
    }
    EXPECT_EQ(ticks, 9) << "one second of 100 ms ticks";
}

TEST_F(VolumesTest, DrivesToPollKeepEveryRootOnceAndIgnoreDamagedEntries) {
    // Splitting on '|' drops empty and relative entries, appends '/' to each root and keeps
    // duplicates, so "/media/a/" appears twice.
    drives_to_poll_ = "/media/a/|relative|/media/b||/media/a";
    EXPECT_EQ(volumes_.DrivesToPoll(),
              (std::vector<std::string>{"/media/a/", "/media/b/", "/media/a/"}));
    // A root already listed and a path containing the '|' separator are not added. "/media/c" is
    // appended without a trailing slash, but DrivesToPoll returns it with one.
    volumes_.AddDriveToPoll("/media/b");
    volumes_.AddDriveToPoll("/media/odd|name");
    volumes_.AddDriveToPoll("/media/c");
    EXPECT_EQ(drives_to_poll_, "/media/a/|relative|/media/b||/media/a|/media/c/");
    // A root matches only as a prefix that includes its trailing slash, so "/media/cd/..." doesn't
    // match "/media/c/" and falls back to "/".
    EXPECT_EQ(volumes_.RecordRoot("/media/c/x/y.mp3"), "/media/c/");
    EXPECT_EQ(volumes_.RecordRoot("/media/cd/y.mp3"), "/");
}

namespace {

// A volume table whose names wait for the test to open a gate, so a poll can be held running.
class GatedTable : public jk::platform::VolumeTable {
public:
    // Keeps a reference, so the wrapped FolderVolumeTable must outlive this table.
    explicit GatedTable(const FolderVolumeTable& inner) : inner_(inner) {}
    std::vector<jk::platform::MountedVolume> MountedVolumes() const override {
        return inner_.MountedVolumes();
    }
    // Only VolumeName waits at the gate, while the other calls pass straight through, so a poll
    // blocks as soon as it asks for a name.
    std::string VolumeName(const std::string& root) const override {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
        return inner_.VolumeName(root);
    }
    int DriveTypeOfRoot(const std::string& root) const override {
        return inner_.DriveTypeOfRoot(root);
    }
    std::string RootOf(const std::string& path) const override { return inner_.RootOf(path); }
    // The flag is set under the lock and checked by the wait's predicate, so a notification sent
    // before the poll waits is not lost.
    void SetOpen(bool open) {
        {
            std::lock_guard lock(mutex_);
            open_ = open;
        }
        opened_.notify_all();
    }

private:
    const FolderVolumeTable& inner_;
    mutable std::mutex mutex_;
    mutable std::condition_variable opened_;
    // Starts closed so that the first poll is held inside VolumeName until the test opens the
    // gate.
    bool open_ = false;
};

// Like WaitForPoll, this loops with no upper bound.
void WaitUntilDone(const TPollDrives& poll) {
    while (poll.Running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

TEST(TPollDrives, HandsOverAResultOnlyWhenItChangedAndRunsOnePollAtATime) {
    TempFolder temp;
    FolderVolumeTable folders;
    folders.AddSlot(temp / "fixed", kDriveFixed);
    folders.AddSlot(temp / "cd", kDriveCdRom);
    ASSERT_TRUE(FolderVolumeTable::WriteIdentity(temp / "fixed", "System", 1));
    ASSERT_TRUE(FolderVolumeTable::WriteIdentity(temp / "cd", "Songs", 2));
    GatedTable table(folders);
    TPollDrives poll(table);

    // The gate is closed, so the first poll is still running when the second Start is refused.
    ASSERT_TRUE(poll.Start({}));
    EXPECT_FALSE(poll.Start({})) << "a second poll waits for the first";
    table.SetOpen(true);
    WaitUntilDone(poll);
    // Fixed disks are polled only when listed; other volumes always.
    const PollResult cd_only = {{temp / "cd/", "SONGS"}};
    EXPECT_EQ(poll.TakeResult(), cd_only);
    // A result is handed over once, after which TakeResult is empty until a poll finds something
    // new.
    EXPECT_FALSE(poll.TakeResult().has_value());

    ASSERT_TRUE(poll.Start({}));
    WaitUntilDone(poll);
    EXPECT_FALSE(poll.TakeResult().has_value()) << "unchanged";

    // Listing the fixed root adds it to the result.
    ASSERT_TRUE(poll.Start({temp / "fixed"}));
    WaitUntilDone(poll);
    const PollResult both = {{temp / "cd/", "SONGS"}, {temp / "fixed/", "SYSTEM"}};
    EXPECT_EQ(poll.TakeResult(), both);

    // Once the CD folder is gone, it drops out of the result even though it is listed.
    fs::remove_all(temp / "cd");
    ASSERT_TRUE(poll.Start({temp / "fixed", temp / "cd"}));
    WaitUntilDone(poll);
    const PollResult fixed_only = {{temp / "fixed/", "SYSTEM"}};
    EXPECT_EQ(poll.TakeResult(), fixed_only);
}
