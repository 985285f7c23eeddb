#pragma once

#include "zel_core_export.h"

#include <QAbstractListModel>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace zel {

// The entries of an enumerated parameter as a flat list model for combo boxes: one row per
// allowed value, with the value ("key"), its text ("value") and both as "1 - Open"
// ("keyValue"). Filled by its EnumComponent, which owns it; views only read it. Every fill is
// one model reset. GUI thread only.
class ZEL_CORE_EXPORT KeyValueModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")

public:
    enum Roles { KeyRole = Qt::UserRole + 1, ValueRole, KeyValueRole };

    explicit KeyValueModel(QObject *parent = nullptr);
    ~KeyValueModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QVariantList &keys() const { return m_keys; }
    const QVariantList &values() const { return m_values; }

    // Replaces all rows; a shorter `values` list leaves the last rows without a text.
    void setEntries(QVariantList keys, QVariantList values);
    void clear();

private:
    QVariantList m_keys;
    QVariantList m_values;
};

} // namespace zel
