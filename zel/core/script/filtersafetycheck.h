#pragma once

#include "zel_core_export.h"

#include "zel/core/filters/filter.h"

#include <QJSValue>

namespace zel {

// Guards writes: on the way from the engineering value to the device (stage ValueToRaw, in
// whichever operation the chain calls) the boolean script expression `expression` of `value`
// must hold, or the filter gives an invalid value, so that nothing is written, and logs
// "Unable to set <parameter> to <value> : <message>". An empty or uncompilable expression
// refuses everything. Values read from the device pass unchecked. The check runs in the
// context's script engine and tracks no dependencies; a check that runs past the engine's
// callTimeLimit is interrupted and refuses, with one "Safety check <name> interrupted" warning
// until a check completes again. GUI thread only, called by its chain.
class ZEL_CORE_EXPORT FilterSafetyCheck : public Filter
{
    Q_OBJECT
    Q_PROPERTY(QString expression READ expression WRITE setExpression NOTIFY expressionChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)

public:
    Q_INVOKABLE FilterSafetyCheck(QObject *parent, zel::Context *context);

    QString expression() const { return m_expression; }
    void setExpression(const QString &expression);
    QString message() const { return m_message; }
    void setMessage(const QString &message);

    using Filter::filterApply;
    using Filter::filterInverse;
    QVariant filterApply(const QVariant &value, zel::Filter::Direction stage) override;
    QVariant filterInverse(const QVariant &value, zel::Filter::Direction stage) override;

signals:
    void expressionChanged();
    void messageChanged();

private:
    QVariant check(const QVariant &value);
    void warnInterrupted(int milliseconds);

    QString m_expression;
    QString m_message;
    QJSValue m_check;
    bool m_interrupted = false;
};

} // namespace zel
