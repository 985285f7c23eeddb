/*
 * Walks JSON trees and blanks the secrets in them, for one document or for a whole MemoryStorage.
 * emptyMirroredSecrets() parses each entry and hands its root to withoutSecrets(), which starts
 * the recursion: emptied() tells objects from arrays, and emptiedObject() decides key by key,
 * guided by the object's "@type". One flag travels down by pointer and is only ever raised there,
 * so that the caller learns whether an entry has to be written back.
 */
#include "app/core/project/mirroredmodel.h"

#include "app/core/project/memorystorage.h"
#include "zel/automation/commandclass.h"
#include "zel/automation/commandfactory.h"
#include "zel/drivers/db/dbconnection.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/secretproperties.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace {

const QString TypeKey = QStringLiteral("@type");
const QString StatementType = QStringLiteral("zel::Statement");
const QString CommandKey = QStringLiteral("command");
const QString ParametersKey = QStringLiteral("parameters");
const QString DatabaseKey = QStringLiteral("database");

QJsonValue emptied(const QJsonValue &json, zel::CommandFactory *catalogue, bool *changed);

// Works on its own copy and assigns only to keys that exist, so the iterator stays valid. If the
// catalogue marks "key" as secret for a statement's command, its "parameters" go from
// {"key":"abc","n":1} to {"key":"","n":1}.
QJsonObject emptiedObject(QJsonObject object, zel::CommandFactory *catalogue, bool *changed)
{
    const QString type = object.value(TypeKey).toString();
    const QMetaObject *metaObject = nullptr;
    if (!type.isEmpty()) {
        if (const zel::JsonTypeMapper *mapper = zel::JsonTypeMapper::instance())
            metaObject = mapper->typeMetaObject(type);
    }
    QStringList secretParameters;
    if (type == StatementType && catalogue) {
        if (zel::CommandClass *command
            = catalogue->lookupClass(object.value(CommandKey).toString())) {
            secretParameters = command->secretParameters();
        }
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (metaObject && zel::isSecretProperty(metaObject, it.key().toUtf8())) {
            // A secret that is already "" is no change; any other value, a number or null too,
            // becomes "" and raises the flag.
            if (it.value() != QJsonValue(QString())) {
                it.value() = QString();
                *changed = true;
            }
            continue;
        }
        // A password written into an ODBC text ("PWD=") is kept from the clients as well; the
        // rest of the text stays, for the person to see which database it is.
        if (metaObject && metaObject->inherits(&zel::DbConnection::staticMetaObject)
            && it.key() == DatabaseKey && it.value().isString()) {
            const QString text = it.value().toString();
            const QString masked = zel::DbConnection::withoutSecrets(text, QString(), text);
            if (masked != text) {
                it.value() = masked;
                *changed = true;
            }
            continue;
        }
        if (it.key() == ParametersKey && !secretParameters.isEmpty() && it.value().isObject()) {
            QJsonObject parameters = it.value().toObject();
            for (const QString &name : std::as_const(secretParameters)) {
                // A parameter the statement does not carry is not added.
                if (parameters.contains(name) && parameters.value(name) != QJsonValue(QString())) {
                    parameters.insert(name, QString());
                    *changed = true;
                }
            }
            // The remaining parameters may hold typed objects of their own, so they are searched
            // as well.
            it.value() = emptied(parameters, catalogue, changed);
            continue;
        }
        if (it.value().isObject() || it.value().isArray())
            it.value() = emptied(it.value(), catalogue, changed);
    }
    return object;
}

QJsonValue emptied(const QJsonValue &json, zel::CommandFactory *catalogue, bool *changed)
{
    if (json.isObject())
        return emptiedObject(json.toObject(), catalogue, changed);
    if (json.isArray()) {
        QJsonArray array = json.toArray();
        for (auto it = array.begin(); it != array.end(); ++it) {
            const QJsonValue element = *it;
            if (element.isObject() || element.isArray())
                *it = emptied(element, catalogue, changed);
        }
        return array;
    }
    return json;
}

} // namespace

// The flag is set to false as well as to true, so callers need not prepare it, and it may be null.
// With a null catalogue no statement parameter is emptied.
QJsonValue withoutSecrets(const QJsonValue &json, zel::CommandFactory *catalogue, bool *changed)
{
    bool any = false;
    QJsonValue result = emptied(json, catalogue, &any);
    if (changed)
        *changed = any;
    return result;
}

void emptyMirroredSecrets(MemoryStorage *storage, zel::CommandFactory *catalogue)
{
    if (!storage)
        return;
    std::unique_ptr<zel::CommandFactory> ownCatalogue;
    if (!catalogue) {
        ownCatalogue = std::make_unique<zel::CommandFactory>(nullptr, nullptr);
        catalogue = ownCatalogue.get();
    }
    // The names are a copy, so writing entries back does not disturb the loop.
    const QStringList names = storage->data().keys();
    for (const QString &name : names) {
        const QByteArray bytes = storage->read(name);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        // Entries that are not JSON end here, and so do values that are not text, since they read
        // as empty.
        if (error.error != QJsonParseError::NoError || document.isNull())
            continue;
        bool changed = false;
        const QJsonValue root = document.isObject() ? QJsonValue(document.object())
                                                    : QJsonValue(document.array());
        const QJsonValue result = withoutSecrets(root, catalogue, &changed);
        if (!changed)
            continue;
        const QJsonDocument out = result.isObject() ? QJsonDocument(result.toObject())
                                                    : QJsonDocument(result.toArray());
        // Writing back makes the text compact, so an entry without a change must not get this far
        // if its bytes are to stay.
        storage->write(name, out.toJson(QJsonDocument::Compact));
    }
}
