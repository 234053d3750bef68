/*
 * Tests TMpegFrameHdr, which decodes four MPEG audio header bytes into version, layer, rates,
 * frame length, samples per frame and channel mode. HeaderBytes builds those bytes from plain
 * field values. A table of rows feeds one parameterized test that compares every accessor against
 * expected numbers: -1 where an index has no rate, a frame length of 4 where the table has none to
 * compute, and 0 samples for every rejected header. Further tests cover channel mode names, short
 * or null input leaving the last good decode in place, FindHeader skipping false syncs, and
 * SameStream.
 */
#include "metadata/MpegInfo.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace jk::metadata {
namespace {

// These are the test's own version numbers as Version() reports them, not the two header bits;
// HeaderBytes maps one to the other.
enum Ver { kV1 = 1, kV2 = 2, kV25 = 3, kVReserved = 0 };

// The four header bytes for a version (1, 2, 3 = 2.5, 0 = reserved), layer (1-3, 0 = reserved),
// bit-rate index, sample-rate index, padding bit and channel mode.
std::array<std::uint8_t, 4> HeaderBytes(int version, int layer, int rate_index, int sr_index,
                                        bool pad, int mode) {
    // Indexed by that version number: MPEG-1 becomes bit pattern 3, MPEG-2 becomes 2, MPEG-2.5
    // becomes 0, and version 0 becomes the reserved pattern 1.
    static constexpr int kVersionBits[4] = {1, 3, 2, 0};
    // Layers 1 to 3 become bits 3 to 1, and layer 0 becomes the reserved pattern 0; for example,
    // layer III gives 1.
    const int layer_bits = (4 - layer) % 4;
    // The second byte keeps the three low sync bits and sets the protection bit, so no CRC
    // follows; MPEG-1 layer III gives 0xE0 | 0x18 | 0x02 | 1 = 0xFB. The last byte holds only the
    // mode, with all other bits zero.
    return {0xFF,
            static_cast<std::uint8_t>(0xE0 | (kVersionBits[version] << 3) | (layer_bits << 1) | 1),
            static_cast<std::uint8_t>((rate_index << 4) | (sr_index << 2) | (pad ? 2 : 0)),
            static_cast<std::uint8_t>(mode << 6)};
}

// One row per header: the fields passed to HeaderBytes, then what each accessor must return after
// Decode.
struct HeaderCase {
    const char* name;
    int version, layer, rate_index, sr_index;
    bool pad;
    int mode;
    bool valid;
    int bit_rate, sample_rate, frame_length, samples;
};

const HeaderCase kHeaders[] = {
    {"mpeg1_l3_128k_44k", kV1, 3, 9, 0, false, 1, true, 128, 44100, 417, 1152},
    {"mpeg1_l3_128k_44k_padded", kV1, 3, 9, 0, true, 1, true, 128, 44100, 418, 1152},
    {"mpeg1_l3_320k_48k", kV1, 3, 14, 1, false, 0, true, 320, 48000, 960, 1152},
    // Layer I counts in 4-byte slots: 12 x 32000 / 44100 = 8.7 slots gives 8.
    {"mpeg1_l1_32k_44k", kV1, 1, 1, 0, false, 0, true, 32, 44100, 32, 384},
    {"mpeg1_l1_32k_44k_padded", kV1, 1, 1, 0, true, 0, true, 32, 44100, 36, 384},
    {"mpeg1_l2_384k_stereo", kV1, 2, 14, 1, false, 0, true, 384, 48000, 1152, 1152},
    {"mpeg1_l2_384k_mono", kV1, 2, 14, 1, false, 3, false, 384, 48000, 1152, 0},
    {"mpeg1_l2_32k_mono", kV1, 2, 1, 2, false, 3, true, 32, 32000, 144, 1152},
    {"mpeg1_l2_32k_stereo", kV1, 2, 1, 2, false, 0, false, 32, 32000, 144, 0},
    {"mpeg1_l2_80k_joint", kV1, 2, 5, 0, false, 1, false, 80, 44100, 261, 0},
    // MPEG-2 layer II has no bit-rate and mode rule, and 1152 samples per frame.
    {"mpeg2_l2_32k_stereo_24k", kV2, 2, 4, 1, false, 0, true, 32, 24000, 192, 1152},
    {"mpeg2_l3_64k_22k", kV2, 3, 8, 0, false, 1, true, 64, 22050, 208, 576},
    {"mpeg2_l1_32k_16k", kV2, 1, 1, 2, false, 3, true, 32, 16000, 96, 384},
    {"mpeg25_l3_8k_8k", kV25, 3, 1, 2, false, 3, true, 8, 8000, 72, 576},
    {"mpeg25_l3_32k_11k", kV25, 3, 4, 0, false, 0, true, 32, 11025, 208, 576},
    {"mpeg25_l3_32k_12k", kV25, 3, 4, 1, true, 0, true, 32, 12000, 193, 576},
    {"free_format", kV1, 3, 0, 0, false, 0, true, 0, 44100, 4, 1152},
    {"bit_rate_index_15", kV1, 3, 15, 0, false, 0, false, -1, 44100, 4, 0},
    {"sample_rate_index_3", kV1, 3, 9, 3, false, 0, false, 128, -1, 4, 0},
    {"reserved_version", kVReserved, 3, 9, 0, false, 0, false, -1, -1, 4, 0},
    {"reserved_layer", kV1, 0, 9, 0, false, 0, false, -1, 44100, 4, 0},
};

class MpegFrameHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

// Every accessor is checked on invalid rows too, so Decode must still fill the fields it could
// read when it rejects a header.
TEST_P(MpegFrameHeaderTest, Decodes) {
    const HeaderCase& c = GetParam();
    const auto bytes = HeaderBytes(c.version, c.layer, c.rate_index, c.sr_index, c.pad, c.mode);
    TMpegFrameHdr header;
    EXPECT_EQ(header.Decode(bytes.data(), bytes.size()), c.valid);
    EXPECT_EQ(header.Valid(), c.valid);
    EXPECT_EQ(header.Version(), c.version);
    EXPECT_EQ(header.BitRate(), c.bit_rate);
    EXPECT_EQ(header.SampleRate(), c.sample_rate);
    EXPECT_EQ(header.FrameLength(), c.frame_length);
    EXPECT_EQ(header.SamplesPerFrame(), c.samples);
    EXPECT_EQ(header.ChannelMode(), c.mode);
}

INSTANTIATE_TEST_SUITE_P(Headers, MpegFrameHeaderTest, ::testing::ValuesIn(kHeaders),
                         [](const ::testing::TestParamInfo<HeaderCase>& param) {
                             // gtest uses this as the test name suffix, so names must stay unique
                             // and use only letters, digits and underscores.
                             return std::string(param.param.name);
                         });

TEST(MpegFrameHeader, ChannelModeNames) {
    const char* expected[] = {"Stereo", "J-Ster", "Dual", "Mono"};
    for (int mode = 0; mode < 4; ++mode) {
        const auto bytes = HeaderBytes(kV1, 3, 9, 0, false, mode);
        TMpegFrameHdr header;
        ASSERT_TRUE(header.Decode(bytes.data(), bytes.size()));
        EXPECT_STREQ(header.ChannelModeName(), expected[mode]);
    }
}

// A Decode call with three bytes must fail and leave the earlier 128 kbit/s result; for the null
// pointer, only the false result is checked.
TEST(MpegFrameHeader, TooFewBytesChangeNothing) {
    const auto good = HeaderBytes(kV1, 3, 9, 0, false, 0);
    TMpegFrameHdr header;
    ASSERT_TRUE(header.Decode(good.data(), good.size()));
    const std::uint8_t three[] = {0xFF, 0xFF, 0xFF};
    EXPECT_FALSE(header.Decode(three, sizeof three));
    EXPECT_TRUE(header.Valid());
    EXPECT_EQ(header.BitRate(), 128);
    EXPECT_FALSE(header.Decode(nullptr, 4));
}

// 0xE9 carries version bits 01 and layer bits 00, both reserved, and 0xF0 sets bit-rate index 15.
// The real header starts at index 9, so a length of 9 leaves no room for it.
TEST(MpegFrameHeader, FindHeaderSkipsFalseSyncs) {
    const auto good = HeaderBytes(kV2, 3, 8, 0, false, 1);
    // A sync with a reserved version, then a sync with bit-rate index 15, then the real one.
    std::vector<std::uint8_t> buffer = {0x00, 0xFF, 0xE9, 0x90, 0x00, 0xFF, 0xFB, 0xF0, 0x00};
    buffer.insert(buffer.end(), good.begin(), good.end());
    TMpegFrameHdr header;
    EXPECT_EQ(header.FindHeader(buffer.data(), buffer.size()), 9);
    EXPECT_EQ(header.SampleRate(), 22050);
    EXPECT_EQ(header.FindHeader(buffer.data(), 9), -1);
    EXPECT_EQ(header.FindHeader(buffer.data(), 0), -1);
}

// Only c differs in sample rate, so SameStream must ignore bit rate, padding and mode but not
// sample rate.
TEST(MpegFrameHeader, SameStreamNeedsVersionLayerAndRate) {
    const auto a = HeaderBytes(kV1, 3, 9, 0, false, 1);
    const auto b = HeaderBytes(kV1, 3, 5, 0, true, 3);  // other bit rate, padding and mode
    const auto c = HeaderBytes(kV1, 3, 9, 1, false, 1); // other sample rate
    TMpegFrameHdr ha, hb, hc;
    ASSERT_TRUE(ha.Decode(a.data(), 4) && hb.Decode(b.data(), 4) && hc.Decode(c.data(), 4));
    EXPECT_TRUE(ha.SameStream(hb));
    EXPECT_FALSE(ha.SameStream(hc));
}

} // namespace
} // namespace jk::metadata
