#pragma once

#include "library/TNodeInfo.h"
#include "library/ViewBuilder.h"

namespace jk::library {

// The keys of the library tree that do more than move the selection. Enter acts on the playlist,
// which the library panes reach (LibraryPanes::KeyDown); LibTreeKeyDown leaves it alone.
enum class TreeKey { Space, PageUp, PageDown, Enter, Other };

// LibTreeKeyDown's answer.
struct TreeKeyAction {
    enum class Kind {
        NotHandled,     // the tree's own key handling goes on
        Handled,        // swallowed, nothing to do
        ToggleExpanded, // the current row opens or closes
        SelectTopRow,   // top-level row `row` becomes current and visible
    };
    Kind kind = Kind::NotHandled;
    int row = -1;

    bool operator==(const TreeKeyAction&) const = default;
};

// What the current row of the tree is, for the keys.
struct TreeKeyPosition {
    bool has_current = false;
    // The top-level row holding the current row (the current row itself when it is top-level).
    int group_row = -1;
    bool current_is_top_level = false;
    int top_level_rows = 0;
};

// LibTreeKeyDown: Space opens or closes the current row; Page Up or Page Down with Shift or Ctrl
// (`jump`) goes to the previous or next group row, and Page Up from inside a group to its own row.
TreeKeyAction LibTreeKeyDown(TreeKey key, bool jump, const TreeKeyPosition& at);

// What a click on the row that was already selected does.
enum class SelectedClick {
    Nothing,
    Expand,
    Collapse,
    ShowAlbumRows, // hidden album rows come back and the view is loaded again at the row
};

// LibTreeClickSelected: a closed group opens (showing its albums first when they are hidden), a
// closed album opens unless the track list shows its tracks; an open row closes unless its
// children are the level the user asked to see.
struct SelectedRow {
    NodeKind kind = NodeKind::Nothing;
    bool expanded = false;
    bool track_list_shown = true;
};
SelectedClick LibTreeClickSelected(const SelectedRow& row, const LevelFlags& flags);

} // namespace jk::library
