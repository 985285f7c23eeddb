/*
 * Keeps a template's text together with the placeholder names derived from it. The setter and
 * fromJson both store through storeTemplateExpr, so the name list follows each change of the text.
 * Rendering is left to TemplateObject, made anew for each request.
 */
#include "zel/history/reporttemplate.h"

#include "zel/history/reportobjects.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QJsonObject>

namespace zel {

namespace {

const JsonTypeRegistration<ReportTemplate> s_type(QStringLiteral("zel::ReportTemplate"));

} // namespace

ReportTemplate::ReportTemplate(QObject *parent, NameRegistry *registry)
    : QObject(parent)
    , m_registry(registry)
{
    // Without a registry the template still works but is not listed by name.
    if (m_registry)
        m_registry->category<ReportTemplate>()->trackObject(this);
}

ReportTemplate::~ReportTemplate() = default;

void ReportTemplate::setTemplateExpr(const QString &text)
{
    if (text == m_templateExpr)
        return;
    storeTemplateExpr(text);
}

void ReportTemplate::storeTemplateExpr(const QString &text)
{
    // Both members are up to date before the first signal, so a slot on argumentsChanged already
    // reads the new text. Changing "${A}" to "<b>${A}</b>" leaves the names alone and emits only
    // templateExprChanged.
    m_templateExpr = text;
    const QStringList arguments = argumentsOf(text);
    if (arguments != m_arguments) {
        m_arguments = arguments;
        emit argumentsChanged();
    }
    emit templateExprChanged();
}

QStringList ReportTemplate::argumentsOf(const QString &text)
{
    QStringList names;
    qsizetype position = 0;
    while (true) {
        const qsizetype open = text.indexOf(QLatin1String("${"), position);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1Char('}'), open + 2);
        // An unclosed "${" ends the search; names found before it are kept.
        if (close < 0)
            break;
        // For "${B:1+2}" at position 0 the brace closes at 7, so five characters, "B:1+2", are
        // taken and the name is B.
        const QString inner = text.mid(open + 2, close - open - 2);
        const qsizetype colon = inner.indexOf(QLatin1Char(':'));
        const QString name = colon < 0 ? inner : inner.left(colon);
        if (!names.contains(name))
            names.append(name);
        position = close + 1;
    }
    return names;
}

QJsonValue ReportTemplate::toJson(JsonContext *)
{
    QJsonObject json;
    json.insert(QStringLiteral("objectName"), objectName());
    json.insert(QStringLiteral("templateExpr"), m_templateExpr);
    return json;
}

void ReportTemplate::fromJson(const QJsonValue &json, JsonContext *)
{
    setObjectName(json[QLatin1String("objectName")].toString());
    // A missing or non-string entry keeps the present text, and then no signal is sent.
    const QString text = json[QLatin1String("templateExpr")].toString(m_templateExpr);
    if (text != m_templateExpr)
        storeTemplateExpr(text);
}

std::shared_ptr<ReportObject> ReportTemplate::createReportObject(const QVariantMap &options,
                                                                 QJSEngine &engine)
{
    // The options serve as the placeholder arguments. The object takes the text as it is now, so
    // later edits do not reach it.
    return std::make_shared<TemplateObject>(m_templateExpr, options, engine, objectName());
}

void ReportTemplate::registerFactory(ObjectFactoryRegistry &factories, NameRegistry *registry)
{
    factories.registerDefaultFactory<ReportTemplate, NameRegistry *>(registry);
}

} // namespace zel
