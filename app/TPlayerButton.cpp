/*
 * Draws and drives the player's buttons. The base push button paints its frame, then paintEvent
 * adds a vector symbol from DrawGlyph inside a centred square sized from the button, in the list
 * text colour or the disabled colour. The mouse handlers let both the left and the right button
 * press the button down, and turn each into press, release and click signals. The base class
 * handles only the left button, so right_down_ tracks a right press itself. An optional lamp sits
 * as a thin strip along the top edge and is placed again on every resize.
 */
#include "TPlayerButton.h"

#include "ProgramColours.h"
#include "TLamp.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace jk::app {

namespace {

// An arrowhead at `tip`, pointing along `direction` (degrees, 0 = right, counter-clockwise).
void DrawArrowHead(QPainter& painter, QPointF tip, double direction, double size) {
    const double pi = 3.14159265358979;
    const double a = direction * pi / 180.0;
    // "back" runs from the tip to the middle of the base, with y negated because screen y grows
    // downwards. "side" is perpendicular to it at 0.6 of its length, so the head is 1.2 × size
    // wide. For example, direction 0 and size 10 give back (10, 0) and side (0, 6), so the corners
    // are the tip, tip + (-10, 6) and tip + (-10, -6).
    const QPointF back(std::cos(a) * size, -std::sin(a) * size);
    const QPointF side(-back.y() * 0.6, back.x() * 0.6);
    const QPointF points[] = {tip, tip - back + side, tip - back - side};
    painter.drawPolygon(points, 3);
}

void DrawGlyph(QPainter& painter, TPlayerButton::Glyph glyph, const QRectF& box,
               const QColor& colour) {
    using Glyph = TPlayerButton::Glyph;
    const double l = box.left();
    const double t = box.top();
    const double w = box.width();
    const double h = box.height();
    const double mid = t + h / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // The triangle spans the box's full height, with its base at x0 and its apex at mid-height at
    // x1. An x1 smaller than x0 gives a left-pointing triangle, as Previous uses.
    const auto triangle = [&](double x0, double x1) { // pointing from x0 towards x1
        const QPointF points[] = {{x0, t}, {x0, t + h}, {x1, mid}};
        painter.drawPolygon(points, 3);
    };
    // The stroke width grows with the box but never drops below 1.5 px. For example, an 11.34-px
    // box gives 1.26, so 1.5 is used.
    QPen line(colour, std::max(1.5, w / 9.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (glyph) {
    case Glyph::None:
        break;
    case Glyph::Play:
        triangle(l + w * 0.1, l + w * 0.95);
        break;
    case Glyph::Pause:
        painter.drawRect(QRectF(l + w * 0.12, t, w * 0.28, h));
        painter.drawRect(QRectF(l + w * 0.6, t, w * 0.28, h));
        break;
    case Glyph::Stop:
        painter.drawRect(box.adjusted(w * 0.08, h * 0.08, -w * 0.08, -h * 0.08));
        break;
    case Glyph::Next:
        // Next is made of two touching triangles over the first 84 % of the width and a bar over
        // the last 16 %. Previous is its mirror image.
        triangle(l, l + w * 0.42);
        triangle(l + w * 0.42, l + w * 0.84);
        painter.drawRect(QRectF(l + w * 0.84, t, w * 0.16, h));
        break;
    case Glyph::Previous:
        painter.drawRect(QRectF(l, t, w * 0.16, h));
        triangle(l + w * 0.58, l + w * 0.16);
        triangle(l + w, l + w * 0.58);
        break;
    case Glyph::Shuffle: {
        painter.setPen(line);
        painter.setBrush(Qt::NoBrush);
        QPainterPath down;
        down.moveTo(l, t + h * 0.2);
        down.cubicTo(l + w * 0.5, t + h * 0.2, l + w * 0.4, t + h * 0.8, l + w * 0.82, t + h * 0.8);
        QPainterPath up;
        up.moveTo(l, t + h * 0.8);
        up.cubicTo(l + w * 0.5, t + h * 0.8, l + w * 0.4, t + h * 0.2, l + w * 0.82, t + h * 0.2);
        painter.drawPath(down);
        painter.drawPath(up);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        // Both heads point right (0°) from the right edge. Their bases sit at 0.76 of the width,
        // so the curves, which end at 0.82, run under the heads.
        DrawArrowHead(painter, {l + w, t + h * 0.2}, 0, w * 0.24);
        DrawArrowHead(painter, {l + w, t + h * 0.8}, 0, w * 0.24);
        break;
    }
    case Glyph::Repeat: {
        painter.setPen(line);
        painter.setBrush(Qt::NoBrush);
        QPainterPath loop;
        // The loop starts at the top right, runs left, rounds the left side, runs along the bottom
        // and climbs the right side to mid-height, leaving the top-right corner open.
        loop.moveTo(l + w * 0.78, t + h * 0.18);
        loop.lineTo(l + w * 0.2, t + h * 0.18);
        loop.quadTo(l, t + h * 0.18, l, t + h * 0.5);
        loop.quadTo(l, t + h * 0.82, l + w * 0.2, t + h * 0.82);
        loop.lineTo(l + w * 0.8, t + h * 0.82);
        loop.quadTo(l + w, t + h * 0.82, l + w, t + h * 0.5);
        painter.drawPath(loop);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        // At 180° the head points left, with its base 0.3 × w to the right of the tip, at 0.78,
        // where the path starts.
        DrawArrowHead(painter, {l + w * 0.48, t + h * 0.18}, 180, w * 0.3);
        break;
    }
    case Glyph::XFade:
        // One level falls while the other rises.
        painter.setPen(line);
        painter.drawLine(QPointF(l, t + h * 0.15), QPointF(l + w, t + h * 0.85));
        painter.drawLine(QPointF(l, t + h * 0.85), QPointF(l + w, t + h * 0.15));
        break;
    case Glyph::Power:
        painter.setPen(line);
        painter.setBrush(Qt::NoBrush);
        // Qt measures arc angles in sixteenths of a degree. The arc starts at 120° and sweeps 300°
        // counter-clockwise to 60°, leaving a gap around the top for the vertical stroke.
        painter.drawArc(box.adjusted(w * 0.06, h * 0.1, -w * 0.06, -h * 0.02), 120 * 16, 300 * 16);
        painter.drawLine(QPointF(l + w / 2, t), QPointF(l + w / 2, t + h * 0.45));
        break;
    }
}

} // namespace

TPlayerButton::TPlayerButton(const char* name, Glyph glyph, const QString& caption, QWidget* parent)
    : QPushButton(caption, parent), glyph_(glyph) {
    setObjectName(name);
    // Without focus, a click on the button does not take keyboard focus from other widgets.
    setFocusPolicy(Qt::NoFocus);
}

TLamp* TPlayerButton::AttachLamp(const char* name) {
    lamp_ = new TLamp(name, this);
    PlaceLamp();
    return lamp_;
}

void TPlayerButton::PlaceLamp() {
    if (lamp_ != nullptr) {
        // The lamp sits 5 px in from each side and 3 px from the top, and is 3 px high. Its width
        // never falls below 4 px; for example, a 34-px button gives a 24-px lamp.
        lamp_->setGeometry(5, 3, std::max(width() - 10, 4), 3);
    }
}

void TPlayerButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    // The lamp is placed again after every resize so that it follows the button's width.
    PlaceLamp();
}

void TPlayerButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The base class handles the left press, drawing the down state and driving clicked().
        // MousePressed follows it.
        QPushButton::mousePressEvent(event);
        emit MousePressed(false);
    } else if (event->button() == Qt::RightButton) {
        // A right press is handled here. right_down_ remembers it so that only a release that
        // follows a right press on this button is reported, and setDown gives the pressed look.
        right_down_ = true;
        setDown(true);
        event->accept();
        emit MousePressed(true);
    } else {
        event->ignore();
    }
}

