#include "playback/AudioChain.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace jk::playback {

namespace {

constexpr std::int64_t kOpenEnd = std::numeric_limits<std::int64_t>::max();
// Pulls a render may spend on audio from before its track (what the stages still held) or on a
// port that never delivers, before it writes what comes rather than spin.
constexpr int kMaxStalePulls = 64;

const char* ReaderName(int index) {
    return index == 0 ? "AF0" : "AF1";
}

} // namespace

// Sits between a volume stage and its mixer port and notes which stretch of the mixer's output
// the port's track occupies: its range starts at the first mixer frame it fed after a pause in
// feeding (a hold, a new file after an end) and ends at the frame where its input ran out. The
// render feed cuts each rendered file to that range. Runs on the pulling thread only.
class AudioChain::PortFeed final : public AudioSource {
public:
    struct Range {
        std::uint64_t id = 0;   // raised with every new range
        std::int64_t start = 0; // mixer frame of the first frame fed
        std::int64_t end = kOpenEnd;
    };

    PortFeed(AudioSource& input, const std::atomic<std::int64_t>& mixer_frames)
        : input_(input), mixer_frames_(mixer_frames) {}

    int Read(std::int16_t* out, int frames) override {
        const std::int64_t at = mixer_frames_.load(std::memory_order_relaxed);
        const int got = std::clamp(input_.Read(out, frames), 0, std::max(frames, 0));
        if (range_.end != kOpenEnd || at != next_) {
            ++range_.id;
            range_.start = at;
            range_.end = kOpenEnd;
        }
        next_ = at + frames;
        if (got < frames) {
            range_.end = at + got;
        }
        return got;
    }

    const Range& CurrentRange() const { return range_; }

private:
    AudioSource& input_;
    const std::atomic<std::int64_t>& mixer_frames_;
    Range range_;
    std::int64_t next_ = -1;
};

// Counts the frames the mixer gives out, the time line the port ranges are measured on.
class AudioChain::MixerFeed final : public AudioSource {
public:
    explicit MixerFeed(AudioSource& mixer) : mixer_(mixer) {}

    int Read(std::int16_t* out, int frames) override {
        const int got = std::max(mixer_.Read(out, frames), 0);
        frames_.store(frames_.load(std::memory_order_relaxed) + got, std::memory_order_relaxed);
        return got;
    }

    const std::atomic<std::int64_t>& Frames() const { return frames_; }

private:
    AudioSource& mixer_;
    std::atomic<std::int64_t> frames_{0};
};

// The trigger's source while rendering to files: the equaliser's output, cut to the current
// port's track. Every stage after the mixer gives out as many frames as it takes and keeps them
// in step (the equaliser reads ahead, the pitch shifter holds what it works on), so a frame
// given out stands for mixer frame (frames the mixer gave) - (frames the stages hold) - (frames
// given after it). Frames from before the track (what the stages still held from the last one)
// are dropped; at the track's end the feed gives fewer frames than asked, which stops the
// trigger. Runs on the trigger's thread; Restart is called before each start.
class AudioChain::RenderFeed final : public AudioSource {
public:
    explicit RenderFeed(AudioChain& chain) : chain_(chain) {}

    void Restart() { restart_.store(true); }

