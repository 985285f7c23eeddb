#include "zel/sampleplot/paintengine.h"

#include "zel/sampleplot/imagestroke.h"

#include <QList>
#include <QPainter>
#include <QPen>
#include <QTextOption>

namespace zel {

namespace {

    QList<QPointF> toPointList(PointSpan points)
    {
        QList<QPointF> list;
        list.reserve(points.size());
        for (const PlotPoint &p : points)
            list.append(QPointF(p.x, p.y));
        return list;
    }

    QTextOption textOption(Qt::Alignment flags)
    {
        QTextOption option(flags);
        option.setWrapMode(QTextOption::NoWrap);
        return option;
    }

} // namespace

QString PaintEngine::statistics()
{
    return QString();
}

double PaintEngine::textWidth(const QString &) const
{
    return 0.0;
}

ImagePaintEngine::ImagePaintEngine(QPainter *painter)
    : m_painter(painter)
{
}

void ImagePaintEngine::begin() { }

void ImagePaintEngine::end() { }

void ImagePaintEngine::save()
{
    m_painter->save();
}

void ImagePaintEngine::pushClip(const QRectF &rect)
{
    m_painter->save();
    m_painter->setClipRect(rect, Qt::ReplaceClip);
    m_painter->setClipping(true);
}

void ImagePaintEngine::restore()
{
    m_painter->restore();
}

void ImagePaintEngine::setTextColor(const QColor &color)
{
    m_textColor = color;
}

void ImagePaintEngine::setTextBackground(const QColor &color)
{
    m_textBackground = color;
}

QRectF ImagePaintEngine::textRect(float x, float y, const QString &text,
                                  Qt::Alignment flags) const
{
    // QPainter aligns inside a rectangle, not at a point: anchor a very wide rectangle of no
    // height at the point (the vertical flags then place the text against y), and move the
    // result for right and centred alignment ourselves.
    const QRectF anchor(double(x), double(y), 1000000.0, 0.0);
    QRectF bounds = m_painter->boundingRect(anchor, text, textOption(flags));
    if (flags & Qt::AlignRight)
        bounds.moveLeft(double(x) - bounds.width());
    else if (flags & Qt::AlignHCenter)
        bounds.moveLeft(double(x) - bounds.width() / 2);
    return bounds;
}

double ImagePaintEngine::textWidth(const QString &text) const
{
    return textRect(0.0f, 0.0f, text, Qt::AlignLeft | Qt::AlignTop).width();
}

void ImagePaintEngine::drawText(float x, float y, const QString &text, Qt::Alignment flags)
{
    const QRectF bounds = textRect(x, y, text, flags);
    if (m_textBackground.isValid())
        m_painter->fillRect(bounds, m_textBackground);
    m_painter->setPen(QPen(m_textColor));
    m_painter->drawText(bounds, text, textOption(flags));
}

void ImagePaintEngine::applyPen(const LineStyle &style)
{
    QPen pen(QBrush(style.color), qreal(style.lineWidth), Qt::SolidLine, Qt::SquareCap,
             Qt::BevelJoin);
    if (style.dashed) {
        pen.setDashPattern({ 2.0, 2.0 });
        pen.setCapStyle(Qt::FlatCap);
    }
    m_painter->setPen(pen);
}

void ImagePaintEngine::drawLines(const LineStyle &style, PointSpan points)
{
    if (points.size() < 2)
        return;
    const QList<QPointF> list = toPointList(points);
    applyPen(style);
    m_painter->drawLines(list);
}

void ImagePaintEngine::drawPolyline(const LineStyle &style, PointSpan points)
{
    if (points.size() < 2)
        return;
    // Solid lines on images go straight into the pixels: QPainter strokes a long line that
    // crosses itself (a dense noisy series) in seconds. Dashes keep QPainter's pattern.
    if (!style.dashed && strokePolylineOnImage(m_painter, points, style.lineWidth, style.color))
        return;
    const QList<QPointF> list = toPointList(points);
    applyPen(style);
    m_painter->drawPolyline(list.constData(), int(list.size()));
}

void ImagePaintEngine::fillRect(const QColor &color, const QRectF &rect)
{
    m_painter->fillRect(rect, color);
}

} // namespace zel
