/*
 * Tests the audio file reader against WAV files written byte by byte here and files made with the
 * external sox and lame tools. It covers nearest-frame seeking, conversion of every WAV sample
 * format and rate to 16-bit stereo at 44100 Hz, gapless and sample-exact MP3 decoding, the volume
 * and fade envelope, and a crossfade through a wave mixer. It also covers error reports for
 * broken, cut or vanished files. The fixture's error handler appends each message to errors_, so a
 * test can require none or exactly one. FrameOf turns milliseconds into frames, and in ramp files
 * each sample names its own source frame.
 */
#include "playback/AudioFileReader.h"
#include "playback/WaveMixer.h"

#include "ToneSupport.h"
#include "core/RandomSource.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace jk::playback {
namespace {

namespace fs = std::filesystem;
using Samples = std::vector<std::int16_t>;
using test::Frequency;

// Writes a 16-bit PCM WAV file; `samples` are interleaved over `channels`.
void WriteWav(const std::string& path, int rate, int channels, const Samples& samples) {
    // Little-endian writers; the masks keep only the low bytes, so a negative sample such as -2
    // comes out as FE FF.
    auto le16 = [](std::string& s, int v) {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    auto le32 = [](std::string& s, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
    };
    // Two bytes per 16-bit sample whatever the channel count; the RIFF size adds the 36 header
    // bytes after its own field, giving a 44-byte header.
    const std::uint32_t data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::string bytes = "RIFF";
    le32(bytes, 36 + data_bytes);
    bytes += "WAVEfmt ";
    // The fmt chunk is 16 bytes: tag 1 for integer PCM, channels, rate, byte rate, block align,
    // bits. So channels sit at byte 22, rate at 24, bits at 34 and the data chunk id at 36, the
    // offsets the unplayable-file cases patch.
    le32(bytes, 16);
    le16(bytes, 1);
    le16(bytes, channels);
    le32(bytes, static_cast<std::uint32_t>(rate));
    // Stereo at 44100 Hz gives 176400 bytes per second and 4 bytes per frame.
    le32(bytes, static_cast<std::uint32_t>(rate * channels * 2));
    le16(bytes, channels * 2);
    le16(bytes, 16);
    bytes += "data";
    le32(bytes, data_bytes);
    for (std::int16_t v : samples) {
        le16(bytes, v);
    }
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // any caller opens it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A stereo file whose frame f holds f % 30000 on the left and f / 30000 on the right, so every
// sample tells where it came from.
void WriteRamp(const std::string& path, int frames) {
    Samples samples;
    for (int f = 0; f < frames; ++f) {
        // Both halves stay within int16: frame 88199, for example, stores 28199 and 2.
        samples.push_back(static_cast<std::int16_t>(f % 30000));
        samples.push_back(static_cast<std::int16_t>(f / 30000));
    }
    WriteWav(path, 44100, 2, samples);
}

int RampFrame(const Samples& samples, std::size_t frame) {
    // Inverse of WriteRamp: left 28199 and right 2 give back frame 88199.
    return samples[2 * frame] + 30000 * samples[2 * frame + 1];
}

// A stereo file holding `value` in every sample.
void WriteConstant(const std::string& path, int frames, std::int16_t value) {
    WriteWav(path, 44100, 2, Samples(static_cast<std::size_t>(frames) * 2, value));
}

// Reads blocks of `block` frames until one comes back short. A length that is an exact multiple of
// the block costs one last read returning 0.
Samples ReadAll(AudioSource& source, int block = 1000) {
    Samples all;
    Samples buffer(static_cast<std::size_t>(block) * 2);
    for (;;) {
        const int got = source.Read(buffer.data(), block);
        // Only the frames actually returned are kept, so the result's size is the source's true
        // length.
        all.insert(all.end(), buffer.begin(), buffer.begin() + got * 2);
        if (got < block) {
            return all;
        }
    }
}

std::size_t Frames(const Samples& samples) {
    return samples.size() / 2;
}

// The frame a time in ms stands for: the nearest one.
std::int64_t FrameOf(std::int64_t ms) {
    // Rounds ms × 44.1 to the nearest frame: 7 ms gives (3087 + 5) / 10 = 309, for 308.7.
    return (ms * 441 + 5) / 10;
}

class AudioFileReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        reader_.SetErrorHandler([this](const std::string& message) { errors_.push_back(message); });
    }

    // Runs sox with `input` (the input file or -n, with format options for the output),
    // writing `name` in the folder, then `effects`.
    std::string Sox(const std::string& name, const std::string& input,
                    const std::string& effects = "") {
        // The single quotes keep spaces in the path from splitting the shell command.
        const std::string path = folder_ / name;
        // EXPECT rather than ASSERT because ASSERT cannot be used in a function returning a value;
        // a failed run is still reported with its name.
        EXPECT_TRUE(test::RunQuiet("sox -D " + input + " '" + path + "' " + effects)) << name;
        return path;
    }
    std::string Lame(const std::string& wav, const std::string& name) {
        const std::string path = folder_ / name;
        EXPECT_TRUE(test::RunQuiet("lame --quiet -b 128 '" + wav + "' '" + path + "'")) << name;
        return path;
    }

    // Members are destroyed in reverse order, so the reader goes before the folder holding its
    // files.
    test::TempFolder folder_{"jk_reader"};
    AudioFileReader reader_;
    std::vector<std::string> errors_;
};

TEST_F(AudioFileReaderTest, SeekLandsOnTheNearestFrame) {
    const std::string path = folder_ / "ramp.wav";
    // 88200 frames are exactly 2000 ms at 44100 Hz.
    WriteRamp(path, 88200);
    ASSERT_TRUE(reader_.SetFileName(path));
    EXPECT_EQ(reader_.Length(), 2000);
    EXPECT_EQ(reader_.Channels(), 2);
    EXPECT_EQ(reader_.SampleRate(), 44100);
    // For each time the first frame read must be FrameOf(ms), e.g. 1234 ms gives frame 54419, and
    // the 100 frames after it must be contiguous.
    for (const std::int64_t ms : {0, 1, 7, 500, 1234, 1990}) {
        ASSERT_TRUE(reader_.Seek(ms));
        EXPECT_EQ(reader_.Position(), ms);
        const Samples got = RenderFrames(reader_, 100, 37);
        ASSERT_EQ(Frames(got), 100u) << ms;
        EXPECT_EQ(RampFrame(got, 0), FrameOf(ms)) << ms;
        EXPECT_EQ(RampFrame(got, 99), FrameOf(ms) + 99) << ms;
    }
    // Reading moves the position on; a seek beyond the end lands on the end.
    reader_.Seek(1000);
    // 4410 frames are 100 ms, moving the position from 1000 to 1100.
    RenderFrames(reader_, 4410);
    EXPECT_EQ(reader_.Position(), 1100);
    // Past the 2000 ms end: the position clamps to the length and nothing more is read.
    reader_.Seek(5000);
    EXPECT_EQ(reader_.Position(), 2000);
    EXPECT_TRUE(RenderFrames(reader_, 10).empty());
    EXPECT_TRUE(errors_.empty());
}

TEST_F(AudioFileReaderTest, PlaysEveryWavSampleFormatAsSixteenBits) {
    // sox makes one tone in each format, from the same 24-bit original, without dither.
    const std::string original = Sox("original.wav", "-n -r 44100 -c 2 -b 24 -e signed-integer",
                                     "synth 0.3 sine 1000 vol 0.7");
    Samples reference;
    {
        const std::string path = Sox("s16.wav", "'" + original + "' -b 16 -e signed-integer");
        ASSERT_TRUE(reader_.SetFileName(path));
        reference = ReadAll(reader_);
        // 0.3 s at 44100 Hz is 13230 frames.
        ASSERT_EQ(Frames(reference), 13230u);
    }
    struct Case {
        const char* name;
        const char* format;
        const char* effects;
        int tolerance;
        int channels;
    };
    // Tolerances are in 16-bit steps. An 8-bit sample is a multiple of 256, so it may differ by a
    // whole step and one more. The mono file, from a tone whose channels are identical, played on
    // both channels must match exactly.
    const Case cases[] = {
        {"u8.wav", "-b 8 -e unsigned-integer", "", 256 + 1, 2},
        {"s24.wav", "-b 24 -e signed-integer", "", 1, 2},
        {"s32.wav", "-b 32 -e signed-integer", "", 1, 2},
        {"f32.wav", "-b 32 -e floating-point", "", 1, 2},
        {"f64.wav", "-b 64 -e floating-point", "", 1, 2},
        {"mono16.wav", "-b 16 -e signed-integer", "remix 1", 0, 1},
    };
    for (const Case& c : cases) {
        const std::string path = Sox(c.name, "'" + original + "' " + c.format, c.effects);
        ASSERT_TRUE(reader_.SetFileName(path)) << c.name;
        EXPECT_EQ(reader_.Channels(), c.channels) << c.name;
        const Samples got = ReadAll(reader_);
        ASSERT_EQ(got.size(), reference.size()) << c.name;
        // Largest absolute difference over all interleaved samples of both channels.
        int worst = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            worst = std::max(worst, std::abs(got[i] - reference[i]));
        }
        EXPECT_LE(worst, c.tolerance) << c.name;
    }
    EXPECT_TRUE(errors_.empty());
}

