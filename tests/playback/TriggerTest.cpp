/*
 * Tests a Trigger that pulls 16-bit stereo frames from an AudioSource and hands them to a
 * WavFileWriter, and tests that writer on its own. With Manual threading the test drives the
 * Trigger through Step calls on its own thread; otherwise the Trigger runs a thread of its own.
 * CountingSource gives every frame values that identify its index, so ExpectCountingWav can check
 * both the header fields and the samples in the written file. Recorder counts the events the
 * Trigger raises. Perform takes numeric codes: 2 starts, 3 pauses, 4 resumes, 1 stops, and 5 and 6
 * close; 0 and 7 are refused.
 */
#include "playback/Trigger.h"
#include "playback/WavFileWriter.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace jk::playback {
namespace {

// Frames whose samples count up (left) and down (right), `total` of them (negative = endless).
class CountingSource : public AudioSource {
public:
    explicit CountingSource(int total) : total_(total) {}

    int Read(std::int16_t* out, int frames) override {
        // Any Read after Forbid sets the flag, even one that returns no frames, so a test can see
        // that the source was touched after Stop returned.
        if (forbidden_) {
            pulled_after_forbidden_ = true;
        }
        // An endless source fills every request. A finite one gives what is left, clamped to [0,
        // frames]. For example, with total 5000, position 4096 and a request of 2048, it gives
        // 904, and 0 once the source is used up.
        const int n = total_ < 0 ? frames : std::clamp(total_ - position_, 0, frames);
        for (int i = 0; i < n; ++i) {
            out[2 * i] = Left(position_ + i);
            out[2 * i + 1] = Right(position_ + i);
        }
        position_ += n;
        return n;
    }

    // The values wrap at 32000 so they fit an int16. Right is Left negated, so frame 4000 is
    // (4000, -4000), the pair the sox check expects.
    static std::int16_t Left(int frame) { return static_cast<std::int16_t>(frame % 32000); }
    static std::int16_t Right(int frame) { return static_cast<std::int16_t>(-(frame % 32000)); }

