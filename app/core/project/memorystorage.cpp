#include "app/core/project/memorystorage.h"

MemoryStorage::MemoryStorage(QObject *parent)
    : ProjectStorage(parent)
{
}

QStringList MemoryStorage::entryNames() const
{
    // A value that is not text reads as empty: there is nothing to keep of it.
    QStringList names;
    for (auto it = m_data.constBegin(); it != m_data.constEnd(); ++it) {
        if (it.value().isString())
            names.append(it.key());
    }
    return names;
}

qint64 MemoryStorage::entrySize(const QString &fileName)
{
    const QJsonValue value = m_data.value(fileName);
    if (!value.isString())
        return -1;
    noteRead(fileName);
    // The decoded size without decoding; padding and skipped characters make it an upper bound.
    return qint64(value.toString().size()) / 4 * 3;
}

void MemoryStorage::write(const QString &fileName, const QByteArray &data)
{
    noteWritten(fileName);
    m_data.insert(fileName, QString::fromLatin1(data.toBase64()));
}

QByteArray MemoryStorage::read(const QString &fileName)
{
    const QJsonValue value = m_data.value(fileName);
    if (!value.isString())
        return QByteArray();
    noteRead(fileName);
    // The default decoding skips whatever is not of the alphabet (line breaks, blanks).
    return QByteArray::fromBase64(value.toString().toLatin1());
}

QJsonObject MemoryStorage::data() const
{
    return m_data;
}

void MemoryStorage::setData(const QJsonObject &data)
{
    m_data = data;
}
