/*
 * Forwards project files to another storage and keeps a SHA-256 digest for each file name written.
 * Two JSON files are digested by their parsed content, without the raw values of parameters; the
 * rest are digested byte for byte. Layout and key order therefore do not affect the digest of
 * those two, and neither does a parameter whose raw value alone has changed.
 */
#include "app/core/digeststorage.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

bool holdsParameters(const QString &fileName)
{
    return fileName == QLatin1String("context.json")
            || fileName == QLatin1String("userconfig.json");
}

// Feeds the tag, the length as eight bytes, then the UTF-8 text. The length counts bytes, not
// characters, and keeps neighbours apart: "ab" followed by "c" differs from "a" followed by "bc".
// It is fed in the machine's own byte order.
void addText(QCryptographicHash &hash, char tag, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const qint64 size = bytes.size();
    hash.addData(QByteArrayView(&tag, 1));
    hash.addData(QByteArrayView(reinterpret_cast<const char *>(&size), sizeof size));
    hash.addData(bytes);
}

// Every value with its kind and every text with its length, so that no two documents feed the
// same bytes.
void addJson(QCryptographicHash &hash, const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        // A parameter is the object that holds its components beside its value.
        const bool parameter = object.contains(QLatin1String("components"));
        hash.addData("{");
        // QJsonObject iterates in key order, so the order of keys in the file has no effect.
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            // Only the entry directly inside a parameter is skipped. {"components":{},"raw":5} and
            // the same object with 7 give one digest, while {"raw":5} and {"raw":7} give two.
            if (parameter && it.key() == QLatin1String("raw"))
                continue;
            addText(hash, 'k', it.key());
            addJson(hash, it.value());
        }
        hash.addData("}");
        break;
    }
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        hash.addData("[");
        // Elements count in their order, so swapping two different ones changes the digest.
        for (const QJsonValue &element : array)
            addJson(hash, element);
        hash.addData("]");
        break;
    }
    case QJsonValue::String:
        addText(hash, 's', value.toString());
        break;
    case QJsonValue::Double: {
        const double number = value.toDouble();
        hash.addData("d");
        // The number is hashed by value, not by spelling: 1 and 1.0 feed the same eight bytes.
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(&number), sizeof number));
        break;
    }
    case QJsonValue::Bool:
        hash.addData(value.toBool() ? "t" : "f");
        break;
    case QJsonValue::Null:
        hash.addData("n");
        break;
    case QJsonValue::Undefined:
        hash.addData("u");
        break;
    }
}

} // namespace

DigestStorage::DigestStorage(ProjectStorage *target, QObject *parent)
    : ProjectStorage(parent)
    , m_target(target)
{
}

void DigestStorage::write(const QString &fileName, const QByteArray &data)
{
    // The entries kept from the load follow the handlers' only where no handler wrote.
    noteWritten(fileName);
    // The digest is recorded even when there is no target, in which case the data itself is not
    // kept.
    m_digests.insert(fileName, digest(fileName, data));
    if (m_target)
        m_target->write(fileName, data);
}

QByteArray DigestStorage::read(const QString &fileName)
{
    // An empty result can mean a missing target as well as an empty entry.
    return m_target ? m_target->read(fileName) : QByteArray();
}

QByteArray DigestStorage::digest(const QString &fileName, const QByteArray &data)
{
    if (holdsParameters(fileName)) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(data, &error);
        // An entry that is not JSON (kept as it was read) counts byte for byte.
        if (error.error == QJsonParseError::NoError) {
            QCryptographicHash hash(QCryptographicHash::Sha256);
            // The leading "j" here and "b" below keep parsed content and plain bytes from feeding
            // the same input.
            hash.addData("j");
            addJson(hash, document.isArray() ? QJsonValue(document.array())
                                             : QJsonValue(document.object()));
            return hash.result();
        }
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData("b");
    hash.addData(data);
    return hash.result();
}
