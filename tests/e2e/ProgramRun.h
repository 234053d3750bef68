#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace jk::test {

// A real run of the program binary in a folder of its own: its user-files folder ($JUKORA_HOME)
// and runtime folder ($XDG_RUNTIME_DIR) live under a fresh temporary folder, the window system is
// the offscreen one.
class ProgramSandbox {
public:
    ProgramSandbox();
    ~ProgramSandbox();
    ProgramSandbox(const ProgramSandbox&) = delete;
    ProgramSandbox& operator=(const ProgramSandbox&) = delete;

    const std::filesystem::path& Home() const { return home_; }
    const std::filesystem::path& Root() const { return root_; }

    // Environment changes for the runs (added to or replacing this process's environment).
    std::map<std::string, std::string> env;

    // Starts the program with `args`; returns its pid. Standard output and error go to
    // Root()/out-<n>.txt.
    pid_t Start(const std::vector<std::string>& args);
    // Waits for the process to end; returns its exit code, or -1 when it did not end in time (it
    // is then killed), or 128 + signal when a signal ended it.
    int Wait(pid_t pid, std::chrono::milliseconds timeout);
    // Runs the program to its end.
    int Run(const std::vector<std::string>& args, std::chrono::milliseconds timeout);
    // Output of the n-th start (0-based).
    std::string Output(int n) const;

    // Text of a file in the user-files folder; empty when missing.
    std::string ReadHomeFile(const std::string& name) const;
    // Waits until the user-files file holds `text` (or the timeout passes).
    bool WaitForText(const std::string& name, const std::string& text,
                     std::chrono::milliseconds timeout) const;
    bool WaitForFile(const std::string& name, bool present,
                     std::chrono::milliseconds timeout) const;

    // Stops every process still running.
    void KillAll();

private:
    std::filesystem::path root_;
    std::filesystem::path home_;
    std::vector<pid_t> running_;
    int starts_ = 0;
};

// Writes a database of one track (whose file does not exist) to `folder`/Jukora.db, so the
// program opens a library instead of asking how to build one.
void SeedDatabase(const std::filesystem::path& folder);

// Startup and shut-down are slower under the sanitizers; waits scale with this.
std::chrono::milliseconds Patience(std::chrono::milliseconds base);

} // namespace jk::test
