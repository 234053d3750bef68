/*
 * Builds a 16-bit PCM WAVE file through an AtomicFileWriter. Open writes a header with a zero data
 * length, Write converts frames to little-endian bytes and appends them while counting data bytes,
 * and Close rewrites the header with the final count before committing. A failed Write marks the
 * file spoiled, so later Writes return false and Close discards it.
 */
#include "playback/WavFileWriter.h"

#include "playback/AudioSource.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

namespace jk::playback {
namespace {

// Writes the low 16 bits of `v` low byte first; PutU32 uses it twice for four little-endian bytes.
void PutU16(unsigned char* at, std::uint32_t v) {
    at[0] = static_cast<unsigned char>(v & 0xFF);
    at[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}

void PutU32(unsigned char* at, std::uint32_t v) {
    PutU16(at, v & 0xFFFF);
    PutU16(at + 2, v >> 16);
}

std::array<unsigned char, WavFileWriter::kHeaderBytes> MakeHeader(std::uint32_t data_bytes) {
    constexpr std::uint32_t kBlockAlign = kChannels * 2;
    std::array<unsigned char, WavFileWriter::kHeaderBytes> h{};
    std::memcpy(h.data(), "RIFF", 4);
    // The RIFF size counts everything after its own eight bytes: 36 header bytes plus the data.
    PutU32(h.data() + 4, 36 + data_bytes);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    PutU32(h.data() + 16, 16); // format chunk size
    PutU16(h.data() + 20, 1);  // PCM
    PutU16(h.data() + 22, kChannels);
    PutU32(h.data() + 24, kSampleRate);
    // For 16-bit stereo at 44100 Hz this is 44100 × 4 = 176400.
    PutU32(h.data() + 28, kSampleRate * kBlockAlign); // bytes per second
    PutU16(h.data() + 32, kBlockAlign);
    PutU16(h.data() + 34, 16); // bits per sample
    std::memcpy(h.data() + 36, "data", 4);
    PutU32(h.data() + 40, data_bytes);
    return h;
}

} // namespace

WavFileWriter::~WavFileWriter() {
    Abandon();
}

void WavFileWriter::SetFileName(const std::string& path) {
    file_name_ = path;
}

bool WavFileWriter::Fail(const std::string& what, int err) {
    error_ = err != 0 ? what + ": " + std::strerror(err) : what;
    return false;
}

bool WavFileWriter::Open() {
    if (IsOpen()) {
        Close(); // its outcome gives way to the new file's
    }
    error_.clear();
    if (file_name_.empty()) {
        return Fail("no file name given for the WAV file", 0);
    }
    // A rendered file replaces whatever the target name holds, as a plain file.
    core::AtomicFileOptions options;
    options.follow_links = false;
    options.refuse_read_only = false;
    if (!file_.Open(file_name_, options)) {
        error_ = file_.Error();
        return false;
    }
    // A zero data length for now; Close rewrites these 44 bytes with the real one.
    const auto header = MakeHeader(0);
    if (!file_.Write(header)) {
        error_ = file_.Error();
        file_.Abandon();
        return false;
    }
    // Kept apart from file_name_, which SetFileName may change while this file is open.
    target_ = file_name_;
    data_bytes_ = 0;
    spoiled_ = false;
    return true;
}

bool WavFileWriter::Write(const std::int16_t* frames, int count) {
    if (!IsOpen()) {
        return Fail("the WAV file is not open", 0);
    }
    if (spoiled_) {
        return false; // the first failure's message stays
    }
    if (count <= 0 || frames == nullptr) {
        return true;
    }
    const std::uint64_t bytes = static_cast<std::uint64_t>(count) * kChannels * 2;
    // Checked before any byte is written; with this limit, 36 + data_bytes_ always fits the 32-bit
    // RIFF size.
    if (data_bytes_ + bytes > kMaxDataBytes) {
        spoiled_ = true;
        return Fail("the WAV file " + target_ + " would exceed the 4 GB size limit", 0);
    }
    // Little-endian on disk whatever the machine, in pieces of a few kilobytes.
    std::array<unsigned char, 8192> buffer;
    const std::size_t samples = static_cast<std::size_t>(count) * kChannels;
    for (std::size_t done = 0; done < samples;) {
        // At most 4096 samples per piece: 3000 frames (6000 samples) go out as 4096, then 1904.
        const std::size_t n = std::min(samples - done, buffer.size() / 2);
        for (std::size_t i = 0; i < n; ++i) {
            // The cast keeps the two's-complement bits, so -1 is written as FF FF.
            PutU16(buffer.data() + 2 * i, static_cast<std::uint16_t>(frames[done + i]));
        }
        if (!file_.Write(std::span(buffer.data(), 2 * n))) {
            spoiled_ = true;
            error_ = file_.Error();
            return false;
        }
        done += n;
    }
    data_bytes_ += bytes;
    return true;
}

bool WavFileWriter::Close() {
    if (!IsOpen()) {
        return true;
    }
    if (spoiled_) {
        // Held across Abandon so that Close reports the first failure's message.
        const std::string reason = error_;
        Abandon();
        error_ = reason;
        return false;
    }
    error_.clear();
    // The cast cannot lose bits, since Write never lets data_bytes_ pass kMaxDataBytes.
    const auto header = MakeHeader(static_cast<std::uint32_t>(data_bytes_));
    if (!file_.WriteAt(0, header) || !file_.Commit()) {
        // Taken before Abandon removes the temporary file, so the message can still name it.
        const std::string temporary = file_.TemporaryPath();
        file_.Abandon();
        // A failed rename reports the writer's own message; any earlier failure is reported as not
        // finishing the temporary file, with the error number's text.
        if (file_.FailedStep() == core::AtomicFileStep::Replace) {
            error_ = file_.Error();
            return false;
        }
        return Fail("cannot finish " + temporary, file_.ErrorNumber());
    }
    return true;
}

void WavFileWriter::Abandon() {
    file_.Abandon();
    spoiled_ = false;
    data_bytes_ = 0;
}

} // namespace jk::playback
