#pragma once

#include "core/DialogMemory.h"
#include "core/ProgressMessages.h"
#include "core/UserInterface.h"

#include <functional>
#include <string>

namespace jk::core {

// The program's message dialog with remembered answers, the temporary message panel's
// countdown and the busy-cursor nesting. Draws nothing itself: every screen effect goes through
// the UserInterface. Holds references to the interface and the answer memory, which must outlive
// it. Used from the user-interface thread only.
class Dialogs {
public:
    // Receives what is to be logged: message, time-stamp flag, important flag.
    using LogFunction = std::function<void(const std::string&, bool, bool)>;

    // Value of the countdown for a message shown without a time limit.
    static constexpr int kNoLimit = -1;

    // `log` defaults to the event log (WriteLog).
    Dialogs(UserInterface& ui, DialogMemory& memory, LogFunction log = {});

    // Asks the user and returns the modal result of the pressed button (DlgResult). When an
    // answer is remembered for `slot` (2..22) and that answer belongs to one of `buttons`, it is
    // returned at once without showing anything. `offer_remember` shows the boxes that let the
    // user make the pressed button the slot's standing answer; it has no effect for slot 1 or a
    // slot out of range. An empty `buttons` set shows an OK button.
    int MyMessageDlg(const std::string& message, DlgAlign align, DlgKind kind, unsigned buttons,
                     DlgButton default_button, int slot, bool offer_remember);

    // Without anyone to answer (the program was started hidden), MyMessageDlg shows nothing and
    // returns the default button's answer (or, when that is not among the buttons, the first
    // one's), logging the question and the answer taken. Remembered answers still come first.
    void SetUnattended(bool unattended) { unattended_ = unattended; }
    bool Unattended() const { return unattended_; }

    // Shows `message` in the temporary message panel for `seconds` (kNoLimit, or any negative
    // value, for no limit; 0 hides it at the next tick). The same text and kind already shown only
    // restarts the countdown. An empty message hides the panel. A non-empty message is logged
    // (ordinary entry, time-stamped) when `log` is set, and always for the red kind.
    void ShowTempMsg(const std::string& message, TempMsgKind kind, int seconds, bool log);

    // The large temporary message without a time limit, hidden at once when done: how a long
    // step of toolkit-free code shows its progress.
    ProgressMessages LargeProgress();

    // Hides the temporary message. Without `force`, a message shown for 2 seconds or less that
    // still has a countdown running (one without a time limit has none) stays until it has been
    // shown for 2 seconds, and at least one more second.
    void HideTempMsg(bool force);

    // Called once a second by the one-second task: counts the shown time and the countdown and
    // hides the panel when the countdown reaches 0.
    void OneSecondTick();

    // Busy cursor with nesting: the cursor turns busy at the first BeginBusy and back to normal
    // when every BeginBusy has had its EndBusy. Extra EndBusy calls are ignored.
    void BeginBusy();
    void EndBusy();

    bool TempMsgVisible() const { return temp_visible_; }
    const std::string& TempMsg() const { return temp_message_; }
    // Seconds left before the panel hides itself, or kNoLimit.
    int TempMsgCountdown() const { return temp_countdown_; }
    // Whole seconds the current message has been shown for.
    int TempMsgShownFor() const { return temp_shown_for_; }
    int BusyCount() const { return busy_count_; }

private:
    void HideNow();

    UserInterface& ui_;
    DialogMemory& memory_;
    LogFunction log_;

    bool temp_visible_ = false;
    std::string temp_message_;
    TempMsgKind temp_kind_ = TempMsgKind::Large;
    int temp_countdown_ = 0;
    int temp_shown_for_ = 0;

    int busy_count_ = 0;
    bool unattended_ = false;
};

// Shows the busy cursor for the life of the object (nothing without dialogs).
class BusyCursor {
public:
    explicit BusyCursor(Dialogs* dialogs) : dialogs_(dialogs) {
        if (dialogs_ != nullptr) {
            dialogs_->BeginBusy();
        }
    }
    explicit BusyCursor(Dialogs& dialogs) : BusyCursor(&dialogs) {}
    ~BusyCursor() {
        if (dialogs_ != nullptr) {
            dialogs_->EndBusy();
        }
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    Dialogs* dialogs_;
};

} // namespace jk::core
