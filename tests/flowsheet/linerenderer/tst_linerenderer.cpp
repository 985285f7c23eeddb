/*
 * Tests how a flowsheet line becomes drawn geometry and then pixels. The polyline cases call the
 * static geometry functions directly and compare points, so they need neither a page nor a window.
 * The pixel cases build lines on a real page, let the posted routing run, give each line a
 * renderer item in a white window, and sample the grabbed image at fixed coordinates. Routing has
 * to finish before an item is placed, because its position and size are read from the line.
 */
#include "app/flowsheet/render/linerenderer.h"

#include "../flowsheettestsupport.h"
#include "pixelsupport.h"

#include <QDir>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

using zel::PlotPoint;

namespace {

using Points = QList<QPointF>;

// Builds renderer input from bare locations. `junction` is the index of the one point to flag; the
// default -1 matches no index, so no point is flagged.
QList<RenderPoint> renderPoints(const QList<QPoint> &locations, int junction = -1)
{
    QList<RenderPoint> points;
    for (qsizetype i = 0; i < locations.size(); ++i) {
        RenderPoint p;
        p.location = locations[i];
        p.junction = i == junction;
        points << p;
    }
    return points;
}

Points toPoints(const std::vector<PlotPoint> &points)
{
    Points out;
    for (const PlotPoint &p : points)
        out << QPointF(p.x, p.y);
    return out;
}

// Compares point by point, each axis on its own, with a small tolerance because the expected
// corner points are rounded decimals and the built ones are computed. Lists of different length
// are unequal before any element is read.
bool samePoints(const Points &a, const Points &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (std::abs(a[i].x() - b[i].x()) > 1e-4 || std::abs(a[i].y() - b[i].y()) > 1e-4)
            return false;
    }
    return true;
}

// Used for failure messages, so that a failing row prints the whole list it built.
QString text(const Points &points)
{
    QStringList parts;
    for (const QPointF &p : points)
        parts << QString("(%1, %2)").arg(p.x()).arg(p.y());
    return parts.join(' ');
}

// The band's ends as the renderer trims them: the first towards the second, then the last
// towards the one before it.
Points trimmed(std::vector<PlotPoint> points)
{
    // Needs at least two points, and works on the by-value copy, so the caller's polyline stays
    // untrimmed. The order counts on short lines: from (0, 0) to (15, 0) the first end moves to
    // (10, 0), and the last end, then only 5 away from it, stops there too instead of passing it.
    LineRenderer::trimTowards(points[1], points.front(), LineRenderer::bandTrim);
    LineRenderer::trimTowards(points[points.size() - 2], points.back(), LineRenderer::bandTrim);
    return toPoints(points);
}

// The sampled rows are compared with this colour as it is, halved in brightness, or mixed with
// white, depending on the line's state and width.
const QColor kLineColor(0x30, 0x8c, 0xc6);
const QRgb kWhite = qRgb(255, 255, 255);

// A line of the fixture's page straight from one point to another.
Line *straightLine(FlowSheetFixture &fixture, QPoint from, QPoint to)
{
    // The points are created with the line and its page's history, and each gets its location
    // before it joins the route. The route itself is computed later, by posted work, so callers
    // run that before reading the line's geometry.
    zel::ZelHistory *history = fixture.page->history();
    auto *line = new Line(fixture.page, history);
    fixture.page->allLines()->append(line);
    for (QPoint p : { from, to }) {
        auto *point = new RoutePoint(line, history);
        point->setLocation(p);
        line->routePoints()->append(point);
    }
    return line;
}

} // namespace

