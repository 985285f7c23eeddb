#include "zel/automation/commandclass.h"

#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

namespace zel {

namespace {

const JsonTypeRegistration<CommandClass> s_commandClassType(QStringLiteral("zel::CommandClass"));

} // namespace

CommandClass::CommandClass(QObject *parent)
    : QObject(parent)
{
}

CommandClass::~CommandClass() = default;

void CommandClass::setCommand(const QString &command)
{
    if (command == m_command)
        return;
    m_command = command;
    emit commandChanged();
}

void CommandClass::setSection(const QString &section)
{
    if (section == m_section)
        return;
    m_section = section;
    emit sectionChanged();
}

void CommandClass::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit nameChanged();
}

QJsonValue CommandClass::toJson(JsonContext *)
{
    QJsonObject json;
    json.insert(QStringLiteral("section"), section());
    json.insert(QStringLiteral("name"), name());
    json.insert(QStringLiteral("command"), m_command);
    return json;
}

void CommandClass::fromJson(const QJsonValue &json, JsonContext *context)
{
    const QJsonObject data = json.toObject();
    setSection(data.value(QStringLiteral("section")).toString(m_section));
    setCommand(data.value(QStringLiteral("command")).toString(m_command));
    QString derived = m_command;
    derived.replace(QLatin1Char('_'), QLatin1Char(' '));
    setName(data.value(QStringLiteral("name")).toString(derived));
    m_secretParameters.clear();
    const QJsonArray secrets = data.value(QStringLiteral("secretParameters")).toArray();
    for (const QJsonValue &secret : secrets)
        m_secretParameters.append(secret.toString());
    // The entry is a statement's JSON as well: the blueprint reads command and parameters.
    context->fromJson(&m_blueprint, json);
}

} // namespace zel
