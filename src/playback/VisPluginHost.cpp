/*
 * Runs a visualisation module on a host thread of its own. Start stops any earlier run, clears the
 * stop flag and starts Run. Run calls Init, then loops: it waits on the stop condition until the
 * next due time, fills the module's spectrum and waveform rows through FillData, and calls Render.
 * When the loop ends it calls Quit. Stop sets the flag under stop_mutex_, wakes that wait and
 * joins the thread, unless it is called on the host thread itself. Event handlers are copied under
 * handlers_mutex_ and called outside it.
 */
#include "playback/VisPluginHost.h"

#include "playback/VolumeStage.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>
#include <utility>

namespace jk::playback {

namespace {

// The connector's arrays are copied straight into the module's fixed rows, so the sizes must match
// or the memcpy below would read or write past an array's end.
static_assert(Connector::kVisSamples == kVisDataSamples);
static_assert(kChannels == kVisDataChannels);

// Copies the rows a module asked for: none, both channels mixed into row 0, or both.
// `is_signed` says the bytes hold signed samples (the waveform) rather than levels.
void CopyRows(unsigned char (&target)[kVisDataChannels][kVisDataSamples],
              const std::array<std::array<unsigned char, kVisDataSamples>, kChannels>& source,
              int rows, bool is_signed) {
    // Zeroing first means a row count of 0 (or below) leaves both rows zero, and with one row the
    // second row stays zero.
    std::memset(target, 0, sizeof target);
    if (rows >= 2) {
        for (int channel = 0; channel < kVisDataChannels; ++channel) {
            std::memcpy(target[channel], source[static_cast<std::size_t>(channel)].data(),
                        kVisDataSamples);
        }
    } else if (rows == 1) {
        for (std::size_t i = 0; i < kVisDataSamples; ++i) {
            if (is_signed) {
                // Waveform bytes are read as signed samples; -100 and 50 sum to -50, and -50 / 2 =
                // -25 is stored back as its byte pattern (division truncates toward zero).
                const int sum =
                    static_cast<signed char>(source[0][i]) + static_cast<signed char>(source[1][i]);
                target[0][i] = static_cast<unsigned char>(static_cast<signed char>(sum / 2));
            } else {
                // Levels are averaged rounding up: 3 and 4 give (7 + 1) / 2 = 4; the largest sum,
                // 255 + 255 + 1, still halves to 255.
                target[0][i] = static_cast<unsigned char>((source[0][i] + source[1][i] + 1) / 2);
            }
        }
    }
}

} // namespace

VisPluginHost::VisPluginHost() = default;

VisPluginHost::~VisPluginHost() {
    Unload();
}

void VisPluginHost::SetDataSource(DataSource source) {
    std::lock_guard lock(handlers_mutex_);
    source_ = std::move(source);
}

void VisPluginHost::SetConnector(Connector* connector, const VolumeStage* pre_amp) {
    if (connector == nullptr) {
        SetDataSource(nullptr);
        return;
    }
    // The pre-amplifier's volume is read on every call, so a volume change shows from the next
    // Render; without a pre-amplifier the data stays unscaled.
    SetDataSource([connector, pre_amp](Connector::VisData& data) {
        return connector->ReadVisData(data, pre_amp != nullptr ? pre_amp->Volume() : kUnityVolume);
    });
}

void VisPluginHost::SetOnPlugInActivate(ActivateHandler handler) {
    std::lock_guard lock(handlers_mutex_);
    on_activate_ = std::move(handler);
}

void VisPluginHost::SetOnPlugInQuit(QuitHandler handler) {
    std::lock_guard lock(handlers_mutex_);
    on_quit_ = std::move(handler);
}

bool VisPluginHost::Start(void* parent_window, std::string& error) {
    VisPluginModule* module = Selected(error);
    if (module == nullptr) {
        return false;
    }
    // Joining the previous thread first is required: assigning to host_ while it still holds a
    // joinable thread would call std::terminate.
    Stop();
    {
        std::lock_guard lock(stop_mutex_);
        stop_ = false;
    }
    // Reset so that JoinHost cannot match a previous host thread's id before the new thread stores
    // its own.
    host_id_.store(std::thread::id());
    // Set before the thread exists so IsRunning is true as soon as Start returns; cleared again if
    // the thread cannot be created.
    running_.store(true);
    try {
        host_ = std::thread([this, module, parent_window] { Run(module, parent_window); });
    } catch (const std::system_error& failure) {
        running_.store(false);
        error = std::string("cannot start the visualisation thread: ") + failure.what();
        return false;
    }
    return true;
}

void VisPluginHost::Stop() {
    {
        std::lock_guard lock(stop_mutex_);
        stop_ = true;
    }
    stop_wake_.notify_all();
    JoinHost();
}

void VisPluginHost::JoinHost() {
    // From an event handler on the host thread itself the request is all that can be done; the
    // thread object is not even looked at, as the controlling thread may still be storing it.
    if (host_id_.load() == std::this_thread::get_id()) {
        return;
    }
    // Not joinable when no thread was started or it was already joined, so a second Stop does
    // nothing.
    if (host_.joinable()) {
        host_.join();
    }
}

void VisPluginHost::Run(VisPluginModule* module, void* parent_window) {
    // Stored first so that a handler raised on this thread which calls Stop returns instead of
    // joining its own thread, which would throw.
    host_id_.store(std::this_thread::get_id());
    module->hwndParent = parent_window;
    module->hDllInstance = Handle();
    module->sRate = kSampleRate;
    module->nCh = kChannels;
    const int result = module->Init(module);
    // On an Init failure Quit is not called, and the quit event carries a non-empty reason.
    if (result != 0) {
        running_.store(false);
        RaiseQuit("the visualisation plug-in failed to start (Init returned " +
                  std::to_string(result) + ")");
        return;
    }
    RaiseActivate();
    std::string reason;
    // Due now, so the first Render follows Init without waiting unless a stop is already
    // requested.
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        {
            std::unique_lock lock(stop_mutex_);
            // The predicate is checked before any waiting, so a stop requested while Render ran is
            // seen at once; a timeout with stop_ still false goes on to render.
            if (stop_wake_.wait_until(lock, next, [this] { return stop_; })) {
                break;
            }
        }
        const auto started = std::chrono::steady_clock::now();
        FillData(module);
        const int rendered = module->Render(module);
        if (rendered != 0) {
            reason = "the visualisation plug-in ended itself (Render returned " +
                     std::to_string(rendered) + ")";
            break;
        }
        // Counted from the start of this call, so two calls are never closer than the delay.
        next = started + std::chrono::milliseconds(std::max(module->delayMs, kMinDelayMs));
    }
    // Reached both on a host stop, where reason stays empty, and when Render ended the module.
    module->Quit(module);
    running_.store(false);
    RaiseQuit(reason);
}

void VisPluginHost::FillData(VisPluginModule* module) {
    {
        std::lock_guard lock(handlers_mutex_);
        // The source is called under handlers_mutex_, so SetDataSource waits for a read in
        // progress before the old source is replaced. With no source, or a failed read, the module
        // gets zero rows instead of stale data.
        if (!source_ || !source_(data_)) {
            data_ = Connector::VisData{};
        }
    }
    CopyRows(module->spectrumData, data_.spectrum, module->spectrumNch, false);
    CopyRows(module->waveformData, data_.waveform, module->waveformNch, true);
}

void VisPluginHost::RaiseActivate() {
    ActivateHandler handler;
    {
        std::lock_guard lock(handlers_mutex_);
        // Copied under the lock and called outside it, so a handler may replace handlers or the
        // data source without deadlocking.
        handler = on_activate_;
    }
    if (handler) {
        handler();
    }
}

void VisPluginHost::RaiseQuit(const std::string& reason) {
    QuitHandler handler;
    {
        std::lock_guard lock(handlers_mutex_);
        handler = on_quit_;
    }
    if (handler) {
        handler(reason);
    }
}

} // namespace jk::playback
