#pragma once

#include "zel_core_export.h"

#include "zel/core/script/bindingengine.h"

namespace zel {

class Context;
class Filter;

// One direction of an expression filter: a binding engine whose expression is a function of
// `value`, evaluated in the context's script engine with its parameter reads tracked. An empty
// expression passes values unchanged; one that does not compile or throws gives an invalid
// value, the reason being the engine's `error`. With `onChange` set, a new expression or a change
// of anything the last evaluation read emits shouldFilter(), which the filter forwards to its
// chain. Owned by its FilterExpr; GUI thread only.
class ZEL_CORE_EXPORT FilterBinding : public BindingEngine
{
    Q_OBJECT

public:
    // `filter`, the filter the expression belongs to, names it in messages.
    FilterBinding(QObject *parent, Context *context, const Filter *filter = nullptr);

    QString expression() const { return m_expression; }
    // Stores and compiles the text with the one parameter "value".
    void setExpression(const QString &expression);
    bool onChange() const { return m_onChange; }
    void setOnChange(bool onChange) { m_onChange = onChange; }

    using BindingEngine::evaluate;
    QVariant evaluate(const QVariant &value);

signals:
    void shouldFilter();

public slots:
    void bindingChanged() override;
    void dependencyValueChanged() override;

protected:
    // The filter's objectName, else its parameter's name.
    QString ownerName() const override;

private:
    const Filter *const m_filter;
    QString m_expression;
    bool m_onChange = false;
};

} // namespace zel
