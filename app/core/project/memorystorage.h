#pragma once

#include "app_core_export.h"

#include "app/core/project/projectstorage.h"

#include <QJsonObject>

// A project held in memory as one JSON object: entry name → the entry's bytes as Base64 text
// (standard alphabet, "=" padding). That object is what the serving instance sends as a whole
// project and what a client loads from. Owned by whoever made it; GUI thread.
class APP_CORE_EXPORT MemoryStorage : public ProjectStorage
{
    Q_OBJECT

public:
    explicit MemoryStorage(QObject *parent = nullptr);

    QStringList entryNames() const override;
    qint64 entrySize(const QString &fileName) override;

    void write(const QString &fileName, const QByteArray &data) override;
    // Characters outside the Base64 alphabet are skipped; a missing or non-text value is empty.
    QByteArray read(const QString &fileName) override;

    QJsonObject data() const;
    void setData(const QJsonObject &data);

private:
    QJsonObject m_data;
};
