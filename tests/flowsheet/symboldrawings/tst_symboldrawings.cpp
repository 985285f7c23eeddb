// Symbols drawn by their views in a shown window. Probe points are found in the embedded
// images themselves (deep inside one layer, well outside the others), so the probes follow
// the artwork wherever it draws its shapes.

#include "../flowsheettestsupport.h"
#include "../flowsheetviewfixture.h"
#include "../../support/frameswaps.h"

#include "pixelsupport.h"

#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"

#include <QImage>
#include <QLineF>
#include <QTest>

#include <cmath>
#include <memory>
#include <utility>

namespace {

const QString kAssets = QStringLiteral(":/app/flowsheet/assets/");
const QColor kWhite(Qt::white);
const QColor kBlack(Qt::black);
const QColor kBlue = QColor::fromRgbF(0.0f, 0.749f, 1.0f, 1.0f);

// A pixel inside `inside` and clear of every image of `outside` (at least 1 pixel in and 1
// out): of all such pixels the one nearest their centre, in item units of the symbol at scale 1 (images span the symbol plus 5 units on every side, at 2.56 pixels per unit).
QPointF probePoint(const QString &inside, const QStringList &outside)
{
    const QImage in = QImage(kAssets + inside).convertToFormat(QImage::Format_Grayscale8);
    QList<QImage> out;
    for (const QString &name : outside)
        out.append(QImage(kAssets + name).convertToFormat(QImage::Format_Grayscale8));
    QList<QPoint> candidates;
    QPointF sum;
    for (int y = 0; y < in.height(); ++y) {
        for (int x = 0; x < in.width(); ++x) {
            bool clear = in.constScanLine(y)[x] >= 128 + 16;
            for (const QImage &o : out)
                clear = clear && o.constScanLine(y)[x] < 128 - 16;
            if (clear) {
                candidates.append(QPoint(x, y));
                sum += QPointF(x, y);
            }
        }
    }
    if (candidates.isEmpty())
        return QPointF(-1, -1);
    const QPointF centre = sum / qreal(candidates.size());
    QPoint at = candidates.first();
    for (QPoint p : candidates) {
        if (QLineF(p, centre).length() < QLineF(at, centre).length())
            at = p;
    }
    return QPointF((at.x() + 0.5) / 2.56 - 5.0, (at.y() + 0.5) / 2.56 - 5.0);
}

struct Drawn
{
    Drawn()
    {
        window = std::make_unique<ztest::PageWindow>(&engine, f.page, QSize(1200, 700));
    }
    ~Drawn()
    {
        window.reset();
        delete f.page;
    }

    Symbol *place(const QString &className, QPoint at, double state, const QList<bool> &active,
                  int turn = 0)
    {
        auto *symbol = new Symbol(f.page, f.page->history(), className, at,
                                  SheetSpaceElement::TopLeft);
        f.page->allSymbols()->append(symbol);
        symbol->setRotation(Angles::Angle(turn));
        auto parameter = std::make_shared<zel::Parameter>(nullptr, &context);
        clock.advance(1);
        parameter->assignValue(state, zel::Parameter::WfUpdateValue);
        parameters.append(parameter);
        symbol->setControlParameter(parameter.get());
        symbol->updateComponentState();
        lit.append({ symbol, active });
        window->add(&engine, symbol);
        return symbol;
    }

    bool grab()
    {
        window->window.show();
        if (!QTest::qWaitForWindowExposed(&window->window))
            return false;
        // The page's flow pass, posted when the states were bound, clears the areas; the
        // highlighting of each case is set after it.
        runPostedWork();
        for (const auto &[symbol, active] : lit) {
            for (int i = 0; i < active.size() && i < symbol->activeArea().size(); ++i)
                symbol->setActiveArea(i, active.at(i));
        }
        if (!ztest::nextFrame(&window->window, 10000))
            return false;
        image = window->window.grabWindow();
        return !image.isNull();
    }

    QRgb at(Symbol *symbol, QPointF local) const
    {
        const QPointF p = symbol->location() + local;
        return image.pixel(int(std::floor(p.x())), int(std::floor(p.y())));
    }

    ManualClock clock;
    zel::Context context { nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };
    FlowSheetFixture f;
    QQmlEngine engine;
    QList<std::shared_ptr<zel::Parameter>> parameters;
    std::unique_ptr<ztest::PageWindow> window;
    QList<std::pair<Symbol *, QList<bool>>> lit;
    QImage image;
};

bool near(QRgb actual, const QColor &expected)
{
    // Loose enough for the soft edge of a thin stroke, far from any other colour probed here.
    return ptest::distance(actual, expected.rgb()) <= 100;
}

} // namespace

