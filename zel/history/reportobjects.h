#pragma once

#include "zel_history_export.h"

#include "zel/core/tables/reportobject.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

QT_BEGIN_NAMESPACE
class QJSEngine;
QT_END_NAMESPACE

namespace zel {

// A report object that renders one fixed fragment, filled by whoever makes it before handing
// it on. Held by shared pointer.
struct ZEL_HISTORY_EXPORT SimpleReportObject : public ReportObject
{
    ReportFragment fragment;

    ReportFragment render() override { return fragment; }
};

// An HTML template rendered once, when it is made: each placeholder "${NAME}" or
// "${NAME:EXPRESSION}" takes the argument NAME, else the value of EXPRESSION in the engine,
// else stays as it is (so that the page painter can still fill in PAGE_NUMBER and PAGE_COUNT).
// Values become report objects (reportValueFromVariant) whose HTML replaces the placeholder,
// whose actions join the template's and whose data is stored under the placeholder's whole
// inner text. The argument "structured_section_name" names the fragment's section. A snapshot:
// the engine is not kept. Held by shared pointer; GUI thread only.
class ZEL_HISTORY_EXPORT TemplateObject : public ReportObject
{
public:
    TemplateObject(const QString &templateText, const QVariantMap &arguments, QJSEngine &engine,
                   const QString &templateName = QString());
    ~TemplateObject() override;

    QString templateText() const { return m_templateText; }
    // The name of the project's template it was made from; empty for a text of its own.
    QString templateName() const { return m_templateName; }
    ReportFragment render() override { return m_fragment; }

private:
    const QString m_templateText;
    const QString m_templateName;
    ReportFragment m_fragment;
};

// Any value a script hands over as a report object: an SReportObject gives what it holds, a
// parameter its display text with unit and its data, a wrapped QObject that is Reportable the
// object it makes (with no options), another wrapped QObject null, anything else its escaped
// text and its JSON form. Never fails.
ZEL_HISTORY_EXPORT std::shared_ptr<ReportObject> reportValueFromVariant(const QVariant &value,
                                                                        QJSEngine &engine);

} // namespace zel
