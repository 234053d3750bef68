/*
 * Turns presses, drags and releases on the slider into MouseDown, MouseMove and MouseUp signals
 * instead of letting QSlider move its own value; the program answers through SetPosition. A press
 * claims one of the left, right or middle buttons in held_ until that same button is released.
 * Moves are reported only while a button is held, as the value ValueAt finds under the pointer.
 * Wheel and key events are ignored, so they pass on to the parent and never change the value.
 */
#include "TVolumeSlider.h"

#include <QCursor>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>

namespace jk::app {

TVolumeSlider::TVolumeSlider(const char* name, QWidget* parent) : QSlider(Qt::Vertical, parent) {
    setObjectName(name);
    setFocusPolicy(Qt::NoFocus);
    // ValueAt maps pointer positions onto this 0..65535 scale, and SetPosition takes values on the
    // same scale.
    setRange(0, 65535);
}

void TVolumeSlider::SetPosition(int position) {
    // Blocking signals keeps setValue from emitting valueChanged, so a position the program sets
    // is not reported back as a change.
    const QSignalBlocker blocker(this);
    setValue(position);
}

int TVolumeSlider::ValueAt(QPoint point) const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    int span = 0;
    int at = 0;
    if (orientation() == Qt::Vertical) {
        // The usable span is the groove less one handle, measured from the handle centre's first
        // position. Example: a groove at y 0 that is 100 high with a 20-high handle gives a span
        // of 80. A point at y 50 then gives 40, about half of 65535, unless upsideDown reverses
        // the direction.
        span = groove.height() - handle.height();
        at = point.y() - groove.y() - handle.height() / 2;
    } else {
        span = groove.width() - handle.width();
        at = point.x() - groove.x() - handle.width() / 2;
    }
    return QStyle::sliderValueFromPosition(minimum(), maximum(), at, span, option.upsideDown);
}

QPoint TVolumeSlider::ThumbCentre() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()
        ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this)
        .center();
}

void TVolumeSlider::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // Presses of other buttons while one is held are accepted but do nothing, so each MouseUp
    // pairs with the MouseDown before it.
    if (held_ != Qt::NoButton) {
        return;
    }
    const Qt::MouseButton button = event->button();
    if (button != Qt::LeftButton && button != Qt::RightButton && button != Qt::MiddleButton) {
        return;
    }
    held_ = button;
    // ctrl_shift is true only when both keys are held, not just one of them.
    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
    emit MouseDown(button, (event->modifiers() & both) == both);
    setSliderDown(true);
    if (isVisible()) {
        // The MouseDown handler may already have moved the thumb, so the pointer jumps onto it and
        // the drag continues from the thumb.
        QCursor::setPos(mapToGlobal(ThumbCentre()));
    }
}

void TVolumeSlider::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (held_ != Qt::NoButton) {
        emit MouseMove(ValueAt(event->position().toPoint()));
    }
}

void TVolumeSlider::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // With nothing held, held_ is NoButton, which no real release matches, so stray releases emit
    // nothing.
    if (event->button() != held_) {
        return;
    }
    held_ = Qt::NoButton;
    setSliderDown(false);
    emit MouseUp(event->button());
}

void TVolumeSlider::wheelEvent(QWheelEvent* event) {
    // The volume changes only through the reported gestures.
    event->ignore();
}

// Ignored like the wheel, so keys never step the value.
void TVolumeSlider::keyPressEvent(QKeyEvent* event) {
    event->ignore();
}

} // namespace jk::app
