#pragma once
// One QApplication for the whole ui test program (QT_QPA_PLATFORM=offscreen).

#include <QApplication>

namespace uitest {

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

}  // namespace uitest
