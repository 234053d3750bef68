/*
 * Tests Tid3v2tag, TFrameIndex and the unsynchronisation codec. Load tests feed tags built by the
 * Tag, Frame and TextFrame helpers through LoadFromBuffer, LoadFromFile and LoadFromFileHead, and
 * compare result codes, frame counts, padding and header fields. Text tests decode each ID3
 * encoding to UTF-8 and edit text, comment, user-text and raw frames. Save tests write song.mp3
 * into a temporary folder, then use AudioPart to check that the bytes after the tag never change.
 * They also check when a save happens in place or through a new file, and which refusals come
 * before any write. Frame indexes start at 1, and 0 means no frame.
 */
#include "metadata/Id3v2Tag.h"

#include "Id3v2TestSupport.h"
#include "metadata/Id3v2FileIo.h"
#include "metadata/Id3v2Text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace jk::metadata {
namespace {

using namespace test;

// DeflateBuffer is called at level 6.
Bytes Compressed(const Bytes& plain) {
    Bytes packed;
    DeflateBuffer(plain, 6, packed);
    return packed;
}

// A 2.3 frame compressed with its 4-byte decompressed size in front.
Bytes CompressedFrame23(std::string_view id, const Bytes& plain) {
    Bytes content;
    AppendBigEndian32(content, static_cast<std::uint32_t>(plain.size()));
    const Bytes packed = Compressed(plain);
    content.insert(content.end(), packed.begin(), packed.end());
    // In the 2.3 frame format-flag byte, 0x80 is the standard compression flag. The loader turns
    // it into compression plus a data length.
    return Frame(id, content, false, 0x80);
}

// One load scenario: the expected result, the number of frames kept, and the padding. The padding
// is checked only when the result is not an error.
struct LoadCase {
    const char* name;
    Bytes data;
    Id3Result result;
    int frames;
    std::uint32_t padding;
};

TEST(Id3v2TagLoad, EdgeCasesGiveTheirResult) {
    const Bytes title = TextFrame("TIT2", "Song");
    // The "TALB" id ends the tag, with no size bytes after it.
    Bytes cut_header = Join({title, ToBytes("TALB")});
    // A size of 0x7FFFFFF0 is far beyond the 20 bytes that remain.
    Bytes absurd = Join({title, ToBytes("TALB"), Bytes{0x7F, 0xFF, 0xFF, 0xF0, 0, 0}, Bytes(20)});
    Bytes beyond = Tag(Join({title, Bytes(100)}));
    // Cuts 50 bytes, so the size in the header reaches past the data.
    beyond.resize(beyond.size() - 50);
    // mp3e_padding expects 64 bytes of padding: the 14-byte "MP3ext V3.3.19" marker plus 50 zeros.
    // In both the id and the truncated-header cases, the frames read before the fault are kept. A
    // size byte with its top bit set is not sync-safe, so the data is not taken as a tag at all.
    const std::vector<LoadCase> cases = {
        {"frames_end_exactly_at_tag_end", Tag(title), kId3Ok, 1, 0},
        {"zero_padding", Tag(Join({title, Bytes(300)})), kId3Ok, 1, 300},
        {"mp3e_padding", Tag(Join({title, ToBytes("MP3ext V3.3.19"), Bytes(50)})), kId3Ok, 1, 64},
        {"lower_case_id", Tag(TextFrame("tit2", "Song")), kId3Ok, 1, 0},
        {"blank_in_id", Tag(Join({title, TextFrame("TI 2", "x")})), kId3BadFrameId, 1, 0},
        {"last_header_cut_by_tag_end", Tag(cut_header), kId3Corrupt, 1, 0},
        {"absurd_frame_size", Tag(absurd), kId3Corrupt, 1, 0},
        {"tag_size_beyond_data", beyond, kId3TagBeyondEnd, 0, 0},
        {"empty_input", Bytes{}, kId3NoTag, 0, 0},
        {"truncated_header", Bytes{'I', 'D', '3', 3, 0}, kId3NoTag, 0, 0},
        {"size_byte_top_bit", Bytes{'I', 'D', '3', 3, 0, 0, 0x80, 0, 0, 0}, kId3NoTag, 0, 0},
        {"version_2_2", Tag(title, 2), kId3BadVersion, 0, 0},
        {"revision_1_accepted", Tag(title, 3, 0, 1), kId3WarnRevision, 1, 0},
        {"undefined_header_flag", Tag(title, 3, 0x01), kId3WarnHeaderFlags, 1, 0},
        {"empty_tag", Tag(Bytes{}), kId3Ok, 0, 0},
    };
    for (const LoadCase& c : cases) {
        Tid3v2tag tag;
        EXPECT_EQ(tag.LoadFromBuffer(c.data, c.name), c.result) << c.name;
        // LastResult must keep the same code that the load returned.
        EXPECT_EQ(tag.LastResult(), c.result) << c.name;
        EXPECT_EQ(tag.Frames().Count(), c.frames) << c.name;
        if (!IsId3Error(c.result)) {
            EXPECT_EQ(tag.Padding(), c.padding) << c.name;
        }
    }
}

TEST(Id3v2TagLoad, LowerCaseIdReadsAsUpperCase) {
    Tid3v2tag tag;
    ASSERT_EQ(tag.LoadFromBuffer(Tag(TextFrame("tit2", "Song"))), kId3Ok);
    std::string text;
    // A lower-case id is stored in upper case, so a lookup by "TIT2" finds it.
    EXPECT_EQ(tag.Frames().Id(1), "TIT2");
    EXPECT_EQ(tag.GetText("TIT2", text), kFrameOk);
    EXPECT_EQ(text, "Song");
}

TEST(Id3v2TagLoad, Compressed23FrameGetsDataLengthAndInflates) {
    const Bytes plain = Join({Bytes{0}, ToBytes(std::string(500, 'a'))});
    Tid3v2tag tag;
    ASSERT_EQ(tag.LoadFromBuffer(Tag(CompressedFrame23("TIT2", plain))), kId3Ok);
    const Id3v2Frame& frame = tag.Frames().Frame(1);
    EXPECT_EQ(frame.format_flags, kFormatCompression | kFormatDataLength);
    // data_length is the uncompressed size: the encoding byte plus 500 bytes, which is 501.
    EXPECT_EQ(frame.data_length, plain.size());
    std::string text;
    EXPECT_EQ(tag.GetText("TIT2", text), kFrameOk);
    EXPECT_EQ(text, std::string(500, 'a'));
}

TEST(Id3v2TagLoad, CompressedFrameThatDoesNotInflateGivesClearCode) {
    Bytes content;
    AppendBigEndian32(content, 0x0FFFFFFF); // claims 256 MiB: must not be allocated
    const Bytes junk = ToBytes("definitely not zlib");
    content.insert(content.end(), junk.begin(), junk.end());
    Tid3v2tag tag;
    // The load itself succeeds. A bad compressed payload shows up only when the frame is read.
    ASSERT_EQ(tag.LoadFromBuffer(Tag(Frame("TIT2", content, false, 0x80))), kId3Ok);
    std::string text;
    EXPECT_EQ(tag.GetText("TIT2", text), kFrameBadCompression);
    // A zlib bomb that claims a small size is cut at that size.
    const Bytes bomb = Compressed(Bytes(1 << 20, 'x'));
    Bytes small;
    AppendBigEndian32(small, 10);
    small.insert(small.end(), bomb.begin(), bomb.end());
    ASSERT_EQ(tag.LoadFromBuffer(Tag(Frame("TIT2", small, false, 0x80))), kId3Ok);
    EXPECT_EQ(tag.GetText("TIT2", text), kFrameBadCompression);
}

TEST(Id3v2TagLoad, WholeTagUnsynchronisationIn23IsRemoved) {
    // The bytes FF E0 form a false sync, so unsynchronisation actually changes this frame.
    const Bytes content{0, 'a', 0xFF, 0xE0, 'b'};
    const Bytes body = Unsynchronise(Frame("TIT2", content));
    Tid3v2tag tag;
    ASSERT_EQ(tag.LoadFromBuffer(Tag(body, 3, kTagUnsynchronisation)), kId3Ok);
    // After a whole-tag unsynchronised 2.3 load, frames are stored already decoded.
    EXPECT_EQ(tag.Frames().Frame(1).content, content);
}

TEST(Id3v2TagLoad, FrameUnsynchronisationIn24IsRemovedOnAccess) {
    const Bytes content{3, 'a', 0xC3, 0xBF, 0xFF, 0xE0}; // "aÿ" then a false sync
    Tid3v2tag tag;
    // In the 2.4 frame format flags, 0x02 is the standard unsynchronisation flag. The content
    // stays coded until GetFrameData decodes it.
    ASSERT_EQ(tag.LoadFromBuffer(Tag(Frame("TXXX", Unsynchronise(content), true, 0x02), 4)),
              kId3Ok);
    Bytes data;
    EXPECT_EQ(tag.GetFrameData(1, data), kFrameOk);
    EXPECT_EQ(data, content);
}

TEST(Id3v2TagLoad, ExtendedHeader23PaddingMismatchWarns) {
    Bytes ext;
    // A 2.3 extended header: a size of 6, two zero flag bytes, then a four-byte padding size.
    AppendBigEndian32(ext, 6);
    ext.insert(ext.end(), {0, 0});
    AppendBigEndian32(ext, 20); // says 20, holds 30
    Tid3v2tag tag;
    EXPECT_EQ(tag.LoadFromBuffer(
                  Tag(Join({ext, TextFrame("TIT2", "x"), Bytes(30)}), 3, kTagExtendedHeader)),
              kId3WarnPaddingMismatch);
    // ExtSize reports the size field, 6, not counting the four size bytes.
    EXPECT_EQ(tag.ExtSize(), 6u);
}

TEST(Id3v2TagLoad, ExtendedHeader24WithCrcAndRestrictions) {
    Bytes ext;
    // A sync-safe size of 14: 6 base bytes, plus a CRC with one length byte and five data bytes,
    // plus restrictions with one length byte and one data byte.
    AppendSyncSafe(ext, 6 + 6 + 2);
    // One flag byte, the flags, then the CRC length of 5.
    ext.insert(ext.end(), {1, kExtCrc | kExtRestrictions, 5});
    // The CRC is written as 35 bits spread over five sync-safe bytes.
    AppendSyncSafe35(ext, 0xDEADBEEF);
    ext.insert(ext.end(), {1, 0x42});
    Tid3v2tag tag;
    ASSERT_EQ(
        tag.LoadFromBuffer(Tag(Join({ext, TextFrame("TIT2", "x", true)}), 4, kTagExtendedHeader)),
        kId3Ok);
    EXPECT_EQ(tag.Crc(), 0xDEADBEEFu);
    EXPECT_EQ(tag.Restrictions(), 0x42);
    EXPECT_EQ(tag.ExtFlags(), kExtCrc | kExtRestrictions);
    // A flag-byte count of 0 is refused as corrupt.
    Bytes bad;
    AppendSyncSafe(bad, 6);
    bad.insert(bad.end(), {0, 0});
    EXPECT_EQ(
        tag.LoadFromBuffer(Tag(Join({bad, TextFrame("TIT2", "x", true)}), 4, kTagExtendedHeader)),
        kId3Corrupt);
}

struct TextCase {
    const char* name;
    Bytes content;
    int code;
    std::string text;
};

// On errors, decoding stops at the fault and keeps the text before it. A lone surrogate keeps "a".
// A control character or a UTF-16 frame without a BOM gives empty text. A line feed ends the text,
// and the LF is kept. An encoding byte with nothing after it is fine. Content without even the
// encoding byte is kFrameEmpty.
TEST(Id3v2TagText, DecodesEveryEncodingToUtf8) {
    const std::vector<TextCase> cases = {
        {"latin1", {0, 'C', 0xE9, 'l', 'i', 'n', 'e', 0}, kFrameOk, "C\xC3\xA9line"},
        {"utf16_le_bom_above_ff",
         {1, 0xFF, 0xFE, 'a', 0, 0x2D, 0x4E, 0, 0},
         kFrameOk,
         "a\xE4\xB8\xAD"},
        {"utf16_be_bom", {1, 0xFE, 0xFF, 0, 'a', 0, 'b'}, kFrameOk, "ab"},
        {"utf16_surrogate_pair",
         {1, 0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE},
         kFrameOk,
         "\xF0\x9F\x98\x80"},
        {"utf16_lone_surrogate",
         {1, 0xFF, 0xFE, 'a', 0, 0x00, 0xDC, 'b', 0},
         kFrameBadCharacter,
         "a"},
        {"utf16_without_bom", {1, 'a', 0, 'b', 0}, kFrameControlCharacter, ""},
        {"utf16be", {2, 0x4E, 0x2D, 0, 'x'}, kFrameOk, "\xE4\xB8\xADx"},
        {"utf8", {3, 0xE4, 0xB8, 0xAD, 'x', 0}, kFrameOk, "\xE4\xB8\xADx"},
        {"utf8_invalid_stops", {3, 'a', 0xC3, 'b'}, kFrameBadCharacter, "a"},
        {"unknown_encoding", {7, 'a'}, kFrameBadEncoding, ""},
        {"control_character", {0, 'a', 0x07, 'b'}, kFrameControlCharacter, ""},
        {"line_feed_ends_single_line", {0, 'a', '\n', 'b'}, kFrameOk, "a\n"},
        {"only_encoding_byte", {0}, kFrameOk, ""},
        {"empty_content", {}, kFrameEmpty, ""},
    };
    for (const TextCase& c : cases) {
        Tid3v2tag tag;
        ASSERT_EQ(tag.LoadFromBuffer(Tag(Join({Frame("TIT2", c.content), Bytes(10)}))), kId3Ok)
            << c.name;
        // Starting from "stale" shows that GetText overwrites its output in every case, even when
        // it fails.
        std::string text = "stale";
        EXPECT_EQ(tag.GetText("TIT2", text), c.code) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
}

TEST(Id3v2TagText, MultiValue24FrameGivesEveryValue) {
    Tid3v2tag tag;
    // In 2.4, NUL separates the values of one text frame.
    ASSERT_EQ(tag.LoadFromBuffer(Tag(Frame("TPE1", Bytes{3, 'A', 0, 'B', 0, 'C', 0}, true), 4)),
              kId3Ok);
    std::vector<std::string> values;
    EXPECT_EQ(tag.GetTextValues("TPE1", values), kFrameOk);
    EXPECT_EQ(values, (std::vector<std::string>{"A", "B", "C"}));
    std::string first;
    EXPECT_EQ(tag.GetText("TPE1", first), kFrameOk);
    // GetText gives only the first value.
    EXPECT_EQ(first, "A");
}

TEST(Id3v2TagText, SetTextAddsReplacesDeletesAndRejectsBadIds) {
    Tid3v2tag tag;
    ASSERT_EQ(tag.LoadFromBuffer(Tag(Join({TextFrame("TIT2", "Old"), TextFrame("TALB", "A")}))),
              kId3Ok);
    // Replacing a frame keeps its position. A new id such as TCOM is appended, here at index 3.
    EXPECT_EQ(tag.SetText("TIT2", "New"), kFrameOk);
    EXPECT_EQ(tag.SetText("TCOM", "Added"), kFrameOk);
    EXPECT_EQ(tag.Frames().Id(3), "TCOM");
    // Empty text deletes the frame and returns kFrameDeleted rather than storing an empty frame.
    EXPECT_EQ(tag.SetText("TALB", ""), kFrameDeleted);
    EXPECT_EQ(tag.Frames().Find("TALB"), 0);
    // TXXX and COMM have their own record setters. Ids that are not four characters are refused as
    // well.
    EXPECT_EQ(tag.SetText("TXXX", "x"), kFrameBadId);
    EXPECT_EQ(tag.SetText("COMM", "x"), kFrameBadId);
    EXPECT_EQ(tag.SetText("TI", "x"), kFrameBadId);
    std::string text;
    EXPECT_EQ(tag.GetText("TIT2", text), kFrameOk);
    EXPECT_EQ(text, "New");
    // Text that fits Latin-1 is stored with encoding byte 0.
    EXPECT_EQ(tag.Frames().Frame(1).content, (Bytes{0, 'N', 'e', 'w'}));
}

TEST(Id3v2TagText, TextBeyondLatin1KeepsEveryCharacter) {
    const std::string text = "Bj\xC3\xB6rk \xE4\xB8\xAD";
    for (const std::uint8_t version : {3, 4}) {
        Tid3v2tag tag;
        ASSERT_EQ(tag.LoadFromBuffer(Tag(TextFrame("TIT2", "x"), version)), kId3Ok);
        EXPECT_EQ(tag.SetText("TIT2", text), kFrameOk);
        // 2.3 has no UTF-8 encoding, so text beyond Latin-1 is stored as UTF-16 there and as UTF-8
        // in 2.4.
        EXPECT_EQ(tag.Frames().Frame(1).content[0], version == 3 ? kEncodingUtf16 : kEncodingUtf8);
        std::string back;
        EXPECT_EQ(tag.GetText("TIT2", back), kFrameOk);
        EXPECT_EQ(back, text);
    }
}

TEST(Id3v2TagText, CommentsAndUserTexts) {
    Tid3v2tag tag;
    ASSERT_EQ(tag.LoadFromBuffer(Tag(TextFrame("TIT2", "x"))), kId3Ok);
    CommRecord comment{0, "eng", "", "Line one\r\nLine two"};
    // Comments are keyed by description and language. A second comment with the description "long"
    // therefore sits beside the first.
    EXPECT_EQ(tag.SetComment(comment, "", "eng"), kFrameOk);
    EXPECT_EQ(tag.SetComment(CommRecord{0, "ENG", "", "x"}, "long", "ENG"), kFrameOk);
    // An encoding of 9 is refused, and so is a language containing a control byte.
    EXPECT_EQ(tag.SetComment(CommRecord{9, "ENG", "", "x"}, "", "ENG"), kFrameBadEncodingSet);
    EXPECT_EQ(tag.SetComment(CommRecord{0, "", "", "x"}, "", std::string("e\x01g", 3)),
              kFrameBadLanguage);
    CommRecord read;
    EXPECT_EQ(tag.GetComment(read, "", "eng"), kFrameOk);
    EXPECT_EQ(read.text, "Line one\r\nLine two");
    EXPECT_EQ(read.language, "eng");
    EXPECT_EQ(tag.GetComment(read, "", "fra"), kFrameNotFound);
    // An empty language matches a comment in any language.
    EXPECT_EQ(tag.GetComment(read, "long", ""), kFrameOk);
    // Index 1 is the TIT2 frame, so no comment is found there.
    EXPECT_EQ(tag.GetCommentAt(read, 1), kFrameNotFound); // TIT2
    EXPECT_EQ(tag.SetComment(CommRecord{0, "eng", "", ""}, "", "eng"), kFrameDeleted);
    EXPECT_EQ(tag.GetComment(read, "", "eng"), kFrameNotFound);

    TxxxRecord user{0, "", "123~456"};
    EXPECT_EQ(tag.SetUserText(user, "JKTag"), kFrameOk);
    EXPECT_EQ(tag.SetUserText(TxxxRecord{0, "", "\xE4\xB8\xAD"}, "JKAlbumArtist"), kFrameOk);
    TxxxRecord got;
    EXPECT_EQ(tag.GetUserText(got, "JKTag"), kFrameOk);
    EXPECT_EQ(got.value, "123~456");
    EXPECT_EQ(tag.GetUserText(got, "JKAlbumArtist"), kFrameOk);
    EXPECT_EQ(got.value, "\xE4\xB8\xAD");
    EXPECT_EQ(tag.SetUserText(TxxxRecord{0, "", ""}, "JKTag"), kFrameDeleted);
    EXPECT_EQ(tag.GetUserText(got, "JKTag"), kFrameNotFound);
}

TEST(Id3v2TagText, RawFrameDataEditing) {
    Tid3v2tag tag;
    ASSERT_EQ(tag.LoadFromBuffer(Tag(Frame("APIC", ToBytes("abcdef")))), kId3Ok);
    const Bytes xy = ToBytes("XY");
    // With insert true, "XY" goes in at offset 2, giving "abXYcdef".
    EXPECT_EQ(tag.PutFrameData(1, xy, true, 2), 0);
    EXPECT_EQ(tag.Frames().Frame(1).content, ToBytes("abXYcdef"));
    // Overwriting at offset 7 of an 8-byte content replaces the 'f' and extends the frame by one
    // byte.
    EXPECT_EQ(tag.PutFrameData(1, xy, false, 7), 0);
    EXPECT_EQ(tag.Frames().Frame(1).content, ToBytes("abXYcdeXY"));
    // An offset past the end returns 3. A frame index that does not exist returns 1.
    EXPECT_EQ(tag.PutFrameData(1, xy, false, 100), 3);
    EXPECT_EQ(tag.PutFrameData(2, xy, false, 0), 1);
    EXPECT_EQ(tag.CutFrameData(1, 2, 2), 0);
    EXPECT_EQ(tag.Frames().Frame(1).content, ToBytes("abcdeXY"));
    // A length of 0 cuts from the offset to the end, so the frame becomes empty.
    EXPECT_EQ(tag.CutFrameData(1, 0, 0), 0);
    EXPECT_TRUE(tag.Frames().Frame(1).content.empty());
}

TEST(Id3v2TagText, FrameIndexRefusesWhatItsStateDoesNotAllow) {
    TFrameIndex index;
    // An id with a blank, or a three-character id, is refused with 0. Indexes start at 1.
    EXPECT_EQ(index.AddFrame("ti 2"), 0);
    EXPECT_EQ(index.AddFrame("abc"), 0);
    const int i = index.AddFrame("apic");
    ASSERT_EQ(i, 1);
    EXPECT_EQ(index.Id(1), "APIC");
    index.Frame(i).content = Bytes(1000, 0xFF);
    // Decompress on plain content does not apply. Compress records the plain size of 1000 in
    // data_length.
    EXPECT_EQ(index.Decompress(i), kTransformNotApplicable);
    EXPECT_EQ(index.Compress(i, 2), kTransformOk);
    EXPECT_EQ(index.Frame(i).data_length, 1000u);
    EXPECT_EQ(index.Compress(i, 2), kTransformNotApplicable);
    EXPECT_EQ(index.Unsynchronise(i), kTransformOk);
    // Compressed content that is still unsynchronised cannot be decompressed until Resynchronise
    // runs. This enforces the order of the transforms.
    EXPECT_EQ(index.Decompress(i), kTransformUnsynchronised);
    EXPECT_EQ(index.Resynchronise(i), kTransformOk);
    EXPECT_EQ(index.Decompress(i), kTransformOk);
    EXPECT_EQ(index.Frame(i).content, Bytes(1000, 0xFF));
    index.Frame(i).state |= kFormatEncryption;
    // Once the state carries encryption, compression is refused.
    EXPECT_EQ(index.Compress(i, 2), kTransformEncrypted);
}

TEST(Id3v2Codec, UnsynchronisationRoundTrips) {
    const std::vector<Bytes> cases = {
        {}, {0xFF}, {0xFF, 0x00}, {0xFF, 0xE0}, {0xFF, 0xFF, 0xFF}, {0xFF, 0x41}, {1, 2, 3}};
    for (const Bytes& plain : cases) {
        const Bytes coded = Unsynchronise(plain);
        for (std::size_t i = 0; i + 1 < coded.size(); ++i) {
            // After coding, no FF may be followed by a byte of E0 or more.
            EXPECT_FALSE(coded[i] == 0xFF && coded[i + 1] >= 0xE0);
        }
        EXPECT_EQ(Resynchronise(coded), plain);
    }
    // A zero byte is inserted after FF. FF followed by a byte below E0 stays as it is.
    EXPECT_EQ(Unsynchronise(Bytes{0xFF, 0xE0}), (Bytes{0xFF, 0x00, 0xE0}));
    EXPECT_EQ(Unsynchronise(Bytes{0xFF, 0x41}), (Bytes{0xFF, 0x41}));
}

// ---- saving ----

class Id3v2TagSave : public ::testing::Test {
protected:
    // Every call writes to the same song.mp3, so a later call replaces the file of an earlier one.
    std::string MakeFile(const Bytes& tag, std::size_t audio = 10000) {
        const std::string path = folder_.File("song.mp3");
        WriteBytes(path, Join({tag, FakeAudio(audio)}));
        return path;
    }
    TempFolder folder_;
};

TEST_F(Id3v2TagSave, GrowingPastPaddingMovesAudioToA4096Multiple) {
    const std::string path = MakeFile(Tag(Join({TextFrame("TIT2", "Song"), Bytes(20)})));
    const Bytes audio = AudioPart(ReadBytes(path));
    Tid3v2tag tag;
    ASSERT_EQ(tag.LoadFromFile(path), kId3Ok);
    ASSERT_EQ(tag.SetText("TALB", std::string(200, 'a')), kFrameOk);
    // The tag had only 20 bytes of padding, so a 200-byte album cannot fit and the audio is moved.
    ASSERT_EQ(tag.SaveToFile("=", 255, 255, -1), kId3Ok);
    const Bytes after = ReadBytes(path);
    EXPECT_EQ(after.size() % 4096, 0u);
    EXPECT_EQ(AudioPart(after), audio);
    Tid3v2tag again;
    ASSERT_EQ(again.LoadFromFile(path), kId3Ok);
    std::string text;
    EXPECT_EQ(again.GetText("TALB", text), kFrameOk);
    EXPECT_EQ(text, std::string(200, 'a'));
    // Size() excludes the 10-byte header but includes padding, so the three parts add up to the
    // file length.
    EXPECT_EQ(again.Size() + 10 + audio.size(), after.size());
}

TEST_F(Id3v2TagSave, TagThatKeepsItsSizeIsWrittenInPlace) {
    const std::string path = MakeFile(Tag(TextFrame("TIT2", "Song")));
    Tid3v2tag tag;
    ASSERT_EQ(tag.LoadFromFile(path), kId3Ok);
    // The first save aligns the file to a 4096 multiple, which writes a new file. The inode is
    // captured only after that save.
    ASSERT_EQ(tag.SaveToFile(), kId3Ok); // aligns the file: a new file
    chmod(path.c_str(), 0640);
    struct stat before {};
    stat(path.c_str(), &before);
    const Bytes audio = AudioPart(ReadBytes(path));
    ASSERT_EQ(tag.SetText("TIT2", "Another title"), kFrameOk);
    ASSERT_EQ(tag.SaveToFile(), kId3Ok);
    struct stat after {};
    stat(path.c_str(), &after);
    // A tag of unchanged size is rewritten in the same file. The inode and the length stay the
    // same.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(AudioPart(ReadBytes(path)), audio);
    // Growing again goes through a new file that keeps the permissions.
    ASSERT_EQ(tag.SetText("TALB", std::string(5000, 'b')), kFrameOk);
    ASSERT_EQ(tag.SaveToFile(), kId3Ok);
    stat(path.c_str(), &after);
    // The new file keeps the 0640 mode set above.
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    EXPECT_EQ(AudioPart(ReadBytes(path)), audio);
    // No temporary file may be left next to the song.
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
        EXPECT_EQ(entry.path().filename(), "song.mp3");
    }
}

// A tag saved through a symbolic link changes the file the link leads to, whether the tag is
// written in place or through a new file, and the link stays a link.
TEST_F(Id3v2TagSave, SavingThroughALinkChangesItsTargetAndKeepsTheLink) {
    const std::string path = MakeFile(Tag(TextFrame("TIT2", "Song")));
    const Bytes audio = AudioPart(ReadBytes(path));
    const std::string link = folder_.File("link.mp3");
    std::filesystem::create_symlink(path, link);
    Tid3v2tag tag;
    // The first album needs more room than the tag has and grows it. The second album has the same
    // length and fits in place. Both saves go through the link.
    for (const std::string& album : {std::string(5000, 'b'), std::string(5000, 'c')}) {
        ASSERT_EQ(tag.LoadFromFile(link), kId3Ok);
        ASSERT_EQ(tag.SetText("TALB", album), kFrameOk);
        ASSERT_EQ(tag.SaveToFile(), kId3Ok);
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        Tid3v2tag back;
        ASSERT_EQ(back.LoadFromFile(path), kId3Ok);
        std::string text;
        ASSERT_EQ(back.GetText("TALB", text), kFrameOk);
        EXPECT_EQ(text, album);
        EXPECT_EQ(AudioPart(ReadBytes(path)), audio);
    }
}

// A disk that fills up while the new file is written (a file-size limit stands in for it): the
// save fails as a write error, the old file stays whole and the half-written new one is gone.
TEST_F(Id3v2TagSave, AFullDiskLeavesTheFileWholeAndNoTemporaryFile) {
    const std::string path = MakeFile(Tag(TextFrame("TIT2", "Song")), 100000);
    const Bytes before = ReadBytes(path);
    Tid3v2tag tag;
    ASSERT_EQ(tag.LoadFromFile(path), kId3Ok);
    ASSERT_EQ(tag.SetText("TALB", std::string(20000, 'b')), kFrameOk);
    Id3Result saved = kId3Ok;
    {
        // The limit sits 5000 bytes above the old size, which is too small for a file whose album
        // alone is 20000 bytes. The scope lifts the limit before the checks.
        const jk::test::FileSizeLimit full_disk(before.size() + 5000);
        ASSERT_TRUE(full_disk.Active());
        saved = tag.SaveToFile();
    }
    EXPECT_EQ(saved, kId3WriteError);
    EXPECT_EQ(ReadBytes(path), before);
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
        EXPECT_EQ(entry.path().filename(), "song.mp3");
    }
}

