/*
 * Tests NormalisationScanner against a real Database, Volumes and Dialogs built over a temporary
 * folder registered as a fixed disk and filled with WAV tones generated by sox. The fixture adds
 * records and builds a scanner in manual threading, so the test steps the PeakMeter itself and
 * drives everything else with OneSecondTick. Results are read back from the PresetVolume field,
 * the event log and the calls recorded by the scripted user interface. The tests cover which
 * records are counted and chosen, the progress panel and its time estimate, cancelling versus
 * stopping, the start-up offer, the scan-interval slider and the gain and time formatting helpers.
 */
#include "jukebox/NormalisationScanner.h"

#include "../core/ScriptedUserInterface.h"
#include "core/AtomicFile.h"
#include "core/DialogMemory.h"
#include "core/Dialogs.h"
#include "core/EventLog.h"
#include "database/Database.h"
#include "database/TrackRecord.h"
#include "database/Volumes.h"
#include "platform/FolderVolumeTable.h"
#include "support/FakeClock.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace jk;
using database::DatabaseKey;
using database::PresetVolume;
using jukebox::NormalisationScanner;
using playback::PeakMeter;

namespace {

// A small library of generated files on a fixed disk; the scanner measures in manual mode, so
// the test pulls every buffer itself.
class NormalisationScannerTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so ui_, memory_, db_, table_ and drives_to_poll_
    // must stay declared above dialogs_ and volumes_, which take them here.
    NormalisationScannerTest()
        : dialogs_(ui_, memory_), volumes_(db_, table_, drives_to_poll_, &dialogs_) {
        // The music folder becomes a fixed drive; WriteIdentity in SetUp gives it the MUSIC label
        // that every record added by Add names.
        table_.AddSlot(disk_, platform::kDriveFixed);
    }

    void SetUp() override {
        // Every test with this fixture generates its audio with sox, so without the tool the test
        // is skipped rather than failed.
        if (!test::RunQuiet("command -v sox")) {
            GTEST_SKIP() << "sox missing";
        }
        ASSERT_TRUE(platform::FolderVolumeTable::WriteIdentity(disk_, "MUSIC", 0x12345678u));
        log_ = folder_ / "events.log";
        // The event log goes to a file in the temporary folder so Log() can search what the
        // scanner wrote; TearDown clears the name again because EventLog::Instance() is shared by
        // every test.
        core::EventLog::Instance().SetFileName(log_);
    }
    void TearDown() override { core::EventLog::Instance().SetFileName(""); }

    // A 16-bit stereo WAV on the disk from the sox synth arguments.
    std::string Tone(const std::string& name, const std::string& synth) {
        const std::string path = disk_ + "/" + name;
        // -D turns dithering off so the samples, and so the measured gains, come out the same on
        // every run; -n gives a null input so the synth alone makes the audio.
        EXPECT_TRUE(test::RunQuiet("sox -D -n -r 44100 -c 2 -b 16 '" + path + "' synth " + synth))
            << name;
        return path;
    }

    // Appends a record (all records share one album; `track` orders them) and rebuilds.
    void Add(const std::string& key, const std::string& file, bool online,
             const std::string& gain = "", const std::string& track = "01") {
        // The new record is a line of kFieldCount tabs, leaving its fields empty until they are
        // set below.
        const int i = db_.AppendRecord(std::string(database::kFieldCount, '\t'));
        db_.SetDbField(i, key, DatabaseKey);
        db_.SetDbField(i, "Artist", database::AlbumArtist);
        db_.SetDbField(i, "Album", database::AlbumTitle);
        db_.SetDbField(i, track, database::TrackNumber);
        db_.SetDbField(i, "Title " + key, database::TrackTitle);
        db_.SetDbField(i, file, database::FileName);
        db_.SetDbField(i, "3", database::DriveType);
        db_.SetDbField(i, "MUSIC", database::VolumeLabel);
        db_.SetDbFieldFlag(i, online, database::FileOnline);
        db_.SetDbField(i, gain, PresetVolume);
        // Indexes are rebuilt after each add so FindDbKey finds the record at once.
        db_.RebuildDatabaseIndexes(true);
    }
    // A sub-track record of `parent` (its file is the volume's root).
    void AddSubTrack(const std::string& parent, const std::string& gain = "") {
        // The key is the parent's key plus ~st01 and the file is the volume root; the tests expect
        // such records to take their parent's gain, never to be measured themselves.
        Add(parent + "~st01", disk_ + "/", true, gain, "99");
        db_.SetDbField(db_.FindDbKey(parent + "~st01"), "01", database::SubTrack);
    }
    std::string Gain(const std::string& key) const {
        return db_.GetDbField(db_.FindDbKey(key), PresetVolume);
    }

