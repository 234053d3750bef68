#include "jukebox/NormalisationScanner.h"

#include "core/Dialogs.h"
#include "core/EventLog.h"
#include "database/Database.h"
#include "database/TrackRecord.h"
#include "database/Volumes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace jk::jukebox {

using database::PresetVolume;

NormalisationScanner::NormalisationScanner(database::Database& db, const database::Volumes& volumes,
                                           core::Dialogs& dialogs, const core::Clock& clock,
                                           NormalisationHooks hooks,
                                           playback::Trigger::Threading threading)
    : db_(db), volumes_(volumes), dialogs_(dialogs), hooks_(std::move(hooks)),
      meter_(clock, threading), clock_(clock) {
    SetScanIntervalPos(75);
}

std::string NormalisationScanner::FormatGain(double gain) {
    if (!std::isfinite(gain) || gain <= 0.0) {
        return "1";
    }
    // Keeps the text out of exponent form, which the record's number reading does not take.
    gain = std::clamp(gain, 0.0001, 9999.0);
    char text[32];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, gain, std::chars_format::general, 4);
    if (error != std::errc()) {
        return "1";
    }
    return std::string(text, end);
}

std::string NormalisationScanner::FormatTimeLeft(int seconds) {
    seconds = std::max(seconds, 0);
    const int hours = seconds / 3600;
    const int minutes = seconds % 3600 / 60;
    const int rest = seconds % 60;
    char text[32];
    if (hours > 0) {
        std::snprintf(text, sizeof text, "%d:%02d:%02d", hours, minutes, rest);
    } else {
        std::snprintf(text, sizeof text, "%d:%02d", minutes, rest);
    }
    return text;
}

std::string NormalisationScanner::StartUpQuestion(int count) {
    return "There are " + std::to_string(count) + " online" +
           " files which have not yet been scanned" + " for automatic normalization settings." +
           "\n\n" + "Start scanning them now ?" + "\n\n" +
           "(Note that scanning may be interrupted at any time" +
           " and resumed when the program is restarted)";
}

bool NormalisationScanner::DatabaseOpen() const {
    return !hooks_.database_open || hooks_.database_open();
}

bool NormalisationScanner::NeedsGain(int index) const {
    // Empty, 0, text that is no number, and a negative gain (never a valid one) all mean that
    // the file has not been measured.
    return db_.GetDbFieldFloat(index, PresetVolume) <= 0.0;
}

bool NormalisationScanner::FileReachable(int index) {
    // Every counting walks all records still to measure; asking the file system about each one
    // every time would stall the window on a large library, so a file found once is taken as
    // found for the rest of the run (should it vanish, opening it fails and it gets "1" then).
    std::string key = db_.GetDbField(index, database::DatabaseKey);
    if (reachable_keys_.count(key) != 0) {
        return true;
    }
    const std::string file = db_.GetTrackFile(index);
    std::error_code error;
    if (file.empty() || !std::filesystem::is_regular_file(file, error)) {
        return false;
    }
    reachable_keys_.insert(std::move(key));
    return true;
}

void NormalisationScanner::StoreGain(int index, const std::string& text) {
    db_.SetDbField(index, text, PresetVolume);
    for (int sub = db_.NextSubTrack(index); sub >= 0; sub = db_.NextSubTrack(sub)) {
        if (NeedsGain(sub)) {
            db_.SetDbField(sub, text, PresetVolume);
        }
    }
}

int NormalisationScanner::CountFilesToNormalise(bool count_only) {
    if (!DatabaseOpen()) {
        return 0;
    }
    int count = 0;
    std::string first_key;
    for (int i = 0; i < db_.Count(); ++i) {
        if (db_.IsSubTrack(i)) {
            // A sub-track plays part of its parent's file: it takes the parent's gain and is
            // never measured on its own.
            if (NeedsGain(i)) {
                const int parent = db_.ParentIndex(i);
                if (parent >= 0 && parent != i && !NeedsGain(parent)) {
                    db_.CopyDbField(parent, i, PresetVolume);
                }
            }
            continue;
        }
        if (!volumes_.IsOnline(i) || !NeedsGain(i)) {
            continue;
        }
        if (!FileReachable(i)) {
            // Never tried again: the file is gone although its volume is on line.
            StoreGain(i, "1");
            continue;
        }
        ++count;
        if (first_key.empty()) {
            first_key = db_.GetDbField(i, database::DatabaseKey);
        }
    }
    if (count_only) {
        return count;
    }

    std::string next;
    if (count > 0 && hooks_.unplayed_playlist_entries) {
        // The walk above gave every unreachable file its "1", so an entry still without a gain
        // is known to be reachable.
        for (const int entry : hooks_.unplayed_playlist_entries()) {
            const int record = db_.ParentIndex(entry);
            if (record >= 0 && volumes_.IsOnline(record) && NeedsGain(record)) {
                next = db_.GetDbField(record, database::DatabaseKey);
                break;
            }
        }
    }
    if (next.empty()) {
        next = first_key;
    }
    next_key_ = next;
    files_left_ = count;
    if (next_key_.empty()) {
        dialogs_.ShowTempMsg(kAllScannedMessage, core::TempMsgKind::Large, 5, true);
        scanning_ = false;
    }
    return count;
}

