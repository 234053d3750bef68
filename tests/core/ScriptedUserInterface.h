#pragma once

#include "core/UserInterface.h"

#include <deque>
#include <string>
#include <vector>

namespace jk::core {

// A UserInterface for tests: the message dialog takes its answers from a queue, and every call
// is recorded so a test can check what the user would have seen.
class ScriptedUserInterface : public UserInterface {
public:
    struct Answer {
        int result = mrNone;
        bool remember = false; // the user ticked the box beside the pressed button
    };

    struct DlgCall {
        std::string message;
        DlgAlign align = DlgAlign::Left;
        DlgKind kind = DlgKind::Warning;
        unsigned buttons = 0;
        DlgButton default_button = mbOK;
        bool offer_remember = false;
    };

    // One call to the temporary message panel; `shown` is false for a hide.
    struct PanelCall {
        bool shown = false;
        std::string message;
        TempMsgKind kind = TempMsgKind::Large;
    };

    // Queues the next answer of the message dialog.
    void QueueAnswer(int result, bool remember = false) { answers_.push_back({result, remember}); }

    // With the queue empty the dialog answers with the default button's result, as a user
    // pressing Enter would, and counts the call as unanswered.
    int ShowMessageDlg(const std::string& message, DlgAlign align, DlgKind kind, unsigned buttons,
                       DlgButton default_button, bool offer_remember, bool& remember) override {
        dialogs.push_back({message, align, kind, buttons, default_button, offer_remember});
        if (answers_.empty()) {
            ++unanswered;
            remember = false;
            return ResultOf(default_button);
        }
        const Answer answer = answers_.front();
        answers_.pop_front();
        remember = answer.remember;
        return answer.result;
    }

    void ShowTempMsgPanel(const std::string& message, TempMsgKind kind) override {
        panel.push_back({!message.empty(), message, kind});
        panel_visible = !message.empty();
        panel_text = message;
    }

    void HideTempMsgPanel() override {
        panel.push_back({false, {}, TempMsgKind::Large});
        panel_visible = false;
        panel_text.clear();
    }

    void SetBusyCursor(bool busy) override {
        busy_calls.push_back(busy);
        busy_cursor = busy;
    }

    std::size_t PendingAnswers() const { return answers_.size(); }

    static int ResultOf(DlgButton button) {
        switch (button) {
        case mbYes:
            return mrYes;
        case mbNo:
            return mrNo;
        case mbOK:
            return mrOk;
        case mbCancel:
            return mrCancel;
        case mbAbort:
            return mrAbort;
        case mbRetry:
            return mrRetry;
        case mbIgnore:
            return mrIgnore;
        case mbAll:
            return mrAll;
        case mbNoToAll:
            return mrNoToAll;
        case mbYesToAll:
            return mrYesToAll;
        case mbHelp:
            return mrHelp;
        default:
            return mrCancel;
        }
    }

    // Recorded calls, oldest first, and the state they leave.
    std::vector<DlgCall> dialogs;
    std::vector<PanelCall> panel;
    std::vector<bool> busy_calls;
    int unanswered = 0;
    bool panel_visible = false;
    std::string panel_text;
    bool busy_cursor = false;

private:
    std::deque<Answer> answers_;
};

} // namespace jk::core
