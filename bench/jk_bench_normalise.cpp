// The normalisation scan's measurement of one file: 60 s of a stereo MP3 (generated with sox and
// lame) decoded and its peak found by the same meter the background scan uses, pulled as fast as
// it can (no playing interval); and, in the same run on the same file, the reference: `sox FILE
// -n stat`, which decodes the file and reports its peak among other figures. Times are processor
// time of the measuring thread and of sox's process, best of several runs. The last line is the
// figure that matters: how many times faster the scan is than sox.

#include "BenchProcess.h"
#include "playback/PeakMeter.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

namespace {

using jk::playback::PeakMeter;

constexpr int kSeconds = 60;
constexpr int kRuns = 5;

// Measures `mp3` as the scan does; returns the processor time it took (opening the file
// included) and the peak found, or a negative time when the measurement failed.
double ScanPeak(const std::string& mp3, int& peak) {
    const jk::core::SystemClock clock;
    PeakMeter meter(clock, jk::playback::Trigger::Threading::Manual);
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
    const jk::bench::TestMp3 music("jk_bench_normalise", kSeconds);
    if (music.Path().empty()) {
        return 1;
    }
    const std::string& mp3 = music.Path();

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

    std::printf("peak_scan: %.3f s (peak %d, gain %.4g)\n", scan, peak,
                PeakMeter::GainForPeak(peak));
    std::printf("sox_stat: %.3f s (processor time of the process)\n", reference);
    std::printf("peak_scan_realtime: %.0f x\n", kSeconds / scan);
    std::printf("peak_scan_vs_sox_stat: %.2f x\n", reference / scan);
    return 0;
}