TEST_F(AudioFileReaderTest, ConvertsOtherRatesTo44100) {
    struct Case {
        int rate;
        const char* type;
    };
    // Each rate as WAV and as MP3, each a 1 s mono tone; the reader reports the file's own rate
    // but delivers 44100 Hz stereo.
    for (const Case c :
         {Case{22050, "wav"}, Case{48000, "wav"}, Case{22050, "mp3"}, Case{48000, "mp3"}}) {
        const std::string name = std::to_string(c.rate) + "." + c.type;
        std::string path =
            Sox(std::to_string(c.rate) + "_src.wav",
                "-n -r " + std::to_string(c.rate) + " -c 1 -b 16", "synth 1 sine 1000 vol 0.5");
        // The MP3 is encoded from the WAV made at the same rate and becomes the file read.
        if (std::string(c.type) == "mp3") {
            path = Lame(path, name);
        }
        ASSERT_TRUE(reader_.SetFileName(path)) << name;
        EXPECT_EQ(reader_.SampleRate(), c.rate) << name;
        EXPECT_EQ(reader_.Channels(), 1) << name;
        EXPECT_EQ(reader_.Length(), 1000) << name;
        const Samples got = ReadAll(reader_);
        // About 44100 frames for 1 s, within 2.
        EXPECT_NEAR(static_cast<double>(Frames(got)), 44100.0, 2.0) << name;
        // Pitch is measured over frames 4410 to 39690, 0.1 s to 0.9 s.
        EXPECT_NEAR(Frequency(got, 4410, 39690), 1000.0, 0.5) << name;
        // Mono plays on both channels.
        EXPECT_EQ(got[2 * 20000], got[2 * 20000 + 1]) << name;
        // A seek in converted audio lands on the same place of the tone (once the converter,
        // which starts afresh at a seek, has settled).
        reader_.Seek(500);
        const Samples again = RenderFrames(reader_, 300);
        ASSERT_EQ(Frames(again), 300u) << name;
        int worst = 0;
        // Frames 200 to 299 after the seek are compared with frames 22250 to 22349 of the full
        // read, since FrameOf(500) is 22050.
        for (std::size_t f = 200; f < 300; ++f) {
            worst = std::max(worst, std::abs(again[2 * f] - got[2 * (FrameOf(500) + f)]));
        }
        EXPECT_LE(worst, 50) << name;
    }
    EXPECT_TRUE(errors_.empty());
}

