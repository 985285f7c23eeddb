#pragma once

#include "zel_utils_export.h"

#include <QByteArray>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Raw bytes or JSON on the system clipboard under a MIME type, for the editors' copy and paste.
// The singleton Clipboard, one per engine, owned by it; stateless. GUI thread, like the clipboard.
class ZEL_UTILS_EXPORT Clipboard : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit Clipboard(QObject *parent = nullptr);

    // Replaces the whole clipboard content.
    Q_INVOKABLE static void setData(const QString &mimeType, const QByteArray &data);
    // An object or array as indented JSON text; any other value puts an empty text.
    Q_INVOKABLE static void setJson(const QString &mimeType, const QJsonValue &val);
    // The object or array under `mimeType`; null (with a debug line) for missing or bad data.
    Q_INVOKABLE static QJsonValue getJson(const QString &mimeType);
};
