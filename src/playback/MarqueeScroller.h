#pragma once

#include "playback/PlayerDisplay.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace jk::playback {

// Decides when the three title marquees scroll. A text that fits its marquee never scrolls; a
// wider one waits about 1.9 s after a change, scrolls one pass, rests and scrolls again. Only one
// marquee scrolls at a time: the others queue, and the one that waited longest goes next.
//
// Toolkit-free: the window measures, the scroller counts. Widths are pixels, from the measure
// function given at construction (text width of a text in a marquee) and SetMarqueeWidth. The
// window animates a pass itself and reports its end with PassEnded; it shows Text and follows
// IsScrolling after each call. User-interface thread only.
class MarqueeScroller {
public:
    // Ticks of 100 ms from a change to the first scroll: the countdown starts here ...
    static constexpr int kRestartTicks = 30;
    // ... and the pass starts when it reaches this, 19 ticks later.
    static constexpr int kStartAt = 11;
    // SetMarqueeMsg centres its text with at most this many leading blanks.
    static constexpr int kMaxLeadingBlanks = 100;
    // Countdown values with a meaning of their own.
    static constexpr int kNeverScrolls = -1;
    static constexpr int kWaiting = -2;

    // Width in pixels of `text` drawn in `marquee`.
    using MeasureText = std::function<int(Marquee marquee, const std::string& text)>;

    explicit MarqueeScroller(MeasureText measure);

    // The marquee's visible width in pixels (0 until told). When the change makes the text fit
    // or stop fitting, the marquee restarts as if its text had been set.
    void SetMarqueeWidth(Marquee marquee, int width_px);

    // Stops the marquee, replaces its text when it changed and restarts its countdown
    // (kRestartTicks when the text is wider than the marquee, else kNeverScrolls).
    void SetMarqueeText(Marquee marquee, const std::string& text);
    void ClearMarquee(Marquee marquee) { SetMarqueeText(marquee, std::string()); }
    // A message instead of titles: artist and track cleared, `text` centred in the album marquee
    // by leading blanks.
    void SetMarqueeMsg(const std::string& text);

    // The 100 ms tick: serves every marquee's countdown.
    void Tick();
    // The window finished a pass of `marquee`; it stands still until told to scroll again.
    void PassEnded(Marquee marquee);

    [[nodiscard]] const std::string& Text(Marquee marquee) const;
    [[nodiscard]] bool IsScrolling(Marquee marquee) const;
    // The countdown in ticks, or kNeverScrolls / kWaiting.
    [[nodiscard]] int Countdown(Marquee marquee) const;

private:
    struct State {
        std::string text;
        int width = 0;
        int countdown = kNeverScrolls;
        bool scrolling = false;
        std::uint64_t waiting_since = 0; // order of arrival in the queue
    };

    static constexpr int kCount = 3;
    State& At(Marquee marquee) { return marquees_[static_cast<int>(marquee)]; }
    const State& At(Marquee marquee) const { return marquees_[static_cast<int>(marquee)]; }
    [[nodiscard]] bool AnyPositive() const;
    [[nodiscard]] bool OtherScrolling(int index) const;
    [[nodiscard]] bool LongestWaiting(int index) const;
    [[nodiscard]] bool AnyWaiting() const;
    [[nodiscard]] bool TooWide(const State& state, Marquee marquee) const;
    void Restart(State& state, Marquee marquee);
    void Wait(State& state);

    MeasureText measure_;
    std::array<State, kCount> marquees_{};
    std::uint64_t arrivals_ = 0;
};

} // namespace jk::playback
