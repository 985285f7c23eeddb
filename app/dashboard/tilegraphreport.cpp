/*
 * Turns a dashboard graph into part of a report: a picture in the document and the plotted samples
 * as JSON. The constructor copies the graph's settings, then lets the options override them, so
 * the tile itself stays unchanged. render() hands out the data and an action bound to a
 * placeholder name; when the action runs, insertGraphic() reserves the space and paint() draws
 * into it. The samples for the JSON are read in render(), those for the picture when it is
 * painted. The callbacks share ownership of the object, so a std::shared_ptr must hold it before
 * render() is called.
 */
#include "app/dashboard/tilegraph.h"

#include "zel/core/param/paramguidata.h"
#include "zel/core/param/parameter.h"
#include "zel/history/customgraphichandler.h"
#include "zel/history/historycomponent.h"
#include "zel/history/historymanager.h"
#include "zel/history/reportnames.h"
#include "zel/sampleplot/sampleplot.h"
#include "zel/sampleplot/sampleplotaxis.h"
#include "zel/serialize/timebase.h"
#include "zel/serialize/zellist.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QFont>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace {

// An option that does not convert, or converts to NaN or infinity, counts as 0: a report
// window or picture is never infinite.
double doubleOption(const QVariant &value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok && std::isfinite(number) ? number : 0.0;
}

// A missing key leaves `field` at the value copied from the graph, whereas an unusable value sets
// it to 0: "ymax" given as "abc" yields 0, not the graph's limit.
void takeDouble(const QVariantMap &options, const char *key, double &field)
{
    const auto it = options.constFind(QLatin1String(key));
    if (it != options.cend())
        field = doubleOption(*it);
}

void takeBool(const QVariantMap &options, const char *key, bool &field)
{
    const auto it = options.constFind(QLatin1String(key));
    if (it != options.cend())
        field = it->toBool();
}

void takeText(const QVariantMap &options, const char *key, QString &field)
{
    const auto it = options.constFind(QLatin1String(key));
    if (it != options.cend())
        field = it->toString();
}

zel::HistoryComponent *existingHistory(const zel::Parameter *parameter)
{
    return parameter ? qobject_cast<zel::HistoryComponent *>(
                               parameter->getComponent(zel::Parameter::CID_History))
                     : nullptr;
}

// The samples of `history` in the window plus the nearest one outside it on each side, with
// the X history's value at each time stamp when there is one.
QJsonObject seriesObject(zel::Parameter *parameter, double timeMin, double timeMax,
                         const zel::HistoryComponent *xHistory)
{
    // Creates the history when the parameter has none, so collecting the data can change the
    // parameter; existingHistory(), used for painting, does not. A history without samples still
    // gives a series, with empty arrays.
    auto *history = qobject_cast<zel::HistoryComponent *>(
            parameter->getOrCreateComponent(zel::Parameter::CID_History));
    QJsonArray values;
    QJsonArray times;
    QJsonArray interpolated;
    if (history && history->count() > 0) {
        const int i0 = history->lowerSupersetClosed(timeMin);
        // Both ends are clamped to the stored samples: with 5 samples the loop stays within 0 to
        // 4.
        const int i1 = std::min(history->upperSupersetClosed(timeMax), history->count() - 1);
        const std::vector<double> &t = history->times();
        const std::vector<double> &v = history->values();
        int cursor = 0;
        for (int i = std::max(i0, 0); i <= i1; ++i) {
            values.append(v[i]);
            times.append(t[i]);
            // One entry per sample, NaN when the X history is empty, so that the three arrays stay
            // aligned by index. Qt writes NaN as null in JSON text.
            if (xHistory)
                interpolated.append(xHistory->count() > 0
                                            ? xHistory->interpolateAtCursor(cursor, t[i])
                                            : qQNaN());
        }
    }
    QJsonObject series { { QStringLiteral("values"), values },
                         { QStringLiteral("times"), times },
                         { QStringLiteral("name"), parameter->name() } };
    if (xHistory)
        series.insert(QStringLiteral("interpolated_xdata_values"), interpolated);
    if (auto *gui = qobject_cast<zel::ParamGuiData *>(
                parameter->getComponent(zel::Parameter::CID_Gui))) {
        // The values above stay as the history stores them; the scale and offset for the display
        // unit travel beside them. Without a Gui component the three unit keys are absent.
        const auto [scale, offset] = gui->displayConversion();
        series.insert(QStringLiteral("unit"), gui->unit());
        series.insert(QStringLiteral("displayUnit"), gui->displayUnit());
        series.insert(QStringLiteral("displayUnitTransform"),
                      QJsonObject { { QStringLiteral("scale"), scale },
                                    { QStringLiteral("offset"), offset } });
    }
    return series;
}

} // namespace

