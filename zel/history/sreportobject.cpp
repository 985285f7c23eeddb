/*
 * Passes a script's reads on to the shared report object, so reading both html and json renders it
 * twice.
 */
#include "zel/history/sreportobject.h"

namespace zel {

SReportObject::SReportObject(std::shared_ptr<ReportObject> object)
    : m_object(std::move(object))
{
}

QString SReportObject::html() const
{
    return m_object ? m_object->render().html : QString();
}

QJsonValue SReportObject::json() const
{
    return m_object ? m_object->render().data : QJsonValue();
}

} // namespace zel
