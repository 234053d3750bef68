#include "core/RandomSource.h"

#include <limits>

namespace jk::core {

RandomSource RandomSource::SeededFrom(const Clock& clock) {
    const auto count = static_cast<std::uint64_t>(clock.Now().time_since_epoch().count());
    return RandomSource(static_cast<std::uint32_t>(count ^ (count >> 32)));
}

std::uint32_t RandomSource::Below(std::uint32_t bound) {
    if (bound == 0) {
        return 0;
    }
    // Draws at or above the largest multiple of `bound` are thrown back: taking them would make
    // the low results more likely than the high ones.
    constexpr std::uint64_t kRange = std::uint64_t{std::numeric_limits<result_type>::max()} + 1;
    const std::uint64_t limit = kRange - kRange % bound;
    std::uint64_t draw = 0;
    do {
        draw = (*this)();
    } while (draw >= limit);
    return static_cast<std::uint32_t>(draw % bound);
}

} // namespace jk::core
