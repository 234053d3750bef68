#pragma once

#include "playback/MarqueeScroller.h"
#include "playback/PlayerDisplay.h"

#include <QMetaObject>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace jk::playback {
class Connector;
}

namespace jk::app {

class TMarquee;
class TPlayerPanel;

// Shows what the player decides on the player panel's widgets: lamps, the end-action lamp, the
// marquees (through a MarqueeScroller, which decides when each scrolls), the position slider
// (never firing its change event), the time digits, the format labels, the overload marks; and,
// on every Tick, the levels, peaks and spectrum of the connector. User-interface thread only.
// The panel must outlive the adapter.
class PlayerDisplayAdapter : public playback::PlayerDisplay {
public:
    explicit PlayerDisplayAdapter(TPlayerPanel& panel);
    ~PlayerDisplayAdapter() override;
    PlayerDisplayAdapter(const PlayerDisplayAdapter&) = delete;
    PlayerDisplayAdapter& operator=(const PlayerDisplayAdapter&) = delete;

    // The window's title (the window is not the panel's to change).
    std::function<void(const std::string& title)> window_title_changed;
    // A level gauge saw clipping since the last tick (the automatic level control decides what
    // follows, and marks it with SetOverload).
    std::function<void(bool left, bool right)> clipping_seen;

    void SetIndicator(playback::PlayerIndicator indicator, playback::IndicatorLook look) override;
    void SetXFadeLook(int look) override;
    void SetMarqueeText(playback::Marquee marquee, const std::string& text) override;
    void SetWindowTitle(const std::string& title) override;
    void SetPositionRange(int minimum_ms, int maximum_ms) override;
    void SetPosition(int position_ms) override;
    void SetTime(int ms, bool minus) override;
    void SetTrackFormat(const std::string& mode, const std::string& sample_rate,
                        const std::string& bit_rate) override;
    void SetOverload(bool left, bool right) override;
    void SetSpectrumScale(double scale) override;

    // A message in place of the titles: centred in the album marquee, artist and track cleared.
    void SetMarqueeMsg(const std::string& text);

    // Where the gauges, meters and spectrum read from; not owned; null empties them.
    void SetConnector(playback::Connector* connector);
    playback::Connector* Connector() const { return connector_; }

    // The 100 ms tick: serves the marquees and redraws the gauges, meters and spectrum as of
    // `now_ms` (a steady millisecond clock that never goes back).
    void Tick(std::int64_t now_ms);

    [[nodiscard]] const playback::MarqueeScroller& Scroller() const { return scroller_; }

private:
    [[nodiscard]] TMarquee* Widget(playback::Marquee marquee) const;
    // The widget shows the scroller's text and scrolls when the scroller says so.
    void ShowMarquee(playback::Marquee marquee);
    void ShowAllMarquees();
    void ClearLevels();

    TPlayerPanel& panel_;
    playback::MarqueeScroller scroller_;
    playback::Connector* connector_ = nullptr;
    double spectrum_scale_ = 1.0;
    std::vector<float> bands_;
    std::vector<QMetaObject::Connection> connections_;
};

} // namespace jk::app
