#pragma once

#include "jukebox/Part.h"

#include <functional>

namespace jk::jukebox {

// The maintenance button panel: opened and closed by the tools button, it closes itself after
// kSeconds seconds without a press on one of its buttons, unless a window it opened (the event
// log, the search window, ...) is still open.
class MaintPanelCountdown : public Part {
public:
    static constexpr int kSeconds = 15;

    // `window_open`: whether a window that keeps the panel open is shown; `show`: opens
    // (true) or closes the panel on the screen.
    MaintPanelCountdown(std::function<bool()> window_open, std::function<void(bool)> show)
        : window_open_(std::move(window_open)), show_(std::move(show)) {}

    // The tools button.
    void Toggle();
    // A button of the panel was pressed: the countdown starts again.
    void Touched();
    bool Open() const { return open_; }
    int SecondsLeft() const { return seconds_left_; }

    void OneSecondTick(TimePoint now) override;

private:
    std::function<bool()> window_open_;
    std::function<void(bool)> show_;
    bool open_ = false;
    int seconds_left_ = 0;
};

} // namespace jk::jukebox
