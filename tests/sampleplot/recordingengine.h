/*
 * Stores the text and line calls of a plot render in plain lists that a test can look through
 * afterwards. Within one list the calls keep their order, but the order between texts and lines is
 * not recorded. Fills and text backgrounds leave no trace, and saves and clips show only in a
 * shared counter.
 */
#pragma once

#include "zel/sampleplot/paintengine.h"

#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QString>

#include <vector>

// A paint engine that keeps every call, for tests of what axes and annotations draw. It measures
// text only when given a font to measure with, as the image engine does with its painter's.
class RecordingEngine final : public zel::PaintEngine
{
public:
    struct Lines
    {
        zel::LineStyle style;
        std::vector<zel::PlotPoint> points;
        bool polyline = false;
    };
    struct Text
    {
        float x;
        float y;
        QString text;
        Qt::Alignment flags;
        QColor color;
    };

    void begin() override { }
    void end() override { }
    void save() override { ++saves; }
    // Counts like save() because restore() takes one off for either, so balanced calls bring the
    // counter back to 0.
    void pushClip(const QRectF &) override { ++saves; }
    void restore() override { --saves; }
    void setTextColor(const QColor &color) override { textColor = color; }
    void setTextBackground(const QColor &) override { }
    void drawText(float x, float y, const QString &text, Qt::Alignment flags) override
    {
        // The colour is whatever the last setTextColor() left, as this call is not given one.
        texts.append({ x, y, text, flags, textColor });
    }
    void drawLines(const zel::LineStyle &style, zel::PointSpan points) override
    {
        // Copying the points keeps the record independent of the caller's buffer.
        lines.append({ style, std::vector<zel::PlotPoint>(points.begin(), points.end()), false });
    }
    void drawPolyline(const zel::LineStyle &style, zel::PointSpan points) override
    {
        lines.append({ style, std::vector<zel::PlotPoint>(points.begin(), points.end()), true });
    }
    void fillRect(const QColor &, const QRectF &) override { }
    double textWidth(const QString &text) const override
    {
        // With measuring off every text is 0 wide, so no result depends on the installed fonts.
        return measuring ? QFontMetricsF(font).size(0, text).width() : 0.0;
    }

    QStringList textList() const
    {
        QStringList list;
        for (const Text &t : texts)
            list.append(t.text);
        return list;
    }

    QList<Lines> lines;
    QList<Text> texts;
    QColor textColor;
    int saves = 0;
    bool measuring = false;
    QFont font;
};
