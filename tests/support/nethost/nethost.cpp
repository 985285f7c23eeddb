#include "nethost.h"

#include "zel/net/netconnection.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonArray>

namespace ztest {

NetHost::NetHost()
    : m_tree(std::make_unique<QObject>())
{
    connect(&net, &zel::Net::modelRequest, this,
            [this](zel::NetConnection *connection, const QJsonObject &) {
                connection->sendCommand(zel::NetCommand::ModelUpdate,
                                        {{QStringLiteral("data"), model()}});
            });
    connect(&net, &zel::Net::modelUpdate, this,
            [this](zel::NetConnection *, const QJsonObject &message) {
                loadModel(message.value(QLatin1String("data")).toObject());
            });
}

NetHost::~NetHost()
{
    // The parameters leave the context before it goes.
    m_tree.reset();
}

zel::Parameter *NetHost::addParameter(const QString &name, const QVariant &value)
{
    auto *parameter = new zel::Parameter(m_tree.get(), &context);
    parameter->setName(name);
    parameter->assignValue(value);
    return parameter;
}

void NetHost::buildFixture()
{
    addParameter(QStringLiteral("Flow"), 1.5);
    addParameter(QStringLiteral("Level"), 20.0);
    addParameter(QStringLiteral("Valve"), QStringLiteral("closed"));
    addParameter(QStringLiteral("Mode"), QVariantList {1.0, 2.0});
    new NetTestProgram(m_tree.get(), &net, QStringLiteral("Dosing"));
    // Ids as saving the project gives them, in the order of the tree.
    for (QObject *child : m_tree->children())
        registry.objectToId(child);
}

QJsonObject NetHost::model()
{
    zel::JsonContext json(&factories, &names, &registry);
    QJsonArray parameters;
    QJsonArray programs;
    for (QObject *child : m_tree->children()) {
        if (qobject_cast<NetTestProgram *>(child))
            programs.append(json.toJson(child));
        else if (qobject_cast<zel::Parameter *>(child))
            parameters.append(json.toJson(child));
    }
    return {{QStringLiteral("parameters"), parameters}, {QStringLiteral("programs"), programs}};
}

void NetHost::loadModel(const QJsonObject &model)
{
    m_tree = std::make_unique<QObject>();
    zel::JsonContext json(&factories, &names, &registry);
    const QJsonArray parameters = model.value(QLatin1String("parameters")).toArray();
    for (const QJsonValue &value : parameters)
        json.fromJson(new zel::Parameter(m_tree.get(), &context), value);
    const QJsonArray programs = model.value(QLatin1String("programs")).toArray();
    for (const QJsonValue &value : programs)
        json.fromJson(new NetTestProgram(m_tree.get(), &net), value);
    emit modelLoaded();
}

zel::Parameter *NetHost::parameter(const QString &name) const
{
    for (QObject *child : m_tree->children()) {
        auto *parameter = qobject_cast<zel::Parameter *>(child);
        if (parameter && parameter->name() == name)
            return parameter;
    }
    return nullptr;
}

NetTestProgram *NetHost::program(const QString &name) const
{
    for (QObject *child : m_tree->children()) {
        auto *program = qobject_cast<NetTestProgram *>(child);
        if (program && program->objectName() == name)
            return program;
    }
    return nullptr;
}

QList<zel::Parameter *> NetHost::parameters() const
{
    QList<zel::Parameter *> list;
    for (QObject *child : m_tree->children()) {
        if (auto *parameter = qobject_cast<zel::Parameter *>(child))
            list.append(parameter);
    }
    return list;
}

} // namespace ztest
