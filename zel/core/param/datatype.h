#pragma once

#include "zel_core_export.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zel {

// The kinds of value a table column (and a parameter's display data) holds; QML reaches the
// enum through this stateless singleton. Any thread.
class ZEL_CORE_EXPORT DataType : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum Type {
        Generic = 0, // any value; numbers are converted and shown like Number
        Timestamp = 1, // seconds since the epoch
        String = 2,
        Number = 3, // a number in the column's unit
    };
    Q_ENUM(Type)

    explicit DataType(QObject *parent = nullptr);
};

} // namespace zel