class tst_LineRenderer : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the input, the index of the junction, the location subtracted from every
    // point, the full polyline, and the same polyline with both ends trimmed for the background
    // band.
    void polyline_data()
    {
        QTest::addColumn<QList<QPoint>>("input");
        QTest::addColumn<int>("junction");
        QTest::addColumn<QPoint>("location");
        QTest::addColumn<Points>("line");
        QTest::addColumn<Points>("band");

        QTest::newRow("rounded corner")
                << QList<QPoint> { { 0, 0 }, { 100, 0 }, { 100, 100 } } << -1 << QPoint(-50, -50)
                << Points { { 50, 50 },     { 145, 50 },    { 146.8, 50.2 }, { 148.2, 50.8 },
                            { 149.2, 51.8 }, { 149.8, 53.2 }, { 150, 55 },    { 150, 150 } }
                << Points { { 60, 50 },     { 145, 50 },    { 146.8, 50.2 }, { 148.2, 50.8 },
                            { 149.2, 51.8 }, { 149.8, 53.2 }, { 150, 55 },    { 150, 140 } };
        // The same path with its middle point flagged: no arc points are inserted, so the corner
        // itself remains.
        QTest::newRow("junction stays sharp")
                << QList<QPoint> { { 0, 0 }, { 100, 0 }, { 100, 100 } } << 1 << QPoint(-50, -50)
                << Points { { 50, 50 }, { 150, 50 }, { 150, 150 } }
                << Points { { 60, 50 }, { 150, 50 }, { 150, 140 } };
        // Radius 2, half the shorter segment: S = (2, 0), E = (4, 2).
        QTest::newRow("short segment")
                << QList<QPoint> { { 0, 0 }, { 4, 0 }, { 4, 100 } } << -1 << QPoint(0, 0)
                << Points { { 0, 0 },       { 2, 0 },       { 2.72, 0.08 }, { 3.28, 0.32 },
                            { 3.68, 0.72 }, { 3.92, 1.28 }, { 4, 2 },       { 4, 100 } }
                << Points { { 2, 0 },       { 2, 0 },       { 2.72, 0.08 }, { 3.28, 0.32 },
                            { 3.68, 0.72 }, { 3.92, 1.28 }, { 4, 2 },       { 4, 90 } };
        QTest::newRow("straight on: middle left out")
                << QList<QPoint> { { 0, 0 }, { 50, 0 }, { 100, 0 } } << -1 << QPoint(0, 0)
                << Points { { 0, 0 }, { 100, 0 } } << Points { { 10, 0 }, { 90, 0 } };
        // All three points lie on one line here too, but the direction reverses. Dropping the
        // middle point would lose the stretch from 50 to 100, so it has to stay.
        QTest::newRow("turning back keeps the point")
                << QList<QPoint> { { 0, 0 }, { 100, 0 }, { 50, 0 } } << -1 << QPoint(0, 0)
                << Points { { 0, 0 }, { 100, 0 }, { 50, 0 } }
                << Points { { 10, 0 }, { 100, 0 }, { 60, 0 } };
        QTest::newRow("vertical straight on")
                << QList<QPoint> { { 0, 0 }, { 0, 30 }, { 0, 60 } } << -1 << QPoint(0, 0)
                << Points { { 0, 0 }, { 0, 60 } } << Points { { 0, 10 }, { 0, 50 } };
        // A band of length 0 where the line is shorter than both trims together.
        QTest::newRow("two points")
                << QList<QPoint> { { 0, 0 }, { 15, 0 } } << -1 << QPoint(0, 0)
                << Points { { 0, 0 }, { 15, 0 } } << Points { { 10, 0 }, { 10, 0 } };
        // The first segment has no direction, so no arc can be fitted and trimming leaves the
        // first point where it is. The last end moves 10 along a diagonal about 14.14 long, which
        // leaves it at about 2.93 on both axes.
        QTest::newRow("zero-length segment keeps the corner")
                << QList<QPoint> { { 0, 0 }, { 0, 0 }, { 10, 10 } } << -1 << QPoint(0, 0)
                << Points { { 0, 0 }, { 0, 0 }, { 10, 10 } }
                << Points { { 0, 0 }, { 0, 0 }, { 10 - 10 / std::sqrt(2.0), 10 - 10 / std::sqrt(2.0) } };
    }

    void polyline()
    {
        QFETCH(QList<QPoint>, input);
        QFETCH(int, junction);
        QFETCH(QPoint, location);
        QFETCH(Points, line);
        QFETCH(Points, band);
        const std::vector<PlotPoint> built =
                LineRenderer::buildPolyline(renderPoints(input, junction), location,
                                            LineRenderer::cornerRadius);
        QVERIFY2(samePoints(toPoints(built), line), qPrintable(text(toPoints(built))));
        QVERIFY2(samePoints(trimmed(built), band), qPrintable(text(trimmed(built))));
    }

    void properties()
    {
        FlowSheetFixture f;
        LineRenderer renderer;
        QCOMPARE(renderer.backgroundColor(), QColor(Qt::white));
        QSignalSpy background(&renderer, &LineRenderer::backgroundColorChanged);
        // Setting the value already held must not notify; only a real change does.
        renderer.setBackgroundColor(Qt::white);
        QCOMPARE(background.size(), 0);
        renderer.setBackgroundColor(Qt::black);
        QCOMPARE(background.size(), 1);

        QSignalSpy lineChanged(&renderer, &LineRenderer::lineChanged);
        auto *line = new Line(f.page, f.page->history());
        renderer.setLine(line);
        renderer.setLine(line);
        QCOMPARE(lineChanged.size(), 1);
        // The renderer must let go of a line destroyed under it: its pointer becomes null and the
        // change is signalled once more, which makes two signals with the one from the first
        // `setLine`.
        delete line;
        QCOMPARE(renderer.line(), nullptr);
        QCOMPARE(lineChanged.size(), 2);
    }

    // An inactive, an active and a dashed line, and the gap a later line leaves in an earlier
    // one where it crosses it.
    void pixels()
    {
        // Declared before the window, so the window and its renderer items are destroyed first,
        // while the lines they refer to still exist.
        FlowSheetFixture fixture;
        QQuickWindow window;
        window.setColor(Qt::white);
        window.resize(700, 420);

        // The wanted look of each line, remembered here and applied only once the posted work is
        // over.
        struct Style
        {
            Line *line;
            bool active;
            QColor color;
            Qt::PenStyle pattern;
        };
        QList<Style> styles;
        const auto addLine = [&](QPoint from, QPoint to, bool active, QColor color,
                                 Qt::PenStyle pattern) {
            Line *line = straightLine(fixture, from, to);
            styles.append({ line, active, color, pattern });
            // Lets this line's route be computed, so that the location and dimensions read below
            // belong to it.
            runPostedWork();
            // Sibling items are painted in the order they are created, so each later line, with
            // its band, covers the earlier ones.
            auto *item = new LineRenderer(window.contentItem());
            item->setLine(line);
            item->setPosition(line->location());
            item->setSize(line->dimensions());
            item->update();
            return line;
        };
        // Drawn first: the vertical line that the later, inactive one crosses.
        addLine({ 300, 40 }, { 300, 380 }, true, Qt::black, Qt::SolidLine);
        Line *inactive = addLine({ 100, 200 }, { 500, 200 }, false, kLineColor, Qt::SolidLine);
        addLine({ 100, 300 }, { 250, 300 }, true, kLineColor, Qt::SolidLine);
        addLine({ 100, 360 }, { 600, 360 }, true, kLineColor, Qt::DashLine);
        // Without a route there would be nothing to draw, and the pixel checks below would fail
        // for a less obvious reason.
        QVERIFY(inactive->renderPointCache().size() >= 2);
        // After the routes and the flow passes they ask for, which set `active` of their own.
        runPostedWork();
        for (const Style &style : styles) {
            style.line->setActive(style.active);
            style.line->setActiveColor(style.color);
            style.line->setStrokeStylePattern(style.pattern);
        }

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage image = window.grabWindow();
        // Saving an image does not create missing folders.
        QDir().mkpath(ZEL_SCREENSHOT_DIR);
        QVERIFY(image.save(QString(ZEL_SCREENSHOT_DIR) + "/flowsheet-lines.png"));

        // Returns a bool rather than checking by itself, so a failure is reported at the line of
        // the caller's QVERIFY, with the actual and expected colours in the warning before it.
        const auto near = [&](int x, int y, QColor c, int tolerance = 40) {
            const QRgb p = image.pixel(x, y);
            if (ptest::distance(p, c.rgb()) <= tolerance)
                return true;
            qWarning() << "pixel" << x << y << QColor(p).name() << "expected" << c.name();
            return false;
        };
        // A two-unit line on whole pixels covers two rows, each at three quarters (the
        // polyline's edge fade): the colour shows mixed with the white page.
        const auto onWhite = [](QColor c) {
            return QColor::fromRgbF(c.redF() * 0.75f + 0.25f, c.greenF() * 0.75f + 0.25f,
                                    c.blueF() * 0.75f + 0.25f);
        };
        // An inactive line is drawn at half brightness, an active one in its own colour. On white
        // that gives roughly (82, 116, 138) against (100, 169, 212), which keeps the two states
        // apart.
        const QColor dark = onWhite(kLineColor.darker(200));
        const QColor bright = onWhite(kLineColor);
        QVERIFY(near(200, 199, dark));
        QVERIFY(near(200, 200, dark));
        QVERIFY(near(200, 299, bright));
        QVERIFY(near(200, 300, bright));
        QVERIFY(near(300, 100, onWhite(Qt::black)));
        QVERIFY(near(200, 198, Qt::white, 10));
        QVERIFY(near(200, 201, Qt::white, 10));
        // Where the later line crosses, the earlier one shows its colour ...
        QVERIFY(near(300, 199, dark));
        QVERIFY(near(300, 200, dark));
        // ... and a band of background one unit on each side of it hides the earlier line.
        const int solid = ptest::distance(image.pixel(300, 195), kWhite);
        // Rows 199 and 200 belong to the crossing line, so 198 and 201 are its direct neighbours.
        // Each must be less than a third as far from white as the earlier line is at row 195,
        // clear of the crossing.
        for (int y : { 198, 201 }) {
            const int gap = ptest::distance(image.pixel(300, y), kWhite);
            QVERIFY2(gap * 3 < solid, qPrintable(QString("row %1: %2 / %3").arg(y).arg(gap).arg(solid)));
        }
        // Three rows away from the crossing line the earlier one is back in full, which limits how
        // wide the gap may be.
        QVERIFY(near(300, 196, onWhite(Qt::black)));
        QVERIFY(near(300, 203, onWhite(Qt::black)));
        // Dashes: both the line's colour and the background along its row.
        int ink = 0;
        int gaps = 0;
        // Stays 20 units clear of both ends of the line. Blended pixels at the edges of a dash may
        // count as neither ink nor gap, so the two sums need not add up to the 460 pixels scanned.
        for (int x = 120; x < 580; ++x) {
            const QRgb p = image.pixel(x, 359);
            ink += ptest::distance(p, bright.rgb()) <= 60 ? 1 : 0;
            gaps += ptest::distance(p, kWhite) <= 60 ? 1 : 0;
        }
        QVERIFY2(ink > 100 && gaps > 50, qPrintable(QString("%1 ink, %2 gaps").arg(ink).arg(gaps)));
        // The solid lines have no gaps.
        for (int x = 120; x < 240; ++x)
            QVERIFY(ptest::distance(image.pixel(x, 299), kWhite) > 60
                    || ptest::distance(image.pixel(x, 300), kWhite) > 60);
    }

    // Other widths than the default: a one-unit stroke is drawn as line primitives, a wider one
    // as triangles; either shows its colour on its row, and its band hides the earlier line it
    // crosses beside it.
    void widths_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<int>>("inkRows");
        QTest::addColumn<QList<int>>("gapRows");
        QTest::newRow("one unit") << 1 << QList<int> { 199, 200 } << QList<int> {};
        // Four units centred on 200 cover rows 198 to 201. Ink is checked on the two inner rows,
        // the gap on 197 and 202, just outside the stroke.
        QTest::newRow("four units") << 4 << QList<int> { 199, 200 } << QList<int> { 197, 202 };
    }

    void widths()
    {
        QFETCH(int, width);
        QFETCH(QList<int>, inkRows);
        QFETCH(QList<int>, gapRows);
        FlowSheetFixture fixture;
        QQuickWindow window;
        window.setColor(Qt::white);
        window.resize(400, 400);
        QList<Line *> lines;
        for (const auto &[from, to] : { std::pair { QPoint(300, 40), QPoint(300, 380) },
                                       std::pair { QPoint(100, 200), QPoint(350, 200) } })
            lines << straightLine(fixture, from, to);
        runPostedWork();
        lines[0]->setActive(true);
        lines[0]->setActiveColor(Qt::black);
        // Active, so that the line shows its plain colour and not the darkened one of an inactive
        // line.
        lines[1]->setActive(true);
        lines[1]->setActiveColor(kLineColor);
        lines[1]->setLineWidth(width);
        for (Line *line : std::as_const(lines)) {
            QVERIFY(line->renderPointCache().size() >= 2);
            auto *item = new LineRenderer(window.contentItem());
            item->setLine(line);
            item->setPosition(line->location());
            item->setSize(line->dimensions());
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage image = window.grabWindow();

        // Takes the closest of the rows, since a one-unit stroke centred between two rows may land
        // on either of them.
        int best = 1000;
        for (int y : inkRows)
            best = std::min(best, ptest::distance(image.pixel(200, y), kLineColor.rgb()));
        QVERIFY2(best <= 60, qPrintable(QString("line colour off by %1").arg(best)));
        const int solid = ptest::distance(image.pixel(300, 100), kWhite);
        // Proves that the earlier line is drawn at all, which gives the ratio below a meaningful
        // base. For the row without gap rows it is the only check on that line.
        QVERIFY(solid > 100);
        for (int y : gapRows) {
            const int gap = ptest::distance(image.pixel(300, y), kWhite);
            QVERIFY2(gap * 3 < solid, qPrintable(QString("row %1: %2 / %3").arg(y).arg(gap).arg(solid)));
        }
    }
};

// Starts a GUI application, which the cases that open a window need.
QTEST_MAIN(tst_LineRenderer)
#include "tst_linerenderer.moc"
