// The player at work, driven as the program drives it (the 100 ms tick, the 10 ms checks while
// it waits) by a clock the benchmark moves on, into an output that pulls 10 ms of audio at each
// step as fast as it can:
//
// - the cost of the tick while a track plays and there is nothing to do (goal: under 50 us);
// - the gap at a join of two halves of one tone played on without a gap (must be 0 samples);
// - and, last, the processor time of playing a 60 s MP3 through the whole player (tick, chain
//   as the program starts it: equaliser and pitch shifter switched in, at a flat curve and pitch
//   0; the meters and the spectrum read on every tick as the window does) against `mpg123 -t`
//   decoding the same file in the same run (goal: at most 2 x). Both are processor time of the
//   process that did the work, best of several runs.

#include "BenchProcess.h"
#include "core/Clock.h"
#include "database/Database.h"
#include "database/TrackRecord.h"
#include "platform/NullOutput.h"
#include "playback/AudioChain.h"
#include "playback/AudioFileReader.h"
#include "playback/MasterFader.h"
#include "playback/Player.h"
#include "playback/PlayerDisplay.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

using namespace std::chrono_literals;
using jk::playback::AudioChain;
using jk::playback::Player;
using Samples = std::vector<std::int16_t>;

constexpr int kSeconds = 60;
constexpr int kRuns = 3;
constexpr int kStepFrames = jk::playback::kSampleRate / 100; // 10 ms
constexpr int kSpectrumBands = 32;

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A clock that moves only when told.
class StepClock final : public jk::core::Clock {
public:
    WallTime Now() const override { return WallTime{} + (tick_.load() - Tick{}); }
    Tick TickNow() const override { return tick_.load(); }
    void Advance(std::chrono::milliseconds step) { tick_.store(tick_.load() + step); }

private:
    std::atomic<Tick> tick_{Tick{} + 1h};
};

class NoDisplay final : public jk::playback::PlayerDisplay {
public:
    void SetIndicator(jk::playback::PlayerIndicator, jk::playback::IndicatorLook) override {}
    void SetXFadeLook(int) override {}
    void SetMarqueeText(jk::playback::Marquee, const std::string&) override {}
    void SetWindowTitle(const std::string&) override {}
    void SetPositionRange(int, int) override {}
    void SetPosition(int) override {}
    void SetTime(int, bool) override {}
    void SetTrackFormat(const std::string&, const std::string&, const std::string&) override {}
    void SetOverload(bool, bool) override {}
    void SetSpectrumScale(double) override {}
};

// Ramps that end at once (smooth fading off).
class NoFader final : public jk::playback::MasterFader {
public:
    bool SmoothFading() const override { return false; }
    void FadeOut(int, bool) override {}
    void FadeIn(int, bool) override {}
    bool Fading() const override { return false; }
};

// Keeps what the equaliser hands on to the output: a DSP stage that changes nothing.
class CaptureStage final : public jk::playback::AudioSource {
public:
    explicit CaptureStage(jk::playback::AudioSource& input) : input_(input) {}
    int Read(std::int16_t* out, int frames) override {
        const int got = std::max(input_.Read(out, frames), 0);
        captured_.insert(captured_.end(), out, out + 2 * got);
        return got;
    }
    const Samples& Captured() const { return captured_; }

private:
    jk::playback::AudioSource& input_;
    Samples captured_;
};

// A player over a chain into NullOutput(Manual), with the tracks `files` queued.
class Bench {
public:
    explicit Bench(const std::vector<std::string>& files) {
        auto output =
            std::make_unique<jk::platform::NullOutput>(jk::platform::NullOutput::Pace::Manual);
        device_ = output.get();
        chain_ = std::make_unique<AudioChain>(std::move(output));
        db_.LoadDefaultViewNames();
        for (std::size_t i = 0; i < files.size(); ++i) {
            using namespace jk::database;
            TrackRecord record(std::string(kFieldCount, '\t'));
            record.SetField(AlbumArtist, "Artist");
            record.SetField(AlbumTitle, "Album");
            record.SetField(TrackTitle, "Title " + std::to_string(i));
            record.SetField(DatabaseKey, "K" + std::to_string(i));
            record.SetField(FileName, files[i]);
            record.SetField(DriveType, "3");
            record.SetField(FadeOutStart, "-1");
            db_.AppendRecord(record.Line());
            queue_.push_back("K" + std::to_string(i));
        }
        db_.RebuildDatabaseIndexes(true);
        jk::playback::PlayerHost host;
        host.next_track = [this](bool peek) {
            if (queue_.empty()) {
                return -1;
            }
            const int index = db_.FindDbKey(queue_.front());
            if (!peek) {
                queue_.pop_front();
            }
            return index;
        };
        player_ = std::make_unique<Player>(*chain_, db_, clock_, fader_, display_, host);
    }