    int Read(std::int16_t* out, int frames) override {
        const int port = chain_.current_.load();
        const PortFeed& feed = *chain_.port_feeds_[static_cast<std::size_t>(port)];
        if (restart_.exchange(false)) {
            // Ranges present now belong to earlier tracks, except a track that is still being
            // fed (a restart without a hold): that one goes on from here.
            const PortFeed::Range& range = feed.CurrentRange();
            base_id_ = range.id;
            base_live_ = range.end == kOpenEnd && range.id != 0;
            base_frames_ = chain_.mixer_feed_->Frames().load(std::memory_order_relaxed);
            ended_ = false;
        }
        if (ended_ || out == nullptr || frames <= 0) {
            return 0;
        }
        int filled = 0;
        int stale_pulls = 0;
        while (filled < frames) {
            std::int16_t* at = out + static_cast<std::size_t>(filled) * kChannels;
            const int want = frames - filled;
            const int got = std::clamp(chain_.equaliser_.Read(at, want), 0, want);
            if (got == 0) {
                break;
            }
            const std::int64_t held = chain_.pitch_.HeldFrames() + chain_.equaliser_.HeldFrames();
            const std::int64_t first =
                chain_.mixer_feed_->Frames().load(std::memory_order_relaxed) - held - got;
            const PortFeed::Range& range = feed.CurrentRange();
            const bool known = range.id > base_id_ || (range.id == base_id_ && base_live_);
            if (!known) {
                // Nothing of the track yet. Without a port that will deliver, pass on what
                // comes rather than wait for ever.
                if (++stale_pulls > kMaxStalePulls || !chain_.mixer_.IsActive(port)) {
                    filled += got;
                }
                continue;
            }
            const std::int64_t from = std::max(range.start, base_frames_);
            const auto lo = static_cast<int>(std::clamp<std::int64_t>(from - first, 0, got));
            const auto hi = static_cast<int>(
                std::clamp<std::int64_t>(range.end == kOpenEnd ? got : range.end - first, 0, got));
            const int keep = std::max(hi - lo, 0);
            if (keep > 0 && lo > 0) {
                std::memmove(at, at + static_cast<std::size_t>(lo) * kChannels,
                             static_cast<std::size_t>(keep) * kChannels * sizeof(std::int16_t));
            }
            filled += keep;
            if (range.end != kOpenEnd && first + got >= range.end) {
                ended_ = true;
                break;
            }
            if (keep == 0 && ++stale_pulls > kMaxStalePulls) {
                std::memset(at, 0,
                            static_cast<std::size_t>(got) * kChannels * sizeof(std::int16_t));
                filled += got;
            }
        }
        return filled;
    }

private:
    AudioChain& chain_;
    std::atomic<bool> restart_{false};
    // Trigger-thread state.
    std::uint64_t base_id_ = 0;
    bool base_live_ = false;
    std::int64_t base_frames_ = 0;
    bool ended_ = false;
};

// The output's source: pulls the chain's last stage (silence while rendering to files or where
// the stage gives less), and keeps what it handed over in a delay line so that the Connector is
// fed each frame when the device plays it rather than when the device takes it into its queue.
// The delay is the output's queue, measured by the user-interface thread from the output's
// position. Runs on the output's audio thread.
class AudioChain::OutputFeed final : public platform::AudioPullSource {
public:
    explicit OutputFeed(AudioChain& chain)
        : chain_(chain), line_(static_cast<std::size_t>(kTapFrames) * kChannels) {}

    int Read(std::int16_t* out, int frames) override {
        if (out == nullptr || frames <= 0) {
            return 0;
        }
        if (clear_.exchange(false)) {
            line_fill_ = 0;
            if (reset_connector_.exchange(false)) {
                chain_.connector_.Reset();
            }
        }
        int got = 0;
        if (!chain_.render_.load()) {
            got = std::clamp(chain_.FinalStage().Read(out, frames), 0, frames);
        }
        std::fill(out + static_cast<std::size_t>(got) * kChannels,
                  out + static_cast<std::size_t>(frames) * kChannels, std::int16_t{0});
        frames_out_.store(frames_out_.load(std::memory_order_relaxed) + frames,
                          std::memory_order_relaxed);
        Tap(out, frames);
        return frames;
    }

