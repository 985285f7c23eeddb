#pragma once

#include "zel_history_export.h"

#include "zel/core/tables/reportobject.h"

#include <QJsonValue>
#include <QMetaType>
#include <QString>

#include <memory>

namespace zel {

// The script value of a report object: `html` and `json` render the object at each read. A
// value that holds no object reads as an empty text and a null JSON value.
class ZEL_HISTORY_EXPORT SReportObject
{
    Q_GADGET
    Q_PROPERTY(QString html READ html)
    Q_PROPERTY(QJsonValue json READ json)

public:
    SReportObject() = default;
    explicit SReportObject(std::shared_ptr<ReportObject> object);

    std::shared_ptr<ReportObject> object() const { return m_object; }

    QString html() const;
    QJsonValue json() const;

private:
    std::shared_ptr<ReportObject> m_object;
};

} // namespace zel

Q_DECLARE_METATYPE(zel::SReportObject)
