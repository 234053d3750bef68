// ReadFileInfo on real files made with sox and lame, and on links, missing and off-line files.

#include "metadata/FileInfo.h"
#include "support/TestSupport.h"

#include "Id3v2TestSupport.h"
#include "TagTestSupport.h"
#include "core/EventLog.h"
#include "metadata/TagMapping.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jk::metadata {
namespace {

using namespace test;

using jk::test::RunQuiet;

TEST(FileInfoText, NormaliseTrackNumber) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case& c : {Case{"3", "03"}, Case{"07", "07"}, Case{"-4", "04"}, Case{"768", "03"},
                          Case{"256", "01"}, Case{"150", "00"}, Case{"0", "00"}, Case{"", ""},
                          Case{"3/12", ""}, Case{"x", ""}, Case{"99999999999999999999", "00"}}) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(NormaliseTrackNumber(c.in), c.out);
    }
}

TEST(FileInfoText, FormatFileSize) {
    EXPECT_EQ(FormatFileSize(-1), "-1");
    EXPECT_EQ(FormatFileSize(0), "0");
    EXPECT_EQ(FormatFileSize(999), "999");
    const std::string big = FormatFileSize(1234567);
    EXPECT_EQ(big.substr(0, 1), "1");
    EXPECT_EQ(big.substr(big.size() - 3), "567");
    EXPECT_GT(big.size(), 7u); // separators between the groups
}

class FileInfo : public ::testing::Test {
protected:
    void SetUp() override {
        if (!RunQuiet("command -v sox && command -v lame")) {
            GTEST_SKIP() << "sox or lame missing";
        }
        log_ = folder_.File("events.log");
        core::EventLog::Instance().SetFileName(log_);
    }
    void TearDown() override { core::EventLog::Instance().SetFileName(""); }
    std::string Log() const {
        const Bytes bytes = ReadBytes(log_);
        return std::string(bytes.begin(), bytes.end());
    }
    // A sine tone as WAV.
    std::string Wav(const std::string& name, double seconds, int rate, int channels = 2) {
        const std::string path = folder_.File(name);
        EXPECT_TRUE(RunQuiet("sox -n -r " + std::to_string(rate) + " -c " +
                             std::to_string(channels) + " -b 16 '" + path + "' synth " +
                             std::to_string(seconds) + " sine 440"));
        return path;
    }
    std::string Mp3(const std::string& name, const std::string& lame_options) {
        const std::string wav = Wav(name + ".wav", 2, 44100, 1);
        const std::string path = folder_.File(name);
        EXPECT_TRUE(RunQuiet("lame --quiet " + lame_options + " '" + wav + "' '" + path + "'"));
        return path;
    }

    TempFolder folder_;
    std::string log_;
    FileInfoReader reader_;
};

TEST_F(FileInfo, ConstantBitRateMp3) {
    const std::string path = Mp3("01 - Tone.mp3", "-b 128");
    TMyMpegInfo r;
    ASSERT_TRUE(reader_.ReadFileInfo(path, r));
    EXPECT_EQ(r.file_kind, 0);
    EXPECT_EQ(r.file_name, path);
    EXPECT_EQ(r.online, 1);
    EXPECT_EQ(r.dereferenced, 0);
    EXPECT_EQ(r.read_only, 0);
    EXPECT_EQ(r.bit_rate, "128");
    EXPECT_EQ(r.sample_rate, "44100");
    EXPECT_EQ(r.mode, "Mono");
    EXPECT_EQ(r.vbr, 0);
    const int ms = std::stoi(r.playing_time);
    EXPECT_NEAR(ms, 2000, 60);
    EXPECT_EQ(r.track_number, ""); // no tag, no tag fields: the record creation uses the name
    EXPECT_NE(r.file_size_text, "0");
    EXPECT_NE(r.file_date_text, "0");
    EXPECT_NE(r.file_time_text, "0");
}

