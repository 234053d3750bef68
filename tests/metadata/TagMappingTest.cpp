// Tags <-> records on real MP3 files: made with sox and lame, tagged with mutagen at test time,
// and checked afterwards with mutagen and eyeD3.

#include "metadata/TagMapping.h"

#include "../core/ScriptedUserInterface.h"
#include "Id3v2TestSupport.h"
#include "TagTestSupport.h"
#include "core/DialogMemory.h"
#include "core/Dialogs.h"
#include "core/EventLog.h"
#include "metadata/Id3v1Tag.h"
#include "metadata/Id3v2Tag.h"

#include <array>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

namespace jk::metadata {
namespace {

using namespace test;
using namespace std::string_view_literals;

// Adds frames with mutagen: arguments "ID=value", "COMM:desc:lang=value", "TXXX:desc=value".
constexpr const char* kMutagenTag = R"PY(
import sys
from mutagen.id3 import ID3, Frames, COMM, TXXX, ID3NoHeaderError
path, version = sys.argv[1], int(sys.argv[2])
try:
    t = ID3(path)
except ID3NoHeaderError:
    t = ID3()
for arg in sys.argv[3:]:
    key, value = arg.split("=", 1)
    parts = key.split(":")
    if parts[0] == "COMM":
        t.add(COMM(encoding=1, desc=parts[1], lang=parts[2], text=[value]))
    elif parts[0] == "TXXX":
        t.add(TXXX(encoding=1, desc=parts[1], text=[value]))
    else:
        t.add(Frames[parts[0]](encoding=1, text=[value]))
t.save(path, v2_version=version, v1=0)
)PY";

// What mutagen reads, one "KEY<tab>value" line per frame.
constexpr const char* kMutagenDump = R"PY(
import sys
from mutagen.id3 import ID3
t = ID3(sys.argv[1], translate=False, load_v1=False)
print("VERSION\t%d" % t.version[1])
for f in t.values():
    if f.FrameID == "COMM":
        print("COMM:%s:%s\t%s" % (f.desc, f.lang, f.text[0]))
    elif f.FrameID == "TXXX":
        print("TXXX:%s\t%s" % (f.desc, f.text[0].replace("\t", "<T>").replace("\r", "<R>")))
    elif f.FrameID.startswith("T"):
        print("%s\t%s" % (f.FrameID, str(f.text[0])))
)PY";

// Shared fixture for the tag tests. One untagged tone and the two Python scripts are made once per
// suite in tones_. Each test copies the tone into its own folder_ and sends the event log there,
// so Log() shows only what that test caused.
class TagFiles : public ::testing::Test {
protected:
    // The commands are joined with &&, so the first tool that is missing ends the check. An early
    // return leaves tones_ null, and SetUp then skips every test in the suite instead of failing
    // it.
    static void SetUpTestSuite() {
        if (!Shell("command -v sox && command -v lame && command -v eyeD3 && "
                   "/usr/bin/python3 -c 'import mutagen'")) {
            return;
        }
        // Allocated on the heap so that it outlives each test and is shared by all of them. It is
        // freed in TearDownTestSuite.
        tones_ = new TempFolder();
        const std::string wav = tones_->File("tone.wav");
        // One second of a 440 Hz mono sine at 44100 Hz, encoded by lame at a constant 64 kbit/s;
        // DamagedOldTagsAreReplacedWhole later expects the bit rate "64". The result is not
        // checked here, because SetUp checks that tone.mp3 exists.
        Shell("sox -V1 -n -r 44100 -c 1 " + Quote(wav) +
              " synth 1 sine 440 && lame --quiet -b 64 " + Quote(wav) + " " +
              Quote(tones_->File("tone.mp3")));
        // The scripts are saved as files so that TagWith and Mutagen can run them by path and pass
        // only their arguments on the command line.
        WriteBytes(tones_->File("tag.py"), ToBytes(kMutagenTag));
        WriteBytes(tones_->File("dump.py"), ToBytes(kMutagenDump));
    }
    // Deleting a null pointer does nothing, so this also works when SetUpTestSuite returned early.
    static void TearDownTestSuite() {
        delete tones_;
        tones_ = nullptr;
    }
    // Skips when the suite setup found no tools, or when sox or lame produced no tone.mp3.
    void SetUp() override {
        if (tones_ == nullptr || !std::filesystem::exists(tones_->File("tone.mp3"))) {
            GTEST_SKIP() << "sox, lame, eyeD3 or mutagen missing";
        }
        // Points the singleton event log at a file in this test's own folder, so expectations
        // about log text can't see lines from other tests.
        log_ = folder_.File("events.log");
        core::EventLog::Instance().SetFileName(log_);
    }
    // Clears the log file name so the singleton doesn't keep pointing into this test's folder
    // after the test.
    void TearDown() override { core::EventLog::Instance().SetFileName(""); }

