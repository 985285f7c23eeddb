#pragma once

#include "app_bubblepoint_export.h"

#include "app/bubblepoint/bubblepoint.h"
#include "app/bubblepoint/linefit.h"
#include "zel/core/script/sparameter.h"
#include "zel/sampleplot/linestyle.h"

#include <QList>
#include <QObject>
#include <QRectF>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class FitFunction;

namespace zel {
class HistoryComponent;
class SampleAnnotationSet;
} // namespace zel

// One bubble-point analysis on logged data: the history of `ydata` (flow) is the time base,
// the history of `xdata` (pressure) is interpolated at each of its samples within
// [timeBegin, timeEnd]; the flow is optionally corrected for the pressure ramp, a model is
// fitted (or, for MethodCornerAdaptive, the data used alone) and the bubble point written to
// `bp`. The construction is drawn into the annotations of the history of `result`, replacing
// what an earlier analysis drew over the same window. Made for scripts: properties first,
// then bubblepoint(), all synchronous. Nothing throws; failures are logged ("[bp] ...") and
// leave `bp` 0. GUI thread only.
class APP_BUBBLEPOINT_EXPORT BubblepointExperiment : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by Bubblepoint.newExperiment()")
    Q_PROPERTY(Bubblepoint::Function function READ function WRITE setFunction NOTIFY
                       functionChanged)
    // RESET: a compiled statement writes `undefined` for an empty field.
    Q_PROPERTY(zel::SParameter xdata READ xdata WRITE setXdata RESET resetXdata NOTIFY
                       xdataChanged)
    Q_PROPERTY(zel::SParameter ydata READ ydata WRITE setYdata RESET resetYdata NOTIFY
                       ydataChanged)
    Q_PROPERTY(zel::SParameter result READ result WRITE setResult RESET resetResult NOTIFY
                       resultChanged)
    Q_PROPERTY(double timeBegin READ timeBegin WRITE setTimeBegin NOTIFY timeBeginChanged)
    Q_PROPERTY(double timeEnd READ timeEnd WRITE setTimeEnd NOTIFY timeEndChanged)
    Q_PROPERTY(double pctOfBaseline READ pctOfBaseline WRITE setPctOfBaseline NOTIFY
                       pctOfBaselineChanged)
    Q_PROPERTY(Bubblepoint::Method method READ method WRITE setMethod NOTIFY methodChanged)
    Q_PROPERTY(QList<qreal> parameters READ parameters WRITE setParameters NOTIFY
                       parametersChanged)
    Q_PROPERTY(double bp READ bp WRITE setBp NOTIFY bpChanged)
    Q_PROPERTY(QRectF bounds READ bounds WRITE setBounds NOTIFY boundsChanged)
    Q_PROPERTY(Bubblepoint::FlowSource flowSource READ flowSource WRITE setFlowSource NOTIFY
                       flowSourceChanged)
    Q_PROPERTY(QVariantMap style READ style WRITE setStyle NOTIFY styleChanged)

public:
    explicit BubblepointExperiment(QObject *parent = nullptr);
    ~BubblepointExperiment() override;

    Bubblepoint::Function function() const { return m_function; }
    void setFunction(Bubblepoint::Function function);
    zel::SParameter xdata() const { return m_xdata; }
    void setXdata(const zel::SParameter &xdata);
    void resetXdata();
    zel::SParameter ydata() const { return m_ydata; }
    void setYdata(const zel::SParameter &ydata);
    void resetYdata();
    zel::SParameter result() const { return m_result; }
    void setResult(const zel::SParameter &result);
    void resetResult();
    double timeBegin() const { return m_timeBegin; }
    void setTimeBegin(double timeBegin);
    double timeEnd() const { return m_timeEnd; }
    void setTimeEnd(double timeEnd);
    double pctOfBaseline() const { return m_pctOfBaseline; }
    void setPctOfBaseline(double pctOfBaseline);
    Bubblepoint::Method method() const { return m_method; }
    void setMethod(Bubblepoint::Method method);
    QList<qreal> parameters() const { return m_parameters; }
    void setParameters(const QList<qreal> &parameters);
    double bp() const { return m_bp; }
    void setBp(double bp);
    QRectF bounds() const { return m_bounds; }
    void setBounds(const QRectF &bounds);
    Bubblepoint::FlowSource flowSource() const { return m_flowSource; }
    void setFlowSource(Bubblepoint::FlowSource flowSource);
    QVariantMap style() const;
    void setStyle(const QVariantMap &style);

    // The map of `style` as a line style, and back.
    static zel::LineStyle lineStyleFromMap(const QVariantMap &map);
    static QVariantMap mapFromLineStyle(const zel::LineStyle &style);

    // The collected (or corrected) samples of the last analysis.
    const ExperimentSamples &samples() const { return m_samples; }

    // One complete analysis from the current properties.
    Q_INVOKABLE void bubblepoint();

signals:
    void functionChanged();
    void xdataChanged();
    void ydataChanged();
    void resultChanged();
    void timeBeginChanged();
    void timeEndChanged();
    void pctOfBaselineChanged();
    void methodChanged();
    void parametersChanged();
    void bpChanged();
    void boundsChanged();
    void flowSourceChanged();
    void styleChanged();

private:
    bool initialize();
    double fit(int first, int last);
    double fitModel(const FitFunction *model, int first, int last);
    void addLine(double a, double b, double x1, double x2);
    void addModelCurve(double left, double right);
    zel::SampleAnnotationSet *resultAnnotations() const;
    zel::LineStyle resultLineStyle() const;

    ExperimentSamples m_samples;
    QList<qreal> m_parameters;
    zel::SParameter m_xdata;
    zel::SParameter m_ydata;
    zel::SParameter m_result;
    QRectF m_bounds;
    zel::LineStyle m_style;
    double m_timeBegin = 0;
    double m_timeEnd = 0;
    double m_pctOfBaseline = 0;
    double m_bp = 0;
    Bubblepoint::Function m_function = Bubblepoint::FnLogistic;
    Bubblepoint::Method m_method = Bubblepoint::MethodThreshold;
    Bubblepoint::FlowSource m_flowSource = Bubblepoint::FsCorrected;
};
