#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jk::metadata {

// What the program knows about one music file: its header information (bit rate, sample rate,
// mode, playing time), where and what the file is, and the fields of its tags. Filled by the
// header readers and the tag readers, read by record creation, the player and the edit window.
// Text is UTF-8; numbers that end up in the database are kept as decimal text.
struct TMyMpegInfo {
    // Tag fields.
    std::string album_artist;
    std::string track_artist; // only when it differs from the album artist
    std::string composer;
    std::string conductor;
    std::string album_title;
    std::string track_title;
    std::string track_number; // two digits or empty
    std::string comment;
    std::string genre;
    std::string year;
    std::string original_cd_id;

    // Header information.
    std::string playing_time; // milliseconds as decimal text
    std::string database_key; // the record key stored in the tag
    std::string bit_rate;     // kbit/s as decimal text, or "VBR"
    std::uint8_t vbr = 0;     // 1 = variable bit rate
    std::string sample_rate;  // Hz as decimal text
    std::string mode;         // "Stereo", "J-Ster", "Dual" or "Mono"

    // Which tags were read.
    std::uint8_t has_id3v1 = 0;
    std::uint8_t has_id3v2 = 0;
    int id3_version = 0; // 0 none, 11 ID3v1, 20 + major version for ID3v2 (22, 23, 24)

    // The file.
    std::string volume_label;
    std::string file_name;         // the path actually read (a shortcut's target)
    std::string file_size_text;    // with thousands separators
    std::string file_date_text;    // short date format
    std::string file_time_text;    // long time format
    std::uint8_t file_kind = 4;    // 0 MPEG, 1 WAV, 4 neither read
    std::uint8_t read_only = 0;    // 1 = the file cannot be written
    std::uint8_t online = 0;       // 1 = the file was found
    std::uint8_t dereferenced = 0; // 1 = the path given was a shortcut to file_name

    // Sub-track description: tab-separated fields, carriage-return-separated sub-tracks.
    std::string sub_tracks;

    // Cover picture as the encoded image bytes (JPEG or BMP file content); empty for none.
    std::vector<std::uint8_t> picture;
    std::uint8_t picture_kind = 2;    // 0 bitmap, 1 JPEG, 2 none
    std::uint8_t load_picture = 0;    // set by the caller: the tag reader must fill `picture`
    std::uint8_t picture_changed = 0; // set by the caller: the tag writer must store `picture`

    // Starts a new read of `path`: clears what is known about the file. The header information
    // (playing time, bit rate, VBR, sample rate, mode) is left alone.
    void ResetFilePart(const std::string& path) {
        volume_label.clear();
        file_name = path;
        file_size_text = "0";
        file_date_text = "0";
        file_time_text = "0";
        file_kind = 4;
        read_only = 0;
        online = 0;
        dereferenced = 0;
    }

    // Clears every tag field. The header information is left alone; `load_picture` too is
    // cleared, so a caller that wants the picture sets it after the reset.
    void ResetTagPart() {
        album_artist.clear();
        track_artist.clear();
        composer.clear();
        conductor.clear();
        album_title.clear();
        track_title.clear();
        track_number.clear();
        comment.clear();
        genre.clear();
        year.clear();
        original_cd_id.clear();
        database_key.clear();
        has_id3v1 = 0;
        has_id3v2 = 0;
        id3_version = 0;
        sub_tracks.clear();
        picture.clear();
        picture_kind = 2;
        load_picture = 0;
        picture_changed = 0;
    }
};

} // namespace jk::metadata