    // Each call starts from the untagged tone. overwrite_existing matters in loops that reuse one
    // name, such as "write.mp3" once per ID3 version: every pass starts from bare audio and not
    // from the previous pass's tag.
    std::string Copy(const std::string& name) {
        const std::string path = folder_.File(name);
        std::filesystem::copy_file(tones_->File("tone.mp3"), path,
                                   std::filesystem::copy_options::overwrite_existing);
        return path;
    }
    // Runs tag.py as "python3 tag.py path version frame...". Each frame is quoted on its own, and
    // the script splits only at the first "=", so values may contain "=". The script loads an
    // existing tag if there is one, so repeated calls add frames. It saves with v1=0, which
    // removes any ID3v1 tag.
    static void TagWith(const std::string& path, int version,
                        const std::vector<std::string>& frames) {
        std::string command = "/usr/bin/python3 " + Quote(tones_->File("tag.py")) + " " +
                              Quote(path) + " " + std::to_string(version);
        for (const std::string& frame : frames) {
            command += " " + Quote(frame);
        }
        ASSERT_TRUE(Shell(command)) << command;
    }
    // PYTHONIOENCODING=utf-8 makes Python print non-Latin text as UTF-8 whatever the locale. Keys
    // look like "VERSION", "TIT2", "COMM:desc:lang" or "TXXX:desc". The dump shows a real tab as
    // "<T>" and a CR as "<R>", so "[|]" in a value means the program itself wrote that marker.
    static std::map<std::string, std::string> Mutagen(const std::string& path) {
        const auto out = Shell("PYTHONIOENCODING=utf-8 /usr/bin/python3 " +
                               Quote(tones_->File("dump.py")) + " " + Quote(path));
        EXPECT_TRUE(out.has_value());
        // If the script fails, the EXPECT above records it, and an empty map is returned, so every
        // later lookup yields "".
        return KeyValueLines(out.value_or(""), '\t');
    }
    // Reads the whole event log as text; tests search it with find for the messages they expect.
    std::string Log() const {
        const Bytes bytes = ReadBytes(log_);
        return std::string(bytes.begin(), bytes.end());
    }
    // Returns a fresh record for each call, so no field carries over. The ReadTags result is
    // ignored here; tests that care about it call ReadTags directly.
    static TMyMpegInfo Read(const std::string& path, TagReadMode mode = TagReadMode::Both) {
        TMyMpegInfo record;
        ReadTags(path, record, mode, GenreList::BuiltIn());
        return record;
    }
    // The bytes between the ID3v2 tag and an ID3v1 tag.
    static Bytes Audio(const std::string& path) {
        Bytes audio = AudioPart(ReadBytes(path));
        // An ID3v1 tag is the last 128 bytes and starts with "TAG". The size check comes first so
        // the indexes stay in range. For example, 1000 bytes ending in such a block come back as
        // the first 872 bytes. Shorter data, or data without the marker, is returned whole.
        if (audio.size() >= 128 && audio[audio.size() - 128] == 'T' &&
            audio[audio.size() - 127] == 'A' && audio[audio.size() - 126] == 'G') {
            audio.resize(audio.size() - 128);
        }
        return audio;
    }
    // st is zeroed first and the stat result is not checked, so a file that can't be read gives a
    // time of 0.
    static struct timespec Modified(const std::string& path) {
        struct stat st {};
        stat(path.c_str(), &st);
        return st.st_mtim;
    }
    static void SetModified(const std::string& path, time_t seconds) {
        // The first entry is the access time and UTIME_OMIT leaves it as it is. The second sets
        // the modification time to exactly `seconds` with zero nanoseconds, so the tests can
        // compare tv_sec directly.
        struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    // How ffprobe and mutagen see the audio stream of `path`: codec, rate, channels, start,
    // length and bit rate.
    static std::string StreamSeenByOthers(const std::string& path) {
        // Both tools' raw output is joined and compared as one string between the untagged file
        // and a rewritten one. So a change in codec, start time, duration or bit rate makes the
        // comparison fail. A fixed text takes the place of the output of a tool that fails.
        const std::string ffprobe =
            Shell("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,"
                  "duration,bit_rate:format=format_name,start_time,duration -of default=nw=1 " +
                  Quote(path))
                .value_or("ffprobe failed");
        const std::string mutagen =
            Shell("/usr/bin/python3 -c \"import sys;from mutagen.mp3 import MP3;"
                  "i=MP3(sys.argv[1]).info;print(i.length,i.bitrate,i.sample_rate,"
                  "int(i.bitrate_mode))\" " +
                  Quote(path))
                .value_or("mutagen failed");
        return ffprobe + mutagen;
    }

    // tones_ is shared by the whole suite. folder_, log_ and reader_ are new for each test.
    // reader_ is the FileInfoReader that every TagMapping in these tests is built on, and its
    // AudioInfo() is checked after ReadFileInfo.
    static TempFolder* tones_;
    TempFolder folder_;
    std::string log_;
    FileInfoReader reader_;
};

TempFolder* TagFiles::tones_ = nullptr;

// These are the expected splits: a leading number is padded to two digits ("7-Song" gives "07") or
// dropped with its dash. "00", "1A" and "03 X" yield no number. "01 - Song" keeps "- Song" as the
// title.
TEST(TrackNumTitle, SplitsFileNames) {
    struct Case {
        const char* name;
        const char* number;
        const char* title;
    };
    for (const Case& c : {Case{"01 - Song", "01", "- Song"}, Case{"7-Song", "07", "Song"},
                          Case{"12 Song", "12", "Song"}, Case{"00 Song", "", "Song"},
                          Case{"1A Song", "", "1A Song"}, Case{"03 X", "", "03 X"},
                          Case{"-- Intro", "", "Intro"}, Case{"It's 2", "", "It's 2"}}) {
        SCOPED_TRACE(c.name);
        const TTrackNumTitle split = GetTrackNumTitle(c.name);
        EXPECT_EQ(split.TrackNumber, c.number);
        EXPECT_EQ(split.Title, c.title);
    }
}

// For each ID3v2 version, the v2 tag holds only a title and an artist, while the v1 tag holds
// every field. Reading both must take every field from v2 and leave the fields v2 lacks empty,
// with no fallback to v1.
TEST_F(TagFiles, BothTagsEveryFieldComesFromId3v2) {
    for (const int version : {3, 4}) {
        SCOPED_TRACE(version);
        const std::string path = Copy("tone.mp3");
        TagWith(path, version, {"TIT2=Title v2", "TPE1=Artist v2"});
        TMyMpegInfo v1;
        v1.track_title = "Title v1";
        v1.album_artist = "Artist v1";
        v1.album_title = "Album v1";
        v1.year = "1999";
        v1.comment = "Comment v1";
        v1.track_number = "05";
        v1.genre = "Jazz";
        // The ID3v1 tag is written after TagWith because tag.py saves with v1=0, which would
        // remove it.
        ASSERT_TRUE(WriteID3v1(path, v1, GenreList::BuiltIn()));

        const TMyMpegInfo only_v1 = Read(path, TagReadMode::OnlyV1);
        EXPECT_EQ(only_v1.album_title, "Album v1");
        // id3_version encodes the tag read: 11 for ID3v1, 20 plus the major version for ID3v2, so
        // 23 or 24 here.
        EXPECT_EQ(only_v1.id3_version, 11);

        TMyMpegInfo r = Read(path);
        EXPECT_EQ(r.id3_version, 20 + version);
        EXPECT_EQ(r.has_id3v1, 1);
        EXPECT_EQ(r.has_id3v2, 1);
        EXPECT_EQ(r.track_title, "Title v2");
        EXPECT_EQ(r.album_artist, "Artist v2");
        EXPECT_EQ(r.album_title, "");
        EXPECT_EQ(r.year, "");
        EXPECT_EQ(r.comment, "");
        EXPECT_EQ(r.genre, "");
        EXPECT_EQ(r.track_number, ""); // nor from the file name "tone"
        // What ReadTags returns depends on the mode: the kind of tag it read, or Nothing when the
        // mode reads no tags.
        EXPECT_EQ(ReadTags(path, r, TagReadMode::OnlyV2, GenreList::BuiltIn()), TagsRead::Id3v2);
        EXPECT_EQ(ReadTags(path, r, TagReadMode::OnlyV1, GenreList::BuiltIn()), TagsRead::Id3v1);
        EXPECT_EQ(ReadTags(path, r, TagReadMode::Nothing, GenreList::BuiltIn()), TagsRead::Nothing);
    }
}

TEST_F(TagFiles, NoTagResetsTheTagPartAndNumbersComeFromTheName) {
    const std::string bare = Copy("tone.mp3");
    TMyMpegInfo r;
    r.album_artist = "stale";
    // A file with no tag at all returns NoId3v1. The tag fields of the passed record are reset, so
    // the stale artist is gone.
    EXPECT_EQ(ReadTags(bare, r, TagReadMode::Both, GenreList::BuiltIn()), TagsRead::NoId3v1);
    EXPECT_EQ(r.id3_version, 0);
    EXPECT_EQ(r.album_artist, "");

    // "07 - Song.mp3" has a title frame but no TRCK, so the track number comes from the file name.
    const std::string named = Copy("07 - Song.mp3");
    TagWith(named, 3, {"TIT2=Song"});
    EXPECT_EQ(Read(named).track_number, "07");
}

// A TPE1 value joined with " >> " splits into album artist (before the marker) and track artist
// (after it).
TEST_F(TagFiles, ArtistsJoinedInTpe1AreSplitAndWrittenBackApart) {
    const std::string path = Copy("joined.mp3");
    TagWith(path, 3, {"TPE1=First Name >> Second Name", "TIT2=Song"});
    TMyMpegInfo r = Read(path);
    EXPECT_EQ(r.album_artist, "First Name");
    EXPECT_EQ(r.track_artist, "Second Name");

    // Each write in these tests follows a ReadFileInfo of the same path on reader_, the reader the
    // mapping is built from.
    ASSERT_TRUE(reader_.ReadFileInfo(path, r));
    TagMapping mapping(reader_);
    ASSERT_TRUE(mapping.WriteTags(path, r));
    auto m = Mutagen(path);
    // Once written, the two artists are stored apart: TPE1 holds only the track artist and the
    // album artist goes into TXXX "JKAlbumArtist". Reading the file again gives the same split.
    EXPECT_EQ(m["TPE1"], "Second Name");
    EXPECT_EQ(m["TXXX:JKAlbumArtist"], "First Name");
    r = Read(path);
    EXPECT_EQ(r.album_artist, "First Name");
    EXPECT_EQ(r.track_artist, "Second Name");
}

TEST_F(TagFiles, WarningOnlyTagIsReadThroughTheFallbackReader) {
    const std::string path = Copy("revision.mp3");
    TagWith(path, 3,
            {"TIT2=Fallback title", "TPE1=Artist", "TPE3=Conductor", "TXXX:JKTag=KEY1", "TRCK=4"});
    Bytes bytes = ReadBytes(path);
    // Byte 4 of an ID3v2 header is the revision, after "ID3" and the major version. According to
    // the expectations below, the fallback reader yields the title, first artist and track number,
    // but not TPE3, the track artist or the JKTag key.
    bytes[4] = 1; // revision byte: loads with a warning only
    WriteBytes(path, bytes);
    const TMyMpegInfo r = Read(path);
    EXPECT_EQ(r.id3_version, 23);
    EXPECT_EQ(r.track_title, "Fallback title");
    EXPECT_EQ(r.album_artist, "Artist");
    EXPECT_EQ(r.track_number, "04");
    EXPECT_EQ(r.conductor, "");
    EXPECT_EQ(r.track_artist, "");
    EXPECT_EQ(r.database_key, "");
}

TEST_F(TagFiles, LongestCommentWinsAndOneRemainsAfterWriting) {
    const std::string path = Copy("comments.mp3");
    // There are two COMM frames with different descriptions and languages; the read picks the
    // longer text.
    TagWith(path, 3, {"COMM::eng=short", "COMM:Notes:deu=a much longer comment text", "TIT2=x"});
    TMyMpegInfo r = Read(path);
    EXPECT_EQ(r.comment, "a much longer comment text");

    ASSERT_TRUE(reader_.ReadFileInfo(path, r));
    r.comment = "the only one";
    TagMapping mapping(reader_);
    ASSERT_TRUE(mapping.WriteTags(path, r));
    int comments = 0;
    for (const auto& entry : Mutagen(path)) {
        // rfind with position 0 only matches at the start, so this counts keys that begin with
        // "COMM".
        comments += entry.first.rfind("COMM", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(comments, 1);
    // After writing, the only comment has an empty description and the language "ENG".
    EXPECT_EQ(Mutagen(path)["COMM::ENG"], "the only one");
}

TEST_F(TagFiles, TrackNumbersAndGenres) {
    struct Case {
        std::string frame;
        std::string track;
        std::string genre;
    };
    const GenreList genres = GenreList::BuiltIn();
    ASSERT_NE(genres.NameOf(17), nullptr);
    // NameOf gives a pointer that is null when the list has no such number, so it is asserted
    // before the dereference.
    const std::string rock = *genres.NameOf(17);
    // Expected results: "3/12" drops the total and pads to "03", "0" gives "00", and 768 stays as
    // written. "(17)" and bare "17" both resolve through the list, 200 is outside it and becomes
    // "Other", and "rock;pop music" becomes "Rock, Pop Music".
    for (const Case& c :
         {Case{"TRCK=3/12", "03", ""}, Case{"TRCK=0", "00", ""}, Case{"TRCK=768", "768", ""},
          Case{"TCON=(17)", "", rock}, Case{"TCON=(200)", "", "Other"}, Case{"TCON=17", "", rock},
          Case{"TCON=rock;pop music", "", "Rock, Pop Music"}}) {
        SCOPED_TRACE(c.frame);
        const std::string path = Copy("numbers.mp3");
        TagWith(path, 4, {c.frame, "TIT2=x"});
        const TMyMpegInfo r = Read(path);
        EXPECT_EQ(r.track_number, c.track);
        EXPECT_EQ(r.genre, c.genre);
    }
    // The file information reader finishes the number: 768 (3 x 256) is track 3.
    const std::string path = Copy("numbers.mp3");
    TagWith(path, 4, {"TRCK=768"});
    TMyMpegInfo info;
    ASSERT_TRUE(reader_.ReadFileInfo(path, info));
    EXPECT_EQ(info.track_number, "03");
}

// The fields of a record we write, read back the same by us, mutagen and eyeD3, with the audio
// untouched and the modification time kept.
TEST_F(TagFiles, WrittenTagsReadBackEverywhereAndTheAudioIsKept) {
    // For each ID3v2 version: old frames, a fixed modification time and the audio bytes are
    // captured, then a full record is written. The test checks that the tag version is kept, old
    // unrelated TXXX frames stay, the old comment is replaced, and the audio and modification time
    // are unchanged.
    for (const int version : {3, 4}) {
        SCOPED_TRACE(version);
        const std::string path = Copy("write.mp3");
        TagWith(path, version, {"TIT2=old", "TXXX:Other=kept", "COMM:x:eng=old comment"});
        SetModified(path, 1'000'000'000);
        // Taken after TagWith but before the write, so the comparison covers only the audio and
        // not the tags.
        const Bytes audio = Audio(path);

        TMyMpegInfo r;
        ASSERT_TRUE(reader_.ReadFileInfo(path, r));
        r.album_artist = "Dmitri Shostakovich";
        r.track_artist = "Дмитрий Шостакович"; // beyond Latin-1: kept whole
        r.composer = "Ёлка Ω";
        r.conductor = "Café Müller";
        r.album_title = "Symphonies";
        r.track_title = "Allegretto";
        r.track_number = "05";
        r.comment = "A comment";
        r.genre = "Classical";
        r.year = "1937";
        r.database_key = "1234567890ABC";
        // Fields are split by a tab and entries by a CR. The expectation on TXXX "JKSubTracks"
        // shows these stored as "[|]" and "[||]".
        r.sub_tracks = "SubTrack=01\tTrack=One\rSubTrack=02\tTrack=Two";
        r.original_cd_id = "0A1B2C3D";
        TagMapping mapping(reader_);
        ASSERT_TRUE(mapping.WriteTags(path, r));
        EXPECT_EQ(mapping.UpdatedTags(), 1);
        EXPECT_EQ(Audio(path), audio);
        EXPECT_EQ(Modified(path).tv_sec, 1'000'000'000);

        auto m = Mutagen(path);
        EXPECT_EQ(m["VERSION"], std::to_string(version));
        EXPECT_EQ(m["TIT2"], "Allegretto");
        EXPECT_EQ(m["TPE1"], "Дмитрий Шостакович");
        EXPECT_EQ(m["TXXX:JKAlbumArtist"], "Dmitri Shostakovich");
        EXPECT_EQ(m["TCOM"], "Ёлка Ω");
        EXPECT_EQ(m["TPE3"], "Café Müller");
        EXPECT_EQ(m["TALB"], "Symphonies");
        // ID3v2.4 keeps the year in TDRC, which replaces the TYER frame of 2.3.
        EXPECT_EQ(m[version == 4 ? "TDRC" : "TYER"], "1937");
        EXPECT_EQ(m["TCON"], "Classical");
        EXPECT_EQ(m["TRCK"], "05");
        EXPECT_EQ(m["COMM::ENG"], "A comment");
        // count is used because operator[] would insert the key.
        EXPECT_EQ(m.count("COMM:x:eng"), 0u);
        EXPECT_EQ(m["TXXX:JKTag"], "1234567890ABC");
        EXPECT_EQ(m["TXXX:JKSubTracks"], "SubTrack=01[|]Track=One[||]SubTrack=02[|]Track=Two");
        EXPECT_EQ(m["TXXX:JKCDID"], "0A1B2C3D");
        EXPECT_EQ(m["TXXX:Other"], "kept");

        // LC_ALL=C.UTF-8 lets eyeD3 print the Cyrillic name. Its output is free text, so only
        // substrings are searched.
        const auto eyed3 = Shell("LC_ALL=C.UTF-8 eyeD3 --no-color " + Quote(path));
        ASSERT_TRUE(eyed3.has_value());
        EXPECT_NE(eyed3->find("title: Allegretto"), std::string::npos) << *eyed3;
        EXPECT_NE(eyed3->find("artist: Дмитрий Шостакович"), std::string::npos) << *eyed3;
        EXPECT_NE(eyed3->find("album: Symphonies"), std::string::npos) << *eyed3;
        EXPECT_NE(eyed3->find("1234567890ABC"), std::string::npos) << *eyed3;

        TMyMpegInfo back;
        ASSERT_TRUE(reader_.ReadFileInfo(path, back));
        // Every field read back must equal what was written, except the CD id: "0A1B2C3D" comes
        // back as "A1B2C3D" without its leading zero.
        for (const auto& [ours, theirs] :
             std::vector<std::pair<std::string, std::string>>{{r.album_artist, back.album_artist},
                                                              {r.track_artist, back.track_artist},
                                                              {r.composer, back.composer},
                                                              {r.conductor, back.conductor},
                                                              {r.album_title, back.album_title},
                                                              {r.track_title, back.track_title},
                                                              {r.track_number, back.track_number},
                                                              {r.comment, back.comment},
                                                              {r.genre, back.genre},
                                                              {r.year, back.year},
                                                              {r.database_key, back.database_key},
                                                              {r.sub_tracks, back.sub_tracks},
                                                              {"A1B2C3D", back.original_cd_id}}) {
            EXPECT_EQ(ours, theirs);
        }
        // The write also added an ID3v1 tag.
        EXPECT_EQ(back.has_id3v1, 1);

        // Written again with nothing changed: the file is up to date and stays as it is.
        const Bytes before = ReadBytes(path);
        ASSERT_TRUE(mapping.WriteTags(path, back));
        // The count stays at 1 and the bytes are unchanged, so an unchanged record neither
        // rewrites the file nor counts as another update.
        EXPECT_EQ(mapping.UpdatedTags(), 1);
        EXPECT_EQ(ReadBytes(path), before);
    }
}

TEST_F(TagFiles, SubTrackFileGetsTheParentKeyAndNoId3v1) {
    const std::string path = Copy("live.mp3");
    TMyMpegInfo r;
    ASSERT_TRUE(reader_.ReadFileInfo(path, r));
    r.track_title = "Live set";
    // The part after "~" is dropped from the stored JKTag, and such a file gets no ID3v1 tag.
    r.database_key = "123456789LIVE~st02";
    TagMapping mapping(reader_);
    ASSERT_TRUE(mapping.WriteTags(path, r));
    EXPECT_EQ(Mutagen(path)["TXXX:JKTag"], "123456789LIVE");
    const TMyMpegInfo back = Read(path);
    EXPECT_EQ(back.has_id3v1, 0);
    EXPECT_EQ(back.database_key, "123456789LIVE");
}

TEST_F(TagFiles, CorruptTagIsReplacedAndTheFirstFailureLogged) {
    const std::string path = folder_.File("corrupt.mp3");
    const Bytes tone = ReadBytes(tones_->File("tone.mp3"));
    // The second frame's id "TI 2" contains a space, which the ID3v2 frame id rules don't allow.
    // This makes the existing tag fail to load.
    WriteBytes(path, Join({Tag(Join({TextFrame("TIT2", "Old"), TextFrame("TI 2", "bad")})), tone}));
    TMyMpegInfo r;
    ASSERT_TRUE(reader_.ReadFileInfo(path, r));
    r.track_title = "Repaired";
    r.album_artist = "Someone";
    TagMapping mapping(reader_);
    // The write still succeeds and logs error 65024 with the path; the result is a readable 2.3
    // tag over the same audio.
    EXPECT_TRUE(mapping.WriteTags(path, r));
    EXPECT_NE(Log().find("Error #65024! - Could not save ID3V2 Tag. File = " + path),
              std::string::npos)
        << Log();
    const TMyMpegInfo back = Read(path);
    EXPECT_EQ(back.track_title, "Repaired");
    EXPECT_EQ(back.album_artist, "Someone");
    EXPECT_EQ(back.id3_version, 23);
    EXPECT_EQ(Audio(path), tone);
}

TEST_F(TagFiles, RefusedWrites) {
    const std::string path = Copy("refused.mp3");
    TagMapping mapping(reader_);
    TMyMpegInfo r;
    ASSERT_TRUE(reader_.ReadFileInfo(path, r));
    TMyMpegInfo wav = r;
    // file_kind 1 is refused with the WAV message expected below.
    wav.file_kind = 1;
    EXPECT_FALSE(mapping.WriteTags(path, wav));
    EXPECT_NE(Log().find("Filetype (WAV) does not have an ID3 Tag - " + path), std::string::npos);

    EXPECT_FALSE(mapping.WriteTags(folder_.File("gone.mp3"), r));
    EXPECT_NE(Log().find("File not found - " + folder_.File("gone.mp3")), std::string::npos);

    const Bytes before = ReadBytes(path);
    // With the file made read-only, the write is refused with its own message and the bytes stay
    // as they were.
    chmod(path.c_str(), 0444);
    r.track_title = "never";
    EXPECT_FALSE(mapping.WriteTags(path, r));
    EXPECT_NE(Log().find("File is read-only - " + path), std::string::npos);
    EXPECT_EQ(ReadBytes(path), before);
}

TEST_F(TagFiles, FileInUseIsWrittenLater) {
    const std::string path = Copy("playing.mp3");
    core::ScriptedUserInterface ui;
    core::DialogMemory memory;
    core::Dialogs dialogs(ui, memory);
    TagMapping mapping(reader_, &dialogs);

    std::vector<std::string> playing{path};
    std::vector<std::string> released;
    std::vector<std::string> written;
    TagWriterHooks hooks;
    // The hooks simulate a player: the file is in use until release_file is called, which also
    // empties the in-use list. The key "KEY" maps to the file, and write_record_tags only records
    // which key it was asked to write.
    hooks.files_in_use = [&] { return playing; };
    hooks.release_file = [&](const std::string& file) {
        released.push_back(file);
        playing.clear();
    };
    hooks.file_of_key = [&](const std::string& key) -> std::optional<std::string> {
        return key == "KEY" ? std::optional(path) : std::nullopt;
    };
    hooks.write_record_tags = [&](const std::string& key) {
        written.push_back(key);
        return true;
    };
    mapping.SetHooks(hooks);

    TMyMpegInfo r;
    ASSERT_TRUE(reader_.ReadFileInfo(path, r));
    r.track_title = "Later";
    r.database_key = "KEY";
    const Bytes before = ReadBytes(path);
    // While the file is in use, WriteTags returns true but leaves the bytes alone. It keeps "KEY"
    // as the pending update and shows the in-use dialog once.
    EXPECT_TRUE(mapping.WriteTags(path, r));
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(mapping.PendingUpdate(), "KEY");
    ASSERT_EQ(ui.dialogs.size(), 1u);
    EXPECT_EQ(ui.dialogs[0].message, TagMapping::kInUseMessage);
    EXPECT_FALSE(mapping.IsFileInUse("OTHER"));

    // Still playing: nothing happens without force.
    mapping.DoDelayedID3Update(false);
    EXPECT_TRUE(written.empty());
    // With force, the file is released through the hook, the record is written by key, and the
    // pending update is cleared. A second forced call then has nothing to write.
    mapping.DoDelayedID3Update(true);
    EXPECT_EQ(released, std::vector<std::string>{path});
    EXPECT_EQ(written, std::vector<std::string>{"KEY"});
    EXPECT_EQ(mapping.PendingUpdate(), "");
    mapping.DoDelayedID3Update(true);
    EXPECT_EQ(written.size(), 1u);
}

TEST_F(TagFiles, PictureIsWrittenAndReadBack) {
    const std::string path = Copy("cover.mp3");
    // The start of a JPEG: the FF D8 start marker and an APP0 "JFIF" segment.
    Bytes jpeg{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    // Padded with 0x55 bytes up to 600 bytes in all.
    jpeg.resize(600, 0x55);
    TMyMpegInfo r;
    ASSERT_TRUE(reader_.ReadFileInfo(path, r));
    r.picture = jpeg;
    r.picture_kind = 1;
    r.picture_changed = 1;
    TagMapping mapping(reader_);
    ASSERT_TRUE(mapping.WriteTags(path, r));
    // WriteTags takes the record by reference and clears picture_changed after writing the
    // picture.
    EXPECT_EQ(r.picture_changed, 0);
    TMyMpegInfo back;
    // The picture is only loaded when load_picture is set on the record before ReadTags.
    back.load_picture = 1;
    ReadTags(path, back, TagReadMode::OnlyV2, GenreList::BuiltIn());
    EXPECT_EQ(back.picture_kind, 1);
    EXPECT_EQ(back.picture, jpeg);

    // Without a picture the frame is emptied and dropped.
    ASSERT_TRUE(reader_.ReadFileInfo(path, r));
    r.picture.clear();
    r.picture_kind = 2;
    r.picture_changed = 1;
    ASSERT_TRUE(mapping.WriteTags(path, r));
    back = TMyMpegInfo();
    back.load_picture = 1;
    ReadTags(path, back, TagReadMode::OnlyV2, GenreList::BuiltIn());
    // After writing an empty picture with kind 2, the read gives kind 2 and no picture bytes.
    EXPECT_EQ(back.picture_kind, 2);
    EXPECT_TRUE(back.picture.empty());
}

// Old tags that the size in their header does not describe: a header claiming more than the
// file holds (the audio right behind it), a version 2.4 tag with its footer, a size that is not
// sync-safe. Such a tag is read as absent, and a write replaces it whole, so that every reader
// finds the same audio stream as in the untagged file.
TEST_F(TagFiles, DamagedOldTagsAreReplacedWhole) {
    const Bytes tone = ReadBytes(tones_->File("tone.mp3"));
    const std::string untagged = Copy("untagged.mp3");
    const std::string stream = StreamSeenByOthers(untagged);

    const Bytes frames =
        Join({TextFrame("TIT2", "Old", true), TextFrame("TPE1", "Old Artist", true)});
    // An ID3v2.4 footer: "3DI", version 4, revision 0, the footer flag, then the sync-safe body
    // size.
    Bytes footer{'3', 'D', 'I', 4, 0, kTagFooter};
    AppendSyncSafe(footer, static_cast<std::uint32_t>(frames.size()));
    // 200 bytes of body, its size written as a plain number: 00 00 00 C8.
    Bytes plain_size = Join({TextFrame("TIT2", "Old"), TextFrame("TPE1", "Old Artist")});
    plain_size.resize(200, 0);
    // A 10-byte "ID3" 3.0 header whose size is 00 00 00 C8. In a sync-safe size each byte stays
    // below 0x80, and 0xC8 doesn't.
    plain_size.insert(plain_size.begin(), {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0xC8});
    Bytes past_end = Tag(TextFrame("TIT2", "Old"));
    past_end[6] = 0x7F; // about 256 MB claimed

    struct Case {
        const char* name;
        Bytes tag;
    };
    for (const Case& c :
         {Case{"bare header claiming past the end",
               Bytes{'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}},
          Case{"frames claiming past the end", past_end},
          Case{"version 2.4 with a footer", Join({Tag(frames, 4, kTagFooter), footer})},
          Case{"size not sync-safe", plain_size}}) {
        SCOPED_TRACE(c.name);
        const std::string path = folder_.File("damaged.mp3");
        // Each case overwrites the same damaged.mp3 with the damaged tag followed by the untagged
        // tone.
        WriteBytes(path, Join({c.tag, tone}));

        TMyMpegInfo r;
        ASSERT_TRUE(reader_.ReadFileInfo(path, r)) << Log();
        EXPECT_EQ(r.file_kind, 0);
        EXPECT_EQ(r.bit_rate, "64");
        // The audio is found right after the damaged tag, footer included, and the bit rate is the
        // 64 kbit/s of the tone.
        EXPECT_EQ(reader_.AudioInfo().FirstFramePos(), static_cast<std::int64_t>(c.tag.size()));

        r.track_title = "New Title";
        r.album_artist = "New Artist";
        TagMapping mapping(reader_);
        ASSERT_TRUE(mapping.WriteTags(path, r)) << Log();
        EXPECT_EQ(Log().find("Could not save"), std::string::npos) << Log();
        EXPECT_EQ(Audio(path), tone);
        // After the rewrite, ffprobe and mutagen see exactly the same stream as in the untagged
        // file.
        EXPECT_EQ(StreamSeenByOthers(path), stream);
        auto m = Mutagen(path);
        EXPECT_EQ(m["TIT2"], "New Title");
        EXPECT_EQ(m["TPE1"], "New Artist");
        const TMyMpegInfo back = Read(path);
        EXPECT_EQ(back.track_title, "New Title");
        EXPECT_EQ(back.album_artist, "New Artist");
    }
}

// A tag that is not read as a tag feeds nothing into the record: a size that is not sync-safe,
// a version the readers do not know.
TEST_F(TagFiles, TagsNotReadAsTagsLeaveTheRecordWithoutId3v2) {
    const Bytes tone = ReadBytes(tones_->File("tone.mp3"));
    Bytes plain_size = TextFrame("TIT2", "Hidden");
    plain_size.resize(200, 0);
    plain_size.insert(plain_size.begin(), {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0xC8});
    // The cases are a size that isn't sync-safe and a Tag built with major version 5. In neither
    // case does the record get any ID3v2 data.
    for (const Bytes& tag : {plain_size, Tag(TextFrame("TIT2", "Hidden"), 5)}) {
        const std::string path = folder_.File("unread.mp3");
        WriteBytes(path, Join({tag, tone}));
        TMyMpegInfo r;
        ASSERT_TRUE(reader_.ReadFileInfo(path, r));
        EXPECT_EQ(r.id3_version, 0);
        EXPECT_EQ(r.has_id3v2, 0);
        EXPECT_EQ(r.track_title, "");
    }
}

// Other taggers write the sub-track description and other user texts with real tabs and line
// breaks: the value is read, the breaks become what the record holds.
TEST_F(TagFiles, UserTextsWithTabsAndLineBreaksAreRead) {
    for (const int version : {3, 4}) {
        SCOPED_TRACE(version);
        const std::string path = Copy("subtracks.mp3");
        // Values mix CRLF, LF, real tabs and the "[||]"/"[|]" markers. All become CR between
        // entries and a tab between fields. In the album artist, the tab and line break become
        // spaces. Trailing CRLF is trimmed from the key, and a leading tab and zeros are removed
        // from the CD id.
        TagWith(path, version,
                {"TIT2=Live",
                 "TXXX:JKSubTracks=SubTrack=01\tTrack=One\r\nSubTrack=02\tTrack=Two\n"
                 "SubTrack=03\tTrack=Three[||]SubTrack=04[|]Track=Four",
                 "TXXX:JKAlbumArtist=Main\tBand\nLive", "TXXX:JKTag=123456789AB\r\n",
                 "TXXX:JKCDID=\t00C0FFEE"});
        const TMyMpegInfo r = Read(path);
        EXPECT_EQ(r.sub_tracks, "SubTrack=01\tTrack=One\rSubTrack=02\tTrack=Two\r"
                                "SubTrack=03\tTrack=Three\rSubTrack=04\tTrack=Four");
        EXPECT_EQ(r.album_artist, "Main Band Live");
        EXPECT_EQ(r.track_artist, "");
        EXPECT_EQ(r.database_key, "123456789AB");
        EXPECT_EQ(r.original_cd_id, "C0FFEE");
    }
    // A Latin-1 value with a tab, crafted: the encoding every older writer used.
    const std::string path = folder_.File("latin1.mp3");
    // The first byte is the text encoding, 0 for ISO-8859-1. After it come the description, a NUL,
    // and the value with \xE9, the Latin-1 é. The sv literal keeps the embedded NUL, which a plain
    // C string would end at.
    Bytes txxx{0};
    const Bytes text = ToBytes("JKSubTracks\0SubTrack=01\tTrack=Caf\xE9\r\nSubTrack=02"sv);
    txxx.insert(txxx.end(), text.begin(), text.end());
    WriteBytes(path, Join({Tag(Frame("TXXX", txxx)), ReadBytes(tones_->File("tone.mp3"))}));
    // é is read back as UTF-8 and CRLF becomes CR.
    EXPECT_EQ(Read(path).sub_tracks, "SubTrack=01\tTrack=Café\rSubTrack=02");
}

// Version 2.2 genres go through the genre list as version 2.3 ones do.
TEST_F(TagFiles, Version22GenreNumbersAreResolved) {
    const GenreList genres = GenreList::BuiltIn();
    ASSERT_NE(genres.NameOf(13), nullptr);
    struct Case {
        std::string tco;
        std::string genre;
    };
    for (const Case& c :
         {Case{"(13)", *genres.NameOf(13)}, Case{"13", *genres.NameOf(13)},
          Case{"(17)Rock Music", "Rock Music"}, Case{"(200)", "Other"}, Case{"Jazz", "Jazz"}}) {
        SCOPED_TRACE(c.tco);
        Bytes body;
        for (const auto& [id, value] : {std::pair<std::string, std::string>{"TT2", "Song"},
                                        std::pair<std::string, std::string>{"TCO", c.tco}}) {
            body.insert(body.end(), id.begin(), id.end());
            // A version 2.2 frame header is a 3-letter id plus a 3-byte size. The size counts the
            // encoding byte (the trailing 0 here) and the text. The uint8 size limits values to
            // 254 characters.
            body.insert(body.end(), {0, 0, static_cast<std::uint8_t>(value.size() + 1), 0});
            body.insert(body.end(), value.begin(), value.end());
        }
        const std::string path = folder_.File("v22.mp3");
        WriteBytes(path, Join({Tag(body, 2), ReadBytes(tones_->File("tone.mp3"))}));
        const TMyMpegInfo r = Read(path);
        EXPECT_EQ(r.id3_version, 22);
        EXPECT_EQ(r.track_title, "Song");
        EXPECT_EQ(r.genre, c.genre);
    }
}

// A version 2.2 tag cannot be saved as it is: the log says why, not that the tag is corrupt.
TEST_F(TagFiles, Version22WriteIsRefusedAsUnsupported) {
    Bytes body = ToBytes("TT2");
    // A TT2 frame of size 4: encoding byte 0 and "Old".
    body.insert(body.end(), {0, 0, 4, 0, 'O', 'l', 'd'});
    const std::string path = folder_.File("v22.mp3");
    WriteBytes(path, Join({Tag(body, 2), ReadBytes(tones_->File("tone.mp3"))}));
    TMyMpegInfo r;
    ASSERT_TRUE(reader_.ReadFileInfo(path, r));
    r.track_title = "New";
    TagMapping mapping(reader_);
    EXPECT_TRUE(mapping.WriteTags(path, r)); // the tag is replaced by a version 2.3 one
    // The log reports the unsupported version and kId3BadVersion rather than a failed load, and
    // the file ends up with a 2.3 tag.
    EXPECT_NE(Log().find("unsupported version"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("last load failed"), std::string::npos) << Log();
    EXPECT_NE(Log().find("Error #" + std::to_string(kId3BadVersion) + "! - Could not save"),
              std::string::npos)
        << Log();
    EXPECT_EQ(Read(path).track_title, "New");
    EXPECT_EQ(Read(path).id3_version, 23);
}

// Compilations from other taggers: the album artist is in TPE2, the track's artist in TPE1.
// The program's own frame and the joined TPE1 still come first.
TEST_F(TagFiles, AlbumArtistFromTpe2) {
    struct Case {
        std::vector<std::string> frames;
        std::string album_artist;
        std::string track_artist;
    };
    for (const Case& c : {
             // In these cases, TPE2 gives the album artist and a differing TPE1 gives the track
             // artist. When they are equal, there is no track artist. A joined TPE1 or the
             // JKAlbumArtist frame takes precedence over TPE2.
             Case{{"TPE1=Solo"}, "Solo", ""},
             Case{{"TPE1=Singer One", "TPE2=Various Artists"}, "Various Artists", "Singer One"},
             Case{{"TPE1=Same Band", "TPE2=Same Band"}, "Same Band", ""},
             Case{{"TPE2=Various Artists"}, "Various Artists", ""},
             Case{{"TPE1=A >> B", "TPE2=Various Artists"}, "A", "B"},
             Case{{"TPE1=Guest", "TPE2=Various Artists", "TXXX:JKAlbumArtist=Main"},
                  "Main",
                  "Guest"},
         }) {
        // The last frame of each case labels it in failure messages.
        SCOPED_TRACE(c.frames.back());
        for (const int version : {3, 4}) {
            const std::string path = Copy("compilation.mp3");
            std::vector<std::string> frames = c.frames;
            frames.push_back("TIT2=Song");
            TagWith(path, version, frames);
            TMyMpegInfo r = Read(path);
            EXPECT_EQ(r.album_artist, c.album_artist);
            EXPECT_EQ(r.track_artist, c.track_artist);

            // Written back, and written with a changed artist, it reads the same again.
            ASSERT_TRUE(reader_.ReadFileInfo(path, r));
            TagMapping mapping(reader_);
            ASSERT_TRUE(mapping.WriteTags(path, r));
            TMyMpegInfo back = Read(path);
            EXPECT_EQ(back.album_artist, c.album_artist);
            EXPECT_EQ(back.track_artist, c.track_artist);
            // After a changed album artist and an empty track artist are written, neither the old
            // TPE2 nor the joined value reappears on reading.
            r.track_artist = "";
            r.album_artist = "Changed";
            ASSERT_TRUE(mapping.WriteTags(path, r));
            back = Read(path);
            EXPECT_EQ(back.album_artist, "Changed");
            EXPECT_EQ(back.track_artist, "");
        }
    }
}

} // namespace
} // namespace jk::metadata
