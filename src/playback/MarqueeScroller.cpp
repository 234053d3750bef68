/*
 * Runs a countdown state machine for each of the three marquees. Setting a text or a width
 * measures the text through the injected function and restarts that marquee's countdown. Tick,
 * called every 100 ms, moves each countdown on, starts a pass or puts the marquee in a queue. A
 * queued marquee holds kWaiting and an arrival stamp from arrivals_, and the lowest stamp is woken
 * once no other marquee scrolls. The window reports each finished pass with PassEnded, and Tick
 * then reaches 0 and schedules the next pass.
 */
#include "playback/MarqueeScroller.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace jk::playback {

MarqueeScroller::MarqueeScroller(MeasureText measure) : measure_(std::move(measure)) {}

bool MarqueeScroller::TooWide(const State& state, Marquee marquee) const {
    // Empty text never counts as too wide, whatever the width. With the width still 0, any text
    // that measures above 0 pixels is too wide.
    return !state.text.empty() && measure_(marquee, state.text) > state.width;
}

void MarqueeScroller::Restart(State& state, Marquee marquee) {
    state.scrolling = false;
    state.countdown = TooWide(state, marquee) ? kRestartTicks : kNeverScrolls;
}

void MarqueeScroller::SetMarqueeWidth(Marquee marquee, int width_px) {
    State& state = At(marquee);
    const bool was_too_wide = TooWide(state, marquee);
    state.width = std::max(width_px, 0);
    // Only a change of fit restarts the marquee. Resizing while the text stays too wide leaves a
    // pass or countdown under way untouched.
    if (TooWide(state, marquee) != was_too_wide) {
        Restart(state, marquee);
    }
}

void MarqueeScroller::SetMarqueeText(Marquee marquee, const std::string& text) {
    State& state = At(marquee);
    if (state.text != text) {
        state.text = text;
    }
    // This runs even when the text is unchanged, so setting the same text again stops a pass and
    // starts the 30-tick countdown over.
    Restart(state, marquee);
}

void MarqueeScroller::SetMarqueeMsg(const std::string& text) {
    ClearMarquee(Marquee::Artist);
    ClearMarquee(Marquee::Track);
    // A blank's width measured over many: a toolkit rounds a single one to whole pixels.
    const double blank =
        measure_(Marquee::Album, std::string(kMaxLeadingBlanks, ' ')) / double{kMaxLeadingBlanks};
    int blanks = 0;
    if (blank > 0) {
        // Example: album width 300, text 200 and blank 4.0 give a room of 100 and floor(100 / 8) =
        // 12 blanks. That adds 48 px on the left and leaves 52 px on the right. A negative room
        // gives negative blanks, and the clamp below turns them into 0.
        const int room = At(Marquee::Album).width - measure_(Marquee::Album, text);
        blanks = static_cast<int>(std::floor(room / (2 * blank)));
    }
    blanks = std::clamp(blanks, 0, kMaxLeadingBlanks);
    // The blanks become part of the stored text, so TooWide measures them too.
    SetMarqueeText(Marquee::Album, std::string(static_cast<std::size_t>(blanks), ' ') + text);
}

bool MarqueeScroller::AnyPositive() const {
    return std::any_of(marquees_.begin(), marquees_.end(),
                       [](const State& state) { return state.countdown > 0; });
}

bool MarqueeScroller::AnyWaiting() const {
    return std::any_of(marquees_.begin(), marquees_.end(),
                       [](const State& state) { return state.countdown == kWaiting; });
}

bool MarqueeScroller::OtherScrolling(int index) const {
    for (int i = 0; i < kCount; ++i) {
        if (i != index && marquees_[i].scrolling) {
            return true;
        }
    }
    return false;
}

bool MarqueeScroller::LongestWaiting(int index) const {
    for (int i = 0; i < kCount; ++i) {
        if (i != index && marquees_[i].countdown == kWaiting &&
            marquees_[i].waiting_since < marquees_[index].waiting_since) {
            return false;
        }
    }
    return true;
}

void MarqueeScroller::Wait(State& state) {
    state.countdown = kWaiting;
    // Pre-increment makes the first stamp 1, and an earlier arrival always has a smaller stamp.
    state.waiting_since = ++arrivals_;
}

void MarqueeScroller::Tick() {
    for (int i = 0; i < kCount; ++i) {
        State& state = marquees_[i];
        if (state.countdown == kNeverScrolls) {
            if (!AnyPositive()) {
                state.scrolling = false;
            }
        } else if (state.countdown == kWaiting) {
            // Woken when nothing scrolls any more, in the order the marquees began to wait.
            if (!OtherScrolling(i) && LongestWaiting(i)) {
                state.countdown = kStartAt;
                state.scrolling = true;
            }
        } else if (state.countdown == 0) {
            // A count of 0 while still scrolling means the window's pass is still running. Nothing
            // changes until PassEnded clears the flag.
            if (!state.scrolling) {
                if (OtherScrolling(i)) {
                    Wait(state);
                } else {
                    // After a pass it counts down again from 30 and scrolls at 11, which gives 19
                    // ticks of rest between passes.
                    state.countdown = kRestartTicks;
                }
            }
        } else if (state.countdown > 0) {
            --state.countdown;
            // Counting from kRestartTicks (30), the pass starts on the 19th tick.
            if (state.countdown == kStartAt) {
                // A marquee already queued goes first, so two long titles take turns.
                if (OtherScrolling(i) || AnyWaiting()) {
                    Wait(state);
                } else {
                    state.scrolling = true;
                }
            }
        }
    }
}

// The countdown is left as it is. Tick carries it on to 0 and then waits or restarts it.
void MarqueeScroller::PassEnded(Marquee marquee) {
    At(marquee).scrolling = false;
}

const std::string& MarqueeScroller::Text(Marquee marquee) const {
    return At(marquee).text;
}

bool MarqueeScroller::IsScrolling(Marquee marquee) const {
    return At(marquee).scrolling;
}

int MarqueeScroller::Countdown(Marquee marquee) const {
    return At(marquee).countdown;
}

} // namespace jk::playback