// The average bit rate of a VBR file comes from its VBR header's frame and byte counts, as other
// readers take it, so tags and padding do not count and a tag write does not change it.
TEST_F(FileInfo, VariableBitRateIsTheAverageOfTheAudioStream) {
    const std::string path = Mp3("vbr.mp3", "-V 2");
    TMyMpegInfo r;
    ASSERT_TRUE(reader_.ReadFileInfo(path, r));
    ASSERT_EQ(r.vbr, 1);
    const int kbps = std::stoi(r.bit_rate);
    const auto mutagen = Shell("/usr/bin/python3 -c \"import sys;from mutagen.mp3 import MP3;"
                               "print(MP3(sys.argv[1]).info.bitrate)\" " +
                               Quote(path));
    ASSERT_TRUE(mutagen.has_value());
    EXPECT_NEAR(kbps, std::stod(*mutagen) / 1000, 0.5);
    auto ffprobe = KeyValueLines(
        Shell("ffprobe -v error -select_streams a:0 -show_entries stream=bit_rate -of "
              "default=nw=1 " +
              Quote(path))
            .value_or(""),
        '=');
    ASSERT_FALSE(ffprobe["bit_rate"].empty());
    // ffprobe counts the VBR header's own frame as audio: within what that frame adds.
    const double frame_kbps =
        reader_.AudioInfo().FrameHeader().FrameLength() * 8.0 / std::stoi(r.playing_time);
    EXPECT_NEAR(kbps, std::stod(ffprobe["bit_rate"]) / 1000, frame_kbps + 0.5);

    // A long frame and its padding in front of the audio change nothing.
    ASSERT_TRUE(
        RunQuiet("/usr/bin/mid3v2 --TXXX 'Notes:" + std::string(20000, 'x') + "' '" + path + "'"));
    TMyMpegInfo tagged;
    ASSERT_TRUE(reader_.ReadFileInfo(path, tagged));
    EXPECT_EQ(tagged.bit_rate, r.bit_rate);
    EXPECT_EQ(tagged.playing_time, r.playing_time);

    // Without a byte count in the VBR header, the file size stands in.
    Bytes bytes = ReadBytes(path);
    const std::size_t xing =
        std::string(bytes.begin(), bytes.end())
            .find("Xing", static_cast<std::size_t>(reader_.AudioInfo().FirstFramePos()));
    ASSERT_NE(xing, std::string::npos);
    bytes[xing + 7] &= static_cast<std::uint8_t>(~0x02); // the flag of the byte count
    const std::string no_bytes = folder_.File("no_bytes.mp3");
    WriteBytes(no_bytes, bytes);
    TMyMpegInfo fallback;
    ASSERT_TRUE(reader_.ReadFileInfo(no_bytes, fallback));
    const double expected =
        (static_cast<double>(bytes.size()) - 256) * 8 / std::stoi(fallback.playing_time);
    EXPECT_EQ(fallback.bit_rate, std::to_string(std::llround(expected)));
}

TEST_F(FileInfo, WavFilesNeedTenSecondsAnd22050Hz) {
    struct Case {
        const char* name;
        double seconds;
        int rate;
        int channels;
        bool read;
    };
    for (const Case& c :
         {Case{"long.wav", 10.5, 44100, 2, true}, Case{"short.wav", 9.9, 44100, 2, false},
          Case{"low.wav", 11, 11025, 1, false}, Case{"high.wav", 10.2, 96000, 1, true}}) {
        SCOPED_TRACE(c.name);
        const std::string path = Wav(c.name, c.seconds, c.rate, c.channels);
        TMyMpegInfo r;
        EXPECT_EQ(reader_.ReadFileInfo(path, r), c.read);
        if (c.read) {
            EXPECT_EQ(r.file_kind, 1);
            EXPECT_EQ(r.sample_rate, std::to_string(c.rate));
            EXPECT_EQ(r.mode, c.channels == 1 ? "Mono" : "Stereo");
            EXPECT_EQ(r.bit_rate, std::to_string(c.channels * 16 * c.rate / 1000));
            EXPECT_NEAR(std::stoi(r.playing_time), c.seconds * 1000, 2);
        } else {
            EXPECT_EQ(r.file_kind, 4);
        }
    }
    EXPECT_EQ(Log().find("Error occurred"), std::string::npos) << Log();
}

