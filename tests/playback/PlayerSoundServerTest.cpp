// The player playing in real time through a real sound server, heard by recording the sink's
// monitor: scripts/test starts a private server with the null sinks these tests use; without it
// they skip. Tones are short so that the whole file runs in about half a minute.

#include "playback/Player.h"

#include "MonitorRecorder.h"
#include "PlayerFixture.h"
#include "core/Settings.h"
#include "platform/MixerLines.h"
#include "platform/PulseAudioOutput.h"
#include "platform/SoundServerSupport.h"
#include "playback/AudioFileReader.h"
#include "playback/EqualiserBands.h"
#include "playback/MasterPitch.h"
#include "playback/VolumeControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace jk::playback::test {
namespace {

using namespace std::chrono_literals;
using Left = std::vector<std::int16_t>;

constexpr double kFramesPerMs = kSampleRate / 1000.0;
// Silence in front of a tone whose start is measured: a stream that starts is mixed into the
// sink's audio already rendered, which the monitor has already recorded, so its first few ms
// are not in the recording.
constexpr int kLeadMs = 200;

std::size_t Frames(double ms) {
    return static_cast<std::size_t>(std::lround(ms * kFramesPerMs));
}
double Ms(std::size_t frames) {
    return static_cast<double>(frames) / kFramesPerMs;
}

// The first sample whose size passes `threshold`, from `from` on; the size when none.
std::size_t Onset(const Left& left, std::size_t from = 0, int threshold = 1000) {
    while (from < left.size() && std::abs(left[from]) < threshold) {
        ++from;
    }
    return from;
}

// Where in a rising sweep a frequency lies, as measured over windows of the file itself (the
// sweep's course is the generator's business).
class SweepMap {
public:
    SweepMap(const std::string& path, std::size_t window) {
        AudioFileReader reader;
        EXPECT_TRUE(reader.SetFileName(path)) << path;
        Left left;
        std::vector<std::int16_t> block(2 * 4096);
        int got = 0;
        while ((got = reader.Read(block.data(), 4096)) > 0) {
            for (int i = 0; i < got; ++i) {
                left.push_back(block[static_cast<std::size_t>(2 * i)]);
            }
        }
        for (int ms = 0; Frames(ms) + window <= left.size(); ++ms) {
            hz_.push_back(jk::test::CrossingFrequency(left, Frames(ms), Frames(ms) + window));
        }
    }
    // The position in ms of the window measuring `hz` (interpolated), or -1 outside the sweep.
    double PositionMs(double hz) const {
        const auto after = std::upper_bound(hz_.begin(), hz_.end(), hz);
        if (after == hz_.begin() || after == hz_.end()) {
            return -1;
        }
        const double below = *(after - 1);
        const auto ms = static_cast<double>(after - hz_.begin() - 1);
        return ms + (hz - below) / (*after - below);
    }

private:
    std::vector<double> hz_; // by ms
};

// The player fixture with the chain playing on a scratch sink of the shared test server, and the
// player reading the system's clock.
class PlayerSoundServerTest : public RealTimePlayerTest {
protected:
    void SetUp() override {
        JK_REQUIRE_SOUND_SERVER();
        sink_ = std::make_unique<jk::test::ScratchSink>();
        ASSERT_TRUE(sink_->Loaded());
        auto output = std::make_unique<platform::PulseAudioOutput>(jk::test::TestSoundServer());
        pulse_ = output.get();
        UseOutput(std::move(output));
        // After the chain, which sets the default device.
        pulse_->SetDevice(sink_->DeviceIndex());
    }

    std::string Tone(const std::string& name, const std::string& synth) {
        return jk::test::MakeSoundFile(folder_.Path(), name, "-n -r 44100 -c 2 -b 16", synth);
    }

    // Presses Play and runs until `key` is heard past `heard_ms`.
    void PlayUntilHeard(const std::string& key, std::int64_t heard_ms) {
        player_->PlayBtnClick(false);
        ASSERT_TRUE(RunUntil(
            [&] { return player_->CurrentTrackKey() == key && pulse_->PositionMs() > heard_ms; },
            5s))
            << "heard " << pulse_->PositionMs() << " ms";
    }

