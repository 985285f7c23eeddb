#include "zel/automation/commandfactory.h"

#include "zel/automation/sequence.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/utils/file.h"

#include <QtCore/QDebug>
#include <QtCore/QJsonArray>
#include <QtQml/QQmlEngine>

void qml_register_types_zel_serialize();

namespace zel {

const QString CommandFactory::DefaultCatalogPath
    = QStringLiteral(":/zel/automation/statements.json");

CommandFactory::CommandFactory(QObject *parent, ObjectFactoryRegistry *parentRegistry,
                               const QString &catalogPath)
    : QObject(parent)
    , m_commandList(new ObjectListModel(this))
    , m_registry(new ObjectFactoryRegistry(this, parentRegistry))
    , m_catalogPath(catalogPath)
{
    m_commandList->setObjectOwnership(true);
    // Blueprints and the statements made from them belong to no program: no history.
    m_registry->registerDefaultFactory<Sequence, ZelHistory *>(nullptr);
    m_registry->registerDefaultFactory<Statement, ZelHistory *>(nullptr);
}

CommandFactory::~CommandFactory() = default;

CommandFactory *CommandFactory::create(QQmlEngine *engine, QJSEngine *)
{
    // The application's factory registry lives in zel.serialize, which the importing QML need
    // not have loaded.
    QmlSingletonStack::importModule(engine, "zel.serialize", "ObjectFactoryRegistry",
                                    &qml_register_types_zel_serialize);
    QmlSingletonStack *stack = QmlSingletonStack::get(engine);
    auto *registry
        = stack->instance<ObjectFactoryRegistry>("zel.serialize", "ObjectFactoryRegistry");
    auto *factory = new CommandFactory(nullptr, registry);
    stack->push(factory);
    return factory;
}

ObjectListModel *CommandFactory::commandList()
{
    ensureLoaded();
    return m_commandList;
}

CommandClass *CommandFactory::lookupClass(const QString &command)
{
    ensureLoaded();
    return m_commands.value(command, nullptr);
}

Statement *CommandFactory::create(const QString &command, QObject *parent)
{
    CommandClass *commandClass = lookupClass(command);
    if (!commandClass)
        return nullptr;
    // A round trip through JSON copies the parameters and makes new nested sequences, so the
    // statement shares nothing with the blueprint.
    JsonContext context(m_registry, nullptr, nullptr, false);
    const QJsonValue json = context.toJson(commandClass->blueprint());
    QObject *object = context.constructFromJson(QString(), json, parent);
    auto *statement = qobject_cast<Statement *>(object);
    if (!statement)
        delete object;
    return statement;
}

void CommandFactory::ensureLoaded()
{
    if (m_commandList->length() > 0)
        return;
    JsonContext context(m_registry, nullptr, nullptr, false);
    const QJsonArray entries = File::loadJson(m_catalogPath).toArray();
    if (entries.isEmpty()) {
        qWarning() << "[automation] No statements in the catalogue" << m_catalogPath;
        return;
    }
    for (const QJsonValue &entry : entries) {
        if (!entry.isObject()) {
            qWarning() << "[automation] Skipped a catalogue entry that is not an object:" << entry;
            continue;
        }
        auto *commandClass = new CommandClass(this);
        context.fromJson(commandClass, entry);
        m_commandList->append(commandClass);
        m_commands.insert(commandClass->command(), commandClass);
    }
}

} // namespace zel
