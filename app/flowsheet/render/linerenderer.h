#pragma once

#include "app_flowsheet_export.h"

#include "zel/sampleplot/linestyle.h"

#include <QColor>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <vector>

class Line;
struct RenderPoint;

// Draws one flowsheet line from its cached render points: corners rounded (junctions stay
// sharp), first a band in the page's background colour two units wider and 10 units short
// at each end, which hides the earlier lines it crosses, then the line in its colour, width
// and dash style. Two scene-graph polylines, made once and reused. Does not own the line.
class APP_FLOWSHEET_EXPORT LineRenderer : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("app/flowsheet/line.h")
    Q_PROPERTY(Line *line READ line WRITE setLine NOTIFY lineChanged)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY
                       backgroundColorChanged)

public:
    static constexpr float cornerRadius = 5.0f;
    static constexpr float bandTrim = 10.0f;

    explicit LineRenderer(QQuickItem *parent = nullptr);
    ~LineRenderer() override;

    Line *line() const { return m_line; }
    void setLine(Line *line);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);

    // The polyline through `points` in item coordinates (page minus `location`), each corner
    // that is not a junction rounded by a quadratic Bezier of radius r0 (at most half the
    // shorter neighbouring segment), straight continuations left out.
    static std::vector<zel::PlotPoint> buildPolyline(const QList<RenderPoint> &points,
                                                     QPoint location, float r0);
    // Moves `moved` towards `fixed` by `distance`, never past it.
    static void trimTowards(const zel::PlotPoint &fixed, zel::PlotPoint &moved, float distance);

signals:
    void lineChanged();
    void backgroundColorChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) override;

private slots:
    void lineDestroyedHandler(QObject *o);

private:
    Line *m_line = nullptr;
    QColor m_backgroundColor = Qt::white;
};
