/*
 * Entry point for a Qt Quick Test run: the framework calls the setup object's slots, first once
 * the application exists, then for each QML engine it creates. The first slot redirects the home
 * and fixes the locale; the second prepares the engine and exposes one shared helper object to the
 * QML tests as `seams`.
 */
#include "tests/app/temporaryhome.h"
#include "zelconfig/configstartup.h"

#include <QLocale>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest>

// What the QML tests cannot reach by themselves: the popups open on a window, the temporary
// folder.
class Seams : public QObject
{
    Q_OBJECT

public:
    explicit Seams(const QString &root) : m_root(root) { }

    Q_INVOKABLE QObjectList openPopups(QQuickWindow *window) const
    {
        QObjectList open;
        if (!window)
            return open;
        const QList<QObject *> objects = window->findChildren<QObject *>();
        for (QObject *object : objects) {
            // Matched by class name, so subclasses such as dialogs and menus count too, without
            // needing Qt's private popup header.
            if (object->inherits("QQuickPopup") && object->property("visible").toBool())
                open.append(object);
        }
        return open;
    }

    Q_INVOKABLE QString root() const { return m_root; }

    // A key press on `window` as the platform delivers it, shortcuts first.
    Q_INVOKABLE void keyClick(QQuickWindow *window, int key, int modifiers) const
    {
        QTest::keyClick(window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    }

private:
    QString m_root;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        ztest::useTemporaryHome(m_home.path());
        // Keeps number and date formatting independent of the machine's locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        prepareConfigEngine(*engine);
        engine->rootContext()->setContextProperty(QStringLiteral("seams"), &m_seams);
    }

private:
    // Must stay declared before m_seams, whose initializer reads its path.
    QTemporaryDir m_home;
    Seams m_seams { m_home.path() };
};

QUICK_TEST_MAIN_WITH_SETUP(zelconfig_window, Setup)

#include "tst_zelconfig_window.moc"