    std::unique_ptr<jk::test::ScratchSink> sink_;
    platform::PulseAudioOutput* pulse_ = nullptr;
};

TEST_F(PlayerSoundServerTest, CrossfadeIsHeardFromBeforeEndAndTheOldToneIsSilentFadeOutLater) {
    // A: 400 Hz for 3 s after the lead of silence; B: 1000 Hz. Both are whole periods in a 20 ms
    // window, so each one's amplitude is measured there without the other leaking in.
    constexpr int kTrackEnd = 3200;
    constexpr int kBeforeEnd = 1200;
    constexpr int kFadeOut = 800;
    AddTrack("A", Tone("a.mp3", "synth 3 sine 400 vol 0.5 pad 0.2 0"));
    AddTrack("B", Tone("b.mp3", "synth 1.5 sine 1000 vol 0.5"));
    PlayerSettings settings;
    settings.track_end_action = TrackEndAction::Crossfade;
    settings.before_end = kBeforeEnd;
    settings.fade_out = kFadeOut;
    settings.fade_in = 300;
    Player& player = MakePlayer(settings);
    Queue({"A", "B"});
    jk::test::MonitorRecorder recorder(*sink_, folder_ / "monitor.raw");
    ASSERT_TRUE(recorder.Running());
    player.PlayBtnClick(false);
    ASSERT_TRUE(RunUntil([&] { return player.CurrentTrackKey() == "B"; }, 6s));
    ASSERT_TRUE(RunUntil([&] { return player.CurrentTrackKey().empty(); }, 6s));
    RunFor(200ms); // the recorder is 20 ms behind
    const Left left = recorder.Stop();
    EXPECT_EQ(Field("A", database::PlayCount), "1");

    // Where A's timeline starts in the recording.
    ASSERT_GE(Onset(left), Frames(kLeadMs));
    const std::size_t origin = Onset(left) - Frames(kLeadMs);
    ASSERT_LT(origin + Frames(kTrackEnd), left.size()) << "A was not heard";
    const std::size_t window = Frames(20);
    auto a = [&](double ms) {
        const std::size_t at = origin + Frames(ms);
        return jk::test::ToneAmplitude(left, at, at + window, 400);
    };
    auto b = [&](double ms) {
        const std::size_t at = origin + Frames(ms);
        return jk::test::ToneAmplitude(left, at, at + window, 1000);
    };
    const double full = a(kLeadMs + 200);
    ASSERT_GT(full, 8000);
    // The fade is linear: where A passes 3/4 and 1/4 of its level gives its start and length.
    std::optional<double> three_quarters;
    std::optional<double> one_quarter;
    for (double ms = kLeadMs + 100; ms < kTrackEnd && !one_quarter; ms += 1) {
        const double level = a(ms) / full;
        if (!three_quarters && level < 0.75) {
            three_quarters = ms + 10; // the window's middle
        }
        if (three_quarters && level < 0.25) {
            one_quarter = ms + 10;
        }
    }
    ASSERT_TRUE(one_quarter) << "A never faded";
    const double length = 2 * (*one_quarter - *three_quarters);
    const double start = *three_quarters - length / 4;
    // Heard on the track's own timeline (the recording from A's first sound), the output's queue
    // plays no part: the fade begins where the reader was when the tick first saw it past
    // TrackEnd - BeforeEnd. The output's feeder moves the reader on in blocks of 1024 frames
    // (23 ms), so that lies within one tick (100 ms) plus a block past the mark; 50 ms more
    // allow for a tick that comes late on a loaded machine.
    const double mark = kTrackEnd - kBeforeEnd;
    EXPECT_GE(start, mark - 10);
    EXPECT_LE(start, mark + 100 + 23 + 50);
    // The reader's envelope then takes exactly FadeOut: the measured length is good to the
    // 20 ms window and the 1 ms steps of this search.
    EXPECT_NEAR(length, kFadeOut, 25);
    // From there on A is silent, up to where it would have ended.
    for (double ms = start + length + 20; ms < kTrackEnd; ms += 20) {
        ASSERT_LT(a(ms), full * 0.01) << ms << " ms into A";
    }
    // B came in during the fade and plays on at its full level.
    EXPECT_GT(b(start + length), full * 0.5);
    EXPECT_NEAR(b(start + length + 500), full, full * 0.1);
}

TEST_F(PlayerSoundServerTest, PlayOnJoinsTwoHalvesOfOneToneWithoutADropout) {
    // One 450 Hz tone cut inside an MPEG frame into two files.
    const std::string whole = Tone("tone.wav", "synth 3 sine 450 vol 0.5 pad 0.2 0");
    const std::size_t cut = Frames(kLeadMs) + 70001;
    constexpr int kTotal = 3 * kSampleRate;
    AddTrack("A", jk::test::MakeSoundFile(folder_.Path(), "a.mp3", jk::test::Quote(whole),
                                          "trim 0 " + std::to_string(cut) + "s"));
    AddTrack("B", jk::test::MakeSoundFile(folder_.Path(), "b.mp3", jk::test::Quote(whole),
                                          "trim " + std::to_string(cut) + "s"));
    Player& player = MakePlayer();
    Queue({"A", "B"});
    jk::test::MonitorRecorder recorder(*sink_, folder_ / "monitor.raw");
    ASSERT_TRUE(recorder.Running());
    player.PlayBtnClick(false);
    ASSERT_TRUE(RunUntil([&] { return player.CurrentTrackKey() == "B"; }, 5s));
    ASSERT_TRUE(RunUntil([&] { return player.CurrentTrackKey().empty(); }, 5s));
    RunFor(200ms); // the recorder is 20 ms behind
    const Left left = recorder.Stop();

    const std::size_t onset = Onset(left);
    ASSERT_LT(onset + kTotal, left.size()) << "the tone was not heard whole";
    // The tone is heard for exactly its length: a gap at the join would lengthen it.
    std::size_t end = left.size();
    while (end > onset && std::abs(left[end - 1]) < 1000) {
        --end;
    }
    EXPECT_NEAR(static_cast<double>(end - onset), kTotal, 100);
    // Every period is there: the upward zero crossings follow each other 98 samples apart
    // throughout; a dropout (silence, or a block played twice or lost) breaks that at once.
    const double period = static_cast<double>(kSampleRate) / 450;
    double previous = -1;
    double worst = 0;
    double worst_at = 0;
    for (std::size_t i = onset + 1; i < end; ++i) {
        const double s0 = left[i - 1];
        const double s1 = left[i];
        if (s0 < 0 && s1 >= 0) {
            const double at = static_cast<double>(i - 1) + s0 / (s0 - s1);
            if (previous >= 0 && std::abs(at - previous - period) > worst) {
                worst = std::abs(at - previous - period);
                worst_at = previous;
            }
            previous = at;
        }
    }
    EXPECT_LT(worst, 1.0) << "the period was broken " << Ms(static_cast<std::size_t>(worst_at))
                          << " ms into the tone (the join is at " << Ms(cut) - kLeadMs << " ms)";
    // No run of near-silence inside the tone longer than its own zero crossings make.
    int quiet = 0;
    int longest_quiet = 0;
    for (std::size_t i = onset; i < end; ++i) {
        quiet = std::abs(left[i]) < 300 ? quiet + 1 : 0;
        longest_quiet = std::max(longest_quiet, quiet);
    }
    EXPECT_LE(longest_quiet, 3);
}

TEST_F(PlayerSoundServerTest, SeekAndPauseAreHeardWhereTheSweepIs) {
    // A sweep rising 200 Hz a second: its frequency tells where in the track playing is.
    const std::string sweep = Tone("sweep.mp3", "synth 6 sine 300-1500 vol 0.5");
    AddTrack("S", sweep);
    const std::size_t window = Frames(20);
    const SweepMap map(sweep, window);
    Player& player = MakePlayer();
    Queue({"S"});
    jk::test::MonitorRecorder recorder(*sink_, folder_ / "monitor.raw");
    ASSERT_TRUE(recorder.Running());
    PlayUntilHeard("S", 600);

    // A seek to 4 s: the sweep goes on from there at once.
    player.TrackPosSldrTrack();
    player.TrackPosSldrChange(4000);
    player.TrackPosSldrTrackEnd();
    RunFor(700ms);
    // The slider shows the reader's position less the output's full queue.
    EXPECT_GE(player.SliderPosition(), 4000);
    EXPECT_LE(player.SliderPosition(), 4800);
    // A pause of 600 ms: silence, then the sweep again where it stopped.
    player.PauseBtnClick();
    RunFor(600ms);
    EXPECT_TRUE(player.Paused());
    player.PauseBtnClick();
    RunFor(500ms);
    EXPECT_FALSE(player.Paused());
    player.StopBtnClick(false);
    ASSERT_TRUE(RunUntil([&] { return player.CurrentTrackKey().empty(); }, 3s));
    const Left left = recorder.Stop();

    // The track's position heard in each 20 ms of the recording, or -1 where it is silent.
    std::vector<double> heard;
    for (std::size_t at = Onset(left); at + window <= left.size(); at += window) {
        heard.push_back(jk::test::Rms(left, at, at + window) < 300
                            ? -1
                            : map.PositionMs(jk::test::CrossingFrequency(left, at, at + window)));
    }
    // The seek: the position jumps forward from early in the track to 4 s; the
    // device may fall silent for a moment while its queue fills again.
    std::size_t jump = 0;
    double before = -1;
    for (; jump < heard.size() && !(before >= 0 && heard[jump] > before + 1000); ++jump) {
        before = heard[jump] >= 0 ? heard[jump] : before;
    }
    ASSERT_LT(jump + 1, heard.size()) << "no seek heard";
    // Where it came from depends on how soon the test thread ran after 0.6 s were heard.
    EXPECT_LT(before, 2500);
    // The window across the join may hold both; the next one heard starts up to two windows
    // on. Under load the device may run dry for a moment as it refills after the seek: that
    // silence is no track time, so the sweep goes on from where it was.
    std::size_t after = jump + 1;
    while (after < heard.size() && heard[after] < 0) {
        ++after;
    }
    ASSERT_LT(after, heard.size()) << "nothing heard after the seek";
    EXPECT_NEAR(heard[after], 4020, 30);
    // The pause: silence for most of its 600 ms, then the sweep where it was before.
    std::size_t silent = after;
    while (silent < heard.size() && heard[silent] >= 0) {
        ++silent;
    }
    std::size_t back = silent;
    while (back < heard.size() && heard[back] < 0) {
        ++back;
    }
    ASSERT_LT(back + 2, heard.size()) << "the sweep did not come back after the pause";
    EXPECT_NEAR(Ms((back - silent) * window), 600, 150);
    EXPECT_NEAR(heard[back + 1] - 20, heard[silent - 2] + 20, 60)
        << "the pause lost or repeated some of the track";
    // Between the seek and the pause the sweep ran on without a jump.
    for (std::size_t i = after + 1; i + 2 < silent; ++i) {
        EXPECT_NEAR(heard[i] - heard[i - 1], 20, 15) << "at window " << i;
    }
}

TEST_F(PlayerSoundServerTest, EqualiserPitchAndVolumeSliderChangeWhatIsHeard) {
    // 1400 Hz lies well inside the 1000-1800 Hz band (the sixth slider).
    AddTrack("T", Tone("t.mp3", "synth 6 sine 1400 vol 0.25"));
    chain_->SetBypassEq(false);
    EqualiserBands bands(chain_->Equalizer());
    MasterPitch pitch(chain_->PitchControl());
    Player& player = MakePlayer();
    Queue({"T"});
    jk::test::MonitorRecorder recorder(*sink_, folder_ / "monitor.raw");
    ASSERT_TRUE(recorder.Running());
    PlayUntilHeard("T", 300);

    // The volume slider drives the stream's own line ("VolControl" 0, the wave line).
    platform::MixerLines mixer(pulse_, jk::test::TestSoundServer());
    std::string error;
    ASSERT_TRUE(mixer.Open(sink_->DeviceIndex(), error)) << error;
    MixerVolumeLines lines(mixer);
    core::Settings settings;
    settings.volume.vol_control = 0;
    VolumeControl volume(lines, settings, system_clock_);
    on_tick_ = [&] { lines.DeliverChanges(); };

    RunFor(800ms);
    bands.MasterEq01SldrChange(5, -8, false);
    RunFor(1000ms);
    bands.MasterEq01SldrChange(5, 0, false);
    pitch.MasterPitchSldrChange(10);
    RunFor(1000ms);
    pitch.MasterPitchSldrChange(0);
    volume.MasterVolumeSldrChange(32768);
    // The server keeps volumes on a scale one step longer than the line's: 32768 may read as
    // 32769.
    EXPECT_TRUE(jk::test::WaitFor([&] {
        const platform::MixerLevels levels = jk::test::SinkInputVolume(pulse_->StreamIndex());
        return std::abs(levels.left - 32768) <= 1 && std::abs(levels.right - 32768) <= 1;
    }));
    RunFor(1000ms);
    const Left left = recorder.Stop();
    player.StopBtnClick(false);

    // Each 50 ms of the recording: its frequency and level (dB against the first 50 ms).
    struct Heard {
        double hz;
        double db;
    };
    const std::size_t window = Frames(50);
    std::vector<Heard> heard;
    double reference = 0;
    for (std::size_t at = Onset(left) + Frames(100); at + window <= left.size(); at += window) {
        const double rms = jk::test::Rms(left, at, at + window);
        reference = reference > 0 ? reference : rms;
        heard.push_back({jk::test::CrossingFrequency(left, at, at + window),
                         20 * std::log10(std::max(rms, 1.0) / reference)});
    }
    // The longest run of windows where `match` holds, and where it starts.
    struct Run {
        std::size_t start = 0;
        std::size_t length = 0;
    };
    auto longest = [&](const std::function<bool(const Heard&)>& match) {
        Run best;
        Run run;
        for (std::size_t i = 0; i < heard.size(); ++i) {
            run = match(heard[i]) ? Run{run.length > 0 ? run.start : i, run.length + 1} : Run{};
            if (run.length > best.length) {
                best = run;
            }
        }
        return best;
    };
    auto at_hz = [](double hz) {
        return [hz](const Heard& h) { return std::abs(h.hz - hz) < hz * 0.005; };
    };
    auto at_db = [](double db) {
        return [db](const Heard& h) { return std::abs(h.db - db) < 0.5; };
    };
    // A cut of 8 dB in the band; pitch +10 raises the tone by 10 %; the line at half its range
    // is 0.5 cubed on the server's scale, -18.1 dB. The equaliser and the pitch shifter change
    // the audio before the output's queue, the line after it, so the pitch's return to 0 is
    // heard after the volume fell: they are told apart each by itself.
    const Run cut = longest([&](const Heard& h) { return at_hz(1400)(h) && at_db(-8)(h); });
    const Run raised = longest(at_hz(1540));
    const Run quieter = longest(at_db(-18.06));
    EXPECT_GE(longest(at_db(0)).length, 12u) << "the plain tone";
    EXPECT_GE(cut.length, 16u) << "the band cut";
    EXPECT_GE(raised.length, 16u) << "the raised pitch";
    EXPECT_GE(quieter.length, 16u) << "the lower volume";
    EXPECT_LT(cut.start, raised.start);
    EXPECT_LT(raised.start, quieter.start);
}

} // namespace
} // namespace jk::playback::test
