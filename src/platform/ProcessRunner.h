#pragma once

#include <string>
#include <vector>

namespace jk::platform {

// Starts programs.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;

    // Starts `program` with `arguments` in `working_folder` without waiting for it; its output
    // goes nowhere and it is not a child that must be reaped (it runs in its own session).
    // Returns false with `error` when it could not be started.
    virtual bool StartDetached(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const std::string& working_folder, std::string& error) = 0;
};

// The real one: fork and exec.
class PosixProcessRunner : public ProcessRunner {
public:
    bool StartDetached(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& working_folder, std::string& error) override;
};

} // namespace jk::platform
