#pragma once

// What the tests of the output devices share: the frame arithmetic and the table of operations
// by their codes, run alike against every kind of device.

#include "platform/AudioOutput.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

namespace jk::test {

inline constexpr std::int64_t kFramesPerMs = jk::platform::AudioOutput::kSampleRate / 1000;

// An operation and the state the device must be in after it.
struct OperationStep {
    jk::platform::OutputOperation operation;
    bool open;
    bool playing;
    bool paused;
};

// Performs `steps` in turn on `output`, checking the state after each; stops at the first
// operation that fails (wrap the call in ASSERT_NO_FATAL_FAILURE to stop the test there too).
inline void ExpectOperationSteps(jk::platform::AudioOutput& output,
                                 std::span<const OperationStep> steps) {
    using jk::platform::OutputQuery;
    int number = 0;
    for (const OperationStep& step : steps) {
        SCOPED_TRACE("step " + std::to_string(number++));
        ASSERT_TRUE(output.Perform(step.operation)) << output.LastError();
        EXPECT_EQ(output.IsOpen(), step.open);
        EXPECT_EQ(output.Is(OutputQuery::Playing), step.playing);
        EXPECT_EQ(output.Is(OutputQuery::Paused), step.paused);
    }
}

} // namespace jk::test
