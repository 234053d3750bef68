/*
 * Implements the single-instance handshake in a per-user folder. Claim takes a non-blocking
 * exclusive flock on the lock file and, while holding it, binds a non-blocking listening Unix
 * socket; a process that finds the lock held is Secondary and uses Send to connect to that socket.
 * A message is four native-endian 32-bit words (magic, kind, param, text length) followed by the
 * text, and the reply is one 32-bit answer. ServicePending drains waiting connections on the
 * caller's thread. The destructor closes both descriptors and removes the socket file.
 */
#include "platform/InstanceChannel.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace jk::platform {
namespace {

constexpr uint32_t kMagic = 0x314d4b4a; // "JKM1" on the wire
// Time the primary allows a connected peer to deliver its whole message before the connection is
// dropped.
constexpr int kReadTimeoutMs = 2000;

std::string ErrnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating zero, so a path exactly its size is refused.
    if (path.size() >= sizeof(address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Waits until `fd` is ready for `events` or the deadline passes.
bool WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // The time left is recomputed on each pass, so retries after EINTR never extend the
        // overall deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        // A remainder under one millisecond truncates to 0 and counts as expired.
        if (left <= 0) {
            return false;
        }
        pollfd pfd{fd, events, 0};
        const int n = poll(&pfd, 1, static_cast<int>(left));
        if (n > 0) {
            return true;
        }
        // A poll timeout or EINTR loops back to recompute the time left; any other poll error
        // gives up.
        if (n < 0 && errno != EINTR) {
            return false;
        }
    }
}

bool ReadExact(int fd, void* buffer, size_t size, std::chrono::steady_clock::time_point deadline) {
    auto* out = static_cast<char*>(buffer);
    while (size > 0) {
        if (!WaitFor(fd, POLLIN, deadline)) {
            return false;
        }
        const ssize_t n = recv(fd, out, size, 0);
        // Zero bytes means the peer closed before sending everything; EINTR and EAGAIN retry after
        // the next wait.
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            return false;
        }
        if (n > 0) {
            out += n;
            size -= static_cast<size_t>(n);
        }
    }
    return true;
}

bool WriteExact(int fd, const void* buffer, size_t size,
                std::chrono::steady_clock::time_point deadline) {
    const auto* in = static_cast<const char*>(buffer);
    while (size > 0) {
        if (!WaitFor(fd, POLLOUT, deadline)) {
            return false;
        }
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE
        // that would end the process.
        const ssize_t n = send(fd, in, size, MSG_NOSIGNAL);
        if (n < 0 && errno != EINTR && errno != EAGAIN) {
            return false;
        }
        if (n > 0) {
            in += n;
            size -= static_cast<size_t>(n);
        }
    }
    return true;
}

} // namespace

InstanceChannel::~InstanceChannel() {
    if (listen_fd_ >= 0) {
        close(listen_fd_);
        // Only a primary has a listening socket, so a secondary never removes the primary's socket
        // file.
        unlink(socket_path_.c_str());
    }
    if (lock_fd_ >= 0) {
        // Closing the descriptor releases the flock, so the next start can become primary.
        close(lock_fd_);
    }
}

std::string InstanceChannel::RuntimeFolder(std::string& error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An unset or relative XDG_RUNTIME_DIR falls back to a per-uid folder under /tmp.
    std::string folder = (runtime != nullptr && runtime[0] == '/')
                             ? std::string(runtime) + "/jukora"
                             : "/tmp/jukora-" + std::to_string(getuid());
    // EEXIST is accepted because the ownership and mode checks below apply however the folder came
    // to exist.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = ErrnoText("cannot create " + folder);
        return {};
    }
    // The folder must be ours and closed to others, or another user could pose as the program.
    struct stat st {};
    // lstat does not follow links, so a symlink placed at the folder path fails the directory
    // check.
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
        error = folder + " is not a folder owned by this user";
        return {};
    }
    // An owned folder with group or other bits set is tightened to 0700 rather than refused.
    if ((st.st_mode & 0077) != 0 && chmod(folder.c_str(), 0700) != 0) {
        error = ErrnoText("cannot restrict " + folder);
        return {};
    }
    return folder + "/";
}

