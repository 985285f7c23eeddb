#pragma once

#include "app_core_export.h"

#include <QJsonValue>

class MemoryStorage;

namespace zel {
class CommandFactory;
}

// The project as a serving instance hands it to its clients. A client mirrors: it never talks to
// the server's devices, databases or web services itself, so the copy it gets carries no stored
// secret. Every property listed in zel::secretProperties() (written under its property name in
// the object of its "@type") and every statement parameter the catalogue marks secret is written
// as "", and the passwords in a database connection's text ("PWD=", "Password=") as "***". The
// server's own saves are not touched. GUI thread.

// Empties the secrets in every JSON entry of `storage`; entries that hold none, and entries that
// are not JSON, stay byte for byte as they are. `catalogue` names the secret statement
// parameters; without one the program's own catalogue is read.
APP_CORE_EXPORT void emptyMirroredSecrets(MemoryStorage *storage,
                                          zel::CommandFactory *catalogue = nullptr);

// The same for one JSON document, at any depth; `changed` tells whether anything was emptied.
APP_CORE_EXPORT QJsonValue withoutSecrets(const QJsonValue &json, zel::CommandFactory *catalogue,
                                          bool *changed);