// The order matters: graph settings first, options over them, the live window last. Since the live
// window wins, an option for "timeMax" takes effect only when autoScroll ends up false.
GraphReportObject::GraphReportObject(TileGraph *source, const QVariantMap &options)
    : graph(source)
{
    timeMax = source->timeMax();
    timeMaxPad = source->timeMaxPad();
    timeMin = source->timeMin();
    timeMinPad = source->timeMinPad();
    xmax = source->axisXmax();
    xmaxPad = source->axisXmaxPad();
    xmin = source->axisXmin();
    xminPad = source->axisXminPad();
    ymax = source->axisYmax();
    ymaxPad = source->axisYmaxPad();
    ymin = source->axisYmin();
    yminPad = source->axisYminPad();
    zoomFitYRangeMin = source->zoomFitYRangeMin();
    zoomFitYRangeMax = source->zoomFitYRangeMax();
    xorigin = source->axisXorigin();
    yorigin = source->axisYorigin();
    autoScroll = source->autoScroll();
    autoScrollPeriod = source->autoScrollPeriod();
    logarithmic = source->logarithmic();
    fitData = source->fitData();
    drawPadding = source->drawPadding();
    title = source->title();
    for (zel::Parameter *parameter : source->plottedParameters())
        parameters.append(parameter);
    xAxisData = source->xAxisData();

    takeDouble(options, "timeMax", timeMax);
    takeDouble(options, "timeMaxPad", timeMaxPad);
    takeDouble(options, "timeMin", timeMin);
    takeDouble(options, "timeMinPad", timeMinPad);
    takeDouble(options, "xmax", xmax);
    takeDouble(options, "xmaxPad", xmaxPad);
    takeDouble(options, "xmin", xmin);
    takeDouble(options, "xminPad", xminPad);
    takeDouble(options, "ymax", ymax);
    takeDouble(options, "ymaxPad", ymaxPad);
    takeDouble(options, "ymin", ymin);
    takeDouble(options, "yminPad", yminPad);
    takeDouble(options, "xorigin", xorigin);
    takeDouble(options, "yorigin", yorigin);
    takeBool(options, "autoScroll", autoScroll);
    if (const auto it = options.constFind(QStringLiteral("autoScrollPeriod"));
        it != options.cend())
        autoScrollPeriod = it->toInt();
    takeBool(options, "drawPadding", drawPadding);
    takeText(options, "title", title);
    takeDouble(options, "width", width);
    takeDouble(options, "aspect_ratio", aspect_ratio);
    takeText(options, "structured_section_name", structured_section_name);
    takeBool(options, "overrideXAxisWithLogDomain", overrideXAxisWithLogDomain);

    // A live graph reports the last period up to this moment.
    if (autoScroll) {
        timeMax = zel::now();
        // With a period of 60 and the present at 1000 the window is 940 to 1000; a period of 0 or
        // less keeps timeMin as it was.
        if (autoScrollPeriod > 0)
            timeMin = timeMax - autoScrollPeriod;
        // The X axis follows the window only while it shows time; with an X parameter its limits
        // are values of that parameter.
        if (!xAxisData) {
            xmax = timeMax;
            xmin = timeMin;
        }
    }
}

GraphReportObject::~GraphReportObject() = default;

zel::ReportFragment GraphReportObject::render()
{
    zel::ReportFragment fragment;
    if (!graph)
        return fragment;
    const QString name = zel::reportUniqueName();
    auto self = std::static_pointer_cast<GraphReportObject>(shared_from_this());
    fragment.actions.insert(
            name, [self](const QString &, QTextCursor &cursor) { self->insertGraphic(cursor); });
    // The html carries "${name}" and the action is filed under the same name, which ties the two
    // together. The title is escaped because it is free text, and the two-argument arg() fills
    // both places in one pass, so a "%1" inside the title stays as typed.
    fragment.html = title.isEmpty()
            ? QStringLiteral("${%1}").arg(name)
            : QStringLiteral("<center>${%1}<br><i>%2</i></center>").arg(name, title.toHtmlEscaped());
    fragment.data = data();
    fragment.section = structured_section_name;
    return fragment;
}

void GraphReportObject::insertGraphic(QTextCursor &cursor)
{
    const QTextDocument *document = cursor.document();
    const double textWidth = document->pageSize().width() - 2 * document->documentMargin();
    // `width` is a percentage of the text width, `aspect_ratio` the height as a percentage of the
    // picture's width. On a page 600 wide with margins of 50, a width of 80 and a ratio of 50 give
    // a picture of 400 by 200. The page size must be set by now.
    const double pictureWidth = textWidth * width / 100;
    const double pictureHeight = pictureWidth * aspect_ratio / 100;
    auto self = std::static_pointer_cast<GraphReportObject>(shared_from_this());
    zel::insertGraphicObject(cursor, pictureWidth, pictureHeight,
                             [self](const GraphicContext &context) { self->paint(context); });
}

