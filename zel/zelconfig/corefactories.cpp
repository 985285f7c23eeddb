/*
 * Tells the JSON object registry which long-lived objects to pass to the constructors of core
 * classes. The work is a list of registrations made on the registry of one JsonContext, and no
 * core object is built while they are made. A caller that has only a QML engine enters through the
 * second function, which fetches four singletons by type id and passes them on to the first. The
 * engine's modules must be registered by then, or the lookup ends the program.
 */
#include "zel/zelconfig/corefactories.h"

#include "zel/automation/processmanager.h"
#include "zel/automation/program.h"
#include "zel/automation/trigger.h"
#include "zel/core/devices/devicebase.h"
#include "zel/core/filters/filter.h"
#include "zel/core/filters/pidcontroller.h"
#include "zel/core/param/context.h"
#include "zel/core/param/contextgroup.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/persistenceprovider.h"
#include "zel/core/param/systemidprovider.h"
#include "zel/core/tables/table.h"
#include "zel/core/units/units.h"
#include "zel/drivers/db/dbconnection.h"
#include "zel/drivers/net/httpclient.h"
#include "zel/drivers/modbus/modbusbridge.h"
#include "zel/drivers/modbus/modbusserver.h"
#include "zel/drivers/soft/modularcontroller.h"
#include "zel/history/reporttemplate.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QDebug>
#include <QJSValue>
#include <QQmlEngine>

namespace zel {

namespace {

// The engine's singleton `typeName` of module `uri`, or the end of the program: the factories
// would otherwise hand a null collaborator to every object read later.
template<typename T> T *engineSingleton(QQmlEngine *engine, const char *uri, const char *typeName)
{
    // The id is negative when the engine's type system does not know this name in version 1.0 of
    // the module.
    const int typeId = qmlTypeId(uri, 1, 0, typeName);
    T *object = nullptr;
    // Asking for the instance also creates the singleton if the engine has not made it yet.
    if (typeId >= 0)
        object = qobject_cast<T *>(engine->singletonInstance<QJSValue>(typeId).toQObject());
    // Three failures meet here: no type id, no object from the engine, or an object of a class
    // other than T, which the cast turns into null.
    if (!object) {
        // Qt 6.4 has no streaming qFatal(): build the text with the debug stream, then end.
        QString text;
        // The temporary stream writes into the text by the end of this statement. For Context it
        // reads: zel::registerCoreObjectFactoriesFromEngine Could not load singleton "zel.core"
        // "Context".
        QDebug(&text) << "zel::registerCoreObjectFactoriesFromEngine"
                      << "Could not load singleton" << QString::fromLatin1(uri)
                      << QString::fromLatin1(typeName);
        qFatal("%s", qPrintable(text.trimmed()));
    }
    // Not null here, since qFatal does not return; callers need no check.
    return object;
}

} // namespace

// The collaborators are kept as bare pointers, so they must outlive every read that uses the
// registry.
void registerCoreObjectFactories(JsonContext *jsonContext, Context *context,
                                 ProcessManager *processManager, NameRegistry *nameRegistry,
                                 SystemIdProvider *systemIdProvider)
{
    Q_ASSERT_X(jsonContext, "registerCoreObjectFactories", "jsonContext");
    Q_ASSERT_X(context, "registerCoreObjectFactories", "context");
    ObjectFactoryRegistry *registry = jsonContext->factoryRegistry();
    Q_ASSERT_X(registry, "registerCoreObjectFactories", "factoryRegistry");

    // A factory also serves every class derived from its class, so one row covers a family
    // (every device driver under DeviceBase, every filter under Filter).
    registry->registerDefaultFactory<ContextGroup, NameRegistry *, ObjectFactoryRegistry *>(
            nameRegistry, registry);
    // After the class come the constructor's argument types, then the values to store for them.
    registry->registerDefaultFactory<DbConnection, NameRegistry *>(nameRegistry);
    registry->registerDefaultFactory<DeviceBase, Context *>(context);
    registry->registerDefaultFactory<Filter, Context *>(context);
    registry->registerDefaultFactory<ModbusBridge, NameRegistry *>(nameRegistry);
    registry->registerDefaultFactory<ModbusServer, NameRegistry *>(nameRegistry);
    registry->registerDefaultFactory<ModularController, Context *>(context);
    registry->registerDefaultFactory<Parameter, Context *>(context);
    registry->registerDefaultFactory<Program, ProcessManager *>(processManager);
    // Program arguments keep the Units the context holds now, for the whole run.
    registry->registerDefaultFactory<ProgramArgument, Units *>(context->units());
    registry->registerDefaultFactory<Table, Context *>(context);
    registry->registerDefaultFactory<Trigger, ProcessManager *>(processManager);
    registry->registerDefaultFactory<HttpClient, NameRegistry *>(nameRegistry);
    // prepareConfigEngine makes this registration itself with its Config object, so a change to
    // these constructor arguments concerns both places.
    registry->registerDefaultFactory<PersistenceProvider, SystemIdProvider *>(systemIdProvider);
    registry->registerDefaultFactory<ReportTemplate, NameRegistry *>(nameRegistry);
    registry->registerDefaultFactory<PIDController, Context *>(context);
}

void registerCoreObjectFactoriesFromEngine(QQmlEngine *engine, SystemIdProvider *systemIdProvider)
{
    auto *nameRegistry = engineSingleton<NameRegistry>(engine, "zel.serialize", "NameRegistry");
    auto *jsonContext = engineSingleton<JsonContext>(engine, "zel.serialize", "JsonContext");
    auto *context = engineSingleton<Context>(engine, "zel.core", "Context");
    // The QML name differs from the C++ class: ProcessManager is found as Programs.
    auto *processManager = engineSingleton<ProcessManager>(engine, "zel.automation", "Programs");
    registerCoreObjectFactories(jsonContext, context, processManager, nameRegistry,
                                systemIdProvider);
}

} // namespace zel
