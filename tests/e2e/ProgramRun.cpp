/*
 * Gives each end-to-end test a private temporary folder tree and runs the real program binary
 * inside it. The constructor seeds the home folder with a one-record database and sets environment
 * overrides in env. Start merges the inherited environment with env, then forks and execs the
 * binary, sending its stdout and stderr to out-N.txt. Wait, Run and KillAll reap the children
 * listed in running_, which the destructor empties before it deletes the tree. The WaitFor helpers
 * poll home-folder files every 20 ms.
 */
#include "ProgramRun.h"

#include "core/Clock.h"
#include "database/Database.h"
#include "database/TrackRecord.h"
#include "support/RecordBuilder.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Start reads the parent's environment through this, so the child inherits everything except the
// keys in env.
extern char** environ;

namespace fs = std::filesystem;

namespace jk::test {

// The operating system's clock: what the program itself would be given.
const jk::core::SystemClock kSystemClock;

// Writes a database with the default view names and one record, whose file name points into
// folder/music. The lifecycle tests rely on this single record, for example "Database has 1
// records".
void SeedDatabase(const std::filesystem::path& folder) {
    jk::database::Database db(kSystemClock);
    db.LoadDefaultViewNames();
    db.AppendRecord(
        RecordLine({{jk::database::AlbumArtist, "Seed Artist"},
                    {jk::database::AlbumTitle, "Seed Album"},
                    {jk::database::TrackNumber, "01"},
                    {jk::database::TrackTitle, "Seed Track"},
                    {jk::database::DatabaseKey, "1234567890SEED"},
                    {jk::database::UserViews, "4"},
                    {jk::database::FileName, (folder / "music" / "01 - Seed Track.mp3").string()},
                    {jk::database::DriveType, "3"},
                    {jk::database::FadeOutStart, "-1"}}));
    std::ofstream(folder / "Jukora.db", std::ios::binary) << db.ToText();
}

// Every wait in the tests is four times its base value; for example, Patience(5s) allows 20 s.
std::chrono::milliseconds Patience(std::chrono::milliseconds base) {
    return base * 4;
}

ProgramSandbox::ProgramSandbox() {
    // The pid keeps parallel test processes apart, and the counter keeps several sandboxes in one
    // process apart. remove_all clears whatever an earlier run left under the same name.
    static int counter = 0;
    root_ = fs::temp_directory_path() /
            ("jk_e2e_" + std::to_string(getpid()) + "_" + std::to_string(++counter));
    fs::remove_all(root_);
    home_ = root_ / "home";
    fs::create_directories(home_);
    SeedDatabase(home_);
    fs::create_directories(root_ / "run");
    // XDG_RUNTIME_DIR is expected to be private to its owner, which means mode 0700.
    fs::permissions(root_ / "run", fs::perms::owner_all);
    env["JUKORA_HOME"] = home_.string();
    env["XDG_RUNTIME_DIR"] = (root_ / "run").string();
    env["QT_QPA_PLATFORM"] = "offscreen";
    // This folder is never created here, so the program never reads or writes the real user's
    // home.
    env["HOME"] = (root_ / "userhome").string();
    // Qt keeps a few process-lifetime allocations that the leak checker would report.
    env["ASAN_OPTIONS"] = "detect_leaks=0";
}

ProgramSandbox::~ProgramSandbox() {
    KillAll();
    std::error_code ec;
    fs::remove_all(root_, ec);
}

pid_t ProgramSandbox::Start(const std::vector<std::string>& args) {
    // Values from env override inherited ones with the same key. An empty value stays as "KEY="
    // and is not removed.
    std::map<std::string, std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        if (eq != std::string::npos) {
            environment[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
    }
    for (const auto& [key, value] : env) {
        environment[key] = value;
    }
    std::vector<std::string> env_strings;
    for (const auto& [key, value] : environment) {
        env_strings.push_back(key + "=" + value);
    }
    const std::string program = std::string(JK_BIN_DIR) + "/jukora";
    std::vector<std::string> argv_strings = {program};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    // The index is starts_ before the increment, so Output(0) reads the first start's output,
    // Output(1) the second, and so on.
    const std::string out = (root_ / ("out-" + std::to_string(starts_++) + ".txt")).string();

    // These pointers point into argv_strings and env_strings, which must not change before execve.
    // They are built before fork, so the child only opens, dup2s and execs.
    std::vector<char*> argv;
    for (auto& s : argv_strings) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& s : env_strings) {
        envp.push_back(s.data());
    }
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        execve(program.c_str(), argv.data(), envp.data());
        // If execve fails, the child ends with 127, and _exit skips the copied parent's atexit
        // handlers and stdio flushing.
        _exit(127);
    }
    running_.push_back(pid);
    return pid;
}

// Returns the exit status, or 128 plus the signal number (SIGKILL gives 137). At the deadline it
// kills and reaps the child and returns -1.
int ProgramSandbox::Wait(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            running_.erase(std::remove(running_.begin(), running_.end(), pid), running_.end());
            if (WIFEXITED(status)) {
                return WEXITSTATUS(status);
            }
            return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            running_.erase(std::remove(running_.begin(), running_.end(), pid), running_.end());
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int ProgramSandbox::Run(const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
    return Wait(Start(args), timeout);
}

// Returns an empty string if that start's output file does not exist.
std::string ProgramSandbox::Output(int n) const {
    std::ifstream in(root_ / ("out-" + std::to_string(n) + ".txt"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Binary mode keeps the bytes exactly, so tests can compare whole files, such as the garbage
// settings file.
std::string ProgramSandbox::ReadHomeFile(const std::string& name) const {
    std::ifstream in(home_ / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Rereads the whole file every 20 ms. A zero timeout returns false without looking.
bool ProgramSandbox::WaitForText(const std::string& name, const std::string& text,
                                 std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ReadHomeFile(name).find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// With present false, this waits for the file to disappear.
bool ProgramSandbox::WaitForFile(const std::string& name, bool present,
                                 std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (fs::exists(home_ / name) == present) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Wait already removes the pids it reaped, so each remaining child is killed and reaped only once.
void ProgramSandbox::KillAll() {
    for (const pid_t pid : running_) {
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    running_.clear();
}

} // namespace jk::test
