/*
 * Moves the main window's saved look between the settings and a WindowLayout, and fits a saved
 * rectangle onto the current monitors. LayoutFromSettings reads the rectangle, the maximised flag,
 * and the column and panel layouts of the current width index, decoding the width texts.
 * PlaceOnMonitors then moves and cuts that rectangle so the whole window lies on one monitor.
 * StoreLayout writes a layout back by decoding each width text, replacing only the current width
 * index's entry and encoding it again. kPaneTexts ties each list pane to its settings text and
 * column count, so both directions walk the panes the same way.
 */
#include "jukebox/WindowLayout.h"

#include <algorithm>

namespace jk::jukebox {
namespace {

// Pairs a member pointer into DisplayKeys with the column count its text is decoded with, so one
// loop can read or write any pane's text through settings.display.*text.
struct PaneText {
    std::string core::Settings::DisplayKeys::*text;
    int columns;
};

// The settings text and column count of each pane, in ListPane order.
constexpr std::array<PaneText, kListPaneCount> kPaneTexts = {{
    {&core::Settings::DisplayKeys::lt_col_widths, core::ColumnWidths::kLibTreeColumns},
    {&core::Settings::DisplayKeys::tl_col_widths, core::ColumnWidths::kTrackListColumns},
    {&core::Settings::DisplayKeys::pl_col_widths, core::ColumnWidths::kPlayListColumns},
    {&core::Settings::DisplayKeys::sl_col_widths, core::ColumnWidths::kSavedListColumns},
}};

// Half-open on the right and bottom: on monitor {0, 0, 1920, 1080} the point x = 1920 is outside,
// so a corner on a shared edge belongs to the monitor it starts.
bool Holds(const MonitorInfo& m, int x, int y) {
    return x >= m.left && x < m.left + m.width && y >= m.top && y < m.top + m.height;
}

} // namespace

WindowPlacement PlaceOnMonitors(const WindowRect& saved, const WindowRect& default_size,
                                const std::vector<MonitorInfo>& monitors) {
    WindowPlacement placement;
    placement.rect = saved;
    // The size is replaced only when either side is not positive; the saved corner is kept and
    // tested below as saved.
    if (placement.rect.width <= 0 || placement.rect.height <= 0) {
        placement.rect.width = default_size.width;
        placement.rect.height = default_size.height;
    }
    if (monitors.empty()) {
        return placement;
    }
    // find_if keeps the lowest index when monitors overlap and several hold the corner.
    const auto holder = std::find_if(monitors.begin(), monitors.end(), [&](const MonitorInfo& m) {
        return Holds(m, saved.left, saved.top);
    });
    placement.on_a_monitor = holder != monitors.end();
    placement.monitor = placement.on_a_monitor ? static_cast<int>(holder - monitors.begin()) : 0;
    const MonitorInfo& m = monitors[placement.monitor];
    WindowRect& r = placement.rect;
    if (!placement.on_a_monitor) {
        r.left = m.left;
        r.top = m.top;
    }
    // The size is cut first so that the corner's upper bound below is never less than the
    // monitor's left or top edge. Example: monitor {0, 0, 1920, 1080}, saved {1800, 100, 400,
    // 300}: the size stays, left is clamped into [0, 1520] and becomes 1520, and top stays 100.
    r.width = std::clamp(r.width, 0, std::max(m.width, 0));
    r.height = std::clamp(r.height, 0, std::max(m.height, 0));
    r.left = std::clamp(r.left, m.left, m.left + m.width - r.width);
    r.top = std::clamp(r.top, m.top, m.top + m.height - r.height);
    return placement;
}

WindowLayout LayoutFromSettings(const core::Settings& settings) {
    const auto& form = settings.main_form;
    WindowLayout layout;
    layout.normal = {form.normal_left, form.normal_top, form.normal_width, form.normal_height};
    layout.maximised = form.full_screen;
    for (int pane = 0; pane < kListPaneCount; ++pane) {
        const auto widths = core::ColumnWidths::Decode(settings.display.*kPaneTexts[pane].text,
                                                       kPaneTexts[pane].columns);
        // A text that fails to decode leaves this pane's columns empty, so the window keeps its
        // default columns for it.
        if (widths) {
            layout.columns[pane] = widths->At(form.width_index);
        }
    }
    if (const auto panels = core::PanelWidths::Decode(settings.display.other_widths)) {
        layout.panels = panels->At(form.width_index);
    }
    return layout;
}

void StoreLayout(const WindowLayout& layout, core::Settings& settings) {
    auto& form = settings.main_form;
    form.normal_left = layout.normal.left;
    form.normal_top = layout.normal.top;
    // A size of 0 means unknown, so the stored size is kept rather than overwritten with 0.
    if (layout.normal.width > 0 && layout.normal.height > 0) {
        form.normal_width = layout.normal.width;
        form.normal_height = layout.normal.height;
    }
    form.full_screen = layout.maximised;
    for (int pane = 0; pane < kListPaneCount; ++pane) {
        // An empty column list leaves this pane's text exactly as it was.
        if (layout.columns[pane].empty()) {
            continue;
        }
        std::string& text = settings.display.*kPaneTexts[pane].text;
        // A damaged text is replaced: what the window shows now is what the user last saw.
        auto widths = core::ColumnWidths::Decode(text, kPaneTexts[pane].columns)
                          .value_or(core::ColumnWidths(kPaneTexts[pane].columns));
        widths.Set(form.width_index, layout.columns[pane]);
        text = widths.Encode();
    }
    // Panels follow the same rule: nothing given keeps the stored text, and otherwise only the
    // current width index changes.
    if (layout.panels) {
        auto panels =
            core::PanelWidths::Decode(settings.display.other_widths).value_or(core::PanelWidths());
        panels.Set(form.width_index, *layout.panels);
        settings.display.other_widths = panels.Encode();
    }
}

} // namespace jk::jukebox
