#pragma once

namespace jk::playback {

// The short master-volume ramps of pause, stop and mute. They move the sound card's master
// volume control (through the mixer lines), never the audio stream, and they do nothing unless
// "Enable smooth fading" is on.
//
// A ramp is not a blocking loop: FadeOut and FadeIn start it and return, and the ramp moves on
// by the steps whose time has come each time its owner is ticked. The player waits for the end
// of a ramp (Fading() turning false) as a state of its own tick before it pauses or stops the
// device. Starting a ramp replaces one under way.
//
// User-interface thread only.
class MasterFader {
public:
    virtual ~MasterFader() = default;

    // "Enable smooth fading" ("SmoothFade" of section "Volume").
    virtual bool SmoothFading() const = 0;
    // Fades the master volume out from the volume slider's position, which becomes the fade
    // level, down to the floor of 1024 in at most ten steps of `step_ms`; the slider follows
    // when `move_slider` is set. Nothing happens without smooth fading.
    virtual void FadeOut(int step_ms, bool move_slider) = 0;
    // Brings the master volume back up to the fade level in steps of `step_ms`, or at once for
    // a step of 0; the slider follows when `move_slider` is set. Without smooth fading only a
    // step of 0 acts (it restores at once).
    virtual void FadeIn(int step_ms, bool move_slider) = 0;
    // A ramp is under way.
    virtual bool Fading() const = 0;
};

} // namespace jk::playback