TEST_F(AudioFileReaderTest, GaplessMp3PartsJoinWithoutGapOrClick) {
    // One tone cut inside an MPEG frame into two files; each is encoded on its own.
    const std::string tone =
        Sox("tone.wav", "-n -r 44100 -c 2 -b 16", "synth 2.6 sine 440 vol 0.5");
    const int cut = 57330; // 1.3 s, not a multiple of the 1152-sample frame
    const std::string first =
        Lame(Sox("a.wav", "'" + tone + "'", "trim 0 " + std::to_string(cut) + "s"), "a.mp3");
    const std::string second =
        Lame(Sox("b.wav", "'" + tone + "'", "trim " + std::to_string(cut) + "s"), "b.mp3");

    ASSERT_TRUE(reader_.SetFileName(tone));
    const Samples reference = ReadAll(reader_);
    ASSERT_TRUE(reader_.SetFileName(first));
    // Blocks of 1024 frames do not divide 57330, so the end of the part arrives inside a block.
    Samples joined = ReadAll(reader_, 1024);
    EXPECT_EQ(Frames(joined), static_cast<std::size_t>(cut)); // encoder delay and padding gone
    ASSERT_TRUE(reader_.SetFileName(second));
    const Samples tail = ReadAll(reader_, 1024);
    joined.insert(joined.end(), tail.begin(), tail.end());
    // Equal sizes mean the second part also decoded to its exact length.
    ASSERT_EQ(joined.size(), reference.size());

    // Around the join the decoded tone follows the original as closely as elsewhere, and no
    // step between neighbouring samples is larger than the sine's own steepest one allows.
    auto worst_error = [&](std::size_t from, std::size_t to) {
        int worst = 0;
        for (std::size_t i = 2 * from; i < 2 * to; ++i) {
            worst = std::max(worst, std::abs(joined[i] - reference[i]));
        }
        return worst;
    };
    // (The codec's own error on this tone is about 5 % of its level everywhere; a gap, even of
    // one MPEG frame, would leave the two halves out of step by far more.)
    const int in_the_middle = worst_error(20000, 24000);
    EXPECT_LT(in_the_middle, 1500);
    EXPECT_LE(worst_error(cut - 2000, cut + 2000), in_the_middle + 50);
    // A 440 Hz sine of amplitude 16384 moves at most 2π·440/44100·16384, about 1027, per sample;
    // 800 more is allowed.
    const double steepest = 2 * std::numbers::pi * 440 / 44100 * 16384;
    // Steps are checked on the left channel only, across 2000 frames either side of the cut.
    for (std::size_t f = cut - 2000; f < cut + 2000; ++f) {
        ASSERT_LT(std::abs(joined[2 * f] - joined[2 * (f - 1)]), steepest + 800) << f;
    }
    EXPECT_TRUE(errors_.empty());
}

