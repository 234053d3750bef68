/*
 * Draws one line of text on the display colour and, while its timer runs, moves it left by kStepPx
 * each tick. When the text has moved by its own width plus a gap, the pass ends: the marquee
 * resets and emits PassEnded. While the offset is above zero, a second copy is drawn one text
 * width plus a gap further right, so the text seems to follow itself around. Resizes and font
 * changes report the new usable width to listeners.
 */
#include "TMarquee.h"

#include "ProgramColours.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace jk::app {

TMarquee::TMarquee(const char* name, QWidget* parent) : QWidget(parent) {
    setObjectName(name);
    // paintEvent fills the whole rectangle every time, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    timer_.setInterval(kStepMs);
    connect(&timer_, &QTimer::timeout, this, &TMarquee::Step);
}

void TMarquee::setText(const QString& text) {
    if (text != text_) {
        text_ = text;
        // New text starts again from the left edge, but a running pass is not stopped.
        offset_ = 0;
        update();
    }
}

int TMarquee::TextWidth(const QString& text) const {
    return QFontMetrics(font()).horizontalAdvance(text);
}

int TMarquee::UsableWidth() const {
    return std::max(width() - 2 * kMargin, 0);
}

int TMarquee::Gap() const {
    // Far enough apart that the end of the text and its next start read as two.
    return std::max(UsableWidth() / 3, TextWidth("     "));
}

void TMarquee::SetScrolling(bool scrolling) {
    if (scrolling == timer_.isActive()) {
        return;
    }
    if (scrolling) {
        timer_.start();
    } else {
        timer_.stop();
        offset_ = 0;
        update();
    }
}

void TMarquee::Step() {
    offset_ += kStepPx;
    // For example, with text 150 px wide and a 100 px gap, the pass ends after 250 steps, which is
    // about 6.25 s at 25 ms a step.
    if (offset_ >= TextWidth(text_) + Gap()) {
        // Once around: the text is back where it started.
        timer_.stop();
        offset_ = 0;
        update();
        emit PassEnded();
        return;
    }
    update();
}

QSize TMarquee::sizeHint() const {
    return {200, QFontMetrics(font()).height() + 4};
}

QSize TMarquee::minimumSizeHint() const {
    return {60, QFontMetrics(font()).height() + 4};
}

void TMarquee::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(colours::kDisplay));
    painter.setPen(QColor(colours::kDisplayText));
    painter.setFont(font());
    const QRect inner = rect().adjusted(kMargin, 0, -kMargin, 0);
    // Clipping to the inner rectangle keeps text that scrolls past the edge out of the margins.
    painter.setClipRect(inner);
    const int x = inner.left() - offset_;
    painter.drawText(QRect(x, 0, TextWidth(text_) + 1, height()), Qt::AlignVCenter, text_);
    // At offset 0 the follow-on copy would lie at least a gap to the right of the text, so it is
    // only drawn once scrolling has begun.
    if (offset_ > 0) {
        painter.drawText(QRect(x + TextWidth(text_) + Gap(), 0, TextWidth(text_) + 1, height()),
                         Qt::AlignVCenter, text_);
    }
}

void TMarquee::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    emit UsableWidthChanged(UsableWidth());
}

void TMarquee::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // sizeHint and minimumSizeHint depend on the font height, so the layout must ask for them
        // again.
        updateGeometry();
        emit UsableWidthChanged(UsableWidth());
    }
}

} // namespace jk::app