bool NormalisationScanner::StartScanning() {
    if (!DatabaseOpen()) {
        return false;
    }
    if (!scanning_) {
        ForgetRate();
    }
    scanning_ = true;
    if (!meter_.Busy() && CountFilesToNormalise(false) > 0) {
        ScanFile();
    }
    return scanning_;
}

bool NormalisationScanner::OfferScanAtStartUp(bool auto_normalize) {
    if (!auto_normalize || !DatabaseOpen()) {
        return false;
    }
    const int count = CountFilesToNormalise(true);
    if (count <= 0) {
        return false;
    }
    if (dialogs_.MyMessageDlg(StartUpQuestion(count), core::DlgAlign::Left, core::DlgKind::Confirm,
                              core::mbYes | core::mbNo, core::mbYes, 1, false) != core::mrYes) {
        return false;
    }
    return StartScanning();
}

void NormalisationScanner::ScanFile() {
    if (meter_.Busy()) {
        return;
    }
    // Starting the meter drops a result it still holds: store that first.
    StoreFinishedGain();
    const int index = next_key_.empty() ? -1 : db_.FindDbKey(next_key_);
    if (index < 0) {
        return;
    }
    const std::string file = db_.GetTrackFile(index);
    core::WriteLog("Scanning file : " + file);

    panel_.visible = true;
    panel_.seconds_left = kPanelSeconds;
    panel_.album_artist = db_.GetDbField(index, database::AlbumArtist);
    panel_.album_title = db_.GetDbField(index, database::AlbumTitle);
    panel_.track = db_.GetDbField(index, database::TrackNumber) + " " +
                   db_.GetDbField(index, database::TrackTitle);
    panel_.files_left = files_left_;
    file_starts_.push_back(clock_.TickNow());
    while (file_starts_.size() > kRateWindow) {
        file_starts_.pop_front();
    }
    panel_.seconds_to_go = static_cast<int>(std::lround(files_left_ * SecondsPerFile()));
    panel_.time_left = FormatTimeLeft(panel_.seconds_to_go);
    PanelChanged();

    measuring_key_ = next_key_;
    if (!meter_.Start(file)) {
        // The meter logged the error; the file is never tried again.
        meter_.TakeResult();
        StoreGain(index, "1");
        measuring_key_.clear();
    }
}

bool NormalisationScanner::StoreFinishedGain() {
    std::optional<playback::PeakResult> result = meter_.TakeResult();
    if (!result) {
        return false;
    }
    const int index = measuring_key_.empty() ? -1 : db_.FindDbKey(measuring_key_);
    measuring_key_.clear();
    // A gain set meanwhile (by hand in the edit window) is the user's and stays.
    if (index >= 0 && DatabaseOpen() && NeedsGain(index)) {
        StoreGain(index, FormatGain(result->gain));
    }
    return true;
}

void NormalisationScanner::OneSecondTick(TimePoint) {
    if (panel_.visible && --panel_.seconds_left <= 0) {
        HidePanel();
    }
    if (StoreFinishedGain() && !scanning_) {
        dialogs_.ShowTempMsg(kEndedMessage, core::TempMsgKind::Large, 2, false);
    }
    if (scanning_ && !meter_.Busy() && CountFilesToNormalise(false) > 0) {
        ScanFile();
    }
}

double NormalisationScanner::SecondsPerFile() const {
    double seconds = meter_.AverageSeconds();
    if (file_starts_.size() >= 2) {
        const std::chrono::duration<double> span = file_starts_.back() - file_starts_.front();
        seconds = span.count() / static_cast<double>(file_starts_.size() - 1);
    }
    return std::max(seconds, 1.0);
}

void NormalisationScanner::Cancel() {
    if (!scanning_) {
        return;
    }
    scanning_ = false;
    ForgetRate();
    if (meter_.Busy() || meter_.MeasuredGain() != playback::PeakMeter::kNoResult) {
        dialogs_.ShowTempMsg(kCancelMessage, core::TempMsgKind::Large, 5, false);
    } else {
        dialogs_.ShowTempMsg(kEndedMessage, core::TempMsgKind::Large, 2, false);
    }
}

void NormalisationScanner::DismissPanel() {
    HidePanel();
}

void NormalisationScanner::StopScanning() {
    scanning_ = false;
    ForgetRate();
    meter_.Cancel();
    // A file finished just before is worth keeping.
    StoreFinishedGain();
    measuring_key_.clear();
    HidePanel();
}

void NormalisationScanner::SetPlayerPlaying(bool playing) {
    meter_.SetPlayerPlaying(playing);
}

void NormalisationScanner::SetScanIntervalPos(int position) {
    meter_.SetPlayingInterval(100 - std::clamp(position, 0, 100));
}

void NormalisationScanner::HidePanel() {
    if (!panel_.visible) {
        return;
    }
    panel_.visible = false;
    panel_.seconds_left = 0;
    PanelChanged();
}

void NormalisationScanner::PanelChanged() {
    if (hooks_.panel_changed) {
        hooks_.panel_changed();
    }
}

} // namespace jk::jukebox