TEST_F(AudioFileReaderTest, Mp3SeekIsSampleExact) {
    const std::string path = Lame(
        Sox("chirp.wav", "-n -r 44100 -c 2 -b 16", "synth 3 sine 200:5000 vol 0.5"), "chirp.mp3");
    ASSERT_TRUE(reader_.SetFileName(path));
    EXPECT_EQ(reader_.Length(), 3000);
    const Samples whole = ReadAll(reader_);
    // The decode must be exactly the 3 s source length, 132300 frames.
    ASSERT_EQ(Frames(whole), 132300u);
    for (const std::int64_t ms : {1234, 2001, 250}) {
        reader_.Seek(ms);
        const Samples part = RenderFrames(reader_, 4000);
        ASSERT_EQ(Frames(part), 4000u);
        // The samples after the seek are the whole decode's samples at the same frame: the
        // best-matching offset is 0, and the match is close.
        const std::int64_t at = FrameOf(ms);
        // Sum of squared left-channel differences over frames 1000 to 3999 of the part, against
        // the whole decode shifted by lag frames; the first 1000 frames after the seek are left
        // out.
        auto mismatch = [&](int lag) {
            double sum = 0;
            for (std::size_t f = 1000; f < 4000; ++f) {
                const double d = part[2 * f] - whole[2 * (static_cast<std::size_t>(at + lag) + f)];
                sum += d * d;
            }
            return sum;
        };
        for (int lag : {-2, -1, 1, 2}) {
            EXPECT_LT(mismatch(0), mismatch(lag)) << ms << " lag " << lag;
        }
        // RMS difference over those 3000 frames must stay under 20.
        EXPECT_LT(std::sqrt(mismatch(0) / 3000), 20.0) << ms;
    }
}

TEST_F(AudioFileReaderTest, EnvelopeShapesTheLevelSampleExactly) {
    const std::string path = folder_ / "level.wav";
    WriteConstant(path, 44100, 20000);
    ASSERT_TRUE(reader_.SetFileName(path));
    reader_.SetVolume(12288); // three quarters
    reader_.Seek(100);        // the fade-in counts from the play start
    // The fade-in runs 100 ms from the play start, frames 4410 to 8820.
    reader_.SetFadeInLength(100);
    // With a 200 ms fade-out the gain reaches zero at 700 ms, where reading stops, 26460 frames
    // after the start.
    reader_.SetFadeOutStart(500);
    reader_.SetFadeOutLength(200);
    const Samples got = ReadAll(reader_, 777);
    // 100 ms to 700 ms is played, then the reader ends.
    ASSERT_EQ(Frames(got), static_cast<std::size_t>(FrameOf(700) - FrameOf(100)));
    const double start = static_cast<double>(FrameOf(100));
    const double fade_in = static_cast<double>(FrameOf(100));
    const double out_start = static_cast<double>(FrameOf(500));
    const double out_end = static_cast<double>(FrameOf(700));
    for (std::size_t i = 0; i < Frames(got); ++i) {
        const double f = FrameOf(100) + static_cast<double>(i);
        // Expected gain is 0.75 times the linear fade-in ramp times the fade-out ramp, rounded;
        // both channels must match exactly.
        double gain = 0.75;
        if (f < start + fade_in) {
            gain *= (f - start) / fade_in;
        }
        if (f >= out_start) {
            gain *= (out_end - f) / (out_end - out_start);
        }
        const auto expected = static_cast<std::int16_t>(std::round(20000 * gain));
        ASSERT_EQ(got[2 * i], expected) << "frame " << f;
        ASSERT_EQ(got[2 * i + 1], expected) << "frame " << f;
    }
    EXPECT_EQ(got[0], 0);
    // Frame 13230 (300 ms) lies between the fades: 20000 × 0.75 = 15000.
    EXPECT_EQ(got[2 * (FrameOf(300) - FrameOf(100))], 15000);
    EXPECT_EQ(reader_.Position(), 700);
}