    int Position() const { return position_; }
    void Forbid() { forbidden_ = true; }
    bool PulledAfterForbidden() const { return pulled_after_forbidden_; }

private:
    int total_;
    // Atomic because in the own-thread tests the trigger's thread advances it while the test
    // thread polls Position.
    std::atomic<int> position_{0};
    std::atomic<bool> forbidden_{false};
    std::atomic<bool> pulled_after_forbidden_{false};
};

using test::ReadFile;

// Reads four little-endian bytes. The top byte is widened to uint32 before the 24-bit shift so
// that a byte of 0x80 or more is not shifted into the sign of an int.
std::uint32_t U32(const std::string& s, std::size_t at) {
    return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8 |
           static_cast<unsigned char>(s[at + 2]) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}

// Reads a little-endian signed 16-bit value. The cast back to int16 turns bytes 0x60 0xF0 (61536)
// into -4000.
std::int16_t S16(const std::string& s, std::size_t at) {
    return static_cast<std::int16_t>(static_cast<unsigned char>(s[at]) |
                                     static_cast<unsigned char>(s[at + 1]) << 8);
}

// Checks the header of a 16-bit stereo 44100 Hz file holding `frames` frames of CountingSource.
void ExpectCountingWav(const std::string& path, int frames) {
    const std::string data = ReadFile(path);
    // The file is a 44-byte header plus 4 bytes per frame (two channels of two bytes each), so
    // 5000 frames give 20044 bytes.
    ASSERT_EQ(data.size(), 44u + 4u * frames);
    EXPECT_EQ(data.substr(0, 4), "RIFF");
    // The RIFF size leaves out the first 8 bytes: 36 more header bytes plus the data.
    EXPECT_EQ(U32(data, 4), 36u + 4u * frames);
    EXPECT_EQ(data.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(U32(data, 16), 16u);
    EXPECT_EQ(U32(data, 20), 1u | 2u << 16); // PCM, two channels
    EXPECT_EQ(U32(data, 24), 44100u);
    // The byte rate is 44100 frames per second × 4 bytes = 176400.
    EXPECT_EQ(U32(data, 28), 176400u);
    EXPECT_EQ(U32(data, 32), 4u | 16u << 16); // block align 4, 16 bits
    EXPECT_EQ(data.substr(36, 4), "data");
    EXPECT_EQ(U32(data, 40), 4u * frames);
    // Checks every 997th frame, which covers the whole data run without comparing each frame.
    for (int i = 0; i < frames; i += 997) {
        ASSERT_EQ(S16(data, 44 + 4 * i), CountingSource::Left(i)) << "frame " << i;
        ASSERT_EQ(S16(data, 46 + 4 * i), CountingSource::Right(i)) << "frame " << i;
    }
}

// The first line a command prints.
std::string FirstLineOf(const std::string& command) {
    std::string out;
    // Stderr is discarded, so a missing tool gives empty output and a failed comparison. A null
    // pipe also leaves the result empty.
    if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        std::array<char, 256> line{};
        if (fgets(line.data(), line.size(), pipe)) {
            out = line.data();
        }
        pclose(pipe);
    }
    // Strips the line end so the result compares equal to a bare value such as "44100".
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

bool NoTemporaryFilesIn(const std::filesystem::path& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Any name containing ".tmp" counts as a leftover.
        if (entry.path().filename().string().find(".tmp") != std::string::npos) {
            return false;
        }
    }
    return true;
}

// The handlers from Events capture this, so every count lands in this Recorder. on_buffer_ready
// adds each buffer's frame count to frames.
struct Recorder {
    TriggerEvents Events() {
        TriggerEvents events;
        events.on_start = [this] { ++starts; };
        events.on_buffer_ready = [this](const std::int16_t*, int count) {
            ++buffers;
            frames += count;
        };
        events.on_stop = [this](TriggerStopCause cause) { stops.push_back(cause); };
        events.on_close = [this] { ++closes; };
        events.on_error = [this](const std::string& message) { errors.push_back(message); };
        return events;
    }
    int starts = 0;
    int buffers = 0;
    int frames = 0;
    int closes = 0;
    std::vector<TriggerStopCause> stops;
    std::vector<std::string> errors;
};

TEST(WavFileWriterTest, WritesAFileThatAnotherReaderAccepts) {
    test::TempFolder folder("jk_wav");
    const std::string path = folder / "tone file.wav";
    CountingSource source(5000);
    std::vector<std::int16_t> frames(2 * 5000);
    // Fills all 5000 frames at once. They are then written in two pieces, 3000 and 2000, to check
    // that a second Write appends.
    source.Read(frames.data(), 5000);

    WavFileWriter writer;
    writer.SetFileName(path);
    ASSERT_TRUE(writer.Open()) << writer.LastError();
    ASSERT_TRUE(writer.Write(frames.data(), 3000));
    ASSERT_TRUE(writer.Write(frames.data() + 2 * 3000, 2000));
    // Until it is closed the target name holds nothing.
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(writer.Close()) << writer.LastError();
    EXPECT_EQ(writer.FramesWritten(), 5000u);
    ExpectCountingWav(path, 5000);
    EXPECT_TRUE(NoTemporaryFilesIn(folder.Path()));

    // sox reads it back the same way.
    EXPECT_EQ(FirstLineOf("soxi -r '" + path + "'"), "44100");
    EXPECT_EQ(FirstLineOf("soxi -c '" + path + "'"), "2");
    EXPECT_EQ(FirstLineOf("soxi -b '" + path + "'"), "16");
    EXPECT_EQ(FirstLineOf("soxi -s '" + path + "'"), "5000");
    // trim 4000s 1s keeps the single frame 4000. od prints its two samples as signed 16-bit
    // values, which CountingSource makes 4000 and -4000.
    EXPECT_EQ(FirstLineOf("sox '" + path + "' -t s16 - trim 4000s 1s | od -An -td2"),
              "   4000  -4000");
}

TEST(WavFileWriterTest, ReplacesAnOldFileOnlyWhenClosed) {
    test::TempFolder folder("jk_wav");
    const std::string path = folder / "old.wav";
    { std::ofstream(path) << "old contents"; }
    std::vector<std::int16_t> frames(2 * 100, 7);
    {
        WavFileWriter writer;
        writer.SetFileName(path);
        ASSERT_TRUE(writer.Open());
        ASSERT_TRUE(writer.Write(frames.data(), 100));
        // Destroyed while open (an abandoned render): the old file stays, nothing is left over.
    }
    EXPECT_EQ(ReadFile(path), "old contents");
    EXPECT_TRUE(NoTemporaryFilesIn(folder.Path()));

    WavFileWriter writer;
    writer.SetFileName(path);
    ASSERT_TRUE(writer.Open());
    ASSERT_TRUE(writer.Write(frames.data(), 100));
    // Abandon leaves the old file just as destruction did, and the same writer can then open
    // again.
    writer.Abandon();
    EXPECT_EQ(ReadFile(path), "old contents");
    ASSERT_TRUE(writer.Open());
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(ReadFile(path).size(), 44u); // an empty but valid WAV
}

TEST(WavFileWriterTest, ReportsFailures) {
    WavFileWriter writer;
    // With no file name set, Open fails and says why. Write with nothing open fails too.
    EXPECT_FALSE(writer.Open());
    EXPECT_FALSE(writer.LastError().empty());
    std::int16_t frame[2] = {1, 2};
    EXPECT_FALSE(writer.Write(frame, 1));
    EXPECT_TRUE(writer.Close()); // nothing open: nothing to finish
    writer.SetFileName("/nonexistent-folder-for-jukora/x.wav");
    EXPECT_FALSE(writer.Open());
    // The error text names the path that could not be opened.
    EXPECT_NE(writer.LastError().find("/nonexistent-folder-for-jukora/x.wav"), std::string::npos);
}

TEST(TriggerTest, StepPullsBuffersIntoTheWriterAndStopsAtTheEnd) {
    test::TempFolder folder("jk_trg");
    CountingSource source(5000);
    WavFileWriter writer;
    writer.SetFileName(folder / "track.wav");
    Trigger trigger(&source, &writer, Trigger::Threading::Manual);
    Recorder recorder;
    trigger.SetEvents(recorder.Events());
    // The buffer size counts bytes: 8192 / 4 bytes per frame gives the 2048 frames each Step pulls
    // below.
    EXPECT_EQ(trigger.BufferSize(), 8192);
    // Step does nothing and returns false until the trigger is started.
    EXPECT_FALSE(trigger.Step()); // not started

    ASSERT_TRUE(trigger.Perform(2));
    EXPECT_TRUE(trigger.IsIn(2));
    EXPECT_TRUE(writer.IsOpen());
    EXPECT_TRUE(trigger.Step()); // 2048 frames
    EXPECT_TRUE(trigger.Step()); // 4096
    EXPECT_TRUE(recorder.stops.empty());
    // 5000 - 2 × 2048 = 904. The short read ends the run inside this Step, which still returns
    // true; only the next Step reports false.
    EXPECT_TRUE(trigger.Step()); // the last 904: the source ran out
    ASSERT_EQ(recorder.stops.size(), 1u);
    EXPECT_EQ(recorder.stops[0], TriggerStopCause::SourceEnded);
    EXPECT_EQ(trigger.State(), TriggerState::Stopped);
    EXPECT_FALSE(trigger.IsIn(2));
    EXPECT_FALSE(trigger.Step());
    EXPECT_EQ(recorder.buffers, 3);
    EXPECT_EQ(recorder.frames, 5000);

    // Code 5 closes the trigger and finishes the file. The WAV is checked only after this.
    ASSERT_TRUE(trigger.Perform(5));
    EXPECT_EQ(recorder.closes, 1);
    EXPECT_EQ(recorder.stops.size(), 1u); // closing a stopped trigger raises no second stop
    ExpectCountingWav(folder / "track.wav", 5000);
    EXPECT_EQ(recorder.starts, 1);
    EXPECT_TRUE(recorder.errors.empty());
}

TEST(TriggerTest, OperationCodesPauseResumeStopAndClose) {
    CountingSource source(-1);
    // No writer: the trigger pulls frames and raises events without writing anything.
    Trigger trigger(&source, nullptr, Trigger::Threading::Manual);
    Recorder recorder;
    trigger.SetEvents(recorder.Events());
    // 400 bytes are 100 frames per Step, hence the source positions 100 and 200 below.
    trigger.SetBufferSize(400);
    // 0 and 7 are not operation codes, so nothing starts.
    EXPECT_FALSE(trigger.Perform(0));
    EXPECT_FALSE(trigger.Perform(7));
    EXPECT_FALSE(trigger.IsIn(2));

    ASSERT_TRUE(trigger.Perform(2));
    ASSERT_TRUE(trigger.Step());
    EXPECT_EQ(source.Position(), 100);
    ASSERT_TRUE(trigger.Perform(3));
    // A paused trigger still counts as started: IsIn(2) and IsIn(3) both hold.
    EXPECT_TRUE(trigger.IsIn(2));
    EXPECT_TRUE(trigger.IsIn(3));
    EXPECT_FALSE(trigger.Step()); // paused: nothing pulled
    ASSERT_TRUE(trigger.Perform(4));
    EXPECT_FALSE(trigger.IsIn(3));
    ASSERT_TRUE(trigger.Step());
    EXPECT_EQ(source.Position(), 200);

    ASSERT_TRUE(trigger.Perform(1));
    ASSERT_EQ(recorder.stops.size(), 1u);
    EXPECT_EQ(recorder.stops[0], TriggerStopCause::Requested);
    EXPECT_EQ(trigger.State(), TriggerState::Stopped);
    ASSERT_TRUE(trigger.Perform(2)); // starting again after a stop
    // Closing a started trigger raises a stop first, so there are now two stops but only one
    // close.
    ASSERT_TRUE(trigger.Perform(6)); // 6 closes a trigger, as 5 does
    EXPECT_EQ(trigger.State(), TriggerState::Closed);
    EXPECT_EQ(recorder.stops.size(), 2u);
    EXPECT_EQ(recorder.closes, 1);
    EXPECT_EQ(recorder.starts, 2);

    // With no source, Start fails and reports exactly one error.
    Trigger without_source(nullptr, nullptr, Trigger::Threading::Manual);
    Recorder other;
    without_source.SetEvents(other.Events());
    EXPECT_FALSE(without_source.Start());
    EXPECT_EQ(other.errors.size(), 1u);
}

TEST(TriggerTest, OwnThreadRendersUntilTheSourceEndsAndTheStopHandlerClosesTheFile) {
    test::TempFolder folder("jk_trg");
    CountingSource source(44100);
    WavFileWriter writer;
    writer.SetFileName(folder / "render.wav");
    // Without a threading argument the trigger runs on its own thread, so the stop event arrives
    // there.
    Trigger trigger(&source, &writer);
    std::mutex mutex;
    std::condition_variable closed;
    bool done = false;
    bool finished = false;
    TriggerEvents events;
    // As the player does: the stop event closes the written file (here on the trigger's thread).
    events.on_stop = [&](TriggerStopCause cause) {
        if (cause == TriggerStopCause::SourceEnded) {
            // The test can finish only if Close may be called from inside the stop handler.
            const bool ok = trigger.Close();
            std::lock_guard<std::mutex> lock(mutex);
            finished = ok;
            done = true;
            closed.notify_all();
        }
    };
    std::atomic<int> closes{0};
    events.on_close = [&] { ++closes; };
    trigger.SetEvents(events);
    ASSERT_TRUE(trigger.Start());
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The 20-second limit only guards against a hang; the wait ends when done is set.
        ASSERT_TRUE(closed.wait_for(lock, std::chrono::seconds(20), [&] { return done; }));
    }
    EXPECT_TRUE(finished);
    EXPECT_EQ(closes, 1);
    ExpectCountingWav(folder / "render.wav", 44100);
    EXPECT_EQ(trigger.State(), TriggerState::Closed);
}

