/*
 * Converts values through two separately compiled expressions, one for the apply and one for the
 * inverse operation. The setters pass text and switches to the matching FilterBinding, and its
 * shouldFilter() signal is connected to the trigger of the same direction in Filter. Without a
 * context there are no bindings: getters give defaults, setters do nothing and values pass
 * unchanged.
 */
#include "zel/core/script/filterexpr.h"

#include "zel/core/script/filterbinding.h"
#include "zel/serialize/jsontypemapper.h"

#include <QDebug>
#include <QJsonObject>

namespace zel {

namespace {

    const JsonTypeRegistration<FilterExpr> s_type(QStringLiteral("zel::FilterExpr"));

} // namespace

FilterExpr::FilterExpr(QObject *parent, Context *context)
    : Filter(parent, context)
{
    if (!context) {
        qWarning() << "zel::FilterExpr"
                   << "Made without a context: its expressions cannot be set";
        return;
    }
    // No QObject parent, since the unique_ptr is the sole owner.
    m_apply = std::make_unique<FilterBinding>(nullptr, context, this);
    m_inverse = std::make_unique<FilterBinding>(nullptr, context, this);
    connect(m_apply.get(), &FilterBinding::shouldFilter, this, &Filter::triggerApplyFilter);
    connect(m_inverse.get(), &FilterBinding::shouldFilter, this, &Filter::triggerInverseFilter);
}

// Defined here, where FilterBinding is a complete type, as unique_ptr needs to delete it.
FilterExpr::~FilterExpr() = default;

QString FilterExpr::applyExpression() const
{
    return m_apply ? m_apply->expression() : QString();
}

void FilterExpr::setApplyExpression(const QString &expression)
{
    if (!m_apply || m_apply->expression() == expression)
        return;
    // With applyOnChange set, compiling already triggers the filter, so that happens before
    // applyExpressionChanged is sent.
    m_apply->setExpression(expression);
    emit applyExpressionChanged();
}

QString FilterExpr::inverseExpression() const
{
    return m_inverse ? m_inverse->expression() : QString();
}

void FilterExpr::setInverseExpression(const QString &expression)
{
    if (!m_inverse || m_inverse->expression() == expression)
        return;
    m_inverse->setExpression(expression);
    emit inverseExpressionChanged();
}

bool FilterExpr::applyOnChange() const
{
    return m_apply && m_apply->onChange();
}

void FilterExpr::setApplyOnChange(bool onChange)
{
    if (!m_apply || m_apply->onChange() == onChange)
        return;
    // Turning the switch on converts nothing by itself; the next change does.
    m_apply->setOnChange(onChange);
    emit applyOnChangeChanged();
}

bool FilterExpr::inverseOnChange() const
{
    return m_inverse && m_inverse->onChange();
}

void FilterExpr::setInverseOnChange(bool onChange)
{
    if (!m_inverse || m_inverse->onChange() == onChange)
        return;
    m_inverse->setOnChange(onChange);
    emit inverseOnChangeChanged();
}

QVariant FilterExpr::filterApply(const QVariant &value, Direction stage)
{
    Q_UNUSED(stage)
    return m_apply ? m_apply->evaluate(value) : value;
}

QVariant FilterExpr::filterInverse(const QVariant &value, Direction stage)
{
    Q_UNUSED(stage)
    return m_inverse ? m_inverse->evaluate(value) : value;
}

void FilterExpr::fromJson(const QJsonValue &json, JsonContext *context)
{
    Filter::fromJson(json, context);
    // Keys of the older layout, read last so that they win.
    const QJsonObject object = json.toObject();
    const QJsonValue read = object.value(QLatin1String("read"));
    // A missing or non-string key falls back to the current text, which the setter then ignores as
    // equal. So {"read": "value / 10"} replaces the apply expression and leaves the inverse one
    // alone.
    setApplyExpression(read.isString() ? read.toString() : applyExpression());
    const QJsonValue write = object.value(QLatin1String("write"));
    setInverseExpression(write.isString() ? write.toString() : inverseExpression());
    // The switches follow the texts: while a switch is still off, compiling its new text does not
    // trigger the chain.
    setApplyOnChange(object.value(QLatin1String("readBinding")).toBool(applyOnChange()));
    setInverseOnChange(object.value(QLatin1String("writeBinding")).toBool(inverseOnChange()));
}

} // namespace zel
