// Record creation from scanned files: name parts from paths, names from tags and paths.

#include "database/FormatRec.h"
#include "support/FakeClock.h"
#include "support/TestSupport.h"

#include "../metadata/Id3v2TestSupport.h"
#include "core/EventLog.h"
#include "database/Database.h"
#include "database/FileKey.h"
#include "database/TrackRecord.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace jk::database {
namespace {

using metadata::Bytes;
using metadata::test::ReadBytes;
using metadata::test::TempFolder;

using jk::test::RunQuiet;

// SplitNameParts maps four delimiters to five parts. In these cases a slash or backslash takes one
// folder level, counting back from the file, and a text delimiter splits the file name. Spaces
// around parts are trimmed and the extension, even with a trailing .LNK, is removed. A delimiter
// that is unused or not found leaves the parts after it empty, and four empty delimiters keep the
// whole name in part 0.
TEST(SplitNameParts, DelimiterSettings) {
    using Parts = std::array<std::string, 5>;
    using Delims = std::array<std::string, 4>;
    struct Case {
        std::string path;
        Delims delims;
        Parts parts;
    };
    const std::string song = "/Music/Artist/Album/01 - Song.mp3";
    for (const Case& c : {
             Case{song, {"\\", " - ", "", ""}, {"Album", "01", "Song", "", ""}},
             Case{song, {"/", " - ", "", ""}, {"Album", "01", "Song", "", ""}},
             Case{song, {"\\", "\\", " - ", ""}, {"Artist", "Album", "01", "Song", ""}},
             Case{song, {"", "", "", ""}, {"01 - Song", "", "", "", ""}},
             Case{song + ".LNK", {"\\", " - ", "", ""}, {"Album", "01", "Song", "", ""}},
             // Fewer folder levels than delimiters: the missing levels give empty parts.
             Case{"/Album/01 - Song.mp3",
                  {"\\", "\\", "\\", " - "},
                  {"", "", "Album", "01", "Song"}},
             Case{"/Music/Artist/Album/01 - Song.mp3",
                  {"\\", "-", "~~", ""},
                  {"Album", "01", "Song", "", ""}},
         }) {
        // The trace names the path and the delimiters of a failing case.
        SCOPED_TRACE(c.path + " " + c.delims[0] + c.delims[1] + c.delims[2] + c.delims[3]);
        EXPECT_EQ(SplitNameParts(c.path, c.delims), c.parts);
    }
}

// Builds real MP3 files for FormatRec: SetUp makes a tone for each test, Place copies it into
// folders and tags it with mid3v2, and Make turns a file into a record line. Every record uses the
// same reader, search-panel settings and database.
class FormatRecFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The tone and its tags come from sox, lame and mid3v2, so without them the tests are
        // skipped rather than failed.
        if (!RunQuiet("command -v sox && command -v lame && command -v mid3v2")) {
            GTEST_SKIP() << "sox, lame or mid3v2 missing";
        }
        log_ = folder_.File("events.log");
        // Event-log lines go to a file in the scratch folder, where the tests look for the
        // Processing and ignored messages; TearDown clears the name again.
        core::EventLog::Instance().SetFileName(log_);
        const std::string wav = folder_.File("tone.wav");
        // A half-second 440 Hz mono tone at 44100 Hz, encoded at 64 kb/s, is what the mode,
        // bit-rate, sample-rate and playing-time checks expect.
        ASSERT_TRUE(RunQuiet("sox -n -r 44100 -c 1 '" + wav +
                             "' synth 0.5 sine 440 && lame --quiet -b 64 '" + wav + "' '" +
                             folder_.File("tone.mp3") + "'"));
        // Two folder levels then the file name give parts 0 to 2. Album artist, album title and
        // track title are read from parts 0, 1 and 2.
        panel_.delims = {"\\", "\\", "", ""};
        panel_.aa_button = 0;
        panel_.at_button = 1;
        panel_.tt_button = 2;
        panel_.ta_button = 4;
    }
    void TearDown() override { core::EventLog::Instance().SetFileName(""); }

    // A copy of the tone at folder/relative, tagged with mid3v2 `tags` when given.
    std::string Place(const std::string& relative, const std::string& tags = "") {
        const std::filesystem::path path = folder_.Path() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::filesystem::copy_file(folder_.File("tone.mp3"), path);
        if (!tags.empty()) {
            EXPECT_TRUE(RunQuiet("mid3v2 " + tags + " '" + path.string() + "'"));
        }
        return path.string();
    }
    std::string Make(const std::string& path, bool use_all_tags = false, bool from_window = false) {
        FormatRecContext context{reader_, panel_, db_, from_window, {}};
        // The input line holds the path, key, volume label and drive type, then two empty fields.
        // FormatRec returns an empty string when it makes no record.
        return FormatRec(path + "\tKEY1\tMUSIC\t3\t\t", use_all_tags, context);
    }
    std::string Log() const {
        const Bytes bytes = ReadBytes(log_);
        return std::string(bytes.begin(), bytes.end());
    }

    TempFolder folder_;
    std::string log_;
    metadata::FileInfoReader reader_;
    core::Settings::SearchPanelKeys panel_;
    Database db_{jk::test::RealClock()};
};

