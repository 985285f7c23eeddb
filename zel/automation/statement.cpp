#include "zel/automation/statement.h"

#include "zel/automation/commandfactory.h"
#include "zel/automation/qmlpropertymapchange.h"
#include "zel/automation/sequence.h"
#include "zel/crypto/scrambler.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>


namespace zel {

namespace {

const JsonTypeRegistration<Statement> s_statementType(QStringLiteral("zel::Statement"));

const QString CommandKey = QStringLiteral("command");
const QString ParametersKey = QStringLiteral("parameters");
const QString SectionKey = QStringLiteral("section");
const QString InactiveKey = QStringLiteral("inactive");

// Format versions that changed the meaning of stored statements.
constexpr int VersionInputCommand = 4; // VAR became INPUT
constexpr int VersionInputDescExpression = 6; // INPUT's description became an expression
constexpr int VersionAnnotateVertical = 11; // ANNOTATE became ANNOTATE_VERTICAL

// Marks a stored parameter value as scrambled; a value without it is read as it stands, as
// older files hold it.
const QString ScrambledMarker = QStringLiteral("@scrambled:");

// The secret parameters of every command, from the embedded catalogue: what is stored is
// decided by the catalogue the program ships with, whatever catalogue a view was given.
const QHash<QString, QStringList> &secretParametersByCommand()
{
    static const QHash<QString, QStringList> secrets = [] {
        QHash<QString, QStringList> map;
        QFile file(CommandFactory::DefaultCatalogPath);
        if (!file.open(QIODevice::ReadOnly))
            return map;
        const QJsonArray entries = QJsonDocument::fromJson(file.readAll()).array();
        for (const QJsonValue &entry : entries) {
            const QJsonObject object = entry.toObject();
            QStringList names;
            for (const QJsonValue &name : object.value(QStringLiteral("secretParameters")).toArray())
                names.append(name.toString());
            if (!names.isEmpty())
                map.insert(object.value(CommandKey).toString(), names);
        }
        return map;
    }();
    return secrets;
}

bool hasValid(const QVariantMap &parameters, const QString &key)
{
    const auto it = parameters.constFind(key);
    return it != parameters.cend() && it->isValid();
}

} // namespace

Statement::Statement(QObject *parent, ZelHistory *history)
    : ZelObject(parent, history)
{
}

Statement::~Statement()
{
    // The statement goes into the history the way it came: its command, flag and parameters are
    // cleared as recorded edits first, so that undoing the deletion re-creates it under its id
    // and then restores them. The cluster stays open until the base class has recorded the
    // destruction itself, so that one undo step brings back all of it.
    if (recording()) {
        ZelHistory *history = objectHistory();
        history->beginCluster();
        connect(this, &QObject::destroyed, history, [history] { history->endCluster(); });
    }
    setCommand(QString());
    setInactive(false);
    const QStringList keys = m_parameters.keys();
    for (const QString &key : keys)
        propertyChangedHandler(key, QVariant());
}

QObject *Statement::heldObject(const QVariant &value)
{
    if (!(value.metaType().flags() & QMetaType::PointerToQObject))
        return nullptr;
    return *static_cast<QObject *const *>(value.constData());
}

void Statement::setCommand(const QString &command)
{
    if (command == m_command)
        return;
    if (recording())
        recordChange<Statement, "command">(m_command, command);
    m_command = command;
    emit commandChanged();
}

QQmlPropertyMap *Statement::parameters()
{
    if (!m_parameterMap) {
        m_parameterMap = new QQmlPropertyMap(this);
        for (auto it = m_parameters.cbegin(); it != m_parameters.cend(); ++it)
            m_parameterMap->insert(it.key(), it.value());
        connect(m_parameterMap, &QQmlPropertyMap::valueChanged, this,
                &Statement::propertyChangedHandler);
    }
    return m_parameterMap;
}

void Statement::setLine(int line)
{
    if (line == m_line)
        return;
    m_line = line;
    emit lineChanged();
}

void Statement::setError(const QString &error)
{
    if (error == m_error)
        return;
    m_error = error;
    emit errorChanged();
}

void Statement::setImplicitHeight(double implicitHeight)
{
    // A delegate reports 0 (or nothing sensible) while its content is unloaded; keep the last
    // real height for it. The negated test also refuses NaN.
    if (!(implicitHeight > 0.0) || implicitHeight == m_implicitHeight)
        return;
    m_implicitHeight = implicitHeight;
    emit implicitHeightChanged();
}

void Statement::setInactive(bool inactive)
{
    if (inactive == m_inactive)
        return;
    if (recording())
        recordChange<Statement, "inactive">(m_inactive, inactive);
    m_inactive = inactive;
    emit inactiveChanged();
}

void Statement::setParameter(const QString &key, const QVariant &value)
{
    if (m_parameterMap)
        m_parameterMap->insert(key, value);
    propertyChangedHandler(key, value);
}

void Statement::propertyChangedHandler(const QString &key, const QVariant &value)
{
    QVariant &stored = m_parameters[key];
    const QVariant oldValue = stored;
    stored = value;
    if (oldValue == value)
        return;

    if (auto *object = qobject_cast<ZelObject *>(heldObject(value)))
        object->setParent(this);

    // Without recording, a replaced object stays a child until the statement goes: nothing
    // could bring it back once deleted.
    if (!recording())
        return;
    auto *oldObject = qobject_cast<ZelObject *>(heldObject(oldValue));
    if (!oldObject || oldObject->parent() != this) {
        objectHistory()->record(new QmlPropertyMapChange(objectId(), key, oldValue, value));
        return;
    }
    // The edit and the destruction of the replaced object form one undo step. The object goes
    // after the record, so that undo re-creates it before the record puts it back.
    ZelHistory::ClusterGuard cluster(objectHistory());
    objectHistory()->record(new QmlPropertyMapChange(objectId(), key, oldValue, value));
    delete oldObject;
}

ZelObject *Statement::takeObject(const QString &key)
{
    auto *object = qobject_cast<ZelObject *>(heldObject(m_parameters.value(key)));
    if (!object)
        return nullptr;
    // Without the statement as parent the handler leaves the object alive.
    object->setParent(nullptr);
    setParameter(key, QVariant());
    return object;
}

void Statement::visit(const Visitor &visitor)
{
    visitor(this);
    // Collected first: a visitor may edit parameters of the statements it is given.
    QList<QPointer<Sequence>> sequences;
    for (const QVariant &value : std::as_const(m_parameters)) {
        if (auto *sequence = qobject_cast<Sequence *>(heldObject(value)))
            sequences.append(sequence);
    }
    for (const QPointer<Sequence> &sequence : std::as_const(sequences)) {
        if (sequence)
            sequence->visit(visitor);
    }
}

QStringList Statement::secretParameters(const QString &command)
{
    return secretParametersByCommand().value(command);
}

QJsonValue Statement::toJson(JsonContext *context)
{
    QJsonObject json;
    json.insert(CommandKey, m_command);
    QJsonObject parameters = context->serializeHash(m_parameters);
    // Secrets (a token in an HTTP header) go to program files scrambled, like passwords.
    for (const QString &key : secretParameters(m_command)) {
        const QJsonValue value = parameters.value(key);
        if (!value.isString() || value.toString().isEmpty())
            continue;
        const QString scrambled = m_secrets[key].scrambled(value.toString());
        if (scrambled.isEmpty())
            continue; // no key: the value stays as it is rather than being lost
        parameters.insert(key, ScrambledMarker + scrambled);
    }
    json.insert(ParametersKey, parameters);
    if (!m_section.isEmpty())
        json.insert(SectionKey, m_section);
    json.insert(InactiveKey, m_inactive);
    return json;
}

namespace {

// The type an entry of "parameters" would be built as: the registered type of a "key@Type"
// key, else the "@type" of an object value; empty for a plain value.
QString builtType(const QString &key, const QJsonValue &value, bool *built)
{
    const QStringList parts = key.split(QLatin1Char('@'), Qt::SkipEmptyParts);
    const JsonTypeMapper *mapper = JsonTypeMapper::instance();
    if (parts.size() == 2 && mapper && mapper->hasType(parts[1])) {
        *built = true;
        return parts[1];
    }
    const QJsonObject object = value.toObject();
    if (value.isObject() && object.contains(QLatin1String("@type"))) {
        *built = true;
        return object.value(QLatin1String("@type")).toVariant().toString();
    }
    *built = false;
    return QString();
}

// A statement holds nested sequences and plain values only. Anything else a file or a drop
// names is left out before it is built, so that reading text never makes a program, a
// parameter or any other object as a side effect.
QJsonObject sequencesOnly(QJsonObject parameters)
{
    const JsonTypeMapper *mapper = JsonTypeMapper::instance();
    for (auto it = parameters.begin(); it != parameters.end();) {
        bool built = false;
        const QString type = builtType(it.key(), it.value(), &built);
        const bool sequence = built && mapper && mapper->hasType(type)
                && mapper->typeMetaObject(type) == &Sequence::staticMetaObject;
        if (built && !sequence) {
            qWarning().noquote() << "[automation] The statement parameter" << it.key()
                                 << "of type" << (type.isEmpty() ? QStringLiteral("(none)") : type)
                                 << "is not read: a statement holds only sequences and values";
            it = parameters.erase(it);
        } else {
            ++it;
        }
    }
    return parameters;
}

} // namespace

void Statement::fromJson(const QJsonValue &json, JsonContext *context)
{
    const QJsonObject data = json.toObject();
    const int version = context->jsonVersion();

    m_command = data.value(CommandKey).toString();
    if (version < VersionInputCommand && m_command == QLatin1String("VAR"))
        m_command = QStringLiteral("INPUT");
    if (version < VersionAnnotateVertical && m_command == QLatin1String("ANNOTATE"))
        m_command = QStringLiteral("ANNOTATE_VERTICAL");

    QVariantMap parameters = context->deserializeMap(sequencesOnly(data.value(ParametersKey).toObject()),
                                                     this);
    for (const QString &key : secretParameters(m_command)) {
        const auto it = parameters.find(key);
        if (it == parameters.end() || it->metaType().id() != QMetaType::QString)
            continue;
        const QString stored = it->toString();
        if (!stored.startsWith(ScrambledMarker))
            continue;
        const QString scrambled = stored.mid(ScrambledMarker.size());
        const QString plain = Scrambler::unscramble(scrambled);
        // One block of cipher text is what an empty value scrambles to.
        if (plain.isEmpty() && scrambled.indexOf(QLatin1Char('#')) > 32)
            qWarning().noquote() << "[automation] The scrambled value of" << key << "of a"
                                 << m_command
                                 << "statement cannot be read with this installation's key; "
                                    "it is left empty";
        else
            m_secrets[key].remember(plain, scrambled);
        *it = plain;
    }
    // An object the context could not make (its warning names the type) leaves no entry
    // behind rather than a null object where the editors and the compiler expect one.
    for (auto it = parameters.begin(); it != parameters.end();) {
        if ((it->metaType().flags() & QMetaType::PointerToQObject) && !heldObject(*it))
            it = parameters.erase(it);
        else
            ++it;
    }

    m_section = data.value(SectionKey).toString();
    setInactive(data.value(InactiveKey).toBool(m_inactive));

    upgradeParameters(parameters, version);

    if (recording())
        recordChange<Statement, "command">(QString(), m_command);

    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        if (m_parameterMap)
            m_parameterMap->insert(it.key(), it.value());
        propertyChangedHandler(it.key(), it.value());
    }
}

