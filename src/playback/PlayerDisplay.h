#pragma once

#include <string>

namespace jk::playback {

// The three title marquees of the player panel.
enum class Marquee { Artist, Album, Track };

// The player's indicators (lamps beside or inside their buttons).
enum class PlayerIndicator { Play, Pause, Stop, Next, Previous, Loop, Timer, Shuffle, Repeat };

// How an indicator looks: dark, lit, or the "armed" look (a stop request pending on Play, the
// play timer set).
enum class IndicatorLook { Off, Lit, Armed };

// What the player shows, and nothing more: the panel draws these values, the player decides
// them. The player keeps its own model of the position slider (minimum, maximum, position,
// dragged) and mirrors it here; the display never feeds a value back except through the
// slider's user events, which go to the player. Everything is on the user-interface thread.
class PlayerDisplay {
public:
    virtual ~PlayerDisplay() = default;

    virtual void SetIndicator(PlayerIndicator indicator, IndicatorLook look) = 0;
    // The crossfade (end action) indicator `XFade_LED`: look 0 play on, 2 crossfade on for
    // this track, 3 crossfade on but not for this track, 4 inter-track delay, 5 autostop.
    virtual void SetXFadeLook(int look) = 0;
    // The marquee's text; the panel's scroller decides whether and when it scrolls.
    virtual void SetMarqueeText(Marquee marquee, const std::string& text) = 0;
    virtual void SetWindowTitle(const std::string& title) = 0;
    // The position slider `TrackPosSldr`, in ms. Setting it never fires its change event.
    virtual void SetPositionRange(int minimum_ms, int maximum_ms) = 0;
    virtual void SetPosition(int position_ms) = 0;
    // The four-digit time display: `ms` shown as minutes and seconds; `minus` lights the minus
    // sign (counting down).
    virtual void SetTime(int ms, bool minus) = 0;
    // The mode, sample-rate and bit-rate labels ("Mode", "0", "0" when idle).
    virtual void SetTrackFormat(const std::string& mode, const std::string& sample_rate,
                                const std::string& bit_rate) = 0;
    // The level gauges' overload marks (left, right); cleared when a track starts.
    virtual void SetOverload(bool left, bool right) = 0;
    // The spectrum's frequency scale: 44100 / the track's sample rate.
    virtual void SetSpectrumScale(double scale) = 0;
};

} // namespace jk::playback
