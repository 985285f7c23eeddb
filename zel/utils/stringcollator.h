#pragma once

#include "zel_utils_export.h"

#include <QCollator>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zel {

// Locale-aware comparison for sorting names, with runs of digits compared by value (item2 before
// item10). Uses the default locale at construction. Owned by its QML parent; GUI thread.
class ZEL_UTILS_EXPORT StringCollator : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit StringCollator(QObject *parent = nullptr);

    // Below 0, 0 or above 0 as s1 sorts before, with or after s2.
    Q_INVOKABLE int compare(const QString &s1, const QString &s2) const;

private:
    QCollator m_collator;
};

} // namespace zel
