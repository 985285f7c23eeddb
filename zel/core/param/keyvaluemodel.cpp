/*
 * Serves two parallel lists as one row per key, looked up by role, and swaps both lists inside a
 * model reset. The key list alone sets the row count; values pair with keys by position, and
 * surplus values get no row.
 */
#include "zel/core/param/keyvaluemodel.h"

namespace zel {

KeyValueModel::KeyValueModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

KeyValueModel::~KeyValueModel() = default;

int KeyValueModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_keys.size());
}

QVariant KeyValueModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.column() != 0 || index.row() < 0
        || index.row() >= m_keys.size())
        return {};
    const int row = index.row();
    // Past the end of the list value() gives an invalid variant, where at() would assert. With the
    // keys 1 and 2 and the single value "Open", the second row has no text and its keyValue is "2
    // - ".
    const QVariant value = m_values.value(row);
    switch (role) {
    case KeyRole:
        return m_keys.at(row);
    case ValueRole:
        return value;
    case KeyValueRole:
        return QStringLiteral("%1 - %2").arg(m_keys.at(row).toString(), value.toString());
    default:
        return {};
    }
}

QHash<int, QByteArray> KeyValueModel::roleNames() const
{
    return {{KeyRole, QByteArrayLiteral("key")},
            {ValueRole, QByteArrayLiteral("value")},
            {KeyValueRole, QByteArrayLiteral("keyValue")}};
}

void KeyValueModel::setEntries(QVariantList keys, QVariantList values)
{
    beginResetModel();
    m_keys = std::move(keys);
    m_values = std::move(values);
    endResetModel();
}

void KeyValueModel::clear()
{
    beginResetModel();
    m_keys.clear();
    m_values.clear();
    endResetModel();
}

} // namespace zel
