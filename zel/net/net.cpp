#include "zel/net/net.h"

#include "zel/serialize/jsonobjectregistry.h"
#include "zel/serialize/namedobject.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QQmlEngine>

void qml_register_types_zel_serialize();

namespace zel {

Net::Net(QObject *parent, JsonObjectRegistry *objectRegistry)
    : QObject(parent)
    , m_objectRegistry(objectRegistry)
{
}

Net::~Net() = default;

Net *Net::create(QQmlEngine *engine, QJSEngine *scriptEngine)
{
    Q_UNUSED(scriptEngine)
    QmlSingletonStack::importModule(engine, "zel.serialize", "JsonObjectRegistry",
                                    &qml_register_types_zel_serialize);
    QmlSingletonStack *stack = QmlSingletonStack::get(engine);
    auto *registry = stack->instance<JsonObjectRegistry>("zel.serialize", "JsonObjectRegistry");
    auto *net = new Net(nullptr, registry);
    stack->push(net);
    return net;
}

void Net::setRole(Role role)
{
    if (m_role == role)
        return;
    m_role = role;
    emit roleChanged();
}

JsonObjectRegistry *Net::objectRegistry() const
{
    return m_objectRegistry;
}

void Net::sendCommand(QObject *object, const QString &command, QJsonObject payload)
{
    payload.insert(QStringLiteral("@c"), command);
    payload.insert(QStringLiteral("@id"),
                   m_objectRegistry ? m_objectRegistry->objectToId(object) : 0);
    payload.insert(QStringLiteral("_debug"), NamedObject::nameOf(object));
    send(payload);
}

void Net::send(const QJsonObject &message)
{
    // No connections exist in this form of the network layer.
    Q_UNUSED(message)
}

void Net::objectChanged(QObject *object)
{
    Q_UNUSED(object)
}

} // namespace zel
