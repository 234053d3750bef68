#pragma once

#include "metadata/TMyMpegInfo.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace jk::scanning {

// One music file found by a search, on its way to becoming a record or updating one.
struct ScanItem {
    std::string path;            // absolute path as found
    std::string key;             // DatabaseKey; empty until the key pass
    std::string volume;          // name of the volume holding the file (upper case)
    int drive_type = 0;          // DriveType of that volume
    std::string root;            // that volume's mount point, with a trailing "/"
    bool sub_track_mark = false; // the tags hold sub-track descriptions
    bool tags_read = false;      // the tag fields below are known
    std::uint32_t dos_time = 0;  // modification time (DOS date-time) seen when the tags were read
    std::string tag_key;         // the key stored in the tags, when they were read
    std::string sub_tracks;      // the sub-track description, when the tags were read
    std::string tag_album_artist;
    std::size_t position = 0; // order in which the walk found it
    bool by_path = false;     // the key is that of the record already holding this path
    // The file's header information and tags as read for its key (ReadFileInfoForScan), until
    // its record is made from them; null when they were not read or the read failed
    // (`info_failed`).
    std::unique_ptr<metadata::TMyMpegInfo> info;
    bool info_failed = false;
    std::string failure; // why the read failed (FileInfoReader::FailureReason)
    // The record made from that read (MakeRecord, empty when the read failed), so that each file
    // is read once; `record_made` false: the file is read when its record is wanted.
    bool record_made = false;
    std::string record;

    // The scan line handed to record creation: path, key, volume, drive type and sub-track mark
    // ("~st~" or empty), each followed by a tab.
    std::string ScanLine() const;
    // The path below the volume's mount point (the path "without its drive letter"), so that a
    // volume mounted somewhere else gives the same text.
    std::string RelativePath() const;
};

// One entry of the duplicates list: the kept file ("- Using -") or a file dropped because an
// earlier one has the same key ("Skipped -"), with its scan line.
struct DuplicateEntry {
    bool kept = false;
    std::string line;
};

// What a search knows of a found file when it decides what the file is.
struct FoundFileFacts {
    // Where the record that has the file's key keeps its file (sub-track records aside).
    enum class Record {
        None,         // no record has the key
        ThisFile,     // the file itself
        FileGone,     // a file no longer in place
        OtherInPlace, // another file, still in place
    };
    // A record holds this very path below its volume, and the file took its key.
    bool known_by_path = false;
    Record record = Record::None;
    // A file this search found before this one has the same key.
    bool key_of_earlier_file = false;
    // The file is a copy (IsCopyOf) of a file in place that holds its key, or the unique form
    // made of its key; only asked when there is such a file.
    bool copy_of_holder = false;
};

// What the search does with a found file.
enum class FoundFile {
    Known,     // the record holding it is brought up to date
    New,       // a record is made for it
    Moved,     // the record of its key lost its file: the record follows this one
    Duplicate, // a copy of a file holding its key: skipped and reported
    OtherFile, // a different file that shares the key (name and time): given a unique key
};

// Decides from the facts alone: a copy is a duplicate; a key held by another file in place
// (a record's or one found before) is made unique; then the record holding the file is kept,
// a record whose file is gone follows it, and a file no record has is new.
FoundFile DecideFoundFile(const FoundFileFacts& facts);

// Sorts `items` by key (case ignored, as keys are looked up) with the files already catalogued
// and then the walk order breaking ties, and keeps the first of every run of equal keys. A later
// file of the run that is a copy of a file kept before it (IsCopyOf) is dropped, appending the
// kept and the dropped line to `duplicates`; any other is a different file that only shares
// name and time: its key is made unique (MakeUniqueFileKey, from
// its relative path; its record too when made), it is logged and kept. Then sorts the remaining
// items by path. Returns how many keys were made unique.
int FindDuplicateKeys(std::vector<ScanItem>& items, std::vector<DuplicateEntry>& duplicates);

// Gives `item` the unique form of its key (MakeUniqueFileKey), in its record too when that is
// made, and logs it with `other`, the path of the file that has the made key.
void MakeItemKeyUnique(ScanItem& item, const std::string& other);

// Whether the file at `path` is a copy of the one at `original`: the same size and the same
// bytes at its start and its end. A file whose size cannot be read counts as a copy, so it is
// never catalogued twice.
bool IsCopyOf(const std::string& path, const std::string& original);

// The log lines of the duplicates list: TAB "- Using -" or "Skipped -" TAB "File : " name
// "   --  Path : " folder (with its trailing "/"), and after every second entry TAB and twelve
// "-".
std::vector<std::string> DuplicateReportLines(const std::vector<DuplicateEntry>& duplicates);

} // namespace jk::scanning
