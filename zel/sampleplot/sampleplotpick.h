#pragma once

#include "zel_sampleplot_export.h"

#include "zel/sampleplot/sampledata.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace zel {

// The sample of a plot nearest to a point, as found by SamplePlot::pick. Fixed once made; owned
// by the caller (QML leaves it to the garbage collector). The series is held weakly, so a pick
// kept after its series is gone reads a null series but keeps its indexes.
class ZEL_SAMPLEPLOT_EXPORT SamplePlotPick : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QPointF original READ original CONSTANT)
    Q_PROPERTY(QPointF transformed READ transformed CONSTANT)
    Q_PROPERTY(QPointF pickPosition READ pickPosition CONSTANT)
    Q_PROPERTY(double pickDistance READ pickDistance CONSTANT)
    Q_PROPERTY(QPointF pickData READ pickData CONSTANT)
    Q_PROPERTY(int pickDataIndex READ pickDataIndex CONSTANT)
    Q_PROPERTY(int pickSampleDataIndex READ pickSampleDataIndex CONSTANT)
    Q_PROPERTY(zel::SampleData *pickSampleData READ pickSampleData CONSTANT)
    Q_PROPERTY(bool valid READ valid CONSTANT)
    Q_PROPERTY(bool pickPositionInArea READ pickPositionInArea CONSTANT)

public:
    explicit SamplePlotPick(QObject *parent = nullptr);

    QPointF original() const { return m_original; }
    QPointF transformed() const { return m_transformed; }
    QPointF pickPosition() const { return m_pickPosition; }
    double pickDistance() const { return m_pickDistance; }
    QPointF pickData() const { return m_pickData; }
    int pickDataIndex() const { return m_pickDataIndex; }
    int pickSampleDataIndex() const { return m_pickSampleDataIndex; }
    SampleData *pickSampleData() const { return m_pickSampleData.data(); }
    bool valid() const { return m_pickDataIndex != -1; }
    bool pickPositionInArea() const { return m_pickPositionInArea; }

private:
    friend class SamplePlot;

    QPointF m_original;
    QPointF m_transformed;
    QPointF m_pickPosition;
    double m_pickDistance = 1e100;
    QPointF m_pickData;
    int m_pickDataIndex = -1;
    int m_pickSampleDataIndex = -1;
    QPointer<SampleData> m_pickSampleData;
    bool m_pickPositionInArea = false;
};

} // namespace zel
