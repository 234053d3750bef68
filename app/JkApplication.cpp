#include "JkApplication.h"

#include "core/ErrorCounter.h"
#include "core/EventLog.h"

#include <QThread>
#include <QWidget>

#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <memory>
#include <typeinfo>

namespace jk::app {
namespace {

// A component is named by its object name; an unnamed one by its class so the log still says
// where the fault happened.
std::string ComponentName(const QObject* object) {
    if (object == nullptr) {
        return {};
    }
    const QString name = object->objectName();
    return name.isEmpty() ? std::string(object->metaObject()->className()) : name.toStdString();
}

} // namespace

JkApplication::JkApplication(int& argc, char** argv) : QApplication(argc, argv) {
    jk::core::EventLog::Instance().SetContextProvider(&JkApplication::ActiveContext);
}

JkApplication::~JkApplication() {
    jk::core::EventLog::Instance().SetContextProvider(nullptr);
}

std::string JkApplication::ActiveContext() {
    const QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread()) {
        return {};
    }
    const QWidget* window = QApplication::activeWindow();
    if (window == nullptr) {
        return {};
    }
    std::string context = ComponentName(window);
    const QWidget* control = window->focusWidget();
    if (control != nullptr && control != window) {
        context += " . " + ComponentName(control);
    }
    return context;
}

std::string JkApplication::DemangledName(const char* mangled) {
    if (mangled == nullptr) {
        return "Unknown";
    }
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> readable(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return (status == 0 && readable) ? std::string(readable.get()) : std::string(mangled);
}

bool JkApplication::notify(QObject* receiver, QEvent* event) {
    return Guarded(receiver, error_counter_, [&] { return QApplication::notify(receiver, event); });
}

void JkApplication::ReportCurrentException(QObject* receiver, jk::core::ErrorCounter* counter) {
    // Reporting must not raise a second exception out of the event loop.
    try {
        std::string exception_class;
        std::string message;
        try {
            throw;
        } catch (const std::exception& e) {
            exception_class = DemangledName(typeid(e).name());
            message = e.what();
        } catch (...) {
            // Not a std::exception: the class is unknown, but the thrown type still helps.
            const std::type_info* type = abi::__cxa_current_exception_type();
            exception_class = "Unknown";
            message = type ? DemangledName(type->name()) : std::string();
        }
        const std::string sender = ComponentName(receiver);
        if (counter != nullptr) {
            counter->AppException(sender, exception_class, message);
            return;
        }
        const std::string text = exception_class + " : " + message;
        jk::core::WriteLog(sender.empty() ? jk::core::ErrorCounter::kSenderUnknown + text
                                          : sender + " : " + text,
                           true, true);
    } catch (...) {
        // The report is lost; the program goes on.
    }
}

} // namespace jk::app
