#pragma once

#include <QSlider>

namespace jk::app {

// The player's volume slider. It never moves itself: presses, drags and releases are reported
// (the button, whether Ctrl and Shift were held, the value under the pointer) and the program
// sets the position it decides on. On a press the pointer jumps to the thumb the program has
// just placed, so that the drag continues from there.
class TVolumeSlider : public QSlider {
    Q_OBJECT

public:
    TVolumeSlider(const char* name, QWidget* parent);

    // Sets the position without any signal.
    void SetPosition(int position);
    // The value under a point of the slider.
    [[nodiscard]] int ValueAt(QPoint point) const;
    // The centre of the thumb, in the slider's coordinates.
    [[nodiscard]] QPoint ThumbCentre() const;

signals:
    // `button`: Qt::LeftButton, Qt::RightButton or Qt::MiddleButton.
    void MouseDown(Qt::MouseButton button, bool ctrl_shift);
    void MouseMove(int position);
    void MouseUp(Qt::MouseButton button);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Qt::MouseButton held_ = Qt::NoButton;
};

} // namespace jk::app