void Statement::upgradeParameters(QVariantMap &parameters, int jsonVersion) const
{
    if (m_command == QLatin1String("CONTROL")) {
        if (!parameters.contains(QStringLiteral("mode"))) {
            qDebug() << "[automation] Upgrading CONTROL command";
            parameters.insert(QStringLiteral("mode"), QStringLiteral("SETPOINT"));
        }
    } else if (m_command == QLatin1String("LOG START")) {
        if (!parameters.contains(QStringLiteral("appendTimestamp"))) {
            qDebug() << "[automation] Upgrading LOG START command";
            parameters.insert(QStringLiteral("expr"), QStringLiteral("\"log_\""));
            parameters.insert(QStringLiteral("appendTimestamp"), true);
        }
    } else if (m_command == QLatin1String("INPUT")) {
        if (jsonVersion < VersionInputDescExpression) {
            const QString desc = parameters.value(QStringLiteral("desc")).toString();
            parameters.insert(QStringLiteral("desc"), QStringLiteral("\"%1\"").arg(desc));
        }
        if (!hasValid(parameters, QStringLiteral("unit")))
            parameters.insert(QStringLiteral("unit"), QString());
    } else if (m_command == QLatin1String("BUBBLEPOINT")) {
        if (!hasValid(parameters, QStringLiteral("flowSource")))
            parameters.insert(QStringLiteral("flowSource"), 0);
    } else if (m_command == QLatin1String("STOP")) {
        if (!parameters.contains(QStringLiteral("what"))) {
            const bool others = parameters.value(QStringLiteral("others")).toBool();
            parameters.insert(QStringLiteral("what"),
                              others ? QStringLiteral("other_programs")
                                     : QStringLiteral("program"));
        }
    } else if (m_command == QLatin1String("HTTP")) {
        const QString method = parameters.value(QStringLiteral("httpmethod")).toString();
        parameters.insert(QStringLiteral("httpmethod"), method.toUpper());
    }
}

} // namespace zel
