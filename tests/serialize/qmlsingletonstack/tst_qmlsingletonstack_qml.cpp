/*
 * Runs the QML tests named qmlsingletonstack and gives them a stackProbe object to fetch
 * singletons through C++ and ask who owns them.
 */
#include "zel/serialize/qmlsingletonstack.h"

#include <QJSEngine>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

// What the QML tests need from C++: the engine's stack and the ownership it gave.
class StackProbe : public QObject
{
    Q_OBJECT

public:
    explicit StackProbe(QQmlEngine *engine)
        : QObject(engine)
        , m_engine(engine)
    {
    }

    Q_INVOKABLE QObject *fetch(const QString &uri, const QString &typeName)
    {
        return zel::QmlSingletonStack::get(m_engine)->instance<QObject>(uri, typeName);
    }

    Q_INVOKABLE bool isCppOwned(QObject *object) const
    {
        // Null counts as not owned by C++.
        return object && QJSEngine::objectOwnership(object) == QJSEngine::CppOwnership;
    }

private:
    QQmlEngine *m_engine;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    // Qt Quick Test finds this slot by its name, so it must not be renamed.
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->rootContext()->setContextProperty("stackProbe", new StackProbe(engine));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(qmlsingletonstack, Setup)

#include "tst_qmlsingletonstack_qml.moc"
