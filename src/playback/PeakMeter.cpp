#include "playback/PeakMeter.h"

#include "core/EventLog.h"
#include "playback/AudioFileReader.h"

#include <algorithm>
#include <cstdlib>

namespace jk::playback {

// One measurement: the reader and the trigger that pulls it, made afresh for every file so that
// a measurement being abandoned can never touch the next one. The trigger is declared last so it
// goes first: its destructor waits for its thread, which may still be raising an event.
struct PeakMeter::Job {
    std::uint64_t id = 0;
    std::string path;
    core::Clock::Tick started;
    std::atomic<int> peak{0};
    std::atomic<bool> cancelled{false};

    std::mutex error_mutex; // failed, error
    bool failed = false;
    std::string error;

    AudioFileReader reader;
    std::unique_ptr<Trigger> trigger;
};

PeakMeter::PeakMeter(const core::Clock& clock, Trigger::Threading threading)
    : threading_(threading), clock_(clock) {}

PeakMeter::~PeakMeter() {
    DropJob();
}

double PeakMeter::GainForPeak(int peak) {
    if (peak <= 0) {
        return 1.0;
    }
    return std::min(kMaxGain, 32767.0 / static_cast<double>(peak));
}

std::string PeakMeter::ErrorMessage(const std::string& path) {
    return "Error occurred trying to scan file \"" + path + "\"";
}

int PeakMeter::IntervalNow() const {
    return player_playing_.load() ? playing_interval_.load() : 0;
}

void PeakMeter::SetPlayerPlaying(bool playing) {
    player_playing_.store(playing);
    if (job_ && job_->trigger && busy_.load()) {
        const int interval = IntervalNow();
        job_->trigger->SetInterval(interval);
        applied_interval_.store(interval);
    }
}

void PeakMeter::SetPlayingInterval(int ms) {
    playing_interval_.store(std::max(ms, 0));
    SetPlayerPlaying(player_playing_.load());
}

bool PeakMeter::Start(const std::string& path) {
    DropJob();
    {
        std::lock_guard lock(mutex_);
        result_.reset();
        result_job_id_ = 0;
        measured_gain_.store(kNoResult);
    }

    auto job = std::make_unique<Job>();
    Job* raw = job.get();
    raw->id = next_job_id_++;
    raw->path = path;
    raw->started = clock_.TickNow();
    raw->reader.SetErrorHandler([raw](const std::string& message) {
        std::lock_guard lock(raw->error_mutex);
        raw->failed = true;
        if (raw->error.empty()) {
            raw->error = message;
        }
    });
    busy_.store(true);

    if (!raw->reader.SetFileName(path)) {
        PeakResult result;
        result.path = path;
        result.failed = true;
        {
            std::lock_guard lock(raw->error_mutex);
            result.error = raw->error.empty() ? "the file cannot be opened" : raw->error;
        }
        core::WriteLog(ErrorMessage(path), true, true);
        Publish(std::move(result), raw->id, false);
        return false;
    }
    {
        // What opening reported was only a warning (a damaged file that still plays): measure
        // what it holds. From here on any message is a failure while reading.
        std::lock_guard lock(raw->error_mutex);
        raw->failed = false;
        raw->error.clear();
    }

    raw->trigger = std::make_unique<Trigger>(&raw->reader, nullptr, threading_);
    raw->trigger->SetBufferSize(kBufferBytes);
    TriggerEvents events;
    events.on_buffer_ready = [this, raw](const std::int16_t* frames, int count) {
        BufferReady(*raw, frames, count);
    };
    events.on_stop = [this, raw](TriggerStopCause cause) {
        // A requested stop is an abandoned measurement; the end of the file (or a failure to
        // read it, which ends the reader's output) completes it.
        if (cause != TriggerStopCause::Requested) {
            Finished(*raw);
        }
    };
    raw->trigger->SetEvents(std::move(events));
    const int interval = IntervalNow();
    raw->trigger->SetInterval(interval);
    applied_interval_.store(interval);

    const std::uint64_t id = raw->id;
    job_ = std::move(job);
    if (!job_->trigger->Start()) {
        // Cannot happen with a reader as the source; report it like any other failure.
        job_.reset();
        PeakResult result;
        result.path = path;
        result.failed = true;
        result.error = "the measurement could not be started";
        core::WriteLog(ErrorMessage(path), true, true);
        Publish(std::move(result), id, false);
        return false;
    }
    return true;
}

bool PeakMeter::Step() {
    if (threading_ != Trigger::Threading::Manual || !job_ || !job_->trigger) {
        return false;
    }
    return job_->trigger->Step();
}

void PeakMeter::Cancel() {
    if (busy_.load()) {
        DropJob();
    }
}

void PeakMeter::DropJob() {
    if (!job_) {
        return;
    }
    job_->cancelled.store(true);
    if (job_->trigger) {
        job_->trigger->Stop();
    }
    const std::uint64_t id = job_->id;
    job_.reset();
    std::lock_guard lock(mutex_);
    // The file may have ended just before the job was marked: its result goes with it.
    if (result_ && result_job_id_ == id) {
        result_.reset();
        result_job_id_ = 0;
        measured_gain_.store(kNoResult);
    }
    busy_.store(false);
}

void PeakMeter::BufferReady(Job& job, const std::int16_t* frames, int count) {
    // The lowest and highest sample, kept apart so the loop runs on whole vectors of samples.
    std::int16_t lowest = 0;
    std::int16_t highest = 0;
    const std::int16_t* end = frames + static_cast<std::ptrdiff_t>(count) * kChannels;
    for (const std::int16_t* sample = frames; sample != end; ++sample) {
        lowest = std::min(lowest, *sample);
        highest = std::max(highest, *sample);
    }
    const int peak = std::max({job.peak.load(std::memory_order_relaxed), -static_cast<int>(lowest),
                               static_cast<int>(highest)});
    job.peak.store(peak, std::memory_order_relaxed);

    const int interval = IntervalNow();
    job.trigger->SetInterval(interval);
    applied_interval_.store(interval);
}

void PeakMeter::Finished(Job& job) {
    if (job.cancelled.load()) {
        return;
    }
    const core::Clock::Tick now = clock_.TickNow();
    // Release the file at once: the user may want to move or delete it.
    job.reader.Close();

    PeakResult result;
    result.path = job.path;
    result.peak = job.peak.load(std::memory_order_relaxed);
    result.seconds = std::max(0.0, std::chrono::duration<double>(now - job.started).count());
    {
        std::lock_guard lock(job.error_mutex);
        result.failed = job.failed;
        result.error = job.error;
    }
    result.gain = result.failed ? 1.0 : GainForPeak(result.peak);
    if (result.failed) {
        core::WriteLog(ErrorMessage(job.path), true, true);
    }
    const bool count = !result.failed;
    Publish(std::move(result), job.id, count);
}

void PeakMeter::Publish(PeakResult result, std::uint64_t job_id, bool count_in_average) {
    std::lock_guard lock(mutex_);
    if (count_in_average) {
        if (files_measured_ == 0) {
            average_seconds_ = result.seconds;
        } else {
            const double weight = std::min(files_measured_, kMaxAverageWeight);
            average_seconds_ = (average_seconds_ * weight + result.seconds) / (weight + 1.0);
        }
        ++files_measured_;
    }
    measured_gain_.store(result.gain);
    result_ = std::move(result);
    result_job_id_ = job_id;
    busy_.store(false);
}

std::optional<PeakResult> PeakMeter::TakeResult() {
    std::lock_guard lock(mutex_);
    std::optional<PeakResult> taken = std::move(result_);
    result_.reset();
    result_job_id_ = 0;
    measured_gain_.store(kNoResult);
    return taken;
}

double PeakMeter::AverageSeconds() const {
    std::lock_guard lock(mutex_);
    return average_seconds_;
}

int PeakMeter::FilesMeasured() const {
    std::lock_guard lock(mutex_);
    return files_measured_;
}

} // namespace jk::playback
