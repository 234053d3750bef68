#include "jukebox/StopMarkers.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace jk::jukebox {
namespace {

bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

void Remove(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

void Rename(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
}

} // namespace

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
