#pragma once

#include <chrono>
#include <ctime>

namespace jk::core {

// Where the program reads the time. The program builds one SystemClock at start-up and hands it
// to every part that needs the time; tests hand a settable fake instead (tests/support), which
// they can put just before midnight and move on.
//
// Thread safety: implementations answer from any thread.
class Clock {
public:
    using WallTime = std::chrono::system_clock::time_point;
    using Tick = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;

    // Calendar time. It jumps when the system's clock is set: never measure intervals with it.
    virtual WallTime Now() const = 0;
    // A reading that never goes back, for intervals; it means nothing as a date.
    virtual Tick TickNow() const = 0;

    // Now() as local date and time in the time zone of the environment.
    std::tm LocalNow() const { return LocalTime(Now()); }
    // `when` as local date and time; all fields 0 when it cannot be converted.
    static std::tm LocalTime(WallTime when);
};

// The operating system's clocks.
class SystemClock final : public Clock {
public:
    WallTime Now() const override { return std::chrono::system_clock::now(); }
    Tick TickNow() const override { return std::chrono::steady_clock::now(); }
};

} // namespace jk::core
