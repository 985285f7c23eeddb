#pragma once

// The main of the dashboard's pixel tests: a home of their own, the program's process set-up
// and style, then the cases of `TestObject`.

#include "../app/temporaryhome.h"

#include "app/main/startup.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#define ZTEST_PIXELS_MAIN(TestObject)                                                              \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        QTemporaryDir home;                                                                        \
        ztest::useTemporaryHome(home.path());                                                      \
        setUpProcess();                                                                            \
        QGuiApplication application(argc, argv);                                                   \
        configureStyle(application);                                                               \
        TestObject test;                                                                           \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
