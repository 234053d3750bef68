/*
 * Plays one decoded, rate-converted stream through a fade envelope and a volume, split between a
 * user-interface side and an audio side. SetFileName, Seek and the fade and volume setters only
 * change state under mutex_. Read takes a snapshot of that state under the lock, then decodes and
 * applies gains with the lock released. Afterwards it writes the position, any failure and any
 * settled FadeOutNow back under the lock. generation_ and fade_out_version_ let that write-back
 * skip state that changed in the meantime, and a file given during a Read waits in replacement_
 * until that Read ends.
 */
#include "playback/AudioFileReader.h"

#include "playback/AudioDecoder.h"
#include "playback/RateConverter.h"
#include "playback/VolumeStage.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace jk::playback {
namespace {

// The nearest output frame to a time in ms (44.1 frames a millisecond).
std::int64_t MsToFrames(std::int64_t ms) {
    // Adds half a tenth before dividing, so ms * 44.1 rounds to nearest: 1 ms gives (441 + 5) / 10
    // = 44 frames, and 10 ms gives 441. Negative times count as frame 0.
    return ms <= 0 ? 0 : (ms * 441 + 5) / 10;
}

// The nearest ms to an output frame; MsToFrames(FramesToMs(MsToFrames(t))) == MsToFrames(t).
std::int64_t FramesToMs(std::int64_t frames) {
    // 220 is about half of 441, so this rounds to nearest: 22 frames (0.499 ms) give 440 / 441 =
    // 0, 23 frames give 450 / 441 = 1, and 441 frames give 10.
    return frames <= 0 ? 0 : (frames * 10 + 220) / 441;
}

// Rounds halves away from zero and clips to 16 bits: 30000 at gain 1.2 gives 36000, which is
// clipped to 32767.
std::int16_t ScaleByGain(std::int16_t sample, double gain) {
    const double scaled = std::round(sample * gain);
    return static_cast<std::int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

} // namespace

AudioFileReader::AudioFileReader() = default;

AudioFileReader::~AudioFileReader() = default;

void AudioFileReader::SetErrorHandler(ErrorHandler handler) {
    std::lock_guard lock(mutex_);
    error_handler_ = std::move(handler);
}

// The handler is copied under the lock and called with the lock released, so a handler that calls
// a locking method of this reader does not deadlock on mutex_.
void AudioFileReader::ReportError(const std::string& message) {
    ErrorHandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = error_handler_;
    }
    if (handler) {
        handler(message);
    }
}

bool AudioFileReader::SetFileName(const std::string& path) {
    std::unique_ptr<RateConverter> stream;
    std::string error;
    std::string warning;
    if (!path.empty()) {
        // Opening and scanning happen here, on the caller's thread, with no lock held.
        std::unique_ptr<AudioDecoder> decoder = AudioDecoder::Open(path, error);
        // A decoder warning is kept even if rate conversion then fails, so both messages can reach
        // the handler.
        if (decoder) {
            warning = decoder->Warning();
            stream = RateConverter::Create(std::move(decoder), error);
        }
    }
    const bool open = stream != nullptr;
    // The new state is in place before anything is reported, so a handler that queries the reader
    // sees what this call left. An empty path leaves stream null, which only releases the file.
    Replace(std::move(stream), open ? path : std::string());
    if (!error.empty()) {
        ReportError(error);
    }
    if (!warning.empty()) {
        ReportError(warning);
    }
    return open;
}

void AudioFileReader::Close() {
    Replace(nullptr, std::string());
}

// Every change of file runs through here. Position, seek, failure and the whole envelope (fade-in
// included) are reset, while volume_ and error_handler_ stay.
void AudioFileReader::Replace(std::unique_ptr<RateConverter> stream, const std::string& path) {
    std::unique_ptr<RateConverter> old;
    {
        std::lock_guard lock(mutex_);
        // Bumping both counters makes a Read already under way drop its position, failure and
        // settled fade-out instead of writing them onto the new file.
        ++generation_;
        ++fade_out_version_;
        envelope_ = Envelope();
        position_ = 0;
        play_start_ = 0;
        pending_seek_ = -1;
        failed_ = false;
        file_name_ = path;
        if (stream) {
            const AudioDecoder& decoder = stream->Decoder();
            channels_ = decoder.Channels();
            sample_rate_ = decoder.SampleRate();
            // The ms length uses the decoder's own frames and rate, rounded down: 100000 frames at
            // 22050 Hz give 4535 ms. The frame length comes from the converter, in output frames.
            length_ms_ = decoder.LengthFrames() * 1000 / decoder.SampleRate();
            length_frames_ = stream->LengthFrames();
        } else {
            channels_ = 0;
            sample_rate_ = 0;
            length_ms_ = 0;
            length_frames_ = 0;
        }
        // While reading_ is set, Read holds a raw pointer to stream_, so stream_ must not be
        // destroyed yet. A replacement still waiting from an earlier call is released instead.
        if (reading_) {
            // The audio thread is decoding the old file: it swaps the new one in when done.
            old = std::move(replacement_);
            replacement_ = std::move(stream);
            replace_pending_ = true;
        } else {
            old = std::move(stream_);
            stream_ = std::move(stream);
        }
    }
    // `old` closes its file here, outside the lock.
}

