/*
 * Answers questions about classes and their members from one JSON object held in memory, and
 * builds the lists and group trees that offer classes for creation. Class lookups go through
 * entry(), which puts the current coupler address into a copy of the stored template; member
 * lookups and the list and tree builders read the catalogue directly. A failed lookup falls back
 * to an empty map or to a name made from the identifier. The coupler address is the only mutable
 * state shared between instances, and a mutex guards it.
 */
#include "classdescriptions.h"

#include "classinstantiatior.h"
#include "zel/serialize/zellist.h"
#include "zel/utils/file.h"
#include "zel/utils/zelqml.h"

#include <QDebug>
#include <QJsonValue>
#include <QMap>
#include <QMutex>
#include <QQmlEngine>
#include <QRegularExpression>

#include <memory>

// Before the setting below, which starts from it.
const QString ClassDescriptions::DefaultCouplerHost = QStringLiteral("192.168.1.100");

namespace {

const QString CataloguePath = QStringLiteral(":/doc/help/ClassDescriptions.json");
const QString CouplerClass = QStringLiteral("zel::WagoFieldbus");

QMutex s_settingsMutex;
QString s_couplerHost = ClassDescriptions::DefaultCouplerHost;

// One group while makeClassTree runs.
struct GroupNode
{
    QString name;
    // Keyed by path part; a std::map because it can hold move-only values, and its sorted keys
    // give toMap its order.
    std::map<QString, std::unique_ptr<GroupNode>> children;
    // Description to class name. Inserting a description already present replaces its class, so
    // the last one given stays.
    QMap<QString, QString> types;

    // Finds or makes the subgroup. The reference into the map lets one lookup serve both cases,
    // and the returned pointer stays valid while siblings are added, since the node lives on the
    // heap.
    GroupNode *child(const QString &part)
    {
        std::unique_ptr<GroupNode> &slot = children[part];
        if (!slot) {
            slot = std::make_unique<GroupNode>();
            slot->name = part;
        }
        return slot.get();
    }

    // Children first, so that a chain of single groups folds into its last one.
    void collapse()
    {
        for (auto &entry : children)
            entry.second->collapse();
        // A group with types of its own is kept, as merging would lose them. With Root > A > B and
        // types only in B, A first becomes B, then the root does, leaving one node named B.
        if (children.size() == 1 && types.isEmpty()) {
            // Taken out of the map before clear(), which would otherwise destroy the node still to
            // be read.
            std::unique_ptr<GroupNode> only = std::move(children.begin()->second);
            children.clear();
            name = only->name;
            children = std::move(only->children);
            types = std::move(only->types);
        }
    }

    QVariantMap toMap() const
    {
        QVariantMap typeMap;
        for (auto it = types.cbegin(); it != types.cend(); ++it)
            typeMap.insert(it.key(), it.value());
        QVariantList childList;
        // Looked up by key, the original path part; collapse() may have changed the node's name
        // but leaves the key alone.
        const auto zel = children.find(QStringLiteral("ZEL"));
        if (zel != children.end())
            childList.append(zel->second->toMap());
        for (const auto &entry : children) {
            if (entry.first != QLatin1String("ZEL"))
                childList.append(entry.second->toMap());
        }
        return { { QStringLiteral("name"), name },
                 { QStringLiteral("types"), typeMap },
                 { QStringLiteral("children"), childList } };
    }
};

} // namespace

ClassDescriptions::ClassDescriptions(QObject *parent)
    : QObject(parent)
{
    qInfo() << "Loading type descriptions";
    // The file service logs why an unreadable or malformed catalogue gives nothing; every
    // lookup then falls back to the readable member names.
    m_catalogue = zel::File::loadJson(CataloguePath).toObject();
}

ClassDescriptions::ClassDescriptions(const QJsonObject &catalogue, QObject *parent)
    : QObject(parent)
    , m_catalogue(catalogue)
{
}

