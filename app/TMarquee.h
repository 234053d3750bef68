#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

namespace jk::app {

// A title marquee of the player panel: one line of text on the display background. Told to
// scroll, it moves the text left once around (the text follows itself after a gap) and stops,
// reporting the end of the pass; when and which marquee scrolls is decided elsewhere
// (playback::MarqueeScroller).
class TMarquee : public QWidget {
    Q_OBJECT

public:
    // Pixels per step and the step interval: about 40 px a second.
    static constexpr int kStepPx = 1;
    static constexpr int kStepMs = 25;

    TMarquee(const char* name, QWidget* parent);

    void setText(const QString& text);
    [[nodiscard]] QString text() const { return text_; }
    // Width in pixels of `text` in this marquee's font.
    [[nodiscard]] int TextWidth(const QString& text) const;
    // The width text can use (the marquee less its inner margins).
    [[nodiscard]] int UsableWidth() const;

    // Starts a pass (when not already in one) or stops and puts the text back at its start.
    void SetScrolling(bool scrolling);
    [[nodiscard]] bool IsScrolling() const { return timer_.isActive(); }
    [[nodiscard]] int Offset() const { return offset_; }
    // One step of the pass (the timer's; tests call it directly).
    void Step();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void PassEnded();
    void UsableWidthChanged(int width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    static constexpr int kMargin = 5;
    [[nodiscard]] int Gap() const;

    QString text_;
    int offset_ = 0;
    QTimer timer_;
};

} // namespace jk::app
