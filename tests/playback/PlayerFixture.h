#pragma once

// The player over a real audio chain and a real database, driven tick by tick: a fake clock, an
// output the test moves on by hand that keeps every frame it played, a master fader that ramps
// only when told, and a display that remembers what it was shown.

#include "database/Database.h"
#include "platform/AudioOutput.h"
#include "playback/AudioChain.h"
#include "playback/MasterFader.h"
#include "playback/Player.h"
#include "playback/PlayerDisplay.h"
#include "playback/WavFileWriter.h"
#include "support/FakeClock.h"
#include "support/RecordBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace jk::playback::test {

using Samples = std::vector<std::int16_t>;

// The frame a time in ms stands for: the nearest one.
inline std::int64_t FrameOf(std::int64_t ms) {
    return (ms * 441 + 5) / 10;
}

// An output device moved on by the test (Advance), which keeps every frame it played. It can be
// made to fail: its operations (FailOperations) or, while playing, the device itself (BreakDown,
// as when the sound server goes away).
class CaptureOutput final : public platform::AudioOutput {
public:
    bool Start() override {
        if (fail_) {
            return Fail("the test device refuses to start");
        }
        open_ = true;
        if (!started_) {
            started_ = true;
            paused_ = false;
            heard_ = 0;
        }
        return true;
    }
    bool Stop() override {
        started_ = false;
        paused_ = false;
        heard_ = 0;
        return true;
    }
    bool Pause() override {
        if (fail_) {
            return Fail("the test device refuses to pause");
        }
        paused_ = started_;
        return true;
    }
    bool Resume() override {
        if (fail_) {
            return Fail("the test device refuses to resume");
        }
        paused_ = false;
        return true;
    }
    bool Close() override {
        Stop();
        open_ = false;
        return true;
    }
    bool Discard() override {
        paused_ = started_;
        return true;
    }
    bool IsOpen() const override { return open_; }
    bool IsPlaying() const override { return started_; }
    bool IsPaused() const override { return started_ && paused_; }
    std::int64_t PositionMs() const override { return heard_ * 1000 / kSampleRate; }
    std::string DeviceName() const override { return "Test output"; }

    // Plays `frames` frames while started and not paused; returns how many it played.
    int Advance(int frames) {
        if (!started_ || paused_ || Source() == nullptr) {
            return 0;
        }
        buffer_.assign(static_cast<std::size_t>(frames) * kChannels, 0);
        const int got = std::clamp(Source()->Read(buffer_.data(), frames), 0, frames);
        std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(got) * kChannels, buffer_.end(),
                  std::int16_t{0});
        played_.insert(played_.end(), buffer_.begin(), buffer_.end());
        heard_ += frames;
        return frames;
    }
    void FailOperations(bool fail) { fail_ = fail; }
    void BreakDown(const std::string& message) {
        started_ = false;
        paused_ = false;
        ReportError(message);
    }
    // Every frame played so far, interleaved stereo.
    const Samples& Played() const { return played_; }
    std::int64_t FramesPlayed() const { return static_cast<std::int64_t>(played_.size()) / 2; }

private:
    bool open_ = false;
    bool started_ = false;
    bool paused_ = false;
    bool fail_ = false;
    std::int64_t heard_ = 0;
    Samples buffer_;
    Samples played_;
};

class FakeFader final : public MasterFader {
public:
    bool SmoothFading() const override { return smooth; }
    void FadeOut(int step_ms, bool move_slider) override {
        calls.push_back("out " + std::to_string(step_ms) + (move_slider ? " slider" : ""));
        fading = smooth && hold_ramps;
    }
    void FadeIn(int step_ms, bool move_slider) override {
        calls.push_back("in " + std::to_string(step_ms) + (move_slider ? " slider" : ""));
        fading = smooth && hold_ramps && step_ms > 0;
    }
    bool Fading() const override { return fading; }

    bool smooth = true;
    // Ramps run until the test ends them (fading = false); otherwise they end at once.
    bool hold_ramps = false;
    bool fading = false;
    std::vector<std::string> calls;
};

