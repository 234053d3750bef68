#pragma once

#include <QString>

class QFrame;
class QPushButton;
class QTreeView;
class QWidget;

namespace jk::app {

// The controls the main window's panes are built from, named after their roles (tests and the
// layout code find them by these object names).
QFrame* MakePanel(const char* name, QWidget* parent);
// A flat list (a searchable tree view without root decoration) with a stretching last column.
QTreeView* MakeList(const char* name, QWidget* parent);
// A button that never takes the keyboard focus from the lists.
QPushButton* MakeButton(const char* name, const QString& caption, QWidget* parent);

} // namespace jk::app
