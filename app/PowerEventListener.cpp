/*
 * Passes logind's PrepareForSleep signal from the system bus to the handler given at construction:
 * true as the system goes to sleep, false once it has woken.
 */
#include "PowerEventListener.h"

#include <QDBusConnection>

namespace jk::app {

PowerEventListener::PowerEventListener(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
    QDBusConnection bus = QDBusConnection::systemBus();
    // Without a connected system bus, connected_ stays false and the handler is never called.
    if (bus.isConnected()) {
        connected_ = bus.connect("org.freedesktop.login1", "/org/freedesktop/login1",
                                 "org.freedesktop.login1.Manager", "PrepareForSleep", this,
                                 SLOT(PrepareForSleep(bool)));
    }
}

void PowerEventListener::PrepareForSleep(bool going_to_sleep) {
    // An empty handler is allowed; the signal is then dropped.
    if (handler_) {
        handler_(going_to_sleep);
    }
}

} // namespace jk::app
