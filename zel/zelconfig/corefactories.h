#pragma once

#include "zel_zelconfig_export.h"

#include <QtCore/qglobal.h>

QT_BEGIN_NAMESPACE
class QQmlEngine;
QT_END_NAMESPACE

namespace zel {

class Context;
class JsonContext;
class NameRegistry;
class ProcessManager;
class SystemIdProvider;

// Fills the factory registry of `jsonContext` with one factory per core base class, so that
// every core object read from JSON (devices, filters, programs, tables, servers, providers...)
// is built with the long-lived collaborators its constructor needs. The one place these
// registrations are made; the main program calls it once during start-up, after its own
// application factories and before any configuration or project is read.
// `jsonContext` and `context` must not be null (the registry and the Units object are read from
// them here); the other pointers are stored as given and handed to every object built.
ZEL_ZELCONFIG_EXPORT void registerCoreObjectFactories(JsonContext *jsonContext, Context *context,
                                                      ProcessManager *processManager,
                                                      NameRegistry *nameRegistry,
                                                      SystemIdProvider *systemIdProvider);

// The same for a caller that holds only the QML engine: the NameRegistry, JsonContext, Context
// and process manager singletons are asked from the engine directly (nothing is recorded on the
// singleton stack). A singleton the engine cannot give is fatal ("Could not load singleton").
ZEL_ZELCONFIG_EXPORT void registerCoreObjectFactoriesFromEngine(QQmlEngine *engine,
                                                                SystemIdProvider *systemIdProvider);

} // namespace zel
