// Draws the built-in flowsheet symbol layers as vector paths at four times their size and
// writes them as distance fields (the symbol layer format) into the folder given as the first
// argument. Run at build time; the images are embedded by app/flowsheet.
//
// Units: a symbol's box plus a margin of 5 on every side, at 2.56 pixels per unit in the
// result (10.24 on the drawing canvas). Strokes lie inside the box edge, so outlines end 12.8
// pixels inside the image edge, and pipes end on the connection points at the box edge.

#include "sdfgenerator.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QTextStream>

#include <cmath>
#include <functional>

namespace {

constexpr double kPixelsPerUnit = 2.56;
constexpr double kCanvasScale = 4.0;
constexpr double kMargin = 5.0;
constexpr double kPen = 2.0; // outline width in units
constexpr double kGap = 1.0; // clearance between an outline and the fill inside it

QPainterPath stroked(const QPainterPath &path, double width = kPen,
                     Qt::PenCapStyle cap = Qt::FlatCap, Qt::PenJoinStyle join = Qt::MiterJoin)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(join);
    stroker.setMiterLimit(8);
    return stroker.createStroke(path).simplified();
}

QPainterPath line(QPointF a, QPointF b, double width = kPen)
{
    QPainterPath p(a);
    p.lineTo(b);
    return stroked(p, width);
}

QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath p;
    p.addPolygon(QPolygonF(QList<QPointF>(points)));
    p.closeSubpath();
    return p;
}

QPainterPath circle(QPointF centre, double radius)
{
    QPainterPath p;
    p.addEllipse(centre, radius, radius);
    return p;
}

QPainterPath rect(QRectF r, double radius = 0)
{
    QPainterPath p;
    if (radius > 0)
        p.addRoundedRect(r, radius, radius);
    else
        p.addRect(r);
    return p;
}

// An outline whose outer edge is `shape`'s edge: the stroke lies wholly inside the shape.
QPainterPath inner(const QPainterPath &shape, double width = kPen)
{
    return stroked(shape, 2 * width).intersected(shape);
}

// The inside of `shape` kept clear of its outline by kGap.
QPainterPath fillOf(const QPainterPath &shape, double outline = kPen)
{
    return shape.subtracted(stroked(shape, 2 * (outline + kGap)));
}

// `path` without the pieces narrower than `width` that a subtraction leaves where two edges
// nearly meet: a sliver thinner than a texel has no outline the distance field can hold, and the
// renderer draws it as a hairline.
QPainterPath withoutSlivers(const QPainterPath &path, double width = 0.5)
{
    QPainterPath kept;
    kept.setFillRule(Qt::OddEvenFill);
    for (const QPolygonF &piece : path.toFillPolygons()) {
        const QRectF bounds = piece.boundingRect();
        if (bounds.width() >= width && bounds.height() >= width)
            kept.addPolygon(piece);
    }
    return kept;
}

// ---- the kinds ------------------------------------------------------------------------------

// Valve: bow tie on the pipe at y = 30; actuators stand on its waist above.
QPainterPath valveLeft()
{
    return polygon({ { 3, 21 }, { 20, 30 }, { 3, 39 } });
}
QPainterPath valveRight()
{
    return polygon({ { 37, 21 }, { 20, 30 }, { 37, 39 } });
}
QPainterPath valvePipes()
{
    return line({ 0, 30 }, { 3.5, 30 }).united(line({ 36.5, 30 }, { 40, 30 }));
}
QPainterPath valveOpen()
{
    return stroked(valveLeft(), kPen, Qt::FlatCap, Qt::MiterJoin)
            .united(stroked(valveRight()))
            .united(valvePipes());
}
QPainterPath valveClosed()
{
    // Shut: the bow tie is solid and a bar stands across the waist.
    return valveLeft().united(valveRight()).united(valvePipes()).united(line({ 20, 20 }, { 20, 40 },
                                                                             3));
}
QPainterPath stem()
{
    return line({ 20, 30 }, { 20, 12 });
}

// Three-way valve: left, top and bottom triangles meeting in the middle.
QPainterPath valve3Left()
{
    return polygon({ { 2, 11 }, { 20, 20 }, { 2, 29 } });
}
QPainterPath valve3Top()
{
    return polygon({ { 11, 2 }, { 20, 20 }, { 29, 2 } });
}
QPainterPath valve3Bottom()
{
    return polygon({ { 11, 38 }, { 20, 20 }, { 29, 38 } });
}
QPainterPath valve3Frame()
{
    return stroked(valve3Left())
            .united(stroked(valve3Top()))
            .united(stroked(valve3Bottom()))
            .united(line({ 0, 20 }, { 2.5, 20 }))
            .united(line({ 20, 0 }, { 20, 2.5 }))
            .united(line({ 20, 37.5 }, { 20, 40 }));
}