    AudioChain& Chain() { return *chain_; }
    Player& ThePlayer() { return *player_; }

    // One 100 ms tick as the program's timers make it: ten steps of 10 ms, each moving the
    // clock and the output on (and running the waits while the player asks for them), then the
    // player's tick and the window's reads of the meters and the spectrum. Returns the time the
    // player's tick took, in seconds.
    double Tick() {
        for (int step = 0; step < 10; ++step) {
            clock_.Advance(10ms);
            device_->Advance(kStepFrames);
            if (step < 9 && player_->NeedsFastTick()) {
                player_->CheckWaits(clock_.TickNow());
            }
        }
        const auto start = std::chrono::steady_clock::now();
        player_->HiTimerTimer(clock_.TickNow());
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        const std::int64_t now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                        clock_.TickNow().time_since_epoch())
                                        .count();
        const jk::playback::Connector::Levels levels = chain_->Connector().ReadLevels(now_ms);
        chain_->Connector().ReadSpectrum(now_ms, spectrum_.data(), kSpectrumBands);
        sink_ += levels.level[0] + static_cast<int>(spectrum_[0]);
        return took.count();
    }

    // Presses Play and ticks until the queue has played out (false after `limit` ticks). Every
    // tick that finds the player playing the middle of a track (more than 2 s from either end)
    // adds its time to `idle_ticks`.
    bool PlayAll(int limit, std::vector<double>* idle_ticks = nullptr) {
        player_->PlayBtnClick(false);
        bool started = false;
        for (int i = 0; i < limit; ++i) {
            const std::int64_t position = chain_->CurrentReader().Position();
            const bool middle = player_->PlayerActive() && !player_->NeedsFastTick() &&
                                position > 2000 && position < player_->TrackEnd() - 2000;
            const double took = Tick();
            if (middle && idle_ticks != nullptr) {
                idle_ticks->push_back(took);
            }
            started = started || player_->PlayerActive();
            if (started && player_->CurrentTrackKey().empty()) {
                return true;
            }
        }
        return false;
    }

private:
    StepClock clock_;
    jk::database::Database db_{clock_};
    jk::platform::NullOutput* device_ = nullptr;
    std::unique_ptr<AudioChain> chain_;
    NoFader fader_;
    NoDisplay display_;
    std::deque<std::string> queue_;
    std::unique_ptr<Player> player_;
    std::array<float, kSpectrumBands> spectrum_{};
    long long sink_ = 0; // keeps the reads from being optimised away
};

// Every frame of `path` as the reader plays it.
Samples Decode(const std::string& path) {
    jk::playback::AudioFileReader reader;
    Samples all;
    if (!reader.SetFileName(path)) {
        return all;
    }
    Samples block(2 * 4096);
    int got = 0;
    while ((got = reader.Read(block.data(), 4096)) > 0) {
        all.insert(all.end(), block.begin(), block.begin() + 2 * got);
    }
    return all;
}

