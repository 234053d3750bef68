#pragma once

#include <QObject>
#include <functional>

namespace jk::app {

// Tells the program when the system is about to sleep and when it has woken, from logind's
// PrepareForSleep signal on the system bus. Where there is no system bus or no logind (a
// container, a test machine) it stays silent.
class PowerEventListener : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void(bool going_to_sleep)>;

    explicit PowerEventListener(Handler handler, QObject* parent = nullptr);

    // Whether the listener is connected to logind.
    bool Connected() const { return connected_; }

public slots:
    void PrepareForSleep(bool going_to_sleep);

private:
    Handler handler_;
    bool connected_ = false;
};

} // namespace jk::app
