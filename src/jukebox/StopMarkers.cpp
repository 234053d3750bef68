/*
 * Moves marker files between the names Stop, Stopped and Started: AtStartUp turns any leftover
 * into Started, and each one-second tick deletes Started and answers a new Stop by renaming it
 * Stopped before calling the power callback.
 */
#include "jukebox/StopMarkers.h"

#include "jukebox/QuietFiles.h"

namespace jk::jukebox {

StopMarkers::StopMarkers(const std::string& folder, std::function<void()> press_power)
    : stop_(folder + "Stop"), stopped_(folder + "Stopped"), started_(folder + "Started"),
      press_power_(std::move(press_power)) {}

void StopMarkers::AtStartUp() {
    if (Exists(stop_) && Exists(stopped_)) {
        Remove(stop_);
    }
    if (Exists(stop_)) {
        Rename(stop_, started_);
    }
    if (Exists(stopped_)) {
        Rename(stopped_, started_);
    }
}

void StopMarkers::OneSecondTick(TimePoint) {
    if (Exists(started_)) {
        Remove(started_);
    }
    if (Exists(stop_)) {
        Rename(stop_, stopped_);
        press_power_();
    }
}

} // namespace jk::jukebox
