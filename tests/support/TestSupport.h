#pragma once

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>

namespace jk::test {

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes. Names carry the process id, a counter and a clock reading, so tests running at
// the same time never share one.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "jk_test") {
        static std::atomic<int> counter{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = std::filesystem::temp_directory_path() /
                (prefix + "_" + std::to_string(getpid()) + "_" + std::to_string(++counter) + "_" +
                 std::to_string(stamp));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The path of `name` inside the folder.
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    std::string operator/(const std::string& name) const { return File(name); }

private:
    std::filesystem::path path_;
};

// A limit on the size of the files this process writes, standing in for a full disk: while the
// object lives, a write past `bytes` fails with EFBIG (the signal it would raise is ignored).
// Lift it before reporting results, which may go to a file.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        if (getrlimit(RLIMIT_FSIZE, &old_limit_) != 0) {
            return;
        }
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = old_limit_;
        limit.rlim_cur = bytes;
        active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
        if (!active_) {
            std::signal(SIGXFSZ, old_handler_);
        }
    }
    ~FileSizeLimit() {
        if (active_) {
            setrlimit(RLIMIT_FSIZE, &old_limit_);
            std::signal(SIGXFSZ, old_handler_);
        }
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool Active() const { return active_; }

private:
    struct rlimit old_limit_ {};
    void (*old_handler_)(int) = SIG_DFL;
    bool active_ = false;
};

// Runs a shell command with its output thrown away; true when it exited with 0. Tests make and
// check their music files with real tools this way (sox, lame, mid3v2, ...).
inline bool RunQuiet(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// `text` as one single-quoted shell word.
inline std::string Quote(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// A short MP3 tone (0.3 s, 440 Hz, mono, 64 kbit/s) made by sox and lame once per test program,
// for tests that copy real music files; empty when the tools are missing.
inline const std::string& SharedToneMp3() {
    static TempFolder folder("jk_tone");
    static std::string tone;
    if (tone.empty()) {
        const std::string wav = folder.File("tone.wav");
        const std::string mp3 = folder.File("tone.mp3");
        if (RunQuiet("sox -n -r 44100 -c 1 " + Quote(wav) + " synth 0.3 sine 440 && " +
                     "lame --quiet -b 64 " + Quote(wav) + " " + Quote(mp3))) {
            tone = mp3;
        }
    }
    return tone;
}

// The whole content of the file at `path`, byte for byte; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace jk::test
