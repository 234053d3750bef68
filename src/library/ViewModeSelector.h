#pragma once

#include <string>

namespace jk::database {
class Database;
}

namespace jk::library {

// The view-mode selector beside the view bar: nine modes cycled with clicks on its lower (forward)
// or upper (backward) half, a 20-tick countdown on the 100 ms tick so several quick clicks cost one
// reload, and the caption text. The mode itself lives in the database header; a change sets the
// database's sort-pending flag, and the caller loads the view (which re-sorts) when HiTimerTick or
// ViewModePnlClick says so. The database must outlive the selector.
class ViewModeSelector {
public:
    static constexpr int kModeCount = 9;
    static constexpr int kCountdownTicks = 20; // 2 seconds

    // How the caption is cased (the display settings' case rule).
    enum class CaptionCase { AsIs, Upper, Lower };

    explicit ViewModeSelector(database::Database& db);

    // The mode after `mode` in the cycle 0, 1, 2, 3, 4, 5, 7, 6, 8 (forward) or before it
    // (backward). A mode outside 0..8 gives 0.
    static int NextMode(int mode, bool forward);
    // SetViewModeCaption: the mode's caption with each blank replaced by "^" (the caption
    // label's line-break marker), cased as asked; empty outside 0..8.
    static std::string ModeCaption(int mode, CaptionCase rule = CaptionCase::AsIs);

    // NextModeBtnMouseUp: steps the database's view mode forward (`lower_half`) or backward.
    // Returning to the mode the clicks started from cancels the countdown and restores the
    // sort-pending flag as it was; any other mode sets the flag and (re)starts the countdown.
    // Returns the new mode.
    int Click(bool lower_half);

    // The 100 ms tick: counts the countdown down; true when it reached 0 now (load the view).
    bool HiTimerTick();
    // ViewModePnlClick: true when the view must be loaded at once (a re-sort is pending or the
    // view-reload flag is set); otherwise a running countdown is cut to one tick.
    bool ViewModePnlClick();
    // Stops a pending countdown (LoadView does this first).
    void CancelCountdown() { countdown_ = 0; }
    int Countdown() const { return countdown_; }
    bool ReloadPending() const { return countdown_ > 0; }

private:
    database::Database& db_;
    int countdown_ = 0;
    int start_mode_ = 0;
    bool saved_sort_pending_ = false;
};

} // namespace jk::library
