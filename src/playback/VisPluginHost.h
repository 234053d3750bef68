#pragma once

#include "playback/Connector.h"
#include "playback/PluginAbi.h"
#include "playback/PluginLibrary.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace jk::playback {

class VolumeStage;

// The visualisation plug-in host (`VISPlugin`, at the end of the meter branch): loads a
// visualisation plug-in and runs its selected module on a thread of its own. That thread calls
// the module's Init, then Render once per the module's delay (delayMs, read again after every
// call) with the spectrum and waveform rows filled from the data source, and finally Quit; all
// three always on the same thread, as plug-ins that own a window need.
//
// Events, both raised on the host thread (the window hands them over to its own thread):
// `OnPlugInActivate` once Init succeeded (the plug-in's window is open), `OnPlugInQuit` when the
// module ended: stopped by the host, ended by itself (Render gave non-zero) or failed to start
// (Init gave non-zero). It comes once for every Start that started the thread.
//
// Loading, selecting a module and Configure are PluginLibrary's; loading another plug-in,
// selecting another module, unloading and destroying the host stop a running module first.
//
// Controlling calls (Load, SelectModule, Start, Stop, Configure, Unload, the destructor) belong
// to one thread, the user-interface thread, which must not be the host thread. Stop and Unload
// wait for the host thread to end, so a module whose Render never returns holds them up; an
// event handler must therefore not wait for the controlling thread.
class VisPluginHost : public PluginLibrary<VisPluginHeader, VisPluginModule> {
public:
    // Fills `data` with the latest spectrum and waveform; false (with `data` all zero) when
    // there is no audio yet. Called on the host thread before every Render.
    using DataSource = std::function<bool(Connector::VisData& data)>;
    using ActivateHandler = std::function<void()>;
    // `reason` is empty when the host stopped the module, otherwise why it ended.
    using QuitHandler = std::function<void(const std::string& reason)>;

    // Shortest time between two Render calls, whatever the module asks for.
    static constexpr int kMinDelayMs = 5;

    VisPluginHost();
    ~VisPluginHost();
    VisPluginHost(const VisPluginHost&) = delete;
    VisPluginHost& operator=(const VisPluginHost&) = delete;

    // Where the render data comes from; without one the rows stay zero. May be replaced while
    // the module runs (the next Render uses the new one).
    void SetDataSource(DataSource source);
    // Takes the data from the connector's visualisation arrays, scaled by the pre-amplifier's
    // volume (16384 = unchanged) when one is given. Neither is owned; both must outlive the
    // host's use of them (until another source is set or the module stops).
    void SetConnector(Connector* connector, const VolumeStage* pre_amp = nullptr);

    void SetOnPlugInActivate(ActivateHandler handler);
    void SetOnPlugInQuit(QuitHandler handler);

    // Starts the host thread for the selected module with `parent_window` (the main window's
    // handle, or null) as its parent; a running module is stopped first. Whether Init succeeds
    // is told by the events. False, with `error`, when no module is selected.
    bool Start(void* parent_window, std::string& error);
    // True from Start until the module has ended (also when it ended by itself).
    bool IsRunning() const { return running_.load(); }
    // Asks the module to end and waits for the host thread: Quit has run and OnPlugInQuit has
    // been raised when it returns. Nothing happens when no module runs.
    void Stop();

private:
    void StopModule() override { Stop(); }
    void Run(VisPluginModule* module, void* parent_window);
    // Fills the rows the module asked for.
    void FillData(VisPluginModule* module);
    void RaiseActivate();
    void RaiseQuit(const std::string& reason);
    // Waits for the host thread to end (after a stop request or its own end).
    void JoinHost();

    // Controlling-thread state.
    std::thread host_;
    // The host thread's id, set by the thread itself, so that a call made on it is recognised.
    std::atomic<std::thread::id> host_id_{};

    std::atomic<bool> running_{false};

    // Stop request for the host thread.
    std::mutex stop_mutex_;
    std::condition_variable stop_wake_;
    bool stop_ = false;

    // Data source and event handlers, replaceable from the controlling thread at any time.
    std::mutex handlers_mutex_;
    DataSource source_;
    ActivateHandler on_activate_;
    QuitHandler on_quit_;

    // Host-thread scratch for the render data.
    Connector::VisData data_{};
};

} // namespace jk::playback
