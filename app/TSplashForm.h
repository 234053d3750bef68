#pragma once

#include <QWidget>

namespace jk::app {

// The window shown while the program starts: its name, version and build.
class TSplashForm : public QWidget {
    Q_OBJECT

public:
    TSplashForm(const QString& program_name, const QString& version, const QString& build);
};

} // namespace jk::app
