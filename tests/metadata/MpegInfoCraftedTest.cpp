// TAudioInfo over small streams built here byte by byte: frame search, tags around the audio,
// variable-bit-rate headers and damaged or hostile input.

#include "metadata/MpegInfo.h"

#include "core/EventLog.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace jk::metadata {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// MPEG-1 layer III, 128 kbit/s, 44100 Hz, joint stereo: 417-byte frames.
constexpr std::uint8_t kFrame128[4] = {0xFF, 0xFB, 0x90, 0x40};
// This is 144 x 128000 / 44100 = 417.96, truncated; the expected sizes and durations below are
// derived from it.
constexpr int kFrame128Length = 417;

// Builds count back-to-back frames, each being the header followed by zeros up to the decoded
// length, so each frame ends exactly where the next header starts.
Bytes Frames(const std::uint8_t* header, int count) {
    TMpegFrameHdr h;
    EXPECT_TRUE(h.Decode(header, 4));
    Bytes out;
    for (int i = 0; i < count; ++i) {
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(h.FrameLength()), 0);
        std::memcpy(out.data() + at, header, 4);
    }
    return out;
}

void Append(Bytes& to, const Bytes& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// Writes v most significant byte first into b[at] to b[at + 3]; the caller must make sure those
// four bytes exist.
void PutBigEndian(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v >> 24);
    b[at + 1] = static_cast<std::uint8_t>(v >> 16);
    b[at + 2] = static_cast<std::uint8_t>(v >> 8);
    b[at + 3] = static_cast<std::uint8_t>(v);
}

// An ID3v2 tag header with the given body size; `footer` sets the version 2.4 footer flag.
Bytes Id3v2(std::uint32_t body, bool footer = false, std::uint8_t fill = 0) {
    // Bytes 6 to 9 hold the body size in syncsafe form, seven bits per byte, so sizes up to 2^28 -
    // 1 fit.
    Bytes tag = {'I',
                 'D',
                 '3',
                 4,
                 0,
                 static_cast<std::uint8_t>(footer ? 0x10 : 0),
                 static_cast<std::uint8_t>((body >> 21) & 0x7F),
                 static_cast<std::uint8_t>((body >> 14) & 0x7F),
                 static_cast<std::uint8_t>((body >> 7) & 0x7F),
                 static_cast<std::uint8_t>(body & 0x7F)};
    // The body and, when the footer flag is set, ten more bytes are all filled with fill, so the
    // footer carries no signature and only the flag and the size tell where the tag ends:
    // Id3v2(257, true) spans 10 + 257 + 10 = 277 bytes.
    tag.resize(tag.size() + body + (footer ? 10 : 0), fill);
    return tag;
}

// A 128 kbit/s stream whose first frame carries a Xing or Info header with every field, and an
// optional LAME tag with the encoder delay and padding.
Bytes XingStream(const char* id, int frames_after, std::uint32_t claimed_frames,
                 std::uint32_t claimed_bytes, int delay = -1, int padding = 0) {
    Bytes out = Frames(kFrame128, 1 + frames_after);
    // The 4-byte header plus the 32 bytes of MPEG-1 stereo side information.
    const std::size_t x = 36; // MPEG-1, not mono
    std::memcpy(out.data() + x, id, 4);
    // Flags 0x0F announce the frame count, byte count, TOC and quality, so all four follow in that
    // order.
    PutBigEndian(out, x + 4, 0x0F);
    PutBigEndian(out, x + 8, claimed_frames);
    PutBigEndian(out, x + 12, claimed_bytes);
    // TOC entry i is 2 x i, which lets the tests check that entry 99 is 198.
    for (int i = 0; i < 100; ++i) {
        out[x + 16 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 2);
    }
    PutBigEndian(out, x + 116, 57);
    if (delay >= 0) {
        std::memcpy(out.data() + x + 120, "LAME3.100", 9);
        // Delay and padding are two 12-bit values packed into three bytes, 21 bytes into the LAME
        // tag, so padding must stay below 4096. Delay 576 (0x240) and padding 1000 (0x3E8) give
        // 0x24, 0x03 and 0xE8.
        const std::size_t d = x + 120 + 21;
        out[d] = static_cast<std::uint8_t>(delay >> 4);
        out[d + 1] = static_cast<std::uint8_t>(((delay & 0x0F) << 4) | (padding >> 8));
        out[d + 2] = static_cast<std::uint8_t>(padding & 0xFF);
    }
    return out;
}

