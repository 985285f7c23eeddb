#include "zel/serialize/nameregistry.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

// The objects QML finds through the engine's NameRegistry singleton. They keep their name in
// objectName, so the category tracks them.
class Widget : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
};

class Fixture : public QObject
{
    Q_OBJECT

public:
    Fixture(zel::NameRegistry *registry, QObject *parent)
        : QObject(parent)
        , m_registry(registry)
    {
        m_registry->category<Widget>();
    }

    Q_INVOKABLE QObject *add(const QString &name)
    {
        auto *widget = new Widget(this);
        m_registry->category<Widget>()->trackObject(widget);
        widget->setObjectName(name);
        return widget;
    }
    Q_INVOKABLE void destroyObject(QObject *object) { delete object; }

private:
    zel::NameRegistry *m_registry;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        // Import the module the way the tests do, so that the engine's NameRegistry is the one
        // QML reaches.
        QQmlComponent importer(engine);
        importer.setData("import QtQml\nimport zel.serialize\nQtObject {}", QUrl());
        if (!importer.isReady())
            qFatal("%s", qPrintable(importer.errorString()));
        auto *registry = zel::QmlSingletonStack::get(engine)->instance<zel::NameRegistry>(
            "zel.serialize", "NameRegistry");
        engine->rootContext()->setContextProperty(QStringLiteral("fixture"),
                                                  new Fixture(registry, engine));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(nameregistry, Setup)

#include "tst_nameregistry_qml.moc"
