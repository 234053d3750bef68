/*
 * Checks TWAVFile's reading of WAV headers in two ways: against files generated by sox and
 * measured with ffprobe, and against byte images built by the Riff helper below. Each test loads
 * through LoadFromFile or LoadFromMemory and then compares the returned WavStatus and the reported
 * fields. The crafted images cover walking past other chunks, the extensible format, data chunks
 * whose size field disagrees with the bytes present, and malformed input, where each failure must
 * also leave zero durations. The last test checks that load failures reach the event log together
 * with the path.
 */
#include "metadata/WavInfo.h"

#include "TagTestSupport.h"
#include "core/EventLog.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace jk::metadata {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

using test::KeyValueLines;
using test::Output;

// Gives each test its own temporary folder; File turns a bare name into a path inside it.
class WavFolder : public ::testing::Test {
protected:
    std::string File(const std::string& name) const { return folder_.File(name); }

    jk::test::TempFolder folder_{"jk_wav"};
};

// One sox run: rate, channels and bits go to sox's -r, -c and -b, and format is the TWAVFile
// format tag the result must report.
struct SoxCase {
    const char* name;
    int bits;
    int channels;
    int rate;
    const char* encoding; // sox -e
    std::uint16_t format;
};

// Each name also becomes the suffix of its test instance (see the generator at the instantiation);
// only the 32-bit case is floating point.
const SoxCase kSoxCases[] = {
    {"u8_mono_22k", 8, 1, 22050, "unsigned-integer", TWAVFile::kFormatPcm},
    {"u8_stereo_44k", 8, 2, 44100, "unsigned-integer", TWAVFile::kFormatPcm},
    {"s16_mono_44k", 16, 1, 44100, "signed-integer", TWAVFile::kFormatPcm},
    {"s16_stereo_48k", 16, 2, 48000, "signed-integer", TWAVFile::kFormatPcm},
    {"s24_mono_48k", 24, 1, 48000, "signed-integer", TWAVFile::kFormatPcm},
    {"s24_stereo_96k", 24, 2, 96000, "signed-integer", TWAVFile::kFormatPcm},
    {"f32_stereo_44k", 32, 2, 44100, "floating-point", TWAVFile::kFormatFloat},
};

class WavSoxTest : public WavFolder, public ::testing::WithParamInterface<SoxCase> {};

TEST_P(WavSoxTest, AgreesWithFfprobe) {
    const SoxCase& c = GetParam();
    const std::string path = File("tone.wav");
    // Makes 1.7 s of a 440 Hz sine; the path is wrapped in single quotes for the shell.
    const std::string command = "sox -V1 -n -r " + std::to_string(c.rate) + " -c " +
                                std::to_string(c.channels) + " -b " + std::to_string(c.bits) +
                                " -e " + c.encoding + " '" + path + "' synth 1.7 sine 440";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    TWAVFile wav;
    ASSERT_EQ(wav.LoadFromFile(path), WavStatus::Ok);
    // With default=nw=1, ffprobe prints plain key=value lines without section wrappers, which
    // KeyValueLines splits at '='.
    auto probe = KeyValueLines(Output("ffprobe -v error -select_streams a:0 -show_entries "
                                      "stream=duration,sample_rate,channels,bits_per_sample "
                                      "-of default=nw=1 '" +
                                      path + "'"),
                               '=');
    // An empty value (for example, when ffprobe could not run) stops the test here instead of
    // making std::stoul throw.
    ASSERT_FALSE(probe["sample_rate"].empty());
    EXPECT_EQ(wav.SampleRate(), static_cast<std::uint32_t>(std::stoul(probe["sample_rate"])));
    EXPECT_EQ(wav.Channels(), std::stoi(probe["channels"]));
    EXPECT_EQ(wav.BitsPerSample(), c.bits);
    EXPECT_EQ(wav.FormatTag(), c.format);
    EXPECT_NEAR(wav.Duration(), std::stod(probe["duration"]), 0.001);
    EXPECT_EQ(wav.DurationMs(), 1700);
    // Apart from the pad byte, the data chunk runs to the end of the file. For u8_mono_22k, 1.7 ×
    // 22050 = 37485 one-byte frames is an odd size, so the file is one byte longer than DataOffset
    // + DataSize.
    EXPECT_EQ(wav.FileLength(), static_cast<std::int64_t>(fs::file_size(path)));
    // An odd-sized data chunk is followed by a pad byte.
    EXPECT_EQ(wav.DataOffset() + wav.DataSize() + wav.DataSize() % 2,
              static_cast<std::int64_t>(fs::file_size(path)));
}