void TPlayerButton::mouseReleaseEvent(QMouseEvent* event) {
    const bool over = hitButton(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        // was_down is read before the base handler clears the down state. A left click is reported
        // only when the button was down and the release is over it.
        const bool was_down = isDown();
        QPushButton::mouseReleaseEvent(event);
        emit MouseReleased(false);
        if (was_down && over) {
            emit MouseClicked(false);
        }
    } else if (event->button() == Qt::RightButton && right_down_) {
        right_down_ = false;
        setDown(false);
        event->accept();
        emit MouseReleased(true);
        if (over) {
            emit MouseClicked(true);
        }
    } else {
        event->ignore();
    }
}

void TPlayerButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    if (glyph_ == Glyph::None) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The symbol is a square 42 % of the shorter side. For example, a 34 × 27 button gives an
    // 11.34-px square at x 11.33 and y 7.83, moved down 1.5 px when a lamp is attached.
    const double side = std::min(width(), height()) * 0.42;
    // A little below the middle, clear of the lamp along the top.
    const QRectF box((width() - side) / 2.0, (height() - side) / 2.0 + (lamp_ ? 1.5 : 0.0), side,
                     side);
    // Disabled buttons draw their symbol in the disabled text colour.
    DrawGlyph(painter, glyph_, box,
              QColor(isEnabled() ? colours::kListText : colours::kDisabledText));
}

} // namespace jk::app
