#pragma once

#include "zel_core_export.h"

#include "zel/core/filters/filter.h"

#include <memory>

namespace zel {

class FilterBinding;

// Converts values with two script expressions of `value`, one per direction (a raw count to a
// temperature and back, say); an empty expression passes values unchanged, a failing one gives
// an invalid value. The expressions may read other parameters: with applyOnChange
// (inverseOnChange) set, a change of one of them makes the chain convert again. Evaluates in the
// context's script engine through two FilterBindings that it owns. Reads the older keys "read",
// "write", "readBinding" and "writeBinding" from JSON, never writes them.
// GUI thread only, called by its chain.
class ZEL_CORE_EXPORT FilterExpr : public Filter
{
    Q_OBJECT
    Q_PROPERTY(QString applyExpression READ applyExpression WRITE setApplyExpression NOTIFY
                   applyExpressionChanged)
    Q_PROPERTY(QString inverseExpression READ inverseExpression WRITE setInverseExpression NOTIFY
                   inverseExpressionChanged)
    Q_PROPERTY(
        bool applyOnChange READ applyOnChange WRITE setApplyOnChange NOTIFY applyOnChangeChanged)
    Q_PROPERTY(bool inverseOnChange READ inverseOnChange WRITE setInverseOnChange NOTIFY
                   inverseOnChangeChanged)

public:
    Q_INVOKABLE FilterExpr(QObject *parent, zel::Context *context);
    ~FilterExpr() override;

    QString applyExpression() const;
    void setApplyExpression(const QString &expression);
    QString inverseExpression() const;
    void setInverseExpression(const QString &expression);
    bool applyOnChange() const;
    void setApplyOnChange(bool onChange);
    bool inverseOnChange() const;
    void setInverseOnChange(bool onChange);

    // The bindings, for their `error` texts.
    FilterBinding *applyBinding() const { return m_apply.get(); }
    FilterBinding *inverseBinding() const { return m_inverse.get(); }

    using Filter::filterApply;
    using Filter::filterInverse;
    QVariant filterApply(const QVariant &value, zel::Filter::Direction stage) override;
    QVariant filterInverse(const QVariant &value, zel::Filter::Direction stage) override;

    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void applyExpressionChanged();
    void inverseExpressionChanged();
    void applyOnChangeChanged();
    void inverseOnChangeChanged();

private:
    // Null only for a filter made without a context, whose expressions cannot run.
    std::unique_ptr<FilterBinding> m_apply;
    std::unique_ptr<FilterBinding> m_inverse;
};

} // namespace zel
