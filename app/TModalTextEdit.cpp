/*
 * Runs a frameless popup line edit as a blocking call. Execute spins a local event loop until
 * Finish quits it. Finish is reached from Enter, from Escape or F2, from a right-button release,
 * or from the popup being hidden, which includes a click elsewhere. loop_ being non-null marks an
 * edit in progress, and result_ carries the answer back out of the loop.
 */
#include "TModalTextEdit.h"

#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>

namespace jk::app {

namespace {

QString CaptionToPlain(const QString& caption) {
    QString text = caption;
    // Only doubled ampersands change; for example, "Rock && Roll" becomes "Rock & Roll".
    text.replace(QStringLiteral("&&"), QStringLiteral("&"));
    return text;
}

} // namespace

TModalTextEdit::TModalTextEdit(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("ModalTextEdit"));
    // A popup closes itself on a click elsewhere, which ends the edit as a cancel.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setFrame(false);
    setMaxLength(kMaxLength);
    setContextMenuPolicy(Qt::NoContextMenu);
    // Black on white whatever the window colours, so the edited caption stands out.
    QPalette colours = palette();
    colours.setColor(QPalette::Text, Qt::black);
    colours.setColor(QPalette::Base, Qt::white);
    setPalette(colours);
}

QString TModalTextEdit::Execute(int left, int width, int top, const QString& text,
                                const QFont& font) {
    opened_ = CaptionToPlain(text);
    // result_ starts as the opened text, so every way out except an accept returns the text
    // unchanged.
    result_ = opened_;
    setFont(font);
    setText(opened_);
    selectAll();
    setGeometry(left, top, width, sizeHint().height());

    QEventLoop loop;
    loop_ = &loop;
    show();
    activateWindow();
    setFocus(Qt::PopupFocusReason);
    // If showing or focusing the popup already hid it, Finish has cleared loop_. exec is then
    // skipped rather than waiting on a loop nothing would quit.
    if (loop_ != nullptr) {
        loop.exec();
    }
    loop_ = nullptr;
    // Hiding here triggers hideEvent and so Finish, which does nothing now that loop_ is null.
    hide();
    return result_;
}

void TModalTextEdit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Finish(true);
        return;
    case Qt::Key_Escape:
    case Qt::Key_F2:
        Finish(false);
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

void TModalTextEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        Finish(false);
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void TModalTextEdit::hideEvent(QHideEvent* event) {
    QLineEdit::hideEvent(event);
    Finish(false);
}

void TModalTextEdit::Finish(bool accepted) {
    if (loop_ == nullptr) {
        return;
    }
    // An accepted edit is trimmed; for example, "  Jazz " returns "Jazz".
    result_ = accepted ? text().trimmed() : opened_;
    QEventLoop* loop = loop_;
    // loop_ is cleared before quitting, so any later Finish call (for example from the hide that
    // follows) cannot change result_ again.
    loop_ = nullptr;
    loop->quit();
}

QString EditCaption(int left, int width, int top, const QString& text, const QFont& font,
                    bool disabled) {
    if (disabled) {
        return CaptionToPlain(text);
    }
    // The editor has no parent and lives only for this call.
    TModalTextEdit edit;
    return edit.Execute(left, width, top, text, font);
}

} // namespace jk::app