TEST_F(Id3v2TagSave, FailedLoadThenSaveLeavesTheFileAlone) {
    const std::string path =
        MakeFile(Tag(Join({TextFrame("TIT2", "Song"), TextFrame("TA B", "x")})));
    const Bytes before = ReadBytes(path);
    Tid3v2tag tag;
    ASSERT_EQ(tag.LoadFromFile(path), kId3BadFrameId);
    tag.SetText("TIT2", "Changed");
    // After a failed load, saving is refused as corrupt and the file is not touched.
    EXPECT_EQ(tag.SaveToFile("=", 255, 255, -1), kId3Corrupt);
    EXPECT_EQ(ReadBytes(path), before);
    // Also after an earlier good load of another file.
    const std::string good = folder_.File("good.mp3");
    WriteBytes(good, Join({Tag(TextFrame("TIT2", "Good")), FakeAudio(100)}));
    // Frames from an earlier good load must not be saved into the damaged file.
    ASSERT_EQ(tag.LoadFromFile(good), kId3Ok);
    ASSERT_EQ(tag.LoadFromFile(path), kId3BadFrameId);
    EXPECT_EQ(tag.SaveToFile(), kId3Corrupt);
    EXPECT_EQ(ReadBytes(path), before);
    // A version this writer does not know is refused as such, not as a corrupt tag.
    for (const std::uint8_t version : {2, 5}) {
        const std::string other = MakeFile(Tag(TextFrame("TIT2", "Song"), version));
        const Bytes other_before = ReadBytes(other);
        ASSERT_EQ(Id3Error(tag.LoadFromFile(other)), kId3BadVersion);
        tag.SetText("TIT2", "Changed");
        // Versions 2 and 5 are refused as kId3BadVersion, and the file stays unchanged.
        EXPECT_EQ(tag.SaveToFile(), kId3BadVersion);
        EXPECT_EQ(ReadBytes(other), other_before);
    }
}

