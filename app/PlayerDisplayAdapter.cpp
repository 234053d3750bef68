/*
 * Carries the player's display calls onto the player panel's widgets, and on each timer tick pulls
 * levels and spectrum from the connector. Marquee texts pass through the MarqueeScroller first.
 * The widgets feed back their usable width and the end of each scroll pass, and after every change
 * the widget is shown again from the scroller's state. The spectrum scale is kept locally so it
 * can be applied to whichever connector is set later. Widget connections are made in the
 * constructor and cut in the destructor, because their lambdas capture the adapter.
 */
#include "PlayerDisplayAdapter.h"

#include "TLamp.h"
#include "TLedTime.h"
#include "TLevelBar.h"
#include "TMarquee.h"
#include "TPlayerPanel.h"
#include "TSpectrum.h"

#include "playback/Connector.h"

#include <QLabel>
#include <QObject>

namespace jk::app {

using playback::Marquee;

namespace {
// These are the three marquees in the order they are set up and redrawn. Each must have a widget
// in Widget.
constexpr Marquee kMarquees[] = {Marquee::Artist, Marquee::Album, Marquee::Track};
} // namespace

PlayerDisplayAdapter::PlayerDisplayAdapter(TPlayerPanel& panel)
    : panel_(panel), scroller_([this](Marquee marquee, const std::string& text) {
          return Widget(marquee)->TextWidth(QString::fromStdString(text));
      }) {
    for (const Marquee marquee : kMarquees) {
        TMarquee* widget = Widget(marquee);
        // The scroller is seeded with the current width, then kept current by UsableWidthChanged.
        scroller_.SetMarqueeWidth(marquee, widget->UsableWidth());
        connections_.push_back(QObject::connect(widget, &TMarquee::PassEnded, [this, marquee] {
            scroller_.PassEnded(marquee);
            // Once the scroller has moved on, the widget is redrawn from the scroller's state.
            ShowMarquee(marquee);
        }));
        connections_.push_back(
            QObject::connect(widget, &TMarquee::UsableWidthChanged, [this, marquee](int width) {
                scroller_.SetMarqueeWidth(marquee, width);
                ShowMarquee(marquee);
            }));
    }
}

PlayerDisplayAdapter::~PlayerDisplayAdapter() {
    // The panel outlives the adapter, so without these disconnects its widgets' signals would
    // reach lambdas that hold a destroyed this.
    for (const QMetaObject::Connection& connection : connections_) {
        QObject::disconnect(connection);
    }
}

TMarquee* PlayerDisplayAdapter::Widget(Marquee marquee) const {
    switch (marquee) {
    case Marquee::Artist:
        return panel_.ArtistTitle;
    case Marquee::Album:
        return panel_.AlbumTitle;
    case Marquee::Track:
        // Track falls through to the final return, so every enum value yields a widget.
        break;
    }
    return panel_.TrackTitle;
}

void PlayerDisplayAdapter::ShowMarquee(Marquee marquee) {
    TMarquee* widget = Widget(marquee);
    widget->setText(QString::fromStdString(scroller_.Text(marquee)));
    widget->SetScrolling(scroller_.IsScrolling(marquee));
}

void PlayerDisplayAdapter::ShowAllMarquees() {
    for (const Marquee marquee : kMarquees) {
        ShowMarquee(marquee);
    }
}

void PlayerDisplayAdapter::SetIndicator(playback::PlayerIndicator indicator,
                                        playback::IndicatorLook look) {
    using playback::PlayerIndicator;
    TLamp* lamp = nullptr;
    switch (indicator) {
    case PlayerIndicator::Play:
        lamp = panel_.Play_LED;
        break;
    case PlayerIndicator::Pause:
        lamp = panel_.Pause_LED;
        break;
    case PlayerIndicator::Stop:
        lamp = panel_.Stop_LED;
        break;
    case PlayerIndicator::Next:
        lamp = panel_.Next_LED;
        break;
    case PlayerIndicator::Previous:
        lamp = panel_.Prev_LED;
        break;
    case PlayerIndicator::Loop:
        lamp = panel_.Loop_LED;
        break;
    case PlayerIndicator::Timer:
        lamp = panel_.Timer_LED;
        break;
    case PlayerIndicator::Shuffle:
        lamp = panel_.Shuffle_LED;
        break;
    case PlayerIndicator::Repeat:
        lamp = panel_.Repeat_LED;
        break;
    }
    // A value with no case leaves lamp null, and nothing changes.
    if (lamp == nullptr) {
        return;
    }
    switch (look) {
    case playback::IndicatorLook::Off:
        lamp->SetLook(TLamp::Look::Off);
        break;
    case playback::IndicatorLook::Lit:
        lamp->SetLook(TLamp::Look::Lit);
        break;
    case playback::IndicatorLook::Armed:
        lamp->SetLook(TLamp::Look::Armed);
        break;
    }
}

void PlayerDisplayAdapter::SetXFadeLook(int look) {
    panel_.SetXFadeLook(look);
}

void PlayerDisplayAdapter::SetMarqueeText(Marquee marquee, const std::string& text) {
    scroller_.SetMarqueeText(marquee, text);
    ShowMarquee(marquee);
}

void PlayerDisplayAdapter::SetMarqueeMsg(const std::string& text) {
    scroller_.SetMarqueeMsg(text);
    ShowAllMarquees();
}

void PlayerDisplayAdapter::SetWindowTitle(const std::string& title) {
    if (window_title_changed) {
        window_title_changed(title);
    }
}

void PlayerDisplayAdapter::SetPositionRange(int minimum_ms, int maximum_ms) {
    panel_.SetPositionRange(minimum_ms, maximum_ms);
}

void PlayerDisplayAdapter::SetPosition(int position_ms) {
    panel_.SetPosition(position_ms);
}

void PlayerDisplayAdapter::SetTime(int ms, bool minus) {
    panel_.TimePanel->SetTime(ms, minus);
}

void PlayerDisplayAdapter::SetTrackFormat(const std::string& mode, const std::string& sample_rate,
                                          const std::string& bit_rate) {
    panel_.ModeLbl->setText(QString::fromStdString(mode));
    panel_.SampleRateLbl->setText(QString::fromStdString(sample_rate));
    panel_.BitRateLbl->setText(QString::fromStdString(bit_rate));
}

void PlayerDisplayAdapter::SetOverload(bool left, bool right) {
    panel_.LAudioLevelGauge->SetOverload(left);
    panel_.RAudioLevelGauge->SetOverload(right);
}

void PlayerDisplayAdapter::SetSpectrumScale(double scale) {
    // The scale is stored even when there is no connector, so SetConnector can apply it later.
    spectrum_scale_ = scale;
    if (connector_ != nullptr) {
        connector_->SetFrequencyScale(scale);
    }
}

void PlayerDisplayAdapter::SetConnector(playback::Connector* connector) {
    connector_ = connector;
    if (connector_ != nullptr) {
        connector_->SetFrequencyScale(spectrum_scale_);
    } else {
        // With no source, the gauges, meters and spectrum are set to zero rather than left at
        // their last values.
        ClearLevels();
    }
}

void PlayerDisplayAdapter::ClearLevels() {
    for (TLevelBar* bar :
         {panel_.LAudioLevelGauge, panel_.RAudioLevelGauge, panel_.LMeter, panel_.RMeter}) {
        bar->SetLevel(0, 0);
    }
    panel_.Spectrum->SetBands({});
}

void PlayerDisplayAdapter::Tick(std::int64_t now_ms) {
    // The marquees advance on every tick, even when there is no connector.
    scroller_.Tick();
    ShowAllMarquees();
    if (connector_ == nullptr) {
        return;
    }
    const playback::Connector::Levels levels = connector_->ReadLevels(now_ms);
    panel_.LAudioLevelGauge->SetLevel(levels.level[0], levels.peak[0]);
    panel_.RAudioLevelGauge->SetLevel(levels.level[1], levels.peak[1]);
    panel_.LMeter->SetLevel(levels.level[0], levels.peak[0]);
    panel_.RMeter->SetLevel(levels.level[1], levels.peak[1]);
    // Index 0 is the left channel and 1 the right. The callback runs only when at least one side
    // clipped and a handler is set.
    if ((levels.clipped[0] || levels.clipped[1]) && clipping_seen) {
        clipping_seen(levels.clipped[0], levels.clipped[1]);
    }
    // The buffer follows the spectrum widget's band count on every tick and is reused, so
    // ReadSpectrum fills exactly as many bands as the widget shows.
    bands_.resize(static_cast<std::size_t>(panel_.Spectrum->BandCount()));
    connector_->ReadSpectrum(now_ms, bands_.data(), static_cast<int>(bands_.size()));
    panel_.Spectrum->SetBands(bands_);
}

} // namespace jk::app
