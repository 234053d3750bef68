#pragma once

// Helpers for the tests that play through a real sound server. scripts/test starts a private
// server (scripts/start-test-sound-server) and exports its address in PULSE_SERVER; without it
// these tests skip, so the rest still runs on a developer's machine.

#include "platform/AudioDevices.h"
#include "platform/AudioOutput.h"
#include "platform/MixerLines.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace jk::test {

inline constexpr double kPi = 3.14159265358979323846;

// The shared test server's address, or "" when none was started. The server must have the two
// null sinks the start script makes.
inline std::string TestSoundServer() {
    static const std::string address = [] {
        const char* server = std::getenv("PULSE_SERVER");
        if (server == nullptr || *server == '\0') {
            return std::string();
        }
        jk::platform::AudioDevices devices;
        std::string error;
        if (!devices.Refresh(error, server) || devices.FindSink("jk_null_a") < 0 ||
            devices.FindSink("jk_null_b") < 0) {
            return std::string();
        }
        return std::string(server);
    }();
    return address;
}

#define JK_REQUIRE_SOUND_SERVER()                                                                  \
    do {                                                                                           \
        if (jk::test::TestSoundServer().empty()) {                                                 \
            GTEST_SKIP() << "No test sound server: PULSE_SERVER must name the server that "        \
                            "scripts/start-test-sound-server starts (scripts/test does this)";     \
        }                                                                                          \
    } while (false)

// Waits up to `timeout` for `condition`, looking every 10 ms.
inline bool WaitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A continuous sine on both channels; counts the frames it gave.
class SineSource : public jk::platform::AudioPullSource {
public:
    SineSource(double frequency, double amplitude) : frequency_(frequency), amplitude_(amplitude) {}

    int Read(std::int16_t* out, int frames) override {
        for (int i = 0; i < frames; ++i) {
            const double value =
                amplitude_ * std::sin(2.0 * kPi * frequency_ * static_cast<double>(frame_) /
                                      jk::platform::AudioOutput::kSampleRate);
            const auto sample = static_cast<std::int16_t>(std::lround(value));
            out[2 * i] = sample;
            out[2 * i + 1] = sample;
            ++frame_;
        }
        frames_read_.fetch_add(frames);
        return frames;
    }

    std::int64_t FramesRead() const { return frames_read_.load(); }

private:
    double frequency_;
    double amplitude_;
    std::int64_t frame_ = 0; // only the output's audio thread reads
    std::atomic<std::int64_t> frames_read_{0};
};

