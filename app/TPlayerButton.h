#pragma once

#include <QPushButton>

namespace jk::app {

class TLamp;

// A button of the player panel. It reports presses, releases and clicks of the left and the
// right button alike (several player buttons do something else on a right click), draws a
// transport symbol when it has one, and can carry its indicator lamp along its top edge.
class TPlayerButton : public QPushButton {
    Q_OBJECT

public:
    enum class Glyph { None, Play, Pause, Stop, Next, Previous, Shuffle, Repeat, XFade, Power };

    TPlayerButton(const char* name, Glyph glyph, const QString& caption, QWidget* parent);

    // Puts a lamp named `name` inside the button, along its top edge.
    TLamp* AttachLamp(const char* name);
    [[nodiscard]] TLamp* Lamp() const { return lamp_; }

signals:
    // `right` is false for the left button; other buttons are ignored.
    void MousePressed(bool right);
    // Released anywhere, after a press on the button.
    void MouseReleased(bool right);
    // Released over the button.
    void MouseClicked(bool right);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceLamp();

    Glyph glyph_;
    TLamp* lamp_ = nullptr;
    bool right_down_ = false;
};

} // namespace jk::app
