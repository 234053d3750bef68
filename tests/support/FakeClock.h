#pragma once

#include "core/Clock.h"

#include <atomic>
#include <chrono>
#include <ctime>

namespace jk::test {

// A local date and time (month 1..12) as broken-down time, summer time left to the library.
inline std::tm LocalTm(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return local;
}

// A clock that stands still until the test moves it. Set() jumps the wall time alone (as when
// the user sets the system's clock); Advance() moves the wall time and the tick together (time
// passing). Both may be read from any thread.
class FakeClock final : public core::Clock {
public:
    // Starts at 2024-06-15 12:00:00 local time.
    FakeClock() : FakeClock(Local(2024, 6, 15, 12)) {}
    explicit FakeClock(WallTime now) : wall_(now) {}

    WallTime Now() const override { return wall_.load(); }
    Tick TickNow() const override { return tick_.load(); }

    void Set(WallTime now) { wall_.store(now); }
    void SetLocal(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
        Set(Local(year, month, day, hour, minute, second));
    }
    void Advance(std::chrono::system_clock::duration step) {
        wall_.store(wall_.load() + step);
        tick_.store(tick_.load() + std::chrono::duration_cast<Tick::duration>(step));
    }

    // A local date and time (month 1..12) as wall time, in the time zone of the environment.
    static WallTime Local(int year, int month, int day, int hour = 0, int minute = 0,
                          int second = 0) {
        std::tm local = LocalTm(year, month, day, hour, minute, second);
        return std::chrono::system_clock::from_time_t(std::mktime(&local));
    }

private:
    std::atomic<WallTime> wall_;
    std::atomic<Tick> tick_{Tick{}};
};

// The operating system's clock, for tests whose outcome does not depend on the date.
inline const core::Clock& RealClock() {
    static const core::SystemClock clock;
    return clock;
}

} // namespace jk::test