// The gap at the join of two halves of one tone (cut inside an MPEG frame) played on through
// the player: how many frames later than right after the first half the second one began to
// play (negative: earlier). Fails (returns false) when the tone was not found whole.
bool MeasureGap(const std::filesystem::path& folder, long long& gap, long long& mismatches) {
    const std::string tone = (folder / "tone.wav").string();
    const std::string first = (folder / "a.mp3").string();
    const std::string second = (folder / "b.mp3").string();
    constexpr int kCut = 140000;
    auto run = [](std::vector<std::string> args) {
        return jk::bench::ChildCpuSeconds(std::move(args)) >= 0;
    };
    if (!run({"sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth", "4.2", "sine",
              "440", "vol", "0.5"}) ||
        !run({"sox", "-D", tone, first + ".wav", "trim", "0", std::to_string(kCut) + "s"}) ||
        !run({"sox", "-D", tone, second + ".wav", "trim", std::to_string(kCut) + "s"}) ||
        !run({"lame", "--quiet", "-b", "160", first + ".wav", first}) ||
        !run({"lame", "--quiet", "-b", "160", second + ".wav", second})) {
        return false;
    }
    const Samples a = Decode(first);
    const Samples b = Decode(second);

    Bench bench({first, second});
    // Nothing between the readers and the output changes a sample.
    bench.Chain().SetBypassEq(true);
    CaptureStage capture(bench.Chain().Equalizer());
    bench.Chain().SetDspStage(&capture);
    if (!bench.PlayAll(1000)) {
        return false;
    }
    const Samples& played = capture.Captured();
    auto first_sound = [](const Samples& s) {
        return static_cast<std::ptrdiff_t>(
            std::find_if(s.begin(), s.end(), [](std::int16_t v) { return v != 0; }) - s.begin());
    };
    const std::ptrdiff_t start = first_sound(played) - first_sound(a);
    if (start < 0 || a.empty() || b.size() < 2 * 4096) {
        return false;
    }
    // Where the second half's first 4096 frames are found near the join.
    const std::ptrdiff_t expected = start + static_cast<std::ptrdiff_t>(a.size());
    constexpr std::ptrdiff_t kSearch = 2 * 4410;
    for (std::ptrdiff_t offset = 0; offset <= 2 * kSearch; ++offset) {
        const std::ptrdiff_t delta = offset % 2 == 0 ? offset / 2 : -(offset + 1) / 2;
        const std::ptrdiff_t at = expected + delta;
        if (at < 0 || static_cast<std::size_t>(at) + 2 * 4096 > played.size()) {
            continue;
        }
        if (std::equal(b.begin(), b.begin() + 2 * 4096, played.begin() + at)) {
            gap = delta / 2;
            mismatches = 0;
            for (std::size_t i = 0; i < a.size() && start + i < played.size(); ++i) {
                mismatches += a[i] != played[static_cast<std::size_t>(start) + i];
            }
            for (std::size_t i = 0; i < b.size() && at + i < played.size(); ++i) {
                mismatches += b[i] != played[static_cast<std::size_t>(at) + i];
            }
            return true;
        }
    }
    return false;
}

} // namespace

int main() {
    const jk::bench::TestMp3 music("jk_bench_player", kSeconds);
    if (music.Path().empty()) {
        return 1;
    }
    const std::string& mp3 = music.Path();
    const std::filesystem::path folder = std::filesystem::path(mp3).parent_path();

    double play = 1e9;
    double decode = 1e9;
    std::vector<double> idle_ticks;
    // The runs alternate, so a disturbance of the machine hits both alike.
    for (int run = 0; run < kRuns; ++run) {
        Bench bench({mp3});
        std::vector<double> ticks;
        const double start = ProcessCpuSeconds();
        const bool played = bench.PlayAll(kSeconds * 10 + 200, &ticks);
        const double seconds = ProcessCpuSeconds() - start;
        const double d = jk::bench::ChildCpuSeconds({"mpg123", "-q", "-t", mp3});
        if (!played || d < 0) {
            std::fprintf(stderr, "jk_bench_player: a run failed (%s)\n",
                         !played ? "the player" : "mpg123 -t");
            return 1;
        }
        play = std::min(play, seconds);
        decode = std::min(decode, d);
        idle_ticks.insert(idle_ticks.end(), ticks.begin(), ticks.end());
    }
    std::sort(idle_ticks.begin(), idle_ticks.end());
    double idle_sum = 0;
    for (const double t : idle_ticks) {
        idle_sum += t;
    }
    const double idle_mean = idle_ticks.empty() ? 0 : idle_sum / idle_ticks.size();
    const double idle_median = idle_ticks.empty() ? 0 : idle_ticks[idle_ticks.size() / 2];

    long long gap = 0;
    long long mismatches = 0;
    if (!MeasureGap(folder, gap, mismatches)) {
        std::fprintf(stderr, "jk_bench_player: the gapless join could not be measured\n");
        return 1;
    }

    std::printf("idle_tick: %.1f us mean, %.1f us median over %zu ticks (playing, nothing to do)\n",
                idle_mean * 1e6, idle_median * 1e6, idle_ticks.size());
    std::printf("gapless_join_gap: %lld samples (%lld samples differ from the two halves)\n", gap,
                mismatches);
    std::printf("player_60s: %.3f s (processor time of the process, whole player)\n", play);
    std::printf("decode_only_mpg123: %.3f s (mpg123 -t, processor time of the process)\n", decode);
    std::printf("play_vs_decode: %.2f x\n", play / decode);
    return 0;
}
