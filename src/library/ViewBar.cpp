/*
 * Keeps the view bar as three indexes: the first view shown, the number of buttons shown and the
 * current view. Every change of position or count goes through LoadViewButtonBar, which clamps the
 * first index, and every button maps to view first + button. Captions are fitted separately by
 * RefreshViewButtons through a measuring callback and kept until the next refresh. Scroll
 * auto-repeat is a tick counter: the press and drag calls arm it, HiTimerTick counts it down and
 * scrolls, and StopScrollRepeat zeroes it.
 */
#include "library/ViewBar.h"

#include "core/TextUtils.h"
#include "database/TrackRecord.h"
#include "library/ViewList.h"

#include <algorithm>

namespace jk::library {

namespace {

// Returned by reference for buttons outside 0..17, so Caption always hands back a reference that
// outlives the call.
const ViewBar::ButtonCaption kNoCaption;

// Pixels a caption leaves free inside its button.
constexpr int kCaptionMargin = 9;

// Width of the widest line of `text` ("^" separates lines).
int WidestLine(const ViewBar::MeasureText& measure, std::string_view text,
               const ViewBar::CaptionFont& font) {
    // The width of the text after the last "^" is measured too, so "Rock^Pop" measures "Rock" and
    // "Pop", and text without "^" is measured once as a whole.
    int widest = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('^', start);
        const std::string_view line = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        widest = std::max(widest, measure(line, font));
        if (end == std::string_view::npos) {
            return widest;
        }
        start = end + 1;
    }
}

} // namespace

ViewBar::ViewBar(ViewList& views) : views_(views) {}

// --- State ---------------------------------------------------------------------------------------

void ViewBar::Restore(int current_view, int view_button_pos) {
    // Both values are clamped here; the bar position is clamped again in LoadViewButtonBar against
    // the shown count.
    current_ = std::clamp(current_view, 0, kViewCount - 1);
    LoadViewButtonBar(std::clamp(view_button_pos, 0, kViewCount - 1));
}

void ViewBar::SetCurrentView(int view) {
    current_ = std::clamp(view, 0, kViewCount - 1);
    LoadViewButtonBar(first_);
}

// --- Layout --------------------------------------------------------------------------------------

int ViewBar::SetupViewBtnPnl(int panel_width, int strip_left, int right_panel_width,
                             int button_width) {
    int count = 0;
    if (button_width > 0) {
        // For example, panel 1000, strip left 40, right panel 160 and button 50 give 800 / 50 = 16
        // buttons; a negative free width gives 0 through std::max.
        count = std::max(0, (panel_width - strip_left - right_panel_width) / button_width);
    }
    // The count never exceeds 18, the size of captions_.
    shown_ = std::min(kButtonCount, count);
    // A new shown count changes the largest allowed first index, so the position is clamped again.
    LoadViewButtonBar(first_);
    return shown_;
}

void ViewBar::LoadViewButtonBar(int first) {
    // With 18 buttons shown, first is at most 66, so button 17 shows view 83; std::max(1, ...)
    // keeps the upper bound at 83 when no button is shown.
    first_ = std::clamp(first, 0, kViewCount - std::max(1, shown_));
}

int ViewBar::ButtonView(int button) const {
    if (button < 0 || button >= shown_) {
        return -1;
    }
    const int view = first_ + button;
    return view < kViewCount ? view : -1;
}

bool ViewBar::IsButtonMarked(int button) const {
    const int view = ButtonView(button);
    return view >= 0 && view == current_;
}

void ViewBar::RefreshViewButtons(const MeasureText& measure, int button_width,
                                 bool arial_installed) {
    // Can be zero or negative for narrow buttons; every caption is then "too wide".
    const int room = button_width - kCaptionMargin;
    for (int button = 0; button < kButtonCount; ++button) {
        const int view = ButtonView(button);
        ButtonCaption& caption = captions_[static_cast<std::size_t>(button)];
        if (view < 0) {
            caption = ButtonCaption{};
            continue;
        }
        const std::string& name = views_.Name(view);
        std::string text = core::TextToCaption(name);
        CaptionFont font;
        // An empty `measure` skips all fitting: the caption keeps the default 9-point panel font
        // and no break.
        if (measure && WidestLine(measure, text, font) > room) {
            font.arial = arial_installed;
            if (WidestLine(measure, text, font) > room) {
                // The test looks at the raw name, while the blanks searched below are those of the
                // caption text.
                const bool breakable =
                    name.find(' ') != std::string::npos && name.find('^') == std::string::npos &&
                    name.find('\r') == std::string::npos && name.find('\n') == std::string::npos;
                if (breakable) {
                    // The blank that makes the wider of the two lines narrowest.
                    std::size_t best = std::string::npos;
                    int best_width = 0;
                    // Each blank is tried as the break. For "Classic Rock Hits", the split
                    // "Classic Rock" / "Hits" wins if its wider half is narrower than "Rock Hits";
                    // a tie keeps the earlier blank, because the comparison is strict.
                    for (std::size_t p = text.find(' '); p != std::string::npos;
                         p = text.find(' ', p + 1)) {
                        const int width =
                            std::max(measure(std::string_view(text).substr(0, p), font),
                                     measure(std::string_view(text).substr(p + 1), font));
                        if (best == std::string::npos || width < best_width) {
                            best = p;
                            best_width = width;
                        }
                    }
                    if (best != std::string::npos) {
                        text[best] = '^';
                    }
                }
                // Set whenever the Arial try is still too wide, whether or not a blank was
                // replaced.
                font.points = 8;
            }
        }
        caption.text = ViewList::CleanViewName(text, true);
        caption.font = font;
    }
}