std::string AudioFileReader::FileName() const {
    std::lock_guard lock(mutex_);
    return file_name_;
}

bool AudioFileReader::IsOpen() const {
    std::lock_guard lock(mutex_);
    return !file_name_.empty();
}

std::int64_t AudioFileReader::Length() const {
    std::lock_guard lock(mutex_);
    return length_ms_;
}

int AudioFileReader::Channels() const {
    std::lock_guard lock(mutex_);
    return channels_;
}

int AudioFileReader::SampleRate() const {
    std::lock_guard lock(mutex_);
    return sample_rate_;
}

// A requested but not yet performed seek counts as the position, so getters answer where the next
// Read will start.
std::int64_t AudioFileReader::PositionFramesLocked() const {
    return pending_seek_ >= 0 ? pending_seek_ : position_;
}

std::int64_t AudioFileReader::Position() const {
    std::lock_guard lock(mutex_);
    return FramesToMs(PositionFramesLocked());
}

bool AudioFileReader::Seek(std::int64_t ms) {
    std::lock_guard lock(mutex_);
    if (file_name_.empty()) {
        return false;
    }
    // A place at or past the length (whole ms) means the very end.
    const std::int64_t frame =
        ms >= length_ms_ ? length_frames_ : std::min(MsToFrames(ms), length_frames_);
    // Because length_ms_ is rounded down, MsToFrames(Length()) can fall short of the last frame;
    // that is why the end is mapped to length_frames_ directly. The frame becomes both the pending
    // seek and the play start the fade-in counts from.
    pending_seek_ = frame;
    play_start_ = frame;
    return true;
}

std::int64_t AudioFileReader::EndFrame(const Envelope& envelope, std::int64_t length_frames) {
    if (envelope.fade_out_start < 0) {
        return length_frames;
    }
    return std::min(envelope.fade_out_end, length_frames);
}

void AudioFileReader::UpdateFadeOutFramesLocked() {
    Envelope& e = envelope_;
    // Setting a start or length replaces any FadeOutNow: the fade starts from full level again.
    e.fade_now_ms = -1;
    e.fade_out_from = 1.0;
    // Without a fade-out, fade_out_end matches what EndFrame returns.
    if (e.fade_out_start_ms < 0) {
        e.fade_out_start = -1;
        e.fade_out_end = length_frames_;
        return;
    }
    e.fade_out_start = std::min(MsToFrames(e.fade_out_start_ms), length_frames_);
    const std::int64_t end_ms = e.fade_out_start_ms + e.fade_out_length_ms;
    // An end at the file's length (a whole number of ms) means the file's last frame.
    e.fade_out_end =
        end_ms >= length_ms_ ? length_frames_ : std::min(MsToFrames(end_ms), length_frames_);
    e.fade_out_end = std::max(e.fade_out_end, e.fade_out_start);
}

