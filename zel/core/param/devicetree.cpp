#include "zel/core/param/devicetree.h"

#include "zel/core/param/context.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsonreader.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/jsonwriter.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QDebug>
#include <QJsonObject>
#include <QQmlEngine>

#include <cmath>
#include <limits>

namespace zel {

namespace {

const JsonTypeRegistration<DeviceTree> s_type(QStringLiteral("zel::DeviceTree"));

} // namespace

DeviceTree::DeviceTree(QObject *parent, NameRegistry *nameRegistry,
                       ObjectFactoryRegistry *factories)
    : ContextGroup(parent, nameRegistry, factories)
{
    setObjectName(QStringLiteral("Hardware"));
}

DeviceTree::~DeviceTree() = default;

DeviceTree *DeviceTree::create(QQmlEngine *engine, QJSEngine *scriptEngine)
{
    Q_UNUSED(scriptEngine)
    // The registries come from zel.serialize, which the importing QML need not have loaded.
    QmlSingletonStack::importModule(engine, "zel.serialize", "NameRegistry", nullptr);
    QmlSingletonStack *stack = QmlSingletonStack::get(engine);
    auto *factories
        = stack->instance<ObjectFactoryRegistry>("zel.serialize", "ObjectFactoryRegistry");
    auto *names = stack->instance<NameRegistry>("zel.serialize", "NameRegistry");
    // The devices and parameters in the tree unregister from the Context when they go: it must
    // be recorded before the tree so that it is deleted after it.
    stack->instance<Context>("zel.core", "Context");
    auto *tree = new DeviceTree(nullptr, names, factories);
    stack->push(tree);
    return tree;
}

namespace {

void writeTree(QObject *object, JsonWriter &writer, JsonContext *context)
{
    auto *tree = static_cast<DeviceTree *>(object);
    writer.beginObject();
    writer.key(QStringLiteral("name"));
    writer.stringValue(tree->objectName());
    writer.key(tree->childListName());
    writeObjectJson(writer, context, tree->deviceTree());
    writer.key(QStringLiteral("version"));
    writer.intValue(context->jsonVersion());
    writer.endObject();
}

const bool s_writer = registerJsonStreamWriter(&DeviceTree::staticMetaObject, writeTree);

} // namespace

QJsonValue DeviceTree::toJson(JsonContext *context)
{
    QJsonObject json = ContextGroup::toJson(context).toObject();
    json.insert(QStringLiteral("version"), context->jsonVersion());
    return json;
}

void DeviceTree::fromJson(const QJsonValue &json, JsonContext *context)
{
    if (!json.isObject()) {
        // Keep the hardware configuration rather than empty it for data that cannot be read.
        qWarning() << "zel::DeviceTree::fromJson"
                   << "Not an object:" << json;
        return;
    }
    takeVersion(json.toObject().value(QLatin1String("version")), context);
    ContextGroup::fromJson(json, context);
}

void DeviceTree::readJson(const JsonObjectView &data, JsonContext *context)
{
    takeVersion(data.value(QLatin1StringView("version")), context);
    ContextGroup::readJson(data, context);
}

namespace {

void readTree(QObject *object, const JsonObjectView &data, JsonContext *context)
{
    static_cast<DeviceTree *>(object)->readJson(data, context);
}

const bool s_reader = registerJsonStreamReader(&DeviceTree::staticMetaObject, readTree);

} // namespace

void DeviceTree::takeVersion(const QJsonValue &versionValue, JsonContext *context)
{
    int version = context->jsonVersion();
    // Only an integral number is a version; "9", 9.5 or null count as missing.
    if (versionValue.isDouble()) {
        const double v = versionValue.toDouble();
        if (v == std::trunc(v) && v >= std::numeric_limits<int>::min()
            && v <= std::numeric_limits<int>::max())
            version = int(v);
    }
    if (version != JsonContext::CurrentJsonVersion)
        qInfo() << "Upgrading DeviceTree data from version" << version << "to"
                << JsonContext::CurrentJsonVersion;
    context->setJsonVersion(version);
}

} // namespace zel
