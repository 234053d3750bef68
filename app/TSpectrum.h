#pragma once

#include <QWidget>

#include <vector>

namespace jk::app {

// The player's spectrum: band levels in dB drawn as a line or as bars. A right-button release
// is reported; what it does (switch the kind, or pick a colour while the customise window is
// open) is decided elsewhere.
class TSpectrum : public QWidget {
    Q_OBJECT

public:
    // The values of the [Display] "SpectrumKind" setting.
    enum class Kind { Lines = 1, Bars = 3 };
    // The scale's floor, as the connector reports it.
    static constexpr double kFloorDb = -80.0;

    TSpectrum(const char* name, QWidget* parent);

    void SetKind(Kind kind);
    [[nodiscard]] Kind CurrentKind() const { return kind_; }
    // How many bands fit the present width.
    [[nodiscard]] int BandCount() const;
    void SetBands(const std::vector<float>& bands_db);
    [[nodiscard]] const std::vector<float>& Bands() const { return bands_; }

signals:
    void RightClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Kind kind_ = Kind::Lines;
    std::vector<float> bands_;
};

} // namespace jk::app
