#pragma once

#include "zel_core_export.h"

#include "zel/core/tables/reportobject.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace zel {

class Table;

// A table as a report item: rendered once, at construction, into an HTML table (escaped cell
// and heading texts, optionally transposed, with or without heading row) and the same data as
// JSON, either {"fields", "data"} or key/value by the first cell of each row. Later changes to
// the table do not reach it. Made by Table::reportObject and held by shared pointer.
//
// Options: "title" (default the table's name), "width" (per cent of the page, when above 0),
// "structured_section_name", "transpose" (false), "header" (true), "keyValue" (false).
class ZEL_CORE_EXPORT TableReportObject : public ReportObject
{
public:
    TableReportObject(Table *table, const QVariantMap &options);
    ~TableReportObject() override;

    ReportFragment render() override;

private:
    QString renderHtml(const QStringList &headings, const QList<QStringList> &cells) const;
    QJsonValue renderJson() const;

    QString m_title;
    QStringList m_fields;
    QList<QVariantList> m_rows;
    double m_width = 0.0;
    QString m_section;
    bool m_transpose = false;
    bool m_header = true;
    bool m_keyValue = false;
    ReportFragment m_fragment;
};

} // namespace zel
