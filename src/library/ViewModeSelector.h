#pragma once

#include "database/ViewMode.h"

#include <string>

namespace jk::database {
class Database;
}

namespace jk::library {

// The view-mode selector beside the view bar: nine modes cycled with clicks on its lower (forward)
// or upper (backward) half, a 20-tick countdown on the 100 ms tick so several quick clicks cost one
// reload, and the caption text. The mode itself lives in the database header; a change sets the
// database's sort-pending flag, and the caller loads the view (which re-sorts) when Tick or
// HurryReload says so. The database must outlive the selector.
class ViewModeSelector {
public:
    static constexpr int kCountdownTicks = 20; // 2 seconds

    // How the caption is cased (the display settings' case rule).
    enum class CaptionCase { AsIs, Upper, Lower };

    explicit ViewModeSelector(database::Database& db);

    // The mode after `mode` in the cycle album artist, track artist, composer, conductor,
    // albums, tracks, genre, year recorded, month cataloged (forward) or before it (backward).
    static database::ViewMode NextMode(database::ViewMode mode, bool forward);
    // The mode's caption with each blank replaced by "^" (the caption label's line-break
    // marker), cased as asked.
    static std::string ModeCaption(database::ViewMode mode, CaptionCase rule = CaptionCase::AsIs);

    // Steps the database's view mode forward or backward (a click on the lower or upper half of
    // the mode button). Returning to the mode the clicks started from cancels the countdown and
    // restores the sort-pending flag as it was; any other mode sets the flag and (re)starts the
    // countdown. Returns the new mode.
    database::ViewMode Step(bool forward);

    // The 100 ms tick: counts the countdown down; true when it reached 0 now (load the view).
    bool Tick();
    // The user asks for the view at once (a click on the caption): true when it must be loaded
    // now (a re-sort is pending or the view-reload flag is set); otherwise a running countdown is
    // cut to one tick.
    bool HurryReload();
    // Stops a pending countdown (LoadView does this first).
    void CancelCountdown() { countdown_ = 0; }
    int Countdown() const { return countdown_; }
    bool ReloadPending() const { return countdown_ > 0; }

private:
    database::Database& db_;
    int countdown_ = 0;
    database::ViewMode start_mode_ = database::ViewMode::AlbumArtist;
    bool saved_sort_pending_ = false;
};

} // namespace jk::library
