// Header information of MP3 and MP2 files made by real encoders, compared with what two
// independent readers (mutagen and ffprobe) report for the same files.

#include "metadata/MpegInfo.h"

#include "TagTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

namespace jk::metadata {
namespace {

namespace fs = std::filesystem;

using test::KeyValueLines;
using test::Output;

using jk::test::RunQuiet;

using jk::test::TempFolder;

// What mutagen reports: length (s), bit rate (bit/s), sample rate, mode 0-3, bitrate mode
// (0 unknown, 1 CBR, 2 VBR, 3 ABR).
struct MutagenInfo {
    double length = 0;
    long bit_rate = 0;
    int sample_rate = 0;
    int mode = -1;
    int bitrate_mode = -1;
};

MutagenInfo ReadWithMutagen(const std::string& path) {
    const std::string out =
        Output("/usr/bin/python3 -c \"import sys;from mutagen.mp3 import MP3;"
               "i=MP3(sys.argv[1]).info;"
               "print(i.length,i.bitrate,i.sample_rate,int(i.mode),int(i.bitrate_mode))\" '" +
               path + "'");
    MutagenInfo info;
    std::istringstream in(out);
    in >> info.length >> info.bit_rate >> info.sample_rate >> info.mode >> info.bitrate_mode;
    return info;
}

std::map<std::string, std::string> ReadWithFfprobe(const std::string& path) {
    const std::string out = Output("ffprobe -v error -select_streams a:0 -show_entries "
                                   "stream=duration,sample_rate,channels,bit_rate "
                                   "-of default=nw=1 '" +
                                   path + "'");
    return KeyValueLines(out, '=');
}

struct EncodedCase {
    const char* name;
    int rate;           // Hz of the tone and of the encoded file
    int channels;       // of the tone
    const char* encode; // the encoder command, with IN and OUT put in below
    int version;        // expected MPEG version (3 = 2.5)
    int layer;
};

const EncodedCase kCases[] = {
    {"cbr128_joint_44k", 44100, 2, "lame --quiet -b 128 IN OUT", 1, 3},
    {"cbr192_stereo_48k", 48000, 2, "lame --quiet -b 192 -m s IN OUT", 1, 3},
    {"cbr64_mono_32k", 32000, 1, "lame --quiet -b 64 -m m IN OUT", 1, 3},
    {"cbr128_dual_44k", 44100, 2, "lame --quiet -b 128 -m d IN OUT", 1, 3},
    {"vbr_v2_44k", 44100, 2, "lame --quiet -V 2 IN OUT", 1, 3},
    {"vbr_v6_mono_48k", 48000, 1, "lame --quiet -V 6 -m m IN OUT", 1, 3},
    {"abr160_44k", 44100, 2, "lame --quiet --abr 160 IN OUT", 1, 3},
    {"cbr64_22k", 22050, 2, "lame --quiet -b 64 --resample 22.05 IN OUT", 2, 3},
    {"vbr_v5_24k", 24000, 2, "lame --quiet -V 5 --resample 24 IN OUT", 2, 3},
    {"cbr32_mono_16k", 16000, 1, "lame --quiet -b 32 -m m --resample 16 IN OUT", 2, 3},
    {"cbr16_8k", 8000, 2, "lame --quiet -b 16 --resample 8 IN OUT", 3, 3},
    {"vbr_v6_11k", 11025, 2, "lame --quiet -V 6 --resample 11.025 IN OUT", 3, 3},
    {"cbr24_mono_12k", 12000, 1, "lame --quiet -b 24 -m m --resample 12 IN OUT", 3, 3},
    {"cbr128_no_info_44k", 44100, 2, "lame --quiet -t -b 128 IN OUT", 1, 3},
    {"cbr48_no_info_22k", 22050, 1, "lame --quiet -t -b 48 -m m --resample 22.05 IN OUT", 2, 3},
    {"cbr32_no_info_8k", 8000, 1, "lame --quiet -t -b 32 -m m --resample 8 IN OUT", 3, 3},
    {"layer2_192_48k", 48000, 2, "ffmpeg -v error -i IN -c:a mp2 -b:a 192k -f mp2 OUT", 1, 2},
    {"layer2_64_mono_24k", 24000, 1, "ffmpeg -v error -i IN -c:a mp2 -b:a 64k -f mp2 OUT", 2, 2},
};

class MpegInfoToolsTest : public ::testing::TestWithParam<EncodedCase> {};

// Checks our reading of `path` against mutagen and ffprobe.
void ExpectAgreement(const std::string& path, const EncodedCase& c) {
    TAudioInfo info;
    ASSERT_EQ(info.LoadFromFile(path), MpegStatus::Ok);
    const TMpegFrameHdr& header = info.FrameHeader();
    ASSERT_TRUE(header.Valid());
    EXPECT_EQ(header.Version(), c.version);
    EXPECT_EQ(header.Layer(), c.layer);

    const MutagenInfo mutagen = ReadWithMutagen(path);
    auto ffprobe = ReadWithFfprobe(path);
    ASSERT_GT(mutagen.sample_rate, 0) << "mutagen could not read " << path;
    ASSERT_FALSE(ffprobe["sample_rate"].empty()) << "ffprobe could not read " << path;

    EXPECT_EQ(header.SampleRate(), c.rate);
    EXPECT_EQ(header.SampleRate(), mutagen.sample_rate);
    EXPECT_EQ(header.SampleRate(), std::stoi(ffprobe["sample_rate"]));
    EXPECT_EQ(header.ChannelMode(), mutagen.mode);
    EXPECT_EQ(header.ChannelMode() == 3 ? 1 : 2, std::stoi(ffprobe["channels"]));

    const bool mutagen_vbr = mutagen.bitrate_mode == 2 || mutagen.bitrate_mode == 3;
    EXPECT_EQ(info.VBR(), mutagen_vbr);

    // Playing time: within one frame of mutagen, which leaves out the encoder's delay and
    // padding as the player does.
    const double frame_seconds = double(header.SamplesPerFrame()) / header.SampleRate();
    EXPECT_NEAR(info.Duration() / 1000.0, mutagen.length, frame_seconds);
    // ffprobe counts whole frames: compare the frames we know of.
    const double ffprobe_seconds = std::stod(ffprobe["duration"]);
    const double our_frames_seconds =
        info.HeaderKind() == TAudioInfo::VbrHeader::None
            ? info.Duration() / 1000.0
            : double(info.FrameCount()) * header.SamplesPerFrame() / header.SampleRate();
    EXPECT_NEAR(our_frames_seconds, ffprobe_seconds, frame_seconds);

    if (info.VBR()) {
        // An average: the readers differ in whether the header frame counts, so within what
        // one frame's bytes make of the average.
        const double slack = header.FrameLength() * 8.0 / (info.Duration() / 1000.0) + 1;
        EXPECT_NEAR(double(info.BitRate()), double(mutagen.bit_rate), slack);
        EXPECT_NEAR(double(info.BitRate()), std::stod(ffprobe["bit_rate"]), slack);
    } else {
        EXPECT_EQ(info.BitRate(), header.BitRateBps());
        EXPECT_EQ(info.BitRate(), std::stol(ffprobe["bit_rate"]));
        EXPECT_NEAR(double(info.BitRate()), double(mutagen.bit_rate), 0.001 * info.BitRate());
    }
}

TEST_P(MpegInfoToolsTest, AgreesWithMutagenAndFfprobe) {
    const EncodedCase& c = GetParam();
    TempFolder folder;
    const std::string wav = folder.File("tone.wav");
    const std::string mp3 = folder.File("tone.mp3");
    ASSERT_TRUE(RunQuiet("sox -n -r " + std::to_string(c.rate) + " -c " +
                         std::to_string(c.channels) + " -b 16 '" + wav +
                         "' synth 3.1 sine 300-900"));
    std::string command = c.encode;
    command.replace(command.find("IN"), 2, "'" + wav + "'");
    command.replace(command.find("OUT"), 3, "'" + mp3 + "'");
    ASSERT_TRUE(RunQuiet(command)) << command;
    {
        SCOPED_TRACE("plain file");
        ExpectAgreement(mp3, c);
    }
    // The same audio behind an ID3v2 tag with room to spare, and with an ID3v1 tag at the end.
    ASSERT_TRUE(RunQuiet("id3v2 -1 -t 'Tagged' -a 'Someone' '" + mp3 + "'"));
    ASSERT_TRUE(RunQuiet("/usr/bin/mid3v2 -t 'Tagged title' -a 'Someone' --TXXX 'pad:" +
                         std::string(3000, 'x') + "' '" + mp3 + "'"));
    {
        SCOPED_TRACE("with ID3v2 and ID3v1 tags");
        TAudioInfo info;
        ASSERT_EQ(info.LoadFromFile(mp3), MpegStatus::Ok);
        EXPECT_GT(info.Id3v2Size(), 3000);
        EXPECT_EQ(info.FirstFramePos(), info.Id3v2Size());
        EXPECT_TRUE(info.ID3v1().Present());
        ExpectAgreement(mp3, c);
    }
}

INSTANTIATE_TEST_SUITE_P(Encoders, MpegInfoToolsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EncodedCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
} // namespace jk::metadata