QPainterPath arrow(QPointF tip, double dx)
{
    return polygon({ tip, { tip.x() - dx, tip.y() - 3 }, { tip.x() - dx, tip.y() + 3 } });
}

// Pump: a circle through both connection points with the running direction inside.
QPainterPath pumpCircle()
{
    return circle({ 20, 20 }, 20);
}
QPainterPath pumpTriangle()
{
    return polygon({ { 11, 8 }, { 34, 20 }, { 11, 32 } });
}

// Sensors: a circle on the pipe.
QPainterPath sensorCircle()
{
    return circle({ 20, 20 }, 14);
}
QPainterPath sensorPipes()
{
    return line({ 0, 20 }, { 6.5, 20 })
            .united(line({ 33.5, 20 }, { 40, 20 }))
            .united(line({ 20, 0 }, { 20, 6.5 }))
            .united(line({ 20, 33.5 }, { 20, 40 }));
}

// Heat exchanger: a circle on the product pipe, the heating coil entering from the top.
QPainterPath heatCircle()
{
    return circle({ 20, 22 }, 17);
}
QPainterPath heatCold()
{
    return rect(QRectF(0, 18.5, 40, 3)).intersected(fillOf(heatCircle()).united(
            rect(QRectF(0, 18.5, 3.5, 3))).united(rect(QRectF(36.5, 18.5, 3.5, 3))));
}
QPainterPath heatCoil()
{
    QPainterPath p({ 10, 5 });
    p.lineTo(10, 26);
    p.lineTo(16, 32);
    p.lineTo(24, 32);
    p.lineTo(30, 26);
    p.lineTo(30, 5);
    return stroked(p, 2.5, Qt::FlatCap, Qt::RoundJoin);
}

// Tube bundle: a shell with the product flowing along and tubes across.
QRectF tubeShell()
{
    return QRectF(0, 0, 100, 40);
}
QPainterPath tubesAcross()
{
    QPainterPath tubes;
    for (double x : { 20.0, 50.0, 80.0 })
        tubes = tubes.united(rect(QRectF(x - 3, 0, 6, 40)));
    return tubes;
}

// Membrane: a long module split by the membrane along its middle.
QRectF membraneBox()
{
    return QRectF(0, 0, 160, 40);
}

QPainterPath dashedLine(QPointF a, QPointF b, double dash, double gap, double width)
{
    QPainterPath dashes;
    const QLineF l(a, b);
    for (double s = 0; s < l.length(); s += dash + gap)
        dashes = dashes.united(line(l.pointAt(s / l.length()),
                                    l.pointAt(qMin(1.0, (s + dash) / l.length())), width));
    return dashes;
}

// Vessel: 80 x 80 box; its liquid space (inside the outline) spans 2 to 78 in both axes, 7 to
// 83 of the 90-unit image.
QPainterPath vesselShape()
{
    return rect(QRectF(0, 0, 80, 80), 14);
}
// Jacketed vessel: the inner vessel spans 12 to 68 across (17 to 73 of the image) and the
// whole height; the jacket wraps its middle.
QPainterPath jacketVessel()
{
    return rect(QRectF(10, 0, 60, 80), 12);
}
QPainterPath jacketShell()
{
    return rect(QRectF(0, 5, 80, 60), 6);
}

// Source and sink: a chevron pointing along the flow, the pipe at its tip.
QPainterPath sourceShape()
{
    return polygon({ { 0, 4 }, { 7, 4 }, { 15, 20 }, { 7, 36 }, { 0, 36 } });
}

// Filter: a diamond on a cross of pipes, the filter cloth dashed across it.
QPainterPath diamond()
{
    return polygon({ { 20, 0 }, { 40, 20 }, { 20, 40 }, { 0, 20 } });
}

// Check valve: a ball pressed into its seat.
QPainterPath checkSeat()
{
    return polygon({ { 2, 1 }, { 2, 19 }, { 38, 10 } });
}

struct Asset
{
    const char *name;
    QSizeF box; // the symbol box in units
    std::function<QPainterPath()> draw;
};