// With no VBR header the counts come from the size: 50 x 417 = 20850 bytes, and 20850 / 417 = 50
// frames.
TEST(MpegInfoCrafted, CbrStreamFromFileSize) {
    const Bytes data = Frames(kFrame128, 50);
    TAudioInfo info;
    ASSERT_EQ(info.LoadFromMemory(data.data(), data.size()), MpegStatus::Ok);
    EXPECT_EQ(info.FirstFramePos(), 0);
    EXPECT_FALSE(info.VBR());
    EXPECT_EQ(info.HeaderKind(), TAudioInfo::VbrHeader::None);
    EXPECT_EQ(info.AudioSize(), 50 * kFrame128Length);
    EXPECT_EQ(info.FrameCount(), 50);
    EXPECT_EQ(info.BitRate(), 128000);
    EXPECT_EQ(info.Duration(), 1303); // 20850 bytes x 8 / 128000 bit/s = 1.303125 s
}

// The 128 trailing bytes that start with TAG are left out of the audio, leaving the figures of the
// plain 50-frame stream.
TEST(MpegInfoCrafted, Id3v1TagIsNotAudio) {
    Bytes data = Frames(kFrame128, 50);
    Bytes tag(128, 0);
    std::memcpy(tag.data(), "TAGSome title", 13);
    Append(data, tag);
    TAudioInfo info;
    ASSERT_EQ(info.LoadFromMemory(data.data(), data.size()), MpegStatus::Ok);
    EXPECT_TRUE(info.ID3v1().Present());
    EXPECT_EQ(info.ID3v1().Title(), "Some title");
    EXPECT_EQ(info.AudioSize(), 50 * kFrame128Length);
    EXPECT_EQ(info.FrameCount(), 50);
    EXPECT_EQ(info.Duration(), 1303);
}

// Here the only frame is followed directly by the 128-byte tag, and the count must still come out
// as exactly 1.
TEST(MpegInfoCrafted, SingleFrameFollowedByTheId3v1Tag) {
    Bytes data = Frames(kFrame128, 1);
    Bytes tag(128, 0);
    std::memcpy(tag.data(), "TAG", 3);
    Append(data, tag);
    TAudioInfo info;
    ASSERT_EQ(info.LoadFromMemory(data.data(), data.size()), MpegStatus::Ok);
    EXPECT_EQ(info.FrameCount(), 1);
}

// The candidate at 10 predicts a successor at 10 + 417 = 427, which holds filler 0x11, so the
// search moves on to 1000.
TEST(MpegInfoCrafted, UnconfirmedCandidateIsSkipped) {
    // A valid-looking header whose successor is not a header, then the real stream.
    Bytes data(1000, 0x11);
    std::memcpy(data.data() + 10, kFrame128, 4);
    Append(data, Frames(kFrame128, 5));
    TAudioInfo info;
    ASSERT_EQ(info.LoadFromMemory(data.data(), data.size()), MpegStatus::Ok);
    EXPECT_EQ(info.FirstFramePos(), 1000);
}

// Byte 0x94 sets sample-rate index 1, which is 48000 Hz. The successor sits exactly where the
// candidate's length predicts, yet it belongs to another stream.
TEST(MpegInfoCrafted, SuccessorOfAnotherStreamDoesNotConfirm) {
    // At 10 a 44100 Hz header whose successor is a 48000 Hz header: not one stream.
    const std::uint8_t other[4] = {0xFF, 0xFB, 0x94, 0x40};
    Bytes data(1000, 0x11);
    std::memcpy(data.data() + 10, kFrame128, 4);
    std::memcpy(data.data() + 10 + kFrame128Length, other, 4);
    Append(data, Frames(kFrame128, 3));
    TAudioInfo info;
    ASSERT_EQ(info.LoadFromMemory(data.data(), data.size()), MpegStatus::Ok);
    EXPECT_EQ(info.FirstFramePos(), 1000);
}

