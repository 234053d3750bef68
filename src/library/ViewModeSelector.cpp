#include "library/ViewModeSelector.h"

#include "core/Utf8.h"
#include "database/Database.h"

#include <algorithm>
#include <array>

namespace jk::library {

namespace {

// Album artist, track artist, composer, conductor, albums, tracks, genre, year, month.
constexpr std::array<int, ViewModeSelector::kModeCount> kCycle = {0, 1, 2, 3, 4, 5, 7, 6, 8};

} // namespace

ViewModeSelector::ViewModeSelector(database::Database& db) : db_(db) {}

int ViewModeSelector::NextMode(int mode, bool forward) {
    const auto it = std::find(kCycle.begin(), kCycle.end(), mode);
    if (it == kCycle.end()) {
        return 0;
    }
    const int at = static_cast<int>(it - kCycle.begin());
    const int next = (at + (forward ? 1 : kModeCount - 1)) % kModeCount;
    return kCycle[static_cast<std::size_t>(next)];
}

std::string ViewModeSelector::ModeCaption(int mode, CaptionCase rule) {
    std::string caption = database::Database::ViewModeCaption(mode);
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

int ViewModeSelector::Click(bool lower_half) {
    if (countdown_ == 0) {
        start_mode_ = db_.ViewMode();
        saved_sort_pending_ = db_.SortPending();
    }
    const int mode = NextMode(db_.ViewMode(), lower_half);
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

bool ViewModeSelector::HiTimerTick() {
    if (countdown_ <= 0) {
        return false;
    }
    return --countdown_ == 0;
}

bool ViewModeSelector::ViewModePnlClick() {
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
