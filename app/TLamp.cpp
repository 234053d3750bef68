/*
 * Paints one indicator lamp in one of three looks using the program's colours: a filled rounded
 * strip, or, with a caption, a dark face whose border and bold text take the lamp's colour. The
 * setters repaint only on a change, except SetLitColour, which always repaints.
 */
#include "TLamp.h"

#include "ProgramColours.h"

#include <QPainter>

namespace jk::app {

TLamp::TLamp(const char* name, QWidget* parent) : QWidget(parent) {
    setObjectName(name);
    // Mouse events pass through to whatever lies beneath the lamp.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TLamp::SetLook(Look look) {
    if (look != look_) {
        look_ = look;
        update();
    }
}

void TLamp::SetLitColour(const QString& colour) {
    lit_colour_ = colour;
    update();
}

void TLamp::SetCaption(const QString& caption) {
    if (caption != caption_) {
        caption_ = caption;
        update();
    }
}

void TLamp::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour(colours::kLampOff);
    if (look_ == Look::Lit) {
        // An empty lit colour falls back to kLampLit.
        colour = QColor(lit_colour_.isEmpty() ? QString(colours::kLampLit) : lit_colour_);
    } else if (look_ == Look::Armed) {
        colour = QColor(colours::kLampArmed);
    }
    // Insetting by half a pixel centres the one-pixel border on pixel centres, so antialiasing
    // does not blur it across two pixels.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (caption_.isEmpty()) {
        painter.setPen(QColor(colours::kBorder));
        painter.setBrush(colour);
        painter.drawRoundedRect(area, 1.5, 1.5);
        return;
    }
    // A captioned lamp: dark face, the caption lit in the lamp's colour (dimmed when off).
    painter.setPen(look_ == Look::Off ? QColor(colours::kBorder) : colour);
    painter.setBrush(QColor(colours::kDisplay));
    painter.drawRoundedRect(area, 3, 3);
    QFont caption_font = font();
    caption_font.setBold(true);
    painter.setFont(caption_font);
    painter.setPen(look_ == Look::Off ? QColor(colours::kDisabledText) : colour);
    painter.drawText(rect(), Qt::AlignCenter, caption_);
}

} // namespace jk::app
