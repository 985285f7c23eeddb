// Serialised type names of the classes this module stores in documents, and of the framework
// classes it stores on their behalf. Namespace-scope statics: they run when the library loads,
// before any program's main.

#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/objectlistmodel.h"

#include <QtQml/QQmlPropertyMap>

namespace {

const zel::JsonTypeRegistration<zel::ObjectListModel> s_objectListModelType(
        QStringLiteral("zel::ObjectListModel"));
const zel::JsonTypeRegistration<QQmlPropertyMap> s_propertyMapType(QStringLiteral("QQmlPropertyMap"));

} // namespace