// The default limit does not reach offset 20000. After SetSearchLimit with kProgramSearchLimit,
// the same object loads again and finds the stream there.
TEST(MpegInfoCrafted, SearchStopsAtTheSearchLimit) {
    Bytes data(20000, 0);
    Append(data, Frames(kFrame128, 5));
    TAudioInfo info;
    EXPECT_EQ(info.LoadFromMemory(data.data(), data.size()), MpegStatus::NoFrame);
    EXPECT_FALSE(info.FrameHeader().Valid());
    EXPECT_EQ(info.FirstFramePos(), -1);
    info.SetSearchLimit(TAudioInfo::kProgramSearchLimit);
    ASSERT_EQ(info.LoadFromMemory(data.data(), data.size()), MpegStatus::Ok);
    EXPECT_EQ(info.FirstFramePos(), 20000);
}

TEST(MpegInfoCrafted, SkipsId3v2TagsEvenWhenTheyHoldSyncBytes) {
    struct Case {
        const char* name;
        Bytes prefix;
        std::int64_t expected_pos;
    };
    // The first tag takes 10 + 300 = 310 bytes and the second 10 + 20 = 30, which gives 340.
    Bytes two_tags = Id3v2(300, false, 0xFF);
    Append(two_tags, Id3v2(20));
    const Case cases[] = {
        {"tag of 257 bytes full of 0xFF", Id3v2(257, false, 0xFF), 267},
        {"version 2.4 footer", Id3v2(257, true, 0xFF), 277},
        {"two tags in a row", two_tags, 340},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data = c.prefix;
        // Inside the tag, a complete fake stream that must not be taken.
        if (data.size() > 10 + 2 * kFrame128Length) {
            std::memcpy(data.data() + 12, kFrame128, 4);
        }
        Append(data, Frames(kFrame128, 4));
        TAudioInfo info;
        ASSERT_EQ(info.LoadFromMemory(data.data(), data.size()), MpegStatus::Ok);
        // Id3v2Size counts every tag before the audio, so in the last case it covers both tags.
        EXPECT_EQ(info.Id3v2Size(), c.expected_pos);
        EXPECT_EQ(info.FirstFramePos(), c.expected_pos);
        EXPECT_EQ(info.AudioSize(), 4 * kFrame128Length);
    }
}

// A tag claiming more than the data holds is taken as absent: the audio right behind its
// header is found.
TEST(MpegInfoCrafted, Id3v2SizePastTheEndIsNoTag) {
    // Setting data[6] to 0x7F makes the size 0x7F << 21 = 266,338,304 bytes, far past the data.
    // The tag is ignored, and the frames right after its 10 bytes are found.
    Bytes data = Id3v2(0);
    data[6] = 0x7F; // 256 MiB claimed
    Append(data, Frames(kFrame128, 4));
    TAudioInfo info;
    ASSERT_EQ(info.LoadFromMemory(data.data(), data.size()), MpegStatus::Ok);
    EXPECT_EQ(info.Id3v2Size(), 0);
    EXPECT_EQ(info.FirstFramePos(), 10);
    EXPECT_EQ(info.AudioSize(), 4 * kFrame128Length);
}

TEST(MpegInfoCrafted, XingHeaderGivesFramesBytesAndVbr) {
    // The claimed bytes include the header frame: 101 frames of 417 bytes.
    const std::uint32_t bytes = 101 * kFrame128Length;
    const Bytes data = XingStream("Xing", 100, 100, bytes);
    TAudioInfo info;
    ASSERT_EQ(info.LoadFromMemory(data.data(), data.size()), MpegStatus::Ok);
    EXPECT_TRUE(info.VBR());
    EXPECT_EQ(info.HeaderKind(), TAudioInfo::VbrHeader::Xing);
    EXPECT_EQ(info.XingFlags(), 0x0Fu);
    EXPECT_EQ(info.XingFrames(), 100u);
    EXPECT_EQ(info.XingBytes(), bytes);
    EXPECT_EQ(info.XingQuality(), 57u);
    EXPECT_EQ(info.XingTOC()[99], 198);
    EXPECT_EQ(info.FrameCount(), 100);
    EXPECT_EQ(info.AudioSize(), bytes);
    // 115200 / 44100 = 2.6122 s gives 2612 ms. The bit rate is 41700 x 8 x 44100 / 115200 =
    // 127706.25, truncated.
    EXPECT_EQ(info.Duration(), 2612); // 100 x 1152 / 44100 s
    // 100 frames of 417 bytes in 115200 samples at 44100 Hz.
    EXPECT_EQ(info.BitRate(), 127706);
}

