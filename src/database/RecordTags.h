#pragma once

#include "metadata/TagMapping.h"

#include <functional>
#include <string>
#include <vector>

namespace jk::core {
class Dialogs;
}

// Writing database records into their files' tags: one record, or a range of them as a job.

namespace jk::database {

class Database;

// The sub-track description of the sub-tracks of `parent` (in key order): one line per
// sub-track, lines separated by carriage returns, items "SubTrack=", "AlbArtist=", "TrArtist=",
// "Composer=", "Conductor=", "Comment=", "Track=", "Start=", "FadeIn=", "Length=" (fade-out
// start less start; empty when the sub-track plays to the end) and "FadeOut=" separated by
// tabs, as MakeSubTrackRecords reads it back. Empty when it has none.
std::string MakeSubTrackDescription(const Database& db, int parent);

// Writes the record at `index` (for a sub-track, its parent) into its file's tags through
// `mapping`: names, album, track, comment, year, genre, CD identifier, key and the sub-track
// description. The header information comes from the file itself. False when the index or its
// parent is missing, the file cannot be read, is not an MP3 file or is reached through a
// symbolic link, or the write fails (TagMapping::WriteTags).
bool WriteRecordTags(Database& db, int index, metadata::TagMapping& mapping);

// Hooks that let `mapping` find records and write them, given how the player reports and
// releases its files. `db` and `mapping` must outlive the hooks.
metadata::TagWriterHooks MakeTagWriterHooks(Database& db, metadata::TagMapping& mapping,
                                            std::function<std::vector<std::string>()> files_in_use,
                                            std::function<void(const std::string&)> release_file);

// Where the command to update tags came from; decides the question asked and which records of
// the range count.
enum class TagUpdateSource {
    WholeView, // the library tree with the whole view selected: records in the view count
    Selection, // the library tree, an artist, album or track: records in the view count
    Playlist,  // the playlist's selected track: every record of the range counts
};

// The command that brings the tags of a range of records up to date with the database, as a
// job: Confirm once, then Step until it returns false; Cancel (Escape) makes the next Step ask
// whether to stop. Progress and the summary go to the temporary message panel. `db`, `mapping`
// and `dialogs` are not owned and must outlive the job; the database must not be re-sorted
// while it runs.
class UpdateID3Tags {
public:
    UpdateID3Tags(Database& db, metadata::TagMapping& mapping, core::Dialogs& dialogs, int first,
                  int last, TagUpdateSource source);

    // Asks the question for the source; true when the user answered Yes. Resets the mapping's
    // count of updated tags and counts the records to handle.
    bool Confirm();
    // Handles the next counted record; false when the job is finished (the summary is then
    // shown). Does nothing and returns false before a confirmed start.
    bool Step();
    // Escape: the next Step asks "Do you want to stop updating ID3 tags?".
    void Cancel() { cancel_requested_ = true; }

    bool Finished() const { return finished_; }
    // Records counted for the range, records handled so far, tags updated so far.
    int Total() const { return total_; }
    int Checked() const { return checked_; }
    int Updated() const;

    static constexpr const char* kAskWholeView =
        "The MP3 file ID3 Tags for all the Tracks in this Library View will be updated to match "
        "the database information.\n\nAre you sure you want to update the ID3 Tags for all the "
        "files in this Library View ?";
    static constexpr const char* kAskSelection =
        "The MP3 file ID3 Tags for the selected Artist, Album or Track, will be updated to match "
        "the database information.\n\nContinue ?";
    static constexpr const char* kAskPlaylist =
        "The MP3 file ID3 Tags for the selected Track in the playlist will be updated to match "
        "the database information.\n\nContinue ?";
    static constexpr const char* kAskStop = "Do you want to stop updating ID3 tags?";

private:
    bool Counts(int index) const;
    void Finish();

    Database& db_;
    metadata::TagMapping& mapping_;
    core::Dialogs& dialogs_;
    int next_;
    int last_;
    TagUpdateSource source_;
    bool started_ = false;
    bool finished_ = false;
    bool cancel_requested_ = false;
    int total_ = 0;
    int checked_ = 0;
};

} // namespace jk::database
