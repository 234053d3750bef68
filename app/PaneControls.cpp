/*
 * Builds the named frames, lists and buttons the panes are made of, each owned by the given parent
 * through Qt's object tree. It also draws a 32-by-32 drag pointer showing either one sheet or a
 * stack of three.
 */
#include "PaneControls.h"

#include "TSearchableTreeView.h"

#include <QFrame>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace jk::app {

namespace {

// An arrow pointer with its tip at the top left (the hot spot) and, below its tail, one sheet
// or a stack of three.
QPixmap DrawDragCursor(DragCursor kind) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath arrow;
    arrow.moveTo(1, 1);
    arrow.lineTo(1, 17);
    arrow.lineTo(5, 13);
    arrow.lineTo(8, 20);
    arrow.lineTo(11, 19);
    arrow.lineTo(8, 12);
    arrow.lineTo(13, 12);
    arrow.closeSubpath();
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(Qt::black);
    painter.drawPath(arrow);
    const int sheets = kind == DragCursor::Multi ? 3 : 1;
    // Sheets are painted from the back (largest offset) to the front, so the front sheet at (14,
    // 14) covers the others. For Multi the sheets sit at offsets 20, 17 and 14.
    for (int i = sheets - 1; i >= 0; --i) {
        const QRectF sheet(14 + 3 * i, 14 + 3 * i, 11, 12);
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(QColor(255, 255, 230));
        painter.drawRect(sheet);
    }
    // A note on the front sheet.
    const QPointF front(14, 14);
    painter.setBrush(Qt::black);
    // The note is drawn after all the sheets so that it stays on top of the front one.
    painter.drawEllipse(front + QPointF(3.5, 8.5), 2.0, 1.5);
    painter.drawLine(front + QPointF(5.5, 8.5), front + QPointF(5.5, 2.5));
    painter.drawLine(front + QPointF(5.5, 2.5), front + QPointF(8, 4));
    return pixmap;
}

} // namespace

QPixmap DragCursorPixmap(DragCursor kind) {
    return DrawDragCursor(kind);
}

QFrame* MakePanel(const char* name, QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    return panel;
}

QTreeView* MakeList(const char* name, QWidget* parent) {
    // The list is created as a TSearchableTreeView but returned as a QTreeView. Uniform row
    // heights let the view skip measuring each row.
    auto* list = new TSearchableTreeView(parent);
    list->setObjectName(name);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->header()->setStretchLastSection(true);
    return list;
}

QPushButton* MakeButton(const char* name, const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace jk::app