TEST_F(FormatRecFiles, TaggedFile) {
    const std::string path =
        Place("Folder Artist/Folder Album/07 - Folder Title.mp3",
              "-a 'Smith, John' -A 'Tag Album' -t 'Tag_Title' -T 3/9 -y 2001 -g Jazz "
              "--TCOM 'Bach, J.S.' --TXXX 'JKCDID:00ab12'");
    const std::string rec = Make(path);
    ASSERT_FALSE(rec.empty());
    EXPECT_EQ(TrackRecord(rec).TabCount(), kFieldCount);
    EXPECT_EQ(GetLineField(rec, FileName), path);
    EXPECT_EQ(GetLineField(rec, DatabaseKey), "KEY1");
    EXPECT_EQ(GetLineField(rec, VolumeLabel), "MUSIC");
    EXPECT_EQ(GetLineField(rec, DriveType), "3");
    EXPECT_EQ(GetLineField(rec, AlbumArtist), "Smith, John");
    EXPECT_EQ(GetLineField(rec, AlbumTitle), "Tag Album");
    // Underscores in the tag title become spaces.
    EXPECT_EQ(GetLineField(rec, TrackTitle), "Tag Title");
    // The tag's 3/9 becomes the two-digit track number 03.
    EXPECT_EQ(GetLineField(rec, TrackNumber), "03");
    // With no other album artist named, the tag artist becomes the album artist and the track
    // artist stays empty.
    EXPECT_EQ(GetLineField(rec, TrackArtist), "");
    EXPECT_EQ(GetLineField(rec, Composer), "Bach, J.S.");
    EXPECT_EQ(GetLineField(rec, Year), "2001");
    EXPECT_EQ(GetLineField(rec, Genre), "Jazz");
    // The JKCDID user text 00ab12 is stored as ab12.
    EXPECT_EQ(GetLineField(rec, OriginalCDID), "ab12");
    // A name written surname first with a comma is marked transposed, for the album artist as for
    // the composer.
    EXPECT_EQ(GetLineField(rec, AlbumArtistTransposed), "1");
    EXPECT_EQ(GetLineField(rec, ComposerTransposed), "1");
    EXPECT_EQ(GetLineField(rec, TrackArtistTransposed), "");
    EXPECT_EQ(GetLineField(rec, Mode), "M");
    EXPECT_EQ(GetLineField(rec, BitRate), "64");
    EXPECT_EQ(GetLineField(rec, SampleRate), "44100");
    // mid3v2 writes ID3v2.4, which is recorded as 24.
    EXPECT_EQ(GetLineField(rec, ID3Version), "24");
    EXPECT_EQ(GetLineField(rec, VBR), "");
    EXPECT_EQ(GetLineField(rec, FileOnline), "1");
    EXPECT_EQ(GetLineField(rec, FadeOutStart), "-1");
    // Within 60 of 500 for the half-second tone.
    EXPECT_NEAR(GetLineFieldInt(rec, PlayingTime), 500, 60);
    EXPECT_EQ(GetLineField(rec, UserViews), ViewCode(1)); // "~ New ~"; no "~New~" view
    EXPECT_NE(Log().find("Processing : \t" + path), std::string::npos);

    // Started from the search window: the search view joins.
    EXPECT_EQ(GetLineField(Make(path, false, true), UserViews), ViewCode(1) + ViewCode(0));

    // The path wins where the tags are not to be read.
    panel_.check_tags = {false, false, true, false};
    const std::string from_path = Make(path);
    EXPECT_EQ(GetLineField(from_path, AlbumArtist), "Folder Artist");
    EXPECT_EQ(GetLineField(from_path, AlbumTitle), "Folder Album");
    EXPECT_EQ(GetLineField(from_path, TrackTitle), "Tag Title");
    EXPECT_EQ(GetLineField(from_path, AlbumArtistTransposed), "");
}

