// The normalisation scan's measurement of one file: 60 s of a stereo MP3 (generated with sox and
// lame) decoded and its peak found by the same meter the background scan uses, pulled as fast as
// it can (no playing interval); and, in the same run on the same file, the reference: `sox FILE
// -n stat`, which decodes the file and reports its peak among other figures. Times are processor
// time of the measuring thread and of sox's process, best of several runs. The last line is the
// figure that matters: how many times faster the scan is than sox.

#include "BenchProcess.h"
#include "playback/PeakMeter.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;
using jk::playback::PeakMeter;

constexpr int kSeconds = 60;
constexpr int kRuns = 5;

bool Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Measures `mp3` as the scan does; returns the processor time it took (opening the file
// included) and the peak found, or a negative time when the measurement failed.
double ScanPeak(const std::string& mp3, int& peak) {
    PeakMeter meter(jk::playback::Trigger::Threading::Manual);
    const double start = jk::bench::ThreadCpuSeconds();
    if (!meter.Start(mp3)) {
        return -1;
    }
    while (meter.Busy()) {
        if (!meter.Step()) {
            return -1;
        }
    }
    const double seconds = jk::bench::ThreadCpuSeconds() - start;
    const std::optional<jk::playback::PeakResult> result = meter.TakeResult();
    if (!result || result->failed) {
        return -1;
    }
    peak = result->peak;
    return seconds;
}

} // namespace

int main() {
    const fs::path folder =
        fs::temp_directory_path() / ("jk_bench_normalise_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string wav = (folder / "music.wav").string();
    const std::string mp3 = (folder / "music.mp3").string();
    // A tone on the left, pink noise on the right: the decoder has real work on both channels.
    if (!Run("sox -D -n -r 44100 -c 2 -b 16 '" + wav + "' synth " + std::to_string(kSeconds) +
             " sine 440 pinknoise vol 0.4") ||
        !Run("lame --quiet -b 192 '" + wav + "' '" + mp3 + "'")) {
        std::fprintf(stderr, "jk_bench_normalise: sox and lame are needed to make the test file\n");
        return 1;
    }
    std::printf("audio: %d s stereo MP3 at 192 kbit/s, %.1f MB\n", kSeconds,
                static_cast<double>(fs::file_size(mp3)) / 1e6);

    double scan = 1e9;
    double reference = 1e9;
    int peak = 0;
    // The runs alternate, so a disturbance of the machine hits both alike.
    for (int run = 0; run < kRuns; ++run) {
        const double s = ScanPeak(mp3, peak);
        const double r = jk::bench::ChildCpuSeconds({"sox", mp3, "-n", "stat"});
        if (s < 0 || r < 0) {
            std::fprintf(stderr, "jk_bench_normalise: a run failed (%s)\n",
                         s < 0 ? "the peak scan" : "sox stat");
            return 1;
        }
        scan = std::min(scan, s);
        reference = std::min(reference, r);
    }
    std::error_code ec;
    fs::remove_all(folder, ec);

    std::printf("peak_scan: %.3f s (peak %d, gain %.4g)\n", scan, peak,
                PeakMeter::GainForPeak(peak));
    std::printf("sox_stat: %.3f s (processor time of the process)\n", reference);
    std::printf("peak_scan_realtime: %.0f x\n", kSeconds / scan);
    std::printf("peak_scan_vs_sox_stat: %.2f x\n", reference / scan);
    return 0;
}
