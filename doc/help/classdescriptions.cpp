#include "classdescriptions.h"

#include "zel/utils/file.h"
#include "zel/utils/zelqml.h"

#include <QDebug>
#include <QJsonValue>
#include <QRegularExpression>

namespace {

const QString CataloguePath = QStringLiteral(":/doc/help/ClassDescriptions.json");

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

QVariantMap ClassDescriptions::lookupType(const QString &typeName) const
{
    return m_catalogue.value(typeName).toObject().toVariantMap();
}

QVariantMap ClassDescriptions::objectHintsFor(const QObject *object) const
{
    if (!object)
        return {};
    const QString className = zel::Qml::objectClassName(object);
    if (className.isEmpty())
        qWarning() << "ClassDescriptions::objectHintsFor" << "Couldn't get class name for" << object;
    return objectHintsForName(className);
}

QVariantMap ClassDescriptions::objectHintsForName(const QString &className) const
{
    QJsonObject entry = m_catalogue.value(className).toObject();
    if (entry.isEmpty()) {
        qWarning() << "Missing class description for" << className;
        return {};
    }
    if (!entry.contains(QLatin1String("desc")))
        entry.insert(QStringLiteral("desc"), className);
    if (!entry.contains(QLatin1String("_create")))
        entry.insert(QStringLiteral("_create"), QJsonObject { { QStringLiteral("@type"), className } });
    return entry.toVariantMap();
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
        const QJsonObject entry = m_catalogue.value(names.at(i)).toObject();
        if (!entry.contains(prop))
            continue;
        const QJsonValue member = entry.value(prop);
        if (member.isString())
            return { { QStringLiteral("desc"), member.toString() } };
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
    static const QRegularExpression boundary(QStringLiteral("(\\p{Ll})(\\p{Lu})"));
    QString text = camelCase.at(0).toUpper() + camelCase.mid(1);
    return text.replace(boundary, QStringLiteral("\\1 \\2"));
}