ClassDescriptions::~ClassDescriptions() = default;

ClassDescriptions *ClassDescriptions::create(QQmlEngine *engine, QJSEngine *scriptEngine)
{
    Q_UNUSED(engine)
    Q_UNUSED(scriptEngine)
    return new ClassDescriptions;
}

QString ClassDescriptions::couplerHost()
{
    // Held until the returned copy is made, so a concurrent setCouplerHost cannot change the
    // string midway.
    QMutexLocker lock(&s_settingsMutex);
    return s_couplerHost;
}

void ClassDescriptions::setCouplerHost(const QString &host)
{
    // Templates handed out earlier keep their old address; the next entry() call picks up the new
    // one.
    QMutexLocker lock(&s_settingsMutex);
    s_couplerHost = host;
}

QJsonObject ClassDescriptions::entry(const QString &name) const
{
    QJsonObject stored = m_catalogue.value(name).toObject();
    if (name != CouplerClass || !stored.value(QLatin1String("_create")).isObject())
        return stored;
    // _create.modbusTcpClient.connection.host, each level only where the file has it.
    QJsonObject create = stored.value(QLatin1String("_create")).toObject();
    // A missing or non-object level reads as an empty object, so a gap anywhere on the path ends
    // at the isEmpty() check and the entry goes out unchanged.
    QJsonObject client = create.value(QLatin1String("modbusTcpClient")).toObject();
    QJsonObject connection = client.value(QLatin1String("connection")).toObject();
    if (connection.isEmpty())
        return stored;
    // Each object read above is a copy, so the change has to be written back from the inside out:
    // host into connection, connection into client, client into _create, _create into stored.
    // Leaving out one step would lose the new address.
    connection.insert(QStringLiteral("host"), couplerHost());
    client.insert(QStringLiteral("connection"), connection);
    create.insert(QStringLiteral("modbusTcpClient"), client);
    stored.insert(QStringLiteral("_create"), create);
    return stored;
}

QVariantMap ClassDescriptions::lookupType(const QString &typeName) const
{
    return entry(typeName).toVariantMap();
}

QVariantMap ClassDescriptions::objectHintsFor(const QObject *object) const
{
    if (!object)
        return {};
    const QString className = zel::Qml::objectClassName(object);
    if (className.isEmpty())
        qWarning() << "ClassDescriptions::objectHintsFor" << "Couldn't get class name for" << object;
    // Only whether an entry exists matters here, so the catalogue is read without filling in the
    // address.
    if (!className.isEmpty() && !m_catalogue.value(className).isObject()) {
        // A part of a described object (a device's protocol engine, a client's credentials) is
        // shown with its owner and needs no entry of its own: a missing one is no news for the
        // person at the screen, whose messages the warning would reach.
        for (const QObject *owner = object->parent(); owner; owner = owner->parent()) {
            if (m_catalogue.value(zel::Qml::objectClassName(owner)).isObject()) {
                qDebug() << "No class description for" << className << "(a part of"
                         << zel::Qml::objectClassName(owner) << ")";
                // Returning here skips objectHintsForName and with it the warning. Any described
                // ancestor is enough, not just the direct parent.
                return {};
            }
        }
    }
    return objectHintsForName(className);
}

QVariantMap ClassDescriptions::objectHintsForName(const QString &className) const
{
    QJsonObject hints = entry(className);
    // An entry stored as an empty object counts as missing too.
    if (hints.isEmpty()) {
        qWarning() << "Missing class description for" << className;
        return {};
    }
    // Only absent keys are filled in. An entry holding just "_group" comes back with the class
    // name as desc and a _create of {"@type": className}.
    if (!hints.contains(QLatin1String("desc")))
        hints.insert(QStringLiteral("desc"), className);
    if (!hints.contains(QLatin1String("_create")))
        hints.insert(QStringLiteral("_create"), QJsonObject { { QStringLiteral("@type"), className } });
    return hints.toVariantMap();
}