    NormalisationScanner& MakeScanner(jukebox::NormalisationHooks hooks = {},
                                      const core::Clock& clock = jk::test::RealClock()) {
        if (!hooks.panel_changed) {
            // Counts panel_changed calls unless the test supplies its own hook.
            hooks.panel_changed = [this] { ++panel_changes_; };
        }
        // Manual threading means nothing runs the meter in the background, so FinishFile and
        // RunToEnd step it. Each call replaces scanner_ and destroys the previous scanner, so a
        // reference from an earlier MakeScanner must not be used afterwards.
        scanner_ = std::make_unique<NormalisationScanner>(
            db_, volumes_, dialogs_, clock, std::move(hooks), playback::Trigger::Threading::Manual);
        return *scanner_;
    }

    // Pulls the file under way to its end.
    void FinishFile() {
        // Steps while the meter holds a file and Step keeps returning true.
        while (scanner_->Meter().Busy() && scanner_->Meter().Step()) {
        }
    }
    // Measures and ticks until scanning has ended (a bound keeps a fault from looping).
    void RunToEnd() {
        // Each pass finishes the current file and then ticks, because the tick is what stores the
        // result and starts the next file.
        for (int tick = 0; tick < 50 && (scanner_->Scanning() || scanner_->Meter().Busy());
             ++tick) {
            FinishFile();
            scanner_->OneSecondTick({});
        }
        EXPECT_FALSE(scanner_->Scanning());
    }

    bool PanelShowed(const std::string& message) const {
        // True if any panel call seen by the scripted UI showed exactly this message.
        return std::any_of(ui_.panel.begin(), ui_.panel.end(),
                           [&](const auto& call) { return call.shown && call.message == message; });
    }
    std::string Log() const {
        std::string text;
        core::ReadWholeFile(log_, text);
        return text;
    }

    test::TempFolder folder_{"jk_norm"};
    const std::string disk_ = folder_ / "music";
    std::string log_;
    platform::FolderVolumeTable table_;
    std::string drives_to_poll_;
    database::Database db_{jk::test::RealClock()};
    core::ScriptedUserInterface ui_;
    core::DialogMemory memory_;
    core::Dialogs dialogs_;
    database::Volumes volumes_;
    // Owns the scanner that MakeScanner returns by reference.
    std::unique_ptr<NormalisationScanner> scanner_;
    int panel_changes_ = 0;
};

