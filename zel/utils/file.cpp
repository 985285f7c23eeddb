#include "zel/utils/file.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStandardPaths>

namespace zel {

QString File::appConfigPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

QByteArray File::loadBinary(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "zel::File::loadBinary" << path << "Error:" << file.errorString();
        return QByteArray();
    }
    return file.readAll();
}

QJsonValue File::loadJson(const QString &path)
{
    const QByteArray bytes = loadBinary(path);
    if (bytes.isEmpty())
        return QJsonValue::Null;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        qDebug() << "zel::File::loadJson" << path << "Error:" << error.errorString();
        return QJsonValue::Null;
    }
    if (document.isObject())
        return document.object();
    if (document.isArray())
        return document.array();
    return QJsonValue::Null;
}

bool File::saveBinary(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning() << "zel::File::saveBinary" << path
                   << "Error opening file:" << file.errorString();
        return false;
    }
    const qint64 written = file.write(bytes);
    if (written < 0) {
        qWarning() << "zel::File::saveBinary" << path
                   << "Error while writing file:" << file.errorString();
        return false;
    }
    if (written != bytes.size()) {
        qWarning() << "zel::File::saveBinary" << path << "Not all bytes written:" << written
                   << bytes.size();
        return false;
    }
    if (!file.flush()) {
        qWarning() << "zel::File::saveBinary" << path << "Error while flushing"
                   << file.errorString();
        return false;
    }
    return true;
}

bool File::saveJson(const QString &path, const QJsonValue &value)
{
    QJsonDocument document;
    if (value.isObject())
        document.setObject(value.toObject());
    else if (value.isArray())
        document.setArray(value.toArray());
    else
        qCritical() << "JSON stored to" << path << "is not an object or an array";
    return saveBinary(path, document.toJson(QJsonDocument::Indented));
}

} // namespace zel
