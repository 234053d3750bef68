#pragma once

#include "jukebox/Part.h"

#include <functional>
#include <string>

namespace jk::jukebox {

// The stop protocol through marker files in the user-files folder: another program asks a
// running Jukora to shut down by creating "Stop"; Jukora renames it "Stopped" and presses its
// power button. At start-up any marker left over becomes "Started", which the first second
// removes, so the other program sees the new run begin.
class StopMarkers : public Part {
public:
    // `folder` ends with "/"; `press_power` shuts the program down as the power button would.
    StopMarkers(const std::string& folder, std::function<void()> press_power);

    // StopProtocolAtStartUp: a "Stop" beside a "Stopped" is dropped; either becomes "Started".
    void AtStartUp();
    // CheckStopMarkers, once a second: "Started" goes; a "Stop" becomes "Stopped" and the power
    // button is pressed.
    void OneSecondTick(TimePoint now) override;

private:
    std::string stop_;
    std::string stopped_;
    std::string started_;
    std::function<void()> press_power_;
};

} // namespace jk::jukebox
