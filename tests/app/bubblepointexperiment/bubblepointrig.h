#pragma once

// Real parameters with real histories for the bubble-point tests: a pressure ramp, a flow that
// rises like a logistic curve with seeded noise, and a result series that collects the
// drawings. Log messages are captured instead of printed.

#include "../../core/scripttestsupport.h"

#include "app/bubblepoint/bubblepointexperiment.h"
#include "zel/core/param/paramguidata.h"
#include "zel/history/historycomponent.h"
#include "zel/sampleplot/sampleannotation.h"

#include <QStringList>

#include <cmath>
#include <memory>
#include <random>

namespace bptest {

// The flow of the rig over pressure: baseline 1, step 4 at x = 7, width 0.3.
inline double logisticFlow(double x)
{
    return 1.0 + 4.0 / (1.0 + std::exp(-(x - 7.0) / 0.3));
}

struct Rig
{
    static constexpr double t0 = 1.7e9;

    Rig()
    {
        pressure = f.parameter(QStringLiteral("pressure"));
        flow = f.parameter(QStringLiteral("flow"));
        output = f.parameter(QStringLiteral("output"));
        pressure->guiData()->setUnit(QStringLiteral("bar"));
        x = historyOf(*pressure);
        y = historyOf(*flow);
        r = historyOf(*output);
    }

    static zel::HistoryComponent *historyOf(zel::Parameter &parameter)
    {
        auto *h = qobject_cast<zel::HistoryComponent *>(
                parameter.getOrCreateComponent(zel::Parameter::CID_History));
        h->clear();
        return h;
    }

    zel::SParameter handle(zel::Parameter *p)
    {
        return zel::SParameter(zel::ParamHandle(p->handle()), f.engine()->core());
    }

    // n samples one second apart from t0; pressure 0 … 10 bar; flow logistic plus noise.
    void fill(int n, double noise = 0.01, unsigned seed = 7)
    {
        std::mt19937 random(seed);
        std::normal_distribution<double> gauss(0.0, noise);
        for (int i = 0; i < n; ++i) {
            const double t = t0 + i;
            const double p = 10.0 * i / (n - 1);
            x->append(t, p);
            y->append(t, logisticFlow(p) + (noise > 0 ? gauss(random) : 0.0));
        }
    }

    // An experiment over the whole rig, as a compiled statement would set it up.
    std::unique_ptr<BubblepointExperiment> experiment(double timeEnd)
    {
        auto e = std::make_unique<BubblepointExperiment>();
        e->setXdata(handle(pressure.get()));
        e->setYdata(handle(flow.get()));
        e->setResult(handle(output.get()));
        e->setTimeBegin(t0);
        e->setTimeEnd(timeEnd);
        e->setPctOfBaseline(10);
        return e;
    }

    // The kinds of the result's annotations over all time, in creation order.
    QStringList drawn() const
    {
        QList<const zel::SampleAnnotation *> found;
        if (r->hasAnnotations())
            r->annotations()->findOverlapping(-1e300, 1e300, [&](const zel::SampleAnnotation *a) {
                found.append(a);
            });
        std::sort(found.begin(), found.end(),
                  [](auto *a, auto *b) { return a->id() < b->id(); });
        QStringList kinds;
        for (const zel::SampleAnnotation *a : found) {
            if (dynamic_cast<const zel::SampleAnnotationPolyline *>(a))
                kinds << QStringLiteral("polyline");
            else if (dynamic_cast<const zel::SampleAnnotationLine *>(a))
                kinds << QStringLiteral("line");
            else if (dynamic_cast<const zel::SampleAnnotationVerticalBar *>(a))
                kinds << QStringLiteral("bar");
            else if (dynamic_cast<const zel::SampleAnnotationPoint *>(a))
                kinds << QStringLiteral("point");
            else
                kinds << QStringLiteral("other");
        }
        return kinds;
    }

    template <typename T>
    QList<const T *> annotations() const
    {
        QList<const T *> out;
        if (!r->hasAnnotations())
            return out;
        r->annotations()->findOverlapping(-1e300, 1e300, [&](const zel::SampleAnnotation *a) {
            if (auto *t = dynamic_cast<const T *>(a))
                out.append(t);
        });
        std::sort(out.begin(), out.end(), [](auto *a, auto *b) { return a->id() < b->id(); });
        return out;
    }

    stest::ScriptFixture f;
    std::unique_ptr<zel::Parameter> pressure;
    std::unique_ptr<zel::Parameter> flow;
    std::unique_ptr<zel::Parameter> output;
    zel::HistoryComponent *x = nullptr;
    zel::HistoryComponent *y = nullptr;
    zel::HistoryComponent *r = nullptr;
};

// Collects every message while alive; warnings and above are listed apart.
class LogCapture
{
public:
    LogCapture()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }

    QStringList all;
    QStringList warnings;

    // Warnings other than those the solver forwarded.
    QStringList ownWarnings() const
    {
        QStringList out;
        for (const QString &w : warnings)
            if (!w.startsWith(QStringLiteral("[bp] ceres:")))
                out << w;
        return out;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        s_current->all << message;
        if (type != QtDebugMsg && type != QtInfoMsg)
            s_current->warnings << message;
    }

    static inline LogCapture *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
};

} // namespace bptest
