// The audio chain rendering offline: 60 s of a stereo MP3 (generated with sox and lame) played
// through both readers (the second takes over halfway with a one-second crossfade), the volume
// stages, the mixer, the pitch shifter (+3) and the equaliser (a curve that is not flat) into an
// output that pulls as fast as it can; then the same with the equaliser and the pitch shifter
// bypassed; and, in the same run on the same file, the reference: decoding alone with
// `mpg123 -t`. Times are processor time of the rendering thread and of the decoder's process,
// best of several runs. The last line is the figure that matters.

#include "BenchProcess.h"
#include "platform/NullOutput.h"
#include "playback/AudioChain.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using jk::playback::AudioChain;
using jk::playback::Equaliser;

constexpr int kSeconds = 60;
constexpr int kRuns = 5;
constexpr int kPitch = 3;
constexpr std::array<double, Equaliser::kBands> kCurve{4, 3, 2, 0, -2, -3, 1, 3, 5, 2};

using jk::bench::ThreadCpuSeconds;

// Plays kSeconds of `mp3` through a chain; returns the processor time it took (opening the
// files included), or a negative value when something failed.
double RenderChain(const std::string& mp3, bool full) {
    auto output =
        std::make_unique<jk::platform::NullOutput>(jk::platform::NullOutput::Pace::Manual);
    jk::platform::NullOutput& device = *output;
    AudioChain chain(std::move(output));
    if (full) {
        chain.PitchControl().SetPitch(kPitch);
        chain.Equalizer().SetGains(kCurve);
    } else {
        chain.SetBypassEq(true);
    }
    const int half = kSeconds / 2 * jk::playback::kSampleRate;

    const double start = ThreadCpuSeconds();
    if (!chain.CurrentReader().SetFileName(mp3)) {
        return -1;
    }
    chain.ReleasePort(chain.CurrentPort());
    chain.WaveDevDo(2);
    device.Advance(half);
    // The player's crossfade: the other pair opens the same file where the first one is.
    chain.SwitchAudioIn();
    if (!chain.CurrentReader().SetFileName(mp3)) {
        return -1;
    }
    chain.CurrentReader().Seek(kSeconds / 2 * 1000);
    chain.CurrentReader().SetFadeInLength(1000);
    chain.ReleasePort(chain.CurrentPort());
    chain.OtherReader().FadeOutNow(1000);
    device.Advance(half);
    const double seconds = ThreadCpuSeconds() - start;

    // All of the file was played: the second reader is at its end.
    if (device.FramesPulled() != 2 * static_cast<std::int64_t>(half) ||
        chain.CurrentReader().Position() < kSeconds * 1000 - 50) {
        return -1;
    }
    return seconds;
}

// Decodes `mp3` with mpg123 in test mode (decode only); returns the process's processor time
// (user and system), or a negative value when it failed.
double DecodeOnly(const std::string& mp3) {
    return jk::bench::ChildCpuSeconds({"mpg123", "-q", "-t", mp3});
}

} // namespace

int main() {
    const jk::bench::TestMp3 music("jk_bench_audio", kSeconds);
    if (music.Path().empty()) {
        return 1;
    }
    const std::string& mp3 = music.Path();

    double full = 1e9;
    double bypassed = 1e9;
    double decode = 1e9;
    // The runs alternate, so a disturbance of the machine hits all three alike.
    for (int run = 0; run < kRuns; ++run) {
        const double f = RenderChain(mp3, true);
        const double b = RenderChain(mp3, false);
        const double d = DecodeOnly(mp3);
        if (f < 0 || b < 0 || d < 0) {
            std::fprintf(stderr, "jk_bench_audio: a run failed (%s)\n",
                         f < 0 || b < 0 ? "the chain" : "mpg123 -t");
            return 1;
        }
        full = std::min(full, f);
        bypassed = std::min(bypassed, b);
        decode = std::min(decode, d);
    }

    std::printf("full_chain: %.3f s (pitch %+d, equaliser curve, two readers crossfading)\n", full,
                kPitch);
    std::printf("bypassed_chain: %.3f s (pitch and equaliser bypassed)\n", bypassed);
    std::printf("decode_only_mpg123: %.3f s (mpg123 -t, processor time of the process)\n", decode);
    std::printf("bypassed_chain_realtime: %.0f x\n", kSeconds / bypassed);
    std::printf("full_chain_realtime: %.0f x\n", kSeconds / full);
    std::printf("bypassed_vs_decode: %.2f x\n", bypassed / decode);
    return 0;
}