TEST_F(FormatRecFiles, UntaggedFileTakesNamesFromThePath) {
    // Without tags the folders give the album artist and title, and the file name gives the number
    // and a title with its underscore turned to a space; ID3 version 0 marks the missing tag.
    const std::string path = Place("Some Artist/Some Album/05 - A_Song.mp3");
    std::string rec = Make(path);
    EXPECT_EQ(GetLineField(rec, AlbumArtist), "Some Artist");
    EXPECT_EQ(GetLineField(rec, AlbumTitle), "Some Album");
    EXPECT_EQ(GetLineField(rec, TrackTitle), "A Song");
    EXPECT_EQ(GetLineField(rec, TrackNumber), "05");
    EXPECT_EQ(GetLineField(rec, ID3Version), "0");

    // With every tag to be used, an untagged file has no names from the path.
    rec = Make(path, true);
    EXPECT_EQ(GetLineField(rec, AlbumArtist), "! No Artist !");
    EXPECT_EQ(GetLineField(rec, AlbumTitle), "! No ID3 Tag !"); // ATButton is part 1
    EXPECT_EQ(GetLineField(rec, TrackTitle), "");

    // No ID3 tag and an empty name part chosen for the album artist and title.
    panel_.delims = {"\\", "~~", "", ""};
    panel_.aa_button = 1;
    panel_.at_button = 1;
    const std::string odd = Place("Album/~~Song.mp3");
    rec = Make(odd);
    EXPECT_EQ(GetLineField(rec, AlbumArtist), "! No ID3 Tag !");
    EXPECT_EQ(GetLineField(rec, AlbumTitle), "! No ID3 Tag !");
}

TEST_F(FormatRecFiles, TrackArtistOnlyWhenItDiffers) {
    const std::string same = Place("a/same.mp3", "-a 'Same Name' -t Title");
    std::string rec = Make(same);
    EXPECT_EQ(GetLineField(rec, AlbumArtist), "Same Name");
    EXPECT_EQ(GetLineField(rec, TrackArtist), "");

    // The JKAlbumArtist user text sets the album artist, so the differing tag artist becomes the
    // track artist, marked transposed because of its comma.
    const std::string guest =
        Place("a/guest.mp3", "-a 'Guest, A' -t Title --TXXX 'JKAlbumArtist:Main'");
    rec = Make(guest);
    EXPECT_EQ(GetLineField(rec, AlbumArtist), "Main");
    EXPECT_EQ(GetLineField(rec, TrackArtist), "Guest, A");
    EXPECT_EQ(GetLineField(rec, TrackArtistTransposed), "1");
}

// A compilation tagged by another program: the album artist in TPE2 on every track, each
// track's own artist in TPE1. All tracks get the one album artist, so they form one album.
TEST_F(FormatRecFiles, CompilationTaggedWithTpe2IsOneAlbum) {
    // All four tag flags are on.
    panel_.check_tags = {true, true, true, true};
    for (const auto& [file, artist] : {std::pair<std::string, std::string>{"01.mp3", "Singer One"},
                                       std::pair<std::string, std::string>{"02.mp3", "Band Two"}}) {
        const std::string path =
            Place("Hits/" + file, "-a '" + artist + "' --TPE2 'Various Artists' -A 'Hits' -t Song");
        const std::string rec = Make(path);
        EXPECT_EQ(GetLineField(rec, AlbumArtist), "Various Artists");
        EXPECT_EQ(GetLineField(rec, TrackArtist), artist);
        EXPECT_EQ(GetLineField(rec, AlbumTitle), "Hits");
    }
}

TEST_F(FormatRecFiles, UnreadableFileIsIgnored) {
    const std::string path = folder_.File("broken.mp3");
    // 3000 'x' bytes are no readable audio file, so FormatRec logs the path as ignored and makes
    // no record.
    metadata::test::WriteBytes(path, metadata::test::ToBytes(std::string(3000, 'x')));
    EXPECT_EQ(Make(path), "");
    EXPECT_NE(Log().find("File \"" + path + "\" ignored."), std::string::npos);
    // A missing file also gives an empty record.
    EXPECT_EQ(Make(folder_.File("missing.mp3")), "");
}

TEST_F(FormatRecFiles, GetFileKey) {
    // A key stored in the JKTag user text is returned as stored.
    const std::string tagged = Place("k/tagged.mp3", "-t x --TXXX 'JKTag:0123456789STORED'");
    EXPECT_EQ(GetFileKey(tagged), "0123456789STORED");
    const std::string plain = Place("k/01 plain.mp3");
    // Without a stored key, and for the WAV file too, GetFileKey gives what MakeFileKey makes from
    // the file.
    EXPECT_EQ(GetFileKey(plain), MakeFileKey(plain));
    EXPECT_EQ(GetFileKey(folder_.File("tone.wav")), MakeFileKey(folder_.File("tone.wav")));
    // A missing file gives an empty key.
    EXPECT_EQ(GetFileKey(folder_.File("missing.mp3")), "");
}

} // namespace
} // namespace jk::database
