/*
 * Tests the ID3v1 reader and writer at three levels: decoding hand-built 128-byte tags from
 * memory, turning genre text into numbers and building tags, and reading and writing real files
 * checked against outside tools and the event log. The fixture points the EventLog singleton at a
 * file in a temporary folder before each test and clears it afterwards, so tests can search the
 * logged text for expected error lines. Genre lookups go through a GenreList, either the built-in
 * one, an empty one or one loaded from a file. A final test forks a writer, kills it at random
 * moments, and checks that the file is never a mix of old and new.
 */
#include "metadata/Id3v1Tag.h"

#include "TagTestSupport.h"
#include "support/TestSupport.h"

#include "core/EventLog.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace jk::metadata {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A 128-byte tag with the given fields; `comment` may fill all 30 bytes (version 1.0).
Bytes RawTag(const std::string& title, const std::string& artist, const std::string& album,
             const std::string& year, const std::string& comment, int track, int genre) {
    // Starts all zero, so any byte a field does not fill stays zero. The layout is title 3–32,
    // artist 33–62, album 63–92, year 93–96, comment 97–126 and genre 127; longer inputs are cut
    // to the field width.
    Bytes tag(128, 0);
    std::memcpy(tag.data(), "TAG", 3);
    std::memcpy(tag.data() + 3, title.data(), std::min<std::size_t>(title.size(), 30));
    std::memcpy(tag.data() + 33, artist.data(), std::min<std::size_t>(artist.size(), 30));
    std::memcpy(tag.data() + 63, album.data(), std::min<std::size_t>(album.size(), 30));
    std::memcpy(tag.data() + 93, year.data(), std::min<std::size_t>(year.size(), 4));
    std::memcpy(tag.data() + 97, comment.data(), std::min<std::size_t>(comment.size(), 30));
    // A nonnegative track makes a version 1.1 tag by overwriting the last two comment bytes. A
    // zero goes at 125 and the track at 126, so only 28 comment bytes survive; -1 leaves all 30
    // comment bytes.
    if (track >= 0) {
        tag[125] = 0;
        tag[126] = static_cast<std::uint8_t>(track);
    }
    tag[127] = static_cast<std::uint8_t>(genre);
    return tag;
}

// Uses EXPECT rather than ASSERT, so a wrong state is reported but the record is still returned
// for the field checks.
TMyMpegInfo ReadRaw(const Bytes& data, Id3v1State expected = Id3v1State::Found) {
    TMyMpegInfo record;
    EXPECT_EQ(ReadID3v1FromMemory(data.data(), data.size(), record, GenreList::BuiltIn()),
              expected);
    return record;
}

TEST(Id3v1Read, Version11Fields) {
    // The trailing blanks in "Title  " are expected to be trimmed on read.
    const Bytes tag = RawTag("Title  ", "Artist", "Album", "1999", "A comment", 7, 17);
    const TMyMpegInfo r = ReadRaw(tag);
    EXPECT_EQ(r.has_id3v1, 1);
    EXPECT_EQ(r.track_title, "Title");
    // The tag's single artist field lands in album_artist; track_artist stays empty.
    EXPECT_EQ(r.album_artist, "Artist");
    EXPECT_EQ(r.track_artist, "");
    EXPECT_EQ(r.album_title, "Album");
    EXPECT_EQ(r.year, "1999");
    EXPECT_EQ(r.comment, "A comment");
    // The track is formatted as two digits, so byte 7 reads as "07".
    EXPECT_EQ(r.track_number, "07");
    EXPECT_EQ(r.genre, "Rock");

    TID3v1Tag decoded;
    ASSERT_TRUE(decoded.Decode(tag.data(), tag.size()));
    EXPECT_TRUE(decoded.IsVersion11());
    EXPECT_EQ(decoded.Track(), 7);
    EXPECT_EQ(decoded.GenreNumber(), 17);
    EXPECT_EQ(decoded.GenreName(), "Rock");
}

