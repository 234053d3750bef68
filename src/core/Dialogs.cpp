/*
 * Answers message dialogs from a remembered answer, from the default button when unattended, or by
 * asking the UserInterface. It also runs the temporary panel's state through ShowTempMsg,
 * HideTempMsg and the once-a-second OneSecondTick. That state is kept in temp_visible_,
 * temp_message_, temp_kind_, temp_countdown_ and temp_shown_for_, and HideNow resets it.
 * busy_count_ nests BeginBusy and EndBusy, so only the outermost pair changes the cursor.
 */
#include "core/Dialogs.h"

#include "core/EventLog.h"

#include <algorithm>
#include <utility>

namespace jk::core {

namespace {

// The button that gives `result`, or 0 when no single button does.
unsigned ButtonForResult(int result) {
    switch (result) {
    case mrOk:
        return mbOK;
    case mrCancel:
        return mbCancel;
    case mrAbort:
        return mbAbort;
    case mrRetry:
        return mbRetry;
    case mrIgnore:
        return mbIgnore;
    case mrYes:
        return mbYes;
    case mrNo:
        return mbNo;
    case mrAll:
        return mbAll;
    case mrNoToAll:
        return mbNoToAll;
    case mrYesToAll:
        return mbYesToAll;
    default:
        return 0;
    }
}

struct ButtonInfo {
    unsigned button;
    int result;
    const char* name;
};

constexpr ButtonInfo kButtons[] = {
    {mbYes, mrYes, "Yes"},
    {mbNo, mrNo, "No"},
    {mbOK, mrOk, "OK"},
    {mbCancel, mrCancel, "Cancel"},
    {mbAbort, mrAbort, "Abort"},
    {mbRetry, mrRetry, "Retry"},
    {mbIgnore, mrIgnore, "Ignore"},
    {mbAll, mrAll, "All"},
    {mbNoToAll, mrNoToAll, "No to All"},
    {mbYesToAll, mrYesToAll, "Yes to All"},
    {mbHelp, mrHelp, "Help"},
};

// The first line of a message, for the log.
std::string FirstLine(const std::string& message) {
    const std::size_t end = message.find_first_of("\r\n");
    // A cut message is marked with " ..."; a message without a line break is logged whole.
    return end == std::string::npos ? message : message.substr(0, end) + " ...";
}

} // namespace

Dialogs::Dialogs(UserInterface& ui, DialogMemory& memory, LogFunction log)
    : ui_(ui), memory_(memory), log_(std::move(log)) {
    // An empty LogFunction falls back to the event log, so log_ can be called later without a
    // check.
    if (!log_) {
        log_ = [](const std::string& message, bool stamp, bool important) {
            WriteLog(message, stamp, important);
        };
    }
}

int Dialogs::MyMessageDlg(const std::string& message, DlgAlign align, DlgKind kind,
                          unsigned buttons, DlgButton default_button, int slot,
                          bool offer_remember) {
    // Zero buttons is treated as OK, so the remembered-answer check and the unattended choice have
    // a button to match.
    if (buttons == 0) {
        buttons = mbOK;
    }
    const bool slot_remembers = DialogMemory::IsRememberableSlot(slot);
    if (slot_remembers) {
        // A remembered answer from a damaged settings file, or one left from a dialog that has
        // since changed its buttons, must not answer a question it was never given for.
        const int remembered = memory_.Answer(slot);
        const unsigned button = ButtonForResult(remembered);
        // For example, a remembered mrYes (button mbYes) is returned only when mbYes is among
        // `buttons`; otherwise the question is asked as if nothing were remembered.
        if (button != 0 && (buttons & button) != 0) {
            return remembered;
        }
    }

    if (unattended_) {
        // Nobody sees the dialog: pressing its default button is what a user at the screen
        // would most likely do, and waiting would hang the program.
        const ButtonInfo* taken = nullptr;
        // Takes the first offered button in kButtons order and replaces it only with the default
        // button. The default therefore wins when it is offered; when it is not, Yes comes before
        // No, and No before OK.
        for (const ButtonInfo& info : kButtons) {
            if ((buttons & info.button) != 0 &&
                (taken == nullptr || info.button == static_cast<unsigned>(default_button))) {
                taken = &info;
            }
        }
        log_("No one to answer the question \"" + FirstLine(message) + "\" : its default answer " +
                 taken->name + " was taken",
             true, true);
        return taken->result;
    }

    bool remember = false;
    const int result = ui_.ShowMessageDlg(message, align, kind, buttons, default_button,
                                          offer_remember && slot_remembers, remember);
    if (remember && offer_remember && slot_remembers) {
        memory_.Remember(slot, result);
    }
    return result;
}

void Dialogs::ShowTempMsg(const std::string& message, TempMsgKind kind, int seconds, bool log) {
    // Any negative seconds value becomes kNoLimit, so -5 means no limit just as -1 does.
    const int countdown = seconds < 0 ? kNoLimit : seconds;
    if (message.empty()) {
        HideNow();
        return;
    }
    // The same text and kind only resets the countdown: the shown time, the panel and the log are
    // left as they are.
    if (temp_visible_ && message == temp_message_ && kind == temp_kind_) {
        temp_countdown_ = countdown;
        return;
    }
    temp_visible_ = true;
    temp_message_ = message;
    temp_kind_ = kind;
    temp_countdown_ = countdown;
    temp_shown_for_ = 0;
    ui_.ShowTempMsgPanel(message, kind);
    if (log || kind == TempMsgKind::Red) {
        log_(message, true, false);
    }
}

ProgressMessages Dialogs::LargeProgress() {
    // Both callbacks capture this, so the returned ProgressMessages must not be used after this
    // Dialogs is gone.
    return {[this](const std::string& message) {
                ShowTempMsg(message, TempMsgKind::Large, kNoLimit, false);
            },
            [this] { HideTempMsg(true); }};
}

void Dialogs::HideTempMsg(bool force) {
    if (!temp_visible_) {
        return;
    }
    // Hides at once when forced, when shown for more than 2 seconds, or when the countdown is
    // kNoLimit or 0. Otherwise the panel stays 2 - shown seconds, but at least 1: shown 0 gives 2
    // more seconds, while shown 1 or 2 gives 1 more.
    if (force || temp_shown_for_ > 2 || temp_countdown_ < 1) {
        HideNow();
        return;
    }
    temp_countdown_ = std::max(1, 2 - temp_shown_for_);
}

void Dialogs::OneSecondTick() {
    if (!temp_visible_) {
        return;
    }
    ++temp_shown_for_;
    // A message without a time limit only counts its shown time and stays until hidden explicitly.
    if (temp_countdown_ == kNoLimit) {
        return;
    }
    temp_countdown_ = std::max(0, temp_countdown_ - 1);
    if (temp_countdown_ == 0) {
        HideNow();
    }
}

void Dialogs::BeginBusy() {
    // Only the step from 0 to 1 turns the cursor busy; nested calls just count.
    if (++busy_count_ == 1) {
        ui_.SetBusyCursor(true);
    }
}

void Dialogs::EndBusy() {
    // An unmatched EndBusy leaves the count at 0 instead of taking it negative.
    if (busy_count_ < 1) {
        return;
    }
    if (--busy_count_ < 1) {
        ui_.SetBusyCursor(false);
    }
}

void Dialogs::HideNow() {
    // The interface is called only when the panel was showing, so hiding an already hidden panel
    // draws nothing; temp_kind_ is left as it was.
    const bool was_visible = temp_visible_;
    temp_visible_ = false;
    temp_message_.clear();
    temp_countdown_ = 0;
    temp_shown_for_ = 0;
    if (was_visible) {
        ui_.HideTempMsgPanel();
    }
}

} // namespace jk::core