TEST_F(AudioFileReaderTest, FadeOutNowStartsAtTheNextFrame) {
    const std::string path = folder_ / "level.wav";
    WriteConstant(path, 44100, 10000);
    ASSERT_TRUE(reader_.SetFileName(path));

    // Plays exactly 13230 frames, so the fade starts at 300 ms.
    RenderFrames(reader_, FrameOf(300));
    reader_.FadeOutNow(100);
    EXPECT_EQ(reader_.FadeOutStart(), 300);
    EXPECT_EQ(reader_.FadeOutLength(), 100);
    const Samples fade = ReadAll(reader_);
    // The fade lasts 4410 frames. Frame 2205 is halfway, giving 5000. The last frame, 4409, keeps
    // 1/4410 of 10000, which rounds to 2.
    ASSERT_EQ(Frames(fade), static_cast<std::size_t>(FrameOf(100)));
    EXPECT_EQ(fade[0], 10000);
    EXPECT_EQ(fade[2 * 2205], 5000);
    EXPECT_EQ(fade.back(), static_cast<std::int16_t>(std::round(10000.0 / FrameOf(100))));

    // Less time left than asked: the fade takes what is left.
    reader_.SetFadeOutStart(-1);
    // Only 50 ms remain of the 1000 ms file, so the 500 ms fade shrinks to 50 ms and 2205 frames
    // are read.
    reader_.Seek(950);
    reader_.FadeOutNow(500);
    EXPECT_EQ(reader_.FadeOutStart(), 950);
    EXPECT_EQ(reader_.FadeOutLength(), 50);
    EXPECT_EQ(Frames(ReadAll(reader_)), static_cast<std::size_t>(44100 - FrameOf(950)));

    // Caught halfway down a fade-out, a new one goes on from the level reached.
    reader_.Seek(0);
    // A fade from 100 ms over 400 ms is halfway at 300 ms, level 5000.
    reader_.SetFadeOutStart(100);
    reader_.SetFadeOutLength(400);
    RenderFrames(reader_, FrameOf(300));
    // The new 2205-frame fade falls from 5000 to zero; at frame 441 one fifth is gone, leaving
    // 4000.
    reader_.FadeOutNow(50);
    const Samples rest = ReadAll(reader_);
    ASSERT_EQ(Frames(rest), static_cast<std::size_t>(FrameOf(50)));
    EXPECT_EQ(rest[0], 5000);
    EXPECT_EQ(rest[2 * 441], 4000);
}

TEST_F(AudioFileReaderTest, TwoReadersCrossfadeThroughTheMixer) {
    const std::string old_path = folder_ / "old.wav";
    const std::string new_path = folder_ / "new.wav";
    WriteConstant(old_path, 44100, 10000);
    WriteConstant(new_path, 44100, 16000);
    AudioFileReader incoming;
    ASSERT_TRUE(reader_.SetFileName(old_path));
    WaveMixer mixer;
    std::vector<int> closed;
    // Records each port the mixer reports closed.
    mixer.SetPortClosedHandler([&](int port) { closed.push_back(port); });
    mixer.SetInput(0, &reader_);
    mixer.SetInput(1, &incoming);
    mixer.Release(0);
    // 200 ms of the old file alone; the incoming reader has no file open yet.
    EXPECT_EQ(Frames(RenderFrames(mixer, FrameOf(200), 441)),
              static_cast<std::size_t>(FrameOf(200)));

    // The player's crossfade: the outgoing reader fades out now over 300 ms, the incoming one
    // starts at 0 with a 200 ms fade-in.
    ASSERT_TRUE(incoming.SetFileName(new_path));
    incoming.Seek(0);
    incoming.SetFadeInLength(200);
    mixer.Release(1);
    reader_.FadeOutNow(300);
    // The old reader's 300 ms fade ends inside these 500 ms, after which port 0 is reported
    // closed.
    const Samples got = RenderFrames(mixer, FrameOf(500), 512);
    ASSERT_EQ(Frames(got), static_cast<std::size_t>(FrameOf(500)));
    const double out_frames = static_cast<double>(FrameOf(300));
    const double in_frames = static_cast<double>(FrameOf(200));
    for (std::size_t i = 0; i < Frames(got); ++i) {
        const double f = static_cast<double>(i);
        // The output is the sum of each reader's rounded part. At frame 4410 the old one gives
        // 10000 × 2/3, rounded to 6667, and the new one 16000 × 1/2 = 8000, for 14667 in all.
        const double old_gain = f < out_frames ? (out_frames - f) / out_frames : 0.0;
        const double new_gain = f < in_frames ? f / in_frames : 1.0;
        const int expected = static_cast<int>(std::round(10000 * old_gain)) +
                             static_cast<int>(std::round(16000 * new_gain));
        ASSERT_EQ(got[2 * i], expected) << "frame " << i;
    }
    EXPECT_EQ(closed, std::vector<int>{0});
    EXPECT_FALSE(mixer.IsActive(0));
    EXPECT_TRUE(mixer.IsActive(1));
}

