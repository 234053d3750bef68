#pragma once

#include <QWidget>

namespace jk::app {

// The player's time display: four LED digits (tens of minutes, minutes, tens of seconds,
// seconds) with a minus sign lit while it counts down. A left click is reported, nothing more.
class TLedTime : public QWidget {
    Q_OBJECT

public:
    TLedTime(const char* name, QWidget* parent);

    // Shows `ms` as minutes and seconds (below 0 shows 0; minutes beyond 99 wrap, as four
    // digits do).
    void SetTime(int ms, bool minus);
    // What the digits show, as "-12:34" or " 12:34".
    [[nodiscard]] QString Text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void Clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int digits_[4] = {0, 0, 0, 0};
    bool minus_ = false;
    bool pressed_ = false;
};

} // namespace jk::app
