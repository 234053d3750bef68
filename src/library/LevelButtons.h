#pragma once

#include "database/ViewMode.h"
#include "library/LibraryTree.h"
#include "library/ViewBuilder.h"

namespace jk::library {

// Which of the three level buttons above the library tree ("Groups", "Albums", "Tracks") shows
// as pressed.
struct LevelButtonFaces {
    bool groups = false;
    bool albums = false;
    bool tracks = false;

    bool operator==(const LevelButtonFaces&) const = default;
};

// What the tree's rows do before the level flags change.
enum class TreeFold {
    Keep,
    CollapseAll,
    AlbumsOnly, // everything collapsed, then the group rows opened one level
    ExpandAll,
};

// Where the selection goes once the levels changed, from the row that was selected.
enum class SelectionClimb {
    Stay,
    ToGroup,      // from an album or a track up to its group
    AlbumToGroup, // an album row up to its group; other rows stay
    TrackToAlbum, // a track row up to its album; other rows stay
};

// One press of a level button: `changes` false means only the faces are drawn again.
struct LevelChange {
    bool changes = false;
    TreeFold fold = TreeFold::Keep;
    LevelFlags flags;
    SelectionClimb climb = SelectionClimb::Stay;
};

// The level buttons' rules: from the level flags ("AlbumNodesOn", "HideAlbumNodes",
// "TrackNodesOn") and the view mode, what a press does to the flags, the tree and the selection.
// The album and track view modes have no group level, so "Groups" does nothing there and the
// track mode has no albums to fold to.
class LevelButtons {
public:
    // RefreshLevelButtons.
    static LevelButtonFaces Faces(const LevelFlags& flags);
    // AllArtistsBtnClick, AllAlbumsBtnClick and AllTracksBtnClick.
    static LevelChange AllArtists(const LevelFlags& flags, database::ViewMode mode);
    static LevelChange AllAlbums(const LevelFlags& flags, database::ViewMode mode);
    static LevelChange AllTracks(const LevelFlags& flags, database::ViewMode mode);
    // The node the selection moves to from `node`.
    static NodeId Climb(const LibraryTree& tree, NodeId node, SelectionClimb climb);
};

} // namespace jk::library