QList<Asset> assets()
{
    const QSizeF square(40, 40);
    return {
        { "valve_open", square, [] { return valveOpen(); } },
        { "valve_closed", square, [] { return valveClosed(); } },
        { "valve_left_fill", square, [] { return fillOf(valveLeft()); } },
        { "valve_right_fill", square, [] { return fillOf(valveRight()); } },
        { "valve_controller", square,
          [] { return stem().united(inner(rect(QRectF(10, 1, 20, 11), 0)).united(
                       rect(QRectF(10, 1, 20, 11)).intersected(rect(QRectF(10, 1, 20, 4))))); } },
        { "valve_needle", square,
          [] { return stem().united(line({ 11, 11 }, { 29, 11 }, 3)); } },
        { "valve_relief", square,
          [] {
              QPainterPath spring({ 20, 19 });
              for (int i = 0; i < 4; ++i) {
                  spring.lineTo(i % 2 ? 16 : 24, 17 - 3 * i);
              }
              spring.lineTo(20, 4);
              return line({ 20, 30 }, { 20, 19 })
                      .united(stroked(spring, kPen, Qt::FlatCap, Qt::RoundJoin))
                      .united(line({ 13, 3 }, { 27, 3 }));
          } },
        { "valve3_open", square,
          [] { return valve3Frame().united(valve3Bottom()); } },
        { "valve3_closed", square,
          [] { return valve3Frame().united(valve3Top()); } },
        // The common port's arrow below the left pipe: into the valve, or out of it.
        { "valve3_common_in", square, [] { return arrow({ 10, 30 }, 6).united(
                                                   line({ 1, 30 }, { 5, 30 }, 1.5)); } },
        { "valve3_common_out", square, [] { return arrow({ 1, 30 }, -6).united(
                                                    line({ 6, 30 }, { 10, 30 }, 1.5)); } },
        { "valve3_left_fill", square, [] { return fillOf(valve3Left()); } },
        { "valve3_top_fill", square, [] { return fillOf(valve3Top()); } },
        { "valve3_bottom_fill", square, [] { return fillOf(valve3Bottom()); } },
        { "pump_off", square,
          [] { return inner(pumpCircle()).united(stroked(pumpTriangle())); } },
        { "pump_on", square, [] { return inner(pumpCircle()).united(pumpTriangle()); } },
        { "pump_fill", square, [] { return fillOf(pumpCircle()).subtracted(
                                              stroked(pumpTriangle(), 2 * (kPen + kGap))); } },
        { "sensor_outline", square,
          [] { return inner(sensorCircle()).united(sensorPipes()); } },
        { "sensor_fill", square, [] { return fillOf(sensorCircle()); } },
        { "sensor_pressure", square,
          [] {
              return line({ 20, 24 }, { 27, 13 }, 2)
                      .united(circle({ 20, 24 }, 2.5))
                      .united(stroked([] {
                          QPainterPath arc;
                          arc.arcMoveTo(QRectF(11, 15, 18, 18), 160);
                          arc.arcTo(QRectF(11, 15, 18, 18), 160, -140);
                          return arc;
                      }(), 1.5));
          } },
        { "sensor_temperature", square,
          [] { return line({ 20, 10 }, { 20, 24 }, 3).united(circle({ 20, 26 }, 4)); } },
        { "sensor_flow_outline", square,
          [] {
              return inner(sensorCircle())
                      .united(sensorPipes())
                      .united(line({ 14, 11 }, { 14, 29 }))
                      .united(line({ 26, 11 }, { 26, 29 }));
          } },
        { "sensor_flow_fill", square,
          [] { return fillOf(sensorCircle()).subtracted(rect(QRectF(11, 0, 6, 40)))
                       .subtracted(rect(QRectF(23, 0, 6, 40))); } },
        { "heat_exch_outline", square,
          [] {
              return inner(heatCircle())
                      .united(line({ 0, 20 }, { 3.5, 20 }))
                      .united(line({ 36.5, 20 }, { 40, 20 }))
                      .united(heatCoil());
          } },
        { "heat_exch_cold", square, [] { return withoutSlivers(heatCold().subtracted(
                                                   stroked(heatCoil(), 2 * kGap + 2.5))); } },
        { "heat_exch_hot", square,
          [] {
              QPainterPath p({ 10, 5 });
              p.lineTo(10, 26);
              p.lineTo(16, 32);
              p.lineTo(24, 32);
              p.lineTo(30, 26);
              p.lineTo(30, 5);
              return stroked(p, 1.2, Qt::FlatCap, Qt::RoundJoin);
          } },
        { "heat_tube_exch_outline", QSizeF(100, 40),
          [] {
              QPainterPath p = inner(rect(tubeShell()));
              for (double x : { 20.0, 50.0, 80.0 }) {
                  p = p.united(line({ x - 3, 0 }, { x - 3, 40 }, 1.5))
                           .united(line({ x + 3, 0 }, { x + 3, 40 }, 1.5));
              }
              return p;
          } },
        { "heat_tube_exch_hor", QSizeF(100, 40),
          [] { return fillOf(rect(tubeShell())).subtracted(
                       stroked(tubesAcross(), 2 * kGap + 1.5)).subtracted(tubesAcross()); } },
        { "heat_tube_exch_vert", QSizeF(100, 40),
          [] {
              QPainterPath tubes;
              for (double x : { 20.0, 50.0, 80.0 })
                  tubes = tubes.united(rect(QRectF(x - 1.2, 0, 2.4, 40)));
              return tubes;
          } },
        { "membrane_outline", membraneBox().size(),
          [] {
              return inner(rect(membraneBox(), 6))
                      .united(dashedLine({ 4, 20 }, { 156, 20 }, 6, 3, 1.5))
                      .united(line({ 80, 0 }, { 80, 40 }, 1.5));
          } },
        { "membrane_fill", membraneBox().size(),
          [] { return fillOf(rect(membraneBox(), 6)).subtracted(rect(QRectF(0, 18, 160, 4)))
                       .subtracted(rect(QRectF(78, 0, 4, 40))); } },
        { "barrel_outline", QSizeF(40, 80),
          [] {
              QPainterPath p = inner(rect(QRectF(0, 0, 40, 80), 10));
              return p.united(line({ 2, 14 }, { 38, 14 }, 1.5)).united(
                      line({ 2, 66 }, { 38, 66 }, 1.5));
          } },
        { "barrel_fill", QSizeF(40, 80),
          [] {
              return fillOf(rect(QRectF(0, 0, 40, 80), 10))
                      .subtracted(rect(QRectF(0, 14 - 0.75 - kGap, 40, 1.5 + 2 * kGap)))
                      .subtracted(rect(QRectF(0, 66 - 0.75 - kGap, 40, 1.5 + 2 * kGap)));
          } },
        { "check_outline", QSizeF(40, 20),
          [] { return stroked(checkSeat()).intersected(rect(QRectF(0, 0, 40, 20)))
                       .united(line({ 0, 10 }, { 3, 10 })); } },
        { "check_fill", QSizeF(40, 20), [] { return fillOf(checkSeat()); } },
        { "source_outline", QSizeF(20, 40),
          [] { return inner(sourceShape()).united(line({ 14, 20 }, { 15, 20 })); } },
        { "source_fill", QSizeF(20, 40), [] { return fillOf(sourceShape()); } },
        { "deadend_outline", square,
          [] {
              return inner(diamond()).united(dashedLine({ 20, 4 }, { 20, 36 }, 3, 2, 1.5));
          } },
        { "deadend_fill", square,
          [] { return fillOf(diamond()).subtracted(rect(QRectF(18, 0, 4, 40))); } },
        { "vessel_outline", QSizeF(80, 80), [] { return inner(vesselShape()); } },
        { "vessel_fill", QSizeF(80, 80), [] { return vesselShape().subtracted(
                                                    stroked(vesselShape(), 2 * kPen)); } },
        { "vessel_jacketed", QSizeF(80, 80),
          [] { return inner(jacketVessel()).united(inner(jacketShell()).subtracted(jacketVessel())); } },
        { "vessel_jacketed_fill", QSizeF(80, 80),
          [] { return jacketVessel().subtracted(stroked(jacketVessel(), 2 * kPen)); } },
        { "vessel_jacketed_outer_fill", QSizeF(80, 80),
          [] {
              return fillOf(jacketShell())
                      .subtracted(jacketVessel())
                      .subtracted(stroked(jacketVessel(), 2 * (kPen + kGap)));
          } },
    };
}

