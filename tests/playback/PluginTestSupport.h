#pragma once

#include "platform/SharedLibrary.h"
#include "playback/PluginLibrary.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace jk::test {

// The test plug-ins (tools/jkplugins/), built into bin/plugins/ beside the test programs.
inline const std::string kDspTestPlugin = std::string(JK_BIN_DIR) + "/plugins/dsp_test.so";
inline const std::string kVisTestPlugin = std::string(JK_BIN_DIR) + "/plugins/vis_test.so";

// Header faults a test plug-in gives its host on the next load once told to (TestSetFault);
// numbered as in tools/jkplugins/test_plugin_common.h.
constexpr int kFaultNone = 0;
constexpr int kFaultWrongVersion = 1;
constexpr int kFaultNoGetModule = 2;
constexpr int kFaultNoHeader = 3;
constexpr int kFaultNoModules = 4;

// A plug-in file a host must refuse: `path` after telling the test plug-in `fault`, and a piece
// of the message that says why.
struct BadPlugIn {
    std::string path;
    int fault;
    std::string says;
};

// A fixture holding the test's own handle on the test plug-in at `plugin`. The loader maps a
// shared object once, so the handle shares the plug-in's state with the host's: the test reads
// the plug-in's counters and sets its faults through the exported Test* functions. SetUp opens
// the plug-in and resets that state.
class PluginTest : public ::testing::Test {
public:
    explicit PluginTest(std::string plugin) : plugin_(std::move(plugin)) {}

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(control_.Open(plugin_, error)) << error;
        Call<void (*)()>("TestReset")();
    }

    // The plug-in's exported function `name`.
    template <typename Function> Function Call(const char* name) {
        std::string error;
        void* symbol = control_.Symbol(name, error);
        EXPECT_NE(symbol, nullptr) << error;
        return reinterpret_cast<Function>(symbol);
    }
    int Count(const char* name) { return Call<int (*)()>(name)(); }

    // Loads the test plug-in into `host` and selects `module`.
    template <typename Header, typename Module>
    void LoadAndSelect(playback::PluginLibrary<Header, Module>& host, int module) {
        std::string error;
        ASSERT_TRUE(host.Load(plugin_, error)) << error;
        ASSERT_TRUE(host.SelectModule(module, error)) << error;
    }

    // Files no host may load, written into `folder`: a missing file, a folder, a text file, the
    // plug-in `other` of the other kind (refused saying `other_says`), and this test's plug-in
    // with each header fault (the outdated header's version is `old_version`, as "0x10").
    std::vector<BadPlugIn> BadPlugIns(const TempFolder& folder, const std::string& other,
                                      const std::string& other_says,
                                      const std::string& old_version) {
        const std::string text_file = folder / "text.so";
        std::ofstream(text_file) << "not a shared object\n";
        return {
            {folder / "missing.so", kFaultNone, "file not found"},
            {folder.Path().string(), kFaultNone, "not a file"},
            {text_file, kFaultNone, "not a loadable shared object"},
            {other, kFaultNone, other_says},
            {plugin_, kFaultWrongVersion, "header version " + old_version},
            {plugin_, kFaultNoGetModule, "no getModule"},
            {plugin_, kFaultNoHeader, "no header"},
            {plugin_, kFaultNoModules, "no modules"},
        };
    }

    // Tells the plug-in the case's fault, then expects `host` to refuse the case's file saying
    // why, with nothing loaded and no module to select afterwards.
    template <typename Header, typename Module>
    void ExpectRefused(playback::PluginLibrary<Header, Module>& host, const BadPlugIn& bad) {
        Call<void (*)(int)>("TestSetFault")(bad.fault);
        std::string error;
        EXPECT_FALSE(host.Load(bad.path, error));
        EXPECT_NE(error.find(bad.says), std::string::npos) << error;
        EXPECT_FALSE(host.IsLoaded());
        EXPECT_EQ(host.ModuleCount(), 0);
        EXPECT_FALSE(host.SelectModule(0, error));
    }

    platform::SharedLibrary control_;

private:
    std::string plugin_;
};

} // namespace jk::test