void GraphReportObject::paint(const GraphicContext &context)
{
    if (!graph || !context.painter)
        return;
    QList<zel::SampleData *> series;
    for (const QPointer<zel::Parameter> &parameter : std::as_const(parameters)) {
        if (zel::HistoryComponent *history = existingHistory(parameter))
            series.append(history);
    }
    zel::SamplePlot plot;
    zel::HistoryComponent *xHistory = existingHistory(xAxisData);
    if (xHistory)
        plot.setXAxisData(xHistory);
    plot.setSeriesList(series);

    // Laid out larger and drawn at two thirds, so that the plot's fonts and lines come out
    // finer than on screen.
    const QSizeF size = context.rect.size() * 1.5;
    plot.setWidth(size.width());
    plot.setHeight(size.height());
    plot.setArea(QRectF(QPointF(0, 0), size));

    zel::SamplePlotAxis *axisX = plot.axisX();
    zel::SamplePlotAxis *axisY = plot.axisY();
    if (xHistory)
        axisX->setType(zel::SamplePlotAxis::Linear);
    axisY->setType(logarithmic ? zel::SamplePlotAxis::Logarithmic : zel::SamplePlotAxis::Linear);

    // The log's span replaces the time window when asked for, and runs up to the present while
    // logging is on. data() keeps to timeMin and timeMax.
    double plotTimeMin = timeMin;
    double plotTimeMax = timeMax;
    zel::HistoryManager *history = graph->historyManager();
    if (overrideXAxisWithLogDomain && history) {
        plotTimeMin = history->logStartTime();
        plotTimeMax = history->logging() ? zel::now() : history->logStopTime();
    }
    plot.setTimeMin(plotTimeMin);
    plot.setTimeMax(plotTimeMax);
    plot.setTimeMinPad(timeMinPad);
    plot.setTimeMaxPad(timeMaxPad);

    // With an X history the axis shows that history's values, so the log's start and end times
    // would mean nothing as its limits; the plot's time window still uses them.
    const bool logDomainX = overrideXAxisWithLogDomain && history && !xHistory;
    axisX->setMin(logDomainX ? plotTimeMin : xmin);
    axisX->setMax(logDomainX ? plotTimeMax : xmax);
    axisX->setZoomFitVisibleRangeMin(0);
    axisX->setZoomFitVisibleRangeMax(0);
    axisX->setMinPad(xminPad);
    axisX->setMaxPad(xmaxPad);
    axisX->setOrigin(xorigin);

    axisY->setMin(ymin);
    axisY->setMax(ymax);
    axisY->setZoomFitVisibleRangeMin(zoomFitYRangeMin);
    axisY->setZoomFitVisibleRangeMax(zoomFitYRangeMax);
    axisY->setMinPad(yminPad);
    axisY->setMaxPad(ymaxPad);
    axisY->setOrigin(yorigin);
    plot.setDrawPadding(drawPadding);

    if (fitData) {
        // The fit reads the render bounds, so the layout has to be computed first, after sizes,
        // paddings and axis types are set. The result replaces the limits set above, also those
        // from the log's span. The top of the rectangle is the lower Y limit.
        plot.updateLayout();
        const QRectF fit = plot.zoomFitRect(0.0, plot.renderBounds(), xHistory != nullptr);
        axisX->setMin(fit.left());
        axisX->setMax(fit.right());
        axisY->setMin(fit.top());
        axisY->setMax(fit.bottom());
    }

    QPainter *painter = context.painter;
    // The painter is the caller's, so its state is restored afterwards. Moving comes before
    // scaling, as the other way round would shrink the offset too: a picture at x = 90 would land
    // at 60. A rectangle of 300 by 200 is laid out as 450 by 300 and scaled back, and the 14 point
    // font comes out at about 9.3.
    painter->save();
    painter->translate(context.rect.topLeft());
    painter->scale(2.0 / 3.0, 2.0 / 3.0);
    QFont font;
    font.setPointSize(14);
    painter->setFont(font);
    plot.renderToImage(painter);
    painter->restore();
}

QJsonValue GraphReportObject::data() const
{
    if (!graph)
        return QJsonValue();
    zel::HistoryComponent *xHistory = nullptr;
    if (xAxisData)
        xHistory = qobject_cast<zel::HistoryComponent *>(
                xAxisData->getOrCreateComponent(zel::Parameter::CID_History));
    QJsonArray ydata;
    for (const QPointer<zel::Parameter> &parameter : parameters) {
        if (parameter)
            ydata.append(seriesObject(parameter, timeMin, timeMax, xHistory));
    }
    QJsonObject result { { QStringLiteral("ydata"), ydata } };
    // The X parameter's series keeps its own time stamps and has no interpolated values; the key
    // is absent when there is no X parameter.
    if (xAxisData)
        result.insert(QStringLiteral("xdata"), seriesObject(xAxisData, timeMin, timeMax, nullptr));
    return result;
}
