#include "../zeltestobjects.h"

#include "zel/serialize/timebase.h"

#include <QQmlEngine>
#include <QtQuickTest>

// The QML side works on a TestDocument: its history, its owning list of nodes and the list's
// model, driven through the zel.serialize types.
class Setup : public QObject
{
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine *)
    {
        qmlRegisterType<TestDocument>("ZelTest", 1, 0, "TestDocument");
        qmlRegisterUncreatableType<TestNode>("ZelTest", 1, 0, "TestNode", QString());
        // One fixed moment: undo steps come only from explicit clusters here.
        zel::TimeBase::setTestClock([] { return 1000.0; });
    }
};

QUICK_TEST_MAIN_WITH_SETUP(zellistmodel_qml, Setup)

#include "tst_zellistmodel_qml.moc"
