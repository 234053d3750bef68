#pragma once

#include "core/UserInterface.h"

#include <QColor>
#include <QLabel>
#include <QString>

namespace jk::app {

// The main window's temporary message panel: a borderless label floating in front of its parent
// widget, centred in it, showing short status texts in the kind's colour and size. The owner
// sets the panel's size; the font shrinks to make the text fit it. Clicks go through it to what
// it covers, and a press there hides it, so it never stands between the user and a row.
class TTempMsgPanel : public QLabel {
    Q_OBJECT

public:
    static constexpr int kMinPointSize = 4;

    explicit TTempMsgPanel(QWidget* parent);

    // Shows `message` ("^" starts a new line) in front of the parent, centred; an empty message
    // hides the panel. The font starts at the kind's size and shrinks one point at a time, down to
    // kMinPointSize, until every line fits the panel's height and its width.
    void ShowMessage(const QString& message, core::TempMsgKind kind);

    static QColor KindColour(core::TempMsgKind kind);
    static int KindPointSize(core::TempMsgKind kind);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CentreInParent();
    bool Fits(const QStringList& lines, const QFont& font) const;
};

} // namespace jk::app