void AudioFileReader::SettleFadeNow(Envelope& envelope, std::int64_t position,
                                    std::int64_t length_frames) {
    if (envelope.fade_now_ms < 0) {
        return;
    }
    const std::int64_t end = EndFrame(envelope, length_frames);
    position = std::min(position, end);
    // The fade runs from the position, clamped to the present end, for the requested time but no
    // longer than what is left. At position 1000 with the end at 1200, a 10 ms request (441
    // frames) gives a 200-frame fade.
    const std::int64_t length = std::min(MsToFrames(envelope.fade_now_ms), end - position);
    double from = 1.0;
    // The level is read off the running fade's straight line: a fade from 1.0 over frames 1000 to
    // 2000, caught at 1500, continues from 0.5.
    if (envelope.fade_out_start >= 0 && position > envelope.fade_out_start &&
        end > envelope.fade_out_start) {
        // Already fading: carry on from the level reached.
        from = envelope.fade_out_from * static_cast<double>(end - position) /
               static_cast<double>(end - envelope.fade_out_start);
    }
    envelope.fade_out_start = position;
    envelope.fade_out_end = position + length;
    envelope.fade_out_from = from;
    // The ms values are recomputed from the settled frames so the getters report the fade that is
    // actually applied.
    envelope.fade_out_start_ms = FramesToMs(position);
    envelope.fade_out_length_ms = FramesToMs(position + length) - envelope.fade_out_start_ms;
    envelope.fade_now_ms = -1;
}

// Works on a copy: envelope_ keeps the pending request, so Read can settle it again at its own
// first frame.
AudioFileReader::Envelope AudioFileReader::CurrentEnvelopeLocked() const {
    Envelope envelope = envelope_;
    SettleFadeNow(envelope, PositionFramesLocked(), length_frames_);
    return envelope;
}

void AudioFileReader::SetFadeInLength(std::int64_t ms) {
    std::lock_guard lock(mutex_);
    envelope_.fade_in_ms = std::max<std::int64_t>(ms, 0);
    envelope_.fade_in_frames = MsToFrames(envelope_.fade_in_ms);
}

std::int64_t AudioFileReader::FadeInLength() const {
    std::lock_guard lock(mutex_);
    return envelope_.fade_in_ms;
}

void AudioFileReader::SetFadeOutStart(std::int64_t ms) {
    std::lock_guard lock(mutex_);
    // A pending FadeOutNow is settled first, so the length it produced is kept when the start
    // changes; the same holds for the start when the length changes.
    envelope_ = CurrentEnvelopeLocked();
    envelope_.fade_out_start_ms = ms < 0 ? -1 : ms;
    UpdateFadeOutFramesLocked();
    ++fade_out_version_;
}

std::int64_t AudioFileReader::FadeOutStart() const {
    std::lock_guard lock(mutex_);
    return CurrentEnvelopeLocked().fade_out_start_ms;
}

void AudioFileReader::SetFadeOutLength(std::int64_t ms) {
    std::lock_guard lock(mutex_);
    envelope_ = CurrentEnvelopeLocked();
    envelope_.fade_out_length_ms = std::max<std::int64_t>(ms, 0);
    UpdateFadeOutFramesLocked();
    ++fade_out_version_;
}

std::int64_t AudioFileReader::FadeOutLength() const {
    std::lock_guard lock(mutex_);
    return CurrentEnvelopeLocked().fade_out_length_ms;
}

void AudioFileReader::FadeOutNow(std::int64_t ms) {
    std::lock_guard lock(mutex_);
    envelope_ = CurrentEnvelopeLocked();
    // This only records the request. Bumping fade_out_version_ stops a Read already running from
    // writing its older settled envelope over this one.
    envelope_.fade_now_ms = std::max<std::int64_t>(ms, 0);
    ++fade_out_version_;
}

void AudioFileReader::SetVolume(int volume) {
    std::lock_guard lock(mutex_);
    // Read copies the volume at its start, so a change applies from the next Read.
    volume_ = std::clamp(volume, 0, kMaxVolume);
}

int AudioFileReader::Volume() const {
    std::lock_guard lock(mutex_);
    return volume_;
}

