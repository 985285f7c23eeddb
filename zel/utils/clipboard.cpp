/*
 * Moves bytes and JSON between callers and the system clipboard. setJson serializes and hands over
 * to setData, while getJson reads the bytes back and parses them without relying on who put them
 * there.
 */
#include "zel/utils/clipboard.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMimeData>

Clipboard::Clipboard(QObject *parent)
    : QObject(parent)
{
}

void Clipboard::setData(const QString &mimeType, const QByteArray &data)
{
    // The clipboard takes ownership in setMimeData, so this object must be neither deleted nor
    // reused here.
    auto *mimeData = new QMimeData;
    mimeData->setData(mimeType, data);
    QGuiApplication::clipboard()->setMimeData(mimeData, QClipboard::Clipboard);
}

void Clipboard::setJson(const QString &mimeType, const QJsonValue &val)
{
    QJsonDocument document;
    if (val.isObject())
        document.setObject(val.toObject());
    else if (val.isArray())
        document.setArray(val.toArray());
    // A value that is neither object nor array leaves the document unset, which getJson later
    // reports as a parse error and returns as null.
    setData(mimeType, document.isEmpty() ? QByteArray() : document.toJson(QJsonDocument::Indented));
}

QJsonValue Clipboard::getJson(const QString &mimeType)
{
    const QMimeData *mimeData = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    // A missing MIME type gives empty bytes, which fail to parse and so take the error path below.
    const QByteArray bytes = mimeData ? mimeData->data(mimeType) : QByteArray();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        qDebug() << "Clipboard::getJson" << "Error" << error.errorString();
        return QJsonValue::Null;
    }
    if (document.isArray())
        return document.array();
    if (document.isObject())
        return document.object();
    return QJsonValue::Null;
}
