/*
 * Keeps parameters reachable by handle and by name, and turns bursts of changes into single
 * signals. create() collects the services from the singleton stack and the constructor stores
 * them. A handle is resolved through m_parameters, a name through the inherited category.
 * updateName() keeps the second path in step: it emits paramRenamed at once but leaves
 * paramMapChanged to the next event-loop pass. Readiness updates are deferred in the same way
 * behind a flag of their own, so both need a running event loop.
 */
#include "zel/core/param/context.h"

#include "zel/core/param/parameter.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/core/units/units.h"
#include "zel/net/net.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QDebug>
#include <QMetaEnum>
#include <QQmlEngine>
#include <QTimer>

void qml_register_types_zel_net();
void qml_register_types_zel_serialize();

namespace zel {

Context::Context(QObject *parent, NameRegistry *nameRegistry,
                 ObjectFactoryRegistry *objectFactoryRegistry, Units *units,
                 PersistenceManager *persistenceManager, Net *net)
    : DefaultNameCategory(parent)
    , m_nameRegistry(nameRegistry)
    , m_objectFactoryRegistry(objectFactoryRegistry)
    , m_net(net)
    , m_units(units)
    , m_persistenceManager(persistenceManager)
{
    // The flag starts out true in the class, so queueUpdateReady() calls made before the first
    // event-loop pass fold into this one instead of adding timers.
    QTimer::singleShot(0, this, [this] {
        m_updateReadyQueued = false;
        updateReady();
    });
}

Context *Context::create(QQmlEngine *engine, QJSEngine *scriptEngine)
{
    Q_UNUSED(scriptEngine)
    // The singletons come from other modules, which the importing QML need not have loaded.
    QmlSingletonStack::importModule(engine, "zel.net", "Net", &qml_register_types_zel_net);
    QmlSingletonStack::importModule(engine, "zel.serialize", "NameRegistry",
                                    &qml_register_types_zel_serialize);
    QmlSingletonStack *stack = QmlSingletonStack::get(engine);
    auto *net = stack->instance<Net>("zel.net", "Net");
    auto *persistenceManager
        = stack->instance<PersistenceManager>("zel.core", "PersistenceManager");
    auto *units = stack->instance<Units>("zel.core", "Units");
    auto *factories
        = stack->instance<ObjectFactoryRegistry>("zel.serialize", "ObjectFactoryRegistry");
    auto *names = stack->instance<NameRegistry>("zel.serialize", "NameRegistry");
    auto *context = new Context(nullptr, names, factories, units, persistenceManager, net);
    // The services were fetched first and so are recorded before the context; the stack deletes
    // the later entry first, which keeps them alive while the context goes.
    stack->push(context);
    return context;
}

// ---------------------------------------------------------------------------------------------
// Registration

HandleTable::Handle Context::registerParameter(Parameter *parameter)
{
    return m_parameters.add(parameter);
}

void Context::unregisterParameter(Parameter *parameter)
{
    // The handle is read from the parameter itself, so this has to run while the object is still
    // intact.
    if (parameter)
        m_parameters.remove(parameter->handle());
}

Parameter *Context::parameterByHandle(HandleTable::Handle handle) const
{
    // The static cast holds because registerParameter() is the one place that adds to this table;
    // devices have their own.
    return static_cast<Parameter *>(m_parameters.at(handle));
}

// ---------------------------------------------------------------------------------------------
// Names

void Context::updateName(QObject *object, const QString &oldName, const QString &newName)
{
    // A parameter leaves in its own destructor, before it is gone.
    const bool parameter = qobject_cast<Parameter *>(object);
    if (parameter)
        updateNameOfSelfLeaving(object, oldName, newName);
    else
        DefaultNameCategory::updateName(object, oldName, newName);
    // True for a rename such as "a" to "b", where the row stays and only its data changes. From
    // empty to "b", or from "b" to empty, the name enters or leaves, which is no data change.
    if (oldName.isEmpty() == newName.isEmpty() && parameter)
        emitRowChanged(object);
    // No object holds the empty name (registering under it is leaving): a whole tree leaving
    // or entering spares one look-up per parameter.
    if (!oldName.isEmpty() && lookup(oldName))
        emit paramRenamed(QString(), oldName);
    // Renaming "a" to "b" reports "b" here; "a" is reported above only if some object still
    // answers to it after the change.
    if (!newName.isEmpty() && lookup(newName))
        emit paramRenamed(QString(), newName);
    if (!m_paramMapChangedQueued) {
        m_paramMapChangedQueued = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before the signal goes out, so that a rename made by a listener queues a
            // further pass instead of being lost.
            m_paramMapChangedQueued = false;
            // Listeners may keep the map pointer: they see every name registered before.
            flushPendingNames();
            emit paramMapChanged();
        });
    }
}

