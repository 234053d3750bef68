#pragma once

#include <QFrame>

class QPushButton;

namespace jk::app {

// The maintenance buttons, opened over the player's first visual slot by the tools button. The
// buttons of windows this version does not have yet are disabled.
class TMaintPanel : public QFrame {
    Q_OBJECT

public:
    explicit TMaintPanel(QWidget* parent = nullptr);

    QPushButton* HelpGuideBtn = nullptr;
    QPushButton* SearchBtn = nullptr;
    QPushButton* EventLogBtn = nullptr;
};

} // namespace jk::app
