#pragma once
// The main function of a test of the desktop program: the profile goes to a temporary
// configuration folder, the application has the program's names and look.

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

#include "app/app_look.h"

#define ORVANE_GUI_TEST_MAIN(TestClass)                                                            \
    int main(int argc, char** argv) {                                                              \
        QTemporaryDir profile;                                                                     \
        qputenv("XDG_CONFIG_HOME", profile.path().toUtf8());                                       \
        QApplication app(argc, argv);                                                              \
        QApplication::setOrganizationName(QStringLiteral("orvane"));                               \
        QApplication::setApplicationName(QStringLiteral("orvane-config"));                         \
        orvane::app::ApplyLook(app);                                                               \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
