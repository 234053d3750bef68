#pragma once

#include "jukebox/Part.h"
#include "playback/PeakMeter.h"

#include <deque>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace jk::core {
class Dialogs;
}
namespace jk::database {
class Database;
class Volumes;
} // namespace jk::database

namespace jk::jukebox {

// What the normalisation panel shows; the window draws it whenever `panel_changed` fires.
struct NormalisationPanel {
    bool visible = false;
    // One-second ticks left before the panel hides itself.
    int seconds_left = 0;
    std::string album_artist;
    std::string album_title;
    // Track number + " " + title.
    std::string track;
    // Files still to measure, the one being measured included.
    int files_left = 0;
    // Estimated time to measure them: files left x seconds per file, rounded (see
    // NormalisationScanner::SecondsPerFile).
    int seconds_to_go = 0;
    // The same as "m:ss", or "h:mm:ss" from one hour on.
    std::string time_left;
};

// What the scan asks of the program around it. Every member may be left empty.
struct NormalisationHooks {
    // Whether the database is open; empty: it is.
    std::function<bool()> database_open;
    // Database indexes of the current playlist's entries not yet played, in playlist order;
    // these files are measured first. Empty: no playlist.
    std::function<std::vector<int>()> unplayed_playlist_entries;
    // The panel's data changed (shown, hidden or new contents).
    std::function<void()> panel_changed;
};

// The background scan that measures every on-line file once to store its normalisation gain
// (`PresetVolume`): it picks a file (`CountFilesToNormalise`), measures it with a PeakMeter
// (`ScanFile`), and the one-second task stores the gain and picks the next, until no file is left
// or the user cancels. Records that need a gain are on line with `PresetVolume` empty, 0 or
// negative; a file that cannot be reached or measured gets "1" so it is never tried again.
//
// Sub-tracks share their parent's file: they are never measured themselves but take the parent's
// gain once it has one; a playlist entry that is a sub-track stands for its parent.
//
// Runs on the user-interface thread; only the measuring happens on the meter's own thread. The
// database, volumes and dialogs must outlive this object.
class NormalisationScanner : public Part {
public:
    // Seconds the panel stays up after each file is started.
    static constexpr int kPanelSeconds = 3;

    NormalisationScanner(
        database::Database& db, const database::Volumes& volumes, core::Dialogs& dialogs,
        const core::Clock& clock, NormalisationHooks hooks = {},
        playback::Trigger::Threading threading = playback::Trigger::Threading::OwnThread);

    // "normalisation scanning on".
    bool Scanning() const { return scanning_; }

    // The start-up offer: when `auto_normalize` ([Normalize] "AutoNormalize") is on and some
    // on-line files still need a gain, asks the user whether to scan them now; Yes starts the
    // scan. Returns whether scanning is on afterwards.
    bool OfferScanAtStartUp(bool auto_normalize);
    // The question asked at start-up for `count` files.
    static std::string StartUpQuestion(int count);

    // Switches scanning on and starts measuring the next file unless one is being measured.
    // Returns whether scanning is on afterwards (off when nothing is left or the database is
    // closed).
    bool StartScanning();

    // Counts the on-line records still to measure. On the way, sub-tracks without a gain take
    // their parent's, and an on-line record without a gain whose file cannot be reached gets
    // "1". Unless `count_only`, also chooses the next file: the first unplayed playlist entry
    // that needs a gain, else the first such record in database order; when there is none, shows
    // "All online and available files have been\n scanned for normalization settings." (5 s,
    // logged) and switches scanning off. 0 while the database is closed.
    int CountFilesToNormalise(bool count_only);
    // The key of the file chosen by the last counting that chose one; empty when none.
    const std::string& NextFileKey() const { return next_key_; }

    // Starts measuring the chosen file: logs "Scanning file : " + file, shows the panel for
    // kPanelSeconds, starts the meter. A file that cannot be opened gets "1" at once (the meter
    // logs the error). Does nothing while a file is being measured or when the chosen record is
    // gone.
    void ScanFile();

    // The one-second task's share: counts the panel down, stores a finished gain with four
    // significant digits in the record measured (unless the record got a gain meanwhile, from
    // the edit window say), also into its sub-tracks without one, shows "Normalization scanning
    // ended" (2 s) when scanning was switched off meanwhile, and while scanning is on and the
    // meter is idle, starts the next file.
    void OneSecondTick(TimePoint now) override;

    // The panel's "Cancel": switches scanning off; the file being measured is finished and
    // stored ("Scanning will terminate after current file scan completes", 5 s). With no file
    // being measured the scan ends at once ("Normalization scanning ended", 2 s).
    void Cancel();
    // A click on the panel: it hides.
    void DismissPanel();
    // Shut-down: switches scanning off and abandons the file being measured, storing nothing.
    void StopScanning();
    void ShutDown() override { StopScanning(); }

    // Whether the player is playing and not paused (the measurement then slows down).
    void SetPlayerPlaying(bool playing);
    // [Normalize] "ScanIntervalPos" (0..100, clamped): the pause between buffers while the player
    // plays is 100 minus it, in ms. Applies from the next buffer on.
    void SetScanIntervalPos(int position);

    const NormalisationPanel& Panel() const { return panel_; }

    // The pace the estimate of the time left uses: the mean time between the starts of the last
    // files of this run (at most kRateWindow of them), which counts the wait for the one-second
    // task and any slowing while the player plays; before two files have started, the meter's
    // average measuring time. Never less than one second, since the one-second task starts at
    // most one file per tick.
    double SecondsPerFile() const;
    static constexpr std::size_t kRateWindow = 20;
    playback::PeakMeter& Meter() { return meter_; }
    const playback::PeakMeter& Meter() const { return meter_; }

    // The text stored for a gain: general format with four significant digits ("1.995", "4",
    // "1"); a gain that is not a positive finite number is stored as "1".
    static std::string FormatGain(double gain);
    // Seconds as "m:ss", or "h:mm:ss" from one hour on; negative counts as 0.
    static std::string FormatTimeLeft(int seconds);

    static constexpr const char* kAllScannedMessage =
        "All online and available files have been\n scanned for normalization settings.";
    static constexpr const char* kEndedMessage = "Normalization scanning ended";
    static constexpr const char* kCancelMessage =
        "Scanning will terminate after current file scan completes";

private:
    bool DatabaseOpen() const;
    bool NeedsGain(int index) const;
    bool FileReachable(int index);
    // Stores a result the meter finished, if any. Returns whether there was one.
    bool StoreFinishedGain();
    void StoreGain(int index, const std::string& text);
    void HidePanel();
    void PanelChanged();
    // The rate is measured afresh once scanning starts again.
    void ForgetRate() { file_starts_.clear(); }

    database::Database& db_;
    const database::Volumes& volumes_;
    core::Dialogs& dialogs_;
    NormalisationHooks hooks_;
    playback::PeakMeter meter_;

    bool scanning_ = false;
    std::string next_key_;
    // Key of the record whose file the meter measures (or measured, until stored).
    std::string measuring_key_;
    int files_left_ = 0;
    NormalisationPanel panel_;
    const core::Clock& clock_;
    // When the last files of this run started, oldest first.
    std::deque<core::Clock::Tick> file_starts_;
    // Keys of records whose file was found during this run.
    std::unordered_set<std::string> reachable_keys_;
};

} // namespace jk::jukebox