TEST(MpegInfoCrafted, LameDelayAndPaddingAreNotPlayed) {
    // The 576 + 1000 = 1576 samples are removed from 115200: 113624 / 44100 s rounds to 2577 ms.
    const Bytes data = XingStream("Xing", 100, 100, 101 * kFrame128Length, 576, 1000);
    TAudioInfo info;
    ASSERT_EQ(info.LoadFromMemory(data.data(), data.size()), MpegStatus::Ok);
    EXPECT_EQ(info.EncoderDelay(), 576);
    EXPECT_EQ(info.EncoderPadding(), 1000);
    EXPECT_EQ(info.Duration(), std::lround((115200 - 1576) * 1000.0 / 44100));
    // A tag claiming more than the stream holds is not believed.
    const Bytes bogus = XingStream("Xing", 1, 1, 2 * kFrame128Length, 4000, 4000);
    ASSERT_EQ(info.LoadFromMemory(bogus.data(), bogus.size()), MpegStatus::Ok);
    EXPECT_EQ(info.Duration(), 26);
}

// 20850 bytes are present against 41700 claimed, which is one half, so the 100 claimed frames
// become 50 and 2612 ms becomes 1306.
TEST(MpegInfoCrafted, TruncatedXingStreamScalesDown) {
    // The header claims 100 frames; only 49 follow the header frame.
    const Bytes data = XingStream("Xing", 49, 100, 100 * kFrame128Length);
    TAudioInfo info;
    ASSERT_EQ(info.LoadFromMemory(data.data(), data.size()), MpegStatus::Ok);
    EXPECT_EQ(info.FrameCount(), 50);
    EXPECT_EQ(info.Duration(), 1306); // half of 2612 ms
    EXPECT_EQ(info.AudioSize(), 50 * kFrame128Length);
}

// The layout matches the Xing test, but the Info marker keeps VBR off, and the bit rate is the
// header's 128000.
TEST(MpegInfoCrafted, InfoHeaderIsConstantBitRate) {
    const Bytes data = XingStream("Info", 100, 100, 101 * kFrame128Length);
    TAudioInfo info;
    ASSERT_EQ(info.LoadFromMemory(data.data(), data.size()), MpegStatus::Ok);
    EXPECT_FALSE(info.VBR());
    EXPECT_EQ(info.HeaderKind(), TAudioInfo::VbrHeader::Info);
    EXPECT_EQ(info.FrameCount(), 100);
    EXPECT_EQ(info.BitRate(), 128000);
    EXPECT_EQ(info.Duration(), 2612);
}

TEST(MpegInfoCrafted, VbriHeader) {
    Bytes data = Frames(kFrame128, 61);
    // Offsets from 36 follow the VBRI layout: a two-byte version ending at 41, the byte count at
    // 46 and the frame count at 50, all big-endian.
    std::memcpy(data.data() + 36, "VBRI", 4);
    data[41] = 1;                                 // version
    PutBigEndian(data, 46, 61 * kFrame128Length); // bytes
    PutBigEndian(data, 50, 60);                   // frames
    TAudioInfo info;
    ASSERT_EQ(info.LoadFromMemory(data.data(), data.size()), MpegStatus::Ok);
    EXPECT_TRUE(info.VBR());
    EXPECT_EQ(info.HeaderKind(), TAudioInfo::VbrHeader::Vbri);
    EXPECT_EQ(info.FrameCount(), 60);
    // 60 x 1152 / 44100 s = 1567.3 ms, rounded to 1567.
    EXPECT_EQ(info.Duration(), std::lround(60 * 1152 * 1000.0 / 44100));
}