TEST_F(AudioFileReaderTest, WavWithLyingLengthsPlaysWhatIsThere) {
    const std::string path = folder_ / "lying.wav";
    // 1000 ramp frames, 4000 data bytes.
    WriteRamp(path, 1000);
    {
        // Both the RIFF size and the data size claim far more than the file holds, and the
        // file ends in the middle of a frame.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        const char big[4] = {'\xF0', '\xFF', '\xFF', '\x7F'};
        // Offsets 4 and 40 hold the RIFF size and the data size in WriteWav's layout.
        file.seekp(4);
        file.write(big, 4);
        file.seekp(40);
        file.write(big, 4);
    }
    // Cutting 2 bytes leaves 999 whole frames and half of the last.
    fs::resize_file(path, fs::file_size(path) - 2);
    ASSERT_TRUE(reader_.SetFileName(path));
    // 999000 / 44100 is 22 ms in integer division.
    EXPECT_EQ(reader_.Length(), 999 * 1000 / 44100);
    const Samples got = ReadAll(reader_);
    ASSERT_EQ(Frames(got), 999u);
    // The last whole frame is 998, so the half frame is dropped.
    EXPECT_EQ(RampFrame(got, 998), 998);
    EXPECT_TRUE(errors_.empty());
}

TEST_F(AudioFileReaderTest, UnplayableFilesReportClearlyAndStaySilent) {
    struct Case {
        const char* name;
        bool exists;
        std::string bytes;
        const char* message;
    };
    // A 10-frame stereo WAV of 84 bytes, patched at known header offsets below.
    std::string header;
    {
        const std::string path = folder_ / "model.wav";
        WriteConstant(path, 10, 1);
        std::ifstream in(path, std::ios::binary);
        header.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Overwrites bytes.size() bytes at `at` in a copy of the model file.
    auto patched = [&](std::size_t at, std::string bytes) {
        std::string copy = header;
        copy.replace(at, bytes.size(), bytes);
        return copy;
    };
    std::string noise;
    core::RandomSource random(7);
    for (int i = 0; i < 20000; ++i) {
        noise.push_back(static_cast<char>(random()));
    }
    // Offsets follow WriteWav: 20 format tag, 22 channels, 24 rate, 34 bits, 36 data id;
    // cut_header keeps 30 bytes, ending inside the fmt chunk.
    const Case cases[] = {
        {"missing.mp3", false, "", "No such file or directory"},
        {"noise.mp3", true, noise, "no MPEG audio frames found"},
        {"text.mp3", true, "just some words, not audio\n", "no MPEG audio frames found"},
        {"empty.wav", true, "", "the file is empty"},
        {"six_channels.wav", true, patched(22, std::string("\x06\x00", 2)),
         "unsupported channel count"},
        {"rate_zero.wav", true, patched(24, std::string(4, '\0')), "unsupported channel count"},
        {"twelve_bits.wav", true, patched(34, std::string("\x0C\x00", 2)),
         "unsupported WAV sample format"},
        {"alaw.wav", true, patched(20, std::string("\x06\x00", 2)),
         "unsupported WAV sample format"},
        {"huge_rate.wav", true, patched(24, std::string("\x00\x00\x10\x00", 4)),
         "unsupported sample rate"},
        {"no_data.wav", true, patched(36, "junk"), "no data chunk"},
        {"cut_header.wav", true, header.substr(0, 30), "no usable format chunk"},
    };
    for (const Case& c : cases) {
        const std::string path = folder_ / c.name;
        // missing.mp3 is never written.
        if (c.exists) {
            std::ofstream(path, std::ios::binary) << c.bytes;
        }
        // Cleared per case, so each case must produce exactly one message naming its own file.
        errors_.clear();
        EXPECT_FALSE(reader_.SetFileName(path)) << c.name;
        EXPECT_FALSE(reader_.IsOpen()) << c.name;
        EXPECT_EQ(reader_.FileName(), "") << c.name;
        EXPECT_EQ(reader_.Length(), 0) << c.name;
        ASSERT_EQ(errors_.size(), 1u) << c.name;
        EXPECT_NE(errors_[0].find(c.message), std::string::npos) << errors_[0];
        EXPECT_NE(errors_[0].find(path), std::string::npos) << errors_[0];
        // A failed open leaves a reader that renders nothing and refuses seeks.
        EXPECT_TRUE(RenderFrames(reader_, 100).empty()) << c.name;
        EXPECT_FALSE(reader_.Seek(0)) << c.name;
    }
}

TEST_F(AudioFileReaderTest, TruncatedMp3PlaysWhatItHoldsAndSaysSo) {
    const std::string whole =
        Lame(Sox("tone.wav", "-n -r 44100 -c 2 -b 16", "synth 2 sine 440 vol 0.5"), "whole.mp3");
    const std::string path = folder_ / "truncated.mp3";
    fs::copy_file(whole, path);
    // Keeps the first two fifths of the 2 s MP3's bytes.
    fs::resize_file(path, fs::file_size(path) * 2 / 5);
    ASSERT_TRUE(reader_.SetFileName(path));
    // The open still succeeds, with one message saying "is truncated" and giving 2000 ms, the
    // uncut tone's length.
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find("is truncated"), std::string::npos) << errors_[0];
    EXPECT_NE(errors_[0].find("2000 ms"), std::string::npos) << errors_[0];
    EXPECT_LT(reader_.Length(), 1000);
    const Samples got = ReadAll(reader_);
    // The frames delivered, in whole ms, equal the reported length.
    EXPECT_EQ(static_cast<std::int64_t>(Frames(got)) * 1000 / 44100, reader_.Length());
    // At the end, further reads return 0 frames.
    EXPECT_EQ(reader_.Read(std::vector<std::int16_t>(200).data(), 100), 0);
}

