/*
 * Checks that PosixProcessRunner starts a program in a given folder without waiting for it, and
 * that a program that cannot start is reported by its path.
 */
#include "platform/ProcessRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(ProcessRunner, StartsAScriptInItsFolderWithoutWaiting) {
    // The process id keeps this folder apart from that of any other run going on at the same time.
    const fs::path folder = fs::temp_directory_path() / ("jk_runner_" + std::to_string(getpid()));
    fs::create_directories(folder);
    jk::platform::PosixProcessRunner runner;
    std::string error;
    ASSERT_TRUE(runner.StartDetached("/bin/sh", {"-c", "pwd > where.txt"}, folder.string(), error))
        << error;
    // The program runs on its own; give it a moment to write.
    for (int i = 0; i < 100 && !fs::exists(folder / "where.txt"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The command's path is relative, so the file appears in the folder only if the shell ran with
    // that folder as its working directory; the loop above waits up to 100 × 20 ms, two seconds.
    EXPECT_TRUE(fs::exists(folder / "where.txt"));
    fs::remove_all(folder);
}

TEST(ProcessRunner, ReportsAProgramThatCannotStart) {
    jk::platform::PosixProcessRunner runner;
    std::string error;
    EXPECT_FALSE(runner.StartDetached("/no/such/program", {}, "/", error));
    // The error names the program that failed to start.
    EXPECT_NE(error.find("/no/such/program"), std::string::npos);
}