TEST_F(FileInfo, LinksMissingOfflineAndForeignFiles) {
    const std::string path = Mp3("target.mp3", "-b 64");
    const std::string link = folder_.File("link.mp3");
    std::filesystem::create_symlink(path, link);
    TMyMpegInfo r;
    ASSERT_TRUE(reader_.ReadFileInfo(link, r));
    EXPECT_EQ(r.dereferenced, 1);
    EXPECT_EQ(r.file_name, std::filesystem::canonical(path).string());

    const std::string dangling = folder_.File("dangling.mp3");
    std::filesystem::create_symlink(folder_.File("nothing.mp3"), dangling);
    EXPECT_FALSE(reader_.ReadFileInfo(dangling, r));
    EXPECT_FALSE(reader_.ReadFileInfo(folder_.File("missing.mp3"), r));
    EXPECT_EQ(r.online, 0);
    EXPECT_FALSE(reader_.ReadFileInfo("relative.mp3", r));

    // A volume that is not ready: the file counts as off line.
    reader_.SetVolumeLabelFunction([](const std::string&) { return std::string("NR"); });
    EXPECT_FALSE(reader_.ReadFileInfo(path, r));
    EXPECT_EQ(r.online, 0);
    reader_.SetVolumeLabelFunction([](const std::string&) { return std::string("MUSIC"); });
    ASSERT_TRUE(reader_.ReadFileInfo(path, r));
    EXPECT_EQ(r.volume_label, "MUSIC");
    EXPECT_EQ(Log().find("Error occurred"), std::string::npos);

    // A playlist is neither kind; a text file named .mp3 is logged.
    const std::string list = folder_.File("list.m3u");
    WriteBytes(list, ToBytes("#EXTM3U\n"));
    EXPECT_FALSE(reader_.ReadFileInfo(list, r));
    EXPECT_EQ(r.file_kind, 4);
    const std::string text = folder_.File("text.mp3");
    WriteBytes(text, ToBytes(std::string(5000, 'a')));
    EXPECT_FALSE(reader_.ReadFileInfo(text, r));
    EXPECT_NE(Log().find("Error occurred reading MPx header, or invalid MPx header - " + text),
              std::string::npos);
}

