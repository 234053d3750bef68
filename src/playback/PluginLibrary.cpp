/*
 * Implements the plug-in base shared by the DSP and visualisation hosts. Each Kind specialisation
 * supplies that kind's entry-point names, header version, message wording and required module
 * functions. Load unloads first, opens the shared object, takes the first exported entry point,
 * checks the header and collects modules until getModule returns null. Only after every check
 * passes does it commit the library and module lists to the members. SelectModule and Unload call
 * the derived host's StopModule before they change the selection or close the library.
 */
#include "playback/PluginLibrary.h"

#include <array>
#include <cstdio>
#include <utility>

namespace jk::playback {

namespace {

// What tells the two kinds of plug-in apart.
template <typename Header> struct Kind;

template <> struct Kind<DspPluginHeader> {
    static constexpr const char* kName = "DSP";
    static constexpr int kVersion = kDspHeaderVersion;
    // Tried in order: older plug-ins export only the second.
    static constexpr std::array<const char*, 2> kEntryPoints = {"winampDSPGetHeader2",
                                                                "winampDSPGetHeader"};
    static constexpr const char* kFunctions = "Init, ModifySamples or Quit";
    // Config is not required. Configure checks it separately.
    static bool HasFunctions(const DspPluginModule& module) {
        return module.Init != nullptr && module.ModifySamples != nullptr && module.Quit != nullptr;
    }
};

template <> struct Kind<VisPluginHeader> {
    static constexpr const char* kName = "visualisation";
    static constexpr int kVersion = kVisHeaderVersion;
    static constexpr std::array<const char*, 1> kEntryPoints = {"winampVisGetHeader"};
    static constexpr const char* kFunctions = "Init, Render or Quit";
    static bool HasFunctions(const VisPluginModule& module) {
        return module.Init != nullptr && module.Render != nullptr && module.Quit != nullptr;
    }
};

// "the DSP plug-in", as messages name it.
template <typename Header> std::string ThePlugIn() {
    return std::string("the ") + Kind<Header>::kName + " plug-in";
}

template <typename Header> std::string NothingLoaded() {
    return std::string("no ") + Kind<Header>::kName + " plug-in is loaded";
}

// Why a file is not a plug-in of this kind: none of its entry points is exported.
template <typename Header> std::string NoEntryPoint(const std::string& path) {
    // For the DSP kind this gives "not a DSP plug-in: neither winampDSPGetHeader2 nor
    // winampDSPGetHeader is exported by " followed by the path.
    const auto& names = Kind<Header>::kEntryPoints;
    std::string text = std::string("not a ") + Kind<Header>::kName + " plug-in: ";
    if (names.size() == 1) {
        text += std::string(names[0]) + " is not exported";
    } else {
        for (std::size_t i = 0; i < names.size(); ++i) {
            text += std::string(i == 0 ? "neither " : " nor ") + names[i];
        }
        text += " is exported";
    }
    return text + " by " + path;
}

std::string HexVersion(int version) {
    char text[16];
    // The cast makes the value match %X's unsigned argument. For example, 0x20 prints as "0x20".
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(version));
    return text;
}

} // namespace