// Instances are named after SoxCase::name, for example
// Sox/WavSoxTest.AgreesWithFfprobe/s16_mono_44k.
INSTANTIATE_TEST_SUITE_P(Sox, WavSoxTest, ::testing::ValuesIn(kSoxCases),
                         [](const ::testing::TestParamInfo<SoxCase>& param) {
                             return std::string(param.param.name);
                         });

// Builds RIFF files chunk by chunk.
class Riff {
public:
    // Writes the 12-byte RIFF header; tests that want only a chunk's bytes build one and skip
    // these first 12. Put copies exactly four characters, so form must be at least four long.
    explicit Riff(const char* form = "WAVE") {
        Put("RIFF");
        Put32(0); // patched by Bytes()
        Put(form);
    }
    // A claimed_size of 0 or more is written in place of the real length so that tests can make a
    // chunk lie about its size. The pad byte follows the real body size, not the claimed one.
    Riff& Chunk(const char* id, const Bytes& body, std::int64_t claimed_size = -1) {
        Put(id);
        Put32(claimed_size < 0 ? static_cast<std::uint32_t>(body.size())
                               : static_cast<std::uint32_t>(claimed_size));
        data_.insert(data_.end(), body.begin(), body.end());
        if (body.size() % 2 == 1) {
            data_.push_back(0);
        }
        return *this;
    }
    // Writes the 16-byte PCM format body: block align = channels × bits / 8 and byte rate = rate ×
    // align. For example, 2 channels at 16 bits give align 4, and at 44100 Hz a byte rate of
    // 176400.
    Riff& Fmt(std::uint16_t tag, int channels, std::uint32_t rate, int bits) {
        Bytes b;
        const int align = channels * bits / 8;
        Le16(b, tag);
        Le16(b, static_cast<std::uint16_t>(channels));
        Le32(b, rate);
        Le32(b, rate * static_cast<std::uint32_t>(align));
        Le16(b, static_cast<std::uint16_t>(align));
        Le16(b, static_cast<std::uint16_t>(bits));
        return Chunk("fmt ", b);
    }
    // Works on a copy, so the builder is left unchanged and can be built again; the RIFF size
    // counts everything after its own 8-byte header.
    Bytes Build() const {
        Bytes out = data_;
        const auto size = static_cast<std::uint32_t>(out.size() - 8);
        std::memcpy(out.data() + 4, &size, 4); // little-endian host
        return out;
    }
    // Writes the low byte first, as RIFF requires.
    static void Le16(Bytes& b, std::uint16_t v) {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    static void Le32(Bytes& b, std::uint32_t v) {
        Le16(b, static_cast<std::uint16_t>(v));
        Le16(b, static_cast<std::uint16_t>(v >> 16));
    }

private:
    void Put(const char* four) { data_.insert(data_.end(), four, four + 4); }
    void Put32(std::uint32_t v) { Le32(data_, v); }
    Bytes data_;
};

TEST(WavCrafted, ChunksBeforeTheDataAreWalked) {
    // An odd-sized chunk (padded), a LIST chunk, then the format and data.
    const Bytes wav = Riff()
                          .Chunk("junk", Bytes(5, 1))
                          .Chunk("LIST", Bytes(40, 2))
                          .Fmt(TWAVFile::kFormatPcm, 2, 44100, 16)
                          .Chunk("data", Bytes(44100 * 4 * 2, 0))
                          .Build();
    TWAVFile info;
    ASSERT_EQ(info.LoadFromMemory(wav.data(), wav.size()), WavStatus::Ok);
    // 12-byte RIFF header, junk 8 + 5 + 1 pad = 14, LIST 8 + 40 = 48, fmt 8 + 16 = 24, then the
    // data chunk's own 8-byte header: 106.
    EXPECT_EQ(info.DataOffset(), 12 + 14 + 48 + 24 + 8);
    // 352800 bytes in 4-byte stereo 16-bit frames is 88200 frames, which is 2 s at 44100 Hz.
    EXPECT_EQ(info.DataSize(), 44100 * 8);
    EXPECT_EQ(info.DurationMs(), 2000);
}

TEST(WavCrafted, ExtensibleFormatGivesItsSubFormat) {
    // 40-byte format body: the 16 base bytes, the 2-byte extension size, then 22 extension bytes;
    // resize zero-fills the rest of the sub-format GUID.
    Bytes fmt;
    Riff::Le16(fmt, TWAVFile::kFormatExtensible);
    Riff::Le16(fmt, 2);
    Riff::Le32(fmt, 48000);
    Riff::Le32(fmt, 48000 * 6);
    Riff::Le16(fmt, 6);
    Riff::Le16(fmt, 24);
    Riff::Le16(fmt, 22);                     // extension size
    Riff::Le16(fmt, 24);                     // valid bits
    Riff::Le32(fmt, 3);                      // channel mask
    Riff::Le16(fmt, TWAVFile::kFormatFloat); // sub-format GUID, first two bytes
    fmt.resize(40, 0);
    const Bytes wav = Riff().Chunk("fmt ", fmt).Chunk("data", Bytes(48000 * 6, 0)).Build();
    TWAVFile info;
    ASSERT_EQ(info.LoadFromMemory(wav.data(), wav.size()), WavStatus::Ok);
    // The reported tag is the sub-format taken from the GUID, not the extensible tag itself.
    EXPECT_EQ(info.FormatTag(), TWAVFile::kFormatFloat);
    // 288000 bytes in 6-byte frames (2 channels × 24 bits) is 48000 frames, one second at 48000
    // Hz.
    EXPECT_EQ(info.DurationMs(), 1000);
}

TEST(WavCrafted, HighSampleRateKeepsAllItsBits) {
    const Bytes wav =
        Riff().Fmt(TWAVFile::kFormatPcm, 2, 192000, 16).Chunk("data", Bytes(768000, 0)).Build();
    TWAVFile info;
    ASSERT_EQ(info.LoadFromMemory(wav.data(), wav.size()), WavStatus::Ok);
    // 192000 does not fit in 16 bits, so this fails if the rate is narrowed anywhere on the way.
    EXPECT_EQ(info.SampleRate(), 192000u);
    // 768000 bytes in 4-byte frames is 192000 frames, one second.
    EXPECT_EQ(info.DurationMs(), 1000);
}

TEST(WavCrafted, DataSizeIsWhatIsPresent) {
    struct Case {
        const char* name;
        std::int64_t claimed;
    };
    for (const Case& c : {Case{"cut off: claims a second, holds half", 176400},
                          Case{"streamed: unknown size", 0xFFFFFFFF}}) {
        SCOPED_TRACE(c.name);
        // The file holds only a format chunk; the data chunk's 8-byte header (taken without its
        // RIFF header) and 88200 zero bytes are appended after it. The outer RIFF size is left
        // covering the format chunk only.
        Bytes wav = Riff().Fmt(TWAVFile::kFormatPcm, 2, 44100, 16).Build();
        const Bytes head = Riff().Chunk("data", {}, c.claimed).Build();
        wav.insert(wav.end(), head.begin() + 12, head.end());
        wav.resize(wav.size() + 88200, 0);
        TWAVFile info;
        ASSERT_EQ(info.LoadFromMemory(wav.data(), wav.size()), WavStatus::Ok);
        // Both claims (176400 bytes, one second of 4-byte frames at 44100 Hz, and 0xFFFFFFFF) are
        // cut back to the 88200 bytes present: 22050 frames, 500 ms.
        EXPECT_EQ(info.DataSize(), 88200);
        EXPECT_EQ(info.DurationMs(), 500);
    }
}

TEST(WavCrafted, DamagedAndForeignInput) {
    // Format chunk followed by 1000 empty 8-byte junk chunks and no data; the chunk walk must
    // reach the end and report NoData.
    Bytes many_chunks = Riff().Fmt(TWAVFile::kFormatPcm, 1, 8000, 8).Build();
    for (int i = 0; i < 1000; ++i) {
        const Bytes chunk = Riff().Chunk("junk", {}).Build();
        many_chunks.insert(many_chunks.end(), chunk.begin() + 12, chunk.end());
    }
    const Bytes short_fmt = Riff().Chunk("fmt ", Bytes(14, 1)).Chunk("data", Bytes(4, 0)).Build();
    struct Case {
        const char* name;
        Bytes data;
        WavStatus status;
    };
    // Fewer than 12 bytes gives TooShort; a form other than WAVE gives NotWave. A format body
    // shorter than 16 bytes, or cut off by the end of the file, gives NoFormat. Three channels, a
    // zero rate or zero bits give Unsupported. A chunk that claims to run past the end stops the
    // walk with NoData.
    const Case cases[] = {
        {"nothing", {}, WavStatus::TooShort},
        {"eleven bytes", Bytes(11, 'R'), WavStatus::TooShort},
        {"not RIFF", Riff("AVI ").Build(), WavStatus::NotWave},
        {"RIFF header only", Riff().Build(), WavStatus::NoFormat},
        {"no format", Riff().Chunk("data", Bytes(100, 0)).Build(), WavStatus::NoFormat},
        {"format chunk too short", short_fmt, WavStatus::NoFormat},
        {"format chunk cut off", Riff().Chunk("fmt ", Bytes(6, 1), 16).Build(),
         WavStatus::NoFormat},
        {"no data", Riff().Fmt(TWAVFile::kFormatPcm, 2, 44100, 16).Build(), WavStatus::NoData},
        {"three channels",
         Riff().Fmt(TWAVFile::kFormatPcm, 3, 44100, 16).Chunk("data", Bytes(6, 0)).Build(),
         WavStatus::Unsupported},
        {"zero rate", Riff().Fmt(TWAVFile::kFormatPcm, 2, 0, 16).Chunk("data", Bytes(4, 0)).Build(),
         WavStatus::Unsupported},
        {"zero bits",
         Riff().Fmt(TWAVFile::kFormatPcm, 2, 44100, 0).Chunk("data", Bytes(4, 0)).Build(),
         WavStatus::Unsupported},
        {"chunk size past the end",
         Riff()
             .Fmt(TWAVFile::kFormatPcm, 1, 8000, 8)
             .Chunk("junk", Bytes(8, 0), 0xFFFFFFF0)
             .Build(),
         WavStatus::NoData},
        {"a thousand empty chunks", many_chunks, WavStatus::NoData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TWAVFile info;
        EXPECT_EQ(info.LoadFromMemory(c.data.data(), c.data.size()), c.status);
        // Whatever the status, a failed load must leave the object invalid with zero durations.
        EXPECT_FALSE(info.Valid());
        EXPECT_EQ(info.Duration(), 0.0);
        EXPECT_EQ(info.DurationMs(), 0);
    }
}

TEST_F(WavFolder, FailuresAreLoggedWithThePath) {
    const std::string log = File("events.log");
    // Routes the event log to a file in the test folder so its text can be searched afterwards.
    jk::core::EventLog::Instance().SetFileName(log);
    const std::string empty = File("empty.wav");
    // Creates a zero-byte file, which must be rejected as TooShort rather than OpenFailed.
    std::ofstream(empty).close();
    const std::string missing = File("missing.wav");
    TWAVFile info;
    EXPECT_EQ(info.LoadFromFile(empty), WavStatus::TooShort);
    EXPECT_EQ(info.LoadFromFile(missing), WavStatus::OpenFailed);
    jk::core::EventLog::Instance().SetFileName("");
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // Each failure line must hold the status text, " - ", then the path.
    EXPECT_NE(text.find(std::string(WavStatusText(WavStatus::TooShort)) + " - " + empty),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(std::string(WavStatusText(WavStatus::OpenFailed)) + " - " + missing),
              std::string::npos)
        << text;
}

} // namespace
} // namespace jk::metadata
