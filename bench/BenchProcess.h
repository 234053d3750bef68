#pragma once

// Running a reference program in a benchmark and measuring what it cost, so a figure of ours can
// be set against an independent tool on the same input in the same run.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace jk::bench {

inline double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Processor time the calling thread has used so far, in seconds.
inline double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Runs `args` (looked up on PATH) with its output thrown away and returns the processor time of
// the process (user and system), or a negative value when it could not start or failed.
inline double ChildCpuSeconds(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// A stereo MP3 of `seconds` at 192 kbit/s, made with sox and lame in a folder of its own under
// the temporary folder, which goes with the object: a tone on the left, pink noise on the right,
// so a coder has real work on both channels. `program` names the benchmark in the line that
// says what was made, or on stderr why nothing was.
class TestMp3 {
public:
    TestMp3(const std::string& program, int seconds)
        : folder_(std::filesystem::temp_directory_path() /
                  (program + "_" + std::to_string(getpid()))) {
        std::filesystem::create_directories(folder_);
        const std::string wav = (folder_ / "music.wav").string();
        const std::string mp3 = (folder_ / "music.mp3").string();
        if (ChildCpuSeconds({"sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth",
                             std::to_string(seconds), "sine", "440", "pinknoise", "vol", "0.4"}) <
                0 ||
            ChildCpuSeconds({"lame", "--quiet", "-b", "192", wav, mp3}) < 0) {
            std::fprintf(stderr, "%s: sox and lame are needed to make the test file\n",
                         program.c_str());
            return;
        }
        path_ = mp3;
        std::printf("audio: %d s stereo MP3 at 192 kbit/s, %.1f MB\n", seconds,
                    static_cast<double>(std::filesystem::file_size(mp3)) / 1e6);
    }
    ~TestMp3() {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    TestMp3(const TestMp3&) = delete;
    TestMp3& operator=(const TestMp3&) = delete;

    // The MP3's path; empty when it could not be made.
    const std::string& Path() const { return path_; }

private:
    std::filesystem::path folder_;
    std::string path_;
};

} // namespace jk::bench
