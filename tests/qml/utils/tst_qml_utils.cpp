#include "zel/utils/zelqml.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

// Gives every test engine a private folder as "tempDir", holding "stored.json": the settings file
// that the ZelSettings test loads before its scene completes.
class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        // Qt finds an enumeration by its name only once it has been registered.
        qRegisterMetaType<zel::Qml::PropertyListFlags>();
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        auto *folder = new QTemporaryDir;
        connect(engine, &QObject::destroyed, [folder] { delete folder; });
        QFile stored(folder->filePath(QStringLiteral("stored.json")));
        if (stored.open(QIODevice::WriteOnly)) {
            stored.write(R"({
  "objectName": "elsewhere.json",
  "count": 7,
  "label": "from file",
  "unknown": true
})");
        }
        engine->rootContext()->setContextProperty(QStringLiteral("tempDir"), folder->path());
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_qml_utils, Setup)
#include "tst_qml_utils.moc"
