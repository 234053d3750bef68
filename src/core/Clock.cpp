/*
 * Converts wall time to local calendar time, returning a zeroed std::tm when localtime_r fails.
 */
#include "core/Clock.h"

#include <time.h>

namespace jk::core {

std::tm Clock::LocalTime(WallTime when) {
    const std::time_t time = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr) {
        return std::tm{};
    }
    return local;
}

} // namespace jk::core
