#pragma once

#include "core/DisplayWidths.h"
#include "core/Settings.h"

#include <array>
#include <optional>
#include <vector>

namespace jk::jukebox {

// A monitor's rectangle in desktop coordinates.
struct MonitorInfo {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The main window's rectangle in desktop coordinates: the top-left corner and the size of its
// inside (without the frame the window manager adds).
struct WindowRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowRect&) const = default;
};

// The list panes whose columns the settings keep, in the order of WindowLayout::columns.
enum class ListPane : int { LibTree = 0, TrackList = 1, PlayList = 2, SavedList = 3 };
inline constexpr int kListPaneCount = 4;

// What the settings keep of the main window's look for one width index.
struct WindowLayout {
    WindowRect normal;      // the rectangle of the normal (not maximised) state; size 0: unknown
    bool maximised = false; // [MainForm] "FullScreen"
    // Per pane, the columns in column order; an empty list: nothing known (the pane keeps its
    // default layout, and the settings keep what they held).
    std::array<std::vector<core::ColumnPlace>, kListPaneCount> columns;
    // Panel sizes and shown states; nothing: the window keeps its default sizes.
    std::optional<core::PanelWidths::Layout> panels;
};

// Where the window goes at start-up.
struct WindowPlacement {
    int monitor = 0;          // the program's monitor (index into the monitors)
    bool on_a_monitor = true; // false: no monitor held the saved corner
    WindowRect rect;
};

// Chooses the program's monitor and places the window on it: the monitor whose rectangle holds
// the saved top-left corner (the lowest index when several do) or, when none does, monitor 0
// with the window at its top-left corner. A saved size of 0 takes `default_size` (0 there too:
// the size stays unknown). The size is then cut to the monitor's and the corner moved so the
// whole window lies on that monitor, so a window saved on a screen that has gone, or larger than
// the screen now, is always reachable. Without monitors the rectangle is kept as it is.
WindowPlacement PlaceOnMonitors(const WindowRect& saved, const WindowRect& default_size,
                                const std::vector<MonitorInfo>& monitors);

// The layout the settings keep for their "WidthIndex", the rectangle as saved (not yet placed
// on a monitor). Damaged width texts give no layout for their pane (its default stays).
WindowLayout LayoutFromSettings(const core::Settings& settings);

// Stores `layout` into the settings: "NormalLeft", "NormalTop", "NormalWidth", "NormalHeight"
// (unless the size is 0), "FullScreen", and the column and panel layouts of the current
// "WidthIndex"; the other width indexes keep what they hold, and a pane without columns keeps its
// text as it was.
void StoreLayout(const WindowLayout& layout, core::Settings& settings);

} // namespace jk::jukebox
