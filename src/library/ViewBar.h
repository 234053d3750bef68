#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace jk::library {

class ViewList;

// The view bar as a plain model: up to 18 buttons showing consecutive views of the 84, starting
// at the first index ("ViewButtonPos"), with the current view ("CurrentView") marked; scrolling
// (with auto-repeat on the 100 ms tick), selecting, renaming, moving views and dropping tracks on
// a button. The window draws the buttons from ButtonView, IsButtonMarked and Caption and calls the
// actions; it loads the view when an action says so. The view list must outlive the bar.
class ViewBar {
public:
    static constexpr int kButtonCount = 18;
    static constexpr int kViewCount = 84;
    // Ticks of the 100 ms timer before the first repeat and between repeats.
    static constexpr int kPressFirstRepeat = 5;
    static constexpr int kPressRepeatEvery = 1;
    static constexpr int kDragFirstRepeat = 3;
    static constexpr int kDragRepeatEvery = 3;

    // Font a caption is drawn in: 9 points in the panel's font, or "Arial", and 8 points once a
    // line break had to be put in.
    struct CaptionFont {
        bool arial = false;
        int points = 9;
        bool operator==(const CaptionFont&) const = default;
    };
    // Width in pixels of one line of `text` in `font`. Provided by the window.
    using MeasureText = std::function<int(std::string_view text, const CaptionFont& font)>;

    // A button's caption: the text to show ("\n" separates its two lines; "&" doubled so it is
    // not taken as an accelerator) and its font.
    struct ButtonCaption {
        std::string text;
        CaptionFont font;
    };

    // The result of dropping tracks on a button.
    struct DropResult {
        int processed = 0;           // valid records that went through AddViewCode
        std::string message;         // "\"name\" added to \"view\" View" when processed > 0
        bool reload_current = false; // the target is the current view (by name): reload it
    };

    explicit ViewBar(ViewList& views);

    // --- State (saved in the settings) ---------------------------------------------------------

    // Restores "CurrentView" and "ViewButtonPos" (each clamped to 0..83) and positions the bar.
    void Restore(int current_view, int view_button_pos);
    int CurrentView() const { return current_; }
    // Makes `view` (clamped to 0..83) the current view and repositions the bar at its first
    // index (the marks follow). Used after a search chose the search view.
    void SetCurrentView(int view);
    // The first view shown: the value saved as "ViewButtonPos".
    int FirstIndex() const { return first_; }

    // --- Layout --------------------------------------------------------------------------------

    // SetupViewBtnPnl: the number of buttons that fit, min(18, (panel width - left of the button
    // strip - width of the right-hand panel) / button width); the bar is then
    // repositioned at its first index (clamped so the last button never goes past view 83).
    // Returns the shown count (0 when not even one button fits, or for a width of 0 or less).
    int SetupViewBtnPnl(int panel_width, int strip_left, int right_panel_width, int button_width);
    int ShownCount() const { return shown_; }
    // LoadViewButtonBar: first is clamped to 0..(84 - shown count); button i shows view first + i;
    // the current view's button is marked.
    void LoadViewButtonBar(int first);
    // The view index shown by button `button`, or -1 for a button not shown.
    int ButtonView(int button) const;
    // True for the button of the current view (drawn in the highlight colour).
    bool IsButtonMarked(int button) const;

    // RefreshViewButtons: fits each shown button's caption into `button_width` less 9 pixels:
    // the panel's font at 9 points, else "Arial" (when `arial_installed`), else a line break at
    // the blank that makes the wider half narrowest and 8 points (only for names holding a blank
    // and no "^" or line break). "^" in a name is a forced line break.
    void RefreshViewButtons(const MeasureText& measure, int button_width, bool arial_installed);
    // The caption last fitted for `button` (empty for a button not shown or never fitted).
    const ButtonCaption& Caption(int button) const;

    // --- Actions -------------------------------------------------------------------------------

    // Left click without Shift: the button's view becomes the current view and the marks follow.
    // Returns false for a button not shown. The caller switches the filter off and loads the view.
    bool SelectButton(int button);
    // The in-place editor's result for the button's view: a non-empty name replaces the view's
    // name (all views reclassified). Returns true when the renamed view is the current view and
    // must be reloaded. Captions must be refreshed afterwards when the name changed.
    bool RenameButtonView(int button, std::string_view name);
    // Shift + left (to_left) or Shift + right click: the button's view swaps places with its
    // neighbour (ViewList::MoveView) and the current-view index follows the view it pointed at.
    // Returns false when nothing moved (view 0 to the left, view 83 to the right).
    bool MoveButtonView(int button, bool to_left);
    // Tracks dropped on a button: AddViewCode for each valid record (nothing for a rule view).
    // `item_name` names the dragged item in the message.
    DropResult DropOnButton(int button, const std::string& item_name,
                            const std::vector<int>& indexes);

    // --- Scrolling -----------------------------------------------------------------------------

    // The scroll button at the left end: the first index goes down by 1, or with `big_step` by
    // min(first, shown - 1), when the result is not negative. Returns whether the bar moved.
    bool ScrollBack(bool big_step);
    // The scroll button at the right end: up by 1, or with `big_step` by
    // min(84 - shown - first, shown - 1), while the last shown view stays within 83.
    bool ScrollForward(bool big_step);
    // A press on a scroll button: scrolls once and repeats while held, first on the fifth tick
    // after the press, then on every tick.
    void PressScrollButton(bool forward, bool big_step);
    // A drag over a scroll button: repeats every third tick, the first after three.
    void DragOverScrollButton(bool forward);
    // Mouse released or left the button: the repeat stops.
    void StopScrollRepeat();
    bool ScrollRepeating() const { return repeat_ticks_ > 0; }
    // The 100 ms tick: performs a due repeat; the repeat stops when the bar reaches its end.
    // Returns whether the bar moved.
    bool HiTimerTick();

private:
    ViewList& views_;
    int shown_ = kButtonCount;
    int first_ = 0;
    int current_ = 0;
    std::array<ButtonCaption, kButtonCount> captions_{};

    bool repeat_forward_ = false;
    bool repeat_big_ = false;
    int repeat_ticks_ = 0; // ticks until the next repeat; 0 when idle
    int repeat_every_ = 0;
};

} // namespace jk::library