TEST(TriggerTest, AfterStopReturnsTheSourceIsLeftAlone) {
    CountingSource source(-1);
    Trigger trigger(&source);
    trigger.SetBufferSize(256);
    ASSERT_TRUE(trigger.Start());
    // Spins until the trigger's thread has pulled 2000 frames, so Stop really interrupts a running
    // render.
    while (source.Position() < 2000) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(trigger.Stop());
    source.Forbid();
    // Gives a stray Read 20 ms to happen after the source was forbidden.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(source.PulledAfterForbidden());
    // Paused likewise; then the trigger goes away with its thread while started.
    ASSERT_TRUE(trigger.Start());
    ASSERT_TRUE(trigger.Pause());
    EXPECT_TRUE(trigger.IsIn(3));
}

TEST(TriggerTest, AWriteFailureStopsWithAnErrorAndLeavesNoFile) {
    test::TempFolder folder("jk_trg");
    const std::string path = folder / "full.wav";
    CountingSource source(44100);
    WavFileWriter writer;
    writer.SetFileName(path);
    Trigger trigger(&source, &writer, Trigger::Threading::Manual);
    Recorder recorder;
    trigger.SetEvents(recorder.Events());
    bool started = false;
    bool closed = true;
    {
        // The 44100-frame render needs 176400 data bytes, more than the 64 KiB limit, so a write
        // fails partway.
        const test::FileSizeLimit full_disk(64 * 1024);
        ASSERT_TRUE(full_disk.Active());
        started = trigger.Start();
        // Steps until the write failure stops the trigger.
        while (trigger.Step()) {
        }
        // Close fails because the file could not be completed.
        closed = trigger.Close();
    }
    ASSERT_TRUE(started);
    EXPECT_FALSE(closed);
    ASSERT_FALSE(recorder.errors.empty());
    EXPECT_NE(recorder.errors[0].find("full.wav"), std::string::npos) << recorder.errors[0];
    ASSERT_FALSE(recorder.stops.empty());
    EXPECT_EQ(recorder.stops[0], TriggerStopCause::Error);
    // Neither the target nor any temporary file is left.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(NoTemporaryFilesIn(folder.Path()));
}

} // namespace
} // namespace jk::playback
