/*
 * Carries out the dry/wet switch on each Read. ApplyRequests first takes up the requests stored by
 * other threads. Read then either passes the input dry, owed backlog first, or has the derived
 * stage render wet frames through MixWet, which weighs them against the held dry frames.
 * StartProcessing hands StartWet the remembered history, and StopProcessing turns the still-held
 * dry frames into the backlog, so no frame is lost or repeated across a switch.
 */
#include "playback/DryWetStage.h"

#include <cmath>
#include <cstring>

namespace jk::playback {
namespace {

constexpr double kHalfPi = 1.57079632679489661923;

// Rounds to the nearest sample value, clamped to the 16-bit range.
std::int16_t ToSample(float v) {
    const float clamped = std::clamp(v, -32768.0f, 32767.0f);
    // Adding ±0.5 before the truncating cast rounds half away from zero: -2.5 becomes -3 and 2.4
    // becomes 2. Clamping first keeps 32767.6 from becoming 32768.
    return static_cast<std::int16_t>(clamped + (clamped >= 0.0f ? 0.5f : -0.5f));
}

} // namespace

// fade_frames_ is held at 1 or more because MixWet divides by it.
DryWetStage::DryWetStage(AudioSource* input, int fade_frames, FadeShape shape, int history_frames)
    : input_(input), fade_frames_(std::max(fade_frames, 1)), fade_shape_(shape),
      history_frames_(std::max(history_frames, 0)) {}

void DryWetStage::SetInput(AudioSource* input) {
    input_ = input;
}

void DryWetStage::SetEnabled(bool enabled) {
    enabled_.store(enabled, std::memory_order_relaxed);
}

bool DryWetStage::Enabled() const {
    return enabled_.load(std::memory_order_relaxed);
}

void DryWetStage::RequestClear() {
    clear_requested_.store(true, std::memory_order_relaxed);
}

int DryWetStage::HeldFrames() const {
    return held_frames_.load(std::memory_order_relaxed);
}

void DryWetStage::ResetProcessing() {
    DropWet();
    dry_.Clear();
    input_ended_ = false;
    fading_in_ = false;
    fading_out_ = false;
    fade_pos_ = 0;
}

void DryWetStage::StartProcessing() {
    ResetProcessing();
    // StartWet gets the latest frames that passed dry, so a filter starts with its past input.
    // After a clear or the end of a stream the history is empty and it gets 0 frames.
    StartWet(history_.data(), static_cast<int>(history_.size()) / kChannels);
    active_ = true;
    // Before any frame of this stream was given out, the wet signal starts at full at once, with
    // no fade from dry.
    fading_in_ = stream_started_;
}

void DryWetStage::StopProcessing() {
    // Copied before ResetProcessing clears dry_: these taken but unheard frames are the backlog
    // ReadDry owes before it reads the input again.
    backlog_.assign(dry_.Front(), dry_.Front() + dry_.Size());
    backlog_pos_ = 0;
    ResetProcessing();
    active_ = false;
}

void DryWetStage::ApplyRequests() {
    // A clear drops held, owed and remembered frames alike and leaves processing off. The branches
    // below then restart it, if wanted, as a fresh stream without a fade.
    if (clear_requested_.exchange(false, std::memory_order_relaxed)) {
        history_.clear();
        backlog_.clear();
        backlog_pos_ = 0;
        active_ = false;
        stream_started_ = false;
        ResetProcessing();
    }
    const bool want = enabled_.load(std::memory_order_relaxed) && WetWanted();
    // Processing restarts only once the backlog is given out, because the active path of Read
    // never reads the backlog and its frames would be lost.
    if (want && !active_ && backlog_pos_ >= backlog_.size()) {
        StartProcessing();
    } else if (want && active_) {
        UpdateWet();
        if (fading_out_) {
            // Switched on again during the fade-out: turn it round from the level it reached.
            fade_pos_ = fade_frames_ - fade_pos_;
            fading_out_ = false;
            fading_in_ = true;
        }
    } else if (!want && active_ && !fading_out_) {
        if (!stream_started_) {
            // Nothing processed was heard yet: hand the frames taken over dry at once.
            StopProcessing();
        } else {
            // Turn round a fade-in half done from the level it reached.
            fade_pos_ = fading_in_ ? fade_frames_ - fade_pos_ : 0;
            fading_in_ = false;
            fading_out_ = true;
        }
    }
}

void DryWetStage::RememberHistory(const std::int16_t* frames, int count) {
    const std::size_t keep = static_cast<std::size_t>(history_frames_) * kChannels;
    if (keep == 0) {
        return;
    }
    const std::size_t add = static_cast<std::size_t>(count) * kChannels;
    // When one block holds at least the kept amount, only its last keep samples are copied;
    // otherwise the block is appended and the oldest surplus is erased.
    if (add >= keep) {
        history_.assign(frames + add - keep, frames + add);
        return;
    }
    history_.insert(history_.end(), frames, frames + add);
    if (history_.size() > keep) {
        history_.erase(history_.begin(),
                       history_.begin() + static_cast<std::ptrdiff_t>(history_.size() - keep));
    }
}

int DryWetStage::TakeInput(std::int16_t* buffer, int frames) {
    // Clamping to 0..frames keeps a negative or overlong count from the input out of the dry queue
    // and the history.
    const int got = input_ ? std::clamp(input_->Read(buffer, frames), 0, frames) : 0;
    dry_.Append(buffer, static_cast<std::size_t>(got) * kChannels);
    RememberHistory(buffer, got);
    if (got < frames) {
        input_ended_ = true;
    }
    return got;
}

int DryWetStage::ReadDry(std::int16_t* out, int frames) {
    int done = 0;
    if (backlog_pos_ < backlog_.size()) {
        const std::size_t owed = (backlog_.size() - backlog_pos_) / kChannels;
        const int n = static_cast<int>(std::min<std::size_t>(owed, frames));
        std::memcpy(out, backlog_.data() + backlog_pos_,
                    static_cast<std::size_t>(n) * kChannels * sizeof(std::int16_t));
        backlog_pos_ += static_cast<std::size_t>(n) * kChannels;
        if (backlog_pos_ >= backlog_.size()) {
            backlog_.clear();
            backlog_pos_ = 0;
        }
        done = n;
    }
    if (done < frames) {
        std::int16_t* rest = out + static_cast<std::size_t>(done) * kChannels;
        const int got =
            input_ ? std::clamp(input_->Read(rest, frames - done), 0, frames - done) : 0;
        RememberHistory(rest, got);
        done += got;
        if (done < frames) {
            // The input ran out: whatever comes next is a new stream.
            history_.clear();
            stream_started_ = false;
            return done;
        }
    }
    // Set only when the whole block was given out; a short block has already returned above,
    // ending the stream.
    stream_started_ = stream_started_ || done > 0;
    return done;
}

void DryWetStage::MixWet(std::int16_t* out, int frames, const float* wet, float wet_scale) {
    const std::int16_t* dry = dry_.Front();
    bool switched_off = false;
    for (int i = 0; i < frames; ++i) {
        const std::size_t first = static_cast<std::size_t>(i) * kChannels;
        if (switched_off) {
            // The fade to dry is complete: the rest of the block is the input itself.
            std::memcpy(out + first, dry + first, kChannels * sizeof(std::int16_t));
            continue;
        }
        if (!fading_in_ && !fading_out_) {
            for (int c = 0; c < kChannels; ++c) {
                out[first + c] = ToSample(wet[first + c] * wet_scale);
            }
            continue;
        }
        // Each frame is weighed at the middle of its step: with fade_frames_ 4 the positions are
        // 0.125, 0.375, 0.625 and 0.875, so no crossfade frame is wholly dry or wholly wet.
        const double position = (fade_pos_ + 0.5) / fade_frames_;
        const double wet_share = fading_in_ ? position : 1.0 - position;
        if (fade_shape_ == FadeShape::Linear) {
            const auto wet_weight = static_cast<float>(wet_share);
            for (int c = 0; c < kChannels; ++c) {
                const std::size_t k = first + c;
                out[k] = ToSample(dry[k] + (wet[k] * wet_scale - dry[k]) * wet_weight);
            }
        } else {
            // At a wet_share of 0.5 both weights are about 0.707, and their squares add up to 1.
            const auto wet_weight = static_cast<float>(std::sin(wet_share * kHalfPi));
            const auto dry_weight = static_cast<float>(std::cos(wet_share * kHalfPi));
            for (int c = 0; c < kChannels; ++c) {
                const std::size_t k = first + c;
                out[k] = ToSample(wet[k] * wet_scale * wet_weight + dry[k] * dry_weight);
            }
        }
        // When a fade-out completes, the rest of this block switches to dry; when a fade-in
        // completes, the signal simply stays full wet.
        if (++fade_pos_ >= fade_frames_) {
            switched_off = fading_out_;
            fading_in_ = false;
            fading_out_ = false;
        }
    }
}

void DryWetStage::PublishHeldFrames() {
    // While active, the held frames are the dry queue; while bypassed, they are the part of the
    // backlog not yet given out. Either way they are counted in frames.
    const std::size_t held = active_ ? dry_.Size() : backlog_.size() - backlog_pos_;
    held_frames_.store(static_cast<int>(held / kChannels), std::memory_order_relaxed);
}

int DryWetStage::Read(std::int16_t* out, int frames) {
    if (out == nullptr || frames <= 0) {
        return 0;
    }
    ApplyRequests();
    if (!active_) {
        const int done = ReadDry(out, frames);
        PublishHeldFrames();
        return done;
    }

    // MixWet ends a fade-out only by completing it.
    const bool was_fading_out = fading_out_;
    const int n = RenderWet(out, frames);
    // The frames just given out no longer count as held, so the dry queue keeps pace with the wet
    // output.
    dry_.Drop(static_cast<std::size_t>(n) * kChannels);
    stream_started_ = stream_started_ || n > 0;

    int done = n;
    if (was_fading_out && !fading_out_) {
        // The fade to dry is complete: the frames taken but not given out are owed dry, then the
        // input passes straight through.
        const bool input_ended = input_ended_;
        StopProcessing();
        if (input_ended && backlog_.empty()) {
            history_.clear();
            stream_started_ = false;
        } else if (done < frames) {
            done += ReadDry(out + static_cast<std::size_t>(done) * kChannels, frames - done);
        }
    } else if (input_ended_ && dry_.Size() == 0) {
        // Drained to the end of the input: the next Read starts a new stream.
        history_.clear();
        stream_started_ = false;
        // Processing stays on and starts afresh for the next stream. The reset inside it clears
        // input_ended_, so the next RenderWet pulls fresh input.
        StartProcessing();
    }
    PublishHeldFrames();
    return done;
}

} // namespace jk::playback