TEST_F(Id3v2TagSave, OldTagIsReplacedWithItsFooter) {
    const Bytes frames = Join({TextFrame("TIT2", "Song", true), Bytes(30)});
    // A 2.4 footer is "3DI", the version, the flags and the sync-safe frame size. The old tag
    // therefore ends 10 bytes later than its size field alone says.
    Bytes footer{'3', 'D', 'I', 4, 0, kTagFooter};
    AppendSyncSafe(footer, static_cast<std::uint32_t>(frames.size()));
    const std::string path = MakeFile(Join({Tag(frames, 4, kTagFooter), footer}));
    const Bytes audio = FakeAudio(10000);
    Tid3v2tag tag;
    ASSERT_EQ(tag.LoadFromFile(path), kId3Ok);
    // A short title fits in place, while a 9000-byte title needs a new file. In both cases the old
    // footer must be removed with the tag, so the audio part starts where it should.
    for (const std::string& title : {std::string("Short"), std::string(9000, 'x')}) {
        ASSERT_EQ(tag.SetText("TIT2", title), kFrameOk);
        ASSERT_EQ(tag.SaveToFile(), kId3Ok);
        const Bytes after = ReadBytes(path);
        EXPECT_EQ(AudioPart(after), audio);
        EXPECT_EQ(after[5] & kTagFooter, 0); // no footer is written
    }
}