const ViewBar::ButtonCaption& ViewBar::Caption(int button) const {
    if (button < 0 || button >= kButtonCount) {
        return kNoCaption;
    }
    return captions_[static_cast<std::size_t>(button)];
}

// --- Actions -------------------------------------------------------------------------------------

bool ViewBar::SelectButton(int button) {
    const int view = ButtonView(button);
    if (view < 0) {
        return false;
    }
    current_ = view;
    LoadViewButtonBar(first_);
    return true;
}

bool ViewBar::RenameButtonView(int button, std::string_view name) {
    const int view = ButtonView(button);
    if (view < 0) {
        return false;
    }
    // Returns true only when the rename succeeded and the view is the current one.
    return views_.RenameView(view, name) && view == current_;
}

bool ViewBar::MoveButtonView(int button, bool to_left) {
    const int view = ButtonView(button);
    if (view < 0) {
        return false;
    }
    // Computed before MoveView swaps the views, so it names the neighbour's old index.
    const int other = to_left ? view - 1 : view + 1;
    if (!views_.MoveView(view, to_left)) {
        return false;
    }
    // The current index follows the moved view: with current 5, moving view 5 left makes current
    // 4; with current 4 (the neighbour), it becomes 5.
    if (current_ == view) {
        current_ = other;
    } else if (current_ == other) {
        current_ = view;
    }
    LoadViewButtonBar(first_);
    return true;
}

ViewBar::DropResult ViewBar::DropOnButton(int button, const std::string& item_name,
                                          const std::vector<int>& indexes) {
    DropResult result;
    const int view = ButtonView(button);
    // Views of a rule kind take no codes: nothing is added and nothing is said.
    if (view < 0 || database::IsComputedViewKind(views_.Kind(view))) {
        return result;
    }
    result.processed = views_.AddTracksToView(view, indexes);
    if (result.processed > 0) {
        result.message = "\"" + item_name + "\" added to \"" +
                         ViewList::CleanViewName(views_.Name(view), false) + "\" View";
        // The comparison is by name, not index, so a different view with the same name also asks
        // for a reload.
        result.reload_current = views_.Name(view) == views_.Name(current_);
    }
    return result;
}

// --- Scrolling -----------------------------------------------------------------------------------

bool ViewBar::ScrollBack(bool big_step) {
    // For example, first 10 and 18 shown give step min(10, 17) = 10 and land on 0; at first 0 the
    // step is 0 and nothing moves.
    const int step = big_step ? std::min(first_, shown_ - 1) : 1;
    if (step <= 0 || first_ - step < 0) {
        return false;
    }
    LoadViewButtonBar(first_ - step);
    return true;
}

bool ViewBar::ScrollForward(bool big_step) {
    // For example, first 60 and 18 shown give step min(6, 17) = 6, reaching 66; at 66 even a step
    // of 1 fails, because 66 + 1 + 18 > 84.
    const int step = big_step ? std::min(kViewCount - shown_ - first_, shown_ - 1) : 1;
    if (step <= 0 || first_ + step + shown_ > kViewCount) {
        return false;
    }
    LoadViewButtonBar(first_ + step);
    return true;
}

void ViewBar::PressScrollButton(bool forward, bool big_step) {
    // Clears any running repeat, including a drag repeat. A press that cannot move arms no repeat,
    // so nothing repeats at an end.
    StopScrollRepeat();
    const bool moved = forward ? ScrollForward(big_step) : ScrollBack(big_step);
    if (moved) {
        repeat_forward_ = forward;
        repeat_big_ = big_step;
        repeat_ticks_ = kPressFirstRepeat;
        repeat_every_ = kPressRepeatEvery;
    }
}

void ViewBar::DragOverScrollButton(bool forward) {
    if (repeat_ticks_ > 0 && repeat_forward_ == forward) {
        return; // already repeating: a drag reports every mouse move
    }
    // A drag in the other direction restarts the count, and drag repeats always use single steps.
    repeat_forward_ = forward;
    repeat_big_ = false;
    repeat_ticks_ = kDragFirstRepeat;
    repeat_every_ = kDragRepeatEvery;
}

void ViewBar::StopScrollRepeat() {
    repeat_ticks_ = 0;
}

bool ViewBar::HiTimerTick() {
    // The counter is decremented before the test, so kPressFirstRepeat = 5 scrolls on the fifth
    // tick and then, with kPressRepeatEvery = 1, on every tick.
    if (repeat_ticks_ <= 0 || --repeat_ticks_ > 0) {
        return false;
    }
    const bool moved = repeat_forward_ ? ScrollForward(repeat_big_) : ScrollBack(repeat_big_);
    // A failed scroll zeroes the counter, ending the repeat at the bar's end.
    repeat_ticks_ = moved ? repeat_every_ : 0;
    return moved;
}

} // namespace jk::library