// A program started in the background; stopped (SIGTERM, then SIGKILL) when the object goes.
class BackgroundProcess {
public:
    BackgroundProcess(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& extra_environment = {}) {
        std::vector<std::string> environment = extra_environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            environment.emplace_back(*entry);
        }
        std::vector<char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& entry : environment) {
            envp.push_back(const_cast<char*>(entry.c_str()));
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~BackgroundProcess() {
        Signal(SIGCONT);
        Stop(SIGTERM);
    }
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    // Sends `signal` without waiting.
    void Signal(int signal) const {
        if (pid_ > 0) {
            kill(pid_, signal);
        }
    }
    // Sends `signal` and waits for the end (SIGKILL after 2 s).
    void Stop(int signal) {
        if (pid_ <= 0) {
            return;
        }
        kill(pid_, signal);
        for (int i = 0; i < 200; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// A sound server of the test's own, for tests that must kill one, with null sinks of the given
// names (in that order of the server's numbers). Needs the pulseaudio program.
class PrivateSoundServer {
public:
    explicit PrivateSoundServer(std::vector<std::string> sinks = {"jk_private"})
        : folder_("jk-sound-server"), sinks_(std::move(sinks)) {
        chmod(folder_.Path().c_str(), 0700);
        std::filesystem::create_directories(folder_.Path() / "state");
        socket_ = folder_ / "native";
        Launch();
    }

    bool Ready() const { return ready_; }
    std::string Address() const { return "unix:" + socket_; }
    // As ScratchSink::Wake, for the server's sinks.
    void Wake() const {
        for (const std::string& sink : sinks_) {
            RunQuiet("pactl -s " + Address() + " suspend-sink " + sink + " 1");
            RunQuiet("pactl -s " + Address() + " suspend-sink " + sink + " 0");
        }
    }
    // Stops the server in its tracks (it keeps its connections but answers nothing) and lets it
    // go on again.
    void Freeze() const { process_->Signal(SIGSTOP); }
    void Thaw() const { process_->Signal(SIGCONT); }
    // Ends the server at once, as a crash would.
    void Kill() { process_->Stop(SIGKILL); }
    // Starts a new server on the same address (after Kill), as a user restarting the sound
    // server does, with the same sinks or with `sinks`; false when it does not come up.
    bool Restart(std::vector<std::string> sinks = {}) {
        process_.reset();
        if (!sinks.empty()) {
            sinks_ = std::move(sinks);
        }
        Launch();
        return ready_;
    }

private:
    void Launch() {
        const std::string dir = folder_.Path().string();
        std::vector<std::string> arguments{"pulseaudio",
                                           "--daemonize=no",
                                           "-n",
                                           "--exit-idle-time=-1",
                                           "--use-pid-file=no",
                                           "--log-target=file:" + dir + "/log",
                                           "--load=module-native-protocol-unix socket=" + socket_ +
                                               " auth-anonymous=1"};
        for (const std::string& sink : sinks_) {
            arguments.push_back("--load=module-null-sink sink_name=" + sink);
        }
        process_ = std::make_unique<BackgroundProcess>(
            arguments, std::vector<std::string>{"XDG_RUNTIME_DIR=" + dir, "HOME=" + dir + "/state",
                                                "XDG_CONFIG_HOME=" + dir + "/state",
                                                "PULSE_STATE_PATH=" + dir + "/state",
                                                "PULSE_RUNTIME_PATH=" + dir});
        ready_ = false;
        if (!process_->Started()) {
            return;
        }
        ready_ = WaitFor([this] {
            jk::platform::AudioDevices devices;
            std::string error;
            return devices.Refresh(error, Address(), 500) &&
                   std::all_of(sinks_.begin(), sinks_.end(), [&devices](const std::string& sink) {
                       return devices.FindSink(sink) >= 0;
                   });
        });
    }

    TempFolder folder_;
    std::vector<std::string> sinks_;
    std::string socket_;
    std::unique_ptr<BackgroundProcess> process_;
    bool ready_ = false;
};

// Runs a shell command and returns its standard output ("" when it failed).
inline std::string CommandOutput(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, got);
    }
    return pclose(pipe) == 0 ? output : std::string();
}

// The raw left and right volume of sink input `index` as pactl lists it ({-1, -1} if absent).
inline jk::platform::MixerLevels SinkInputVolume(std::uint32_t index) {
    const std::string listing = CommandOutput("pactl list sink-inputs");
    const std::size_t at = listing.find("Sink Input #" + std::to_string(index) + "\n");
    static const std::regex kVolume(R"(Volume: front-left: (\d+) /.*front-right: (\d+) /)");
    std::smatch match;
    const std::string rest = at == std::string::npos ? std::string() : listing.substr(at);
    if (!std::regex_search(rest, match, kVolume)) {
        return {-1, -1};
    }
    return {std::stoi(match[1]), std::stoi(match[2])};
}

// A null sink loaded into the shared test server for one test, so that what the test plays or
// sets meets nothing else; unloaded when the object goes.
class ScratchSink {
public:
    ScratchSink() {
        static std::atomic<int> counter{0};
        name_ = "jk_scratch_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        const std::string module =
            CommandOutput("pactl load-module module-null-sink sink_name=" + name_);
        module_ = module.empty() ? -1 : std::atoi(module.c_str());
    }
    ~ScratchSink() {
        if (module_ >= 0) {
            RunQuiet("pactl unload-module " + std::to_string(module_));
        }
    }
    ScratchSink(const ScratchSink&) = delete;
    ScratchSink& operator=(const ScratchSink&) = delete;

    bool Loaded() const { return module_ >= 0; }
    // An idle null sink has rendered up to two seconds of silence ahead, which a stream that
    // starts now would wait out before it is heard; suspending and resuming the sink drops that.
    void Wake() const {
        RunQuiet("pactl suspend-sink " + name_ + " 1");
        RunQuiet("pactl suspend-sink " + name_ + " 0");
    }
    // Whether a recorder is attached to the sink's monitor.
    bool MonitorRunning() const {
        const std::string sources = CommandOutput("pactl list short sources");
        const std::string monitor = "\t" + name_ + ".monitor\t";
        const std::size_t at = sources.find(monitor);
        if (at == std::string::npos) {
            return false;
        }
        const std::size_t end = sources.find('\n', at);
        return sources.substr(at, end - at).find("RUNNING") != std::string::npos;
    }
    const std::string& Name() const { return name_; }
    // The sink's device number in a fresh device list, or -1.
    int DeviceIndex() const {
        jk::platform::AudioDevices devices;
        std::string error;
        return devices.Refresh(error, TestSoundServer()) ? devices.FindSink(name_) : -1;
    }

private:
    std::string name_;
    int module_ = -1;
};

} // namespace jk::test