class tst_SymbolDrawings : public QObject
{
    Q_OBJECT

private slots:
    void layers_data();
    void layers();
    void vesselLevel_data();
    void vesselLevel();
};

void tst_SymbolDrawings::layers_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<double>("state");
    QTest::addColumn<QList<bool>>("active");
    QTest::addColumn<QString>("inside");
    QTest::addColumn<QStringList>("outside");
    QTest::addColumn<QColor>("expected");

    QTest::newRow("barrel outline") << "Barrel" << 0.0 << QList<bool> {} << "barrel_outline.png"
                                    << QStringList {} << kBlack;
    QTest::newRow("barrel lit") << "Barrel" << 0.0 << QList<bool> { true } << "barrel_fill.png"
                                << QStringList { "barrel_outline.png" } << kBlue;
    QTest::newRow("barrel dark") << "Barrel" << 0.0 << QList<bool> { false } << "barrel_fill.png"
                                 << QStringList { "barrel_outline.png" } << kWhite;
    QTest::newRow("cold side") << "HeatExchanger" << 0.0 << QList<bool> { true, false }
                               << "heat_exch_cold.png" << QStringList { "heat_exch_outline.png" }
                               << kBlue;
    QTest::newRow("valve open lit") << "Valve" << 1.0 << QList<bool> { true, false }
                                    << "valve_left_fill.png"
                                    << QStringList { "valve_open.png" }
                                    << kBlue;
    QTest::newRow("pump running") << "Pump" << 1.0 << QList<bool> {} << "pump_on.png"
                                  << QStringList { "pump_off.png" } << kBlack;
    QTest::newRow("pump stopped hides running") << "Pump" << 0.0 << QList<bool> {}
                                                << "pump_on.png"
                                                << QStringList { "pump_off.png", "pump_fill.png" }
                                                << kWhite;
    // The check valve's fill lies in front of its outline.
    QTest::newRow("check valve fill in front") << "CheckValve" << 0.0 << QList<bool> { true }
                                               << "check_fill.png" << QStringList {} << kBlue;
}

void tst_SymbolDrawings::layers()
{
    QFETCH(QString, className);
    QFETCH(double, state);
    QFETCH(QList<bool>, active);
    QFETCH(QString, inside);
    QFETCH(QStringList, outside);
    QFETCH(QColor, expected);

    const QPointF local = probePoint(inside, outside);
    QVERIFY2(local.x() >= 0, "no probe point in the images");
    Drawn drawn;
    Symbol *symbol = drawn.place(className, QPoint(100, 100), state, active);
    QVERIFY(drawn.grab());
    const QRgb c = drawn.at(symbol, local);
    QVERIFY2(near(c, expected), qPrintable(QColor(c).name() + " at "
                                           + QString::number(local.x()) + ","
                                           + QString::number(local.y())));
}

void tst_SymbolDrawings::vesselLevel_data()
{
    QTest::addColumn<int>("turn");
    for (int turn = 0; turn < 4; ++turn)
        QTest::addRow("turn %d", turn) << turn;
}

// The vessel's liquid space runs from 7 to 83 of its 90 image units, that is from 2 to 78 of
// its 80 item units; in every turn the liquid rises from the bottom of the screen.
void tst_SymbolDrawings::vesselLevel()
{
    QFETCH(int, turn);

    Drawn drawn;
    Symbol *empty = drawn.place(QStringLiteral("Vessel"), QPoint(100, 100), 0.0, {}, turn);
    Symbol *half = drawn.place(QStringLiteral("Vessel"), QPoint(300, 100), 50.0, {}, turn);
    Symbol *full = drawn.place(QStringLiteral("Vessel"), QPoint(500, 100), 100.0, {}, turn);
    QVERIFY(drawn.grab());
    const QPointF low(40, 62);
    const QPointF high(40, 18);
    QVERIFY(!near(drawn.at(empty, low), kBlue));
    QVERIFY(!near(drawn.at(empty, high), kBlue));
    QVERIFY(near(drawn.at(half, low), kBlue));
    QVERIFY(!near(drawn.at(half, high), kBlue));
    QVERIFY(near(drawn.at(full, low), kBlue));
    QVERIFY(near(drawn.at(full, high), kBlue));
}

QTEST_MAIN(tst_SymbolDrawings)
#include "tst_symboldrawings.moc"
