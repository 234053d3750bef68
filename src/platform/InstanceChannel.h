#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace jk::platform {

// A message from another process to the running instance.
struct InstanceMessage {
    enum class Kind : uint32_t {
        CopyData = 1, // a path or command-line text handed over by a second start
        Activate = 2, // a second start without arguments: bring the window to the front
        Command = 3,  // a remote-control command number in `param`
    };
    Kind kind = Kind::CopyData;
    uint32_t param = 0; // 3232 for CopyData (the receiver uses only the text); command number
    std::string text;   // UTF-8, at most kMaxText bytes
};

// Finds the running instance of a program name and talks to it, or becomes that instance.
//
// One instance per program name and user: the first start holds an exclusive lock on
// "<name>.lock" in the per-user runtime folder ($XDG_RUNTIME_DIR/jukora, else
// /tmp/jukora-<uid>, always mode 0700) and listens on the local socket "<name>.sock" beside it.
// A lock left by a killed process is released by the system, and its stale socket is replaced, so
// a crash never blocks the next start. Connections from other users are refused.
class InstanceChannel {
public:
    static constexpr size_t kMaxText = 64 * 1024;

    InstanceChannel() = default;
    ~InstanceChannel();
    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;

    enum class Role { Primary, Secondary, Failed };

    // Becomes the running instance of `program_name` (Primary), or finds that another process is
    // (Secondary). Failed (with `error`) when the runtime folder or socket cannot be set up.
    [[nodiscard]] Role Claim(const std::string& program_name, std::string& error);

    // Secondary: sends a message and waits up to `timeout_ms` for the running instance's answer
    // (it answers once it has handled the message). Returns false with `error` on failure.
    bool Send(const InstanceMessage& message, int timeout_ms, int32_t& answer, std::string& error);

    // Primary: the listening socket, for the caller's event loop to watch for readability.
    int ListenFd() const { return listen_fd_; }

    // Primary: accepts every waiting connection, reads its message, calls `handler` on the
    // caller's thread and sends back its result. Malformed or foreign messages are dropped.
    // Returns the number of messages handled.
    int ServicePending(const std::function<int32_t(const InstanceMessage&)>& handler);

    // The folder holding the lock and socket files (created on demand).
    static std::string RuntimeFolder(std::string& error);

private:
    int lock_fd_ = -1;
    int listen_fd_ = -1;
    std::string socket_path_;
};

} // namespace jk::platform
