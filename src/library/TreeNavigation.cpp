/*
 * Turns tree keys and clicks on the already selected row into actions for the window to carry out,
 * without touching the tree itself. LibTreeKeyDown reads a TreeKeyPosition snapshot;
 * LibTreeClickSelected reads the row and the level flags.
 */
#include "library/TreeNavigation.h"

namespace jk::library {

TreeKeyAction LibTreeKeyDown(TreeKey key, bool jump, const TreeKeyPosition& at) {
    using Kind = TreeKeyAction::Kind;
    if (key == TreeKey::Space && at.has_current) {
        return {Kind::ToggleExpanded, -1};
    }
    if (!jump || (key != TreeKey::PageUp && key != TreeKey::PageDown)) {
        return {Kind::NotHandled, -1};
    }
    // Page Up from a child row keeps `row` at its group's own row, so a track under group 4
    // selects row 4, while from group 4 itself it selects row 3.
    int row = at.has_current ? at.group_row : 0;
    if (key == TreeKey::PageDown) {
        ++row;
    } else if (!at.has_current || at.current_is_top_level) {
        --row;
    }
    // Past either end (row -1, or top_level_rows) the key is swallowed instead of being passed to
    // the tree.
    if (row < 0 || row >= at.top_level_rows) {
        return {Kind::Handled, -1};
    }
    return {Kind::SelectTopRow, row};
}

SelectedClick LibTreeClickSelected(const SelectedRow& row, const LevelFlags& flags) {
    if (!row.expanded) {
        if (row.kind == NodeKind::Group && flags.hide_album_nodes) {
            return SelectedClick::ShowAlbumRows;
        }
        if (row.kind == NodeKind::Group || (row.kind == NodeKind::Album && !row.track_list_shown)) {
            return SelectedClick::Expand;
        }
        return SelectedClick::Nothing;
    }
    if ((row.kind == NodeKind::Album && !flags.track_nodes_on) ||
        (row.kind == NodeKind::Group && !flags.album_nodes_on)) {
        return SelectedClick::Collapse;
    }
    return SelectedClick::Nothing;
}

} // namespace jk::library
