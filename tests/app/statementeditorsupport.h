#pragma once

// The fixture of the statement editors' QML tests: the statement trees' fixture with `devices`
// beside it, a device tree of its own holding real HTTP clients and dummy devices whose script
// wrapper offers methods over two base classes (overloads, a hidden base method, a slot and a
// signal that are not listed).

#include "statementviewsupport.h"

#include "zel/core/param/contextgroup.h"
#include "zel/core/param/scriptable.h"
#include "zel/drivers/net/httpclient.h"
#include "zel/drivers/soft/dummydevice.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/objectlistmodel.h"

#include <QJSValue>
#include <QMetaType>
#include <QPointer>

namespace ztest {

// The wrapper's base of bases: a method that returns a value, and a second overload of one
// name that the method list leaves out.
class ScriptedBase : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE double level() const { return 0.0; }
    Q_INVOKABLE void calibrate(double span) { Q_UNUSED(span) }
    Q_INVOKABLE void calibrate() {}
};

// Hides the base's `level` with one of its own.
class ScriptedMiddle : public ScriptedBase
{
    Q_OBJECT

public:
    Q_INVOKABLE QString level(int channel) const { return QString::number(channel); }
    Q_INVOKABLE void move(double position, double speed)
    {
        Q_UNUSED(position)
        Q_UNUSED(speed)
    }
};

class ScriptedDevice : public ScriptedMiddle
{
    Q_OBJECT

public:
    Q_INVOKABLE void start() {}
    Q_INVOKABLE int count(const QString &value) const { return int(value.size()); }

public slots:
    void notListedSlot() {}

signals:
    void notListedSignal();
};

// A dummy device that scripts see through ScriptedDevice.
class WrappedDummyDevice : public zel::DummyDevice, public zel::Scriptable
{
    Q_OBJECT
    Q_INTERFACES(zel::Scriptable)

public:
    WrappedDummyDevice(QObject *parent, zel::Context *context)
        : zel::DummyDevice(parent, context)
    {
    }

    QJSValue toScriptValue(zel::ScriptEngine *) override { return QJSValue(); }
    QMetaType scriptType() const override { return QMetaType::fromType<ScriptedDevice *>(); }
};

class StatementEditorSeams : public QObject
{
    Q_OBJECT

public:
    ~StatementEditorSeams() override
    {
        clear();
        // Before the factories it was made with.
        delete m_tree;
    }

    // A real HTTP client named `name` for `host`, at the end of the device tree.
    Q_INVOKABLE QObject *addHttpClient(zel::NameRegistry *registry, const QString &name,
                                       const QString &host)
    {
        auto *client = new zel::HttpClient(nullptr, registry);
        client->setObjectName(name);
        client->setHost(host);
        tree(registry)->deviceTree()->append(client);
        return client;
    }

    // A dummy device of the parameter context `context` named `name`, wrapped for scripts by
    // ScriptedDevice when `wrapped` is set.
    Q_INVOKABLE QObject *addDevice(zel::NameRegistry *registry, zel::Context *context,
                                   const QString &name, bool wrapped)
    {
        zel::DeviceBase *device = wrapped ? new WrappedDummyDevice(nullptr, context)
                                          : new zel::DummyDevice(nullptr, context);
        device->setObjectName(name);
        tree(registry)->deviceTree()->append(device);
        return device;
    }

    // Takes `object` out of the device tree and deletes it (the tree may do so itself).
    Q_INVOKABLE void removeDevice(QObject *object)
    {
        QPointer<QObject> guard(object);
        if (m_tree)
            m_tree->deviceTree()->removeOne(object);
        delete guard.data();
    }

    Q_INVOKABLE void clear()
    {
        if (!m_tree)
            return;
        zel::ObjectListModel *devices = m_tree->deviceTree();
        while (devices->length() > 0) {
            QPointer<QObject> object(devices->get(0));
            devices->remove(0);
            delete object.data();
        }
    }

private:
    zel::ContextGroup *tree(zel::NameRegistry *registry)
    {
        if (!m_tree)
            m_tree = new zel::ContextGroup(this, registry, &m_factories);
        return m_tree;
    }

    zel::ObjectFactoryRegistry m_factories;
    zel::ContextGroup *m_tree = nullptr;
};

// The Quick Test set-up: the statement trees' one, and `devices` in the root context.
class StatementEditorSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable() { m_trees.applicationAvailable(); }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        m_trees.qmlEngineAvailable(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("devices"), &m_devices);
    }
    void cleanupTestCase()
    {
        m_devices.clear();
        m_trees.cleanupTestCase();
    }

private:
    StatementTreeSetup m_trees;
    StatementEditorSeams m_devices;
};

} // namespace ztest
