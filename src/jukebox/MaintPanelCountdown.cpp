/*
 * Keeps the maintenance panel's open state and countdown: Toggle flips it, Touched or an open
 * window restarts the count, and the one-second tick closes it at zero.
 */
#include "jukebox/MaintPanelCountdown.h"

namespace jk::jukebox {

void MaintPanelCountdown::Toggle() {
    open_ = !open_;
    seconds_left_ = open_ ? kSeconds : 0;
    show_(open_);
}

void MaintPanelCountdown::Touched() {
    if (open_) {
        seconds_left_ = kSeconds;
    }
}

void MaintPanelCountdown::OneSecondTick(TimePoint) {
    if (!open_) {
        return;
    }
    if (window_open_()) {
        seconds_left_ = kSeconds;
    } else if (--seconds_left_ <= 0) {
        Toggle();
    }
}

} // namespace jk::jukebox