TEST_F(NormalisationScannerTest, CountSkipsSubTracksAndOfflineRecordsAndGivesUnreachableFilesOne) {
    const std::string first = Tone("first.wav", "0.1 sine 1000 gain -6");
    const std::string zero = Tone("zero.wav", "0.1 sine 1000 gain -6");
    const std::string measured = Tone("measured.wav", "0.1 sine 1000 gain -6");
    Add("first", first, true, "", "01");
    Add("zero", zero, true, "0", "02");      // 0 means not measured yet
    Add("negative", zero, true, "-2", "03"); // nor does a gain that cannot be
    Add("measured", measured, true, "1.5", "04");
    Add("offline", disk_ + "/gone1.wav", false); // off line: neither counted nor touched
    Add("missing", disk_ + "/gone2.wav", true);  // on line but gone: "1", never tried again
    AddSubTrack("first");
    AddSubTrack("measured");
    AddSubTrack("missing");
    Add("orphan~st01", disk_ + "/", true); // a sub-track whose parent is not in the database

    NormalisationScanner& scanner = MakeScanner();
    // With true the count chooses no file: first, zero and negative are the three. During the
    // count, missing and its sub-track are marked 1 and measured~st01 copies its parent's gain.
    EXPECT_EQ(scanner.CountFilesToNormalise(true), 3);
    EXPECT_TRUE(scanner.NextFileKey().empty()); // counting only chooses nothing
    EXPECT_EQ(Gain("offline"), "");
    EXPECT_EQ(Gain("missing"), "1");
    EXPECT_EQ(Gain("missing~st01"), "1");
    EXPECT_EQ(Gain("measured~st01"), "1.5"); // takes the parent's gain
    EXPECT_EQ(Gain("first~st01"), "");       // its parent has none yet
    EXPECT_EQ(Gain("orphan~st01"), "");

    // With false the same count also picks the next file, and the panel stays untouched.
    EXPECT_EQ(scanner.CountFilesToNormalise(false), 3);
    EXPECT_EQ(scanner.NextFileKey(), "first"); // database order without a playlist
    EXPECT_TRUE(ui_.panel.empty());

    // A file that vanishes after it was found gets "1" when its turn comes.
    std::filesystem::remove(first);
    // StartScanning still returns true although first is gone: first is marked 1 along with its
    // sub-track, and the meter's error message is logged.
    ASSERT_TRUE(scanner.StartScanning());
    EXPECT_EQ(Gain("first"), "1");
    EXPECT_EQ(Gain("first~st01"), "1");
    EXPECT_NE(Log().find(PeakMeter::ErrorMessage(first)), std::string::npos);
}

TEST_F(NormalisationScannerTest, UnplayedPlaylistEntriesAreMeasuredFirst) {
    Add("a", Tone("a.wav", "0.1 sine 1000 gain -6"), true, "", "01");
    Add("b", Tone("b.wav", "0.1 sine 1000 gain -6"), true, "1.2", "02");
    Add("c", Tone("c.wav", "0.1 sine 1000 gain -6"), true, "", "03");
    AddSubTrack("c");
    Add("d", disk_ + "/off.wav", false, "", "04");

    std::vector<std::string> playlist;
    jukebox::NormalisationHooks hooks;
    // Maps playlist keys to database indexes; a key not in the database is passed on as FindDbKey
    // returns it.
    hooks.unplayed_playlist_entries = [&] {
        std::vector<int> indexes;
        for (const std::string& key : playlist) {
            indexes.push_back(db_.FindDbKey(key));
        }
        return indexes;
    };
    NormalisationScanner& scanner = MakeScanner(std::move(hooks));
    struct Case {
        std::vector<std::string> playlist;
        const char* next;
    };
    const Case cases[] = {
        {{"b", "c~st01", "a"}, "c"}, // measured entries skipped; a sub-track stands for its file
        {{"d", "a", "c"}, "a"},      // off line: skipped
        {{"b", "nothing"}, "a"},     // nothing to measure in the playlist: database order
        {{}, "a"},
    };
    for (const Case& c : cases) {
        playlist = c.playlist;
        // The count stays 2 (a and c; b is measured, d is off line) whatever the playlist holds;
        // only the choice of next file changes.
        EXPECT_EQ(scanner.CountFilesToNormalise(false), 2);
        EXPECT_EQ(scanner.NextFileKey(), c.next);
    }
}

TEST_F(NormalisationScannerTest, WithNothingLeftTheScanStopsWithAMessage) {
    const std::string a = Tone("a.wav", "0.1 sine 1000 gain -6");
    Add("a", a, true, "1.25");
    Add("gone", disk_ + "/gone.wav", true);
    NormalisationScanner& scanner = MakeScanner();
    // a is already measured and gone is marked 1 while counting, so nothing is left. StartScanning
    // returns false and shows the all-scanned message for 5 seconds without opening a file.
    EXPECT_FALSE(scanner.StartScanning());
    EXPECT_FALSE(scanner.Scanning());
    EXPECT_EQ(Gain("gone"), "1");
    EXPECT_TRUE(PanelShowed(
        "All online and available files have been\n scanned for normalization settings."));
    EXPECT_EQ(dialogs_.TempMsgCountdown(), 5);
    EXPECT_NE(Log().find("All online and available files have been"), std::string::npos);
    EXPECT_FALSE(scanner.Meter().Busy());
}