TEST_F(Id3v2TagSave, RefusalsComeBeforeAnyWrite) {
    const std::string path = MakeFile(Tag(Join({Frame("TIT2", Bytes{}), Bytes(10)})));
    const Bytes before = ReadBytes(path);
    Tid3v2tag tag;
    ASSERT_EQ(tag.LoadFromFile(path), kId3Ok);
    // The tag's only frame has empty content, so there is nothing to save. Each of these refusals
    // must come before the file is opened for writing.
    EXPECT_EQ(tag.SaveToFile("=", 3, 255, -1), kId3NothingToSave); // its only frame is empty
    EXPECT_EQ(tag.SaveToFile("=", 2, 255, -1), kId3BadVersion);
    EXPECT_EQ(tag.SaveToFile("=", 3, 1, -1), kId3SaveRevision);
    EXPECT_EQ(tag.SaveToFile(folder_.File("missing.mp3"), 3, 0, 0), kId3FileMissing);
    EXPECT_EQ(ReadBytes(path), before);
    tag.SetText("TIT2", "x");
    chmod(path.c_str(), 0444); // read-only also for a user who may override permissions
    EXPECT_EQ(tag.SaveToFile(), kId3FileLocked);
    EXPECT_EQ(ReadBytes(path), before);
}

TEST_F(Id3v2TagSave, LoadErrorsOnFiles) {
    Tid3v2tag tag;
    // A missing file and an empty file give different codes: kId3FileMissing, and
    // kId3OffsetBeyondEnd. A file that is not a tag gives kId3NoTag.
    EXPECT_EQ(tag.LoadFromFile(folder_.File("nothing.mp3")), kId3FileMissing);
    const std::string empty = folder_.File("empty.mp3");
    WriteBytes(empty, {});
    EXPECT_EQ(tag.LoadFromFile(empty), kId3OffsetBeyondEnd);
    const std::string text = folder_.File("text.mp3");
    WriteBytes(text, ToBytes("this is not an mp3 file at all"));
    EXPECT_EQ(tag.LoadFromFile(text), kId3NoTag);
    const std::string cut = folder_.File("cut.mp3");
    Bytes truncated = Tag(Join({TextFrame("TIT2", "Song"), Bytes(1000)}));
    truncated.resize(200);
    WriteBytes(cut, truncated);
    // Keeping 200 bytes of a tag of about 1000 makes its size reach past the file.
    EXPECT_EQ(tag.LoadFromFile(cut), kId3TagBeyondEnd);
}