TEST(Id3v1Read, TrackAndCommentCases) {
    struct Case {
        const char* name;
        Bytes tag;
        std::string comment;
        std::string track;
    };
    const std::string thirty = "abcdefghijklmnopqrstuvwxyz0123";
    // 28 letters with track -1 leave bytes 125 and 126 zero. Putting 'X' at 125 makes it a version
    // 1.0 tag whose comment runs to the zero at 126: 28 letters plus X.
    Bytes letter_at_125 = RawTag("", "", "", "", "abcdefghijklmnopqrstuvwxyz01", -1, 0);
    letter_at_125[125] = 'X'; // a 29-character version 1.0 comment
    Bytes blanks = RawTag("", "", "", "", "comment", -1, 0);
    // Byte 125 becomes a space rather than zero, so this is not version 1.1. The trailing blanks
    // are trimmed from the comment and no track is read.
    std::memset(blanks.data() + 104, ' ', 23); // blanks from 104 to 126
    // Track 0 writes a zero at 126 and reads as "00", the same as no track. 150 is also expected
    // to read as "00", while 99 is kept.
    const Case cases[] = {
        {"version 1.0 with a full comment", RawTag("", "", "", "", thirty, -1, 0), thirty, "00"},
        {"version 1.0 with a letter at 125", letter_at_125, "abcdefghijklmnopqrstuvwxyz01X", "00"},
        {"blanks at 124 to 126", blanks, "comment", "00"},
        {"track 150 is out of range", RawTag("", "", "", "", "c", 150, 0), "c", "00"},
        {"track 99", RawTag("", "", "", "", "c", 99, 0), "c", "99"},
        {"no track byte", RawTag("", "", "", "", "c", 0, 0), "c", "00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TMyMpegInfo r = ReadRaw(c.tag);
        EXPECT_EQ(r.comment, c.comment);
        EXPECT_EQ(r.track_number, c.track);
    }
}

TEST(Id3v1Read, TextEncodingAndGenres) {
    struct Case {
        const char* name;
        std::string raw_title;
        int genre;
        std::string title;
        std::string genre_text;
    };
    // Latin-1 bytes come out as UTF-8, and bytes that are already UTF-8 pass through unchanged.
    // Genre 191 is the last built-in name, and 200 or 255 have no name, so they stay as numbers.
    const Case cases[] = {
        {"Latin-1", "Caf\xE9 M\xFCller", 0, "Caf\u00e9 M\u00fcller", "Blues"},
        {"UTF-8 as some taggers write it", "Caf\u00e9", 191, "Caf\u00e9", "Psybient"},
        {"cut at the first zero byte", std::string("Short\0junk", 10), 255, "Short", "255"},
        {"genre beyond the list stays a number", "x", 200, "x", "200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TMyMpegInfo r = ReadRaw(RawTag(c.raw_title, "", "", "", "", 1, c.genre));
        EXPECT_EQ(r.track_title, c.title);
        EXPECT_EQ(r.genre, c.genre_text);
    }
    // With an empty list every genre stays a number.
    TMyMpegInfo r;
    const Bytes tag = RawTag("x", "", "", "", "", 1, 17);
    ASSERT_EQ(ReadID3v1FromMemory(tag.data(), tag.size(), r, GenreList()), Id3v1State::Found);
    EXPECT_EQ(r.genre, "17");
}

TEST(Id3v1Read, NoTag) {
    // Nothing in 300 bytes of 'x' starts with "TAG". The reader also clears has_id3v1, which was
    // set to 1 beforehand.
    Bytes not_a_tag(300, 'x');
    TMyMpegInfo r;
    r.has_id3v1 = 1;
    EXPECT_EQ(ReadID3v1FromMemory(not_a_tag.data(), not_a_tag.size(), r, GenreList::BuiltIn()),
              Id3v1State::None);
    EXPECT_EQ(r.has_id3v1, 0);
    const Bytes tag = RawTag("x", "", "", "", "", 1, 1);
    // 127 bytes are one short of a tag, so even a correct tag prefix gives None.
    EXPECT_EQ(ReadID3v1FromMemory(tag.data(), 127, r, GenreList::BuiltIn()), Id3v1State::None);
    TID3v1Tag decoded;
    EXPECT_FALSE(decoded.Decode(tag.data(), 127));
    EXPECT_FALSE(decoded.Present());
}

TEST(Id3v1Write, GenreNumberForText) {
    const GenreList list = GenreList::BuiltIn();
    struct Case {
        const char* genre;
        int number;
    };
    // The fallback is 12, which the write test reads back as "Other". Numbers above 191, including
    // one too long for int, clamp to 191, and negative numbers fall back. Names match
    // case-insensitively and after trimming. A whole name such as "Rock & Roll" wins over a split.
    // Otherwise parts split at ',' or ';' are tried in turn: "Foo, Pop" gives Pop (13). Yet "Foo;
    // Pop" is expected to fall back to 12.
    const Case cases[] = {
        {"", 12},         {"17", 17},      {"500", 191},        {"99999999999999", 191},
        {"-3", 12},       {"rock", 17},    {"Rock & Roll", 78}, {"Rock, Pop", 17},
        {"Foo, Pop", 13}, {"Foo,Pop", 13}, {"Foo;Pop", 13},     {"Foo; Pop", 12},
        {"Nonsense", 12}, {"  Jazz  ", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.genre);
        EXPECT_EQ(GenreNumberForText(c.genre, list), c.number);
    }
    const GenreList empty;
    // With an empty list, digits are not accepted either, so both fall back to 12.
    EXPECT_EQ(GenreNumberForText("17", empty), 12);
    EXPECT_EQ(GenreNumberForText("Rock", empty), 12);
}

TEST(Id3v1Write, BuildsAVersion11Tag) {
    TMyMpegInfo r;
    r.track_title = "A title that is much longer than thirty bytes";
    r.album_artist = "Album Artist";
    r.album_title = "Caf\u00e9 \u6771\u4eac";
    r.year = "19999";
    r.comment = "A comment that is longer than twenty-eight";
    r.track_number = "07";
    r.genre = "Jazz";
    auto tag = BuildID3v1Tag(r, GenreList::BuiltIn());
    // Captures tag by reference, so it also sees each rebuilt tag inside the loop further down.
    const auto text = [&tag](std::size_t at, std::size_t n) {
        return std::string(reinterpret_cast<const char*>(tag.data()) + at, n);
    };
    EXPECT_EQ(text(0, 3), "TAG");
    // The title is cut to its 30 bytes.
    EXPECT_EQ(text(3, 30), "A title that is much longer th");
    EXPECT_EQ(text(33, 12), "Album Artist");
    // Byte 45 shows the zero padding after the 12-byte artist.
    EXPECT_EQ(tag[45], 0);
    // The UTF-8 album is written as Latin-1: é becomes 0xE9, and each of the two characters
    // Latin-1 cannot hold becomes '?'.
    EXPECT_EQ(text(63, 7), "Caf\xE9 ??");
    // A year longer than four characters keeps its first four.
    EXPECT_EQ(text(93, 4), "1999");
    // Only 28 comment bytes fit, because a track makes a version 1.1 tag with a zero at 125 and
    // the track at 126.
    EXPECT_EQ(text(97, 28), "A comment that is longer tha");
    EXPECT_EQ(tag[125], 0);
    EXPECT_EQ(tag[126], 7);
    EXPECT_EQ(tag[127], 8);

    // A non-empty track_artist takes the artist field in place of album_artist.
    r.track_artist = "Track Artist";
    struct TrackCase {
        const char* text;
        int byte;
    };
    // Only the leading number counts ("3/12" gives 3). Text, empty strings and values outside
    // 0–255 all give 0.
    for (const TrackCase& c : {TrackCase{"3/12", 3}, TrackCase{"x", 0}, TrackCase{"", 0},
                               TrackCase{"300", 0}, TrackCase{"-1", 0}, TrackCase{"255", 255}}) {
        SCOPED_TRACE(c.text);
        r.track_number = c.text;
        tag = BuildID3v1Tag(r, GenreList::BuiltIn());
        EXPECT_EQ(tag[126], c.byte);
        EXPECT_EQ(text(33, 12), "Track Artist");
    }
}

// Files on disk, the tools that tag them, and the event log.
class Id3v1Files : public ::testing::Test {
protected:
    // The log lives in this test's temporary folder, so Log() reads only what this test caused.
    void SetUp() override {
        log_ = File("events.log");
        jk::core::EventLog::Instance().SetFileName(log_);
    }
    // Clears the file name so the singleton stops writing into a folder that temp_ is about to
    // remove.
    void TearDown() override { jk::core::EventLog::Instance().SetFileName(""); }
    std::string File(const std::string& name) const { return (folder_ / name).string(); }
    static Bytes Load(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // A missing file yields an empty vector.
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    static void Save(const std::string& path, const Bytes& data) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()),
                   static_cast<std::streamsize>(data.size()));
    }
    std::string Log() const {
        // Returns an empty string when nothing was ever logged and the file does not exist; the
        // genre list test relies on this.
        std::ifstream in(log_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A short MP3 made by the encoder, without tags.
    std::string MakeMp3(const std::string& name) {
        // sox makes half a second of a 440 Hz mono tone, and lame encodes it at 64 kbps. The
        // EXPECT reports a failing command but still returns the path.
        const std::string wav = File(name + ".wav");
        const std::string mp3 = File(name);
        EXPECT_EQ(
            std::system(("sox -V1 -n -r 44100 -c 1 '" + wav +
                         "' synth 0.5 sine 440 && lame --quiet -b 64 '" + wav + "' '" + mp3 + "'")
                            .c_str()),
            0);
        return mp3;
    }
    // The ID3v1 fields as mutagen reads them.
    static std::map<std::string, std::string> Mutagen(const std::string& path) {
        // Runs mutagen's ID3v1 parser on the file's last 128 bytes and prints one key=value line
        // per field, with an empty value when a field or the whole tag is absent. UTF-8 output
        // keeps non-ASCII titles comparable with our strings.
        const std::string command =
            "PYTHONIOENCODING=utf-8 /usr/bin/python3 -c \"import sys\n"
            "from mutagen.id3 import ParseID3v1\n"
            "f=ParseID3v1(open(sys.argv[1],'rb').read()[-128:]) or {}\n"
            "for k in ('TIT2','TPE1','TALB','TDRC','COMM','TRCK'):\n"
            "  print(k+'='+(str(f[k].text[0]) if k in f else ''))\n"
            "print('TCON='+(f['TCON'].genres[0] if 'TCON' in f else ''))\" '" +
            path + "'";
        return test::KeyValueLines(test::Output(command), '=');
    }
    static void ExpectSameAsMutagen(const TMyMpegInfo& r, const std::string& path) {
        auto m = Mutagen(path);
        EXPECT_EQ(r.track_title, m["TIT2"]);
        EXPECT_EQ(r.album_artist, m["TPE1"]);
        EXPECT_EQ(r.album_title, m["TALB"]);
        EXPECT_EQ(r.year, m["TDRC"]);
        EXPECT_EQ(r.comment, m["COMM"]);
        // Tracks are compared as numbers, so our zero padding ("05") does not matter; a missing
        // TRCK counts as 0.
        EXPECT_EQ(std::stoi(r.track_number), m["TRCK"].empty() ? 0 : std::stoi(m["TRCK"]));
        EXPECT_EQ(r.genre, m["TCON"]);
    }

    // temp_ must be declared before folder_, which binds to the path temp_ owns and stays valid
    // only while temp_ lives.
    jk::test::TempFolder temp_{"jk_id3v1"};
    const fs::path& folder_ = temp_.Path();
    std::string log_;
};

TEST_F(Id3v1Files, TagsWrittenByOtherToolsReadTheSame) {
    const std::string path = MakeMp3("tone.mp3");
    // id3v2 -1 writes only an ID3v1 tag; genre 17 is Rock in the built-in list.
    ASSERT_EQ(std::system(("id3v2 -1 -t 'Song title' -a 'The Artist' -A 'The Album' -y 1987 "
                           "-c 'Short comment' -T 5 -g 17 '" +
                           path + "' >/dev/null")
                              .c_str()),
              0);
    TMyMpegInfo r;
    ASSERT_EQ(ReadID3v1(path, r, GenreList::BuiltIn()), Id3v1State::Found);
    EXPECT_EQ(r.track_title, "Song title");
    EXPECT_EQ(r.album_artist, "The Artist");
    EXPECT_EQ(r.album_title, "The Album");
    EXPECT_EQ(r.year, "1987");
    EXPECT_EQ(r.comment, "Short comment");
    EXPECT_EQ(r.track_number, "05");
    EXPECT_EQ(r.genre, "Rock");
    ExpectSameAsMutagen(r, path);

    // mutagen rewrites the existing ID3v1 tag from its ID3v2 frames, in Latin-1.
    ASSERT_EQ(std::system(("/usr/bin/mid3v2 -t 'Caf\u00e9 M\u00fcller' -a 'Other Artist' -T 12 "
                           "-g Jazz '" +
                           path + "' >/dev/null")
                              .c_str()),
              0);
    // Reuses r, so every field checked below must come from this second read.
    ASSERT_EQ(ReadID3v1(path, r, GenreList::BuiltIn()), Id3v1State::Found);
    EXPECT_EQ(r.track_title, "Caf\u00e9 M\u00fcller");
    EXPECT_EQ(r.album_artist, "Other Artist");
    EXPECT_EQ(r.track_number, "12");
    EXPECT_EQ(r.genre, "Jazz");
    ExpectSameAsMutagen(r, path);
}

TEST_F(Id3v1Files, WrittenTagsReadBackAndTheAudioIsUntouched) {
    const std::string path = MakeMp3("tone.mp3");
    const Bytes audio = Load(path);
    TMyMpegInfo r;
    r.track_title = "Na\u00efve title";
    r.album_artist = "Album Artist";
    r.track_artist = "Track Artist";
    r.album_title = "Album";
    r.year = "2004";
    r.comment = "Written by us";
    r.track_number = "09";
    r.genre = "Rock, Pop";
    // The fresh MP3 has no tag, so the write appends 128 bytes. The audio before them must stay
    // byte for byte.
    ASSERT_TRUE(WriteID3v1(path, r, GenreList::BuiltIn()));
    Bytes after = Load(path);
    ASSERT_EQ(after.size(), audio.size() + 128);
    EXPECT_TRUE(std::equal(audio.begin(), audio.end(), after.begin()));

    TMyMpegInfo back;
    ASSERT_EQ(ReadID3v1(path, back, GenreList::BuiltIn()), Id3v1State::Found);
    EXPECT_EQ(back.track_title, r.track_title);
    // The track artist wins over the album artist, as in the build test.
    EXPECT_EQ(back.album_artist, "Track Artist");
    EXPECT_EQ(back.track_number, "09");
    // "Rock, Pop" is stored as its first known part, Rock.
    EXPECT_EQ(back.genre, "Rock");
    ExpectSameAsMutagen(back, path);

    // Writing again replaces the tag: same length, same audio.
    r.track_title = "Second";
    // An empty genre falls back to number 12, which reads back as "Other".
    r.genre = "";
    // A tag is already present, so this write replaces it and the file length stays the same.
    ASSERT_TRUE(WriteID3v1(path, r, GenreList::BuiltIn()));
    after = Load(path);
    ASSERT_EQ(after.size(), audio.size() + 128);
    EXPECT_TRUE(std::equal(audio.begin(), audio.end(), after.begin()));
    ASSERT_EQ(ReadID3v1(path, back, GenreList::BuiltIn()), Id3v1State::Found);
    EXPECT_EQ(back.track_title, "Second");
    EXPECT_EQ(back.genre, "Other");
    ExpectSameAsMutagen(back, path);
    // No temporary file is left behind.
    for (const auto& entry : fs::directory_iterator(folder_)) {
        // Any name containing "jktmp" would be a leftover temporary file from the write.
        EXPECT_EQ(entry.path().filename().string().find("jktmp"), std::string::npos);
    }
}

TEST_F(Id3v1Files, WriteKeepsPermissionsAndLinks) {
    const std::string path = MakeMp3("tone.mp3");
    // Sets mode 0640 so the check below can see whether the write kept it.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const std::string link = File("link.mp3");
    fs::create_symlink(path, link);
    TMyMpegInfo r;
    r.track_title = "Through a link";
    // Writes through the symlink; afterwards the link must still be a link, and the target must
    // have the new tag and the old mode.
    ASSERT_TRUE(WriteID3v1(link, r, GenreList::BuiltIn()));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    TMyMpegInfo back;
    ASSERT_EQ(ReadID3v1(path, back, GenreList::BuiltIn()), Id3v1State::Found);
    EXPECT_EQ(back.track_title, "Through a link");
}

TEST_F(Id3v1Files, FailuresLeaveTheFileAloneAndAreLogged) {
    const std::string path = MakeMp3("locked.mp3");
    const Bytes before = Load(path);
    // Read-only for everyone, so the write is expected to fail without touching the bytes.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
    TMyMpegInfo r;
    r.track_title = "Never written";
    EXPECT_FALSE(WriteID3v1(path, r, GenreList::BuiltIn()));
    EXPECT_EQ(Load(path), before);
    EXPECT_NE(Log().find("Error saving ID3V1 Tag - " + path), std::string::npos) << Log();

    const std::string missing = File("missing.mp3");
    // A failed write to a missing path must not create the file.
    EXPECT_FALSE(WriteID3v1(missing, r, GenreList::BuiltIn()));
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_NE(Log().find("Error saving ID3V1 Tag - " + missing), std::string::npos);
    EXPECT_FALSE(WriteID3v1(folder_.string(), r, GenreList::BuiltIn()));
}

TEST_F(Id3v1Files, ReadResults) {
    const std::string small = File("small.mp3");
    // 100 bytes are too short for a tag, so the result is None rather than Unreadable.
    Save(small, Bytes(100, 'T'));
    struct Case {
        std::string path;
        Id3v1State result;
    };
    // In every case, including the unreadable ones, the reader clears has_id3v1.
    for (const Case& c :
         {Case{small, Id3v1State::None}, Case{File("missing.mp3"), Id3v1State::Unreadable},
          Case{folder_.string(), Id3v1State::Unreadable}}) {
        SCOPED_TRACE(c.path);
        TMyMpegInfo r;
        r.has_id3v1 = 1;
        EXPECT_EQ(ReadID3v1(c.path, r, GenreList::BuiltIn()), c.result);
        EXPECT_EQ(r.has_id3v1, 0);
    }
    // Unreadable files are logged with the system error text in parentheses, then the path.
    EXPECT_NE(Log().find("(No such file or directory) - " + File("missing.mp3")),
              std::string::npos);
    EXPECT_NE(Log().find("(Is a directory) - " + folder_.string()), std::string::npos) << Log();
}

TEST_F(Id3v1Files, ReadFromTailBytes) {
    TMyMpegInfo record;
    // A default record still builds a complete 128-byte tag, so reading it back finds one.
    const auto tag = BuildID3v1Tag(record, GenreList::BuiltIn());
    EXPECT_EQ(ReadID3v1FromTail(tag, 0, "x.mp3", record, GenreList::BuiltIn()), Id3v1State::Found);
    EXPECT_EQ(record.has_id3v1, 1);
    const Bytes shorter(100, 'T');
    EXPECT_EQ(ReadID3v1FromTail(shorter, 0, "x.mp3", record, GenreList::BuiltIn()),
              Id3v1State::None);
    // A failed read of the tail is reported like an unreadable file.
    const std::string path = File("failed.mp3");
    // A nonzero error number makes the read Unreadable whatever the bytes, and logs the path.
    EXPECT_EQ(ReadID3v1FromTail({}, EIO, path, record, GenreList::BuiltIn()),
              Id3v1State::Unreadable);
    EXPECT_EQ(record.has_id3v1, 0);
    EXPECT_NE(Log().find(path), std::string::npos);
}

TEST_F(Id3v1Files, GenreListFile) {
    const std::string path = File(GenreList::kFileName);
    // The first line holds a ';' and ends in CRLF, yet it is expected to load as "Blues". "Caf"
    // with 0xE9 is Latin-1 and loads as UTF-8 "Café". The empty line still takes number 2.
    Save(path, Bytes{'B', 'l', 'u', ';', 'e', 's', '\r', '\n', 'C', 'a', 'f', 0xE9, '\n', '\n', 'r',
                     'o', 'c', 'k', '\n'});
    GenreList list;
    ASSERT_EQ(list.LoadID3GenreList(folder_.string()), GenreList::LoadStatus::Loaded);
    // Four lines, counting the empty one, give a count of 4.
    EXPECT_EQ(list.Count(), 4);
    ASSERT_NE(list.NameOf(0), nullptr);
    EXPECT_EQ(*list.NameOf(0), "Blues");
    EXPECT_EQ(*list.NameOf(1), "Caf\u00e9");
    // The empty line has no name, and numbers outside 0–3 also give nullptr.
    EXPECT_EQ(list.NameOf(2), nullptr);
    EXPECT_EQ(list.NameOf(4), nullptr);
    EXPECT_EQ(list.NameOf(-1), nullptr);
    // Matching ignores case, including É against é.
    EXPECT_EQ(list.NumberOf("CAF\u00c9"), 1);
    EXPECT_EQ(list.NumberOf("ROCK"), 3);
    // The sorted names leave out the empty entry and keep each name's original case.
    EXPECT_EQ(list.SortedNames(), (std::vector<std::string>{"Blues", "Caf\u00e9", "rock"}));
    // A successful load logs nothing.
    EXPECT_EQ(Log(), "");

    struct Damaged {
        const char* name;
        Bytes content;
        GenreList::LoadStatus status;
    };
    Bytes too_many;
    for (int i = 0; i < 300; ++i) {
        too_many.push_back('g');
        too_many.push_back('\n');
    }
    // The file is rejected for a zero byte, for lines that are all blank, for 300 lines, or for
    // being one byte over kMaxFileBytes.
    const Damaged cases[] = {
        {"binary", Bytes{'R', 'o', 0, 'c', 'k'}, GenreList::LoadStatus::Damaged},
        {"no names", Bytes{'\n', ' ', '\n'}, GenreList::LoadStatus::Damaged},
        {"too many lines", too_many, GenreList::LoadStatus::Damaged},
        {"too large", Bytes(GenreList::kMaxFileBytes + 1, 'x'), GenreList::LoadStatus::Damaged},
    };
    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.name);
        Save(path, c.content);
        EXPECT_EQ(list.LoadFromFile(path), c.status);
        // The list had 4 names from the load above, so a damaged file resets it to the 192
        // built-in names rather than keeping the previous list.
        EXPECT_EQ(list.Count(), 192);
        EXPECT_EQ(*list.NameOf(17), "Rock");
        EXPECT_NE(Log().find("damaged"), std::string::npos);
        EXPECT_NE(Log().find(path), std::string::npos);
    }
    fs::remove(path);
    // A folder without the file also leaves the built-in list, and logs "not found".
    EXPECT_EQ(list.LoadID3GenreList(folder_.string()), GenreList::LoadStatus::Missing);
    EXPECT_EQ(list.Count(), 192);
    EXPECT_NE(Log().find("not found"), std::string::npos);
}