TEST(MpegInfoCrafted, LayerOneAndTwoStreams) {
    struct Case {
        const char* name;
        std::uint8_t header[4];
        int layer;
        std::int64_t duration_ms;
    };
    const Case cases[] = {
        {"layer I 384 kbit/s 48 kHz", {0xFF, 0xFF, 0xC4, 0x00}, 1, 800},   // 100 x 384 / 48000
        {"layer II 192 kbit/s 48 kHz", {0xFF, 0xFD, 0xA4, 0x00}, 2, 2400}, // 100 x 1152 / 48000
        {"MPEG-2 layer II 64 kbit/s 24 kHz mono", {0xFF, 0xF5, 0x84, 0xC0}, 2, 4800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes data = Frames(c.header, 100);
        TAudioInfo info;
        ASSERT_EQ(info.LoadFromMemory(data.data(), data.size()), MpegStatus::Ok);
        EXPECT_EQ(info.FrameHeader().Layer(), c.layer);
        EXPECT_EQ(info.FrameCount(), 100);
        EXPECT_EQ(info.Duration(), c.duration_ms);
    }
}

TEST(MpegInfoCrafted, DamagedAndForeignInput) {
    std::mt19937 random(1234);
    Bytes noise(200000);
    for (auto& b : noise) {
        b = static_cast<std::uint8_t>(random());
    }
    const std::string text = "This is not an MP3 file, whatever its name says.\n";
    Bytes free_format(1000, 0);
    // Bit-rate index 0 means free format. The header tests show Decode accepts it, yet the loader
    // must report NoFrame for this stream.
    const std::uint8_t free_header[4] = {0xFF, 0xFB, 0x00, 0x00};
    std::memcpy(free_format.data(), free_header, 4);
    struct Case {
        const char* name;
        Bytes data;
        MpegStatus status;
    };
    // Only empty input gives Empty. One complete header with nothing after it is accepted, but
    // three header bytes are not.
    const Case cases[] = {
        {"nothing", {}, MpegStatus::Empty},
        {"one byte", {0xFF}, MpegStatus::NoFrame},
        {"three bytes of header", {0xFF, 0xFB, 0x90}, MpegStatus::NoFrame},
        {"a header alone", {0xFF, 0xFB, 0x90, 0x40}, MpegStatus::Ok},
        {"random bytes", noise, MpegStatus::NoFrame},
        {"text", Bytes(text.begin(), text.end()), MpegStatus::NoFrame},
        {"free format", free_format, MpegStatus::NoFrame},
        {"ID3v2 header alone", Id3v2(0), MpegStatus::NoFrame},
        {"ID3v2 header cut short", {'I', 'D', '3', 3, 0, 0, 0, 0}, MpegStatus::NoFrame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAudioInfo info;
        EXPECT_EQ(info.LoadFromMemory(c.data.data(), c.data.size()), c.status);
        // After any failure, no header may stay valid, and Duration must report -1.
        if (c.status != MpegStatus::Ok) {
            EXPECT_FALSE(info.FrameHeader().Valid());
            EXPECT_EQ(info.Duration(), -1);
        }
    }
}

TEST(MpegInfoCrafted, HugeSourceIsReadOnlyInBoundedWindows) {
    // 100 GB of zeros: nothing to find, and only the search range is read.
    const std::int64_t size = 100'000'000'000;
    std::int64_t bytes_read = 0;
    // ReadAt gets an offset, a buffer and a count, and returns the number of bytes delivered,
    // which is fewer near the end.
    const TAudioInfo::ReadAt zeros = [&](std::int64_t offset, std::uint8_t* buffer,
                                         std::size_t count) -> std::int64_t {
        const auto n = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(count), size - offset));
        std::memset(buffer, 0, n);
        bytes_read += static_cast<std::int64_t>(n);
        return static_cast<std::int64_t>(n);
    };
    TAudioInfo info;
    info.SetSearchLimit(TAudioInfo::kProgramSearchLimit);
    EXPECT_EQ(info.LoadFromSource(zeros, size), MpegStatus::NoFrame);
    // Reading may go past the search range by less than 16384 bytes.
    EXPECT_LT(bytes_read, TAudioInfo::kProgramSearchLimit + 16384);

    // A constant-bit-rate stream of that size: 64-bit arithmetic, still bounded reading.
    bytes_read = 0;
    // Each byte is computed from its offset modulo 417, so any window looks like part of one long
    // run of 128 kbit/s frames.
    const TAudioInfo::ReadAt frames = [&](std::int64_t offset, std::uint8_t* buffer,
                                          std::size_t count) -> std::int64_t {
        for (std::size_t i = 0; i < count; ++i) {
            const std::int64_t at = offset + static_cast<std::int64_t>(i);
            const std::int64_t in_frame = at % kFrame128Length;
            buffer[i] = in_frame < 4 ? kFrame128[in_frame] : 0;
        }
        bytes_read += static_cast<std::int64_t>(count);
        return static_cast<std::int64_t>(count);
    };
    // 417,000,000,000 bytes make 1e9 frames, and the duration 417e9 x 8 / 128 = 26,062,500,000 ms
    // needs 64-bit values. Reading under 16384 bytes means the count is taken from the size, not
    // from walking the frames.
    const std::int64_t whole = 1'000'000'000LL * kFrame128Length;
    ASSERT_EQ(info.LoadFromSource(frames, whole), MpegStatus::Ok);
    EXPECT_EQ(info.FrameCount(), 1'000'000'000LL);
    EXPECT_EQ(info.Duration(), whole * 8 / 128);
    EXPECT_LT(bytes_read, 16384);
}

TEST(MpegInfoCrafted, ReadErrorsAreReported) {
    const Bytes data = Frames(kFrame128, 5);
    // A read whose range ends past fail_from returns -1, so each cut point makes some read fail.
    // Every case must then give ReadFailed, not NoFrame.
    for (std::int64_t fail_from : {0, 10, 500, 1900}) {
        SCOPED_TRACE(fail_from);
        const TAudioInfo::ReadAt failing = [&](std::int64_t offset, std::uint8_t* buffer,
                                               std::size_t count) -> std::int64_t {
            if (offset + static_cast<std::int64_t>(count) > fail_from) {
                return -1;
            }
            std::memcpy(buffer, data.data() + offset, count);
            return static_cast<std::int64_t>(count);
        };
        TAudioInfo info;
        EXPECT_EQ(info.LoadFromSource(failing, static_cast<std::int64_t>(data.size())),
                  MpegStatus::ReadFailed);
    }
}

// Each test gets its own folder, named by process ID and a counter, and the event log is pointed
// into that folder, so Log() shows only this test's entries.
class MpegInfoFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        folder_ = fs::temp_directory_path() /
                  ("jk_mpeg_files_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
        fs::create_directories(folder_);
        log_ = (folder_ / "events.log").string();
        jk::core::EventLog::Instance().SetFileName(log_);
    }
    void TearDown() override {
        // The log is pointed away from the folder before the folder is removed. Removal errors go
        // into ec instead of throwing.
        jk::core::EventLog::Instance().SetFileName("");
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    std::string Write(const std::string& name, const Bytes& data) {
        const std::string path = (folder_ / name).string();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()),
                   static_cast<std::streamsize>(data.size()));
        return path;
    }
    // Returns the whole log, or an empty string when the file cannot be opened.
    std::string Log() {
        std::ifstream in(log_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path folder_;
    std::string log_;
};

// The file is 10 x 417 = 4170 bytes, and a successful load must leave the log empty.
TEST_F(MpegInfoFileTest, ReadsAFile) {
    const std::string path = Write("tone.mp3", Frames(kFrame128, 10));
    TAudioInfo info;
    ASSERT_EQ(info.LoadFromFile(path), MpegStatus::Ok);
    EXPECT_EQ(info.FileSize(), 10 * kFrame128Length);
    EXPECT_GT(info.FileModified(), 0);
    EXPECT_EQ(Log(), "");
}

// Each failure must log its status text, then " - ", then the path. A folder passed as a file
// gives OpenFailed, the same as a missing file.
TEST_F(MpegInfoFileTest, FailuresAreLoggedWithThePath) {
    const std::string text = "plain text\n";
    struct Case {
        std::string path;
        MpegStatus status;
    };
    const Case cases[] = {
        {Write("empty.mp3", {}), MpegStatus::Empty},
        {Write("letter.mp3", Bytes(text.begin(), text.end())), MpegStatus::NoFrame},
        {(folder_ / "missing.mp3").string(), MpegStatus::OpenFailed},
        {folder_.string(), MpegStatus::OpenFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TAudioInfo info;
        EXPECT_EQ(info.LoadFromFile(c.path), c.status);
        EXPECT_NE(Log().find(std::string(MpegStatusText(c.status)) + " - " + c.path),
                  std::string::npos)
            << Log();
    }
}

// resize_file makes a sparse, all-zero file of 4,300,000,000 bytes, which is above 2^32, so the
// size must be kept in 64 bits; the zeros hold no frame.
TEST_F(MpegInfoFileTest, SparseFileOfFourGigabytes) {
    const std::string path = Write("sparse.mp3", {});
    fs::resize_file(path, 4'300'000'000ULL);
    TAudioInfo info;
    EXPECT_EQ(info.LoadFromFile(path), MpegStatus::NoFrame);
    EXPECT_EQ(info.FileSize(), 4'300'000'000LL);
}

} // namespace
} // namespace jk::metadata
