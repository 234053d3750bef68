#pragma once

#include <QApplication>

#include <string>

namespace jk::core {
class ErrorCounter;
}

namespace jk::app {

// The application object. It catches exceptions that escape event handlers, so that one faulty
// handler is logged and counted instead of ending the program, and it supplies the event log with
// the name of the active window and control.
class JkApplication : public QApplication {
    Q_OBJECT

public:
    // Installs the event log's context provider; the destructor removes it.
    JkApplication(int& argc, char** argv);
    ~JkApplication() override;

    // The counter that receives escaped exceptions; not owned, must outlive its use here. Without
    // one, an escaped exception is only logged (important, with a time stamp).
    void SetErrorCounter(jk::core::ErrorCounter* counter) { error_counter_ = counter; }

    bool notify(QObject* receiver, QEvent* event) override;

    // Runs `deliver` (the delivery of one event to `receiver`) and hands any exception escaping it
    // to `counter` (only logged when `counter` is null). Returns what `deliver` returned, or false
    // when it threw.
    template <typename Deliver>
    static bool Guarded(QObject* receiver, jk::core::ErrorCounter* counter, Deliver&& deliver) {
        try {
            return deliver();
        } catch (...) {
            ReportCurrentException(receiver, counter);
            return false;
        }
    }

    // The active window's object name, followed by " . " and the name of its focused control when
    // it has one; empty when no window of the program is active. Off the user-interface thread,
    // where widgets must not be touched, it is always empty.
    static std::string ActiveContext();

    // Readable name of a C++ type as the compiler names it (for example "std::runtime_error").
    static std::string DemangledName(const char* mangled);

private:
    // Reports the exception being handled: the class of a std::exception with its message, or
    // "Unknown" with the thrown type's name. Call only from inside a catch handler.
    static void ReportCurrentException(QObject* receiver, jk::core::ErrorCounter* counter);

    jk::core::ErrorCounter* error_counter_ = nullptr;
};

} // namespace jk::app
