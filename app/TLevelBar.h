#pragma once

#include <QWidget>

namespace jk::app {

// A level display of the player panel, drawn as LED segments on a decibel scale: a level gauge
// (upright, with an overload mark at its top that stays red until cleared) or a meter (across,
// with a peak marker). Levels are sample magnitudes, 0..kFullScale.
class TLevelBar : public QWidget {
    Q_OBJECT

public:
    enum class Kind { Gauge, Meter };
    static constexpr int kFullScale = 32768;
    // The scale's floor below full scale.
    static constexpr double kRangeDb = 48.0;

    TLevelBar(const char* name, Kind kind, QWidget* parent);

    void SetLevel(int level, int peak);
    void SetOverload(bool overload);
    [[nodiscard]] int Level() const { return level_; }
    [[nodiscard]] int Peak() const { return peak_; }
    [[nodiscard]] bool Overload() const { return overload_; }
    // Where `level` lies on the scale, 0..1.
    [[nodiscard]] static double Fraction(int level);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
    int level_ = 0;
    int peak_ = 0;
    bool overload_ = false;
};

} // namespace jk::app
