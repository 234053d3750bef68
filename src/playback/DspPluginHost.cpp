#include "playback/DspPluginHost.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace jk::playback {

namespace {

constexpr int kBitsPerSample = 16;

std::string HexVersion(int version) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(version));
    return text;
}

} // namespace

DspPluginHost::DspPluginHost(AudioSource* input)
    : input_(input), work_(static_cast<std::size_t>(2 * kBlockFrames) * kChannels),
      pending_(static_cast<std::size_t>(2 * kBlockFrames) * kChannels) {}

DspPluginHost::~DspPluginHost() {
    Unload();
}

void DspPluginHost::SetInput(AudioSource* input) {
    input_.store(input);
}

bool DspPluginHost::Load(const std::string& path, std::string& error) {
    Unload();
    platform::SharedLibrary library;
    if (!library.Open(path, error)) {
        return false;
    }
    std::string symbol_error;
    void* entry = library.Symbol("winampDSPGetHeader2", symbol_error);
    if (entry == nullptr) {
        entry = library.Symbol("winampDSPGetHeader", symbol_error);
    }
    if (entry == nullptr) {
        error = "not a DSP plug-in: neither winampDSPGetHeader2 nor winampDSPGetHeader is "
                "exported by " +
                path;
        return false;
    }
    auto get_header = reinterpret_cast<DspPluginGetHeader>(entry);
    DspPluginHeader* header = get_header(nullptr);
    if (header == nullptr) {
        error = "the DSP plug-in gave no header: " + path;
        return false;
    }
    if (header->version != kDspHeaderVersion) {
        error = "the DSP plug-in has header version " + HexVersion(header->version) +
                ", this program supports " + HexVersion(kDspHeaderVersion) + ": " + path;
        return false;
    }
    if (header->getModule == nullptr) {
        error = "the DSP plug-in's header has no getModule function: " + path;
        return false;
    }
    std::vector<DspPluginModule*> modules;
    std::vector<std::string> descriptions;
    for (int index = 0; index < kMaxModules; ++index) {
        DspPluginModule* module = header->getModule(index);
        if (module == nullptr) {
            break;
        }
        modules.push_back(module);
        descriptions.emplace_back(module->description != nullptr ? module->description : "");
    }
    if (modules.empty()) {
        error = "the DSP plug-in has no modules: " + path;
        return false;
    }
    library_ = std::move(library);
    description_ = header->description != nullptr ? header->description : "";
    modules_ = std::move(modules);
    module_descriptions_ = std::move(descriptions);
    selected_ = -1;
    return true;
}

void DspPluginHost::Unload() {
    StopRunning();
    modules_.clear();
    module_descriptions_.clear();
    description_.clear();
    selected_ = -1;
    library_.Close();
}

bool DspPluginHost::SelectModule(int index, std::string& error) {
    if (!library_.IsOpen()) {
        error = "no DSP plug-in is loaded";
        return false;
    }
    if (index < 0 || index >= ModuleCount()) {
        error = "the DSP plug-in has no module " + std::to_string(index) + " (it has " +
                std::to_string(ModuleCount()) + ")";
        return false;
    }
    const DspPluginModule* module = modules_[static_cast<std::size_t>(index)];
    if (module->Init == nullptr || module->ModifySamples == nullptr || module->Quit == nullptr) {
        error = "module " + std::to_string(index) +
                " of the DSP plug-in lacks its Init, ModifySamples or Quit function";
        return false;
    }
    StopRunning();
    selected_ = index;
    return true;
}

bool DspPluginHost::Init(void* parent_window, std::string& error) {
    if (selected_ < 0) {
        error = library_.IsOpen() ? "no module of the DSP plug-in is selected"
                                  : "no DSP plug-in is loaded";
        return false;
    }
    StopRunning();
    DspPluginModule* module = modules_[static_cast<std::size_t>(selected_)];
    module->hwndParent = parent_window;
    module->hDllInstance = library_.Handle();
    const int result = module->Init(module);
    if (result != 0) {
        error = "module " + std::to_string(selected_) + " of the DSP plug-in failed to start (" +
                "Init returned " + std::to_string(result) + ")";
        return false;
    }
    {
        std::lock_guard lock(module_mutex_);
        running_ = module;
    }
    running_index_ = selected_;
    return true;
}

bool DspPluginHost::Configure() {
    if (selected_ < 0) {
        return false;
    }
    DspPluginModule* module = modules_[static_cast<std::size_t>(selected_)];
    if (module->Config == nullptr) {
        return false;
    }
    module->hDllInstance = library_.Handle();
    module->Config(module);
    return true;
}

void DspPluginHost::Quit() {
    StopRunning();
}

void DspPluginHost::StopRunning() {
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