TEST_F(Id3v2TagSave, LoadFromHeadGivesTheResultsOfTheFileLoad) {
    Bytes cut = Tag(Join({TextFrame("TIT2", "Song"), Bytes(1000)}));
    cut.resize(200);
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"short", ToBytes("ID3")},
        {"text", ToBytes("this is not an mp3 file at all")},
        {"cut", cut},
        {"version 2.2", Join({Tag(Bytes(20), 2), FakeAudio(100)})},
        {"bad frame id", Join({Tag(TextFrame("TA B", "x")), FakeAudio(100)})},
        {"good 2.4", Join({Tag(TextFrame("TIT2", "Song", true), 4), FakeAudio(100)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder_.File(std::string(c.name) + ".mp3");
        WriteBytes(path, c.bytes);
        Tid3v2tag from_file;
        Tid3v2tag from_head;
        // For every case, including the failures, a load from bytes already read must give the
        // same result and frame count as a load from the file. The file name is recorded in both.
        EXPECT_EQ(from_head.LoadFromFileHead(c.bytes, path, c.bytes.size(), false),
                  from_file.LoadFromFile(path));
        EXPECT_EQ(from_head.Frames().Count(), from_file.Frames().Count());
        EXPECT_EQ(from_head.FileName(), path);
    }
}

TEST_F(Id3v2TagSave, TagLoadedFromHeadSavesToItsFile) {
    const std::string path = MakeFile(Tag(Join({TextFrame("TIT2", "Song"), Bytes(20)})));
    const Bytes bytes = ReadBytes(path);
    const Bytes audio = AudioPart(bytes);
    // The head covers exactly the tag: the 10-byte header plus the sync-safe size read from header
    // bytes 6 to 9.
    const std::span<const std::uint8_t> head(bytes.data(), 10 + ReadSyncSafe(bytes.data() + 6, 4));
    Tid3v2tag tag;
    // Less than the whole tag cannot be parsed.
    EXPECT_EQ(tag.LoadFromFileHead(head.first(30), path, bytes.size(), false), kId3ReadError);
    ASSERT_EQ(tag.LoadFromFileHead(head, path, bytes.size(), false), kId3Ok);
    ASSERT_EQ(tag.SetText("TALB", "Album"), kFrameOk);
    ASSERT_EQ(tag.SaveToFile(), kId3Ok);
    EXPECT_EQ(AudioPart(ReadBytes(path)), audio);
    Tid3v2tag again;
    ASSERT_EQ(again.LoadFromFile(path), kId3Ok);
    std::string text;
    EXPECT_EQ(again.GetText("TALB", text), kFrameOk);
    EXPECT_EQ(text, "Album");
    // A file the caller found read-only is locked as after a file load.
    Tid3v2tag locked;
    // The last argument tells the tag that the file is read-only, and FileLocked reports it.
    ASSERT_EQ(locked.LoadFromFileHead(head, path, bytes.size(), true), kId3Ok);
    EXPECT_TRUE(locked.FileLocked());
}

TEST_F(Id3v2TagSave, VersionsFlagsAndCompressionRoundTrip) {
    const Bytes plain = Join({Bytes{0}, ToBytes(std::string(300, 'z'))});
    for (const std::uint8_t version : {3, 4}) {
        const std::string path =
            MakeFile(Tag(Join({CompressedFrame23("TIT2", plain), TextFrame("TALB", "\xFF\xE0")}), 3,
                         kTagUnsynchronisation));
        const Bytes audio = AudioPart(ReadBytes(path));
        Tid3v2tag tag;
        ASSERT_EQ(tag.LoadFromFile(path), kId3Ok);
        ASSERT_EQ(tag.SaveToFile("=", version, 0, -1), kId3Ok) << int{version};
        EXPECT_EQ(AudioPart(ReadBytes(path)), audio);
        Tid3v2tag back;
        ASSERT_EQ(back.LoadFromFile(path), kId3Ok);
        EXPECT_EQ(back.Version(), version);
        // Saving as 2.3 or 2.4 must keep the unsynchronisation flag and the frame compression.
        EXPECT_TRUE(back.Flags() & kTagUnsynchronisation);
        EXPECT_TRUE(back.Frames().Frame(1).format_flags & kFormatCompression);
        std::string text;
        EXPECT_EQ(back.GetText("TIT2", text), kFrameOk);
        EXPECT_EQ(text, std::string(300, 'z'));
        EXPECT_EQ(back.GetText("TALB", text), kFrameOk);
        // The two Latin-1 bytes come back as their UTF-8 form.
        EXPECT_EQ(text, "\xC3\xBF\xC3\xA0");
    }
}

TEST_F(Id3v2TagSave, EncryptionAndGroupingChangesAreRefusedOrDropped) {
    const std::string path = MakeFile(Tag(TextFrame("TIT2", "Song")));
    Tid3v2tag tag;
    ASSERT_EQ(tag.LoadFromFile(path), kId3Ok);
    // Asking to add encryption, or to change grouping, is refused with a code of its own.
    tag.Frames().Frame(1).want_format |= kFormatEncryption;
    EXPECT_EQ(tag.SaveToFile(), kId3EncryptionChange);
    tag.Frames().Frame(1).want_format = kFormatGrouping;
    EXPECT_EQ(tag.SaveToFile(), kId3GroupingChange);
    tag.Options().drop_unsupported = true;
    // With drop_unsupported set, the grouping request is dropped, and the save reports only a
    // warning.
    EXPECT_EQ(tag.SaveToFile(), kId3WarnFlagDropped);
}

TEST_F(Id3v2TagSave, TagWrittenIntoFileWithoutTagAtOffsetZero) {
    const std::string path = folder_.File("bare.mp3");
    const Bytes audio = FakeAudio(5000);
    WriteBytes(path, audio);
    Tid3v2tag tag;
    // The tag is built from a buffer, not loaded from the target, and saved at offset 0 of a file
    // that has no tag. The audio must end up whole after the new tag.
    ASSERT_EQ(tag.LoadFromBuffer(Tag(TextFrame("TIT2", "x"))), kId3Ok);
    ASSERT_EQ(tag.SaveToFile(path, 4, 0, 0), kId3Ok);
    EXPECT_EQ(AudioPart(ReadBytes(path)), audio);
}

} // namespace
} // namespace jk::metadata