int AudioFileReader::Read(std::int16_t* out, int frames) {
    if (out == nullptr || frames <= 0) {
        return 0;
    }
    RateConverter* stream = nullptr;
    std::int64_t seek = -1;
    std::int64_t position = 0;
    std::int64_t play_start = 0;
    std::int64_t length_frames = 0;
    std::uint64_t generation = 0;
    std::uint64_t fade_out_version = 0;
    Envelope envelope;
    int volume = kUnityVolume;
    {
        std::lock_guard lock(mutex_);
        // A second reading thread is not supported: it gets nothing rather than a race.
        if (!stream_ || reading_ || (failed_ && pending_seek_ < 0)) {
            return 0;
        }
        stream = stream_.get();
        // reading_ stays set until the write-back below; meanwhile Replace parks new files in
        // replacement_.
        reading_ = true;
        seek = std::exchange(pending_seek_, -1);
        position = position_;
        play_start = play_start_;
        length_frames = length_frames_;
        generation = generation_;
        fade_out_version = fade_out_version_;
        envelope = envelope_;
        volume = volume_;
    }

    // From here on only this thread touches `stream`; the lock is free for the other thread.
    std::string error;
    bool failed = false;
    int got = 0;
    // A failed seek leaves the position unchanged, reads nothing and sets failed_.
    if (seek >= 0) {
        if (stream->Seek(seek)) {
            position = seek;
        } else {
            failed = true;
            error = stream->Error();
        }
    }
    // The FadeOutNow is settled on the local copy at this Read's exact first frame, after any
    // seek.
    const bool settled = !failed && envelope.fade_now_ms >= 0;
    if (settled) {
        SettleFadeNow(envelope, position, length_frames);
    }
    if (!failed) {
        const std::int64_t end = EndFrame(envelope, length_frames);
        // Reads stop at the end frame, so the fade-out end or the file's end cuts the block short.
        // At or past it, nothing is requested and got is 0.
        const int want = static_cast<int>(std::clamp<std::int64_t>(end - position, 0, frames));
        got = want > 0 ? stream->Read(out, want) : 0;
        // This is checked after a partial read too: the frames already read are still delivered,
        // and the failure is written back.
        if (stream->Failed()) {
            failed = true;
            error = stream->Error();
        }
        got = std::max(got, 0);
    }

    if (got > 0) {
        const std::int64_t fade_in_end = play_start + envelope.fade_in_frames;
        const bool fading_in = envelope.fade_in_frames > 0 && position < fade_in_end;
        const bool fading_out =
            envelope.fade_out_start >= 0 && position + got > envelope.fade_out_start;
        if (!fading_in && !fading_out) {
            VolumeStage::ApplyVolume(out, static_cast<std::size_t>(got) * kChannels, volume);
        } else {
            const double level = static_cast<double>(volume) / kUnityVolume;
            const double fade_out_span =
                static_cast<double>(envelope.fade_out_end - envelope.fade_out_start);
            for (int i = 0; i < got; ++i) {
                const std::int64_t frame = position + i;
                double gain = level;
                if (fading_in && frame < fade_in_end) {
                    // The fade-in gain rises from 0 at the play start: with 441 fade-in frames,
                    // the frame 100 after the start gets 100 / 441 of the level.
                    gain *= static_cast<double>(std::max<std::int64_t>(frame - play_start, 0)) /
                            static_cast<double>(envelope.fade_in_frames);
                }
                if (fading_out && frame >= envelope.fade_out_start) {
                    // The fade-out gain falls from fade_out_from to 0: halfway through a fade that
                    // starts from 0.5, it is 0.25.
                    gain *= envelope.fade_out_from *
                            static_cast<double>(envelope.fade_out_end - frame) / fade_out_span;
                }
                out[2 * i] = ScaleByGain(out[2 * i], gain);
                out[2 * i + 1] = ScaleByGain(out[2 * i + 1], gain);
            }
        }
        position += got;
    }

    std::unique_ptr<RateConverter> old;
    ErrorHandler handler;
    {
        std::lock_guard lock(mutex_);
        reading_ = false;
        // A generation change means SetFileName or Close ran during this Read, so this position
        // and failure belong to the old file.
        if (generation == generation_) {
            position_ = position;
            failed_ = failed;
            // The settled envelope is written back only if no fade-out change came meanwhile;
            // otherwise envelope_ keeps the newer request for a later Read.
            if (settled && fade_out_version == fade_out_version_) {
                // Only the fade-out was settled; a fade-in set meanwhile stays.
                const std::int64_t fade_in_ms = envelope_.fade_in_ms;
                const std::int64_t fade_in_frames = envelope_.fade_in_frames;
                envelope_ = envelope;
                envelope_.fade_in_ms = fade_in_ms;
                envelope_.fade_in_frames = fade_in_frames;
            }
            if (failed) {
                handler = error_handler_;
            }
        }
        // Runs whatever the generation, so a file handed over during this Read takes effect now,
        // and old is destroyed after the lock is released.
        if (replace_pending_) {
            old = std::move(stream_);
            stream_ = std::move(replacement_);
            replace_pending_ = false;
        }
    }
    // The handler is called on the audio thread, outside the lock, only for a failure of the
    // current file.
    if (handler && !error.empty()) {
        handler(error);
    }
    return got;
}

} // namespace jk::playback
