#pragma once

#include "playback/AudioSource.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace jk::playback {

class RateConverter;

// The player's audio-file reader (`AF0`, `AF1`): plays one MP3 or WAV file as 44100 Hz stereo
// 16-bit frames, with a fade envelope and a volume of its own.
//
// Formats: MP3 (any MPEG audio layer) decoded gaplessly through libmpg123, so tracks split into
// files join without a gap; WAV with 8, 16, 24 or 32-bit PCM or 32/64-bit float samples, mono
// or stereo. Any other rate is converted to 44100 Hz; mono plays on both channels.
//
// Times are milliseconds; inside, everything counts output frames (44100 a second), and a time
// in ms stands for the nearest frame, ms * 44.1 rounded.
//
// The envelope (all ms): silence rising linearly to full level over the fade-in length from the
// play start (the last Seek, or the start of the file), full level until the fade-out start,
// then falling linearly to silence over the fade-out length; the reader ends there. A fade-out
// start of -1 means no fade-out: the reader plays to the end of the file. A fade-out that ends
// at or beyond Length() ends with the file's last frame. Each output sample is
//     round(sample * volume / 16384 * fade-in gain * fade-out gain)
// rounded to nearest (halves away from zero) and clipped to 16 bits; the gains run from 0 at
// the first frame of a fade-in to 1 at its end, and from 1 at the fade-out start to 0 at its end.
//
// Threads: the user-interface thread opens files, seeks and sets the envelope; the audio thread
// calls Read. Decoding happens only in Read, outside the lock the other methods take; that lock
// is held only to hand state over, never during file access, so neither thread waits on the
// other's work. Opening a file (and scanning an MP3 for its exact length) happens in
// SetFileName on the calling thread. A Seek or FadeOutNow is carried out by the next Read, at
// exactly the frame that Read starts with; until then Position() answers the requested place.
// The reader must not be destroyed while a Read is running.
//
// Failures never throw and never stop the chain: the error handler gets a clear message (with
// the path) and the reader goes silent, Read returning 0. A file that cannot be opened leaves
// the reader without a file; a file that fails while playing (read error, deleted or cut short
// by another program) delivers what was read and then nothing until the next Seek or file.
class AudioFileReader : public AudioSource {
public:
    static constexpr int kMaxVolume = 65535;

    // Receives each error message. Called on the thread that met the error: the caller's for
    // SetFileName, the audio thread for failures while playing. It must be quick and must not
    // call back into this reader from the audio thread; a window hands it to its own thread.
    using ErrorHandler = std::function<void(const std::string& message)>;

    AudioFileReader();
    ~AudioFileReader() override;
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    void SetErrorHandler(ErrorHandler handler);

    // Opens `path` (the previous file is released) and starts at its beginning with no fades:
    // position 0, fade-in 0, fade-out start -1, fade-out length 0. The volume is kept. An empty
    // path only releases the file. Returns IsOpen(): false for an empty path and for a file that
    // cannot be played, which also goes to the error handler. A file that opens but is damaged
    // (an MP3 shorter than its header announces) plays what it holds and is reported to the
    // error handler as well. When a Read is running, the old file is closed as soon as it ends.
    bool SetFileName(const std::string& path);
    // The open file's path; empty when none is open.
    std::string FileName() const;
    // Releases the file and forgets position and fades (the volume is kept).
    void Close();
    bool IsOpen() const;

    // Length of the open file in ms (rounded down); 0 without a file.
    std::int64_t Length() const;
    // The place the next Read starts at, in ms; 0 without a file.
    std::int64_t Position() const;
    // Moves the play start to `ms` (clamped to 0 .. Length()); the fade-in counts from there.
    // False without a file. A failure to seek is reported by the Read that carries it out.
    bool Seek(std::int64_t ms);

