/*
 * Steps the database's view mode through a fixed cycle and runs a countdown after each step, so a
 * burst of steps leads to one reload. The first step of a burst records the starting mode and the
 * sort-pending flag. Stepping back to that mode restores the flag and stops the countdown, while
 * any other mode marks a sort pending and restarts the countdown. Tick counts down, and
 * HurryReload shortens or ends the wait.
 */
#include "library/ViewModeSelector.h"

#include "core/Utf8.h"
#include "database/Database.h"

#include <algorithm>
#include <array>

namespace jk::library {

namespace {

using enum database::ViewMode;
constexpr std::array<database::ViewMode, database::kViewModeCount> kCycle = {
    AlbumArtist, TrackArtist, Composer,     Conductor,     Albums,
    Tracks,      Genre,       YearRecorded, MonthCataloged};

} // namespace

ViewModeSelector::ViewModeSelector(database::Database& db) : db_(db) {}

database::ViewMode ViewModeSelector::NextMode(database::ViewMode mode, bool forward) {
    const auto it = std::find(kCycle.begin(), kCycle.end(), mode);
    const auto at = static_cast<int>(it - kCycle.begin());
    constexpr int kCount = database::kViewModeCount;
    // Adding kCount - 1 steps back one place without a negative remainder. A mode missing from the
    // cycle has at equal to kCount, so forward yields the second entry and backward the last.
    const int next = (at + (forward ? 1 : kCount - 1)) % kCount;
    return kCycle[static_cast<std::size_t>(next)];
}

std::string ViewModeSelector::ModeCaption(database::ViewMode mode, CaptionCase rule) {
    std::string caption = database::Database::ViewModeCaption(mode);
    // Blanks become '^', which CleanViewName turns into a line break for a button or a blank
    // otherwise.
    std::replace(caption.begin(), caption.end(), ' ', '^');
    switch (rule) {
    case CaptionCase::Upper:
        return core::ToUpperUtf8(caption);
    case CaptionCase::Lower:
        return core::ToLowerUtf8(caption);
    case CaptionCase::AsIs:
        break;
    }
    return caption;
}

database::ViewMode ViewModeSelector::Step(bool forward) {
    // A zero countdown means no burst is running, so this step starts one and saves the state to
    // return to.
    if (countdown_ == 0) {
        start_mode_ = db_.ViewMode();
        saved_sort_pending_ = db_.SortPending();
    }
    const database::ViewMode mode = NextMode(db_.ViewMode(), forward);
    db_.SetViewMode(mode);
    if (mode == start_mode_) {
        countdown_ = 0;
        db_.SetSortPending(saved_sort_pending_);
    } else {
        db_.SetSortPending(true);
        countdown_ = kCountdownTicks;
    }
    return mode;
}

bool ViewModeSelector::Tick() {
    if (countdown_ <= 0) {
        return false;
    }
    // Returns true only on the tick that reaches zero. Later ticks return false until the next
    // Step.
    return --countdown_ == 0;
}

bool ViewModeSelector::HurryReload() {
    // A pending sort or reload asks for a reload now. Otherwise the countdown is cut to one, so
    // the next Tick fires.
    if (db_.SortPending() || db_.ViewReloadPending()) {
        countdown_ = 0;
        return true;
    }
    if (countdown_ > 1) {
        countdown_ = 1;
    }
    return false;
}

} // namespace jk::library
