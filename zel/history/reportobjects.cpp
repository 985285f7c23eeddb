/*
 * Turns templates and script values into fragments of HTML, data and actions. The TemplateObject
 * constructor does all its work at once: expandPlaceholders hands each placeholder to a resolver,
 * which finds a value, converts it with reportValueFromVariant and renders it. A value can be a
 * Reportable that makes a template object of its own, so templates can nest through their
 * arguments.
 */
#include "zel/history/reportobjects.h"

#include "zel/core/script/sparameter.h"
#include "zel/history/sreportobject.h"

#include <QJSEngine>
#include <QJSValue>
#include <QJsonObject>

namespace zel {

namespace {

    std::shared_ptr<ReportObject> parameterObject(const SParameter &parameter)
    {
        auto object = std::make_shared<SimpleReportObject>();
        // The display text is escaped because it is placed into HTML as it stands; the JSON below
        // keeps it unescaped.
        object->fragment.html = parameter.displayWithUnit().toHtmlEscaped();
        QJsonObject json;
        json.insert(QStringLiteral("value"), QJsonValue::fromVariant(parameter.value()));
        json.insert(QStringLiteral("display"), parameter.display());
        const QString unit = parameter.unit();
        if (!unit.isEmpty()) {
            json.insert(QStringLiteral("unit"), unit);
            json.insert(QStringLiteral("displayUnit"), parameter.displayUnit());
        }
        object->fragment.data = json;
        return object;
    }

} // namespace

TemplateObject::TemplateObject(const QString &templateText, const QVariantMap &arguments,
                               QJSEngine &engine, const QString &templateName)
    : m_templateText(templateText)
    , m_templateName(templateName)
{
    QJsonObject data;
    const auto resolve = [&](const QString &inner) -> QString {
        // The first colon splits: "RATE:1+2" gives the name RATE and the expression 1+2, and later
        // colons belong to the expression.
        const qsizetype colon = inner.indexOf(QLatin1Char(':'));
        const QString name = colon < 0 ? inner : inner.left(colon);
        QVariant value = arguments.value(name);
        // Only an absent or invalid argument falls back to the expression; a valid but empty text
        // counts as a value.
        if (!value.isValid() && colon >= 0) {
            // A throwing expression is not reported: its error value is shown like any result.
            value = engine.evaluate(inner.mid(colon + 1), QString(), 1).toVariant();
        }
        const std::shared_ptr<ReportObject> object
                = value.isValid() ? reportValueFromVariant(value, engine) : nullptr;
        // Reached without a value, for instance when the expression gives undefined, and also for
        // a wrapped object that is not Reportable.
        if (!object)
            return QStringLiteral("${%1}").arg(inner);
        const ReportFragment rendered = object->render();
        m_fragment.mergeActions(rendered);
        if (!rendered.data.isUndefined())
            data.insert(inner, rendered.data);
        return rendered.html;
    };
    m_fragment.html = ReportFragment::expandPlaceholders(templateText, resolve);
    // Assigned after the expansion, since the resolver fills this object while the template is
    // being expanded.
    m_fragment.data = data;
    m_fragment.section = arguments.value(QStringLiteral("structured_section_name")).toString();
}

TemplateObject::~TemplateObject() = default;

std::shared_ptr<ReportObject> reportValueFromVariant(const QVariant &input, QJSEngine &engine)
{
    // Arguments that arrive as script values are taken in their variant form.
    const QVariant value = input.metaType() == QMetaType::fromType<QJSValue>()
            ? input.value<QJSValue>().toVariant()
            : input;

    const QMetaType reportType = QMetaType::fromType<SReportObject>();
    if (value.metaType() == reportType || QMetaType::canConvert(value.metaType(), reportType))
        return value.value<SReportObject>().object();

    if (value.metaType() == QMetaType::fromType<SParameter>())
        return parameterObject(value.value<SParameter>());

    const QMetaType proxyType = QMetaType::fromType<SProxy>();
    if (value.metaType() == proxyType || QMetaType::canConvert(value.metaType(), proxyType)) {
        QObject *object = value.value<SProxy>().object();
        // With empty options, a template passed as an argument sees none of the outer arguments;
        // its placeholders use their own expressions or stay.
        if (auto *reportable = qobject_cast<Reportable *>(object))
            return reportable->createReportObject({}, engine);
        return nullptr;
    }

    // A value without a text form, such as a list, gives empty HTML but still keeps its JSON data.
    auto object = std::make_shared<SimpleReportObject>();
    object->fragment.html = value.toString().toHtmlEscaped();
    object->fragment.data = QJsonValue::fromVariant(value);
    return object;
}

} // namespace zel
