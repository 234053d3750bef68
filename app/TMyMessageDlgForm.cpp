/*
 * Builds a modal, always-on-top message dialog from a message, an alignment, a kind, a bitmask of
 * buttons and a default button. PlacedButtons keeps at most three buttons from the mask. Each kept
 * button gets a push button and, when remembering is offered and its answer can be stored, a
 * checkbox to its left. These are held in parallel vectors indexed by placement. Execute returns
 * the clicked button's result, or mrCancel on Escape or close. remember_ records whether the
 * clicked button's box was ticked. Ticking one box clears the others, so at most one is ticked.
 */
#include "TMyMessageDlgForm.h"

#include "core/DialogMemory.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <array>
#include <cstddef>

namespace jk::app {

using core::DlgButton;

namespace {

// The order of preference: the first kMaxButtons entries present in the mask are kept, and this
// list runs from right to left on screen.
constexpr std::array<DlgButton, 11> kPlacementOrder = {
    core::mbCancel, core::mbOK,    core::mbNo,    core::mbYes,    core::mbNoToAll, core::mbYesToAll,
    core::mbAll,    core::mbAbort, core::mbRetry, core::mbIgnore, core::mbHelp,
};

constexpr std::size_t kMaxButtons = 3;
constexpr int kIconSize = 32;
constexpr int kMessageMinWidth = 260;
constexpr int kMessageMaxWidth = 520;

QStyle::StandardPixmap KindIcon(core::DlgKind kind) {
    switch (kind) {
    case core::DlgKind::Warning:
        return QStyle::SP_MessageBoxWarning;
    case core::DlgKind::Error:
        return QStyle::SP_MessageBoxCritical;
    case core::DlgKind::Information:
        return QStyle::SP_MessageBoxInformation;
    case core::DlgKind::Confirm:
        return QStyle::SP_MessageBoxQuestion;
    case core::DlgKind::Important:
        // Important shares the warning icon; only its caption differs.
        return QStyle::SP_MessageBoxWarning;
    }
    // Reached only for a value outside the named kinds.
    return QStyle::SP_MessageBoxInformation;
}

Qt::Alignment MessageAlignment(core::DlgAlign align) {
    switch (align) {
    case core::DlgAlign::Left:
        return Qt::AlignLeft | Qt::AlignVCenter;
    case core::DlgAlign::Right:
        return Qt::AlignRight | Qt::AlignVCenter;
    case core::DlgAlign::Centre:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

} // namespace

TMyMessageDlgForm::TMyMessageDlgForm(const QString& message, core::DlgAlign align,
                                     core::DlgKind kind, unsigned buttons,
                                     core::DlgButton default_button, bool offer_remember,
                                     QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("MyMessageDlgForm"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    setWindowTitle(KindCaption(kind));

    auto* icon_label = new QLabel(this);
    icon_label->setObjectName(QStringLiteral("IconImg"));
    icon_label->setPixmap(style()->standardIcon(KindIcon(kind), nullptr, this).pixmap(kIconSize));
    icon_label->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    message_label_ = new QLabel(this);
    message_label_->setObjectName(QStringLiteral("MessageLbl"));
    // Plain text, so any markup characters in the message show as typed.
    message_label_->setTextFormat(Qt::PlainText);
    message_label_->setWordWrap(true);
    message_label_->setAlignment(MessageAlignment(align));
    message_label_->setMinimumWidth(kMessageMinWidth);
    message_label_->setMaximumWidth(kMessageMaxWidth);
    message_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message_label_->setText(message);

    auto* top_row = new QHBoxLayout;
    top_row->addWidget(icon_label, 0, Qt::AlignTop);
    top_row->addSpacing(8);
    top_row->addWidget(message_label_, 1);

    auto* button_row = new QHBoxLayout;
    button_row->addStretch(1);
    // Index i ties kinds_[i], buttons_[i] and remember_boxes_[i] together. The click and toggle
    // lambdas capture that index.
    kinds_ = PlacedButtons(buttons);
    QPushButton* focus_button = nullptr;
    for (std::size_t i = 0; i < kinds_.size(); ++i) {
        const DlgButton button_kind = kinds_[i];
        const int index = static_cast<int>(i);
        QCheckBox* box = nullptr;
        // Help answers nothing and "Yes to all" does not fit the stored one-digit answers.
        if (offer_remember && button_kind != core::mbHelp &&
            core::DialogMemory::IsStorableResult(ButtonResult(button_kind))) {
            box = new QCheckBox(this);
            box->setObjectName(QStringLiteral("RememberChk%1").arg(index));
            box->setToolTip(tr("Use this button from now on without asking"));
            // Tab moves between the push buttons only, never to the boxes.
            box->setFocusPolicy(Qt::NoFocus);
            connect(box, &QCheckBox::toggled, this,
                    [this, index](bool checked) { RememberBoxToggled(index, checked); });
            button_row->addWidget(box);
        }
        auto* button = new QPushButton(ButtonCaption(button_kind), this);
        button->setObjectName(QStringLiteral("Btn%1").arg(index));
        // With auto-default off, focusing another button does not make it the Enter button; only
        // default_button responds to Enter.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, index] { ButtonClick(index); });
        button_row->addWidget(button);
        if (i + 1 < kinds_.size()) {
            button_row->addSpacing(6);
        }
        buttons_.push_back(button);
        // A null entry is pushed when there is no box, keeping the vectors aligned with buttons_.
        remember_boxes_.push_back(box);
        if (button_kind == default_button) {
            focus_button = button;
        }
    }
    // If default_button is not among the placed buttons, no button is default and none takes
    // focus.
    if (focus_button != nullptr) {
        focus_button->setDefault(true);
        focus_button->setFocus(Qt::OtherFocusReason);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top_row);
    layout->addSpacing(10);
    layout->addLayout(button_row);
    if (offer_remember) {
        auto* remember_line = new QLabel(
            tr("To bypass this dialogue, check the button to be used as the default."), this);
        remember_line->setObjectName(QStringLiteral("RememberLbl"));
        remember_line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        layout->addWidget(remember_line);
    }
    // The dialog takes its layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // With no parent, the dialog is centred on the primary screen's free area. adjustSize runs
    // first so rect() already has the final size.
    if (parent == nullptr) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            adjustSize();
            QRect frame = rect();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
}

int TMyMessageDlgForm::Execute() {
    // Both are reset on each run, so a reused dialog never returns the previous answer.
    result_ = core::mrCancel;
    remember_ = false;
    exec();
    return result_;
}

// Returns the box beside `button`. The result is null when `button` is not one of this dialog's
// buttons or has no box.
QCheckBox* TMyMessageDlgForm::RememberBox(const QPushButton* button) const {
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        if (buttons_[i] == button) {
            return remember_boxes_[i];
        }
    }
    return nullptr;
}

std::vector<DlgButton> TMyMessageDlgForm::PlacedButtons(unsigned buttons) {
    // An empty mask gives a single OK button.
    if (buttons == 0) {
        buttons = core::mbOK;
    }
    std::vector<DlgButton> right_to_left;
    for (DlgButton button : kPlacementOrder) {
        if ((buttons & button) != 0 && right_to_left.size() < kMaxButtons) {
            right_to_left.push_back(button);
        }
    }
    // The list is reversed into left-to-right order. For example, Yes|No|Cancel collects Cancel,
    // No, Yes and returns Yes, No, Cancel. Yes|No|OK|Cancel keeps Cancel, OK, No and drops Yes.
    return {right_to_left.rbegin(), right_to_left.rend()};
}

QString TMyMessageDlgForm::KindCaption(core::DlgKind kind) {
    switch (kind) {
    case core::DlgKind::Warning:
        return QStringLiteral("Warning");
    case core::DlgKind::Error:
        return QStringLiteral("Error");
    case core::DlgKind::Information:
        return QStringLiteral("Information");
    case core::DlgKind::Confirm:
        return QStringLiteral("Confirm");
    case core::DlgKind::Important:
        return QStringLiteral("Important - Please Read");
    }
    return QStringLiteral("Information");
}

QString TMyMessageDlgForm::ButtonCaption(DlgButton button) {
    switch (button) {
    case core::mbYes:
    // Yes to all and No to all reuse the Yes and No captions; they differ only in the result they
    // return.
    case core::mbYesToAll:
        return QStringLiteral("&Yes");
    case core::mbNo:
    case core::mbNoToAll:
        return QStringLiteral("&No");
    case core::mbOK:
        return QStringLiteral("OK");
    case core::mbCancel:
        return QStringLiteral("Cancel");
    case core::mbAbort:
        return QStringLiteral("&Abort");
    case core::mbRetry:
        return QStringLiteral("&Retry");
    case core::mbIgnore:
        return QStringLiteral("&Ignore");
    case core::mbAll:
        return QStringLiteral("&All");
    case core::mbHelp:
        return QStringLiteral("&Help");
    }
    return QString();
}

int TMyMessageDlgForm::ButtonResult(DlgButton button) {
    switch (button) {
    case core::mbYes:
        return core::mrYes;
    case core::mbNo:
        return core::mrNo;
    case core::mbOK:
        return core::mrOk;
    case core::mbCancel:
        return core::mrCancel;
    case core::mbAbort:
        return core::mrAbort;
    case core::mbRetry:
        return core::mrRetry;
    case core::mbIgnore:
        return core::mrIgnore;
    case core::mbAll:
        return core::mrAll;
    case core::mbNoToAll:
        return core::mrNoToAll;
    case core::mbYesToAll:
        return core::mrYesToAll;
    case core::mbHelp:
        // Help closes the dialog with a result of its own, so a caller can open the help; a
        // caller that offers no help reads it as anything but agreement.
        return core::mrHelp;
    }
    // Reached only for a value outside the named buttons.
    return core::mrCancel;
}

// Escape and the close button end here. Clearing remember_ means a ticked box is ignored on
// cancel.
void TMyMessageDlgForm::reject() {
    result_ = core::mrCancel;
    remember_ = false;
    QDialog::reject();
}

void TMyMessageDlgForm::ButtonClick(int index) {
    const auto i = static_cast<std::size_t>(index);
    result_ = ButtonResult(kinds_[i]);
    remember_ = remember_boxes_[i] != nullptr && remember_boxes_[i]->isChecked();
    // done ends exec with the button's result code; Execute then returns result_.
    done(result_);
}

void TMyMessageDlgForm::RememberBoxToggled(int index, bool checked) {
    // Unticking leaves the other boxes alone, so it is possible for none to be ticked.
    if (!checked) {
        return;
    }
    for (std::size_t i = 0; i < remember_boxes_.size(); ++i) {
        if (static_cast<int>(i) != index && remember_boxes_[i] != nullptr) {
            remember_boxes_[i]->setChecked(false);
        }
    }
}

} // namespace jk::app