TEST_F(AudioFileReaderTest, FileRemovedOrCutWhilePlayingEndsInSilence) {
    struct Case {
        const char* name;
        bool mp3;
        bool remove; // else cut to a fifth
        const char* message;
    };
    const std::string tone = Sox("tone.wav", "-n -r 44100 -c 2 -b 16", "synth 2 sine 440 vol 0.5");
    const std::string mp3 = Lame(tone, "tone.mp3");
    for (const Case& c : {Case{"wav removed", false, true, "was deleted"},
                          Case{"wav cut", false, false, "cut short"},
                          Case{"mp3 removed", true, true, "was deleted"},
                          Case{"mp3 cut", true, false, "cut short"}}) {
        // One name per format is reused across cases; copy_file refuses to overwrite by default,
        // hence the remove first.
        const std::string path = folder_ / (std::string("playing.") + (c.mp3 ? "mp3" : "wav"));
        fs::remove(path);
        fs::copy_file(c.mp3 ? mp3 : tone, path);
        errors_.clear();
        ASSERT_TRUE(reader_.SetFileName(path)) << c.name;
        // Half a second plays before the file is removed or cut to a fifth.
        ASSERT_EQ(Frames(RenderFrames(reader_, 22050)), 22050u) << c.name;
        if (c.remove) {
            fs::remove(path);
        } else {
            fs::resize_file(path, fs::file_size(path) / 5);
        }
        const Samples rest = ReadAll(reader_, 512);
        // What was read before the check noticed still comes out; then nothing.
        EXPECT_LT(Frames(rest), 22050u) << c.name;
        // Exactly one message, though reading went on after the change.
        ASSERT_EQ(errors_.size(), 1u) << c.name;
        EXPECT_NE(errors_[0].find(c.message), std::string::npos) << errors_[0];
        EXPECT_NE(errors_[0].find(path), std::string::npos) << errors_[0];
        // Later reads give nothing and add no second message, while the reader still counts as
        // open.
        EXPECT_TRUE(RenderFrames(reader_, 1000).empty()) << c.name;
        EXPECT_EQ(errors_.size(), 1u) << c.name;
        EXPECT_TRUE(reader_.IsOpen()) << c.name;
    }
}

