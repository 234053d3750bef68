#pragma once

#include "core/AtomicFile.h"

#include <cstdint>
#include <string>

namespace jk::playback {

// The WAV writer (`WaveFileWriter`): writes the chain's frames (16-bit stereo 44100 Hz PCM) into
// a RIFF/WAVE file. The file need not exist beforehand; an existing one is replaced.
//
// The frames go to a temporary file beside the target (core::AtomicFileWriter); Close fixes the
// header's lengths, flushes the file to disk and renames it to the target name in one step. So the
// target name only ever holds a complete file: after a crash, a failed write or an abandoned render
// there is at most a temporary file (the target name followed by ".tmp" and six characters), never
// a half WAV under the final name.
//
// Not thread-safe: one thread at a time (the trigger serialises its own use).
class WavFileWriter {
public:
    static constexpr int kHeaderBytes = 44;
    // The RIFF size fields are 32-bit: data beyond this many bytes cannot be described.
    static constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36 - 3;

    WavFileWriter() = default;
    // An open file is abandoned (its temporary file removed); the target is untouched.
    ~WavFileWriter();
    WavFileWriter(const WavFileWriter&) = delete;
    WavFileWriter& operator=(const WavFileWriter&) = delete;

    // The target path; takes effect at the next Open.
    void SetFileName(const std::string& path);
    const std::string& FileName() const { return file_name_; }

    // Starts a new file for the target name (an open one is closed first, as by Close). False,
    // with LastError set, when no file name is set or the temporary file cannot be created.
    [[nodiscard]] bool Open();
    bool IsOpen() const { return file_.IsOpen(); }

    // Appends `count` interleaved stereo frames. False, with LastError set, when the file is not
    // open, the disk refuses the data or the file would outgrow kMaxDataBytes; the file is then
    // spoiled: nothing more is written and Close discards it.
    [[nodiscard]] bool Write(const std::int16_t* frames, int count);

    // Finishes the file and gives it its target name. True when nothing was open. False, with
    // LastError set, when the file was spoiled or cannot be finished: the temporary file is
    // removed and an existing file of the target name is left as it was.
    bool Close();

    // Drops the file being written without touching the target.
    void Abandon();

    std::uint64_t FramesWritten() const { return data_bytes_ / 4; }
    const std::string& LastError() const { return error_; }

private:
    bool Fail(const std::string& what, int err);

    std::string file_name_;
    std::string target_; // the target name the open file was started for
    core::AtomicFileWriter file_;
    std::uint64_t data_bytes_ = 0;
    bool spoiled_ = false;
    std::string error_;
};

} // namespace jk::playback
