/*
 * Holds the device-independent part of a wave output: dispatch of operations and queries by code,
 * buffer settings clamped to their ranges, the audio thread's priority and error recording. The
 * device operations are virtual and left to derived classes, which report through Fail for
 * operations and ReportError from the audio thread. SetPriority stores the priority and raises a
 * flag; the audio thread takes the change through TakePriorityChange and applies it to itself with
 * ApplyThreadPriority.
 */
#include "platform/AudioOutput.h"

#include <algorithm>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace jk::platform {

namespace {

// Nice values that stand for the priorities below real time.
int NiceFor(OutputPriority priority) {
    switch (priority) {
    case OutputPriority::TimeCritical:
        return -15;
    case OutputPriority::Highest:
        return -10;
    case OutputPriority::AboveNormal:
        return -5;
    case OutputPriority::Normal:
        return 0;
    }
    return 0;
}

// Sets the nice value of the calling thread only (Linux keeps one per thread).
bool SetThreadNice(int nice) {
    // setpriority with PRIO_PROCESS and a thread id changes only that thread on Linux, so the rest
    // of the program keeps its nice value.
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    return setpriority(PRIO_PROCESS, tid, nice) == 0;
}

} // namespace

bool AudioOutput::Perform(OutputOperation operation) {
    switch (operation) {
    case OutputOperation::Stop:
        return Stop();
    case OutputOperation::Start:
        return Start();
    case OutputOperation::Pause:
        return Pause();
    case OutputOperation::Resume:
        return Resume();
    case OutputOperation::Close:
        return Close();
    case OutputOperation::Discard:
        return Discard();
    }
    // Reached only for a value outside the enumeration: code 7 gives "Unknown output operation 7".
    return Fail("Unknown output operation " + std::to_string(static_cast<int>(operation)));
}

bool AudioOutput::Is(OutputQuery query) const {
    switch (query) {
    case OutputQuery::Playing:
        return IsPlaying();
    case OutputQuery::Paused:
        return IsPaused();
    }
    return false;
}

void AudioOutput::SetBufferSize(int bytes) {
    bytes = std::clamp(bytes, kMinBufferSize, kMaxBufferSize);
    // Clamped, then rounded down to whole 4-byte frames: 5003 gives 5000, 70000 gives 65536.
    buffer_size_ = bytes - bytes % kBytesPerFrame;
}

void AudioOutput::SetNumBuffers(int count) {
    num_buffers_ = std::clamp(count, kMinNumBuffers, kMaxNumBuffers);
}

int AudioOutput::QueueMs() const {
    // 64-bit because 65536 × 256 / 4 = 4194304 frames, times 1000, exceeds an int; the defaults
    // give 4096 × 30 / 4 = 30720 frames, 696 ms.
    const std::int64_t frames =
        static_cast<std::int64_t>(buffer_size_) * num_buffers_ / kBytesPerFrame;
    return static_cast<int>(frames * 1000 / kSampleRate);
}

void AudioOutput::SetPriority(OutputPriority priority) {
    priority_.store(priority);
    // The flag is set after the value, so the audio thread that sees the flag reads the new
    // priority.
    priority_changed_.store(true);
}

void AudioOutput::SetErrorCallback(ErrorCallback callback) {
    std::lock_guard lock(error_mutex_);
    error_callback_ = std::move(callback);
}

std::string AudioOutput::LastError() const {
    std::lock_guard lock(error_mutex_);
    return last_error_;
}

bool AudioOutput::Fail(const std::string& message) {
    std::lock_guard lock(error_mutex_);
    last_error_ = message;
    return false;
}

void AudioOutput::ReportError(const std::string& message) {
    // The callback is copied under the lock and called after it is released, so LastError and
    // SetErrorCallback are not blocked while it runs.
    ErrorCallback callback;
    {
        std::lock_guard lock(error_mutex_);
        last_error_ = message;
        callback = error_callback_;
    }
    if (callback) {
        callback(message);
    }
}

bool AudioOutput::ApplyThreadPriority(OutputPriority priority) {
    const pthread_t self = pthread_self();
    if (priority == OutputPriority::TimeCritical) {
        // A modest real-time priority: above every normal thread, below the system's own
        // real-time work (interrupt threads, the sound server's threads).
        sched_param param{};
        // For example 10 where the system's SCHED_FIFO minimum is 1.
        param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 9;
        if (pthread_setschedparam(self, SCHED_FIFO, &param) == 0) {
            return true;
        }
    } else {
        sched_param param{};
        param.sched_priority = 0;
        // Drops any earlier real-time policy; its failure is ignored because the nice value below
        // still applies.
        pthread_setschedparam(self, SCHED_OTHER, &param);
    }
    // Also reached when real-time scheduling was refused: nice -15 then takes effect only partly,
    // so TimeCritical returns false.
    if (SetThreadNice(NiceFor(priority))) {
        return priority != OutputPriority::TimeCritical;
    }
    // Not allowed to go that high: normal priority still plays.
    SetThreadNice(0);
    return false;
}

} // namespace jk::platform
