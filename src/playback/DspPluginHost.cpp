/*
 * Feeds input frames through the running plug-in module in blocks of at most kBlockFrames, using
 * work_ both as the pull buffer and as the buffer the module rewrites in place. Init and
 * StopModule swap running_ under module_mutex_, while Process only try-locks it, so the
 * controlling thread decides when a module is attached and the audio thread never blocks. Read
 * drains pending_ first, then pulls and processes, and parks whatever a module returns beyond the
 * request in pending_ for the next call.
 */
#include "playback/DspPluginHost.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace jk::playback {

namespace {

constexpr int kBitsPerSample = 16;

} // namespace

// Both buffers hold 2 * kBlockFrames frames, since a module may return up to twice the block it
// was handed.
DspPluginHost::DspPluginHost(AudioSource* input)
    : input_(input), work_(static_cast<std::size_t>(2 * kBlockFrames) * kChannels),
      pending_(static_cast<std::size_t>(2 * kBlockFrames) * kChannels) {}

DspPluginHost::~DspPluginHost() {
    Unload();
}

void DspPluginHost::SetInput(AudioSource* input) {
    input_.store(input);
}

bool DspPluginHost::Init(void* parent_window, std::string& error) {
    DspPluginModule* module = Selected(error);
    if (module == nullptr) {
        return false;
    }
    // The previous module quits before the new one's Init, so two modules never run at once.
    StopModule();
    module->hwndParent = parent_window;
    module->hDllInstance = Handle();
    const int result = module->Init(module);
    if (result != 0) {
        error = "module " + std::to_string(SelectedModule()) +
                " of the DSP plug-in failed to start (Init returned " + std::to_string(result) +
                ")";
        return false;
    }
    {
        std::lock_guard lock(module_mutex_);
        // Attached only after Init succeeded, so the audio thread never calls a module that failed
        // to start.
        running_ = module;
    }
    running_index_ = SelectedModule();
    return true;
}

void DspPluginHost::Quit() {
    StopModule();
}

void DspPluginHost::StopModule() {
    if (running_index_ < 0) {
        return;
    }
    DspPluginModule* module = nullptr;
    {
        // Waits for a ModifySamples under way; afterwards the audio thread cannot reach it.
        std::lock_guard lock(module_mutex_);
        module = std::exchange(running_, nullptr);
    }
    running_index_ = -1;
    if (module != nullptr) {
        // Quit runs outside the lock; meanwhile Process finds running_ null and passes audio
        // through.
        module->Quit(module);
    }
}

void DspPluginHost::SetEnabled(bool enabled) {
    enabled_.store(enabled);
}

int DspPluginHost::TakePending(std::int16_t* out, int frames) {
    const int count = std::min(frames, pending_count_);
    if (count > 0) {
        std::memcpy(out, pending_.data() + static_cast<std::size_t>(pending_start_) * kChannels,
                    static_cast<std::size_t>(count) * kChannels * sizeof(std::int16_t));
        pending_start_ += count;
        pending_count_ -= count;
    }
    // Rewinding once empty lets Read refill pending_ from its start; with 300 pending, a Read of
    // 100 leaves start 100 and count 200, and no rewind.
    if (pending_count_ == 0) {
        pending_start_ = 0;
    }
    return count;
}

int DspPluginHost::Process(int frames) {
    if (!enabled_.load()) {
        return frames;
    }
    std::unique_lock lock(module_mutex_, std::try_to_lock);
    if (!lock.owns_lock() || running_ == nullptr) {
        return frames;
    }
    const int result = running_->ModifySamples(running_, work_.data(), frames, kBitsPerSample,
                                               kChannels, kSampleRate);
    // The buffer holds twice what the module was given; it cannot legally claim more.
    return std::clamp(result, 0, 2 * frames);
}

int DspPluginHost::Read(std::int16_t* out, int frames) {
    if (out == nullptr || frames <= 0) {
        return 0;
    }
    int done = TakePending(out, frames);
    AudioSource* input = input_.load();
    for (int pulls = 0; done < frames && input != nullptr && pulls < kMaxPullsPerRead; ++pulls) {
        const int want = std::min(frames - done, kBlockFrames);
        const int got = std::clamp(input->Read(work_.data(), want), 0, want);
        if (got == 0) {
            break;
        }
        const int produced = Process(got);
        const int use = std::min(produced, frames - done);
        std::memcpy(out + static_cast<std::size_t>(done) * kChannels, work_.data(),
                    static_cast<std::size_t>(use) * kChannels * sizeof(std::int16_t));
        done += use;
        // Example: a request of 1000 frames, the module returns 1500, so 1000 are used and 500
        // kept; the next Read takes those 500 and pulls 500 more.
        if (produced > use) {
            // Only when the request is full, so nothing was pending before.
            pending_start_ = 0;
            pending_count_ = produced - use;
            std::memcpy(pending_.data(), work_.data() + static_cast<std::size_t>(use) * kChannels,
                        static_cast<std::size_t>(pending_count_) * kChannels *
                            sizeof(std::int16_t));
        }
    }
    return done;
}

} // namespace jk::playback