TEST_F(NormalisationScannerTest, ClosedDatabaseIsLeftAlone) {
    Add("gone", disk_ + "/gone.wav", true);
    jukebox::NormalisationHooks hooks;
    // With the database reported closed, every entry point does nothing: no count, no marking of
    // the missing file, no panel and no dialog.
    hooks.database_open = [] { return false; };
    NormalisationScanner& scanner = MakeScanner(std::move(hooks));
    EXPECT_EQ(scanner.CountFilesToNormalise(false), 0);
    EXPECT_FALSE(scanner.StartScanning());
    EXPECT_FALSE(scanner.OfferScanAtStartUp(true));
    EXPECT_EQ(Gain("gone"), "");
    EXPECT_TRUE(ui_.panel.empty());
    EXPECT_TRUE(ui_.dialogs.empty());
}

TEST_F(NormalisationScannerTest, ScanStoresEveryGainWithFourSignificantDigits) {
    const std::string loud = Tone("loud.wav", "2 sine 1000 gain -6");   // 32767 / 16423
    const std::string quiet = Tone("quiet.wav", "2 sine 1000 gain -9"); // 32767 / 11626
    // vol 0 gives a silent file; like the undecodable one, it is expected to store 1.
    const std::string silent = Tone("silent.wav", "1 sine 1000 vol 0");
    const std::string broken = disk_ + "/broken.mp3";
    // 3000 bytes of 'z' under an .mp3 name give a file the meter cannot decode.
    ASSERT_TRUE(core::WriteFileAtomically(broken, std::string(3000, 'z')));
    Add("loud", loud, true, "", "01");
    Add("quiet", quiet, true, "", "02");
    Add("silent", silent, true, "", "03");
    Add("broken", broken, true, "", "04");
    AddSubTrack("loud");

    NormalisationScanner& scanner = MakeScanner();
    ASSERT_TRUE(scanner.StartScanning());
    EXPECT_TRUE(scanner.Meter().Busy());
    RunToEnd();

    // 32767 / 16423 = 1.99519..., which is 1.995 to four significant digits; the sub-track copies
    // the value.
    EXPECT_EQ(Gain("loud"), "1.995");
    EXPECT_EQ(Gain("loud~st01"), "1.995");
    // 32767 / 11626 = 2.81842... gives 2.818.
    EXPECT_EQ(Gain("quiet"), "2.818");
    EXPECT_EQ(Gain("silent"), "1");
    EXPECT_EQ(Gain("broken"), "1");
    const std::string log = Log();
    for (const std::string& file : {loud, quiet, silent, broken}) {
        EXPECT_NE(log.find("Scanning file : " + file), std::string::npos) << file;
    }
    EXPECT_NE(log.find("*** "), std::string::npos);
    EXPECT_NE(log.find("Error occurred trying to scan file \"" + broken + "\""), std::string::npos);
    EXPECT_EQ(log.find("Error occurred trying to scan file \"" + loud), std::string::npos);
    EXPECT_TRUE(PanelShowed(NormalisationScanner::kAllScannedMessage));
    // Three files were measured (loud, quiet, silent); broken failed, and the sub-track is never
    // measured.
    EXPECT_EQ(scanner.Meter().FilesMeasured(), 3);
    // A positive countdown means a save is scheduled, not yet done.
    EXPECT_GT(db_.SaveCountdown(), 0); // the changes are saved in due course
}

