#pragma once

#include "core/Clock.h"

#include <cstdint>
#include <random>

namespace jk::core {

// The program's one source of random numbers, built once at start-up (seeded from the clock) and
// handed to whatever draws, so a test can give a fixed seed and see the same draws every run.
// The engine is std::mt19937, whose output the standard fixes, and Below() does its own
// reduction, so a seed gives the same sequence with every standard library.
//
// Thread safety: none; one owner draws from it, on one thread.
class RandomSource {
public:
    using result_type = std::uint32_t;

    explicit RandomSource(std::uint32_t seed) : engine_(seed) {}
    // Seeded from the wall time, down to the clock's resolution.
    static RandomSource SeededFrom(const Clock& clock);

    // A number from 0 to bound - 1, each equally likely; 0 when `bound` is 0.
    std::uint32_t Below(std::uint32_t bound);

    // A uniform random bit generator, so the standard algorithms (std::shuffle) can draw from it.
    static constexpr result_type min() { return static_cast<result_type>(std::mt19937::min()); }
    static constexpr result_type max() { return static_cast<result_type>(std::mt19937::max()); }
    result_type operator()() { return static_cast<result_type>(engine_()); }

private:
    std::mt19937 engine_;
};

} // namespace jk::core