class RecordingDisplay final : public PlayerDisplay {
public:
    void SetIndicator(PlayerIndicator indicator, IndicatorLook look) override {
        indicators[indicator] = look;
    }
    void SetXFadeLook(int look) override { xfade_look = look; }
    void SetMarqueeText(Marquee marquee, const std::string& text) override {
        marquees[marquee] = text;
        if (marquee == Marquee::Album) {
            album_history.push_back(text);
        }
    }
    void SetWindowTitle(const std::string& title) override { window_title = title; }
    void SetPositionRange(int minimum_ms, int maximum_ms) override {
        minimum = minimum_ms;
        maximum = maximum_ms;
    }
    void SetPosition(int position_ms) override { position = position_ms; }
    void SetTime(int ms, bool minus) override {
        time_ms = ms;
        time_minus = minus;
    }
    void SetTrackFormat(const std::string& mode_text, const std::string& sample_rate_text,
                        const std::string& bit_rate_text) override {
        mode = mode_text;
        sample_rate = sample_rate_text;
        bit_rate = bit_rate_text;
    }
    void SetOverload(bool, bool) override {}
    void SetSpectrumScale(double) override {}

    IndicatorLook Look(PlayerIndicator indicator) const {
        const auto it = indicators.find(indicator);
        return it == indicators.end() ? IndicatorLook::Off : it->second;
    }
    std::string Marquee(playback::Marquee marquee) const {
        const auto it = marquees.find(marquee);
        return it == marquees.end() ? std::string() : it->second;
    }

    std::map<PlayerIndicator, IndicatorLook> indicators;
    int xfade_look = -1;
    std::map<playback::Marquee, std::string> marquees;
    std::vector<std::string> album_history;
    std::string window_title;
    int minimum = 0;
    int maximum = 0;
    int position = 0;
    int time_ms = 0;
    bool time_minus = false;
    std::string mode, sample_rate, bit_rate;
};

class PlayerTest : public ::testing::Test {
protected:
    PlayerTest() {
        auto output = std::make_unique<CaptureOutput>();
        output_ = output.get();
        chain_ = std::make_unique<AudioChain>(std::move(output));
        chain_->SetBypassEq(true);
        db_.LoadDefaultViewNames();
        host_.next_track = [this](bool peek) {
            while (!queue_.empty()) {
                const int index = db_.FindDbKey(queue_.front());
                if (!peek) {
                    queue_.pop_front();
                }
                if (index >= 0 || peek) {
                    return index;
                }
            }
            return -1;
        };
        host_.request_direct = [this](int index) {
            queue_.push_front(db_.GetDbField(index, database::DatabaseKey));
        };
        host_.playlist_empty = [this] { return playlist_empty_; };
        host_.log = [this](const std::string& text, bool error) {
            log_.push_back((error ? "*** " : "") + text);
        };
        host_.played_tracks_log = [this](int index) {
            played_log_.push_back(db_.GetDbField(index, database::DatabaseKey));
        };
        host_.short_message = [this](const std::string& text, bool, bool restore) {
            if (!restore) {
                short_messages_.push_back(text);
            }
        };
        host_.temp_message = [this](const std::string& text, int) {
            temp_messages_.push_back(text);
        };
    }

    // Makes the player (after the tracks are in and the host is set up).
    Player& MakePlayer(PlayerSettings settings = {}) {
        db_.RebuildDatabaseIndexes(true);
        player_ = std::make_unique<Player>(*chain_, db_, *player_clock_, fader_, display_, host_,
                                           std::move(settings));
        return *player_;
    }

    // Plays through `output` (a real device) instead of the capturing one; before MakePlayer.
    // output_ is then null and Tick must not be used.
    void UseOutput(std::unique_ptr<platform::AudioOutput> output) {
        output_ = nullptr;
        chain_ = std::make_unique<AudioChain>(std::move(output));
        chain_->SetBypassEq(true);
    }

    // A 16-bit stereo WAV of `ms` milliseconds holding `value` on both channels.
    std::string Constant(const std::string& name, int ms, std::int16_t value) {
        const std::string path = folder_ / name;
        const int frames = static_cast<int>(FrameOf(ms));
        Samples samples(static_cast<std::size_t>(frames) * 2, value);
        WavFileWriter writer;
        writer.SetFileName(path);
        EXPECT_TRUE(writer.Open() && writer.Write(samples.data(), frames) && writer.Close())
            << writer.LastError();
        return path;
    }

