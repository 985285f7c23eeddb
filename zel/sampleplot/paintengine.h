#pragma once

#include "zel_sampleplot_export.h"

#include "zel/sampleplot/linestyle.h"

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace zel {

// The narrow drawing interface of the sample plot: lines as point runs in item pixels with a
// style, text anchored at a point with alignment flags, clips and filled rectangles. The same
// render pass draws on screen (scene-graph engine), into images (ImagePaintEngine) and for
// layout only (NullPaintEngine). A frame is begin, any calls, end; every save and pushClip is
// matched by one restore before end. Text colours are engine state outside the save stack.
// Engines are never destroyed through this interface, hence the protected destructor.
class ZEL_SAMPLEPLOT_EXPORT PaintEngine
{
public:
    virtual void begin() = 0;
    virtual void end() = 0;
    virtual void save() = 0;
    virtual void pushClip(const QRectF &rect) = 0;
    virtual void restore() = 0;
    virtual void setTextColor(const QColor &color) = 0;
    virtual void setTextBackground(const QColor &color) = 0;
    virtual void drawText(float x, float y, const QString &text, Qt::Alignment flags) = 0;
    // Separate segments 0-1, 2-3, ...; an odd last point is ignored.
    virtual void drawLines(const LineStyle &style, PointSpan points) = 0;
    // One connected line through all points in order.
    virtual void drawPolyline(const LineStyle &style, PointSpan points) = 0;
    virtual void fillRect(const QColor &color, const QRectF &rect) = 0;
    virtual QString statistics();
    // The width in item pixels that drawText would give `text` (its widest line); 0 from an
    // engine that does not measure, which then gets every label the axes place.
    virtual double textWidth(const QString &text) const;

protected:
    PaintEngine() = default;
    PaintEngine(const PaintEngine &) = default;
    PaintEngine &operator=(const PaintEngine &) = default;
    ~PaintEngine() = default;
};

// Forwards every call to a QPainter that the caller has begun on its device and ends after the
// engine is done; the engine's save stack is the painter's. Lives for one rendering, on the
// painter's thread.
class ZEL_SAMPLEPLOT_EXPORT ImagePaintEngine final : public PaintEngine
{
public:
    explicit ImagePaintEngine(QPainter *painter);

    void begin() override;
    void end() override;
    void save() override;
    // The clip replaces any outer clip instead of intersecting it.
    void pushClip(const QRectF &rect) override;
    void restore() override;
    void setTextColor(const QColor &color) override;
    void setTextBackground(const QColor &color) override;
    void drawText(float x, float y, const QString &text, Qt::Alignment flags) override;
    double textWidth(const QString &text) const override;
    void drawLines(const LineStyle &style, PointSpan points) override;
    void drawPolyline(const LineStyle &style, PointSpan points) override;
    void fillRect(const QColor &color, const QRectF &rect) override;

    QColor textColor() const { return m_textColor; }
    QColor textBackground() const { return m_textBackground; }

    // The rectangle drawText fills and draws into for this text at this anchor.
    QRectF textRect(float x, float y, const QString &text, Qt::Alignment flags) const;

private:
    void applyPen(const LineStyle &style);

    QPainter *m_painter;
    QColor m_textColor = Qt::black;
    QColor m_textBackground;
};

// Ignores every call, so that a render pass can run for its geometry alone.
class ZEL_SAMPLEPLOT_EXPORT NullPaintEngine final : public PaintEngine
{
public:
    NullPaintEngine() = default;

    void begin() override { }
    void end() override { }
    void save() override { }
    void pushClip(const QRectF &) override { }
    void restore() override { }
    void setTextColor(const QColor &) override { }
    void setTextBackground(const QColor &) override { }
    void drawText(float, float, const QString &, Qt::Alignment) override { }
    void drawLines(const LineStyle &, PointSpan) override { }
    void drawPolyline(const LineStyle &, PointSpan) override { }
    void fillRect(const QColor &, const QRectF &) override { }
};

} // namespace zel