TEST(GenreListShipped, MatchesTheBuiltInList) {
    GenreList list;
    // The data file shipped in the source tree must match the built-in names one for one.
    ASSERT_EQ(list.LoadFromFile(std::string(JK_SOURCE_DIR) + "/data/" + GenreList::kFileName),
              GenreList::LoadStatus::Loaded);
    ASSERT_EQ(list.Count(), 192);
    for (int i = 0; i < 192; ++i) {
        ASSERT_NE(list.NameOf(i), nullptr);
        EXPECT_EQ(*list.NameOf(i), GenreList::BuiltInNames()[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(*list.NameOf(GenreList::kOtherGenre), "Other");
}

} // namespace
} // namespace jk::metadata

namespace jk::metadata {
namespace {

// A writer killed at any moment leaves the old file or the new one, never a mix: both the
// appending write (a new file renamed over the old) and the replacing one (in place).
TEST(Id3v1KillLoop, InterruptedWriteLeavesOldOrNewFile) {
    // The folder name includes the process id, so simultaneous runs do not share a victim file.
    const fs::path folder =
        fs::temp_directory_path() / ("jk_id3v1_kill_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string path = (folder / "victim.mp3").string();
    // 3 MiB of seeded random bytes make each run repeatable and give the write enough data to be
    // interrupted part way.
    Bytes audio(3 * 1024 * 1024);
    std::mt19937 random(42);
    for (auto& b : audio) {
        b = static_cast<std::uint8_t>(random());
    }
    // Puts 'X' where a tag's 'T' would be, so the random data can never look like an existing tag.
    audio[audio.size() - 128] = 'X'; // no tag at the end to begin with
    TMyMpegInfo record;
    record.track_title = "Killed";
    auto write_file = [&](const Bytes& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    };
    auto read_file = [&] {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    };
    const auto tag = BuildID3v1Tag(record, GenreList::BuiltIn());
    Bytes with_tag = audio;
    with_tag.insert(with_tag.end(), tag.begin(), tag.end());
    Bytes with_old_tag = audio;
    with_old_tag.insert(with_old_tag.end(), tag.begin(), tag.end());
    // Offset size-125 is the first title byte, so the old tag differs from the new one in the
    // title alone.
    with_old_tag[with_old_tag.size() - 125] = 'O'; // another title

    // The first pass tests the appending write from untagged audio; the second tests replacing an
    // older tag.
    for (const Bytes* old_file : {&audio, &with_old_tag}) {
        for (int run = 0; run < 15; ++run) {
            write_file(*old_file);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // _exit ends the child without running the test framework's exit handlers in the
                // copied process.
                _exit(WriteID3v1(path, record, GenreList::BuiltIn()) ? 0 : 1);
            }
            // Waits 0 to 29.999 ms before the kill. If the writer has already finished, the file
            // must equal with_tag.
            usleep(static_cast<useconds_t>(random() % 30000));
            kill(child, SIGKILL);
            int status = 0;
            waitpid(child, &status, 0);
            const Bytes now = read_file();
            // with_tag fits both passes, because both write the same record onto the same audio.
            EXPECT_TRUE(now == *old_file || now == with_tag)
                << "run " << run << ": mixed file of " << now.size() << " bytes";
        }
    }
    // The next write removes whatever an interrupted one left behind.
    ASSERT_TRUE(WriteID3v1(path, record, GenreList::BuiltIn()));
    for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_EQ(entry.path().filename(), "victim.mp3");
    }
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing at the end of the test.
    fs::remove_all(folder, ec);
}

} // namespace
} // namespace jk::metadata
