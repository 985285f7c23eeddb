#pragma once

#include "zel_sampleplot_export.h"

#include "zel/sampleplot/linestyle.h"

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace zel {

class PaintEngine;

// A background grid of one-unit lines behind editor content: vertical and horizontal lines at a
// fixed spacing, every divisor-th line in the major colour, the others in the minor colour.
// The content offsets scroll the lines; which lines are major follows the grid index in content
// coordinates, so a major line stays the same line while the content moves. Draws through the
// scene-graph paint engine.
class ZEL_SAMPLEPLOT_EXPORT LinearGrid : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
    Q_PROPERTY(int divisor READ divisor WRITE setDivisor NOTIFY divisorChanged)
    Q_PROPERTY(QColor majorColor READ majorColor WRITE setMajorColor NOTIFY majorColorChanged)
    Q_PROPERTY(QColor minorColor READ minorColor WRITE setMinorColor NOTIFY minorColorChanged)
    Q_PROPERTY(double contentX READ contentX WRITE setContentX NOTIFY contentXChanged)
    Q_PROPERTY(double contentY READ contentY WRITE setContentY NOTIFY contentYChanged)

public:
    explicit LinearGrid(QQuickItem *parent = nullptr);

    double spacing() const { return m_spacing; }
    void setSpacing(double spacing);
    int divisor() const { return m_divisor; }
    // 0 draws like 1 (every line major), with a warning; a negative divisor acts like its
    // absolute value.
    void setDivisor(int divisor);
    QColor majorColor() const { return m_majorColor; }
    void setMajorColor(const QColor &color);
    QColor minorColor() const { return m_minorColor; }
    void setMinorColor(const QColor &color);
    double contentX() const { return m_contentX; }
    void setContentX(double contentX);
    double contentY() const { return m_contentY; }
    void setContentY(double contentY);

    // One frame of the grid through `engine`, for the current size and properties.
    void paint(PaintEngine *engine);

signals:
    void spacingChanged();
    void divisorChanged();
    void majorColorChanged();
    void minorColorChanged();
    void contentXChanged();
    void contentYChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;

private:
    double m_spacing = 10.0;
    int m_divisor = 4;
    QColor m_majorColor = QColor(159, 204, 252);
    QColor m_minorColor = QColor(237, 237, 237);
    double m_contentX = 0.0;
    double m_contentY = 0.0;
    // Kept between frames so that repaints do not allocate.
    std::vector<PlotPoint> m_minor;
    std::vector<PlotPoint> m_major;
};

} // namespace zel
