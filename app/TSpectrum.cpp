/*
 * Paints the band levels last passed to SetBands between 0 dB at the top and kFloorDb at the
 * bottom, as filled bars or as a line through the band centres. The number of bands painted is the
 * vector's size; BandCount only tells the caller how many fit the width.
 */
#include "TSpectrum.h"

#include "ProgramColours.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace jk::app {

namespace {
constexpr int kBandPitch = 5; // px per band: a 4-px bar and a gap
} // namespace

TSpectrum::TSpectrum(const char* name, QWidget* parent) : QWidget(parent) {
    setObjectName(name);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(60, 30);
}

void TSpectrum::SetKind(Kind kind) {
    if (kind != kind_) {
        kind_ = kind;
        update();
    }
}

int TSpectrum::BandCount() const {
    // Example: a 404-px width gives (404 - 4) / 5 = 80 bands; narrow widths still give 8, wide
    // ones stop at 96.
    return std::clamp((width() - 4) / kBandPitch, 8, 96);
}

void TSpectrum::SetBands(const std::vector<float>& bands_db) {
    bands_ = bands_db;
    update();
}

void TSpectrum::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(colours::kDisplay));
    // Faint lines every 20 dB.
    const QRectF area = QRectF(rect()).adjusted(2, 3, -2, -2);
    painter.setPen(QColor("#1a2530"));
    // With kFloorDb at -80 the lines fall at -20, -40 and -60 dB, a quarter, half and three
    // quarters down the area.
    for (double db = -20; db > kFloorDb; db -= 20) {
        const double y = area.top() + area.height() * (db / kFloorDb);
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    }
    if (bands_.empty()) {
        return;
    }
    const int count = static_cast<int>(bands_.size());
    const double pitch = area.width() / count;
    const auto top = [&](int i) {
        // A band at -20 dB gives level 1 - 0.25 = 0.75, three quarters up; levels above 0 dB or
        // below the floor clamp to the edges.
        const double level = std::clamp(1.0 - bands_[i] / kFloorDb, 0.0, 1.0);
        return area.bottom() - level * area.height();
    };
    const QColor colour(colours::kSpectrum);
    if (kind_ == Kind::Bars) {
        for (int i = 0; i < count; ++i) {
            const double y = top(i);
            // Each bar is a pitch wide less a 1-px gap, but never under 1 px.
            painter.fillRect(
                QRectF(area.left() + i * pitch, y, std::max(pitch - 1, 1.0), area.bottom() - y),
                colour);
        }
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath line;
    for (int i = 0; i < count; ++i) {
        const QPointF point(area.left() + (i + 0.5) * pitch, top(i));
        if (i == 0) {
            line.moveTo(point);
        } else {
            line.lineTo(point);
        }
    }
    painter.setPen(QPen(colour, 1.5));
    painter.drawPath(line);
}

void TSpectrum::mousePressEvent(QMouseEvent* event) {
    // Accepting the press keeps it from propagating to the parent widget.
    event->accept();
}

void TSpectrum::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::RightButton && rect().contains(event->position().toPoint())) {
        emit RightClicked();
    }
}

} // namespace jk::app
