#include "PaneControls.h"

#include "TSearchableTreeView.h"

#include <QFrame>
#include <QHeaderView>
#include <QPushButton>

namespace jk::app {

QFrame* MakePanel(const char* name, QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    return panel;
}

QTreeView* MakeList(const char* name, QWidget* parent) {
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
