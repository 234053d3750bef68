/*
 * Shows short status text over the parent widget. ShowMessage fits the font to the panel's set
 * size, colours the text by kind, centres and raises the panel and installs an application-wide
 * event filter; that filter hides the panel on a press inside its area and is removed when it
 * hides, while the parent's resize events recentre it.
 */
#include "TTempMsgPanel.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPalette>
#include <QStringList>

namespace jk::app {

namespace {

constexpr int kDefaultWidth = 420;
constexpr int kDefaultHeight = 60;

} // namespace

TTempMsgPanel::TTempMsgPanel(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("TempMsgPnl"));
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setWordWrap(false);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    // Mouse events pass to the widgets beneath, so the panel itself gets no click; dismissal comes
    // only through the application-wide filter.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::black);
    setPalette(colours);
    resize(kDefaultWidth, kDefaultHeight);
    hide();
    if (parent != nullptr) {
        // Keep the panel centred when the window is resized.
        parent->installEventFilter(this);
    }
}

void TTempMsgPanel::ShowMessage(const QString& message, core::TempMsgKind kind) {
    if (message.isEmpty()) {
        clear();
        hide();
        qApp->removeEventFilter(this);
        return;
    }
    QString text = message;
    // Example: "Saved^3 tracks" becomes two lines, each measured separately by Fits.
    text.replace(QLatin1Char('^'), QLatin1Char('\n'));
    const QStringList lines = text.split(QLatin1Char('\n'));

    QFont fitted = font();
    int size = KindPointSize(kind);
    fitted.setPointSize(size);
    // Shrinking stops at kMinPointSize even when the text still does not fit; it is then shown at
    // that size anyway.
    while (size > kMinPointSize && !Fits(lines, fitted)) {
        fitted.setPointSize(--size);
    }
    setFont(fitted);

    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, KindColour(kind));
    setPalette(colours);

    setText(text);
    CentreInParent();
    raise();
    show();
    // Watches the presses anywhere, so that one on what the panel covers dismisses it.
    qApp->installEventFilter(this);
}

QColor TTempMsgPanel::KindColour(core::TempMsgKind kind) {
    switch (kind) {
    case core::TempMsgKind::Large:
    case core::TempMsgKind::Small:
        return QColor(0x00, 0xff, 0xff); // aqua
    case core::TempMsgKind::Lime:
        return QColor(0x00, 0xff, 0x00);
    case core::TempMsgKind::Red:
        return QColor(0xff, 0x00, 0x00);
    }
    // Reached only for a value outside the listed kinds; it falls back to aqua.
    return QColor(0x00, 0xff, 0xff);
}

int TTempMsgPanel::KindPointSize(core::TempMsgKind kind) {
    return kind == core::TempMsgKind::Large ? 10 : 8;
}

bool TTempMsgPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize && isVisible()) {
        CentreInParent();
    }
    // The panel never takes a click (the rows beneath get it) and never stays over what the
    // user clicks: a press where it lies hides it.
    if (event->type() == QEvent::MouseButtonPress && isVisible() && watched->isWidgetType()) {
        const auto* press = static_cast<QMouseEvent*>(event);
        // The press is mapped from global coordinates into the panel's own, so a press on any
        // widget, including those the panel covers, is tested against its rectangle.
        if (rect().contains(mapFromGlobal(press->globalPosition().toPoint()))) {
            hide();
            qApp->removeEventFilter(this);
        }
    }
    return QLabel::eventFilter(watched, event);
}

void TTempMsgPanel::CentreInParent() {
    const QWidget* owner = parentWidget();
    if (owner == nullptr) {
        return;
    }
    move((owner->width() - width()) / 2, (owner->height() - height()) / 2);
}

bool TTempMsgPanel::Fits(const QStringList& lines, const QFont& font) const {
    const QFontMetrics metrics(font);
    const QRect area = contentsRect();
    // Height is checked first: three lines at a 15-px line spacing need 45 px of contents height.
    if (metrics.lineSpacing() * static_cast<int>(lines.size()) > area.height()) {
        return false;
    }
    for (const QString& line : lines) {
        if (metrics.horizontalAdvance(line) > area.width()) {
            return false;
        }
    }
    return true;
}

} // namespace jk::app
