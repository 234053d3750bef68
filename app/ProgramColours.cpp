/*
 * Builds the program's dark QPalette from the colours constants, installs it with the Fusion style
 * on the whole application, and measures how two colours contrast by turning each into relative
 * luminance first.
 */
#include "ProgramColours.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <algorithm>
#include <cmath>

namespace jk::app {
namespace {

// Undoes sRGB gamma for one channel in 0..1: small values are scaled linearly, the rest follow the
// power curve, so 0 stays 0 and 1 stays 1.
double Linear(double channel) {
    return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// Weights the linear channels by the eye's sensitivity to each; white gives 1, black gives 0.
double Luminance(const QColor& colour) {
    return 0.2126 * Linear(colour.redF()) + 0.7152 * Linear(colour.greenF()) +
           0.0722 * Linear(colour.blueF());
}

} // namespace

QPalette ProgramPalette() {
    const QColor panel(colours::kPanel);
    const QColor text(colours::kText);
    const QColor disabled(colours::kDisabledText);
    QPalette palette;
    palette.setColor(QPalette::Window, panel);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor(colours::kHeader));
    palette.setColor(QPalette::AlternateBase, panel);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(colours::kButton));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(colours::kHighlight));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(colours::kHeader));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabled);
    palette.setColor(QPalette::Link, QColor(colours::kListText));
    palette.setColor(QPalette::Light, QColor(0x4a, 0x52, 0x5e));
    palette.setColor(QPalette::Midlight, QColor(0x40, 0x47, 0x52));
    palette.setColor(QPalette::Mid, QColor(0x30, 0x35, 0x3c));
    palette.setColor(QPalette::Dark, QColor(0x18, 0x1b, 0x1f));
    palette.setColor(QPalette::Shadow, Qt::black);
    // Disabled window, view and button text all use the one dimmed colour, so disabled controls
    // read alike.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, disabled);
    }
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(colours::kButton));
    return palette;
}

void ApplyProgramColours() {
    // qobject_cast yields null under a plain QCoreApplication, where there are no widgets to
    // style.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr) {
        return;
    }
    // Checking the current style's name first keeps a repeat call from creating and installing
    // another Fusion style.
    if (QApplication::style()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) != 0) {
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
            QApplication::setStyle(fusion);
        }
    }
    QApplication::setPalette(ProgramPalette());
}

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // Adding 0.05 to each side keeps black from dividing by zero; white against black gives (1 +
    // 0.05) / (0 + 0.05) = 21, and equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace jk::app
