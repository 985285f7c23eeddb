#pragma once

#include "zel_utils_export.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Follows the system clipboard for one MIME type: hasData tells whether it holds non-empty data
// of that type (re-evaluated on every clipboard change and mimeType change, not at construction).
// Owned by its QML parent; GUI thread.
class ZEL_UTILS_EXPORT ClipboardWatcher : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString mimeType READ mimeType WRITE setMimeType NOTIFY mimeTypeChanged)
    Q_PROPERTY(bool hasData READ hasData WRITE setHasData NOTIFY hasDataChanged)

public:
    explicit ClipboardWatcher(QObject *parent = nullptr);

    QString mimeType() const { return m_mimeType; }
    void setMimeType(const QString &mimeType);
    bool hasData() const { return m_hasData; }
    void setHasData(bool hasData);

    // Replaces the clipboard content with `data` under mimeType.
    Q_INVOKABLE void setData(const QByteArray &data);
    Q_INVOKABLE QByteArray data() const;
    Q_INVOKABLE QString dataAsString() const;

signals:
    void mimeTypeChanged();
    void hasDataChanged();

private slots:
    void dataChangedHandler();

private:
    QString m_mimeType = QStringLiteral("text/plain");
    bool m_hasData = false;
};