TEST_F(NormalisationScannerTest, PanelShowsTheFileAndTheTimeLeftForThreeSeconds) {
    Add("one", Tone("one.wav", "2 sine 1000 gain -6"), true, "", "07");
    Add("two", Tone("two.wav", "2 sine 1000 gain -6"), true, "", "08");
    NormalisationScanner& scanner = MakeScanner();
    ASSERT_TRUE(scanner.StartScanning());
    const jukebox::NormalisationPanel& panel = scanner.Panel();
    EXPECT_TRUE(panel.visible);
    // StartScanning shows the panel and calls panel_changed once.
    EXPECT_EQ(panel_changes_, 1);
    EXPECT_EQ(panel.album_artist, "Artist");
    EXPECT_EQ(panel.album_title, "Album");
    EXPECT_EQ(panel.track, "07 Title one");
    EXPECT_EQ(panel.files_left, 2);
    EXPECT_EQ(panel.seconds_to_go, 16); // 2 files x the initial 8 seconds
    EXPECT_EQ(panel.time_left, "0:16");
    // The file takes longer than the panel stays up.
    scanner.OneSecondTick({});
    scanner.OneSecondTick({});
    EXPECT_TRUE(panel.visible);
    scanner.OneSecondTick({});
    EXPECT_FALSE(panel.visible);
    EXPECT_EQ(panel_changes_, 2);

    // The next file shows it again; a click hides it at once.
    FinishFile();
    scanner.OneSecondTick({});
    EXPECT_TRUE(panel.visible);
    EXPECT_EQ(panel.track, "08 Title two");
    EXPECT_EQ(panel.files_left, 1);
    scanner.DismissPanel();
    EXPECT_FALSE(panel.visible);
}

TEST_F(NormalisationScannerTest, TimeLeftFollowsThePaceFilesReallyGoAt) {
    // Measuring takes no time on the fake clock; what paces the files is the one-second task
    // (one file a second) or, in the second run, a file that takes three ticks.
    jk::test::FakeClock clock;
    for (int i = 1; i <= 6; ++i) {
        const std::string key = "f" + std::to_string(i);
        Add(key, Tone(key + ".wav", "0.2 sine 1000 gain -6"), true, "", "0" + std::to_string(i));
    }
    struct Run {
        int ticks_per_file;
        std::vector<int> seconds_to_go; // as each file starts
    };
    const Run runs[] = {
        // The first file has only the meter's initial 8 s to go by.
        {1, {6 * 8, 5, 4, 3, 2, 1}},
        {3, {6 * 8, 5 * 3, 4 * 3, 3 * 3, 2 * 3, 1 * 3}},
    };
    for (const Run& run : runs) {
        for (int i = 1; i <= 6; ++i) {
            // Clearing the gains lets the second run measure all six files again.
            db_.SetDbField(db_.FindDbKey("f" + std::to_string(i)), "", PresetVolume);
        }
        // The FakeClock is shared between runs, but a new scanner starts again from the initial 8
        // seconds per file.
        NormalisationScanner& scanner = MakeScanner({}, clock);
        std::vector<int> seen;
        int last_left = 0;
        const auto note = [&] {
            // A sample is taken only when files_left changes, that is, once as each file starts.
            if (scanner.Panel().visible && scanner.Panel().files_left != last_left) {
                last_left = scanner.Panel().files_left;
                seen.push_back(scanner.Panel().seconds_to_go);
            }
        };
        ASSERT_TRUE(scanner.StartScanning());
        note();
        for (int tick = 0; tick < 40 && scanner.Scanning(); ++tick) {
            // With 3 ticks per file the file finishes on ticks 2, 5, 8 and so on, so each file
            // takes three seconds on the fake clock.
            if ((tick + 1) % run.ticks_per_file == 0) {
                FinishFile();
            }
            clock.Advance(std::chrono::seconds(1));
            scanner.OneSecondTick({});
            note();
        }
        EXPECT_EQ(seen, run.seconds_to_go) << run.ticks_per_file << " ticks per file";
    }
}

TEST_F(NormalisationScannerTest, CancelFinishesTheCurrentFileAndThenEnds) {
    Add("one", Tone("one.wav", "2 sine 1000 gain -6"), true, "", "01");
    Add("two", Tone("two.wav", "2 sine 1000 gain -6"), true, "", "02");
    NormalisationScanner& scanner = MakeScanner();
    ASSERT_TRUE(scanner.StartScanning());
    // With a file under way, Cancel ends scanning but leaves the meter busy, and the warning stays
    // up for 5 seconds.
    scanner.Cancel();
    EXPECT_FALSE(scanner.Scanning());
    EXPECT_TRUE(PanelShowed("Scanning will terminate after current file scan completes"));
    EXPECT_EQ(dialogs_.TempMsgCountdown(), 5);
    EXPECT_TRUE(scanner.Meter().Busy());

    FinishFile();
    // This tick stores one's gain and shows the ended message for 2 seconds.
    scanner.OneSecondTick({});
    EXPECT_EQ(Gain("one"), "1.995");
    EXPECT_TRUE(PanelShowed("Normalization scanning ended"));
    EXPECT_EQ(dialogs_.TempMsgCountdown(), 2);
    // After the next tick the meter is idle and two was never measured.
    scanner.OneSecondTick({});
    EXPECT_FALSE(scanner.Meter().Busy());
    EXPECT_EQ(Gain("two"), "");
}

