#pragma once

#include <QApplication>

namespace jk::test {

// The one QApplication the window tests share (offscreen platform, set by CTest), made on first
// use. Tests that need a fresh application of their own delete and remake it themselves.
inline QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "jk_app_tests";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) {
        new QApplication(argc, argv);
    }
    return *static_cast<QApplication*>(QApplication::instance());
}

} // namespace jk::test
