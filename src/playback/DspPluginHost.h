#pragma once

#include "playback/AudioSource.h"
#include "playback/PluginAbi.h"
#include "playback/PluginLibrary.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace jk::playback {

// The DSP plug-in host of the chain (`DSPPlugin`, between the equaliser and the output): a stage
// that passes what it pulls from its input through the running plug-in module's ModifySamples,
// and passes it through unchanged when no module runs or the host is disabled.
//
// Life of a plug-in, all on the controlling (user-interface) thread: Load a shared object,
// look at its modules, SelectModule, Init (the module starts processing), Configure as often as
// the user asks, SetEnabled to switch processing off and on, Quit (the module stops), Unload
// (loading, selecting and Configure are PluginLibrary's). Loading another plug-in, selecting
// another module or destroying the host quits the running module first.
//
// A module may give back a different number of frames than it was handed (up to twice as
// many). Read keeps what does not fit the request for the next Read and pulls more input when a
// module gave back fewer, so the output still gets whole requests while input lasts.
//
// Threads: Read belongs to the audio thread. The module is called there under a lock that the
// controlling thread takes only to attach or detach the running module, so Quit and Unload wait
// for a ModifySamples under way and no plug-in code runs on the audio thread once they return.
// The audio thread never waits for that lock: while the controlling thread holds it, audio
// passes through unprocessed. SetInput must not run while Read does; SetEnabled may run on any
// thread.
class DspPluginHost : public AudioSource, public PluginLibrary<DspPluginHeader, DspPluginModule> {
public:
    // Frames handed to the module in one call.
    static constexpr int kBlockFrames = 4096;
    // Pulls from the input in one Read, so a module that keeps back everything cannot drain the
    // input in one go; what is then missing is silence, as for any source that ran short.
    static constexpr int kMaxPullsPerRead = 16;

    // `input` is not owned and may be null (Read then gives nothing).
    explicit DspPluginHost(AudioSource* input = nullptr);
    ~DspPluginHost() override;
    DspPluginHost(const DspPluginHost&) = delete;
    DspPluginHost& operator=(const DspPluginHost&) = delete;

    void SetInput(AudioSource* input);

    // Pulls up to `frames` frames and processes them when a module runs and the host is enabled.
    int Read(std::int16_t* out, int frames) override;

    // Starts the selected module: gives it `parent_window` (the main window's handle, or null)
    // and the library's handle, calls its Init and, when that succeeds, lets audio through it.
    // A running module is quit first. False, with `error`, when no module is selected or Init
    // fails; the plug-in stays loaded and nothing runs.
    bool Init(void* parent_window, std::string& error);
    bool IsRunning() const { return running_index_ >= 0; }
    // Stops the running module: audio passes through from now on and its Quit is called.
    // Nothing happens when none runs.
    void Quit();

    // Processing on (the default) or off; off passes audio through while the module stays
    // running. Kept across loads.
    void SetEnabled(bool enabled);
    bool Enabled() const { return enabled_.load(); }

private:
    // Detaches the running module from the audio thread and calls its Quit.
    void StopModule() override;
    // Frames left over from the module's last call, copied to `out`; returns how many.
    int TakePending(std::int16_t* out, int frames);
    // Runs the module over `frames` frames in work_ when it may; returns the frames it left.
    int Process(int frames);

    std::atomic<AudioSource*> input_;
    std::atomic<bool> enabled_{true};

    // Guards running_ between the controlling thread and the audio thread.
    std::mutex module_mutex_;
    DspPluginModule* running_ = nullptr;

    // Controlling-thread state: the index of the running module, -1 when none runs.
    int running_index_ = -1;

    // Audio-thread state: the module's working buffer (room for twice kBlockFrames) and what a
    // module gave back beyond the request.
    std::vector<std::int16_t> work_;
    std::vector<std::int16_t> pending_;
    int pending_start_ = 0; // frames
    int pending_count_ = 0; // frames
};

} // namespace jk::playback