    // Frames handed to the output since the chain was made.
    std::int64_t FramesOut() const { return frames_out_.load(std::memory_order_relaxed); }
    // Frames the Connector lags behind what is handed over (clamped to the line).
    void SetDelay(std::int64_t frames) {
        delay_.store(static_cast<int>(std::clamp<std::int64_t>(frames, 0, kTapFrames)));
    }
    // Drops what waits in the line (the device dropped its queue) at the next Read; with
    // `reset_connector` the Connector forgets its history too (a new start).
    void Clear(bool reset_connector) {
        if (reset_connector) {
            reset_connector_.store(true);
        }
        clear_.store(true);
    }

private:
    void Tap(const std::int16_t* frames, int count) {
        const int delay = delay_.load(std::memory_order_relaxed);
        // Room first: what does not fit is fed now.
        FeedOldest(std::max(line_fill_ + count - kTapFrames, 0));
        int done = 0;
        while (done < count) {
            const int write = (line_start_ + line_fill_) % kTapFrames;
            const int n = std::min(count - done, kTapFrames - write);
            std::memcpy(line_.data() + static_cast<std::size_t>(write) * kChannels,
                        frames + static_cast<std::size_t>(done) * kChannels,
                        static_cast<std::size_t>(n) * kChannels * sizeof(std::int16_t));
            line_fill_ += n;
            done += n;
        }
        FeedOldest(std::max(line_fill_ - delay, 0));
    }

    void FeedOldest(int count) {
        while (count > 0 && line_fill_ > 0) {
            const int n = std::min({count, line_fill_, kTapFrames - line_start_});
            chain_.connector_.Feed(line_.data() + static_cast<std::size_t>(line_start_) * kChannels,
                                   n);
            line_start_ = (line_start_ + n) % kTapFrames;
            line_fill_ -= n;
            count -= n;
        }
    }

    AudioChain& chain_;
    std::atomic<bool> clear_{false};
    std::atomic<bool> reset_connector_{false};
    std::atomic<int> delay_{0};
    std::atomic<std::int64_t> frames_out_{0};
    // Audio-thread state: the delay line, a ring of kTapFrames frames.
    std::vector<std::int16_t> line_;
    int line_start_ = 0;
    int line_fill_ = 0;
};

AudioChain::AudioChain(std::unique_ptr<platform::AudioOutput> output)
    : trigger_(nullptr, &writer_, Trigger::Threading::OwnThread), output_(std::move(output)) {
    mixer_feed_ = std::make_unique<MixerFeed>(mixer_);
    for (int i = 0; i < kReaders; ++i) {
        const auto at = static_cast<std::size_t>(i);
        readers_[at].SetErrorHandler([this, i](const std::string& message) {
            Post({EventKind::AF0Error, i, ReaderName(i), message});
        });
        volumes_[at].SetInput(&readers_[at]);
        port_feeds_[at] = std::make_unique<PortFeed>(volumes_[at], mixer_feed_->Frames());
        mixer_.SetInput(i, port_feeds_[at].get());
    }
    mixer_.SetPortClosedHandler([this](int port) {
        Post({EventKind::WavMixerClosePort, port, "WavMixer", {}});
    });
    pitch_.SetInput(mixer_feed_.get());
    equaliser_.SetInput(&pitch_);

    render_feed_ = std::make_unique<RenderFeed>(*this);
    trigger_.SetSource(render_feed_.get());
    trigger_.SetBufferSize(kRenderBufferBytes);
    TriggerEvents events;
    events.on_stop = [this](TriggerStopCause cause) { OnTriggerStop(cause); };
    events.on_error = [this](const std::string& message) {
        std::lock_guard lock(events_mutex_);
        trigger_error_ = message;
    };
    trigger_.SetEvents(std::move(events));

    output_feed_ = std::make_unique<OutputFeed>(*this);
    output_->SetBufferSize(platform::AudioOutput::kDefaultBufferSize);
    output_->SetNumBuffers(platform::AudioOutput::kDefaultNumBuffers);
    output_->SetDevice(platform::AudioOutput::kWaveMapper);
    output_->SetPriority(platform::OutputPriority::TimeCritical);
    output_->SetErrorCallback([this](const std::string& message) {
        Post({EventKind::WaveOutError, -1, "WaveOut", message});
    });
    output_->SetSource(output_feed_.get());
}