template <typename Header, typename Module>
bool PluginLibrary<Header, Module>::Load(const std::string& path, std::string& error) {
    using K = Kind<Header>;
    // The current plug-in is unloaded even when the new one then fails to load, so a failed Load
    // leaves nothing loaded.
    Unload();
    platform::SharedLibrary library;
    if (!library.Open(path, error)) {
        return false;
    }
    void* entry = nullptr;
    for (const char* name : K::kEntryPoints) {
        std::string symbol_error;
        // Each name's own lookup error is discarded. Only the absence of every name is reported,
        // through NoEntryPoint.
        entry = library.Symbol(name, symbol_error);
        if (entry != nullptr) {
            break;
        }
    }
    if (entry == nullptr) {
        error = NoEntryPoint<Header>(path);
        return false;
    }
    using GetHeader = Header* (*)(void* parent_window);
    // The entry point receives null as its parent window.
    Header* header = reinterpret_cast<GetHeader>(entry)(nullptr);
    const std::string plugin = ThePlugIn<Header>();
    if (header == nullptr) {
        error = plugin + " gave no header: " + path;
        return false;
    }
    if (header->version != K::kVersion) {
        error = plugin + " has header version " + HexVersion(header->version) +
                ", this program supports " + HexVersion(K::kVersion) + ": " + path;
        return false;
    }
    if (header->getModule == nullptr) {
        error = plugin + "'s header has no getModule function: " + path;
        return false;
    }
    std::vector<Module*> modules;
    std::vector<std::string> descriptions;
    // Collection stops at the first null module or after kMaxModules, so modules past a null entry
    // are never seen.
    for (int index = 0; index < kMaxModules; ++index) {
        Module* module = header->getModule(index);
        if (module == nullptr) {
            break;
        }
        modules.push_back(module);
        // A null description is stored as empty, so descriptions stay index-aligned with modules.
        descriptions.emplace_back(module->description != nullptr ? module->description : "");
    }
    if (modules.empty()) {
        error = plugin + " has no modules: " + path;
        return false;
    }
    // Members change only here, after all checks, so an earlier return leaves the state Unload
    // set.
    library_ = std::move(library);
    description_ = header->description != nullptr ? header->description : "";
    modules_ = std::move(modules);
    module_descriptions_ = std::move(descriptions);
    selected_ = -1;
    return true;
}

template <typename Header, typename Module> void PluginLibrary<Header, Module>::Unload() {
    // The running module is stopped while its modules and library are still present, so no plug-in
    // code runs after the library is closed.
    StopModule();
    modules_.clear();
    module_descriptions_.clear();
    description_.clear();
    selected_ = -1;
    library_.Close();
}

template <typename Header, typename Module>
bool PluginLibrary<Header, Module>::SelectModule(int index, std::string& error) {
    if (!library_.IsOpen()) {
        error = NothingLoaded<Header>();
        return false;
    }
    const std::string plugin = ThePlugIn<Header>();
    if (index < 0 || index >= ModuleCount()) {
        error = plugin + " has no module " + std::to_string(index) + " (it has " +
                std::to_string(ModuleCount()) + ")";
        return false;
    }
    // A module missing a required function is refused here, so the host never has to check these
    // functions again.
    if (!Kind<Header>::HasFunctions(*modules_[static_cast<std::size_t>(index)])) {
        error = "module " + std::to_string(index) + " of " + plugin + " lacks its " +
                Kind<Header>::kFunctions + " function";
        return false;
    }
    // The running module is ended even when the same index is selected again.
    StopModule();
    selected_ = index;
    return true;
}

template <typename Header, typename Module>
Module* PluginLibrary<Header, Module>::Selected(std::string& error) const {
    if (selected_ < 0) {
        // The message tells apart a missing plug-in and a loaded plug-in with no selection.
        error = library_.IsOpen() ? "no module of " + ThePlugIn<Header>() + " is selected"
                                  : NothingLoaded<Header>();
        return nullptr;
    }
    return modules_[static_cast<std::size_t>(selected_)];
}

template <typename Header, typename Module> bool PluginLibrary<Header, Module>::Configure() {
    if (selected_ < 0) {
        return false;
    }
    Module* module = modules_[static_cast<std::size_t>(selected_)];
    if (module->Config == nullptr) {
        return false;
    }
    // The instance handle is set before Config, because Config may run before the host has started
    // the module and filled it.
    module->hDllInstance = library_.Handle();
    module->Config(module);
    return true;
}

// These are the only two instantiations. They match the extern template declarations in the
// header.
template class PluginLibrary<DspPluginHeader, DspPluginModule>;
template class PluginLibrary<VisPluginHeader, VisPluginModule>;

} // namespace jk::playback
