#pragma once

#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
class QTextCursor;
QT_END_NAMESPACE

namespace zel {

// One rendered piece of a report: its HTML, the actions that fill the placeholders "${name}"
// it put into that HTML (each called by the report renderer with the placeholder's name and a
// cursor at the placeholder's place), and the structured data the report stores under
// `section`. A plain value, copied freely.
struct ReportFragment
{
    using Action = std::function<void(const QString &name, QTextCursor &cursor)>;

    QString html;
    QHash<QString, Action> actions;
    QJsonValue data;
    QString section;
};

// A report item. Always held by std::shared_ptr, so that the actions of a fragment it rendered
// can keep it alive (taking shared_from_this of an object not so held throws). Does not change
// after construction.
class ReportObject : public std::enable_shared_from_this<ReportObject>
{
public:
    virtual ReportFragment render() = 0;
    virtual ~ReportObject();
};

// The interface of objects that can be put into a report (tables, image references). Found on
// a QObject through qobject_cast (interface id "zel.Reportable").
class Reportable
{
public:
    virtual ~Reportable();
    virtual std::shared_ptr<ReportObject> reportObject(const QVariantMap &options) = 0;
};

} // namespace zel

#define ZelReportable_iid "zel.Reportable"
Q_DECLARE_INTERFACE(zel::Reportable, ZelReportable_iid)
