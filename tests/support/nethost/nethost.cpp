/*
 * Builds a small model of parameters and one program, hands it to a peer as JSON and rebuilds it
 * from a peer's JSON. The parameters are children of a plain root object, so child order is the
 * model's order and replacing the root deletes them together; the program lives in the process
 * manager. A model request is answered with model(), a model update goes to loadModel(), and both
 * use this instance's one registry.
 */
#include "nethost.h"

#include "zel/automation/sequence.h"
#include "zel/automation/statement.h"
#include "zel/net/netconnection.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/zelconfig/corefactories.h"

#include <QJsonArray>

namespace ztest {

NetHost::NetHost()
    : m_tree(std::make_unique<QObject>())
{
    // Programs are read from JSON as the program reads them.
    zel::JsonContext json(&factories, &names);
    zel::registerCoreObjectFactories(&json, &context, &programs, &names, nullptr);
    connect(&net, &zel::Net::modelRequest, this,
            [this](zel::NetConnection *connection, const QJsonObject &) {
                // The reply goes to the connection that asked, and the model is written at that
                // moment, so it carries the values of then rather than those of the fixture.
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
    // The programs and parameters leave the context before it goes.
    programs.stopAll(nullptr);
    programs.clear();
    m_tree.reset();
}

// The root object owns the new parameter, so the returned pointer is good only until loadModel()
// or the destructor replaces or drops the root.
zel::Parameter *NetHost::addParameter(const QString &name, const QVariant &value)
{
    auto *parameter = new zel::Parameter(m_tree.get(), &context);
    parameter->setName(name);
    parameter->assignValue(value);
    return parameter;
}

void NetHost::buildFixture(bool withSwitch)
{
    addParameter(QStringLiteral("Flow"), 1.5);
    addParameter(QStringLiteral("Level"), 20.0);
    addParameter(QStringLiteral("Valve"), QStringLiteral("closed"));
    addParameter(QStringLiteral("Mode"), QVariantList {1.0, 2.0});
    if (withSwitch)
        addParameter(QStringLiteral("Pump"), false);
    zel::Program *dosing = programs.newProgram();
    dosing->setName(QStringLiteral("Dosing"));
    dosing->setConcurrent(true);
    for (const char *name : {"a", "b"}) {
        auto *argument = new zel::ProgramArgument(nullptr, nullptr);
        argument->setName(QString::fromLatin1(name));
        dosing->arguments()->append(argument);
    }
    for (const char *script : {"Automation.print(a + '/' + b)", "Automation.wait(1e6)",
                               "Automation.print('skipped')", "for (;;) Automation.yield()"}) {
        auto *statement = new zel::Statement(dosing->sequence(), dosing->history());
        statement->setCommand(QStringLiteral("EVAL"));
        statement->setParameter(QStringLiteral("script"), QString::fromLatin1(script));
        dosing->sequence()->append(statement);
    }
    // Ids as saving the project gives them, in the order of the tree, the programs last.
    for (QObject *child : m_tree->children())
        registry.objectToId(child);
    registry.objectToId(dosing);
}

QJsonObject NetHost::model()
{
    // Unlike the context in the constructor, this one is given the registry, which the ids in the
    // output come from.
    zel::JsonContext json(&factories, &names, &registry);
    QJsonArray parameters;
    for (QObject *child : m_tree->children()) {
        if (qobject_cast<zel::Parameter *>(child))
            parameters.append(json.toJson(child));
    }
    QJsonArray programList;
    for (QObject *object : programs.programs()->objects())
        programList.append(json.toJson(object));
    return {{QStringLiteral("parameters"), parameters}, {QStringLiteral("programs"), programList}};
}

// Replaces the whole model, so pointers got earlier from parameter(), parameters() or program()
// must not be used afterwards. A missing or non-array key reads as an empty array: an empty object
// leaves no parameters and no programs.
void NetHost::loadModel(const QJsonObject &model)
{
    programs.stopAll(nullptr);
    programs.clear();
    // The assignment deletes the old root and its parameters before the loop below creates their
    // successors.
    m_tree = std::make_unique<QObject>();
    zel::JsonContext json(&factories, &names, &registry);
    const QJsonArray parameters = model.value(QLatin1String("parameters")).toArray();
    for (const QJsonValue &value : parameters)
        json.fromJson(new zel::Parameter(m_tree.get(), &context), value);
    const QJsonArray programList = model.value(QLatin1String("programs")).toArray();
    for (const QJsonValue &value : programList)
        json.fromJson(programs.newProgram(), value);
    // Emitted last, when the new objects are filled, so that a handler can look them up and
    // connect to them; connections to the old ones ended with those.
    emit modelLoaded();
}

// Compares exactly, case included. The first match in child order wins, and an unknown name gives
// null.
zel::Parameter *NetHost::parameter(const QString &name) const
{
    for (QObject *child : m_tree->children()) {
        auto *parameter = qobject_cast<zel::Parameter *>(child);
        if (parameter && parameter->name() == name)
            return parameter;
    }
    return nullptr;
}

zel::Program *NetHost::program(const QString &name) const
{
    return programs.getProgram(name);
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
