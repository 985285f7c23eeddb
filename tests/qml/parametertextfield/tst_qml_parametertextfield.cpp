#include "../editorfixture.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest>

// What the QML tests cannot do by themselves: the session's locale for a test row, and keys
// that carry a character with no key code of their own (U+202F from a French keyboard
// layout), delivered to the window as the keyboard delivers them.
class Seams : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE void setLocale(const QString &name) { QLocale::setDefault(QLocale(name)); }
    Q_INVOKABLE void typeCharacter(QQuickItem *item, const QString &character)
    {
        if (item && item->window())
            QTest::sendKeyEvent(QTest::Click, item->window(), Qt::Key_unknown, character,
                                Qt::NoModifier);
    }
};

class Setup : public EditorSetup
{
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        EditorSetup::qmlEngineAvailable(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("seams"), new Seams);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_qml_parametertextfield, Setup)

#include "tst_qml_parametertextfield.moc"
