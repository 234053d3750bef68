/*
 * Writes database records back into their files' tags. MakeSubTrackDescription flattens a parent's
 * sub-tracks into one text field. WriteRecordTags overlays the parent's fields on the information
 * just read from the file and passes it to TagMapping. MakeTagWriterHooks lets the mapping reach
 * records by key. UpdateID3Tags runs WriteRecordTags over an index range, one counted record per
 * Step, after Confirm has asked the user and counted the records; the mapping keeps the count of
 * updated tags that the summary reports.
 */
#include "database/RecordTags.h"

#include "core/Dialogs.h"
#include "database/Database.h"
#include "database/TrackRecord.h"

#include <algorithm>

namespace jk::database {
namespace {

// How long the summary stays up.
constexpr int kSummarySeconds = 10;

} // namespace

std::string MakeSubTrackDescription(const Database& db, int parent) {
    std::string description;
    // Follows the chain NextSubTrack gives, starting from the parent, until it returns a negative
    // index.
    for (int sub = db.NextSubTrack(parent); sub >= 0; sub = db.NextSubTrack(sub)) {
        const std::int64_t start = db.GetDbFieldInt(sub, StartTime);
        const std::string fade_out_start = db.GetDbField(sub, FadeOutStart);
        std::string length;
        // An empty or "-1" fade-out start leaves Length empty. Otherwise Length is fade-out start
        // minus start; for example, start 1000 and fade-out 61000 give "60000".
        if (!fade_out_start.empty() && fade_out_start != "-1") {
            length = std::to_string(db.GetDbFieldInt(sub, FadeOutStart) - start);
        }
        if (!description.empty()) {
            // The separator goes before every line but the first, so the text has no trailing
            // carriage return.
            description += '\r';
        }
        description += "SubTrack=" + db.GetDbField(sub, SubTrack) +
                       "\tAlbArtist=" + db.GetDbField(sub, AlbumArtist) +
                       "\tTrArtist=" + db.GetDbField(sub, TrackArtist) +
                       "\tComposer=" + db.GetDbField(sub, Composer) +
                       "\tConductor=" + db.GetDbField(sub, Conductor) +
                       "\tComment=" + db.GetDbField(sub, Comment) +
                       "\tTrack=" + db.GetDbField(sub, TrackTitle) +
                       "\tStart=" + db.GetDbField(sub, StartTime) +
                       "\tFadeIn=" + db.GetDbField(sub, FadeInDuration) + "\tLength=" + length +
                       "\tFadeOut=" + db.GetDbField(sub, FadeOutDuration);
    }
    return description;
}

bool WriteRecordTags(Database& db, int index, metadata::TagMapping& mapping) {
    // A sub-track has no file of its own, so the parent's fields and file are used; a negative
    // parent means the index does not resolve.
    const int parent = db.ParentIndex(index);
    if (parent < 0) {
        return false;
    }
    metadata::TMyMpegInfo info;
    // The read fills the header information kept in `info`; only file_kind 0 that is not
    // dereferenced goes on, and the tag fields below overwrite what was read.
    if (!mapping.Reader().ReadFileInfo(db.GetDbField(parent, FileName), info) ||
        info.file_kind != 0 || info.dereferenced != 0) {
        return false;
    }
    info.composer = db.GetDbField(parent, Composer);
    info.conductor = db.GetDbField(parent, Conductor);
    info.album_artist = db.GetDbField(parent, AlbumArtist);
    info.track_artist = db.GetDbField(parent, TrackArtist);
    info.album_title = db.GetDbField(parent, AlbumTitle);
    info.track_title = db.GetDbField(parent, TrackTitle);
    info.track_number = db.GetDbField(parent, TrackNumber);
    info.comment = db.GetDbField(parent, Comment);
    info.year = db.GetDbField(parent, Year);
    info.genre = db.GetDbField(parent, Genre);
    info.original_cd_id = db.GetDbField(parent, OriginalCDID);
    info.database_key = db.GetDbField(parent, DatabaseKey);
    info.sub_tracks = MakeSubTrackDescription(db, parent);
    info.picture_changed = 0;
    const std::string file = info.file_name;
    return mapping.WriteTags(file, info);
}

metadata::TagWriterHooks MakeTagWriterHooks(Database& db, metadata::TagMapping& mapping,
                                            std::function<std::vector<std::string>()> files_in_use,
                                            std::function<void(const std::string&)> release_file) {
    metadata::TagWriterHooks hooks;
    hooks.files_in_use = std::move(files_in_use);
    hooks.release_file = std::move(release_file);
    // Captures `db` by reference; an unknown key gives nullopt.
    hooks.file_of_key = [&db](const std::string& key) -> std::optional<std::string> {
        const int index = db.FindDbKey(key);
        if (index < 0) {
            return std::nullopt;
        }
        return db.GetTrackFile(index);
    };
    // An unknown key gives false without touching any file.
    hooks.write_record_tags = [&db, &mapping](const std::string& key) {
        const int index = db.FindDbKey(key);
        return index >= 0 && WriteRecordTags(db, index, mapping);
    };
    return hooks;
}

// Clamps the range to the list: a negative first becomes 0 and last at most Count()-1; an empty
// database gives last -1, so Step visits nothing.
UpdateID3Tags::UpdateID3Tags(Database& db, metadata::TagMapping& mapping, core::Dialogs& dialogs,
                             int first, int last, TagUpdateSource source)
    : db_(db), mapping_(mapping), dialogs_(dialogs), next_(std::max(first, 0)),
      last_(std::min(last, db.Count() - 1)), source_(source) {}

int UpdateID3Tags::Updated() const {
    return mapping_.UpdatedTags();
}

bool UpdateID3Tags::Counts(int index) const {
    // Playlist counts every index; the other sources count only records marked in the view.
    return source_ == TagUpdateSource::Playlist || db_.HasMark(index, RecordMark::InView);
}

bool UpdateID3Tags::Confirm() {
    const char* question = source_ == TagUpdateSource::WholeView   ? kAskWholeView
                           : source_ == TagUpdateSource::Selection ? kAskSelection
                                                                   : kAskPlaylist;
    // Yes is the default button. Any other answer finishes the job without writing, so every later
    // Step returns false.
    if (dialogs_.MyMessageDlg(question, core::DlgAlign::Left, core::DlgKind::Confirm,
                              core::mbYes | core::mbNo, core::mbYes, 1, false) != core::mrYes) {
        finished_ = true;
        return false;
    }
    // Reset before any write so the summary reports only this job's updates.
    mapping_.ResetUpdatedTags();
    total_ = 0;
    // Uses the same Counts test as Step, so checked_ reaches total_ when the job is not stopped.
    for (int i = next_; i <= last_; ++i) {
        total_ += Counts(i) ? 1 : 0;
    }
    started_ = true;
    return true;
}

bool UpdateID3Tags::Step() {
    if (!started_ || finished_) {
        return false;
    }
    while (next_ <= last_) {
        if (cancel_requested_) {
            // The request is cleared before asking, so one Escape asks once; No (the default) goes
            // on with the same record.
            cancel_requested_ = false;
            if (dialogs_.MyMessageDlg(kAskStop, core::DlgAlign::Left, core::DlgKind::Confirm,
                                      core::mbYes | core::mbNo, core::mbNo, 1,
                                      false) == core::mrYes) {
                // Stopping still goes through Finish, so the summary shows what was done.
                break;
            }
        }
        // next_ advances before the test, so a skipped or failed record is never revisited.
        const int index = next_++;
        if (!Counts(index)) {
            continue;
        }
        ++checked_;
        dialogs_.ShowTempMsg("Checking ID3 Tag for file " + std::to_string(checked_) + " of " +
                                 std::to_string(total_),
                             core::TempMsgKind::Small, core::Dialogs::kNoLimit, false);
        // A failed write is not reported; the record still counts as checked.
        WriteRecordTags(db_, index, mapping_);
        // Returns after each counted record. For example, with range 5..7 all counted, the first
        // two Steps return true, and the third handles 7, falls through to Finish and returns
        // false.
        if (next_ <= last_) {
            return true;
        }
    }
    Finish();
    return false;
}

void UpdateID3Tags::Finish() {
    finished_ = true;
    // The updated count comes from the mapping, reset in Confirm.
    dialogs_.ShowTempMsg(" ID3 Tag checked for " + std::to_string(checked_) + " file(s)\n" +
                             " ID3 Tag updated for " + std::to_string(Updated()) + " file(s)",
                         core::TempMsgKind::Small, kSummarySeconds, false);
}

} // namespace jk::database
