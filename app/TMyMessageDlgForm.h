#pragma once

#include "core/UserInterface.h"

#include <QDialog>
#include <QString>

#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;

namespace jk::app {

// The program's modal message dialog: the kind's icon and caption, the word-wrapped message,
// at most three buttons and, when offered, one check box beside each button with which the user
// makes that button the slot's standing answer. Stays on top; centred over its parent (or the
// screen when it has none).
class TMyMessageDlgForm : public QDialog {
    Q_OBJECT

public:
    // `buttons` is a set of core::DlgButton; an empty set gives an OK button. The message is
    // shown as plain text, so markup in names and paths is shown as it is.
    TMyMessageDlgForm(const QString& message, core::DlgAlign align, core::DlgKind kind,
                      unsigned buttons, core::DlgButton default_button, bool offer_remember,
                      QWidget* parent = nullptr);

    // Shows the dialog modally and returns the modal result (core::DlgResult) of the pressed
    // button. Help, Escape and closing the window give mrCancel.
    int Execute();

    // True when the box beside the pressed button was ticked. Always false after Help, Escape
    // or closing the window.
    bool RememberChecked() const { return remember_; }

    // The buttons as placed, left to right.
    const std::vector<QPushButton*>& Buttons() const { return buttons_; }
    // The remember box beside `button`, or nullptr when there is none.
    QCheckBox* RememberBox(const QPushButton* button) const;
    QLabel* MessageLabel() const { return message_label_; }

    // The buttons of `buttons` that are shown, left to right: placed from the right in the
    // order Cancel, OK, No, Yes, No to all, Yes to all, All, Abort, Retry, Ignore, Help, three at
    // most.
    static std::vector<core::DlgButton> PlacedButtons(unsigned buttons);
    static QString KindCaption(core::DlgKind kind);
    // The caption of a standard button ("No to all" reads "&No", "Yes to all" "&Yes").
    static QString ButtonCaption(core::DlgButton button);
    static int ButtonResult(core::DlgButton button);

public slots:
    void reject() override;

private:
    void ButtonClick(int index);
    void RememberBoxToggled(int index, bool checked);

    std::vector<QPushButton*> buttons_;
    std::vector<core::DlgButton> kinds_;
    std::vector<QCheckBox*> remember_boxes_; // parallel to buttons_; nullptr where none
    QLabel* message_label_ = nullptr;
    int result_ = core::mrCancel;
    bool remember_ = false;
};

} // namespace jk::app
