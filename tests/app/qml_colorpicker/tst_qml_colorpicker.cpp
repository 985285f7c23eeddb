#include "../shellenginesupport.h"
#include "../temporaryhome.h"

#include <QLocale>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

// What the QML cases need beyond the singletons: the platform colour dialogs that a dialog has
// opened below itself, which QML cannot reach by name.
class TestSeams : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE QObjectList colorDialogsBelow(QObject *owner) const
    {
        QObjectList found;
        if (!owner)
            return found;
        const QObjectList below = owner->findChildren<QObject *>();
        for (QObject *object : below) {
            if (object->inherits("QQuickColorDialog"))
                found.append(object);
        }
        return found;
    }
};

// HOME and the configuration folders lie in a temporary folder; the engine gets the program's
// modules, singletons and object factories as the start-up hands them out.
class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        ztest::useTemporaryHome(m_home.path());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        ztest::prepareEngineAsTheProgram(*engine);
        engine->rootContext()->setContextProperty(QStringLiteral("seams"), &m_seams);
    }

private:
    QTemporaryDir m_home;
    TestSeams m_seams;
};

QUICK_TEST_MAIN_WITH_SETUP(qml_colorpicker, Setup)

#include "tst_qml_colorpicker.moc"
