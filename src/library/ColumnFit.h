#pragma once

#include <vector>

namespace jk::library {

// What one column of a pane asks for when the pane gets its default widths.
struct ColumnWant {
    // Pixels that show the column's usual contents and its caption.
    int width = 0;
    // 1 is shown first, then 2, ...; 0: never shown by default (width 0, the user can widen it).
    int priority = 0;
};

// Default column widths for a pane `pane_width` pixels wide (inside its frame and scroll bar):
// the `main` column (names, titles) takes what is left, never less than `main_minimum`; the other
// columns join in priority order (equal priorities in column order) while the main column keeps
// its minimum, and a column that does not fit stays at width 0, as do those of priority 0. Returns
// one width per column of `wants`.
std::vector<int> FitColumns(const std::vector<ColumnWant>& wants, int main, int pane_width,
                            int main_minimum);

} // namespace jk::library
