#pragma once

#include <QFont>
#include <QLineEdit>
#include <QString>

class QEventLoop;

namespace jk::app {

// The in-place caption editor: a borderless one-line edit of at most kMaxLength characters that
// floats at a screen position and runs modally until the user accepts or cancels. Enter accepts;
// Escape, F2, a right-button release or a click elsewhere cancel. It has no context menu.
class TModalTextEdit : public QLineEdit {
    Q_OBJECT

public:
    static constexpr int kMaxLength = 25;

    explicit TModalTextEdit(QWidget* parent = nullptr);

    // Opens at (`left`, `top`) in global screen pixels, `width` pixels wide, in `font`, holding
    // `text` with every "&&" turned into "&", and waits. Returns the trimmed text on Enter, and
    // the text as opened on cancel.
    QString Execute(int left, int width, int top, const QString& text, const QFont& font);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Finish(bool accepted);

    QEventLoop* loop_ = nullptr;
    QString opened_;
    QString result_;
};

// Opens the caption editor over a control (see TModalTextEdit::Execute) and returns the edited
// text. When editing is `disabled` nothing opens and the text comes back as the editor would have
// opened it ("&&" turned into "&"), so callers get the same form on every path.
QString EditCaption(int left, int width, int top, const QString& text, const QFont& font,
                    bool disabled);

} // namespace jk::app
