#pragma once

#include "zel_core_export.h"

#include "zel/core/filters/filter.h"
#include "zel/core/param/scriptable.h"

#include <QList>
#include <QVariantMap>

namespace zel {

// Corrects a measured quantity with a polynomial (ascending powers, identity by default) fitted
// to calibration points: filter inputs `xdata` and the values `ydata` the filter should give for
// them. Apply evaluates the polynomial and inverse solves it (between the first and the last
// x, over all numbers without points); `inverted` swaps the two. Values that are not finite
// numbers pass through. Points are added one by one and fitted on demand; the calibration
// editor samples the curve with fitLine(). Scripts see it through `$filters` as an
// SFilterCalibration. GUI thread only.
class ZEL_CORE_EXPORT FilterCalibration : public Filter, public Scriptable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable zel::Scriptable)
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(int degree READ degree WRITE setDegree NOTIFY degreeChanged)
    Q_PROPERTY(QList<qreal> xdata READ xdata WRITE setXdata NOTIFY xdataChanged)
    Q_PROPERTY(QList<qreal> ydata READ ydata WRITE setYdata NOTIFY ydataChanged)
    Q_PROPERTY(QList<qreal> coefficients READ coefficients WRITE setCoefficients NOTIFY
                   coefficientsChanged)
    Q_PROPERTY(bool inverted READ inverted WRITE setInverted NOTIFY invertedChanged)

public:
    Q_INVOKABLE FilterCalibration(QObject *parent, zel::Context *context);
    ~FilterCalibration() override;

    int degree() const { return m_degree; }
    void setDegree(int degree);
    QList<qreal> xdata() const { return m_xdata; }
    void setXdata(const QList<qreal> &xdata);
    QList<qreal> ydata() const { return m_ydata; }
    void setYdata(const QList<qreal> &ydata);
    QList<qreal> coefficients() const { return m_coefficients; }
    void setCoefficients(const QList<qreal> &coefficients);
    bool inverted() const { return m_inverted; }
    void setInverted(bool inverted);

    // Inserts a point, keeping ascending xdata ascending; does not fit.
    Q_INVOKABLE void add(double x, double y);
    // Coefficients of degree `degree` fitted to the points ([0, 1] without points).
    Q_INVOKABLE void fit();
    // Empties the points and the coefficients.
    Q_INVOKABLE void reset();
    // npoints samples of the polynomial evenly spread over [min, max], as "xdata" and "ydata".
    Q_INVOKABLE QVariantMap fitLine(double min, double max, int npoints) const;

    using Filter::filterApply;
    using Filter::filterInverse;
    QVariant filterApply(const QVariant &value, zel::Filter::Direction stage) override;
    QVariant filterInverse(const QVariant &value, zel::Filter::Direction stage) override;

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

    QJSValue toScriptValue(ScriptEngine *engine) override;
    QMetaType scriptType() const override;

signals:
    void degreeChanged();
    void xdataChanged();
    void ydataChanged();
    void coefficientsChanged();
    void invertedChanged();

private:
    QVariant evaluate(const QVariant &value) const;
    QVariant solve(const QVariant &value) const;

    QList<qreal> m_xdata;
    QList<qreal> m_ydata;
    QList<qreal> m_coefficients { 0, 1 };
    int m_degree = 2;
    bool m_inverted = false;
};

} // namespace zel
