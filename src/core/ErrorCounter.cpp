#include "core/ErrorCounter.h"

#include "core/EventLog.h"

#include <cstdlib>

namespace jk::core {
namespace {

// Every log entry is on disk once WriteLog returns, so nothing is lost by ending at once.
void TerminateNow() {
    std::_Exit(1);
}

} // namespace

ErrorCounter::ErrorCounter() : terminate_(TerminateNow) {}

void ErrorCounter::SetRedMessage(RedMessageFn show) {
    show_red_ = std::move(show);
}

void ErrorCounter::SetTerminate(TerminateFn terminate) {
    terminate_ = terminate ? std::move(terminate) : TerminateFn(TerminateNow);
}

void ErrorCounter::ShowRed(const std::string& text, int seconds) {
    if (!show_red_) {
        return;
    }
    try {
        show_red_(text, seconds);
    } catch (...) {
        // The handler of unhandled exceptions must not raise one itself.
    }
}

void ErrorCounter::AppException(const std::string& sender_name, const std::string& exception_class,
                                const std::string& message) {
    try {
        const std::string text = exception_class + " : " + message;
        WriteLog(sender_name.empty() ? kSenderUnknown + text : sender_name + " : " + text, true,
                 true);
        ++count_;
        if (count_ > kMaxErrors) {
            ShowRed(kShutDownMsg, kShutDownMsgSeconds);
            WriteLog(kShutDownMsg, true, true);
            WriteLog("", false, true);
            terminate_();
            return;
        }
        ShowRed(kErrorRecordedMsg, kErrorMsgSeconds);
    } catch (...) {
        // Nothing more can be done without risking a loop of errors.
    }
}

void ErrorCounter::OneSecondTick() {
    if (count_ > 0) {
        --count_;
    }
}

} // namespace jk::core
