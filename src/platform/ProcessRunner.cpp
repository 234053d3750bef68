/*
 * Starts a program detached by forking twice. The first child starts a new session, forks the
 * process that will exec the program, and exits at once, so the parent reaps it without waiting
 * for the program. The grandchild points its standard streams at /dev/null, changes folder if one
 * is given, and execs. A failed chdir or exec sends its errno back through a pipe that is closed
 * on exec, so the parent sees the failure without waiting on the program itself.
 */
#include "platform/ProcessRunner.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace jk::platform {

bool PosixProcessRunner::StartDetached(const std::string& program,
                                       const std::vector<std::string>& arguments,
                                       const std::string& working_folder, std::string& error) {
    // argv[0] is the program path itself. argv holds pointers into these strings, so args must
    // stay alive until the exec.
    std::vector<std::string> args;
    args.push_back(program);
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    // The grandchild reports a failed exec through a close-on-exec pipe.
    int report[2];
    // With O_CLOEXEC, a successful exec closes the write end, so the parent's read sees end of
    // file and no bytes.
    if (pipe2(report, O_CLOEXEC) != 0) {
        error = std::string("cannot start ") + program + ": " + std::strerror(errno);
        return false;
    }
    const pid_t child = fork();
    if (child < 0) {
        error = std::string("cannot start ") + program + ": " + std::strerror(errno);
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (child == 0) {
        // Double fork so the program is adopted by init and never left as a zombie.
        setsid();
        const pid_t grandchild = fork();
        if (grandchild != 0) {
            // The middle child exits with 0 when the second fork worked and 1 when it failed; the
            // parent reads that status below.
            _exit(grandchild < 0 ? 1 : 0);
        }
        const int null_fd = open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            dup2(null_fd, 0);
            dup2(null_fd, 1);
            dup2(null_fd, 2);
        }
        int err = 0;
        if (!working_folder.empty() && chdir(working_folder.c_str()) != 0) {
            err = errno;
        } else {
            // execv takes the path as given, without a PATH search, and returns only on failure.
            execv(program.c_str(), argv.data());
            err = errno;
        }
        ssize_t written = write(report[1], &err, sizeof(err));
        (void)written;
        _exit(127);
    }
    // The parent closes its own write end so that the read below ends once the children's copies
    // are closed by exec or exit.
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int err = 0;
    ssize_t n;
    do {
        n = read(report[0], &err, sizeof(err));
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    // A whole errno value means chdir or exec failed in the grandchild; a successful exec leaves
    // the pipe closed and empty.
    if (n == static_cast<ssize_t>(sizeof(err))) {
        error = std::string("cannot start ") + program + ": " + std::strerror(err);
        return false;
    }
    // This catches a failed second fork: the middle child exited with 1 and wrote nothing to the
    // pipe.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = std::string("cannot start ") + program;
        return false;
    }
    return true;
}

} // namespace jk::platform