InstanceChannel::Role InstanceChannel::Claim(const std::string& program_name, std::string& error) {
    const std::string folder = RuntimeFolder(error);
    if (folder.empty()) {
        return Role::Failed;
    }
    // socket_path_ is set before the lock attempt, so a Secondary can still call Send.
    socket_path_ = folder + program_name + ".sock";
    const std::string lock_path = folder + program_name + ".lock";
    lock_fd_ = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd_ < 0) {
        error = ErrnoText("cannot open " + lock_path);
        return Role::Failed;
    }
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK, which means another process is
    // primary.
    if (flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
        close(lock_fd_);
        lock_fd_ = -1;
        if (errno == EWOULDBLOCK) {
            return Role::Secondary;
        }
        error = ErrnoText("cannot lock " + lock_path);
        return Role::Failed;
    }

    // We hold the lock, so any socket file left over belongs to a dead instance.
    unlink(socket_path_.c_str());
    sockaddr_un address{};
    if (!FillAddress(socket_path_, address)) {
        error = "socket path too long: " + socket_path_;
        return Role::Failed;
    }
    // Non-blocking, so accept4 in ServicePending returns when no connection is waiting instead of
    // stalling the caller's loop.
    listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0 ||
        bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listen_fd_, 16) != 0) {
        error = ErrnoText("cannot listen on " + socket_path_);
        if (listen_fd_ >= 0) {
            close(listen_fd_);
            listen_fd_ = -1;
        }
        return Role::Failed;
    }
    return Role::Primary;
}

bool InstanceChannel::Send(const InstanceMessage& message, int timeout_ms, int32_t& answer,
                           std::string& error) {
    // Checked up front because the primary drops any message whose length exceeds kMaxText.
    if (message.text.size() > kMaxText) {
        error = "message too long";
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    sockaddr_un address{};
    if (!FillAddress(socket_path_, address)) {
        error = "socket path too long: " + socket_path_;
        return false;
    }
    // The running instance may hold the lock a moment before it listens: retry until the deadline.
    int fd = -1;
    for (;;) {
        // A fresh socket is created on each attempt because a socket whose connect failed is
        // closed.
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            error = ErrnoText("cannot create a socket");
            return false;
        }
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
            break;
        }
        const int err = errno;
        close(fd);
        fd = -1;
        // ENOENT (not bound yet), ECONNREFUSED (not listening yet) and EAGAIN (backlog full) retry
        // every 50 ms until the deadline; any other error ends at once.
        if ((err != ENOENT && err != ECONNREFUSED && err != EAGAIN) ||
            std::chrono::steady_clock::now() >= deadline) {
            // close may have changed errno, so the connect error is restored for ErrnoText.
            errno = err;
            error = ErrnoText("cannot reach the running instance at " + socket_path_);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The order must match what ServicePending checks: magic, kind, param, text length.
    const uint32_t header[4] = {kMagic, static_cast<uint32_t>(message.kind), message.param,
                                static_cast<uint32_t>(message.text.size())};
    bool ok = WriteExact(fd, header, sizeof(header), deadline) &&
              WriteExact(fd, message.text.data(), message.text.size(), deadline);
    if (!ok) {
        error = "the running instance did not take the message";
    } else if (!ReadExact(fd, &answer, sizeof(answer), deadline)) {
        error = "the running instance did not answer in time";
        ok = false;
    }
    close(fd);
    return ok;
}

int InstanceChannel::ServicePending(const std::function<int32_t(const InstanceMessage&)>& handler) {
    if (listen_fd_ < 0) {
        return 0;
    }
    int handled = 0;
    for (;;) {
        // The loop ends at the first failed accept4, so every connection already waiting is served
        // in one call.
        const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            break; // EAGAIN: nothing more waiting
        }
        ucred peer{};
        socklen_t length = sizeof(peer);
        // SO_PEERCRED yields the peer's uid; a connection from another user, or whose credentials
        // cannot be read, is closed unread.
        const bool same_user =
            getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == getuid();
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadTimeoutMs);
        uint32_t header[4] = {};
        InstanceMessage message;
        bool ok = same_user && ReadExact(fd, header, sizeof(header), deadline) &&
                  header[0] == kMagic && header[1] >= 1 && header[1] <= 3 && header[3] <= kMaxText;
        if (ok) {
            message.kind = static_cast<InstanceMessage::Kind>(header[1]);
            message.param = header[2];
            message.text.resize(header[3]);
            ok = ReadExact(fd, message.text.data(), message.text.size(), deadline);
        }
        if (ok) {
            const int32_t answer = handler(message);
            // The reply gets one more second beyond the read deadline; a failed reply is ignored
            // and the message still counts as handled.
            WriteExact(fd, &answer, sizeof(answer), deadline + std::chrono::seconds(1));
            ++handled;
        }
        close(fd);
    }
    return handled;
}

} // namespace jk::platform