QVariantMap ClassDescriptions::propertyHintsFor(const QObject *object, const QString &prop,
                                                const QString &overlayType) const
{
    return propertyHintsForType(object ? zel::Qml::objectClassName(object) : QString(), prop,
                                overlayType);
}

QVariantMap ClassDescriptions::propertyHintsForType(const QString &type, const QString &prop,
                                                    const QString &overlayType) const
{
    QStringList names = zel::Qml::typeClassHierarchy(type.toUtf8());
    if (!overlayType.isEmpty())
        names.prepend(overlayType);
    // The last name is the root class, which describes nothing of the program's own.
    for (qsizetype i = 0; i + 1 < names.size(); ++i) {
        // The first class that has the member decides alone; hints from base classes are not
        // merged in. With names of overlay, Derived, Base and root, the first three are tried in
        // that order.
        const QJsonObject entry = m_catalogue.value(names.at(i)).toObject();
        if (!entry.contains(prop))
            continue;
        const QJsonValue member = entry.value(prop);
        // A member may be stored as a bare string, short for an object with only a desc.
        if (member.isString())
            return { { QStringLiteral("desc"), member.toString() } };
        // A value that is neither string nor object becomes an empty map here and so gets just the
        // readable name.
        QVariantMap hints = member.toObject().toVariantMap();
        if (!hints.contains(QStringLiteral("desc")))
            hints.insert(QStringLiteral("desc"), uncamelCase(prop));
        return hints;
    }
    return { { QStringLiteral("desc"), uncamelCase(prop) } };
}

QString ClassDescriptions::uncamelCase(const QString &camelCase)
{
    if (camelCase.isEmpty())
        return camelCase;
    // Matches a lower-case letter directly before an upper-case one, in any script; static, so the
    // pattern is built once.
    static const QRegularExpression boundary(QStringLiteral("(\\p{Ll})(\\p{Lu})"));
    // The first letter is raised before the split, so "xAxis" stays "XAxis", while "modbusTCPPort"
    // becomes "Modbus TCPPort".
    QString text = camelCase.at(0).toUpper() + camelCase.mid(1);
    return text.replace(boundary, QStringLiteral("\\1 \\2"));
}

zel::ZelList *ClassDescriptions::makeClassList(const QStringList &classes) const
{
    auto *list = new zel::ZelList(nullptr, nullptr);
    // The list has no parent, so the script engine's collector is what frees it.
    QQmlEngine::setObjectOwnership(list, QQmlEngine::JavaScriptOwnership);
    list->setObjectOwnership(true);
    for (const QString &className : classes) {
        const QJsonObject stored = m_catalogue.value(className).toObject();
        // Items are made without a parent and rely on the list, set to own its objects above, for
        // their deletion.
        list->append(new ClassInstantiatior(nullptr, className,
                                            stored.value(QLatin1String("desc")).toString(),
                                            stored.value(QLatin1String("_group")).toString()));
    }
    return list;
}

QVariantMap ClassDescriptions::makeClassTree(const QStringList &classes) const
{
    GroupNode root;
    root.name = QStringLiteral("Root");
    for (const QString &className : classes) {
        const QJsonObject stored = m_catalogue.value(className).toObject();
        GroupNode *node = &root;
        // Empty parts are dropped, so "/A//B" leads to A, then B. Without a _group there are no
        // parts and the class lands in the root itself.
        const QStringList parts = stored.value(QLatin1String("_group"))
                                          .toString()
                                          .split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (const QString &part : parts)
            node = node->child(part);
        const QString desc = stored.value(QLatin1String("desc")).toString();
        // An undescribed class still gets its own entry, under its class name.
        node->types.insert(desc.isEmpty() ? className : desc, className);
    }
    // Only after every class is filed, since folding earlier would remove groups that later paths
    // still go through.
    root.collapse();
    return root.toMap();
}
