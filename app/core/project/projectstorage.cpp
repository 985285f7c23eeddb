/*
 * Supplies a storage's default answers and its bookkeeping: reads are remembered by stored name,
 * writes by folded name, so that unreadEntries and wasWritten can answer after a pass.
 */
#include "app/core/project/projectstorage.h"

ProjectStorage::ProjectStorage(QObject *parent)
    : QObject(parent)
{
}

QStringList ProjectStorage::entryNames() const
{
    return {};
}

qint64 ProjectStorage::entrySize(const QString &fileName)
{
    return read(fileName).size();
}

QList<ProjectStorage::Entry> ProjectStorage::unreadEntries()
{
    QList<Entry> entries;
    const QStringList names = entryNames();
    for (const QString &name : names) {
        if (m_read.contains(name))
            continue;
        // Reading marks the entry as read where the implementation notes it, as Zip does, so a
        // second call leaves it out.
        entries.append({ name, read(name) });
    }
    return entries;
}

bool ProjectStorage::wasWritten(const QString &fileName) const
{
    return m_written.contains(foldedName(fileName));
}

QString ProjectStorage::foldedName(const QString &fileName)
{
    QString folded = fileName;
    for (QChar &c : folded) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() - 'A' + 'a');
        else if (c == QLatin1Char('\\'))
            c = QLatin1Char('/');
    }
    return folded;
}
