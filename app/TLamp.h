#pragma once

#include <QString>
#include <QWidget>

namespace jk::app {

// An indicator of the player panel: a lamp that is dark, lit or shows its "armed" look. A
// captioned lamp (the timer, the end action) shows a short text in the lamp's colour instead
// of a plain strip.
class TLamp : public QWidget {
    Q_OBJECT

public:
    enum class Look { Off, Lit, Armed };

    TLamp(const char* name, QWidget* parent);

    void SetLook(Look look);
    [[nodiscard]] Look CurrentLook() const { return look_; }
    // The colour of the lit look (the end-action lamp has one per action); empty: the usual.
    void SetLitColour(const QString& colour);
    void SetCaption(const QString& caption);
    [[nodiscard]] QString Caption() const { return caption_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look look_ = Look::Off;
    QString lit_colour_;
    QString caption_;
};

} // namespace jk::app
