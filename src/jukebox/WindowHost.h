#pragma once

#include "jukebox/SearchRequest.h"
#include "jukebox/WindowLayout.h"

#include <optional>
#include <string>
#include <vector>

namespace jk::jukebox {

// What the toolkit-free program asks of its main window. The app implements it with the real
// window; tests with a recording fake. Called on the user-interface thread only.
class WindowHost {
public:
    virtual ~WindowHost() = default;

    // The monitors, in the system's order (index 0 first).
    virtual std::vector<MonitorInfo> Monitors() = 0;
    // Moves the main window's top-left corner.
    virtual void MoveWindowTo(int left, int top) = 0;
    // Starts or stops the 100 ms tick and the one-second task.
    virtual void SetTimersEnabled(bool enabled) = 0;
    // Lays the panels out for the current size and settings.
    virtual void ArrangePanels() = 0;
    // Enables or disables the player, library and playlist panels.
    virtual void SetPanelsEnabled(bool enabled) = 0;
    // Shows or parks the maintenance button panel.
    virtual void SetMaintPanelOpen(bool open) = 0;
    // True while a window that keeps the maintenance panel open is shown (ripper, database
    // utilities, event log, search, settings).
    virtual bool MaintWindowOpen() = 0;
    // Presses the power button as the user would: closes secondary windows or shuts down.
    virtual void PressPowerButton() = 0;
    // Minimises the application unless it is minimised already.
    virtual void MinimiseApplication() = 0;
    // Brings the main window to the front (a second start without arguments asks for this).
    virtual void RaiseMainWindow() = 0;
    // Closes the main window for good; the process ends after it.
    virtual void CloseMainWindow() = 0;
    // Shows the search window modally (ShowSearchPathsForm) and returns its result
    // (NewTracks or NoNewTracks; NotShown when no window could be shown). With
    // `automatic` the window presses its search button within a second and closes itself when
    // the search has ended ("/SS").
    // The main window's layout as it stands: the rectangle of its normal state, whether it is
    // maximised, the panes' columns and the panel sizes. Nothing: the settings stay as read.
    virtual std::optional<WindowLayout> CurrentLayout() { return std::nullopt; }
    // Gives the main window a saved layout, its rectangle already placed on a monitor; parts
    // left empty keep the window's defaults.
    virtual void ApplyLayout(const WindowLayout& layout) {
        MoveWindowTo(layout.normal.left, layout.normal.top);
    }
    // Seconds since the user last pressed a key or moved or pressed the mouse in the program; 0
    // while a message box waits for an answer.
    virtual int IdleSeconds() { return 0; }
    // True while a window that works on the library's records is open (the search window, the
    // database utilities, the library editor): the view is then not reloaded under it.
    virtual bool LibraryWindowOpen() { return false; }
    // The normalisation panel's data changed (shown, hidden or new contents).
    virtual void NormalisationPanelChanged() {}
    virtual SearchWindowResult ShowSearchPathsForm(bool automatic) {
        (void)automatic;
        return SearchWindowResult::NotShown;
    }
};

} // namespace jk::jukebox
