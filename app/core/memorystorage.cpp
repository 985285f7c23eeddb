#include "app/core/memorystorage.h"

MemoryStorage::MemoryStorage(QObject *parent)
    : ProjectStorage(parent)
{
}

void MemoryStorage::write(const QString &fileName, const QByteArray &data)
{
    m_data.insert(fileName, QString::fromLatin1(data.toBase64()));
}

QByteArray MemoryStorage::read(const QString &fileName)
{
    const QJsonValue value = m_data.value(fileName);
    if (!value.isString())
        return QByteArray();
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