    // Fade-in length from the play start, ms (0 = none; negative counts as 0).
    void SetFadeInLength(std::int64_t ms);
    std::int64_t FadeInLength() const;
    // Where the fade-out starts, ms; -1 (or any negative value) = no fade-out.
    void SetFadeOutStart(std::int64_t ms);
    std::int64_t FadeOutStart() const;
    // Fade-out length, ms (0 = the reader stops dead at the fade-out start).
    void SetFadeOutLength(std::int64_t ms);
    std::int64_t FadeOutLength() const;
    // Fades out from where playing now is: the fade-out start becomes the current position and
    // the fade-out length the smaller of `ms` and the time left to the present end. A fade-out
    // already under way continues from its present level rather than jumping back to full.
    // Settled by the next Read at its first frame; the getters above show it at once.
    void FadeOutNow(std::int64_t ms);

    // 16384 = unity; clamped to 0 .. kMaxVolume.
    void SetVolume(int volume);
    int Volume() const;

    // The open file's own channel count and sample rate (before conversion); 0 without a file.
    int Channels() const;
    int SampleRate() const;

    // Audio thread. Fills `out` with up to `frames` frames; fewer only where the file or the
    // envelope ends (or the file failed), 0 when there is nothing (more) to play.
    int Read(std::int16_t* out, int frames) override;

private:
    struct Envelope {
        // As set, in ms: what the getters answer.
        std::int64_t fade_in_ms = 0;
        std::int64_t fade_out_start_ms = -1;
        std::int64_t fade_out_length_ms = 0;
        // What Read applies, in output frames.
        std::int64_t fade_in_frames = 0;
        std::int64_t fade_out_start = -1; // -1 = no fade-out
        std::int64_t fade_out_end = 0;    // where the reader ends when there is a fade-out
        // Level the fade-out starts from (below 1 when FadeOutNow caught a fade-out under way).
        double fade_out_from = 1.0;
        // A FadeOutNow not yet settled by Read: its length in ms, or -1.
        std::int64_t fade_now_ms = -1;
    };

    void Replace(std::unique_ptr<RateConverter> stream, const std::string& path);
    void ReportError(const std::string& message);
    std::int64_t PositionFramesLocked() const;
    // Derives the fade-out frames from the fade-out times in ms.
    void UpdateFadeOutFramesLocked();
    // The envelope as the next Read will see it: a pending FadeOutNow settled at the position
    // known now (Read settles it again at its exact frame).
    Envelope CurrentEnvelopeLocked() const;
    // Settles a pending FadeOutNow of `envelope` at output frame `position`.
    static void SettleFadeNow(Envelope& envelope, std::int64_t position,
                              std::int64_t length_frames);
    static std::int64_t EndFrame(const Envelope& envelope, std::int64_t length_frames);

    mutable std::mutex mutex_;
    // Everything below is guarded by mutex_.
    ErrorHandler error_handler_;
    std::unique_ptr<RateConverter> stream_;
    // The audio thread is using stream_ outside the lock.
    bool reading_ = false;
    // A file given while a Read was running, put in place when that Read ends.
    bool replace_pending_ = false;
    std::unique_ptr<RateConverter> replacement_;
    // Counts SetFileName/Close calls, so a Read that ends after one does not write back state
    // that belongs to the file it replaced.
    std::uint64_t generation_ = 0;
    // Counts fade-out changes, so a FadeOutNow settled by Read does not overwrite a newer one.
    std::uint64_t fade_out_version_ = 0;
    std::string file_name_;
    std::int64_t length_ms_ = 0;
    std::int64_t length_frames_ = 0;
    int channels_ = 0;
    int sample_rate_ = 0;
    std::int64_t position_ = 0;      // frames
    std::int64_t play_start_ = 0;    // frames
    std::int64_t pending_seek_ = -1; // frames, -1 = none
    bool ended_ = false;
    bool failed_ = false;
    Envelope envelope_;
    int volume_ = kUnityVolume;
};

} // namespace jk::playback
