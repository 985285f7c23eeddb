/*
 * Builds report objects for scripts. Arbitrary script values go through reportValueFromVariant()
 * with the stored engine, while ready HTML or JSON goes straight into a new object. reportObject()
 * keeps the converted object, so it is rendered when read; span() and div() pass through wrap(),
 * which renders at once and stores the result as a snapshot.
 */
#include "zel/history/sreport.h"

#include "zel/core/script/scriptengine.h"
#include "zel/history/report.h"
#include "zel/history/reportobjects.h"

namespace zel {

namespace {

    SReportObject simple(const QString &html, const QJsonValue &json)
    {
        auto object = std::make_shared<SimpleReportObject>();
        object->fragment.html = html;
        object->fragment.data = json;
        return SReportObject(std::move(object));
    }

    // Keeps an attribute value inside its double quotes.
    QString attributeValue(QString text)
    {
        // The ampersand must go first: in the other order, the entity written for a quote would
        // have its own ampersand escaped again.
        return text.replace(QLatin1Char('&'), QLatin1String("&amp;"))
                .replace(QLatin1Char('"'), QLatin1String("&quot;"));
    }

} // namespace

// The engine is dereferenced here, so it must not be null; it also becomes the parent.
SReport::SReport(ScriptEngine *engine, Report *report)
    : QObject(engine)
    , m_engine(engine->jsEngine())
    , m_report(report)
{
}

SReport::~SReport() = default;

SReportObject SReport::reportObject(const QVariant &var)
{
    return SReportObject(reportValueFromVariant(var, *m_engine));
}

SReportObject SReport::span(const QVariant &var, const QString &cssStyle)
{
    return wrap(var, QStringLiteral("span"), QString(), cssStyle);
}

SReportObject SReport::span(const QVariant &var)
{
    return span(var, QString());
}

SReportObject SReport::div(const QVariant &var, const QString &cssStyle)
{
    return wrap(var, QStringLiteral("div"), QString(), cssStyle);
}

SReportObject SReport::div(const QVariant &var)
{
    return div(var, QString());
}

SReportObject SReport::wrap(const QVariant &var, const QString &htmlElement,
                            const QString &cssClass, const QString &cssStyle)
{
    const std::shared_ptr<ReportObject> inner = reportValueFromVariant(var, *m_engine);
    if (!inner)
        return SReportObject();
    const ReportFragment rendered = inner->render();
    auto object = std::make_shared<SimpleReportObject>();
    // Copies the whole fragment so that the JSON data survives; only the HTML is replaced next.
    object->fragment = rendered;
    // One arg() call with four strings substitutes in a single pass, so a %1 inside the rendered
    // HTML stays literal.
    object->fragment.html = QStringLiteral("<%1 class=\"%2\" style=\"%3\">%4</%1>")
                                    .arg(htmlElement, attributeValue(cssClass),
                                         attributeValue(cssStyle), rendered.html);
    return SReportObject(std::move(object));
}

SReportObject SReport::html(const QString &html)
{
    return simple(html, QJsonValue());
}

SReportObject SReport::json(const QJsonValue &json)
{
    return simple(QString(), json);
}

SReportObject SReport::custom(const QString &html, const QJsonValue &json)
{
    return simple(html, json);
}

} // namespace zel
