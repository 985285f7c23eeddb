#pragma once

#include "app/core/project/projectstorage.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace ztest {

// Keeps what a save pass writes, and asks for the compact form or not.
class RecordingStorage : public ProjectStorage
{
public:
    explicit RecordingStorage(bool compact)
        : m_compact(compact)
    {
    }
    bool isCompact() const override { return m_compact; }
    void write(const QString &fileName, const QByteArray &data) override
    {
        entries.insert(fileName, data);
    }
    QByteArray read(const QString &) override { return {}; }

    QHash<QString, QByteArray> entries;

private:
    bool m_compact;
};

} // namespace ztest
