/*
 * Hosts the row of view buttons between two scroll buttons, with a mode-step button and a mode
 * caption label at the right. The ViewBar model in LibraryPanes decides which view each button
 * holds and its caption, font and marking; RefreshViewButtons copies that into the buttons. Each
 * resize reruns the model's layout through SetupViewBtnPnl, and button clicks, scroll presses,
 * library-item drops and caption renames are handed to the panes object.
 */
#include "TViewBar.h"

#include "ProgramColours.h"
#include "TModalTextEdit.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolButton>

namespace jk::app {

// One view button: reports the mouse button and modifiers of a release inside it.
class TViewButton : public QToolButton {
public:
    TViewButton(int index, TViewBar* bar, QWidget* parent)
        : QToolButton(parent), index_(index), bar_(bar) {
        // Button 0 is named "ViewButton", the rest "ViewButton1", "ViewButton2" and so on.
        setObjectName(index == 0 ? QString("ViewButton") : QString("ViewButton%1").arg(index));
        setFixedWidth(TViewBar::kButtonWidth);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        setAutoRaise(false);
        setAcceptDrops(true);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        // Without accepting here the button gets no dropEvent, so only drags carrying
        // kLibraryItemMime can end on it.
        if (event->mimeData()->hasFormat(TViewBar::kLibraryItemMime)) {
            event->acceptProposedAction();
        }
    }
    void dropEvent(QDropEvent* event) override {
        if (event->mimeData()->hasFormat(TViewBar::kLibraryItemMime)) {
            event->acceptProposedAction();
            bar_->ViewButtonDragDrop(index_);
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The position is read before the base class handles the release, and only a release
        // inside the button is reported, so moving off a button before letting go cancels the
        // click.
        const bool inside = rect().contains(event->position().toPoint());
        QToolButton::mouseReleaseEvent(event);
        if (inside) {
            bar_->ViewButtonMouseUp(index_, event->button(), event->modifiers());
        }
    }

private:
    int index_;
    TViewBar* bar_;
};

namespace {

QToolButton* MakeToolButton(const char* name, const QString& text, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    return button;
}

} // namespace

TViewBar::TViewBar(jukebox::LibraryPanes& panes, QWidget* parent) : QFrame(parent), panes_(panes) {
    setObjectName("ViewBar");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    ScrollViewsRightBtn = MakeToolButton("ScrollViewsRightBtn", "<", this);
    layout->addWidget(ScrollViewsRightBtn);
    ViewBtnsPnl = new QFrame(this);
    ViewBtnsPnl->setObjectName("ViewBtnsPnl");
    auto* buttons_layout = new QHBoxLayout(ViewBtnsPnl);
    buttons_layout->setContentsMargins(0, 0, 0, 0);
    buttons_layout->setSpacing(0);
    for (int i = 0; i < library::ViewBar::kButtonCount; ++i) {
        buttons_[static_cast<std::size_t>(i)] = new TViewButton(i, this, ViewBtnsPnl);
        buttons_layout->addWidget(buttons_[static_cast<std::size_t>(i)]);
    }
    // The stretch after the buttons keeps them packed to the left when they do not fill the panel.
    buttons_layout->addStretch(1);
    // The button panel takes all spare width, so the right panel keeps its preferred width, which
    // SetupViewBtnPnl passes to the model.
    layout->addWidget(ViewBtnsPnl, 1);
    ViewBarRightPnl = new QFrame(this);
    ViewBarRightPnl->setObjectName("ViewBarRightPnl");
    auto* right_layout = new QHBoxLayout(ViewBarRightPnl);
    right_layout->setContentsMargins(0, 0, 0, 0);
    right_layout->setSpacing(1);
    ScrollViewsLeftBtn = MakeToolButton("ScrollViewsLeftBtn", ">", ViewBarRightPnl);
    right_layout->addWidget(ScrollViewsLeftBtn);
    NextModeBtn = MakeToolButton("NextModeBtn", QString::fromUtf8("\u2195"), ViewBarRightPnl);
    NextModeBtn->setToolTip(tr("Lower half: next view mode; upper half: previous"));
    right_layout->addWidget(NextModeBtn);
    ViewModeLbl = new QLabel(ViewBarRightPnl);
    ViewModeLbl->setObjectName("ViewModeLbl");
    ViewModeLbl->setFixedWidth(90);
    ViewModeLbl->setAlignment(Qt::AlignCenter);
    right_layout->addWidget(ViewModeLbl);
    layout->addWidget(ViewBarRightPnl);

    // The scroll buttons act on press (holding repeats on the 100 ms tick) and stop on release.
    for (QToolButton* scroll : {ScrollViewsRightBtn, ScrollViewsLeftBtn}) {
        scroll->installEventFilter(this);
    }
    NextModeBtn->installEventFilter(this);
    ViewModeLbl->installEventFilter(this);

    // A caption too wide for one line is broken in two at 8 points.
    QToolButton probe;
    // A throwaway button measures the height of a two-line caption at 8 points; minimumSizeHint
    // keeps the bar at least that tall.
    QFont small = font();
    small.setPointSize(8);
    probe.setFont(small);
    probe.setText(QStringLiteral("Xg\nXg"));
    two_line_height_ = probe.sizeHint().height();
}

QSize TViewBar::minimumSizeHint() const {
    QSize size = QFrame::minimumSizeHint();
    size.setHeight(std::max(size.height(), two_line_height_));
    return size;
}

void TViewBar::SetupViewBtnPnl() {
    // The model gets the geometry it lays the buttons out from: the bar's width, the button
    // panel's x position, the right panel's width and the fixed button width.
    panes_.Bar().SetupViewBtnPnl(width(), ViewBtnsPnl->x(), ViewBarRightPnl->width(), kButtonWidth);
    RefreshViewButtons();
}

void TViewBar::RefreshViewButtons() {
    library::ViewBar& bar = panes_.Bar();
    const QFont base = font();
    const bool arial = QFontDatabase::families().contains("Arial");
    // The model measures captions through this callback: the text's pixel width in the base font,
    // switched to Arial if asked, at the requested point size; `arial` tells it whether that
    // family is installed.
    bar.RefreshViewButtons(
        [&](std::string_view text, const library::ViewBar::CaptionFont& caption_font) {
            QFont f = base;
            if (caption_font.arial) {
                f.setFamily("Arial");
            }
            f.setPointSize(caption_font.points);
            return QFontMetrics(f).horizontalAdvance(
                QString::fromUtf8(text.data(), static_cast<int>(text.size())));
        },
        kButtonWidth, arial);
    for (int i = 0; i < library::ViewBar::kButtonCount; ++i) {
        TViewButton* button = buttons_[static_cast<std::size_t>(i)];
        const int view = bar.ButtonView(i);
        // A negative view index means the button holds no view and is hidden.
        button->setVisible(view >= 0);
        if (view < 0) {
            continue;
        }
        const auto& caption = bar.Caption(i);
        QFont f = base;
        if (caption.font.arial) {
            f.setFamily("Arial");
        }
        f.setPointSize(caption.font.points);
        button->setFont(f);
        const QString text = QString::fromStdString(caption.text);
        if (button->text() != text) {
            button->setText(text);
        }
        // The current view's button stands out as pressed, its caption white on the highlight.
        button->setStyleSheet(bar.IsButtonMarked(i)
                                  ? QString("QToolButton { background: %1; color: #ffffff;"
                                            " font-weight: bold; border: 1px solid #8fb8e6; }")
                                        .arg(colours::kHighlight)
                                  : QString());
        // The tooltip carries the view's name from the panes' view list, whatever the fitted
        // caption shows.
        button->setToolTip(QString::fromStdString(panes_.Views().Name(view)));
    }
}

void TViewBar::SetViewModeCaption() {
    std::string caption = library::ViewModeSelector::ModeCaption(panes_.Tree().Mode());
    // "^" marks the caption label's line break.
    for (char& c : caption) {
        if (c == '^') {
            c = '\n';
        }
    }
    ViewModeLbl->setText(QString::fromStdString(caption));
}

void TViewBar::ViewButtonMouseUp(int button, Qt::MouseButton mouse,
                                 Qt::KeyboardModifiers modifiers) {
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    // Only Shift is tested: a left click with Ctrl still selects. Shift with either button moves
    // the button, passing true for left and false for right.
    if (mouse == Qt::LeftButton && !shift) {
        panes_.SelectViewButton(button);
    } else if (mouse == Qt::RightButton && !shift) {
        OpenEditCaption(button);
    } else if (shift && (mouse == Qt::LeftButton || mouse == Qt::RightButton)) {
        panes_.MoveViewButton(button, mouse == Qt::LeftButton);
    }
}

void TViewBar::NextModeBtnMouseUp(bool lower_half) {
    panes_.StepViewMode(lower_half);
    SetViewModeCaption();
}

void TViewBar::ViewModePnlClick() {
    panes_.LoadPendingView();
}

void TViewBar::ViewButtonDragDrop(int button) {
    panes_.DropCurrentItemOnViewButton(button);
}

void TViewBar::OpenEditCaption(int button) {
    const int view = panes_.Bar().ButtonView(button);
    if (view < 0) {
        return;
    }
    const QWidget* target = buttons_[static_cast<std::size_t>(button)];
    // The editor opens 2 px right of and 7 px below the button's corner and is 6 px narrower than
    // the button.
    const QPoint at = target->mapToGlobal(QPoint(2, 7));
    const QString name = QString::fromStdString(panes_.Views().Name(view));
    const QString edited = jk::app::EditCaption(at.x(), target->width() - 6, at.y(), name,
                                                target->font(), panes_.CaptionEditDisabled());
    // A cancelled edit gives the name back as it was opened: nothing to rename.
    QString opened = name;
    // Comparing with the single-"&" form means a name stored as "Rock && Roll" and returned as
    // "Rock & Roll" is no change; an empty result is never applied either.
    opened.replace(QStringLiteral("&&"), QStringLiteral("&"));
    if (!edited.isEmpty() && edited != opened) {
        panes_.RenameViewButton(button, edited.toStdString());
    }
}

void TViewBar::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // Every resize reruns the layout, so the visible buttons follow the bar's width.
    SetupViewBtnPnl();
}

bool TViewBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ScrollViewsRightBtn || watched == ScrollViewsLeftBtn) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // The first argument is true only for ScrollViewsLeftBtn; the second tells whether the
            // right mouse button was pressed.
            panes_.PressScrollButton(watched == ScrollViewsLeftBtn,
                                     mouse->button() == Qt::RightButton);
        } else if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::Leave) {
            // A Leave event ends the scroll just as a release does.
            panes_.ReleaseScrollButton();
        }
        // Returning false lets each watched button still handle the event itself.
        return false;
    }
    if (watched == NextModeBtn && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (NextModeBtn->rect().contains(mouse->position().toPoint())) {
            // A release below the midline steps forward: on a 24-px tall button, y 13 gives the
            // next mode, y 12 or less the previous.
            NextModeBtnMouseUp(mouse->position().y() > NextModeBtn->height() / 2.0);
        }
        return false;
    }
    if (watched == ViewModeLbl && event->type() == QEvent::MouseButtonRelease) {
        ViewModePnlClick();
    }
    return false;
}

QMimeData* TViewBar::LibraryItemData(int items) {
    auto* data = new QMimeData();
    // The payload is the item count as decimal text, e.g. 3 becomes "3"; the view buttons check
    // only the format, not the count.
    data->setData(kLibraryItemMime, QByteArray::number(items));
    return data;
}

} // namespace jk::app
