#pragma once

#include "jukebox/LibraryPanes.h"

#include <QFrame>
#include <array>

class QLabel;
class QMimeData;
class QToolButton;

namespace jk::app {

class TViewButton;

// The view bar above the library tree: two scroll buttons around up to 18 view buttons, and the
// view-mode selector with its caption. It draws the plain ViewBar and forwards every click to the
// library panes; the panes decide.
class TViewBar : public QFrame {
    Q_OBJECT

public:
    static constexpr int kButtonWidth = 76;

    TViewBar(jukebox::LibraryPanes& panes, QWidget* parent = nullptr);

    // Lays the buttons out for the current width and redraws captions and marks.
    void SetupViewBtnPnl();
    // Redraws captions and marks (the bar's state changed).
    void RefreshViewButtons();
    // Redraws the mode caption.
    void SetViewModeCaption();

    // Tall enough for a button whose caption takes two lines.
    QSize minimumSizeHint() const override;

    TViewButton* Button(int index) const { return buttons_[static_cast<std::size_t>(index)]; }
    QToolButton* ScrollViewsRightBtn = nullptr; // at the left end: towards view 0
    QToolButton* ScrollViewsLeftBtn = nullptr;  // at the right end: towards view 83
    QToolButton* NextModeBtn = nullptr;
    QLabel* ViewModeLbl = nullptr;

    // Handlers (public so tests can drive them like the mouse does).
    void ViewButtonMouseUp(int button, Qt::MouseButton mouse, Qt::KeyboardModifiers modifiers);
    void NextModeBtnMouseUp(bool lower_half);
    void ViewModePnlClick();
    // ViewButtonDragDrop: an item of the library panes dropped on a button.
    void ViewButtonDragDrop(int button);

    // The drag format of items dragged out of the library tree and the track list (the item
    // itself is the panes' current item).
    static constexpr const char* kLibraryItemMime = "application/x-jukora-library-item";
    // What a drag of `items` rows of the library panes carries; the caller owns it.
    static QMimeData* LibraryItemData(int items);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Renames the button's view through the modal caption editor, opened over the button.
    void OpenEditCaption(int button);

    jukebox::LibraryPanes& panes_;
    QFrame* ViewBtnsPnl = nullptr;
    QFrame* ViewBarRightPnl = nullptr;
    std::array<TViewButton*, library::ViewBar::kButtonCount> buttons_{};
    int two_line_height_ = 0;
};

} // namespace jk::app
