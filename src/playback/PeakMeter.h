#pragma once

#include "core/Clock.h"
#include "playback/Trigger.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace jk::playback {

// The outcome of measuring one file.
struct PeakResult {
    std::string path;
    // Largest absolute sample of either channel over the whole file, 0..32768.
    int peak = 0;
    // The normalisation gain (1 = unity): PeakMeter::GainForPeak(peak); 1 when `failed`.
    double gain = 1.0;
    // Seconds the measurement took, from Start to the end of the file.
    double seconds = 0.0;
    // The file could not be opened, or failed while it was read; `error` holds the reader's
    // message.
    bool failed = false;
    std::string error;
};

// Measures the peak level of one music file at a time to find its normalisation gain (`MP3Dec`
// with `Trg2`): a reader of its own decodes the file (as the player would hear it: 44100 Hz
// stereo 16-bit) and a trigger pulls it through in buffers of kBufferBytes. Between buffers the
// trigger waits the playing interval while the player plays and is not paused (so playback
// keeps its share of the processor), and otherwise runs at full speed; both the flag and the
// interval may change at any time and apply from the next buffer on.
//
// At the end of the file the result is published: MeasuredGain() turns from -1 to the gain and
// TakeResult hands it over (to the one-second task). The measuring time also updates the running
// average of seconds per file (AverageSeconds), which starts at kInitialAverageSeconds: the first
// measurement replaces it, each later one is averaged in with the weight of the files measured
// before it, at most kMaxAverageWeight. Files that fail do not count in the average.
//
// Failures never throw: a file that cannot be opened or read gives a failed result with gain 1,
// and the line "Error occurred trying to scan file " + quoted path is logged (important, with a
// time stamp) on the thread that met the failure.
//
// Threads: Start, Step, Cancel, TakeResult and the setters are called from one thread (the
// user-interface thread). With Trigger::Threading::OwnThread the file is pulled on the trigger's
// own thread and the result is published from there; MeasuredGain, Busy and AverageSeconds may
// be read from any thread. With Manual nothing is pulled until Step is called (tests, or a caller
// with a loop of its own), and everything happens on the caller's thread.
class PeakMeter {
public:
    static constexpr int kBufferBytes = 65536;
    static constexpr double kMaxGain = 4.0;
    static constexpr double kInitialAverageSeconds = 8.0;
    static constexpr int kMaxAverageWeight = 99;
    // MeasuredGain when no result is pending.
    static constexpr double kNoResult = -1.0;

    // `clock` times the measuring (its monotonic tick, read from the thread that pulls the file
    // as well as from the caller's); it must outlive the meter.
    explicit PeakMeter(const core::Clock& clock,
                       Trigger::Threading threading = Trigger::Threading::OwnThread);
    // Abandons a measurement under way (no result, nothing logged) and waits for its thread.
    ~PeakMeter();
    PeakMeter(const PeakMeter&) = delete;
    PeakMeter& operator=(const PeakMeter&) = delete;

    // Starts measuring `path`. A measurement under way is abandoned first and a result not yet
    // taken is dropped. Returns false when the file cannot be opened: the failed result (gain 1)
    // is then pending at once and the error line has been logged.
    bool Start(const std::string& path);
    // True from Start until the result is published (or the measurement is cancelled).
    bool Busy() const { return busy_.load(); }
    // Manual mode: pulls one buffer of the measurement under way. Returns whether it pulled;
    // false in own-thread mode and when nothing is being measured.
    bool Step();
    // Abandons the measurement under way: the file is released and no result comes of it (one
    // that was published in the meantime is dropped too). Without a measurement under way it does
    // nothing, so a pending result stays.
    void Cancel();

    // Whether the player is playing and not paused: the trigger then waits the playing interval
    // between buffers.
    void SetPlayerPlaying(bool playing);
    bool PlayerPlaying() const { return player_playing_.load(); }
    // Milliseconds between buffers while the player plays (100 minus the settings slider's
    // position); negative values count as 0.
    void SetPlayingInterval(int ms);
    int PlayingInterval() const { return playing_interval_.load(); }
    // The interval last handed to the trigger of the measurement under way, ms (0 = full speed).
    int AppliedInterval() const { return applied_interval_.load(); }

    // The gain of the result waiting to be taken; kNoResult when none is pending.
    double MeasuredGain() const { return measured_gain_.load(); }
    // Takes the pending result; nothing when none is pending.
    std::optional<PeakResult> TakeResult();

    // Running mean of seconds per measured file.
    double AverageSeconds() const;
    // Files measured successfully since construction.
    int FilesMeasured() const;

    // min(kMaxGain, 32767 / peak); 1 for a peak of 0 (silence) or less.
    static double GainForPeak(int peak);
    // "Error occurred trying to scan file " + quotation mark + path + quotation mark.
    static std::string ErrorMessage(const std::string& path);

private:
    struct Job;

    // Trigger events of `job`, on the thread that pulls it.
    void BufferReady(Job& job, const std::int16_t* frames, int count);
    void Finished(Job& job);
    void Publish(PeakResult result, std::uint64_t job_id, bool count_in_average);
    int IntervalNow() const;
    // Destroys the job, waiting for its thread; never called with mutex_ held.
    void DropJob();

    const Trigger::Threading threading_;
    const core::Clock& clock_;

    // Only the caller's thread replaces job_; the pulling thread touches only the job it runs.
    std::unique_ptr<Job> job_;
    std::uint64_t next_job_id_ = 1;

    std::atomic<bool> busy_{false};
    std::atomic<bool> player_playing_{false};
    std::atomic<int> playing_interval_{0};
    std::atomic<int> applied_interval_{0};
    std::atomic<double> measured_gain_{kNoResult};

    mutable std::mutex mutex_; // everything below
    std::optional<PeakResult> result_;
    std::uint64_t result_job_id_ = 0;
    double average_seconds_ = kInitialAverageSeconds;
    int files_measured_ = 0;
};

} // namespace jk::playback
