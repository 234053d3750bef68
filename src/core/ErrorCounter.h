#pragma once

#include <functional>
#include <string>

namespace jk::core {

// Counts the unhandled exceptions that reach the application's handler and ends the program when
// they come too fast: each exception raises the count by one, the one-second task lowers it by
// one, and an exception that takes the count above kMaxErrors ends the process.
// Used from the user-interface thread only.
class ErrorCounter {
public:
    // The count may reach this value without ending the program.
    static constexpr int kMaxErrors = 5;
    // How long the two temporary messages stay, in seconds.
    static constexpr int kShutDownMsgSeconds = 5;
    static constexpr int kErrorMsgSeconds = 4;

    static constexpr const char* kSenderUnknown = "Sender unknown : ";
    static constexpr const char* kShutDownMsg =
        "Excessive errors occurring - Jukora shutting down - Check Event Log.";
    static constexpr const char* kErrorRecordedMsg = "Error recorded - check Event Log";

    // Shows `text` as a red temporary message for `seconds` seconds.
    using RedMessageFn = std::function<void(const std::string& text, int seconds)>;
    // Ends the process at once, without the shut-down sequence. Tests replace it.
    using TerminateFn = std::function<void()>;

    // Starts with a count of 0, no message display and the default terminate function, which
    // ends the process at once with exit code 1.
    ErrorCounter();

    void SetRedMessage(RedMessageFn show);
    // An empty function restores the default.
    void SetTerminate(TerminateFn terminate);

    // Reports one unhandled exception: logs "<sender_name> : <exception_class> : <message>"
    // (important, stamped; "Sender unknown : ..." when `sender_name` is empty), raises the count
    // and either tells the user that an error was recorded or, above kMaxErrors, logs and shows
    // the shut-down message and calls the terminate function. Never throws.
    void AppException(const std::string& sender_name, const std::string& exception_class,
                      const std::string& message);

    // The one-second task: lowers the count by one while it is above 0.
    void OneSecondTick();

    int Count() const { return count_; }

private:
    void ShowRed(const std::string& text, int seconds);

    int count_ = 0;
    RedMessageFn show_red_;
    TerminateFn terminate_;
};

} // namespace jk::core