// Reading the file once gives what the readers that open it by path give: tags larger than
// the first read, several tags in front of the audio, a tag claiming more than the file holds,
// a version 2.2 tag left to the fallback reader, an ID3v1 tag behind the audio.
TEST_F(FileInfo, OneReadAgreesWithThePathReaders) {
    const Bytes audio = ReadBytes(Mp3("tone.mp3", "-b 128"));
    TMyMpegInfo v1_record;
    v1_record.track_title = "Old Title";
    v1_record.genre = "Rock";
    const auto v1 = BuildID3v1Tag(v1_record, GenreList::BuiltIn());
    const Bytes v1_tag(v1.begin(), v1.end());
    const Bytes small = Tag(Join({TextFrame("TIT2", "Small , title"), TextFrame("TRCK", "3/9"),
                                  TextFrame("TCON", "(17)"), Bytes(100)}));
    const Bytes large =
        Tag(Join({TextFrame("TIT2", "Large", true), TextFrame("TALB", "Album", true),
                  Frame("PRIV", Bytes(40000, 7), true), Bytes(3000)}),
            4);
    Bytes past_end = Tag(TextFrame("TIT2", "Past"));
    past_end[6] = 0x7F; // about 256 MB claimed
    const Bytes v22 = Tag(Join({ToBytes("TT2"), Bytes{0, 0, 5, 0}, ToBytes("Song"), Bytes(10)}), 2);
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"small tag and ID3v1", Join({small, audio, v1_tag})},
        {"large tag", Join({large, audio})},
        {"two tags", Join({small, large, audio})},
        {"tag past the end", Join({past_end, audio})},
        {"version 2.2", Join({v22, audio})},
        {"only ID3v1", Join({audio, v1_tag})},
        {"no tags", audio},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder_.File(std::string(c.name) + ".mp3");
        WriteBytes(path, c.bytes);
        TMyMpegInfo once;
        const bool read = reader_.ReadFileInfo(path, once);

        TAudioInfo info;
        info.SetSearchLimit(TAudioInfo::kProgramSearchLimit);
        const bool header = info.LoadFromFile(path) == MpegStatus::Ok;
        EXPECT_EQ(read, header);
        if (!header) {
            continue;
        }
        EXPECT_EQ(once.playing_time, std::to_string(info.Duration()));
        EXPECT_EQ(once.sample_rate, std::to_string(info.FrameHeader().SampleRate()));
        EXPECT_EQ(once.mode, info.FrameHeader().ChannelModeName());
        TMyMpegInfo by_path;
        ReadTags(path, by_path, TagReadMode::Both, GenreList::BuiltIn());
        EXPECT_EQ(once.track_title, by_path.track_title);
        EXPECT_EQ(once.album_title, by_path.album_title);
        EXPECT_EQ(once.genre, by_path.genre);
        EXPECT_EQ(once.comment, by_path.comment);
        EXPECT_EQ(once.track_number, NormaliseTrackNumber(by_path.track_number));
        EXPECT_EQ(once.id3_version, by_path.id3_version);
        EXPECT_EQ(once.has_id3v1, by_path.has_id3v1);
        EXPECT_EQ(once.has_id3v2, by_path.has_id3v2);
        EXPECT_EQ(once.file_size_text, FormatFileSize(static_cast<std::int64_t>(c.bytes.size())));
    }
}

TEST_F(FileInfo, ReadOnlyPipesAndUnreadableFiles) {
    const std::string path = Mp3("tone.mp3", "-b 64");
    chmod(path.c_str(), 0444);
    TMyMpegInfo r;
    ASSERT_TRUE(reader_.ReadFileInfo(path, r));
    EXPECT_EQ(r.read_only, 1);

    // A FIFO with a music name is not a file: it is neither waited on nor read.
    const std::string pipe = folder_.File("pipe.mp3");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    EXPECT_FALSE(reader_.ReadFileInfo(pipe, r));
    EXPECT_EQ(r.online, 0);

    if (geteuid() != 0) { // root reads whatever the permissions say
        const std::string locked = Mp3("locked.mp3", "-b 64");
        chmod(locked.c_str(), 0000);
        EXPECT_FALSE(reader_.ReadFileInfo(locked, r));
        EXPECT_EQ(r.online, 1); // there, but its header cannot be read: logged
        EXPECT_NE(
            Log().find("Error occurred reading MPx header, or invalid MPx header - " + locked),
            std::string::npos);
    }
}

TEST_F(FileInfo, SecondOpinionDecidesWhenNoFrameIsFound) {
    // Audio behind more junk than the first-frame search covers.
    const std::string tone = Mp3("tone.mp3", "-b 64");
    const std::string path = folder_.File("junk.mp3");
    Bytes bytes(TAudioInfo::kProgramSearchLimit + 4096, 0);
    const Bytes audio = ReadBytes(tone);
    bytes.insert(bytes.end(), audio.begin(), audio.end());
    WriteBytes(path, bytes);
    TMyMpegInfo r;
    ASSERT_TRUE(reader_.ReadFileInfo(path, r));
    EXPECT_EQ(r.bit_rate, "64");
    EXPECT_EQ(r.mode, "Mono");

    int asked = 0;
    reader_.SetMpegQueryFunction([&](const std::string&, MpegQueryResult&) {
        ++asked;
        return false;
    });
    EXPECT_FALSE(reader_.ReadFileInfo(path, r));
    EXPECT_EQ(asked, 1);
}

} // namespace
} // namespace jk::metadata
