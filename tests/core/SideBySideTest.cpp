/*
 * Checks RunSideBySide with the threaded flag both on and off. Two lambdas fill separate vectors,
 * and both results must be present when the call returns. When either half throws, the other half
 * must still have run, and the exception reaches the caller with its own type.
 */
#include "core/SideBySide.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace jk::core {
namespace {

TEST(SideBySideTest, BothHalvesRunAndErrorsArePassedOnAfterBothEnded) {
    // Every check runs under both settings with the same expectations.
    for (const bool threaded : {true, false}) {
        std::vector<int> left(1000, 0);
        std::vector<int> right(1000, 0);
        RunSideBySide([&] { std::fill(left.begin(), left.end(), 1); },
                      [&] { std::fill(right.begin(), right.end(), 2); }, threaded);
        EXPECT_EQ(left, std::vector<int>(1000, 1));
        EXPECT_EQ(right, std::vector<int>(1000, 2));

        bool here_ran = false;
        EXPECT_THROW(RunSideBySide([] { throw std::runtime_error("beside"); },
                                   [&] { here_ran = true; }, threaded),
                     std::runtime_error);
        EXPECT_TRUE(here_ran);
        bool beside_ran = false;
        EXPECT_THROW(RunSideBySide([&] { beside_ran = true; },
                                   [] { throw std::logic_error("here"); }, threaded),
                     std::logic_error);
        EXPECT_TRUE(beside_ran);
    }
}

} // namespace
} // namespace jk::core
