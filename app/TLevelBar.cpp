/*
 * Draws a level bar as LED segments on a 48 dB scale that ends at full scale. SetLevel and
 * SetOverload clamp and store their values, and ask for a repaint only when something changed.
 * paintEvent turns each stored level into a lit length through Fraction. A Gauge fills upward
 * beneath a red overload strip; a Meter fills rightward and adds a 2-pixel peak marker.
 */
#include "TLevelBar.h"

#include "ProgramColours.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace jk::app {

TLevelBar::TLevelBar(const char* name, Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    setObjectName(name);
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (kind == Kind::Gauge) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    } else {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

double TLevelBar::Fraction(int level) {
    if (level <= 0) {
        return 0.0;
    }
    // Decibels below full scale, mapped so that -48 dB is 0 and 0 dB is 1. For example, 16384
    // gives about -6.02 dB, so (−6.02+48)/48 ≈ 0.875. Anything up to about 130 lies under the
    // floor and clamps to 0.
    const double db = 20.0 * std::log10(static_cast<double>(level) / kFullScale);
    return std::clamp((db + kRangeDb) / kRangeDb, 0.0, 1.0);
}

void TLevelBar::SetLevel(int level, int peak) {
    level = std::clamp(level, 0, kFullScale);
    peak = std::clamp(peak, 0, kFullScale);
    // Repainting only on a real change keeps a steady signal from redrawing the widget on every
    // update.
    if (level != level_ || peak != peak_) {
        level_ = level;
        peak_ = peak;
        update();
    }
}

void TLevelBar::SetOverload(bool overload) {
    if (overload != overload_) {
        overload_ = overload;
        update();
    }
}

QSize TLevelBar::sizeHint() const {
    return kind_ == Kind::Gauge ? QSize(8, 100) : QSize(120, 7);
}

QSize TLevelBar::minimumSizeHint() const {
    return kind_ == Kind::Gauge ? QSize(6, 30) : QSize(30, 5);
}

void TLevelBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(colours::kDisplay));
    const bool upright = kind_ == Kind::Gauge;
    // The gauge keeps its top for the overload mark.
    const int mark = upright ? 5 : 0;
    // The gauge's lit length leaves room for the 5-pixel mark and a 2-pixel gap. A gauge 100
    // pixels high has 93 pixels of segments.
    const int length = (upright ? height() : width()) - mark - (mark > 0 ? 2 : 0);
    const int across = upright ? width() : height();
    if (mark > 0) {
        painter.fillRect(QRect(0, 0, width(), mark),
                         QColor(overload_ ? colours::kOverload : "#3a1c1f"));
    }
    // Segments of 2 px with 1 px between, lit up to the level.
    const int lit_to = static_cast<int>(std::lround(Fraction(level_) * length));
    const QColor dark("#18242a");
    // pos + 2 <= length keeps every segment whole. With a length of 93, pos runs 0, 3, …, 90,
    // which makes 31 segments.
    for (int pos = 0; pos + 2 <= length; pos += 3) {
        const double at = static_cast<double>(pos) / length;
        // The top fifth of the scale, above about -9.6 dB (0.8 × 48 = 38.4 dB up from the floor),
        // takes the high colour whether or not it is lit.
        QColor colour = at < 0.8 ? QColor(colours::kLevel) : QColor(colours::kLevelHigh);
        if (pos >= lit_to) {
            colour = dark;
        }
        // The gauge counts pos from its bottom edge, so it fills upward.
        const QRect segment =
            upright ? QRect(0, height() - pos - 2, across, 2) : QRect(pos, 0, 2, across);
        painter.fillRect(segment, colour);
    }
    if (kind_ == Kind::Meter && peak_ > 0) {
        // The peak marker is capped at length - 2 so its 2 pixels stay inside the bar at full
        // scale.
        const int at =
            std::min(static_cast<int>(std::lround(Fraction(peak_) * length)), length - 2);
        painter.fillRect(QRect(at, 0, 2, across), QColor(colours::kDisplayText));
    }
}

} // namespace jk::app
