#pragma once

#include "core/Settings.h"

#include <chrono>
#include <functional>

namespace jk::jukebox {

// One part of the program as the Jukebox puts it together (the library panes, the normalisation
// scan, the maintenance panel's countdown, ...): its share of the timers, of the settings file
// and of the shut-down. The Jukebox keeps its parts in one fixed list and walks it, so the list
// is the one place that says in which order their duties run. Parts reach each other through
// narrow functions handed to them, never through the Jukebox. Everything runs on the
// user-interface thread.
class Part {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    virtual ~Part() = default;

    // The one-second duty; `now` is the current time.
    virtual void OneSecondTick(TimePoint now) { (void)now; }
    // The 100 ms duty.
    virtual void HiTick(TimePoint now) { (void)now; }
    // The part's values go into `settings` just before the settings file is written at
    // shut-down.
    virtual void StoreSettings(core::Settings& settings) { (void)settings; }
    // Work in progress ends (the list is walked from its end, so parts stop before what they
    // use).
    virtual void ShutDown() {}
};

// The duties of something that is not a part itself (the error counter, the dialogs, the
// database file and the volumes live below the jukebox), to take its place in the list.
class Duties : public Part {
public:
    std::function<void(TimePoint)> one_second;
    std::function<void(core::Settings&)> store_settings;
    std::function<void()> shut_down;

    void OneSecondTick(TimePoint now) override {
        if (one_second) {
            one_second(now);
        }
    }
    void StoreSettings(core::Settings& settings) override {
        if (store_settings) {
            store_settings(settings);
        }
    }
    void ShutDown() override {
        if (shut_down) {
            shut_down();
        }
    }
};

} // namespace jk::jukebox