TEST_F(NormalisationScannerTest, CancelWithNoFileUnderWayEndsAtOnce) {
    const std::string broken = disk_ + "/broken.mp3";
    ASSERT_TRUE(core::WriteFileAtomically(broken, std::string(3000, 'z')));
    Add("broken", broken, true, "", "01");
    Add("two", Tone("two.wav", "1 sine 1000 gain -6"), true, "", "02");
    NormalisationScanner& scanner = MakeScanner();
    // The broken file fails to open: it gets "1" at once and nothing is being measured.
    ASSERT_TRUE(scanner.StartScanning());
    EXPECT_EQ(Gain("broken"), "1");
    ASSERT_FALSE(scanner.Meter().Busy());
    // Nothing is being measured, so Cancel ends at once with the ended message and shows no cancel
    // warning.
    scanner.Cancel();
    EXPECT_FALSE(scanner.Scanning());
    EXPECT_TRUE(PanelShowed("Normalization scanning ended"));
    EXPECT_FALSE(PanelShowed(NormalisationScanner::kCancelMessage));
    scanner.OneSecondTick({});
    EXPECT_FALSE(scanner.Meter().Busy());
    EXPECT_EQ(Gain("two"), "");
    ui_.panel.clear();
    scanner.Cancel(); // already off: nothing to say
    EXPECT_TRUE(ui_.panel.empty());
}

TEST_F(NormalisationScannerTest, StopScanningAbandonsTheFileAndStoresNothing) {
    Add("one", Tone("one.wav", "2 sine 1000 gain -6"), true);
    NormalisationScanner& scanner = MakeScanner();
    ASSERT_TRUE(scanner.StartScanning());
    // One Step puts the meter part way through the file; StopScanning drops it, so the next tick
    // stores nothing and no ended message appears.
    ASSERT_TRUE(scanner.Meter().Step());
    scanner.StopScanning();
    EXPECT_FALSE(scanner.Scanning());
    EXPECT_FALSE(scanner.Meter().Busy());
    EXPECT_FALSE(scanner.Panel().visible);
    scanner.OneSecondTick({});
    EXPECT_EQ(Gain("one"), "");
    EXPECT_FALSE(PanelShowed(NormalisationScanner::kEndedMessage));
}

TEST_F(NormalisationScannerTest, GainSetByTheUserDuringTheMeasurementStays) {
    Add("one", Tone("one.wav", "1 sine 1000 gain -6"), true);
    NormalisationScanner& scanner = MakeScanner();
    ASSERT_TRUE(scanner.StartScanning());
    // A gain written while the file is being measured is kept; the measured result does not
    // overwrite it.
    db_.SetDbField(db_.FindDbKey("one"), "2.5", PresetVolume);
    FinishFile();
    scanner.OneSecondTick({});
    EXPECT_EQ(Gain("one"), "2.5");
}

