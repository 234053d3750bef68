/*
 * Tests the TID3v2 reader and writer. The first test reads a version 2.2 tag built by hand, with
 * three-byte frame ids and sizes. The second checks that a frame whose size field claims far more
 * than the file holds still gives its title. The third checks that TID3v2 can write over a tag
 * that Tid3v2tag refuses to load, while the audio bytes after the tag stay the same. All three
 * build their files in a TempFolder with the shared Id3v2TestSupport helpers.
 */
#include "metadata/Id3v2Fallback.h"

#include "Id3v2TestSupport.h"
#include "metadata/Id3v2Tag.h"

#include <gtest/gtest.h>

namespace jk::metadata {
namespace {

using namespace test;

// Builds a 2.2 frame: a three-byte id, then a three-byte big-endian size whose two upper bytes are
// always zero. The content must therefore be shorter than 256 bytes. For example, "\0Title" gives
// the header "TT2" 0 0 6.
Bytes Frame22(std::string_view id, std::string_view content) {
    Bytes out(id.begin(), id.end());
    out.insert(out.end(), {0, 0, static_cast<std::uint8_t>(content.size())});
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

TEST(Id3v2Fallback, ReadsVersion22Frames) {
    TempFolder folder;
    const std::string path = folder.File("v22.mp3");
    using namespace std::string_literals;
    // The leading NUL in each frame is the encoding byte. "\0" and "7/12" are written as separate
    // literals because "\07" would be read as a single octal escape. The track "7/12" is expected
    // to read as 7, and "(17)Rock" is expected to give the genre "Rock". COM holds the encoding
    // byte, the language "eng", a NUL-ended description, and then the text.
    const Bytes body =
        Join({Frame22("TT2", "\0Title"s), Frame22("TP1", "\0Artist"s),
              Frame22("TRK", "\0"
                             "7/12"s),
              Frame22("TCO", "\0(17)Rock"s), Frame22("COM", "\0engdesc\0The comment"s), Bytes(20)});
    // The second argument of Tag sets the major version to 2.
    WriteBytes(path, Join({Tag(body, 2), FakeAudio(500)}));
    TID3v2 reader;
    ASSERT_TRUE(reader.Read(path));
    EXPECT_TRUE(reader.present);
    EXPECT_EQ(reader.version, 2);
    EXPECT_EQ(reader.title, "Title");
    EXPECT_EQ(reader.artist, "Artist");
    EXPECT_EQ(reader.track, 7);
    EXPECT_EQ(reader.genre, "Rock");
    EXPECT_EQ(reader.comment, "The comment");
}

TEST(Id3v2Fallback, ForgedSizesStayInsideTheFile) {
    TempFolder folder;
    const std::string path = folder.File("forged.mp3");
    Bytes frame = TextFrame("TIT2", "x");
    // Byte 4 is the top byte of the 2.3 size field, which follows the four-byte id.
    frame[4] = 0x7F; // claims about 2 GB
    WriteBytes(path, Join({Tag(Join({frame, Bytes(10)})), FakeAudio(100)}));
    TID3v2 reader;
    // Read still succeeds, and the title is still recovered despite the size field.
    EXPECT_TRUE(reader.Read(path));
    EXPECT_EQ(reader.title, "x");
}

TEST(Id3v2Fallback, WriteReplacesADamagedTagAndKeepsTheAudio) {
    TempFolder folder;
    const std::string path = folder.File("damaged.mp3");
    const Bytes audio = FakeAudio(7000);
    WriteBytes(path, Join({Tag(Join({TextFrame("TIT2", "x"), TextFrame("T  2", "y")})), audio}));
    Tid3v2tag tag;
    // "T  2" has blanks in its id, so the full parser refuses the tag.
    ASSERT_EQ(tag.LoadFromFile(path), kId3BadFrameId);
    TID3v2 writer;
    ASSERT_TRUE(writer.Write(path)); // all fields empty: a bare tag
    // 10 is the ID3v2 header. A write with every field empty leaves a header with no frames and no
    // padding before the audio.
    EXPECT_EQ(ReadBytes(path).size(), 10 + audio.size());
    EXPECT_EQ(AudioPart(ReadBytes(path)), audio);
    // A title with multi-byte UTF-8 must come back byte for byte through Tid3v2tag. A track of 3
    // must be stored as the TRCK text "3".
    writer.title = "New \xE4\xB8\xAD";
    writer.track = 3;
    ASSERT_TRUE(writer.Write(path));
    EXPECT_EQ(AudioPart(ReadBytes(path)), audio);
    ASSERT_EQ(tag.LoadFromFile(path), kId3Ok);
    std::string text;
    EXPECT_EQ(tag.GetText("TIT2", text), kFrameOk);
    EXPECT_EQ(text, "New \xE4\xB8\xAD");
    EXPECT_EQ(tag.GetText("TRCK", text), kFrameOk);
    EXPECT_EQ(text, "3");
}

} // namespace
} // namespace jk::metadata
