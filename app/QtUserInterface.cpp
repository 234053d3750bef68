/*
 * Carries core::UserInterface requests to Qt: a modal message dialog over the main window, the
 * main window's temporary message panel, and an application-wide wait cursor. busy_ records
 * whether this object has pushed the wait cursor, so a dialog and the destructor can undo it in
 * step.
 */
#include "QtUserInterface.h"

#include "TMyMessageDlgForm.h"
#include "TTempMsgPanel.h"

#include <QApplication>
#include <QCursor>
#include <QString>

namespace jk::app {

QtUserInterface::QtUserInterface(QWidget* parent_window, TTempMsgPanel* panel)
    : parent_window_(parent_window), panel_(panel) {}

QtUserInterface::~QtUserInterface() {
    // Never leave the application stuck with an hourglass (nor touch it once it is gone).
    if (QApplication::instance() != nullptr) {
        SetBusyCursor(false);
    }
}

int QtUserInterface::ShowMessageDlg(const std::string& message, core::DlgAlign align,
                                    core::DlgKind kind, unsigned buttons,
                                    core::DlgButton default_button, bool offer_remember,
                                    bool& remember) {
    // A question asked in the middle of a busy stretch still needs the ordinary pointer.
    if (busy_) {
        // Qt stacks override cursors: the arrow goes on top of the wait cursor, and the restore
        // below pops back to waiting.
        QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    }
    TMyMessageDlgForm form(QString::fromStdString(message), align, kind, buttons, default_button,
                           offer_remember, parent_window_.data());
    const int result = form.Execute();
    // remember is written after every dialog, whether or not the box was offered.
    remember = form.RememberChecked();
    if (busy_) {
        QApplication::restoreOverrideCursor();
    }
    return result;
}

void QtUserInterface::ShowTempMsgPanel(const std::string& message, core::TempMsgKind kind) {
    if (panel_ != nullptr) {
        panel_->ShowMessage(QString::fromStdString(message), kind);
    }
}

void QtUserInterface::HideTempMsgPanel() {
    if (panel_ != nullptr) {
        // Hiding is done by handing the panel an empty text of the Small kind.
        panel_->ShowMessage(QString(), core::TempMsgKind::Small);
    }
}

void QtUserInterface::SetBusyCursor(bool busy) {
    // Repeating the current state returns at once, so each set is paired with exactly one restore
    // and the cursor stack never grows.
    if (busy == busy_) {
        return;
    }
    busy_ = busy;
    if (busy) {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else {
        QApplication::restoreOverrideCursor();
    }
}

} // namespace jk::app
