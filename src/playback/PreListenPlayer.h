#pragma once

#include "platform/AudioOutput.h"
#include "playback/AudioFileReader.h"

#include <memory>
#include <string>

namespace jk::playback {

// The pre-listen player: a second, independent reader on an output device of its own (the
// "PLDeviceID" device), for listening to a track without disturbing what plays. The output must
// not be shared with the main chain.
class PreListenPlayer {
public:
    // The pre-listen start setting's range ("PreListenSldr", ms); at the maximum nothing plays.
    static constexpr int kMinStartMs = 20000;
    static constexpr int kMaxStartMs = 50000;
    static constexpr int kFadeInMs = 2000;

    explicit PreListenPlayer(std::unique_ptr<platform::AudioOutput> output);
    ~PreListenPlayer();
    PreListenPlayer(const PreListenPlayer&) = delete;
    PreListenPlayer& operator=(const PreListenPlayer&) = delete;

    // PreListen: stops a running pre-listen, opens `path` and, while `start_ms` is below
    // kMaxStartMs, plays it from that position with a 2000 ms fade-in. False when nothing plays
    // (the file cannot be opened, the start is at its maximum, the device cannot start); the
    // caller ignores failures, as pre-listening asks.
    bool PreListen(const std::string& path, int start_ms);
    // Stops and releases the file.
    void Stop();
    bool Playing() const;

    AudioFileReader& Reader() { return reader_; }
    platform::AudioOutput& Output() { return *output_; }

private:
    // The output pulls the reader on its own thread.
    class Feed : public platform::AudioPullSource {
    public:
        explicit Feed(AudioSource& source) : source_(source) {}
        int Read(std::int16_t* out, int frames) override { return source_.Read(out, frames); }

    private:
        AudioSource& source_;
    };

    AudioFileReader reader_;
    Feed feed_{reader_};
    std::unique_ptr<platform::AudioOutput> output_;
};

} // namespace jk::playback
