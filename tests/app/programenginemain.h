#pragma once

#include "shellenginesupport.h"
#include "temporaryhome.h"

#include "app/main/startup.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QTemporaryDir>
#include <QTest>

namespace ztest {

// The main of a test that runs over the program's own engine: a temporary home (handed out in
// `home` while the test runs), the process set up as the program sets itself up, the engine with
// its singletons and, with `window`, the main window loaded; `Test` is made from the engine and
// the singletons.
template <typename Test>
int runOverTheProgramsEngine(int argc, char **argv, QTemporaryDir *&home, bool window)
{
    QTemporaryDir folder;
    home = &folder;
    useTemporaryHome(folder.path());
    setUpProcess();
    QGuiApplication application(argc, argv);
    int result = 1;
    {
        QQmlApplicationEngine engine;
        configureEngine(engine);
        const StartupSingletons singletons = prepareEngineAsTheProgram(engine);
        if (window)
            loadMainWindow(engine);
        Test test(engine, singletons);
        result = QTest::qExec(&test, argc, argv);
    }
    home = nullptr;
    return result;
}

} // namespace ztest
