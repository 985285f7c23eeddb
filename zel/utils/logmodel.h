#pragma once

#include "zel_utils_export.h"

#include <QFuture>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <variant>

namespace zel {

// The rows of a stored log, in ascending id order. A row of the audit log holds five values:
// id (qint64), creation time in UTC (QDateTime), system id, user name and description (QString).
using LogRows = QList<QVariantList>;
// What a read of a log gives: its rows, or an error text.
using LogReadResult = std::variant<LogRows, QString>;

// The read side of any stored log, so that a view can show it as a table without knowing where
// it is kept. Not a QObject: an implementing QObject lists it in Q_INTERFACES and is found with
// qobject_cast (interface id "zel.LogModel"). Both reads return at once; their futures may
// finish on another thread, and they may be called from any thread.
class ZEL_UTILS_EXPORT LogModel
{
public:
    // The newest `count` rows.
    virtual QFuture<LogReadResult> browseLast(int count) = 0;
    // The rows with idFrom <= id < idTo.
    virtual QFuture<LogReadResult> browse(qint64 idFrom, qint64 idTo) = 0;
    virtual ~LogModel();
};

} // namespace zel

#define ZelLogModel_iid "zel.LogModel"
Q_DECLARE_INTERFACE(zel::LogModel, ZelLogModel_iid)
