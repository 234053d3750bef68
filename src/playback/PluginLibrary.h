#pragma once

#include "platform/SharedLibrary.h"
#include "playback/PluginAbi.h"

#include <string>
#include <vector>

namespace jk::playback {

// What the DSP and the visualisation plug-in hosts share: the loaded shared object, the header
// its entry point gave, its modules and which of them is selected. A host derives from it,
// decides when the selected module starts and stops, and says through StopModule how a running
// one is ended; Load, Unload and SelectModule end it before they change anything, so no module
// runs from a plug-in that is unloaded or no longer selected.
//
// `Header` and `Module` are DspPluginHeader and DspPluginModule, or VisPluginHeader and
// VisPluginModule (the only two kinds; their entry points, header version and the functions a
// module must have are fixed per kind). Every call belongs to the controlling (user-interface)
// thread. A derived host must call Unload in its destructor, while StopModule still reaches it.
template <typename Header, typename Module> class PluginLibrary {
public:
    // Modules looked at in a plug-in; any beyond are ignored.
    static constexpr int kMaxModules = 64;

    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // Loads the plug-in at `path` (after unloading the present one) through its entry point and
    // lists its modules; no module is selected yet. The DSP kind tries "winampDSPGetHeader2",
    // then "winampDSPGetHeader"; the visualisation kind "winampVisGetHeader". False, with
    // `error` telling why and nothing loaded, when the file cannot be loaded, lacks the entry
    // point, gives no header, a header of another version or without getModule, or has no module.
    [[nodiscard]] bool Load(const std::string& path, std::string& error);
    // Ends the running module and unloads the plug-in; nothing happens when none is loaded.
    void Unload();
    bool IsLoaded() const { return library_.IsOpen(); }
    // The path given to Load, empty when nothing is loaded.
    const std::string& Path() const { return library_.Path(); }
    // The plug-in's description and its modules' descriptions, in module order.
    const std::string& Description() const { return description_; }
    const std::vector<std::string>& ModuleDescriptions() const { return module_descriptions_; }
    int ModuleCount() const { return static_cast<int>(modules_.size()); }

    // Chooses the module the host starts and Configure acts on, ending a running one first.
    // False, with `error` and nothing changed, when nothing is loaded, `index` is out of range
    // or the module lacks Init, Quit or its kind's work function (ModifySamples or Render).
    bool SelectModule(int index, std::string& error);
    // The selected module's index, -1 when none is.
    int SelectedModule() const { return selected_; }

    // Opens the selected module's settings (its Config, on the calling thread). False when no
    // module is selected or it has no Config.
    bool Configure();

protected:
    PluginLibrary() = default;
    // Not virtual: a host is never destroyed through this base.
    ~PluginLibrary() = default;

    // Ends the running module, if any, so that no code of the plug-in runs any more; nothing
    // happens when none runs.
    virtual void StopModule() = 0;

    // The selected module (owned by the plug-in, valid until Unload). Null, with `error` saying
    // whether nothing is loaded or no module is selected, when there is none.
    Module* Selected(std::string& error) const;
    // The loaded shared object's handle, given to modules as their instance; null when none.
    void* Handle() const { return library_.Handle(); }

private:
    platform::SharedLibrary library_;
    std::string description_;
    std::vector<Module*> modules_;
    std::vector<std::string> module_descriptions_;
    int selected_ = -1;
};

extern template class PluginLibrary<DspPluginHeader, DspPluginModule>;
extern template class PluginLibrary<VisPluginHeader, VisPluginModule>;

} // namespace jk::playback
