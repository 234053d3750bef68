/*
 * Turns the level flags and the view mode into the pressed faces of the three level buttons, and
 * into the change one press makes: a fold of the tree rows, new level flags and a selection climb.
 * The change is applied in that order: the fold first, then the flags, then Climb moves the
 * selection from the row that was selected. Every method is static and keeps no state between
 * presses.
 */
#include "library/LevelButtons.h"

namespace jk::library {
namespace {

using database::ViewMode;

// Folding to the albums means nothing where the rows are the tracks themselves.
TreeFold AlbumsOnly(ViewMode mode) {
    return mode == ViewMode::Tracks ? TreeFold::Keep : TreeFold::AlbumsOnly;
}

} // namespace

LevelButtonFaces LevelButtons::Faces(const LevelFlags& flags) {
    LevelButtonFaces faces;
    // With album nodes on but hidden, Albums is not pressed; if track nodes are off as well, no
    // face shows pressed.
    faces.albums = flags.album_nodes_on && !flags.hide_album_nodes;
    faces.tracks = flags.track_nodes_on;
    faces.groups = !flags.album_nodes_on && !flags.track_nodes_on;
    return faces;
}

LevelChange LevelButtons::AllArtists(const LevelFlags& /*flags*/, ViewMode mode) {
    LevelChange change;
    // `changes` stays false, so the press only redraws the faces.
    if (mode == ViewMode::Albums || mode == ViewMode::Tracks) {
        return change;
    }
    change.changes = true;
    change.fold = TreeFold::CollapseAll;
    change.flags = LevelFlags{false, false, false};
    change.climb = SelectionClimb::ToGroup;
    return change;
}

LevelChange LevelButtons::AllAlbums(const LevelFlags& flags, ViewMode mode) {
    LevelChange change;
    change.changes = true;
    if (flags.track_nodes_on) {
        // Pressing Albums while tracks show toggles hiding the album rows outside the album mode.
        // Example: {album on, not hidden, tracks on} in the album artist mode gives hide true and
        // moves an album selection to its group; a second press gives hide false and the selection
        // stays.
        const bool hide = mode != ViewMode::Albums && !flags.hide_album_nodes;
        change.flags = LevelFlags{flags.album_nodes_on, hide, true};
        change.climb = hide ? SelectionClimb::AlbumToGroup : SelectionClimb::Stay;
    } else if (!(flags.album_nodes_on && mode != ViewMode::Albums)) {
        change.fold = AlbumsOnly(mode);
        change.flags = LevelFlags{true, false, false};
    } else {
        // Albums already show, there are no tracks and the mode is not the album mode: the press
        // goes back to group rows only, keeps the hide flag and moves an album selection up.
        change.fold = TreeFold::CollapseAll;
        change.flags = LevelFlags{false, flags.hide_album_nodes, false};
        change.climb = SelectionClimb::AlbumToGroup;
    }
    return change;
}

LevelChange LevelButtons::AllTracks(const LevelFlags& flags, ViewMode mode) {
    LevelChange change;
    change.changes = true;
    // Tracks already show outside the track mode: the press falls back to the albums, or to the
    // groups alone when the album rows are hidden.
    if (flags.track_nodes_on && mode != ViewMode::Tracks) {
        if (flags.hide_album_nodes) {
            change.fold = TreeFold::CollapseAll;
            change.flags = LevelFlags{false, true, false};
            change.climb = SelectionClimb::ToGroup;
        } else {
            change.fold = TreeFold::AlbumsOnly;
            change.flags = LevelFlags{true, false, false};
            change.climb = SelectionClimb::TrackToAlbum;
        }
    } else {
        change.fold = TreeFold::ExpandAll;
        change.flags = LevelFlags{true, flags.hide_album_nodes, true};
    }
    return change;
}

NodeId LevelButtons::Climb(const LibraryTree& tree, NodeId node, SelectionClimb climb) {
    switch (climb) {
    case SelectionClimb::Stay:
        break;
    case SelectionClimb::ToGroup:
        // Parent gives kNoNode for a row that is not in the tree, and its kind is Nothing, so the
        // loop also ends there.
        while (LibraryTree::Kind(node) == NodeKind::Album ||
               LibraryTree::Kind(node) == NodeKind::Track) {
            node = tree.Parent(node);
        }
        break;
    case SelectionClimb::AlbumToGroup:
        if (LibraryTree::Kind(node) == NodeKind::Album) {
            node = tree.Parent(node);
        }
        break;
    case SelectionClimb::TrackToAlbum:
        if (LibraryTree::Kind(node) == NodeKind::Track) {
            node = tree.Parent(node);
        }
        break;
    }
    return node;
}

} // namespace jk::library