void Context::takeRowsBelow(const QObject *root)
{
    if (!root)
        return;
    // Only parameters: they leave in their own destructor, which then finds no row to take.
    // Other objects keep their rows until the category's watch of their destruction.
    namedParameters()->removeEvery([root](QObject *object) {
        if (!qobject_cast<Parameter *>(object))
            return false;
        // Climbs the whole parent chain, since a parameter may sit several levels below root; root
        // itself does not count as below.
        for (const QObject *above = object->parent(); above; above = above->parent()) {
            if (above == root)
                return true;
        }
        return false;
    });
}

void Context::emitRowChanged(QObject *object)
{
    // Only registered (named) objects have a row; spare the scan for the others.
    if (!reverse().contains(object))
        return;
    ObjectListModel *model = namedParameters();
    const int row = model->indexOf(object);
    if (row < 0)
        return;
    const QModelIndex index = model->index(row, 0);
    // In Qt an empty role list means that any role may have changed, so views re-read the entire
    // row.
    emit model->dataChanged(index, index, {});
}

Parameter *Context::lookupByName(const QString &name) const
{
    return qobject_cast<Parameter *>(lookup(name));
}

QString Context::makeUniqueParamName(const QString &hint) const
{
    // The result is free at the time of the call but not reserved: two calls with the same hint
    // return the same name until one of them is registered.
    QString base = hint;
    for (QChar &c : base) {
        if (!c.isLetterOrNumber())
            c = QLatin1Char('_');
    }
    QString candidate = base;
    // "flow rate" becomes "flow_rate"; if that is taken, "flow_rate_1" is tried, then
    // "flow_rate_2". Chaining arg() works because a percent sign in the hint has already become an
    // underscore, so the base cannot bring a place marker of its own.
    for (int n = 1; lookup(candidate); ++n)
        candidate = QStringLiteral("%1_%2").arg(base).arg(n);
    return candidate;
}

void Context::paramMapInvalidate(Parameter *param)
{
    if (param)
        emitRowChanged(param);
}

// ---------------------------------------------------------------------------------------------
// Readiness

void Context::setReady(bool ready)
{
    // Setting the same value again stays silent, so readyChanged always means a real change.
    if (m_ready == ready)
        return;
    m_ready = ready;
    emit readyChanged();
}

void Context::queueUpdateReady()
{
    if (m_updateReadyQueued)
        return;
    m_updateReadyQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Reset before the update runs, so that a request made during it gets a pass of its own.
        m_updateReadyQueued = false;
        updateReady();
    });
}

void Context::dump() const
{
    m_parameters.dump();
    m_devices.dump();
    const QMetaEnum ids = QMetaEnum::fromType<Parameter::ComponentId>();
    for (int k = 0; k < ids.keyCount(); ++k) {
        const int type = ids.value(k);
        int count = 0;
        m_parameters.forEach([&count, type](HandleTable::Handle, QObject *object) {
            // A parameter with several components is counted once under each, so the counts can
            // add up to more than the number of parameters.
            if (static_cast<Parameter *>(object)->getComponent(Parameter::ComponentId(type)))
                ++count;
        });
        qInfo() << ids.key(k) << count;
    }
}

} // namespace zel