    // Adds a track record with key `key` playing `file`.
    void AddTrack(const std::string& key, const std::string& file,
                  jk::test::FieldValues more = {}) {
        db_.AppendRecord(jk::test::RecordLine({{database::AlbumArtist, "Artist " + key},
                                               {database::AlbumTitle, "Album " + key},
                                               {database::TrackTitle, "Title " + key},
                                               {database::DatabaseKey, key},
                                               {database::FileName, file},
                                               {database::DriveType, "3"},
                                               {database::FadeOutStart, "-1"}},
                                              more));
    }
    void Queue(std::initializer_list<std::string> keys) { queue_.insert(queue_.end(), keys); }
    int Index(const std::string& key) const { return db_.FindDbKey(key); }
    std::string Field(const std::string& key, int field) const {
        return db_.GetDbField(Index(key), field);
    }

    // One 100 ms tick: ten steps of 10 ms, each moving the clock and the output on (and running
    // the waits while the player asks for the fast timer), then the player's tick.
    void Tick(int count = 1) {
        for (int i = 0; i < count; ++i) {
            for (int step = 0; step < 10; ++step) {
                clock_.Advance(std::chrono::milliseconds(10));
                output_->Advance(441);
                if (step < 9 && player_->NeedsFastTick()) {
                    player_->CheckWaits(clock_.TickNow());
                }
            }
            player_->HiTimerTimer(clock_.TickNow());
            ++ticks_;
        }
    }
    // Ticks until `done` holds; false after `limit` ticks.
    template <typename Done> bool TickUntil(Done done, int limit = 600) {
        for (int i = 0; i < limit; ++i) {
            if (done()) {
                return true;
            }
            Tick();
        }
        return done();
    }
    bool Logged(const std::string& start) const {
        return std::any_of(log_.begin(), log_.end(),
                           [&](const std::string& line) { return line.starts_with(start); });
    }
    int CountLogged(const std::string& part) const {
        return static_cast<int>(std::count_if(log_.begin(), log_.end(), [&](const auto& line) {
            return line.find(part) != std::string::npos;
        }));
    }

    jk::test::TempFolder folder_{"jk_player"};
    jk::test::FakeClock clock_;
    // The clock the player reads: the fake one unless a test plays in real time.
    const core::Clock* player_clock_ = &clock_;
    database::Database db_{clock_};
    CaptureOutput* output_ = nullptr;
    std::unique_ptr<AudioChain> chain_;
    FakeFader fader_;
    RecordingDisplay display_;
    PlayerHost host_;
    std::unique_ptr<Player> player_;
    std::deque<std::string> queue_;
    bool playlist_empty_ = false;
    std::vector<std::string> log_;
    std::vector<std::string> played_log_;
    std::vector<std::string> short_messages_;
    std::vector<std::string> temp_messages_;
    int ticks_ = 0;
};

// The player fixture in real time, for the tests on a real sound server: the player reads the
// system's clock and RunUntil drives it as the program's timers do.
class RealTimePlayerTest : public PlayerTest {
protected:
    RealTimePlayerTest() { player_clock_ = &system_clock_; }
    ~RealTimePlayerTest() override {
        // The stream goes before its server or sink.
        player_.reset();
        chain_.reset();
    }

    // The tick every 100 ms (then `on_tick_`) and CheckWaits every 10 ms while the player asks
    // for it, until `done` holds; false after `limit`. Notes the longest the player took over
    // one call.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        using namespace std::chrono_literals;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            const auto now = system_clock_.TickNow();
            if (now > end) {
                return false;
            }
            if (now >= next_tick_) {
                player_->HiTimerTimer(now);
                next_tick_ = std::max(next_tick_ + 100ms, now - 50ms);
                if (on_tick_) {
                    on_tick_();
                }
            } else if (player_->NeedsFastTick()) {
                player_->CheckWaits(now);
            }
            longest_call_ =
                std::max(longest_call_, std::chrono::duration_cast<std::chrono::milliseconds>(
                                            system_clock_.TickNow() - now));
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }
    void RunFor(std::chrono::milliseconds time) {
        RunUntil([] { return false; }, time);
    }

    core::SystemClock system_clock_;
    core::Clock::Tick next_tick_{};
    std::function<void()> on_tick_;
    std::chrono::milliseconds longest_call_{0};
};

} // namespace jk::playback::test