TEST_F(NormalisationScannerTest, StartUpOffersTheScanWhenFilesNeedIt) {
    Add("one", Tone("one.wav", "1 sine 1000 gain -6"), true, "", "01");
    Add("two", Tone("two.wav", "1 sine 1000 gain -6"), true, "", "02");
    NormalisationScanner& scanner = MakeScanner();

    EXPECT_FALSE(scanner.OfferScanAtStartUp(false)); // automatic normalisation is off
    EXPECT_TRUE(ui_.dialogs.empty());

    // Each answer is queued before the call that asks. No leaves the scan off; Yes starts it with
    // the meter already busy.
    ui_.QueueAnswer(core::mrNo);
    EXPECT_FALSE(scanner.OfferScanAtStartUp(true));
    ASSERT_EQ(ui_.dialogs.size(), 1u);
    // The count in the question is the number of files still to measure, here one and two.
    EXPECT_EQ(ui_.dialogs[0].message,
              "There are 2 online files which have not yet been scanned for automatic "
              "normalization settings.\n\nStart scanning them now ?\n\n(Note that scanning may "
              "be interrupted at any time and resumed when the program is restarted)");
    EXPECT_EQ(ui_.dialogs[0].kind, core::DlgKind::Confirm);
    EXPECT_EQ(ui_.dialogs[0].buttons, unsigned(core::mbYes | core::mbNo));
    EXPECT_FALSE(scanner.Scanning());

    ui_.QueueAnswer(core::mrYes);
    EXPECT_TRUE(scanner.OfferScanAtStartUp(true));
    EXPECT_TRUE(scanner.Scanning());
    EXPECT_TRUE(scanner.Meter().Busy());
    RunToEnd();
    EXPECT_EQ(Gain("one"), "1.995");
    EXPECT_EQ(Gain("two"), "1.995");

    // Nothing left to measure: no question.
    ui_.dialogs.clear();
    // Once every file has a gain, the offer returns false without asking.
    EXPECT_FALSE(scanner.OfferScanAtStartUp(true));
    EXPECT_TRUE(ui_.dialogs.empty());
}

TEST_F(NormalisationScannerTest, PlayerStateAndSliderPaceTheMeasurement) {
    Add("one", Tone("one.wav", "2 sine 1000 gain -6"), true);
    NormalisationScanner& scanner = MakeScanner();
    EXPECT_EQ(scanner.Meter().PlayingInterval(), 25); // slider at its default 75
    struct Case {
        int position;
        int interval;
    };
    // Positions are clamped to 0..100 and the interval is 100 minus the position: 60 gives 40, 150
    // gives 0 and -5 gives 100.
    for (const Case c : {Case{0, 100}, Case{100, 0}, Case{150, 0}, Case{-5, 100}, Case{60, 40}}) {
        scanner.SetScanIntervalPos(c.position);
        EXPECT_EQ(scanner.Meter().PlayingInterval(), c.interval) << c.position;
    }
    // The interval is applied only while the player plays: 40 from the last slider position, then
    // 0 once it stops.
    scanner.SetPlayerPlaying(true);
    ASSERT_TRUE(scanner.StartScanning());
    EXPECT_EQ(scanner.Meter().AppliedInterval(), 40);
    scanner.SetPlayerPlaying(false);
    EXPECT_EQ(scanner.Meter().AppliedInterval(), 0);
}

TEST(NormalisationScannerFormat, GainHasFourSignificantDigits) {
    struct Case {
        double gain;
        const char* text;
    };
    // Gains are rounded to four significant digits with trailing zeros dropped: 3.99996 becomes 4
    // and 1.23449 becomes 1.234. Zero and negative gains print as 1.
    const Case cases[] = {
        {32767.0 / 16423.0, "1.995"},
        {4.0, "4"},
        {1.0, "1"},
        {2.5, "2.5"},
        {3.14159, "3.142"},
        {3.99996, "4"},
        {32767.0 / 32768.0, "1"},
        {1.23449, "1.234"},
        {0.0, "1"},
        {-3.0, "1"},
        {1e-9, "0.0001"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NormalisationScanner::FormatGain(c.gain), c.text) << c.gain;
    }
}

TEST(NormalisationScannerFormat, TimeLeft) {
    struct Case {
        int seconds;
        const char* text;
    };
    // Under an hour the time prints as m:ss and from an hour on as h:mm:ss: 3725 is 1 h 2 min 5 s.
    // A negative time prints 0:00.
    const Case cases[] = {{0, "0:00"},       {16, "0:16"},      {75, "1:15"}, {3599, "59:59"},
                          {3600, "1:00:00"}, {3725, "1:02:05"}, {-5, "0:00"}};
    for (const Case& c : cases) {
        EXPECT_EQ(NormalisationScanner::FormatTimeLeft(c.seconds), c.text) << c.seconds;
    }
}

} // namespace
