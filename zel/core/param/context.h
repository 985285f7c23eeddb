#pragma once

#include "zel_core_export.h"

#include "zel/core/io/handletable.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectlistmodel.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

QT_BEGIN_NAMESPACE
class QQmlEngine;
class QJSEngine;
class QQmlPropertyMap;
QT_END_NAMESPACE

namespace zel {

class Controller;
class Device;
class Net;
class ObjectFactoryRegistry;
class Parameter;
class PersistenceManager;
class ScriptEngine;
class Units;

// The registry of the running plant model and the hub through which parameters, devices,
// controllers and components reach the core services.
//
// Every parameter registers here for its whole life and gets a numeric handle; the context is
// also the name category of all parameters (by their `name`), offered to QML as the model
// `namedParameters` and the property map `paramMap`. Devices register for the system's `ready`
// state, controllers for `controllers`. The context owns the script engine in which typed-in
// values and expressions are evaluated, and hands out the singletons it was created with.
// It owns neither parameters, devices nor controllers.
//
// QML singleton of zel.core, created by create() and deleted by the engine's singleton stack.
// GUI thread only; readiness and paramMapChanged are coalesced to one per event-loop pass.
// Names new to paramMap reach it at the next read through paramMap() or the next pass, at the
// latest before paramMapChanged (see DefaultNameCategory).
class ZEL_CORE_EXPORT Context : public DefaultNameCategory
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(zel::ObjectListModel *namedParameters READ namedParameters CONSTANT)
    Q_PROPERTY(zel::ObjectListModel *controllers READ controllers CONSTANT)
    Q_PROPERTY(QQmlPropertyMap *paramMap READ paramMap CONSTANT)
    Q_PROPERTY(bool ready READ ready WRITE setReady NOTIFY readyChanged)
    Q_PROPERTY(QStringList unconnectedOptionalDevices READ unconnectedOptionalDevices
                   NOTIFY unconnectedOptionalDevicesChanged)
    Q_MOC_INCLUDE("zel/core/param/parameter.h")
    Q_MOC_INCLUDE("zel/core/control/controller.h")

public:
    Context(QObject *parent, NameRegistry *nameRegistry,
            ObjectFactoryRegistry *objectFactoryRegistry, Units *units,
            PersistenceManager *persistenceManager, Net *net);
    ~Context() override;

    static Context *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    // Parameters
    HandleTable::Handle registerParameter(Parameter *parameter);
    void unregisterParameter(Parameter *parameter);
    Parameter *parameterByHandle(HandleTable::Handle handle) const;
    const HandleTable &parameterHandles() const { return m_parameters; }

    // Devices
    HandleTable::Handle addDevice(Device *device);
    void removeDevice(Device *device);
    Device *deviceByHandle(HandleTable::Handle handle) const;

    // Controllers
    void addController(Controller *controller);
    bool removeController(Controller *controller);

    NameRegistry *nameRegistry() const { return m_nameRegistry; }
    ObjectFactoryRegistry *objectFactoryRegistry() const { return m_objectFactoryRegistry; }
    Units *units() const { return m_units; }
    PersistenceManager *persistenceManager() const { return m_persistenceManager; }
    Net *net() const { return m_net; }
    ScriptEngine *scriptEngine();

    ObjectListModel *namedParameters() { return model(); }
    ObjectListModel *controllers() { return &m_controllers; }
    QQmlPropertyMap *paramMap() { return map(); }

    bool ready() const { return m_ready; }
    void setReady(bool ready);
    // The names of the devices with readiness "Optional" that are not ready, sorted: they do not
    // hold the system back from `ready`, but their values are not current. Kept with `ready`.
    QStringList unconnectedOptionalDevices() const { return m_unconnectedOptionalDevices; }

    // How long the evaluation of typed-in text may run before it is interrupted.
    int parseTimeLimit() const { return m_parseTimeLimit; }
    void setParseTimeLimit(int milliseconds) { m_parseTimeLimit = milliseconds; }

    void updateName(QObject *object, const QString &oldName, const QString &newName) override;
    // For a caller about to delete everything below root: the rows of namedParameters held by
    // parameters below it leave now, neighbours together (ObjectListModel::removeEvery), so
    // that no row outlives its parameter's start of destruction. Their names stay until each
    // parameter leaves in its destructor, as always.
    void takeRowsBelow(const QObject *root);

    Q_INVOKABLE zel::Parameter *lookupByName(const QString &name) const;
    Q_INVOKABLE QList<zel::Controller *> findController(const zel::Parameter *input,
                                                       const zel::Parameter *output,
                                                       const zel::Parameter *setpoint) const;
    Q_INVOKABLE QList<zel::Controller *> findController(const zel::Parameter *input,
                                                       const zel::Parameter *output) const;
    Q_INVOKABLE QList<zel::Controller *> findController(const zel::Parameter *input) const;
    Q_INVOKABLE QList<zel::Controller *> findController() const;
    Q_INVOKABLE bool hasActiveControllers() const;
    Q_INVOKABLE QString makeUniqueParamName(const QString &hint) const;
    Q_INVOKABLE void paramMapInvalidate(zel::Parameter *param);
    Q_INVOKABLE QVariant evalScript(const QString &code);
    Q_INVOKABLE void dump() const;
    Q_INVOKABLE QVariant parse(const QString &value);
    Q_INVOKABLE QVariant parseRef(const QString &value);

public slots:
    void queueUpdateReady();
    void updateReady();

signals:
    void paramMapChanged();
    void paramRenamed(const QString &oldName, const QString &newName);
    void readyChanged();
    void unconnectedOptionalDevicesChanged();

private:
    // Emits dataChanged for the parameter's row in namedParameters, when it has one.
    void emitRowChanged(QObject *object);
    QVariant evaluateBounded(const QString &value, bool keepReferences);

    HandleTable m_parameters;
    HandleTable m_devices;
    NameRegistry *const m_nameRegistry;
    ObjectFactoryRegistry *const m_objectFactoryRegistry;
    ScriptEngine *m_scriptEngine = nullptr;
    Net *const m_net;
    ObjectListModel m_controllers;
    Units *const m_units;
    PersistenceManager *const m_persistenceManager;
    bool m_ready = false;
    QStringList m_unconnectedOptionalDevices;
    bool m_paramMapChangedQueued = false;
    bool m_updateReadyQueued = true;
    int m_parseTimeLimit = 1000;
};

} // namespace zel
