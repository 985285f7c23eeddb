/*
 * Evaluates a script expression and writes the result into one property of the parent object.
 * setExpression() stores and compiles the text; valueUpdated() evaluates it, shapes the result
 * with convertToType() and writes it through the meta-property. Loading from JSON goes through
 * setExpression() too, so a loaded text is compiled just like one that was typed in.
 */
#include "zel/core/script/propertybinding.h"

#include "zel/core/script/propertytoparameteradapter.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/namedobject.h"
#include "zel/serialize/secretproperties.h"

#include <QDebug>
#include <QJsonObject>

namespace zel {

namespace {
const JsonTypeRegistration<PropertyBinding> s_type(QStringLiteral("zel::PropertyBinding"));
}

PropertyBinding::PropertyBinding(QObject *owner, ScriptEngine *engine,
                                 const QMetaProperty &property)
    : AdaptiveBinding(owner, engine)
    , m_property(property)
{
}

PropertyBinding::~PropertyBinding() = default;

void PropertyBinding::setExpression(const QString &expression)
{
    if (m_expression == expression)
        return;
    m_expression = expression;
    // What the expression gives is a password or a token: its text is one as well.
    if (parent() && isSecretProperty(parent()->metaObject(), m_property.name())) {
        // Registered both as typed and trimmed, so that either form is known as a secret, and
        // before the signal and compile() below hand the text on.
        addSecretText(expression);
        addSecretText(expression.trimmed());
    }
    emit expressionChanged();
    compile(expression, {});
}

void PropertyBinding::valueUpdated()
{
    // Only a compiled expression that evaluated without error is written: an empty expression
    // or a failing one leaves the property as it is.
    if (!valid())
        return;
    m_updating = true;
    bool ok = false;
    const QJSValue result = evaluate({}, &ok);
    m_updating = false;
    if (!ok || result.isError())
        return;
    QVariant v = result.toVariant();
    QObject *owner = parent();
    // The order matters: convertToType() may replace v with the form that write() needs. When it
    // refuses an enum value it has already logged that, and the && stops before the write and its
    // own warning.
    if (owner && convertToType(m_property, v) && !m_property.write(owner, v))
        qWarning() << "[propertybinding] Error writing:" << m_property.name();
}

QString PropertyBinding::ownerName() const
{
    const QObject *owner = parent();
    // An unnamed owner of class zel::Foo with the property gain gives "zel::Foo.gain".
    QString name = NamedObject::nameOf(owner);
    if (name.isEmpty() && owner)
        name = QString::fromLatin1(owner->metaObject()->className());
    return name + QLatin1Char('.') + QString::fromLatin1(m_property.name());
}

QJsonValue PropertyBinding::toJson(JsonContext *context)
{
    QJsonObject json = AdaptiveBinding::toJson(context).toObject();
    json[QLatin1String("expression")] = m_expression;
    return json;
}

void PropertyBinding::fromJson(const QJsonValue &json, JsonContext *context)
{
    AdaptiveBinding::fromJson(json, context);
    setExpression(json[QLatin1String("expression")].toString());
}

} // namespace zel
