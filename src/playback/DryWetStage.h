#pragma once

#include "playback/AudioSource.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace jk::playback {

// The base of a chain stage that can be switched between its input as it is (the dry signal) and
// its input processed (the wet signal), such as the equaliser and the pitch shifter. It owns
// everything about the switch, so that each stage only processes:
//
// - The switch: SetEnabled and RequestClear store requests that the next Read takes up, so they
//   never wait and Read never waits for them.
// - The crossfade: switching on or off while audio flows crossfades over `fade_frames` frames
//   between the dry and the wet signal, both taken from the same input frames, so nothing clicks
//   and no frame is lost or repeated. A switch during a crossfade turns it round from the level
//   it reached. A switch before any frame of the stream was given out takes effect at once.
// - The held frames: input frames taken for processing but not given out yet. After a fade to
//   dry they are owed unprocessed (the backlog) before the input passes straight through again,
//   so the position stays in step; HeldFrames reports them for latency reckoning.
// - The dry read, which keeps the last `history_frames` input frames, so that processing can
//   start as if it had been running all along (a filter needs its past input).
// - The end of a stream: when the input gives fewer frames than asked, what is held drains, the
//   remembered history is forgotten and the next Read starts a new stream.
//
// A derived stage implements the processing hooks below; they run only inside Read, on the
// pulling thread.
//
// Thread safety: Read runs on one thread (the chain's pulling thread). SetEnabled and
// RequestClear may be called from any other thread at any time; SetInput must not run while
// Read does.
class DryWetStage : public AudioSource {
public:
    // How the two signals are weighed during a crossfade.
    enum class FadeShape {
        Linear,     // weights add up to 1: for signals aligned in time and alike in phase
        EqualPower, // squared weights add up to 1: for unrelated signals, whose powers add
    };

    ~DryWetStage() override = default;
    DryWetStage(const DryWetStage&) = delete;
    DryWetStage& operator=(const DryWetStage&) = delete;

    // `input` is not owned and may be null (Read then gives nothing).
    void SetInput(AudioSource* input);

    // Off = bypassed: frames pass unchanged. On at start.
    void SetEnabled(bool enabled);
    bool Enabled() const;

    // Drops the frames held inside at the start of the next Read, without a fade (after a seek,
    // so that no audio of the old position follows).
    void RequestClear();

    // Frames taken from the input but not given out yet, as of the end of the last Read (for the
    // player's latency reckoning; 0 while bypassed and idle).
    int HeldFrames() const;

    int Read(std::int16_t* out, int frames) final;

protected:
    // A first-in first-out queue of interleaved samples that keeps its storage between uses, so
    // the audio thread stops allocating once the queue has reached its working size.
    template <typename T> class SampleFifo {
    public:
        std::size_t Size() const { return data_.size() - read_; }
        const T* Front() const { return data_.data() + read_; }
        void Append(const T* items, std::size_t n) { data_.insert(data_.end(), items, items + n); }
        void AppendZeros(std::size_t n) { data_.resize(data_.size() + n, T{}); }
        // Position `at` (counted from the front) for filling in what AppendZeros added.
        T* Back(std::size_t at) { return data_.data() + read_ + at; }
        void Drop(std::size_t n) {
            read_ += std::min(n, Size());
            if (read_ == data_.size()) {
                data_.clear();
                read_ = 0;
            } else if (read_ > 4096 && read_ * 2 > data_.size()) {
                data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(read_));
                read_ = 0;
            }
        }
        void Truncate(std::size_t n) {
            if (n < Size()) {
                data_.resize(read_ + n);
            }
        }
        void Clear() {
            data_.clear();
            read_ = 0;
        }

    private:
        std::vector<T> data_;
        std::size_t read_ = 0;
    };

    // `fade_frames` (> 0) is the length of a switching crossfade; `history_frames` (>= 0) how many
    // of the latest input frames StartWet is given.
    DryWetStage(AudioSource* input, int fade_frames, FadeShape shape, int history_frames);

    // Whether the wet signal is wanted, apart from the switch (a pitch shifter at pitch 0 is not).
    // Asked once at the start of every Read.
    virtual bool WetWanted() { return true; }
    // Called at the start of a Read while processing runs and stays wanted: the place to take up
    // changed settings.
    virtual void UpdateWet() {}
    // Processing starts afresh on the input frames that follow. `history` holds the frames just
    // before them, oldest first (`history_frames` of them, fewer at the start of a stream).
    virtual void StartWet(const std::int16_t* history, int history_frames) = 0;
    // Drops all processing state (the held frames are dropped or owed as dry by the base).
    virtual void DropWet() = 0;
    // Gives out up to `frames` processed frames through MixWet and returns how many; fewer than
    // asked only when the input ended (InputEnded) and the held frames run out. Pulls input
    // through TakeInput as it needs.
    virtual int RenderWet(std::int16_t* out, int frames) = 0;

    // Pulls up to `frames` input frames into `buffer` and holds them as the dry counterpart of
    // the wet frames to come. Returns the frames taken; fewer than asked marks the input ended.
    int TakeInput(std::int16_t* buffer, int frames);
    // The input ran out since processing started; what is held drains.
    bool InputEnded() const { return input_ended_; }
    // Input frames held, not given out yet.
    int DryFrames() const { return static_cast<int>(dry_.Size() / kChannels); }
    // Writes `frames` frames (at most DryFrames()) to `out`: the wet signal `wet` (interleaved,
    // sample k worth wet[k] * wet_scale in 16-bit units) crossfaded with the held dry frames as
    // the switch stands, rounded and clamped to 16 bits. Steps the crossfade on.
    void MixWet(std::int16_t* out, int frames, const float* wet, float wet_scale);

private:
    void ApplyRequests();
    // Starts processing on the frames that follow the last ones taken.
    void StartProcessing();
    // Leaves processing at once: the frames held are owed dry.
    void StopProcessing();
    void ResetProcessing();
    void RememberHistory(const std::int16_t* frames, int count);
    int ReadDry(std::int16_t* out, int frames);
    void PublishHeldFrames();

    AudioSource* input_ = nullptr;
    const int fade_frames_;
    const FadeShape fade_shape_;
    const int history_frames_;

    // Requests from other threads.
    std::atomic<bool> enabled_{true};
    std::atomic<bool> clear_requested_{false};
    std::atomic<int> held_frames_{0};

    // Audio-thread state.
    bool active_ = false;               // processing runs (wet, or fading out)
    bool fading_in_ = false;            // dry -> wet crossfade under way
    bool fading_out_ = false;           // wet -> dry crossfade under way
    int fade_pos_ = 0;                  // frames of the current crossfade done
    bool stream_started_ = false;       // frames of the current stream were given out
    bool input_ended_ = false;          // the input ran out while processing
    SampleFifo<std::int16_t> dry_;      // input frames taken for processing, not given out yet
    std::vector<std::int16_t> history_; // the latest history_frames_ input frames, oldest first
    std::vector<std::int16_t> backlog_; // dry frames owed after processing was switched off
    std::size_t backlog_pos_ = 0;       // samples of backlog_ already given out
};

} // namespace jk::playback
