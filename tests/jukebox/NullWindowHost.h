/*
 * Stands in for the program's main window: every call does nothing, and the queries report one
 * 1920 by 1080 monitor at 0,0, no saved layout, no open maintenance or library window, and zero
 * idle seconds.
 */
#pragma once

#include "jukebox/WindowHost.h"

#include <optional>
#include <vector>

namespace jk::jukebox {

// A main window that does nothing: for tests of the whole program without one.
class NullHost : public WindowHost {
public:
    // One monitor, so any placement logic has exactly one screen to fit the window on.
    std::vector<MonitorInfo> Monitors() override { return {{0, 0, 1920, 1080}}; }
    void MoveWindowTo(int, int) override {}
    void SetTimersEnabled(bool) override {}
    void ArrangePanels() override {}
    void SetPanelsEnabled(bool) override {}
    void SetMaintPanelOpen(bool) override {}
    bool MaintWindowOpen() override { return false; }
    void PressPowerButton() override {}
    void MinimiseApplication() override {}
    void RaiseMainWindow() override {}
    void CloseMainWindow() override {}
    std::optional<WindowLayout> CurrentLayout() override { return std::nullopt; }
    void ApplyLayout(const WindowLayout&) override {}
    // Always zero, so the user never counts as idle.
    int IdleSeconds() override { return 0; }
    bool LibraryWindowOpen() override { return false; }
};

} // namespace jk::jukebox