// The picture size of a box: the box plus the margin, at 2.56 pixels per unit.
QSize pictureSize(QSizeF box)
{
    return QSize(int(std::floor((box.width() + 2 * kMargin) * kPixelsPerUnit)),
                 int(std::floor((box.height() + 2 * kMargin) * kPixelsPerUnit)));
}

QImage render(const Asset &asset)
{
    const QSize size = pictureSize(asset.box) * int(kCanvasScale);
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(kPixelsPerUnit * kCanvasScale, kPixelsPerUnit * kCanvasScale);
    painter.translate(kMargin, kMargin);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // Nothing reaches past the box: miters and caps would eat into the margin.
    painter.drawPath(asset.draw().intersected(rect(QRectF(QPointF(0, 0), asset.box))));
    painter.end();
    return SdfGenerator::makeSdf(canvas, QString::fromLatin1(asset.name));
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        QTextStream(stderr) << "usage: zel_flowsheetassets <output folder>\n";
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) {
        QTextStream(stderr) << "cannot create " << out.path() << "\n";
        return 1;
    }
    for (const Asset &asset : assets()) {
        const QImage sdf = render(asset);
        const QString file = out.filePath(QString::fromLatin1(asset.name) + ".png");
        if (sdf.isNull() || !sdf.save(file, "PNG")) {
            QTextStream(stderr) << "cannot write " << file << "\n";
            return 1;
        }
    }
    return 0;
}
