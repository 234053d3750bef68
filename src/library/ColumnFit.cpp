/*
 * Gives a pane's columns their default pixel widths. The side columns are granted their wanted
 * width one at a time in priority order, each only while the main column can still keep its
 * minimum. The main column then gets whatever pixels remain.
 */
#include "library/ColumnFit.h"

#include <algorithm>
#include <numeric>

namespace jk::library {

std::vector<int> FitColumns(const std::vector<ColumnWant>& wants, int main, int pane_width,
                            int main_minimum) {
    std::vector<int> widths(wants.size(), 0);
    const int count = static_cast<int>(wants.size());
    // An out-of-range main column gives every column width 0.
    if (main < 0 || main >= count) {
        return widths;
    }
    std::vector<int> order(wants.size());
    std::iota(order.begin(), order.end(), 0);
    // stable_sort keeps column order among equal priorities; priority-0 columns sort to the front
    // but are skipped below.
    std::stable_sort(order.begin(), order.end(), [&wants](int a, int b) {
        return wants[static_cast<std::size_t>(a)].priority <
               wants[static_cast<std::size_t>(b)].priority;
    });
    int left = pane_width;
    for (const int column : order) {
        const ColumnWant& want = wants[static_cast<std::size_t>(column)];
        if (column == main || want.priority <= 0 || want.width <= 0) {
            continue;
        }
        // A column that does not fit is skipped, but later ones may still fit. Example: pane 500,
        // minimum 200, wants {150, p1} and {200, p2}: the first leaves 350, the second would leave
        // 150 < 200 and stays 0, and main gets 350.
        if (left - want.width >= main_minimum) {
            widths[static_cast<std::size_t>(column)] = want.width;
            left -= want.width;
        }
    }
    // When pane_width is already below main_minimum, main still gets the minimum, so the widths
    // can add up to more than the pane.
    widths[static_cast<std::size_t>(main)] = std::max(left, main_minimum);
    return widths;
}

} // namespace jk::library
