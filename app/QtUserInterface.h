#pragma once

#include "core/UserInterface.h"

#include <QPointer>
#include <QWidget>

namespace jk::app {

class TTempMsgPanel;

// The UserInterface of the running program: the message dialog over the main window, the main
// window's temporary message panel and the application-wide busy cursor. Does not own the window
// or the panel; either may be destroyed first, after which its calls do nothing.
class QtUserInterface : public core::UserInterface {
public:
    QtUserInterface(QWidget* parent_window, TTempMsgPanel* panel);
    ~QtUserInterface() override;

    QtUserInterface(const QtUserInterface&) = delete;
    QtUserInterface& operator=(const QtUserInterface&) = delete;

    int ShowMessageDlg(const std::string& message, core::DlgAlign align, core::DlgKind kind,
                       unsigned buttons, core::DlgButton default_button, bool offer_remember,
                       bool& remember) override;
    void ShowTempMsgPanel(const std::string& message, core::TempMsgKind kind) override;
    void HideTempMsgPanel() override;
    // Idempotent: the override cursor is set once and restored once.
    void SetBusyCursor(bool busy) override;

    bool BusyCursor() const { return busy_; }

private:
    QPointer<QWidget> parent_window_;
    QPointer<TTempMsgPanel> panel_;
    bool busy_ = false;
};

} // namespace jk::app