TEST_F(AudioFileReaderTest, ReleasingAndClosingForgetTheFile) {
    const std::string path = folder_ / "ramp.wav";
    WriteRamp(path, 44100);
    ASSERT_TRUE(reader_.SetFileName(path));
    EXPECT_EQ(reader_.FileName(), path);
    // Volume survives reopening and closing; position and fades do not.
    reader_.SetVolume(20000);
    reader_.Seek(300);
    reader_.SetFadeInLength(50);
    reader_.SetFadeOutStart(800);
    reader_.SetFadeOutLength(100);

    // A new file starts from its beginning without the old fades.
    ASSERT_TRUE(reader_.SetFileName(path));
    EXPECT_EQ(reader_.Position(), 0);
    EXPECT_EQ(reader_.FadeInLength(), 0);
    EXPECT_EQ(reader_.FadeOutStart(), -1);
    EXPECT_EQ(reader_.FadeOutLength(), 0);
    EXPECT_EQ(reader_.Volume(), 20000);

    reader_.Seek(300);
    reader_.SetFadeOutStart(800);
    reader_.Close();
    EXPECT_FALSE(reader_.IsOpen());
    EXPECT_EQ(reader_.Position(), 0);
    EXPECT_EQ(reader_.FadeOutStart(), -1);
    EXPECT_EQ(reader_.Volume(), 20000);
    EXPECT_EQ(reader_.Channels(), 0);
    EXPECT_EQ(reader_.SampleRate(), 0);
    EXPECT_TRUE(RenderFrames(reader_, 100).empty());

    ASSERT_TRUE(reader_.SetFileName(path));
    // An empty name leaves no file and fails without reporting an error.
    EXPECT_FALSE(reader_.SetFileName(""));
    EXPECT_EQ(reader_.FileName(), "");
    EXPECT_EQ(reader_.Length(), 0);
    EXPECT_TRUE(errors_.empty());

    // SetVolume clamps into 0 to kMaxVolume.
    reader_.SetVolume(100000);
    EXPECT_EQ(reader_.Volume(), AudioFileReader::kMaxVolume);
    reader_.SetVolume(-1);
    EXPECT_EQ(reader_.Volume(), 0);
}

TEST_F(AudioFileReaderTest, UserInterfaceCallsWhileTheAudioThreadReads) {
    // No timing is checked: the point is that both threads work on the reader at once without
    // a race (the sanitizer build watches) and that the reader ends in the state last asked for.
    const std::string a = folder_ / "a.wav";
    const std::string b = folder_ / "b.wav";
    WriteRamp(a, 44100);
    WriteConstant(b, 22050, 5);
    ASSERT_TRUE(reader_.SetFileName(a));
    std::atomic<bool> stop{false};
    // This thread reads 256 frames at a time until stopped, while the main thread changes file,
    // position, fades and volume 300 times.
    std::thread audio([&] {
        Samples buffer(2 * 256);
        while (!stop.load()) {
            reader_.Read(buffer.data(), 256);
        }
    });
    for (int i = 0; i < 300; ++i) {
        // Even i opens b, odd i opens a.
        reader_.SetFileName(i % 2 == 0 ? b : a);
        reader_.Seek(i % 400);
        reader_.SetFadeInLength(i % 7);
        reader_.FadeOutNow(i % 90);
        reader_.SetVolume(i * 100);
        (void)reader_.Position();
        (void)reader_.FadeOutStart();
    }
    stop.store(true);
    audio.join();
    // The last file asked for (a, at i = 299) is in place, and it plays from where it is told.
    EXPECT_EQ(reader_.FileName(), a);
    // Unity volume and no fades, so the ramp values come out unchanged.
    reader_.SetVolume(kUnityVolume);
    reader_.SetFadeInLength(0);
    reader_.SetFadeOutStart(-1);
    reader_.Seek(500);
    const Samples got = RenderFrames(reader_, 10);
    ASSERT_EQ(Frames(got), 10u);
    EXPECT_EQ(RampFrame(got, 0), FrameOf(500));
    EXPECT_TRUE(errors_.empty());
}

} // namespace
} // namespace jk::playback