AudioChain::~AudioChain() {
    // Close waits for a Read under way, so nothing pulls from the output side afterwards.
    output_->Close();
    output_->SetSource(nullptr);
    // The trigger, declared after everything it pulls and posts to, ends its thread first;
    // then the writer abandons an unfinished file.
}

void AudioChain::Post(Event event) {
    std::lock_guard lock(events_mutex_);
    events_.push_back(std::move(event));
}

AudioSource& AudioChain::FinalStage() {
    AudioSource* stage = dsp_stage_.load();
    return stage != nullptr ? *stage : equaliser_;
}

void AudioChain::SwitchAudioIn() {
    current_.store(current_.load() == 1 ? 0 : 1);
}

void AudioChain::HoldPort(int port) {
    mixer_.Hold(port);
}

void AudioChain::ReleasePort(int port) {
    mixer_.Release(port);
    if (render_start_pending_ && port == CurrentPort()) {
        StartRender();
    }
}

void AudioChain::SetDspStage(AudioSource* stage) {
    dsp_stage_.store(stage);
}

void AudioChain::SetBypassEq(bool bypass) {
    equaliser_.SetEnabled(!bypass);
    pitch_.SetEnabled(!bypass);
}

void AudioChain::SetRenderToFile(bool render) {
    if (render == render_.load()) {
        return;
    }
    render_start_pending_ = false;
    if (render) {
        // From here the output feed gives silence; Close waits for a Read under way, so the
        // trigger becomes the only thread that pulls.
        render_.store(true);
        output_->Close();
        output_feed_->Clear(false);
    } else {
        // Close waits for a buffer under way and finishes an open file.
        trigger_.Close();
        render_.store(false);
    }
}

bool AudioChain::IsInWaveDev(int query) const {
    if (render_.load()) {
        return trigger_.IsIn(query) || (query == 2 && render_start_pending_);
    }
    switch (query) {
    case 2:
        return output_->Is(platform::OutputQuery::Playing);
    case 3:
        return output_->Is(platform::OutputQuery::Paused);
    default:
        return false;
    }
}

bool AudioChain::WaveDevDo(int operation) {
    {
        std::lock_guard lock(events_mutex_);
        device_error_.clear();
        if (operation < 1 || operation > 6) {
            device_error_ = "Unknown device operation " + std::to_string(operation);
            return false;
        }
    }
    if (operation == 1 || operation == 6) {
        // What the stages hold belongs to the old position.
        pitch_.RequestClear();
        equaliser_.RequestClear();
    }
    return render_.load() ? RenderDo(operation) : OutputDo(operation);
}

bool AudioChain::OutputDo(int operation) {
    const bool was_playing = output_->IsPlaying();
    // The meter tap and the stages are set up before the device acts: once it plays, its audio
    // thread pulls at once, and frames taken before the tap's base is noted would be left out of
    // the measured queue, so the meters would run ahead of what is heard.
    if (operation == 2 && !was_playing) {
        // A Read that was under way when the device stopped may have refilled the stages with
        // audio of the old position.
        pitch_.RequestClear();
        equaliser_.RequestClear();
        // The device counts its position afresh; until the first Tick measures its queue the
        // meters lag by the queue's nominal length.
        tap_base_ = output_feed_->FramesOut();
        output_feed_->SetDelay(static_cast<std::int64_t>(output_->BufferSize()) *
                               output_->NumBuffers() / platform::AudioOutput::kBytesPerFrame);
        output_feed_->Clear(true);
    } else if (operation == 6) {
        // The queue goes: what is handed over from now on is heard next. (The player pauses the
        // device first, so nothing is pulled between this and the discard.)
        tap_base_ = output_feed_->FramesOut() -
                    output_->PositionMs() * platform::AudioOutput::kSampleRate / 1000;
        output_feed_->Clear(false);
    }
    const bool done = output_->Perform(static_cast<platform::OutputOperation>(operation));
    if (!done) {
        std::lock_guard lock(events_mutex_);
        device_error_ = output_->LastError();
        return false;
    }
    if (operation == 1 || operation == 5) {
        output_feed_->Clear(false);
    }
    return true;
}

