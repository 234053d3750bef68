/*
 * Draws a time as a minus sign and four seven-segment digits, mm:ss, on the display colour, and
 * emits Clicked for a left-button click. SetTime breaks milliseconds into the four digits and
 * repaints only when they or the sign change; paintEvent lays the parts out centred, and DrawDigit
 * builds each digit from seven polygons, lighting those whose bit is set.
 */
#include "TLedTime.h"

#include "ProgramColours.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace jk::app {

namespace {

// Segments a..g of each digit, as bits 0..6.
constexpr unsigned char kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                         0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// One seven-segment digit in `box`; `lit` has a bit per segment.
void DrawDigit(QPainter& painter, const QRectF& box, unsigned lit) {
    const double w = box.width();
    const double h = box.height();
    // Thickness is 17% of the digit's width but at least 2 pixels, so small digits stay visible.
    const double t = std::max(2.0, w * 0.17); // segment thickness
    const double x0 = box.left();
    const double y0 = box.top();
    const double half = h / 2;
    // A horizontal segment at height y and a vertical one at x from y to y + length.
    const auto horizontal = [&](double y) {
        const QPointF points[] = {
            {x0 + t * 0.6, y},     {x0 + t * 1.1, y - t / 2},     {x0 + w - t * 1.1, y - t / 2},
            {x0 + w - t * 0.6, y}, {x0 + w - t * 1.1, y + t / 2}, {x0 + t * 1.1, y + t / 2}};
        QPolygonF polygon;
        for (const QPointF& p : points) {
            polygon << p;
        }
        return polygon;
    };
    const auto vertical = [&](double x, double y, double length) {
        const QPointF points[] = {{x, y + t * 0.6},
                                  {x + t / 2, y + t * 1.1},
                                  {x + t / 2, y + length - t * 1.1},
                                  {x, y + length - t * 0.6},
                                  {x - t / 2, y + length - t * 1.1},
                                  {x - t / 2, y + t * 1.1}};
        QPolygonF polygon;
        for (const QPointF& p : points) {
            polygon << p;
        }
        return polygon;
    };
    const QPolygonF segments[7] = {
        horizontal(y0 + t / 2),                    // a
        vertical(x0 + w - t / 2, y0, half),        // b
        vertical(x0 + w - t / 2, y0 + half, half), // c
        horizontal(y0 + h - t / 2),                // d
        vertical(x0 + t / 2, y0 + half, half),     // e
        vertical(x0 + t / 2, y0, half),            // f
        horizontal(y0 + half),                     // g
    };
    // Unlit segments are painted too, in the dim colour, so every digit shows its faint full
    // outline.
    for (int s = 0; s < 7; ++s) {
        painter.setBrush(QColor((lit >> s) & 1U ? colours::kDigitLit : colours::kDigitUnlit));
        painter.drawPolygon(segments[s]);
    }
}

} // namespace

TLedTime::TLedTime(const char* name, QWidget* parent) : QWidget(parent) {
    setObjectName(name);
    // paintEvent fills the whole rectangle itself, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("Click to count up or down"));
}

void TLedTime::SetTime(int ms, bool minus) {
    // Negative times show as zero; the sign comes only from minus.
    ms = std::max(ms, 0);
    // For example, 754321 ms gives 754321 / 600000 = 1, 754321 / 60000 = 12 and 12 % 10 = 2, 75 %
    // 6 = 3, and 754 % 10 = 4, so 12:34; minutes are kept modulo 100.
    const int digits[4] = {ms / 600000 % 10, ms / 60000 % 10, ms / 10000 % 6, ms / 1000 % 10};
    if (std::equal(digits, digits + 4, digits_) && minus == minus_) {
        return;
    }
    std::copy(digits, digits + 4, digits_);
    minus_ = minus;
    update();
}

QString TLedTime::Text() const {
    return QString("%1%2%3:%4%5")
        .arg(minus_ ? "-" : " ")
        .arg(digits_[0])
        .arg(digits_[1])
        .arg(digits_[2])
        .arg(digits_[3]);
}

QSize TLedTime::sizeHint() const {
    return {132, 38};
}

QSize TLedTime::minimumSizeHint() const {
    return {96, 26};
}

void TLedTime::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(colours::kDisplay));
    painter.setPen(Qt::NoPen);
    // Proportions: minus, two digits, colon, two digits.
    const double h = height() - 8.0;
    const double digit_w = std::min(h * 0.55, (width() - 8.0) / 5.4);
    const double gap = digit_w * 0.28;
    const double total = digit_w * 0.8 + gap + 4 * digit_w + 3 * gap + digit_w * 0.5 + gap;
    // At the 132 by 38 size hint, h = 30, digit_w = min(16.5, 22.96) = 16.5, gap is about 4.6 and
    // total about 110.6, so drawing starts near x = 10.7.
    double x = (width() - total) / 2.0;
    const double y = 4.0;
    // The minus sign: one segment.
    const double t = std::max(2.0, digit_w * 0.17);
    painter.setBrush(QColor(minus_ ? colours::kDigitLit : colours::kDigitUnlit));
    painter.drawRoundedRect(QRectF(x, y + h / 2 - t / 2, digit_w * 0.8, t), t / 2, t / 2);
    x += digit_w * 0.8 + gap;
    for (int i = 0; i < 4; ++i) {
        DrawDigit(painter, QRectF(x, y, digit_w, h), kSegments[digits_[i]]);
        x += digit_w + gap;
        // The colon follows the second digit: two always-lit dots a quarter digit in, at 30% and
        // 70% of the height.
        if (i == 1) {
            painter.setBrush(QColor(colours::kDigitLit));
            const double dot = t * 1.1;
            painter.drawEllipse(
                QRectF(x + digit_w * 0.25 - dot / 2, y + h * 0.3 - dot / 2, dot, dot));
            painter.drawEllipse(
                QRectF(x + digit_w * 0.25 - dot / 2, y + h * 0.7 - dot / 2, dot, dot));
            x += digit_w * 0.5 + gap;
        }
    }
}

void TLedTime::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void TLedTime::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs both a left press and a left release over the widget; moving off before
    // releasing cancels it.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click) {
        emit Clicked();
    }
}

} // namespace jk::app
