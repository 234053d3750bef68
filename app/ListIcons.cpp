/*
 * Draws the pane icons and the playlist state images in code. Each image is drawn once, on first
 * request, and kept in a static cache keyed by its index, so later calls return the stored pixmap.
 * Icon and StateIcon reject out-of-range indexes before anything is drawn, and Draw and DrawState
 * rely on those checks.
 */
#include "ListIcons.h"

#include <QColor>
#include <QHash>
#include <QPainter>
#include <QPolygon>

namespace jk::app {

namespace {

QPixmap Draw(int index) {
    QPixmap pixmap(ListIcons::kSize, ListIcons::kSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const int s = ListIcons::kSize;
    // This is the playing track: the same gold triangle that DrawState draws for state 2.
    if (index == 38) {
        painter.setBrush(QColor(255, 215, 0));
        painter.setPen(Qt::NoPen);
        painter.drawPolygon(QPolygon({QPoint(3, 2), QPoint(s - 2, s / 2), QPoint(3, s - 2)}));
        return pixmap;
    }
    if (index == ListIcons::kIconPlaylist) {
        // A sheet with three lines of text.
        painter.setPen(QPen(QColor(190, 200, 215), 1));
        painter.setBrush(QColor(60, 70, 85));
        painter.drawRect(QRectF(2.5, 1.5, s - 5, s - 3));
        painter.setPen(QPen(QColor(166, 203, 240), 1));
        // With the 14-pixel size, lines fall at y = 4, 7 and 10. The half-pixel offsets put
        // 1-pixel antialiased lines on whole pixels.
        for (int y = 4; y <= s - 4; y += 3) {
            painter.drawLine(QPointF(4.5, y + 0.5), QPointF(s - 4.5, y + 0.5));
        }
        return pixmap;
    }
    static const QColor kStatus[] = {QColor(60, 200, 90), QColor(240, 150, 40), QColor(210, 60, 60),
                                     QColor(80, 150, 240)};
    if (index == 36 || index == 37) {
        // Cached: a disc in the colour of on line (36) or of off line (37).
        painter.setBrush(index == 36 ? kStatus[3] : kStatus[1]);
        painter.setPen(QPen(Qt::white, 1));
        painter.drawEllipse(QRect(2, 2, s - 4, s - 4));
        return pixmap;
    }
    // There are nine indexes per colour, and Icon rejects every multiple of 9, so level runs from
    // 1 to 8. Example: index 12 gives status 1 (orange) and level 3, and the fill is (14 - 2) * 3
    // / 8 = 4 pixels high, rising from the bottom.
    const int status = (index - 1) / 9;
    const int level = (index - 1) % 9 + 1; // 1..8
    const int height = (s - 2) * level / 8;
    painter.setPen(QPen(kStatus[status].darker(150), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(4, 1, s - 8, s - 2));
    painter.fillRect(QRect(5, s - 1 - height, s - 9, height), kStatus[status]);
    return pixmap;
}

QPixmap DrawState(int state) {
    QPixmap pixmap(ListIcons::kSize, ListIcons::kSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const int s = ListIcons::kSize;
    switch (state) {
    case 0:
        painter.setPen(QPen(QColor(166, 203, 240), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(3, 3, s - 6, s - 6));
        break;
    case 1:
        painter.setPen(QPen(QColor(140, 150, 160), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(
            QPolygonF({QPointF(3, s / 2.0), QPointF(6, s - 4.0), QPointF(s - 3, 3)}));
        break;
    default:
        painter.setBrush(QColor(255, 215, 0));
        painter.setPen(Qt::NoPen);
        painter.drawPolygon(QPolygon({QPoint(3, 2), QPoint(s - 2, s / 2), QPoint(3, s - 2)}));
        break;
    }
    return pixmap;
}

} // namespace

QPixmap ListIcons::StateIcon(int state) {
    if (state < 0 || state > 2) {
        return {};
    }
    // Each state is drawn only once and then served from this cache.
    static QHash<int, QPixmap> cache;
    auto it = cache.find(state);
    if (it == cache.end()) {
        it = cache.insert(state, DrawState(state));
    }
    return *it;
}

QPixmap ListIcons::Icon(int index) {
    // A null pixmap is returned for 0 and below, for anything above 38 except 40, and for every
    // multiple of 9.
    if (index <= 0 || (index > 38 && index != kIconPlaylist) || index % 9 == 0) {
        return {};
    }
    static QHash<int, QPixmap> cache;
    auto it = cache.find(index);
    if (it == cache.end()) {
        it = cache.insert(index, Draw(index));
    }
    return *it;
}

} // namespace jk::app