bool AudioChain::RenderDo(int operation) {
    bool done = false;
    switch (operation) {
    case 2:
        if (trigger_.IsIn(2)) {
            done = true; // started already (a pause stays a pause, as on the output)
        } else if (!mixer_.IsActive(CurrentPort())) {
            render_start_pending_ = true;
            done = true;
        } else {
            done = StartRender();
        }
        break;
    case 3:
    case 4:
        done = trigger_.Perform(operation);
        break;
    default: // 1 stop, 5 and 6 close
        render_start_pending_ = false;
        done = trigger_.Perform(operation);
        break;
    }
    if (!done) {
        std::lock_guard lock(events_mutex_);
        device_error_ = trigger_error_.empty()
                            ? "The render trigger did not " +
                                  std::string(operation == 2 ? "start" : "change state")
                            : trigger_error_;
    }
    return done;
}

bool AudioChain::StartRender() {
    render_start_pending_ = false;
    std::lock_guard render_lock(render_mutex_);
    {
        std::lock_guard lock(events_mutex_);
        trigger_error_.clear();
    }
    // Every start writes a file of its own: one still open from the last start (a stop the
    // program asked for, or an end whose stop event is on its way) is finished first.
    if (trigger_.State() != TriggerState::Closed) {
        trigger_.Close();
    }
    render_feed_->Restart();
    return trigger_.Start();
}

void AudioChain::OnTriggerStop(TriggerStopCause cause) {
    if (cause == TriggerStopCause::Requested) {
        return;
    }
    Event event{EventKind::WFWTrgStop, -1, "WFWTrg", {}, cause};
    {
        std::lock_guard lock(events_mutex_);
        event.message = trigger_error_; // a write failure, reported before the stop
    }
    {
        // The track is complete (or its file spoiled): finish the file now rather than on the
        // next tick, so it is whole whatever the program does next; unless the program has
        // started the next file in the meantime, which finished this one.
        std::lock_guard render_lock(render_mutex_);
        if (trigger_.State() == TriggerState::Stopped && !trigger_.Close() &&
            cause == TriggerStopCause::SourceEnded) {
            event.cause = TriggerStopCause::Error;
            std::lock_guard lock(events_mutex_);
            event.message = trigger_error_;
        }
    }
    Post(std::move(event));
}

std::string AudioChain::LastDeviceError() const {
    const std::string output_error = output_->LastError();
    std::lock_guard lock(events_mutex_);
    return device_error_.empty() ? output_error : device_error_;
}

int AudioChain::OutputLatency() const {
    if (render_.load() || !readers_[static_cast<std::size_t>(CurrentPort())].IsOpen()) {
        return 0;
    }
    std::int64_t value = static_cast<std::int64_t>(output_->BufferSize()) * output_->NumBuffers();
    value = value * 8 / 16 / platform::AudioOutput::kChannels;
    value = value * 1000 / platform::AudioOutput::kSampleRate;
    return static_cast<int>(value);
}

std::vector<AudioChain::Event> AudioChain::Tick() {
    if (render_.load()) {
        if (render_start_pending_ && mixer_.IsActive(CurrentPort())) {
            StartRender();
        }
    } else if (output_->IsPlaying()) {
        const std::int64_t heard =
            output_->PositionMs() * platform::AudioOutput::kSampleRate / 1000;
        std::int64_t queued = output_feed_->FramesOut() - tap_base_ - heard;
        // A position in whole milliseconds cannot tell a queue shorter than one millisecond.
        if (queued < platform::AudioOutput::kSampleRate / 1000) {
            queued = 0;
        }
        output_feed_->SetDelay(queued);
    }
    std::vector<Event> taken;
    std::lock_guard lock(events_mutex_);
    taken.swap(events_);
    return taken;
}

} // namespace jk::playback
