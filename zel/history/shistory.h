#pragma once

#include "zel_history_export.h"

#include "zel/core/script/sparameter.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cfloat>

QT_BEGIN_NAMESPACE
class QJSEngine;
QT_END_NAMESPACE

namespace zel {

class HistoryComponent;
class HistoryManager;

// The script global "History": questions about a parameter's history series (a table of
// samples, statistics, a range check, a threshold search, an interpolated lookup, a straight
// line fit), plot annotations, refilling or clearing the series, the times of the last log
// start and stop, and paths in the log and report directories. A method given a parameter
// starts that parameter's history when it has none; given anything else it answers with its
// empty result (parameters are taken as any script value, so that a wrong argument is an
// answer, not a script error). For table, stats and in_range a negative time counts back from now.
// One per script engine, a QObject child of it, made by the history manager's script-engine
// extension; the manager is not owned. GUI thread only.
class ZEL_HISTORY_EXPORT SHistory : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Installed into script engines as \"History\"")

public:
    enum SearchCondition {
        Greater = 0,
        GreaterOrEqual = 1,
        LessOrEqual = 2,
        Less = 3,
    };
    Q_ENUM(SearchCondition)

    enum AnnotationType {
        VerticalBar = 0,
        HorizontalBar = 1,
        Line = 2,
        Point = 3,
    };

    SHistory(QObject *parent, HistoryManager *historyManager);
    ~SHistory() override;

    Q_INVOKABLE double logStartTime() const;
    Q_INVOKABLE double logStopTime() const;
    Q_INVOKABLE QJSValue table(const QJSValue &param, double from, double to);
    Q_INVOKABLE QJSValue table(const QJSValue &param, double from);
    Q_INVOKABLE QJSValue table(const QJSValue &param);
    Q_INVOKABLE QJSValue stats(const QJSValue &param, double from, double to);
    Q_INVOKABLE QJSValue stats(const QJSValue &param, double from);
    Q_INVOKABLE QJSValue stats(const QJSValue &param);
    Q_INVOKABLE bool in_range(const QJSValue &param, double range_min, double range_max,
                              double from, double to);
    Q_INVOKABLE bool in_range(const QJSValue &param, double range_min, double range_max,
                              double from);
    Q_INVOKABLE bool in_range(const QJSValue &param, double range_min, double range_max);
    Q_INVOKABLE double search(const QJSValue &param, double from, double to,
                              int condition, double value);
    Q_INVOKABLE double lookup(const QJSValue &param, double time);
    Q_INVOKABLE QJSValue linreg(const QJSValue &param, double from, double to);
    Q_INVOKABLE void annotate(const QJSValue &param, int type, const QVariantMap &options);
    Q_INVOKABLE void annotate(const QJSValue &param, int type);
    Q_INVOKABLE void clearAnnotations(const QJSValue &param, double from, double to);
    Q_INVOKABLE void loadData(const QJSValue &param, const QVariantList &times,
                              const QVariantList &values);
    Q_INVOKABLE void clear(const QJSValue &param);
    Q_INVOKABLE QString makeLogPath(const QString &filename, const QString &suffix);
    Q_INVOKABLE QString makeLogPath(const QString &filename);
    Q_INVOKABLE QString makeReportPath(const QString &filename, const QString &suffix);
    Q_INVOKABLE QString makeReportPath(const QString &filename);

    // The statistics of stats() over the samples first..last (finite values only).
    struct Statistics
    {
        double min = 0.0;
        double max = 0.0;
        double sum = 0.0;
        double mean = 0.0;
        double rms = 0.0;
        double variance = 0.0;
        double stddev = 0.0;
        double sampleVariance = 0.0;
        double sampleStddev = 0.0;
        quint64 count = 0;
    };
    static Statistics statistics(const std::vector<double> &values, int first, int last);
    // [intercept, slope] of the least-squares line through the samples inside [from, to].
    static std::pair<double, double> lineFit(const HistoryComponent &series, double from,
                                             double to);

private:
    QJSEngine *engine() const;
    HistoryComponent *series(const QJSValue &param) const;
    // The parameter a script value names: an SParameter; anything else names none.
    static SParameter scriptParameter(const QJSValue &param);

    QPointer<HistoryManager> m_historyManager;
};

} // namespace zel
